/*
 * Runs a Python helper as a child process and turns the JSON it prints into Qt values.
 * accessibleTree waits for one helper to finish and returns its whole tree; the search functions
 * then work on that snapshot, so a later change in the program needs a fresh call. FocusListener
 * instead keeps a helper running, and its queries first call read() to take in what has been
 * printed since.
 */
#include "atspi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

namespace testing {

namespace {

void collect(const QJsonObject &node, const std::function<bool(const QJsonObject &)> &fits, QList<QJsonObject> &out)
{
    if (fits(node))
        out << node;
    for (const QJsonValue &child : node.value(QStringLiteral("children")).toArray())
        collect(child.toObject(), fits, out);
}

} // namespace

QJsonObject accessibleTree(qint64 pid, const QString &press)
{
    QStringList arguments{QStringLiteral(ATSPI_TREE_SCRIPT), QString::number(pid)};
    if (!press.isEmpty())
        arguments << press;
    QProcess reader;
    reader.start(QStringLiteral(ATSPI_PYTHON), arguments);
    // A helper that cannot start or overruns 60 s gives an empty object, the same as output that
    // is not JSON, so callers see one kind of failure.
    if (!reader.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

QList<QJsonObject> accessibleNodes(const QJsonObject &root, const std::function<bool(const QJsonObject &)> &fits)
{
    QList<QJsonObject> out;
    collect(root, fits, out);
    return out;
}

QJsonObject accessibleNamed(const QJsonObject &root, const QString &name)
{
    const QList<QJsonObject> found = accessibleNodes(
        root, [&](const QJsonObject &n) { return n.value(QStringLiteral("name")).toString() == name; });
    return found.isEmpty() ? QJsonObject() : found.first();
}

QStringList accessibleStates(const QJsonObject &node)
{
    QStringList states;
    for (const QJsonValue &s : node.value(QStringLiteral("states")).toArray())
        states << s.toString();
    return states;
}

QRect accessibleExtents(const QJsonObject &node)
{
    const QJsonArray box = node.value(QStringLiteral("extents")).toArray();
    return box.size() == 4 ? QRect(box.at(0).toInt(), box.at(1).toInt(), box.at(2).toInt(), box.at(3).toInt()) : QRect();
}

QStringList accessibleFocused(const QJsonObject &root)
{
    QStringList names;
    for (const QJsonObject &node :
         accessibleNodes(root, [](const QJsonObject &n) { return accessibleStates(n).contains(QStringLiteral("focused")); }))
        names << node.value(QStringLiteral("name")).toString();
    return names;
}

FocusListener::FocusListener()
{
    m_process.start(QStringLiteral(ATSPI_PYTHON), {QStringLiteral(ATSPI_TREE_SCRIPT), QStringLiteral("--listen")});
}

FocusListener::~FocusListener()
{
    m_process.kill();
    m_process.waitForFinished();
}

// Output arrives in arbitrary pieces, so a line is handled only once its newline is there. If a
// finished "listening" line is followed by the piece {"na, the first sets m_listening and the
// piece stays in m_pending for the next call.
void FocusListener::read()
{
    m_pending += m_process.readAllStandardOutput();
    for (qsizetype end = m_pending.indexOf('\n'); end >= 0; end = m_pending.indexOf('\n')) {
        const QByteArray line = m_pending.left(end).trimmed();
        m_pending.remove(0, end + 1);
        if (line == "listening")
            m_listening = true;
        else if (const QJsonObject heard = QJsonDocument::fromJson(line).object(); !heard.isEmpty())
            m_heard << heard;
    }
}

bool FocusListener::waitUntilListening(int timeoutMs)
{
    // The wait also ends when the helper dies, and the second test of m_listening then turns that
    // into false.
    return QTest::qWaitFor(
        [this] {
            read();
            return m_listening || m_process.state() == QProcess::NotRunning;
        },
        timeoutMs) &&
           m_listening;
}

QStringList FocusListener::heard(qint64 pid)
{
    read();
    QStringList names;
    for (const QJsonObject &each : std::as_const(m_heard))
        if (each.value(QStringLiteral("pid")).toInteger() == pid)
            names << each.value(QStringLiteral("name")).toString();
    return names;
}

void FocusListener::forget()
{
    // Takes in waiting output first, so that events already printed are dropped too and do not
    // turn up in the next heard().
    read();
    m_heard.clear();
}

} // namespace testing
