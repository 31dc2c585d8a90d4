#pragma once

#include <algorithm>
#include <cmath>

namespace players {

// Levels are kept in hundredths of a decibel, 0 being full volume and -10000 silence. The engine and
// the volume slider use a 0..100 scale whose gain is (value / 100)^3.
constexpr int kSilenceHundredthsDb = -10000;

inline double cubicVolumeFor(int hundredthsDb)
{
    if (hundredthsDb <= kSilenceHundredthsDb)
        return 0.0;
    // amplitude gain = 10^(dB / 20) = (volume / 100)^3
    return 100.0 * std::pow(10.0, hundredthsDb / 6000.0);
}

inline int hundredthsDbForCubic(double volume)
{
    if (volume <= 0.0)
        return kSilenceHundredthsDb;
    return std::max(kSilenceHundredthsDb, int(std::lround(6000.0 * std::log10(volume / 100.0))));
}

} // namespace players
