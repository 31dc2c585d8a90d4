#include "link/catchup.h"

#include "link/thresholds.h"

#include <algorithm>
#include <utility>

namespace players::link {

CatchUp::CatchUp(Read read, Rounds rounds, QObject *parent) : QObject(parent), m_read(std::move(read)), m_rounds(rounds)
{
    connect(&m_timer, &QTimer::timeout, this, &CatchUp::round);
}

void CatchUp::start()
{
    m_done = 0;
    m_sinceRound.start();
    m_sinceStall.invalidate();
    m_timer.start(m_rounds.everyMs);
}

void CatchUp::stop()
{
    m_timer.stop();
    m_done = 0;
    m_recovering = false;
    untrim();
}

void CatchUp::untrim()
{
    for (const auto &[engine, recovery] : m_recoveries)
        if (recovery->isActive()) {
            recovery->stop();
            if (engine)
                LinkedEngine(*engine).trim(1.0);
        }
}

Recovery &CatchUp::recoveryOf(const LinkedEngine &engine)
{
    for (const auto &[e, recovery] : m_recoveries)
        if (e == &engine.engine())
            return *recovery;
    QPointer<PlaybackEngine> pointer(&engine.engine());
    auto recovery = std::make_unique<Recovery>(
        [pointer](double factor) {
            if (pointer)
                LinkedEngine(*pointer).trim(factor);
        },
        [pointer](bool on) {
            if (pointer)
                LinkedEngine(*pointer).course(on);
        });
    return *m_recoveries.emplace_back(pointer, std::move(recovery)).second;
}

// Panes off the middle of the others by more than a frame are brought back by a course of their
// speed; the turns come quicker meanwhile. The middle, not the one furthest ahead: one pane that
// stalled, or overshot, moves no other. In the first rounds after the start, a start's late sound
// (tens of milliseconds) is the catch-up's: brought back by a change of speed, such a pane stood a
// few frames behind for a second. True while any of them is so far off, or on its way back.
bool CatchUp::recover(const std::vector<Reading> &readings)
{
    std::vector<double> at;
    for (const Reading &r : readings)
        at.push_back(r.playsAhead);
    const double middle = median(at);
    bool recovering = false;
    for (const Reading &r : readings) {
        Recovery &recovery = recoveryOf(r.engine);
        const double off = r.playsAhead - middle;
        if (recovery.isActive()) {
            recovering = true;
            continue;
        }
        if (!recovers(off, r.engine.framesPerSecond(), m_recovering || m_done > m_rounds.first))
            continue;
        recovery.start(-off);
        recovering = true;
    }
    if (recovering != std::exchange(m_recovering, recovering))
        m_timer.setInterval(recovering ? kRecoverEveryMs
                                       : (m_done >= m_rounds.first && m_rounds.thenEveryMs > 0 ? m_rounds.thenEveryMs
                                                                                                : m_rounds.everyMs));
    return recovering;
}

void CatchUp::round()
{
    // A round that comes late: the program stood still. Every course under way ends, and the panes
    // are left as they are for a moment, then judged often until they are together.
    if (m_sinceRound.restart() > m_timer.interval() + kStalledAfterMs) {
        untrim();
        m_sinceStall.start();
        m_recovering = true;
        m_timer.setInterval(kRecoverEveryMs);
    }
    if (m_sinceStall.isValid() && m_sinceStall.elapsed() < kAfterStallMs)
        return;
    ++m_done;
    if (m_done == m_rounds.first && !m_recovering) {
        if (m_rounds.thenEveryMs > 0)
            m_timer.setInterval(m_rounds.thenEveryMs);
        else
            m_timer.stop();
    }
    const std::vector<Reading> readings = m_read();
    if (readings.size() < 2)
        return;
    std::vector<double> ahead, shortest;
    for (const Reading &r : readings) {
        ahead.push_back(r.ahead);
        shortest.push_back(m_rounds.shortestSeconds > 0 ? m_rounds.shortestSeconds
                                                        : inStepSeconds(r.engine.framesPerSecond()));
    }
    if (m_rounds.recovers) {
        const bool wasRecovering = m_recovering;
        // Just back: what the pictures showed while they ran faster is no reading for a catch-up.
        if (recover(readings) || wasRecovering)
            return;
    }
    const std::vector<double> by = catchUps(ahead, shortest);
    bool moved = false;
    for (std::size_t i = 0; i < readings.size(); ++i)
        if (by[i] > 0.0) {
            readings[i].engine.catchUp(by[i]);
            moved = true;
        }
    if (moved)
        emit caughtUp();
}

} // namespace players::link
