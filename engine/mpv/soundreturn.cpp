#include "engine/mpv/soundreturn.h"

#include <algorithm>
#include <cmath>

namespace players {

void SoundReturn::seen(double now, double position)
{
    if (position == m_position)
        return;
    m_started = m_started || std::abs(position - m_startPosition) >= kStartSeconds;
    m_position = position;
    m_positionSince = now;
}

void SoundReturn::told(double now, double position)
{
    if (m_watching)
        seen(now, position);
}

std::optional<double> SoundReturn::standJudgedIn(double now) const
{
    if (!m_watching || m_lost || m_clock != Clock::Sound)
        return std::nullopt;
    const double longest = m_started ? longestStand() : kLongestStartSeconds;
    return std::max(0.0, m_positionSince + longest - now);
}

bool SoundReturn::playing(double now, double position, double soundAhead)
{
    if (!m_watching) {
        m_watching = true;
        m_started = false;
        m_startPosition = position;
        m_position = position;
        m_positionSince = now;
    } else {
        seen(now, position);
        if (m_lastLook && now - *m_lastLook > kLateLookSeconds)
            m_positionSince = now; // the program stood, not the sound
    }
    m_lastLook = now;

    if (m_lost) {
        if (!m_lastTry || now < *m_lastTry)
            m_lastTry = now;
        if (now - *m_lastTry < kRetrySeconds)
            return false;
        m_lastTry = now;
        return true;
    }

    if (m_clock == Clock::Sound) {
        const double longest = m_started ? longestStand() : kLongestStartSeconds;
        if (now - m_positionSince > longest) {
            m_stood = true;
            m_clock = Clock::Own;
            m_samples.clear();
        }
        return false;
    }

    if (!soundRunsAgain(now, soundAhead))
        return false;
    // Running near its picture: back on the sound's clock. mpv brings the picture to its sound by
    // a tenth of a frame's time at each frame, which no one sees, and the sound plays at its place.
    // (A picture that stood for a busy machine, not for its sound, comes back so; and a returning
    // output, which starts by its own latency behind a picture that does not wait for it.)
    if (std::abs(soundAhead) <= (m_returned ? kTakesPictureWithin : kTogetherWithin)) {
        m_stood = false;
        m_returned = false;
        m_clock = Clock::Sound;
        m_leadOwed = std::max(0.0, -soundAhead - kLongestStandAtReturn);
        m_samples.clear();
        return false;
    }
    if (!m_stood)
        return false;
    m_stood = false;
    return soundAhead < -kFurthestBehind;
}

bool SoundReturn::soundRunsAgain(double now, double soundAhead)
{
    m_samples.append({now, soundAhead});
    const auto old = std::find_if(m_samples.begin(), m_samples.end(),
                                  [now](const Sample &s) { return now - s.at <= kSteadyOverSeconds; });
    // The oldest sample within the time looked at, and the one before it, which begins it.
    m_samples.erase(m_samples.begin(), old == m_samples.begin() ? old : old - 1);
    if (m_samples.size() < 2 || now - m_samples.first().at < kSteadyOverSeconds)
        return false;
    const auto [least, most] = std::minmax_element(m_samples.begin(), m_samples.end(),
                                                   [](const Sample &a, const Sample &b) { return a.soundAhead < b.soundAhead; });
    return most->soundAhead - least->soundAhead <= kSteadyWithin;
}

double SoundReturn::longestStand() const
{
    if (m_course)
        return kLongestCourseStandSeconds;
    return m_framesPerSecond > 0.0 ? std::max(kLongestStandSeconds, kLongestStandFrames / m_framesPerSecond)
                                   : kLongestStandSeconds;
}

void SoundReturn::course(bool on)
{
    m_course = on;
}

void SoundReturn::notPlaying()
{
    m_watching = false;
    m_lastLook.reset();
    m_samples.clear();
}

void SoundReturn::outputLost(bool lost)
{
    const bool back = m_lost && !lost;
    m_lost = lost;
    if (lost) {
        m_clock = Clock::Own;
    } else {
        m_lastTry.reset();
    }
    // A returning output's sound starts as the server starts taking it, which may be well after
    // its picture went on: it is sound that stood.
    if (back) {
        m_stood = true;
        m_returned = true;
    }
}

void SoundReturn::moved()
{
    m_leadOwed = 0.0;
    m_returned = false;
    m_watching = false;
    m_lastLook.reset();
    m_samples.clear();
    if (m_lost)
        return;
    m_stood = false;
    m_clock = Clock::Sound;
}

} // namespace players
