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
    // Seconds of the pane's clip made up in each second of the trim, at most.
    const double most = (by > 0 ? kFastestRecovery - 1.0 : 1.0 - kSlowestRecovery) * rate;
    const double seconds = std::max(kShortestNudgeSeconds, std::abs(by) / most);
    if (seconds > kLongestNudgeSeconds + 1e-9)
        return std::nullopt;
    const int milliseconds = int(std::ceil(seconds * 1000 - 1e-6));
    return NudgeTrim{1.0 + by / (rate * milliseconds / 1000.0), milliseconds};
}

NudgeTrim nudgeTakenBack(const NudgeTrim &nudge, double lateSeconds)
{
    const int milliseconds = int(std::lround(lateSeconds * 2000.0));
    if (!(lateSeconds > 0) || milliseconds < 2 || nudge.trim == 1.0)
        return NudgeTrim{1.0, 0};
    return NudgeTrim{1.0 - (nudge.trim - 1.0) / 2.0, milliseconds};
}

double toMillisecond(double seconds)
{
    return std::round(seconds * 1000.0) / 1000.0;
}

} // namespace players::link
