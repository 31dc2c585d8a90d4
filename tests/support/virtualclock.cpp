/*
 * Stands in for the system's event dispatcher with a clock that is only a number, m_now. Timers
 * wait in m_timers with the time each is due; processEvents() takes one step and hands control
 * back, while runFor() steps on until its own deadline. Both deliver posted events first, then
 * fire what is due, and move the clock only when neither had anything to do.
 */
#include "virtualclock.h"

#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <vector>

namespace testing {

VirtualClock &VirtualClock::instance()
{
    auto *clock = qobject_cast<VirtualClock *>(QCoreApplication::eventDispatcher());
    Q_ASSERT_X(clock, "VirtualClock::instance", "the test's main() installs no VirtualClock");
    return *clock;
}

bool VirtualClock::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    emit awake();
    // Cleared before delivery, so that if it is set afterwards, something was posted or woke the
    // dispatcher meanwhile. Clearing it later would lose that.
    m_posted = false;
    QCoreApplication::sendPostedEvents();
    // An event posted meanwhile comes before any timer, as on a real clock.
    if (m_posted || fireDue())
        return true;
    const std::optional<qint64> next = nextDue();
    if (!next) {
        // Nothing will ever come from a timer; wait a little for another thread's event.
        if (flags.testFlag(QEventLoop::WaitForMoreEvents))
            QThread::msleep(1);
        return false;
    }
    m_now = std::max(m_now, *next);
    fireDue();
    return false;
}

void VirtualClock::runFor(qint64 ms)
{
    // With a 100 ms timer started at 0, runFor(250) fires it at 100 and 200 and leaves the clock
    // at 250. A timer due exactly at the end still fires.
    const qint64 until = m_now + ms;
    for (;;) {
        m_posted = false;
        QCoreApplication::sendPostedEvents();
        if (m_posted || fireDue())
            continue;
        const std::optional<qint64> next = nextDue();
        if (!next || *next > until)
            break;
        m_now = std::max(m_now, *next);
    }
    m_now = std::max(m_now, until);
}

std::optional<qint64> VirtualClock::nextDue() const
{
    const auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                       [](const auto &a, const auto &b) { return a.second.due < b.second.due; });
    if (next == m_timers.end())
        return std::nullopt;
    return next->second.due;
}

bool VirtualClock::fireDue()
{
    // Copies, because handlers may change m_timers while these are fired.
    std::vector<std::pair<int, Timer>> due;
    for (const auto &[id, timer] : m_timers)
        if (timer.due <= m_now)
            due.emplace_back(id, timer);
    std::sort(due.begin(), due.end(), [](const auto &a, const auto &b) {
        return a.second.due != b.second.due ? a.second.due < b.second.due : a.second.order < b.second.order;
    });
    bool fired = false;
    for (const auto &[id, was] : due) {
        // An earlier timer's handler may have stopped or restarted this one.
        const auto it = m_timers.find(id);
        // A timer restarted under the same id has a new order number, so its old entry is skipped.
        if (it == m_timers.end() || it->second.order != was.order)
            continue;
        // Moved on before the event is sent, as the handler may erase the entry and leave the
        // iterator dangling. The step of at least 1 ms keeps a zero timer from holding the clock
        // still for ever.
        it->second.due += std::max<qint64>(it->second.interval, 1);
        QTimerEvent event(id);
        QCoreApplication::sendEvent(was.object, &event);
        fired = true;
    }
    return fired;
}

void VirtualClock::registerSocketNotifier(QSocketNotifier *)
{
    qFatal("VirtualClock: a test on a virtual clock has no sockets to watch");
}

void VirtualClock::unregisterSocketNotifier(QSocketNotifier *) {}

void VirtualClock::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    m_timers[timerId] = Timer{object, interval, timerType, m_now + interval, ++m_started};
}

bool VirtualClock::unregisterTimer(int timerId)
{
    return m_timers.erase(timerId) > 0;
}

bool VirtualClock::unregisterTimers(QObject *object)
{
    const auto removed = std::erase_if(m_timers, [object](const auto &each) { return each.second.object == object; });
    return removed > 0;
}

QList<QAbstractEventDispatcher::TimerInfo> VirtualClock::registeredTimers(QObject *object) const
{
    QList<TimerInfo> timers;
    for (const auto &[id, timer] : m_timers)
        if (timer.object == object)
            timers.append(TimerInfo(id, int(timer.interval), timer.type));
    return timers;
}

int VirtualClock::remainingTime(int timerId)
{
    const auto it = m_timers.find(timerId);
    // An unknown id gives -1, an overdue timer 0.
    return it == m_timers.end() ? -1 : int(std::max<qint64>(it->second.due - m_now, 0));
}

} // namespace testing
