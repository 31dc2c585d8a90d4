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
// short while, so that its picture and sound never jump: this trim (on top of its rate) for this
// long. The trim goes back to 1 after it; it shows in the pane's position some way later, and so
// does the way back, so that the pane lands as far on as asked.
struct NudgeTrim {
    double trim = 1.0;
    int milliseconds = 0;
    friend bool operator==(const NudgeTrim &, const NudgeTrim &) = default;
};

// The trim that takes a pane playing at `rate` `by` seconds further on in its clip (back, below 0);
// empty when no trim within the fastest and slowest recovery does it in kLongestNudgeSeconds, and
// the pane is sought there instead. Nothing to do for a move of less than a microsecond.
std::optional<NudgeTrim> nudgeTrim(double by, double rate);

// A nudge's trim ended `lateSeconds` after its time (a busy window's turn comes late): it made up
// that much more. The opposite trim, half as far from 1, for as long as takes that back; none (0 ms)
// for a turn less than a millisecond late.
NudgeTrim nudgeTakenBack(const NudgeTrim &nudge, double lateSeconds);

// The shortest a nudge's trim lasts, and the longest: a longer move is sought. mpv times its video
// by its sound, and a step in the speed stands the picture still, then plays the frames it held back
// all at once: a third faster for 0.1 s stood the pane's picture 100-225 ms behind its position at
// each change, a seventh faster for 0.25 s 70-90 ms, a fifteenth faster for 0.5 s never (at 30
// frames/s, the sound output's clock under load).
inline constexpr double kShortestNudgeSeconds = 0.5;
inline constexpr double kLongestNudgeSeconds = 1.0;

// An offset typed in seconds, to the millisecond.
double toMillisecond(double seconds);

} // namespace players::link
