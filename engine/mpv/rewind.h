#pragma once

#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

namespace players {

// A rewind: the file stands, paused, and is sought back a step at a time, each step as far as the
// scan's factor takes it in a step's time. No mpv in it: the engine seeks where it is told to.
class Rewind {
public:
    static constexpr std::chrono::milliseconds kStep{200};

    // due: a step is due now.
    explicit Rewind(std::function<void()> due);

    // Follows the scan's factor: steps are due while it is below 0 (a fast forward plays, and
    // needs none), and none once it is 0.
    void follow(double scanFactor);
    bool isRunning() const { return m_timer.isActive(); }

    // Where a step taken from this time goes at this factor; nothing where it would reach the
    // file's start or go past it: the rewind ends there.
    static std::optional<double> stepFrom(double at, double factor);

private:
    QTimer m_timer;
};

} // namespace players
