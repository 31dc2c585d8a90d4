#pragma once

#include <QString>

#include <array>
#include <optional>

// A pane's time to the frame, as pure functions: how it is shown, how a typed one is read, the
// speeds a pane plays at and the time scales a clip of another rate is given. No engine, no widget.

namespace players::frametime {

// How every pane shows its time; one choice for all four.
enum class TimeFormat {
    Clock,         // 1:23, as the seek bar's time always was
    ClockAndFrame, // 0:01:23.12: the frame within its second, from 0
    FrameNumber,   // 2087: the frames from the clip's first, which is 0
};

// The frame that shows at that time: the last one that begins by then (frame times in a container
// are rounded to its time base, so a time a hair before a frame's start counts as that frame).
// 0 before the start; -1 when the frame rate is not known.
long long frameAt(double seconds, double framesPerSecond);

// The time a pane is sent to for that frame: just after it begins (2 ms, or a quarter of a frame
// at the highest rates). An exact seek shows the first frame that begins at its target or after
// it, less a few milliseconds, and the link shows the last frame begun by then: both land there,
// in a clip whose frame times are rounded to a millisecond too.
double timeOfFrame(long long frame, double framesPerSecond);

// The pane's time in the form given. Where the frame rate is not known, the clock.
QString formatTime(double seconds, double framesPerSecond, TimeFormat format);

// A time typed in any of the forms formatTime() gives, read for a clip of that frame rate, as the
// time to go to: timeOfFrame() of the frame it names. Also taken: a number of seconds with a point
// or an "s" ("83.5", "83 s"). A colon form's part after the point is a frame within its second,
// less than the frame rate. Empty when it cannot be read, names a frame the clip's rate has not,
// or names a frame while the rate is not known.
std::optional<double> parseTime(const QString &typed, double framesPerSecond);

// The speeds a pane plays at, slowest first; kNormalSpeed among them.
inline constexpr std::array<double, 7> kSpeeds{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
inline constexpr double kNormalSpeed = 1.0;
// The speed `steps` places faster (below 0 slower) than `now` in kSpeeds, held at its ends. A speed
// between two of the list steps to the next one that way.
double stepSpeed(double now, int steps);
// How a speed is named: "1/4", "1/2", "3/4", "1", "1.25", "1.5", "2".
QString speedName(double speed);

// A time scale: how many seconds of a pane's clip go by for each second of the others' time.
struct TimeScale {
    const char *name;
    double ratio;
};
inline constexpr std::array<TimeScale, 5> kTimeScales{{
    {"None", 1.0},
    {"25/24", 25.0 / 24.0},
    {"24/25", 24.0 / 25.0},
    {"30000/1001 against 30", 1000.0 / 1001.0},
    {"30 against 30000/1001", 1001.0 / 1000.0},
}};

} // namespace players::frametime

namespace players::frametime {

// A loop of one section: playback that reaches its end goes on from its start. Set once its end is
// after its start; a start alone runs to an end not given yet.
struct LoopSpan {
    double start = 0.0;
    double end = -1.0; // below start: no end yet, no loop
    bool isSet() const { return end > start; }
    friend bool operator==(const LoopSpan &, const LoopSpan &) = default;
};
// The loop with its start at that time; an end not after it is dropped.
LoopSpan withStart(LoopSpan loop, double at);
// The loop with its end at that time; one before the start swaps the two, so that the loop runs
// between them.
LoopSpan withEnd(LoopSpan loop, double at);
// The same span moved on by that many seconds (a pane's new offset carries its loop with it).
LoopSpan movedBy(LoopSpan loop, double by);
// Seconds of the steady clock until a pane playing at that speed from that time reaches the loop's
// end; empty when there is no loop, or the pane is at or past its end (a pane sent past the end
// plays on from there).
std::optional<double> untilLoopEnd(LoopSpan loop, double position, double speed);

} // namespace players::frametime
