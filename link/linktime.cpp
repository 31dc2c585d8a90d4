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
    return std::abs(off) > (closely ? recoverBeyondSeconds(framesPerSecond) : kLongestCatchUpSeconds);
}

double recoveryTrim(double off, double now)
{
    const double coming = off + (now - 1.0) * kTrimShowsAfterSeconds;
    return std::clamp(1.0 - coming / kRecoverSeconds, kSlowestRecovery, kFastestRecovery);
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
        return {Action::Recover, recoveryTrim(off, in.trim), off};
    // Each reading is off by a few milliseconds, as the engines report when they can: act on the
    // trend, and leave a pane alone while it stays within a fraction of a frame.
    const double drift = in.drift + kDriftSmoothing * (off - in.drift);
    if (std::abs(drift) < inStepSeconds(in.framesPerSecond))
        return {Action::Trim, 1.0, drift};
    return {Action::Trim, 1.0 - std::clamp(drift / kFullTrimSeconds * kLargestTrim, -kLargestTrim, kLargestTrim), drift};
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
