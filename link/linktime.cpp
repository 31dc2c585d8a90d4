#include "link/linktime.h"

#include "link/thresholds.h"

#include <algorithm>
#include <cmath>

namespace players::link {

double reachable(ClipTiming clip, double target)
{
    const double atLeast = std::max(0.0, target);
    if (clip.duration <= 0)
        return atLeast;
    const double fps = clip.framesPerSecond;
    const double last = fps > 0 ? std::max(0.0, clip.duration - 0.5 / fps) : clip.duration;
    return std::min(atLeast, last);
}

bool pastEnd(ClipTiming clip, double target)
{
    return clip.duration > 0 && target >= clip.duration;
}

bool showsFrameFor(ClipTiming clip, double shownAt, double seconds)
{
    const double fps = clip.framesPerSecond;
    return fps > 0 && shownAt <= seconds + kFrameTimeSlack && seconds < shownAt + 1.0 / fps - kFrameTimeSlack;
}

double inStepSeconds(double framesPerSecond)
{
    return framesPerSecond > 0 ? kInStepFrames / framesPerSecond : kInStepSeconds;
}

double recoverBeyondSeconds(double framesPerSecond)
{
    return framesPerSecond > 0 ? kRecoverBeyondFrames / framesPerSecond : kRecoverBeyondSeconds;
}

bool recovers(double off, double framesPerSecond, bool closely)
{
    return std::abs(off) > (closely ? inStepSeconds(framesPerSecond) : kLongestCatchUpSeconds);
}

namespace {

// How fast a course may change the speed from `now`: mpv shows the picture at the speed less the
// sound's lag times the change, and that pace stays within the slowest and the fastest.
double faster(double now, double stepSeconds)
{
    return now + std::max(0.0, now - kSlowestPicturePace) / kTrimShowsAfterSeconds * stepSeconds;
}

double slower(double now, double stepSeconds)
{
    return now - std::max(0.0, kFastestPicturePace - now) / kTrimShowsAfterSeconds * stepSeconds;
}

} // namespace

// Coming back to 1 as fast as the pace lets it, the speed's distance from the pace's bound grows
// as e^(t / lag): from above 1, (fastest - s) does; from below, (s - slowest). What it makes up
// meanwhile is the integral of (s - 1).
double recoveryStopping(double now)
{
    const double lag = kTrimShowsAfterSeconds;
    if (now > 1.0) {
        const double seconds = lag * std::log((kFastestPicturePace - 1.0) / (kFastestPicturePace - now));
        return (kFastestPicturePace - 1.0) * seconds - lag * (now - 1.0);
    }
    if (now < 1.0) {
        const double seconds = lag * std::log((1.0 - kSlowestPicturePace) / (now - kSlowestPicturePace));
        return lag * (1.0 - now) - (1.0 - kSlowestPicturePace) * seconds;
    }
    return 0.0;
}

double recoveryStep(double left, double now, double stepSeconds)
{
    now = std::clamp(now, kSlowestRecovery, kFastestRecovery);
    // Where a step makes up this much more, and still comes back to 1 with no more than `left` made.
    auto fits = [left, stepSeconds](double trim) {
        const double made = recoveryStopping(trim) + (trim - 1.0) * stepSeconds;
        return left >= 0 ? made <= left : made >= left;
    };
    if (left >= 0) {
        if (now < 1.0)
            return std::min(1.0, faster(now, stepSeconds)); // past it the other way: back first
        const double up = std::min(faster(now, stepSeconds), kFastestRecovery);
        if (up > now && fits(up))
            return up;
        if (fits(now))
            return now;
        return std::max(1.0, slower(now, stepSeconds));
    }
    if (now > 1.0)
        return std::max(1.0, slower(now, stepSeconds));
    const double down = std::max(slower(now, stepSeconds), kSlowestRecovery);
    if (down < now && fits(down))
        return down;
    if (fits(now))
        return now;
    return std::min(1.0, faster(now, stepSeconds));
}

bool sameFrames(double framesPerSecondA, double framesPerSecondB)
{
    return framesPerSecondA > 0 && framesPerSecondB > 0 &&
           std::abs(framesPerSecondA - framesPerSecondB) < 1e-3 * framesPerSecondA;
}

FollowStep follow(const FollowInput &in)
{
    using Action = FollowStep::Action;
    if (in.target < 0.0)
        return {Action::Wait, 1.0, in.drift};
    if (pastEnd(in.clip, in.target) || !in.settled)
        return {Action::Leave, 1.0, in.drift};
    if (!in.playing)
        return {Action::Start, 1.0, in.drift};
    const double off = in.position - in.target;
    if (std::abs(off) > kSeekBeyondSeconds)
        return {Action::Seek, 1.0, 0.0};
    // Right after a start, a pane whose sound started a little late is moved on at once: trimmed as
    // well, it overshot.
    if (std::abs(off) < in.caughtUpBelow)
        return {Action::Trim, 1.0, 0.0};
    // Off by a frame or two or more (a stall, a late start, a seek that landed late): brought back
    // within about a second. The reading itself counts: smoothing would hold the recovery back.
    if (std::abs(off) > recoverBeyondSeconds(in.framesPerSecond))
        return {Action::Recover, 1.0, off, -off};
    // Each reading is off by a few milliseconds, as the engines report when they can: act on the
    // trend, and leave a pane alone while it stays within a fraction of a frame.
    const double drift = in.drift + kDriftSmoothing * (off - in.drift);
    if (std::abs(drift) < inStepSeconds(in.framesPerSecond))
        return {Action::Trim, 1.0, drift};
    return {Action::Trim, 1.0 - std::clamp(drift / kFullTrimSeconds * kLargestTrim, -kLargestTrim, kLargestTrim), drift};
}

double recoveryTrim(double off, double now)
{
    const double coming = off + (now - 1.0) * kTrimShowsAfterSeconds;
    const double wanted = std::clamp(1.0 - coming / kRecoverSeconds, now - kLargestRecoveryStep, now + kLargestRecoveryStep);
    return std::clamp(wanted, kSlowestRecovery, kFastestRecovery);
}

std::vector<double> catchUps(const std::vector<double> &ahead, const std::vector<double> &shortest)
{
    std::vector<double> by(ahead.size(), 0.0);
    if (ahead.size() < 2)
        return by;
    const double leader = *std::max_element(ahead.begin(), ahead.end());
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        const double behind = leader - ahead[i];
        if (behind > (i < shortest.size() ? shortest[i] : 0.0) && behind < kLongestCatchUpSeconds)
            by[i] = behind;
    }
    return by;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

double spread(const std::vector<double> &ahead)
{
    if (ahead.size() < 2)
        return 0.0;
    const auto [least, most] = std::minmax_element(ahead.begin(), ahead.end());
    return *most - *least;
}

} // namespace players::link
