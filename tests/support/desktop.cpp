/*
 * Works a program from outside, as a user at an X11 desktop would, by running xdotool and wmctrl
 * as child processes. Windows are plain numeric ids, with 0 for none: findWindow supplies one, the
 * open functions send it a key and type a path into the dialog that follows, and closeWindow asks
 * for its end. openCount reads /proc instead, so that a test can see whether a file is really held
 * open.
 */
#include "desktop.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace testing {

QString runTool(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    process.start(program, arguments);
    // Failing to start, running over time and printing nothing look alike to callers: an empty
    // string.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

unsigned long findWindow(const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // The name is searched as a regular expression, so the title is escaped and anchored: a
        // title A.B becomes ^A\.B$ and matches neither AxB nor a longer title that contains it.
        const QString ids = runTool(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
        const QString first = ids.section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first.toULong();
        QTest::qWait(100);
    }
    return 0;
}

namespace {

// The window manager's active window; where no window manager keeps one, the X input focus.
unsigned long activeWindow()
{
    const unsigned long active =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).trimmed().toULong();
    return active ? active : runTool(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")}).trimmed().toULong();
}

} // namespace

bool openInAllByKeyboard(unsigned long window, const QString &path)
{
    return openByKeyboard(window, QStringLiteral("ctrl+a"), path);
}

bool openByKeyboard(unsigned long window, const QString &key, const QString &path)
{
    const QString id = QString::number(window);
    // The key below goes to whichever window has the focus, so --sync waits until this one is
    // active.
    runTool(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    QElapsedTimer timer;
    timer.start();
    unsigned long dialog = 0;
    // A sanitizer build with the accessibility bridge on, beside a full parallel test run, has been
    // seen to take over 10 s to build its first file dialog; the wait only bounds a hang.
    while (timer.elapsed() < 30000) {
        const unsigned long active = activeWindow();
        if (active != 0 && active != window) {
            dialog = active;
            break;
        }
        QTest::qWait(50);
    }
    if (dialog == 0) {
        qWarning("no file dialog took the keyboard within %lld ms of %s", qint64(timer.elapsed()), qPrintable(key));
        return false;
    }
    if (timer.elapsed() > 3000)
        qInfo("the file dialog took the keyboard %lld ms after %s", qint64(timer.elapsed()), qPrintable(key));
    QTest::qWait(300); // the dialog takes the keyboard once it has drawn itself
    runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    // True means that the keys were sent, not that the file opened; a caller has to check that for
    // itself, for example with openCount.
    return true;
}

void closeWindow(unsigned long window)
{
    runTool(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window)});
}

int openCount(qint64 pid, const QString &path)
{
    // The links in /proc name real paths, so a path that runs through a symbolic link would not
    // match unless resolved.
    const QString target = QFileInfo(path).canonicalFilePath();
    QList<qint64> processes{pid};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The process name in parentheses may itself hold spaces or parentheses, so splitting
        // starts after the last closing one: 812 (a b) S 700 leaves S and 700, and field 1 is the
        // parent's id.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == pid)
            processes << entry.toLongLong();
    }
    int count = 0;
    for (const qint64 process : processes) {
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(process));
        for (const QFileInfo &fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
            if (fd.symLinkTarget() == target)
                ++count;
    }
    return count;
}

} // namespace testing
