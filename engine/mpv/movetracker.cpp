#include "engine/mpv/movetracker.h"

#include <utility>

namespace players {

TimerDeadline::TimerDeadline(std::function<void()> passed)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [passed = std::move(passed)] { passed(); });
}

void TimerDeadline::arm(std::chrono::milliseconds after)
{
    m_timer.start(after);
}

void TimerDeadline::disarm()
{
    m_timer.stop();
}

MoveTracker::MoveTracker(MoveDeadline &deadline)
    : m_deadline(deadline)
{
}

void MoveTracker::reset()
{
    m_kind = Kind::None;
    m_stepsQueued = 0;
    m_deadline.disarm();
}

void MoveTracker::begin(Kind kind)
{
    m_kind = kind;
    ++m_number;
    m_deadline.arm(kLongestMove);
}

void MoveTracker::seekSent()
{
    begin(Kind::Seek);
    ++m_seeksUnanswered;
}

void MoveTracker::stepForwardSent(double from)
{
    m_stepFrom = from;
    begin(Kind::StepForward);
}

bool MoveTracker::queueStep(bool forward)
{
    if (m_kind == Kind::None)
        return false;
    m_stepsQueued += forward ? 1 : -1;
    return true;
}

bool MoveTracker::seekAnswered(bool refused)
{
    if (m_seeksUnanswered == 0)
        return false;
    return --m_seeksUnanswered == 0 && refused && restarted();
}

bool MoveTracker::restarted()
{
    return m_kind == Kind::Seek && m_seeksUnanswered == 0;
}

bool MoveTracker::timedOut()
{
    m_seeksUnanswered = 0;
    m_stepsQueued = 0;
    return m_kind != Kind::None;
}

bool MoveTracker::frameDrawn() const
{
    // mpv tells a changed time only when it differs from the one it told last, which a step
    // forward just after steps back may not: the time is read when the step's frame comes.
    return m_kind == Kind::StepForward;
}

bool MoveTracker::timeRead(std::uint64_t number) const
{
    // Only the answer for the latest move, and only while nothing newer is under way.
    return number == m_number && m_kind != Kind::None && m_seeksUnanswered == 0;
}

bool MoveTracker::stepTimeTold(double at) const
{
    return m_kind == Kind::StepForward && at != m_stepFrom;
}

bool MoveTracker::stepTimeRead(std::uint64_t number, double at) const
{
    return number == m_number && stepTimeTold(at);
}

std::optional<bool> MoveTracker::settle()
{
    m_kind = Kind::None;
    m_deadline.disarm();
    if (m_stepsQueued == 0)
        return std::nullopt;
    const bool forward = m_stepsQueued > 0;
    m_stepsQueued += forward ? -1 : 1;
    return forward;
}

} // namespace players
