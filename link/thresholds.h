#pragma once

// Every threshold of keeping panes in step, in one place: the link's follow rule, the catch-up
// after a start, the joint start's wait, and the time arithmetic's slack.

namespace players::link {

// --- The link's follow rule: every this often the followers are compared with the clock.
inline constexpr int kFollowIntervalMs = 250;
// Drifted by less than this share of a frame, a follower is left as it is (the readings wander by
// a few milliseconds, and acting on that made panes drift apart).
inline constexpr double kInStepFrames = 0.5;
// The same, in seconds, where the frame rate is not known.
inline constexpr double kInStepSeconds = 0.004;
// How much of each new reading goes into a follower's drift.
inline constexpr double kDriftSmoothing = 0.3;
// Off by more than this, a playing follower is sought; closer, its speed is trimmed. A seek restarts
// its sound and stands its picture while it decodes from a keyframe, and lands it behind by as long
// as that took: a trim of up to kFastestRecovery makes up this much in about a second without either.
inline constexpr double kSeekBeyondSeconds = 1.0;
// A follower about to play with the clock further than this from its time is placed on it first.
inline constexpr double kPlaceBeyondSeconds = 0.5;
// The largest trim of speed, either way: too small a change to hear, the pitch kept.
inline constexpr double kLargestTrim = 0.04;
// A follower off by this much gets the largest trim; closer, less in proportion. At half this, the
// followers overshot the clock in the first second after a start, by two frames at 60 frames/s.
inline constexpr double kFullTrimSeconds = kLargestTrim;

// --- Recovery in proportion: off by more than this many frames (or seconds, where the frame rate
// is not known), a pane is brought back quickly by a course of its speed, pitch kept
// (recoveryStep()): faster or slower within the fastest and slowest below, and back to its own,
// stepped every kRecoveryStepMs. No frame is skipped and no sound is cut; the sound runs faster or
// slower for a moment. At two frames, panes stood a frame apart for seconds after a stall, left to
// the gentle trims.
inline constexpr double kRecoverBeyondFrames = 1.0;
inline constexpr double kRecoverBeyondSeconds = 0.04;
inline constexpr double kFastestRecovery = 2.0;
inline constexpr double kSlowestRecovery = 0.5;
// A change of speed shows in a pane's sound only once the sound already handed to its output has
// played, about this long after. mpv times the picture by that sound as if it had all been made at
// the new speed: a step of the speed moves the picture back or on by the step times this at once
// (it stood 0.1-0.2 s at each change of a third, then played the held frames at once). So a course
// changes the speed no faster than keeps the picture's own pace within these, and it lands when the
// speed is back to 1 (the sound this much later).
inline constexpr double kTrimShowsAfterSeconds = 0.4;
inline constexpr double kSlowestPicturePace = 0.3;
inline constexpr double kFastestPicturePace = 3.0;
inline constexpr int kRecoveryStepMs = 20;
// Where no course runs (a linked pane at another rate than 1): the gap is closed in about this
// long, by a trim changed by at most this much at a turn of the follow rule.
inline constexpr double kRecoverSeconds = 0.35;
inline constexpr double kLargestRecoveryStep = 0.05;
// A course is done once less than this is left to make up at its own speed; and it is judged again
// this long after, when its picture has shown where it landed.
inline constexpr double kRecoveredWithinSeconds = 0.002;
inline constexpr int kRecoveryShowsMs = 100;
// A course that has run this long is ended where it is (a pane that will not follow its speed).
inline constexpr int kLongestRecoveryMs = 4000;
// A turn that comes this much later than its time: the program stood still (a stall of the machine).
// Each engine's picture then stands a moment, and jumps on by the sound its output played
// meanwhile, at moments of its own, over about half a second: readings taken then sent panes back
// and forth. They are left as they are for this long, and judged from there.
inline constexpr int kStalledAfterMs = 250;
inline constexpr int kAfterStallMs = 600;
// While a pane is brought back, Open In All's panes are judged this often.
inline constexpr int kRecoverEveryMs = kFollowIntervalMs;

// --- The catch-up: a picture behind the one furthest ahead is moved on at once, against its sound.
// A picture further behind than this is not a start's late sound (primed panes start within a frame
// or two): it is left to the follow rule, and among Open In All's panes it means the user moved one.
inline constexpr double kLongestCatchUpSeconds = 0.1;
// Among Open In All's panes, a picture behind by less than this is not moved on (the readings
// wander by about as much): finer than the link's half a frame, at any frame rate, as the four show
// one clip. Left up to half a frame apart, they stood two frames apart at times under load.
inline constexpr double kJointShortestCatchUpSeconds = 0.004;
// After a linked joint start: this often, for this many rounds.
inline constexpr int kLinkCatchUpEveryMs = 100;
inline constexpr int kLinkCatchUpRounds = 15;
// After Open In All's start: this often for the first rounds, then less often for as long as the
// panes play together.
inline constexpr int kJointCatchUpEveryMs = 500;
inline constexpr int kJointCatchUpFirstRounds = 5;
inline constexpr int kJointCatchUpThenEveryMs = 1000;

// --- A linked scan: its steps come this often at most, each shown in every pane together.
inline constexpr int kScanStepMs = 200;

// --- The joint start: a slow file holds the others back no longer than this.
inline constexpr int kLongestStartWaitMs = 3000;
// A pane let go moves this long after at most, as its sound output starts again: a pane that joins
// when its time comes is let go as much earlier as the clock took at its start, never more than this.
inline constexpr double kLongestStartDelaySeconds = 0.3;

// --- Time arithmetic: frame times in a container are rounded to its time base.
inline constexpr double kFrameTimeSlack = 0.001;

} // namespace players::link
