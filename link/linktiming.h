#pragma once

#include <optional>

// The link's arithmetic for offsets, speeds and time scales, as pure functions: no engine, no pane,
// no clock. Tested from tables (tests/tst_linktiming.cpp).

namespace players::link {

// The time a pane plays at that common time: its clip runs `scale` seconds for each second of
// common time (1 for a clip of the others' rate), and is `offset` seconds ahead of it.
constexpr double scaledTarget(double common, double offset, double scale)
{
    return common * scale + offset;
}

// The common time at which a pane at that offset and scale plays `time` of its clip.
constexpr double commonTimeOf(double time, double offset, double scale)
{
    return (time - offset) / scale;
}

// A linked pane's offset moved on while it plays is brought there by a trim of its speed for a
// short while, so that its picture and sound never jump: the trim (on top of its rate) rises from 1
// to `trim` and falls back to 1 in a straight line each way, over this long. A step in mpv's speed
// moves its clock, and the picture with it, back by as much of the sound already handed to the
// output as the step changes (at a third faster, 0.1 s or more, stood as a still picture and then
// played at once); in steps of a fiftieth of a second each moves it a few milliseconds, and the
// picture only slows or quickens a little on the way up and down.
struct NudgeTrim {
    double trim = 1.0; // at its peak, half way
    int milliseconds = 0;
    friend bool operator==(const NudgeTrim &, const NudgeTrim &) = default;
};

// The trim that takes a pane playing at `rate` `by` seconds further on in its clip (back, below 0);
// empty when no trim within the fastest and slowest recovery does it in kLongestNudgeSeconds, and
// the pane is sought there instead. Nothing to do for a move of less than a microsecond.
std::optional<NudgeTrim> nudgeTrim(double by, double rate);

// A nudge under way, stepped on by nextNudgeTrim().
struct NudgeRun {
    NudgeTrim nudge;
    double by = 0.0;      // seconds of the pane's clip to make up
    double rate = 1.0;    // the pane's rate, under the trim
    double started = 0.0; // seconds on a steady clock
    double lastAt = 0.0;  // when the trim last changed
    double trim = 1.0;    // the trim since then
    double done = 0.0;    // seconds of its clip made up so far
    int overSteps = 0;    // steps past its time, taking up what is left
};

// The trim for the next `step` seconds of a nudge, at `now` on the run's steady clock: the one that
// keeps what has been made up on the triangle's course, so that a step that came late is taken up
// by the next one; past its time, what is left in one step more. Empty once it has made up `by`
// (the trim goes back to 1). Within the fastest and slowest recovery.
std::optional<double> nextNudgeTrim(NudgeRun &run, double now, double step);

// How often a nudge's trim is stepped on.
inline constexpr int kNudgeStepMs = 20;

// The shortest a nudge's trim lasts, and the longest: a longer move is sought. A one-frame nudge
// at 30 frames/s peaks at a twelfth faster or slower over 0.4 s: the pane is in step at its new
// place 0.4 s on. A single step of a fifteenth for 0.5 s stood the picture for 10-20 ms more than
// a frame's time at its end; of a ninth for 0.3 s, 40 ms more, or moved it on by two frames at once.
inline constexpr double kShortestNudgeSeconds = 0.4;
inline constexpr double kLongestNudgeSeconds = 2.0;

// An offset typed in seconds, to the millisecond.
double toMillisecond(double seconds);

} // namespace players::link
