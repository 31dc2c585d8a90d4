#pragma once

#include <chrono>
#include <cstdint>

namespace bench {

// Nanoseconds on the monotonic clock, the same clock the driver script reads, so that times taken
// here and there can be subtracted.
inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace bench
