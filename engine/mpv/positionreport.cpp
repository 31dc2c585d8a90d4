/*
 * Passes a told time on at once while the beat timer is stopped, and otherwise leaves it to the
 * next beat.
 */
#include "engine/mpv/positionreport.h"

#include <utility>

namespace players {

PositionReport::PositionReport(std::function<void()> due) : m_due(std::move(due))
{
    m_beat.setInterval(kBeat);
    QObject::connect(&m_beat, &QTimer::timeout, [this] { m_due(); });
}

void PositionReport::setMoving(bool moving)
{
    // Starting a running QTimer begins its interval anew, so repeated calls could hold the beat
    // off.
    if (moving && !m_beat.isActive())
        m_beat.start();
    else if (!moving)
        m_beat.stop();
}

void PositionReport::told()
{
    if (!m_beat.isActive())
        m_due();
}

} // namespace players
