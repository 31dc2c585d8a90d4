#include "link/linktiming.h"

#include "link/thresholds.h"

#include <algorithm>
#include <cmath>

namespace players::link {

std::optional<NudgeTrim> nudgeTrim(double by, double rate)
{
    if (!(rate > 0) || !std::isfinite(by))
        return std::nullopt;
    if (std::abs(by) < 1e-6)
        return NudgeTrim{1.0, 0};
    // Seconds of the pane's clip made up in each second at the peak, at most; the triangle makes up
    // half as much as its peak held throughout.
    const double most = (by > 0 ? kFastestRecovery - 1.0 : 1.0 - kSlowestRecovery) * rate;
    const double seconds = std::max(kShortestNudgeSeconds, 2.0 * std::abs(by) / most);
    if (seconds > kLongestNudgeSeconds + 1e-9)
        return std::nullopt;
    const int milliseconds = int(std::ceil(seconds * 1000 - 1e-6));
    return NudgeTrim{1.0 + 2.0 * by / (rate * milliseconds / 1000.0), milliseconds};
}

namespace {

// The share of a triangle's whole made up by `u` of its time (0 to 1).
double triangleShare(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    return u <= 0.5 ? 2.0 * u * u : 1.0 - 2.0 * (1.0 - u) * (1.0 - u);
}

// A nudge's steps past its time before it lets go of what little is left.
constexpr int kMostOverSteps = 3;

} // namespace

std::optional<double> nextNudgeTrim(NudgeRun &run, double now, double step)
{
    run.done += (run.trim - 1.0) * run.rate * std::max(0.0, now - run.lastAt);
    run.lastAt = now;
    const double length = run.nudge.milliseconds / 1000.0;
    const double left = run.by - run.done;
    const bool over = now - run.started >= length - 1e-9;
    if (!(step > 0) || !(run.rate > 0) || (over && (std::abs(left) < 1e-5 || run.overSteps++ >= kMostOverSteps))) {
        run.trim = 1.0;
        return std::nullopt;
    }
    const double planned = run.by * triangleShare((now + step - run.started) / length);
    run.trim = std::clamp(1.0 + (planned - run.done) / (run.rate * step), kSlowestRecovery, kFastestRecovery);
    return run.trim;
}

double toMillisecond(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace players::link
