/*
 * Works on this process's threads one by one, listing them from /proc/self/task and reading or
 * setting each one's nice value by its thread id. A caller takes threadIds() before new threads
 * start and hands that list to lowerThreadsStartedSince(), which lists them again and lowers the
 * newcomers. Outside Linux the lists are empty and nothing is lowered.
 */
#include "engine/threadpriority.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace players {

namespace {

#ifdef Q_OS_LINUX
constexpr int kLowestPriority = 19; // the highest nice value there is

// errno tells a nice of -1 from a failure.
bool niceOf(long thread, int *nice)
{
    // A successful getpriority() leaves errno as it was, so an older error would turn a real -1
    // into a failure.
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(thread));
    if (value == -1 && errno != 0)
        return false;
    *nice = value;
    return true;
}

QByteArray nameOf(long thread)
{
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
    // A thread may end while it is looked at: it then has no name.
    return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}
#endif

} // namespace

QList<long> threadIds()
{
    QList<long> ids;
#ifdef Q_OS_LINUX
    const QStringList entries = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool ok = false;
        const long id = entry.toLong(&ok);
        if (ok)
            ids.append(id);
    }
#endif
    return ids;
}

int lowerThreadsStartedSince(const QList<long> &before, int steps)
{
#ifdef Q_OS_LINUX
    int callerNice = 0;
    if (steps <= 0 || !niceOf(gettid(), &callerNice))
        return 0;
    // A caller at 5 with 10 steps gives 15; one at 15 gives 19, not 25.
    const int wanted = std::min(callerNice + steps, kLowestPriority);
    int lowered = 0;
    for (long thread : threadIds()) {
        int nice = 0;
        // A thread that ended since the listing fails niceOf() or setpriority() and is not
        // counted; one already at `wanted` or above is left alone.
        if (!before.contains(thread) && thread != gettid() && niceOf(thread, &nice) && nice < wanted &&
            setpriority(PRIO_PROCESS, id_t(thread), wanted) == 0)
            ++lowered;
    }
    return lowered;
#else
    Q_UNUSED(before);
    Q_UNUSED(steps);
    return 0;
#endif
}

ThreadNiceness threadNiceness(const QByteArray &namePrefix)
{
    ThreadNiceness seen;
#ifdef Q_OS_LINUX
    niceOf(gettid(), &seen.caller);
    for (long thread : threadIds()) {
        int nice = 0;
        if (thread != gettid() && nameOf(thread).startsWith(namePrefix) && niceOf(thread, &nice))
            seen.matching.append(nice);
    }
#else
    Q_UNUSED(namePrefix);
#endif
    return seen;
}

} // namespace players
