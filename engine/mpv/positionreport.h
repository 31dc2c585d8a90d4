#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

namespace players {

// When the position the pane shows is brought up to the time mpv told last. While the file moves
// on by itself, on a beat (about ten a second per pane is plenty for a seek bar, and four panes
// multiply the traffic); while it stands, at once, each time mpv tells a time, so that every move
// shows where it went. No mpv in it.
class PositionReport {
public:
    static constexpr std::chrono::milliseconds kBeat{100};

    // due: the position is to be shown now.
    explicit PositionReport(std::function<void()> due);

    // The file moves on by itself, or stands. A beat under way keeps its time.
    void setMoving(bool moving);
    bool isMoving() const { return m_beat.isActive(); }
    // mpv told a time: shown now, unless the beat shows it.
    void told();

private:
    std::function<void()> m_due;
    QTimer m_beat;
};

} // namespace players
