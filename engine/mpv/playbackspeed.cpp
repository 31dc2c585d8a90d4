#include "engine/mpv/playbackspeed.h"
#include "engine/mpv/client.h"

#include <algorithm>
#include <utility>

namespace players {

PlaybackSpeed::PlaybackSpeed(MpvClient &client, double rate)
    : m_client(client), m_rate(rate)
{
}

void PlaybackSpeed::apply()
{
    m_client.setDouble("speed", m_fastForward > 0.0 ? m_rate * m_trim * m_fastForward : playing());
}

void PlaybackSpeed::scan(double factor)
{
    m_fastForward = std::max(0.0, factor);
    apply();
}

void PlaybackSpeed::setTrim(double factor)
{
    if (factor == m_trim)
        return;
    m_trim = factor;
    if (m_fastForward == 0.0)
        apply();
}

void PlaybackSpeed::setRate(double rate)
{
    if (!(rate > 0) || rate == m_rate)
        return;
    m_rate = rate;
    apply();
}

// mpv keeps the pitch with a filter that it puts in while the speed is not 1 and takes out at 1,
// restarting the sound each time; one of our own stays in and is told each new speed instead. At
// a speed of 1 it passes the sound through as it is.
void PlaybackSpeed::setTrimmed(bool on)
{
    if (on == std::exchange(m_trimmed, on))
        return;
    if (on)
        m_client.command({"af", "add", "@trim:scaletempo2"});
    else
        m_client.command({"af", "remove", "@trim"});
}

} // namespace players
