#include "atspi.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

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

} // namespace testing
