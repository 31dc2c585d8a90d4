/*
 * Keeps what was asked, how far the file has come, and its hold, scan and end as separate values,
 * and derives the shown state and mpv's pause from them on each call. Changing a value sends
 * nothing: the caller asks pauseToSend() afterwards and reports back through pauseSent().
 */
#include "engine/mpv/transport.h"

#include <utility>

namespace players {

void Transport::open(Ask asked, bool held)
{
    m_asked = asked;
    m_file = File::Opening;
    m_held = held;
    m_ended = false;
    m_atEnd = false;
    m_scanFactor = 0.0;
    forgetPause();
}

void Transport::ask(Ask asked)
{
    m_asked = asked;
    m_ended = false;
}

bool Transport::release()
{
    return std::exchange(m_held, false);
}

void Transport::scan(double factor, ScanMoves moves)
{
    m_scanFactor = factor;
    m_scanMoves = moves;
    m_ended = false;
}

double Transport::endScan()
{
    return std::exchange(m_scanFactor, 0.0);
}

void Transport::setAtEnd(bool atEnd)
{
    // Only the change to the end forgets the pause; the flag told again keeps what is known.
    if (atEnd && !m_atEnd)
        forgetPause();
    m_atEnd = atEnd;
}

void Transport::reachEnd(bool rewinds)
{
    m_scanFactor = 0.0;
    // With Pause asked beneath m_ended, shown() gives Paused once leaveEnd() clears that flag.
    m_asked = rewinds ? Ask::Stop : Ask::Pause;
    m_ended = !rewinds;
}

bool Transport::leaveEnd()
{
    m_atEnd = false;
    return std::exchange(m_ended, false);
}

PlaybackState Transport::shown() const
{
    if (!m_asked)
        return PlaybackState::Idle;
    switch (m_file) {
    case File::Opening:
        return PlaybackState::Opening;
    case File::Failed:
        return PlaybackState::Failed;
    case File::Loaded:
        break;
    }
    if (isScanning())
        return PlaybackState::Playing;
    if (m_ended)
        return PlaybackState::Ended;
    switch (*m_asked) {
    case Ask::Play:
        return PlaybackState::Playing;
    case Ask::Pause:
        return PlaybackState::Paused;
    case Ask::Stop:
        return PlaybackState::Stopped;
    }
    return PlaybackState::Paused;
}

bool Transport::pauses(bool primingPlays) const
{
    if (isScanning())
        return !playsAhead();
    if (primingPlays)
        return false;
    // Before the first file m_asked is empty, which also differs from Play, so the answer is
    // paused.
    return m_held || m_asked != Ask::Play;
}

std::optional<bool> Transport::pauseToSend(bool primingPlays) const
{
    const bool paused = pauses(primingPlays);
    // An unknown pause equals neither true nor false, so after forgetPause() a value is returned
    // whatever pauses() says.
    if (m_mpvPaused == paused)
        return std::nullopt;
    return paused;
}

} // namespace players
