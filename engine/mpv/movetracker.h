#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <QTimer>

namespace players {

// The clock a move is waited on by: armed when a move begins, disarmed when it settles. The
// tracker is told by its owner when an armed deadline has passed.
class MoveDeadline {
public:
    virtual ~MoveDeadline() = default;
    virtual void arm(std::chrono::milliseconds after) = 0;
    virtual void disarm() = 0;
};

// A deadline on a single-shot QTimer that calls passed() when it runs out.
class TimerDeadline final : public MoveDeadline {
public:
    explicit TimerDeadline(std::function<void()> passed);
    void arm(std::chrono::milliseconds after) override;
    void disarm() override;

private:
    QTimer m_timer;
};

// The picture's last move, until mpv shows where it took the picture: a seek, or a step forward
// (mpv takes a step back as a seek). It decides when the picture has settled, and which of mpv's
// answers count; the engine sends the commands and reads the times it is asked to.
class MoveTracker {
public:
    // Longest a move is waited on before the picture is taken as settled where it is: mpv may drop
    // a step it cannot take, and nothing must wait on it for ever.
    static constexpr std::chrono::milliseconds kLongestMove{3000};

    enum class Kind { None, Seek, StepForward };

    explicit MoveTracker(MoveDeadline &deadline);

    Kind kind() const { return m_kind; }
    bool isSettled() const { return m_kind == Kind::None; }
    // Counts the moves: a time read for a move is tagged with it, and counts only for the latest.
    std::uint64_t number() const { return m_number; }

    // A new file: nothing is under way.
    void reset();

    // A seek command was sent; mpv answers each, and its picture comes after the last answer.
    void seekSent();
    // A step forward was sent from this time: it is over once the time differs.
    void stepForwardSent(double from);

    // A step asked for while a move is under way waits for the picture to settle; returns false
    // when nothing is under way and the step is to be sent now.
    bool queueStep(bool forward);

    // Each of these returns whether the engine is to read the time of the picture shown now, with
    // this move's number; the picture settles when that time comes (timeRead).
    bool seekAnswered(bool refused); // mpv's answer to a seek command: a refused seek moves nothing
    bool restarted();                // mpv shows the frame its last seek took it to
    bool timedOut();                 // the deadline passed: settled where it is, whatever mpv does
    bool frameDrawn() const;         // a frame was drawn: during a step forward, it may be the step's

    // The time read for move `number`: whether the picture has now settled.
    bool timeRead(std::uint64_t number) const;
    // A time of the picture during a step forward, told by mpv or read for move `number`:
    // whether the step is over.
    bool stepTimeTold(double at) const;
    bool stepTimeRead(std::uint64_t number, double at) const;

    // The picture has settled. Returns the step that waited, to be sent now (true: forward), or
    // nothing when all is done.
    std::optional<bool> settle();

private:
    void begin(Kind kind);

    MoveDeadline &m_deadline;
    Kind m_kind = Kind::None;
    std::uint64_t m_number = 0;
    int m_seeksUnanswered = 0;
    int m_stepsQueued = 0; // negative: back
    double m_stepFrom = 0.0;
};

} // namespace players
