#pragma once

#include <vector>

// The link's time and offset arithmetic, and its decisions, as pure functions: no engine, no pane,
// no clock. Tested from tables (tests/tst_linktime.cpp).

namespace players::link {

// What the arithmetic needs to know of a clip. Zero where not known yet.
struct ClipTiming {
    double duration = 0.0;
    double framesPerSecond = 0.0;
};

// The time a pane at this offset (seconds ahead of the others' common time) plays at that common time.
constexpr double targetFor(double common, double offset)
{
    return common + offset;
}

// Where a clip can show a time: its first frame before it begins, its last after it ends (half a
// frame before its end, where that frame shows). A length not known yet sets no end.
double reachable(ClipTiming clip, double target);

// The clip has ended by that time; a length not known yet has no end.
bool pastEnd(ClipTiming clip, double target);

// A pane that stands still at `shownAt` shows the frame for `seconds` when that frame begins by
// then and the next one does not.
bool showsFrameFor(ClipTiming clip, double shownAt, double seconds);

// How far apart two readings may be and still count as in step: a share of a frame at the frame
// rate given, or a few milliseconds where it is not known.
double inStepSeconds(double framesPerSecond);

// Off by more than this, a pane is brought back quickly (recoveryTrim()), not only trimmed.
double recoverBeyondSeconds(double framesPerSecond);

// Whether a recovery brings a pane off the middle of the others by `off` seconds back. Right after a
// start, a pane off by less than a catch-up moves a picture at once is left to the catch-up; later,
// or once it is being brought back (`closely`), one off by more than a frame is brought back.
bool recovers(double off, double framesPerSecond, bool closely);

// The speed trim that brings a pane off by `off` seconds (ahead when above 0), now played at the
// trim `now`, back in about kRecoverSeconds, within the fastest and slowest recovery.
double recoveryTrim(double off, double now);

// The two panes' clips show their frames at the same moments.
bool sameFrames(double framesPerSecondA, double framesPerSecondB);

// What the follow rule does to one playing follower at one of its turns.
struct FollowInput {
    double target = 0.0;   // where the clock's time puts it
    ClipTiming clip;
    bool settled = true;   // no seek or step under way
    bool playing = true;
    double position = 0.0; // where it plays now
    double drift = 0.0;    // its smoothed drift so far
    double framesPerSecond = 0.0; // the finer of its own and the clock's
    double trim = 1.0;     // the speed trim it plays at now
    // Off by less than this, it is the catch-up's, which moves its picture at once (0: none runs).
    double caughtUpBelow = 0.0;
};

struct FollowStep {
    enum class Action {
        Wait,  // its time has not come: it shows its first frame
        Leave, // ended, or a seek under way: nothing is done
        Start, // standing still while its time has come: placed on the target, and played
        Seek,  // too far off: sought to the target, at its own speed
        Trim,  // played on at the speed trim given (1 when in step), a gentle one
        Recover, // off by more than a frame or two: played on at the larger trim given
    };
    Action action = Action::Leave;
    double trim = 1.0;  // for Trim and Recover
    double drift = 0.0; // the follower's drift from now on
    friend bool operator==(const FollowStep &, const FollowStep &) = default;
};

FollowStep follow(const FollowInput &in);

// The catch-up: given how far each picture is ahead of where its time puts it (any common zero),
// how far to move each one on at once; 0 where it is left alone. A picture behind the one furthest
// ahead by more than its shortest catch-up and less than the longest is moved on by as much as it
// is behind.
std::vector<double> catchUps(const std::vector<double> &ahead, const std::vector<double> &shortest);

// The middle reading: of an even number, halfway between the middle two; 0 for none.
double median(std::vector<double> values);

// How far apart the readings are, furthest ahead to furthest behind; 0 for fewer than two.
double spread(const std::vector<double> &ahead);

} // namespace players::link
