#include "link/recovery.h"

#include "link/linktime.h"
#include "link/thresholds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace players::link {

Recovery::Recovery(SetTrim setTrim, SetCourse setCourse, QObject *parent)
    : QObject(parent), m_setTrim(std::move(setTrim)), m_setCourse(std::move(setCourse))
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kRecoveryStepMs);
    connect(&m_timer, &QTimer::timeout, this, &Recovery::step);
    m_landing.setSingleShot(true);
    m_landing.setInterval(kRecoveryShowsMs);
    connect(&m_landing, &QTimer::timeout, this, &Recovery::landed);
}

void Recovery::end()
{
    if (std::exchange(m_coursing, false))
        m_setCourse(false);
}

void Recovery::start(double seconds)
{
    m_landing.stop();
    if (!m_timer.isActive()) {
        m_trim = 1.0;
        m_told = false; // the pane may play at another trim now
        m_sinceStart.start();
        m_timer.start();
        if (!std::exchange(m_coursing, true))
            m_setCourse(true);
    }
    m_left = seconds;
    m_sinceStep.start();
    step();
}

void Recovery::stop()
{
    m_timer.stop();
    m_landing.stop();
    m_trim = 1.0;
    m_left = 0.0;
    end();
}

void Recovery::step()
{
    // What the last step made, for as long as it ran: no longer than two steps, as a process that was
    // stopped meanwhile (a stall of the machine) played nothing.
    const double ran = std::min(m_sinceStep.restart() / 1000.0, 2.0 * kRecoveryStepMs / 1000.0);
    m_left -= (m_trim - 1.0) * ran;
    const double next = recoveryStep(m_left, m_trim, kRecoveryStepMs / 1000.0);
    const bool done = std::abs(next - 1.0) < 1e-9 && std::abs(m_left) < kRecoveredWithinSeconds;
    if (done || m_sinceStart.elapsed() > kLongestRecoveryMs) {
        m_timer.stop();
        m_trim = 1.0;
        m_setTrim(1.0);
        end();
        m_landing.start();
        return;
    }
    if (next != m_trim || !m_told) {
        m_trim = next;
        m_told = true;
        m_setTrim(next);
    }
}

} // namespace players::link
