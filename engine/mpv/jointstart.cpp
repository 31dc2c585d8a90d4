/*
 * Times told by mpv drive Priming, and its answers become mute, pause and seek calls. start mutes,
 * played lets the file run until it has played enough, then rewind sends it back. mpv's restart
 * after that seek reports it at its start.
 */
#include "engine/mpv/jointstart.h"
#include "engine/mpv/client.h"
#include "engine/mpv/eventroutes.h"

#include <QByteArray>

#include <utility>

namespace players {

namespace {

void seekExactly(MpvClient &client, double to, ReplyTag tag = {})
{
    // Qt's default six digits would turn 5025.1234 into 5025.12, which may be another frame.
    const QByteArray target = QByteArray::number(to, 'g', 10);
    client.command({"seek", target.constData(), "absolute+exact"}, tag);
}

} // namespace

JointStart::JointStart(MpvClient &client, EventRoutes &routes, bool muted, std::function<void()> pauseDue,
                       std::function<void()> backAtStart)
    : m_client(client), m_muted(muted), m_pauseDue(std::move(pauseDue)), m_backAtStart(std::move(backAtStart))
{
    routes.on(EventRoutes::Happening::PlaybackRestarted, [this] {
        // Other seeks restart playback too; only a restart while rewinding counts.
        if (m_priming.stage() != Priming::Stage::Rewinding)
            return;
        m_priming.restarted();
        m_backAtStart();
    });
}

void JointStart::setMuted(bool muted)
{
    m_muted = muted;
    if (!m_priming.isOn())
        m_client.setFlag("mute", muted);
}

bool JointStart::start()
{
    m_priming.start();
    if (m_priming.isReady())
        return true;
    m_client.setFlag("mute", true);
    return false;
}

void JointStart::begin(double at)
{
    m_priming.begin(at);
    m_pauseDue();
}

void JointStart::played(double at)
{
    if (m_priming.awaitsBeginning())
        begin(at);
    else if (m_priming.playedEnough(at))
        rewind();
}

// The sound output has run: paused first, then back.
void JointStart::rewind()
{
    // Before m_pauseDue, since the pause is derived from priming's new state.
    const double from = m_priming.rewind();
    m_pauseDue();
    seekExactly(m_client, from, {Reply::PrimeSeek});
}

void JointStart::end()
{
    if (!m_priming.isOn())
        return;
    // With no place to return to, only the mute is restored.
    if (const std::optional<double> from = m_priming.end())
        seekExactly(m_client, *from);
    m_client.setFlag("mute", m_muted);
}

} // namespace players
