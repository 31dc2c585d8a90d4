#pragma once

#include <QElapsedTimer>
#include <QTest>

// Waiting for something to stand: a picture that no longer moves, frames that stay where they are.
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

} // namespace testing
