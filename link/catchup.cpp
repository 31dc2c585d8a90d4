#include "link/catchup.h"

#include "link/thresholds.h"

#include <utility>

namespace players::link {

CatchUp::CatchUp(Read read, Rounds rounds, QObject *parent) : QObject(parent), m_read(std::move(read)), m_rounds(rounds)
{
    connect(&m_timer, &QTimer::timeout, this, &CatchUp::round);
}

void CatchUp::start()
{
    m_done = 0;
    m_timer.start(m_rounds.everyMs);
}

void CatchUp::stop()
{
    m_timer.stop();
    m_done = 0;
}

void CatchUp::round()
{
    ++m_done;
    if (m_done == m_rounds.first) {
        if (m_rounds.thenEveryMs > 0)
            m_timer.setInterval(m_rounds.thenEveryMs);
        else
            m_timer.stop();
    }
    const std::vector<Reading> readings = m_read();
    if (readings.size() < 2)
        return;
    std::vector<double> ahead, fps;
    for (const Reading &r : readings) {
        ahead.push_back(r.ahead);
        fps.push_back(r.engine.framesPerSecond());
    }
    if (m_rounds.apartEnds && m_done > m_rounds.first && spread(ahead) >= kLongestCatchUpSeconds) {
        m_timer.stop();
        emit cameApart();
        return;
    }
    const std::vector<double> by = catchUps(ahead, fps);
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
