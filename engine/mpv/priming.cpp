/*
 * Steps through Playing, Rewinding and Primed, with begin() supplying the time to play from and
 * end() leaving from whatever stage was reached. Once the sound has run, start() goes straight to
 * Primed until forgetSound().
 */
#include "engine/mpv/priming.h"

#include <algorithm>
#include <utility>

namespace players {

void Priming::start()
{
    m_from.reset();
    m_readinessTold = false;
    m_stage = m_soundRan ? Stage::Primed : Stage::Playing;
}

void Priming::begin(double at)
{
    m_from = at;
}

bool Priming::playedEnough(double at) const
{
    return plays() && at >= *m_from + kPlaySeconds;
}

double Priming::rewind()
{
    m_stage = Stage::Rewinding;
    m_soundRan = true;
    return std::max(0.0, m_from.value_or(0.0));
}

void Priming::restarted()
{
    if (m_stage == Stage::Rewinding)
        m_stage = Stage::Primed;
}

bool Priming::tellReadiness()
{
    // Readiness is tested first, so asking too early does not use up the one telling.
    return isReady() && !std::exchange(m_readinessTold, true);
}

std::optional<double> Priming::end()
{
    // While Rewinding, rewind() has already handed out the place to seek to.
    const Stage was = std::exchange(m_stage, Stage::Off);
    if (was == Stage::Playing && m_from)
        return m_from;
    return std::nullopt;
}

void Priming::soundPlayed(double at)
{
    if (!m_soundRunFrom)
        m_soundRunFrom = at;
    else if (at >= *m_soundRunFrom + kPlaySeconds)
        m_soundRan = true;
}

void Priming::forgetSound()
{
    m_soundRan = false;
}

void Priming::frameDrawn()
{
    if (m_stage != Stage::Off)
        m_keepStartPicture = true;
}

} // namespace players
