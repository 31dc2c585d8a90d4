/*
 * Drives the sound's fallback and return from two timers: a repeating look while the pane moves,
 * and a single shot set for the moment a standing picture would be judged. Each look reads the
 * engine, lets SoundReturn judge, and passes on what follows: a reload, a lead for the picture, or
 * a change of clock.
 */
#include "engine/mpv/soundwatch.h"

#include <cmath>
#include <utility>

namespace players {

SoundWatch::SoundWatch(Calls calls) : m_calls(std::move(calls))
{
    m_lookTimer.setInterval(kLookEvery);
    QObject::connect(&m_lookTimer, &QTimer::timeout, [this] { look(); });
    m_standTimer.setSingleShot(true);
    m_standTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_standTimer, &QTimer::timeout, [this] { look(); });
}

void SoundWatch::newFile()
{
    m_fallback.newFile();
    moved();
}

void SoundWatch::moved()
{
    m_return.moved();
    applyClock();
}

void SoundWatch::course(bool on)
{
    m_return.course(on);
    applyClock();
}

void SoundWatch::told(double position)
{
    m_return.told(m_calls.now(), position);
}

SoundFallback::Note SoundWatch::outputIs(const QByteArray &current)
{
    if (current.isEmpty())
        return SoundFallback::Note::Stays; // between two outputs
    const SoundFallback::Note note = m_fallback.outputIs(current);
    // The fallback has to take in the new output first, as isLost() answers from it.
    m_return.outputLost(m_fallback.isLost());
    applyClock();
    return note;
}

void SoundWatch::retry()
{
    if (m_fallback.isLost())
        reload();
}

// The outputs are tried again only while the sound is gone or has stood: the picture is on its own
// clock by then, and goes on while an output that is back starts.
void SoundWatch::reload()
{
    m_calls.reload();
}

void SoundWatch::setMoving(bool moving)
{
    if (moving && !m_lookTimer.isActive()) {
        m_lookTimer.start();
    } else if (!moving) {
        m_lookTimer.stop();
        m_standTimer.stop();
        m_return.notPlaying();
    }
}

void SoundWatch::look()
{
    const double now = m_calls.now();
    const Reading reading = m_calls.read();
    if (!reading.plays || !m_fallback.playsAloud())
        m_return.notPlaying();
    else if (m_return.playing(now, reading.position, reading.soundAhead))
        reload();
    // Taking the lead clears it, so it is dropped for good when leadPicture is not set.
    if (const double lag = m_return.takeLead(); lag > 0.0 && m_calls.leadPicture)
        m_calls.leadPicture(lag);
    applyClock();
    if (const std::optional<std::chrono::milliseconds> in = standLookIn(m_return.standJudgedIn(now)))
        m_standTimer.start(*in);
}

std::optional<std::chrono::milliseconds> SoundWatch::standLookIn(std::optional<double> due)
{
    if (!due || *due * 1000.0 >= double(kLookEvery.count()))
        return std::nullopt;
    // The stand is judged only once it is longer than its limit, so the look must fall just after
    // it: 0.0421 s rounds up to 43 ms, and one more makes 44.
    return std::chrono::milliseconds(int(std::ceil(*due * 1000.0)) + 1);
}

void SoundWatch::applyClock()
{
    const bool own = m_return.clock() == SoundReturn::Clock::Own;
    // The engine hears of the clock only when it changes, so this may be called after each event.
    if (std::exchange(m_ownClock, own) != own)
        m_calls.pictureClock(own);
}

} // namespace players
