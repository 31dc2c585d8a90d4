/*
 * Runs a repeating timer while the factor is negative, and computes step targets.
 */
#include "engine/mpv/rewind.h"

#include <utility>

namespace players {

Rewind::Rewind(std::function<void()> due)
{
    m_timer.setInterval(kStep);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(due));
}

void Rewind::follow(double scanFactor)
{
    if (scanFactor < 0.0)
        m_timer.start();
    else
        m_timer.stop();
}

std::optional<double> Rewind::stepFrom(double at, double factor)
{
    // At factor -8 a step is -1.6 s: 10.0 leads to 8.4, 1.5 to nothing.
    const double to = at + factor * std::chrono::duration<double>(kStep).count();
    if (to <= 0.0)
        return std::nullopt;
    return to;
}

} // namespace players
