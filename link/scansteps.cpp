/*
 * After start() sends the first step, each further one needs shown(), which arms the single-shot
 * timer that calls send() again.
 */
#include "link/scansteps.h"

#include "link/thresholds.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace players::link {

ScanSteps::ScanSteps(Calls calls, QObject *parent) : QObject(parent), m_calls(std::move(calls))
{
    m_due.setSingleShot(true);
    m_due.setTimerType(Qt::PreciseTimer);
    connect(&m_due, &QTimer::timeout, this, &ScanSteps::send);
}

double ScanSteps::stepFrom(double from, double factor, double elapsed)
{
    return from + factor * std::max(0.0, elapsed);
}

void ScanSteps::start(double factor, double from)
{
    if (factor == 0.0) {
        stop();
        return;
    }
    m_factor = factor;
    // The first step goes a step's time on from where the scan starts: the panes answer at once.
    m_at = from;
    m_sentAt = m_calls.now() - kScanStepMs / 1000.0;
    send();
}

void ScanSteps::stop()
{
    m_factor = 0.0;
    m_awaitsShowing = false;
    m_due.stop();
}

void ScanSteps::shown()
{
    // A second report for the same step, or one after stop(), is dropped.
    if (!std::exchange(m_awaitsShowing, false) || !isRunning())
        return;
    const double since = m_calls.now() - m_sentAt;
    // Shown 150 ms after it was sent, a step leaves 50 ms to wait; shown after 350 ms, none.
    m_due.start(std::max(0, int(std::lround(kScanStepMs - since * 1000.0))));
}

void ScanSteps::send()
{
    if (!isRunning())
        return;
    const double now = m_calls.now();
    m_at = stepFrom(m_at, m_factor, now - m_sentAt);
    m_sentAt = now;
    // Set before the call, so that a shown() from within step() still counts.
    m_awaitsShowing = true;
    m_calls.step(m_at);
}

} // namespace players::link
