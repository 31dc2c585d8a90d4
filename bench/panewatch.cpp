#include "panewatch.h"

#include "clock.h"

#include "players/mpvengine.h"
#include "players/playerpane.h"

#include <QEvent>
#include <QJsonArray>
#include <QWidget>

namespace bench {

using players::PlaybackState;

PaneWatch::PaneWatch(players::PlayerPane &pane)
    : m_pane(pane), m_engine(dynamic_cast<const players::MpvEngine *>(&pane.engine()))
{
    if (auto *video = pane.findChild<QWidget *>(QStringLiteral("video")))
        video->installEventFilter(this);
    connect(&pane.engine(), &players::PlaybackEngine::stateChanged, this, &PaneWatch::onStateChanged);
    connect(&pane.engine(), &players::PlaybackEngine::positionChanged, this, [this](double seconds) {
        if (m_pane.engine().state() == PlaybackState::Playing)
            m_positions.append({nowNs(), seconds});
    });
}

bool PaneWatch::finished() const
{
    const PlaybackState state = m_pane.engine().state();
    return state == PlaybackState::Ended || state == PlaybackState::Failed;
}

bool PaneWatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Paint || !m_engine)
        return false;
    // The pane draws the engine's frame in these states; a frame counts once, however often painted.
    const PlaybackState state = m_pane.engine().state();
    const bool drawsFrame = !m_pane.engine().frame().isNull() &&
                            (state == PlaybackState::Playing || state == PlaybackState::Paused ||
                             state == PlaybackState::Stopped || state == PlaybackState::Ended);
    const std::uint64_t rendered = m_engine->framesRendered();
    if (drawsFrame && rendered != m_lastDrawnRender) {
        m_lastDrawnRender = rendered;
        ++m_framesShown;
        if (m_firstFrameAtNs == 0)
            m_firstFrameAtNs = nowNs();
    }
    return false;
}

void PaneWatch::onStateChanged(PlaybackState state)
{
    if (state == PlaybackState::Ended || state == PlaybackState::Failed)
        m_endedAtNs = nowNs();
}

QJsonObject PaneWatch::report() const
{
    QJsonArray positions;
    for (const auto &[at, seconds] : m_positions)
        positions.append(QJsonArray{double(at - m_commandAtNs) / 1e6, seconds});
    const auto sinceCommandMs = [this](std::int64_t at) { return at ? double(at - m_commandAtNs) / 1e6 : -1.0; };
    const PlaybackState state = m_pane.engine().state();
    return QJsonObject{
        {QStringLiteral("pane"), m_pane.number()},
        {QStringLiteral("file"), m_pane.engine().fileName()},
        {QStringLiteral("ended"), state == PlaybackState::Ended},
        {QStringLiteral("failure"), m_pane.engine().failure()},
        {QStringLiteral("command_ns"), double(m_commandAtNs)},
        {QStringLiteral("first_frame_ms"), sinceCommandMs(m_firstFrameAtNs)},
        {QStringLiteral("ended_ms"), sinceCommandMs(m_endedAtNs)},
        {QStringLiteral("frames_shown"), m_framesShown},
        {QStringLiteral("frames_rendered"), double(m_engine ? m_engine->framesRendered() : 0)},
        {QStringLiteral("positions"), positions},

    };
}

} // namespace bench
