#pragma once

#include <QElapsedTimer>
#include <QTest>

// Waiting for something to stand: a picture that no longer moves, frames that stay where they are;
// and for a reading that passes once.
namespace testing {

// Looks at what `look` gives every 20 ms until it has given one and the same answer, one that
// `wanted` takes, for `forMs` on end: true then, at once. False when `timeoutMs` runs out first;
// with a timeout of `forMs` the answer must hold from the first look on.
template <typename Look, typename Wanted>
bool steadyFor(int forMs, int timeoutMs, Look look, Wanted wanted)
{
    QElapsedTimer clock;
    clock.start();
    auto seen = look();
    bool taken = wanted(seen);
    qint64 since = 0;
    for (;;) {
        if (taken && clock.elapsed() - since >= forMs)
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(20);
        auto now = look();
        if (!(now == seen)) {
            taken = wanted(now);
            seen = std::move(now);
            since = clock.elapsed();
        }
    }
}

template <typename Look>
bool steadyFor(int forMs, int timeoutMs, Look look)
{
    return steadyFor(forMs, timeoutMs, look, [](const auto &) { return true; });
}

// Waits until one look passes, and takes that look as the answer: true then, at once; false when
// `timeoutMs` runs out first. For a fresh reading (a screenshot, a playing picture), which may pass
// at one look and not at the next: QTRY_ looks again after a look has passed, twice, and takes a
// second look that fails for a failure, reported as a timeout that never ran its course. The looks
// come 50 ms apart, as QTRY_'s do, so a look may compare itself with the one before.
template <typename Look>
bool passesWithin(int timeoutMs, Look look)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (look())
            return true;
        if (clock.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(50);
    }
}

} // namespace testing
