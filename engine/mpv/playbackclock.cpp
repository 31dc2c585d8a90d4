/*
 * Carries the last told position forward and estimates from recent samples when time 0 was shown.
 * It also sums two leads of the picture over its sound. leadPicture and leadBySoundLag drop the
 * samples, so shownZeroAt then waits for new ones.
 */
#include "engine/mpv/playbackclock.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace players {

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double PlaybackClock::position(bool moving, double speed) const
{
    return carriedOn(m_latest, m_toldAt, moving ? speed : 0.0, steadySeconds());
}

void PlaybackClock::sampleZero(double now, double rate)
{
    // At rate 2, position 10 told at 105 gives 100; a late telling only makes it larger. The rate
    // must not be zero.
    m_zeroSamples.append(now - m_latest / rate);
    if (m_zeroSamples.size() > kZeroSamples)
        m_zeroSamples.removeFirst();
}

std::optional<double> PlaybackClock::shownZeroAt() const
{
    if (m_zeroSamples.size() < kFewestZeroSamples)
        return std::nullopt;
    // Sorted in a copy: sampleZero needs the order of arrival to drop the oldest.
    QList<double> sorted = m_zeroSamples;
    std::nth_element(sorted.begin(), sorted.begin() + kZeroSampleRank, sorted.end());
    return sorted.at(kZeroSampleRank);
}

std::optional<double> PlaybackClock::leadPicture(double seconds)
{
    // From 0.08, 0.05 more stops at 0.1; the next call returns nothing.
    const double lead = std::min(m_pictureLead + seconds, kLongestPictureLead);
    if (lead <= m_pictureLead)
        return std::nullopt;
    m_pictureLead = lead;
    m_zeroSamples.clear();
    return lead + m_soundLag;
}

double PlaybackClock::leadBySoundLag(double seconds)
{
    m_soundLag = std::max(0.0, seconds);
    m_zeroSamples.clear();
    return m_pictureLead + m_soundLag;
}

bool PlaybackClock::unleadPicture()
{
    const bool led = m_pictureLead != 0.0 || m_soundLag != 0.0;
    m_pictureLead = 0.0;
    m_soundLag = 0.0;
    return led;
}

} // namespace players
