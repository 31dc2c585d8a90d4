#pragma once

#include <QByteArray>
#include <QList>

namespace players {

// This process's threads now, by id (empty where the system does not list them).
QList<long> threadIds();

// Puts the threads started since `before` was taken this many nice steps below the calling
// thread, where they are not already lower; threads they start later inherit it. A process may
// always lower its own threads' priority, but not raise it back without privileges, so this only
// ever lowers. Returns how many threads it lowered; 0 where the system has no per-thread priority.
int lowerThreadsStartedSince(const QList<long> &before, int steps);

// The nice value of the calling thread and of each of this process's threads whose name starts
// with namePrefix; for tests and benchmarks.
struct ThreadNiceness {
    int caller = 0;
    QList<int> matching;
};
ThreadNiceness threadNiceness(const QByteArray &namePrefix);

} // namespace players
