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
// or once it is being brought back (`closely`), one off the middle by more than half a frame is
// brought back: left up to a frame off it either way, two panes stood two frames apart for seconds.
bool recovers(double off, double framesPerSecond, bool closely);

// A recovery's course of speed, one step at a time: the trim to play at for the next `stepSeconds`,
// from the trim `now`, with `left` seconds of the steady clock still to make up (behind: above 0;
// ahead: below 0). It speeds up (or slows down) as fast as keeps the picture's pace within the
// slowest and fastest (mpv's picture follows its sound's clock, which counts a step of speed at
// once), holds, and comes back to 1 so that it has made up `left` when it gets there; within the
// fastest and slowest recovery. A course is made of these steps, each from what is left then.
double recoveryStep(double left, double now, double stepSeconds);

// What a course still makes up (above 0: gains) from the trim `now` back to 1, as fast as the
// picture's pace lets it come back.
double recoveryStopping(double now);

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
        Recover, // off by more than a frame or two: brought back by a course of its speed
    };
    Action action = Action::Leave;
    double trim = 1.0;  // for Trim
    double drift = 0.0; // the follower's drift from now on
    double makeUp = 0.0; // for Recover: seconds of the steady clock to make up (behind: above 0)
    friend bool operator==(const FollowStep &, const FollowStep &) = default;
};

FollowStep follow(const FollowInput &in);

// Where a course does not run (at another rate than 1), the trim a pane off by `off` seconds (ahead
// when above 0), played at the trim `now`, is given at one turn: toward closing the gap in about
// kRecoverSeconds, counting the trim under way as making up the sound's lag times it, but no more
// than kLargestRecoveryStep from `now` at a turn (a step of a tenth at twice the speed stood the
// picture), within the fastest and slowest recovery.
double recoveryTrim(double off, double now);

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
