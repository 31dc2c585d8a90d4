#pragma once

#include "players/playbackengine.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>

#include <cstdint>

namespace players {
class MpvEngine;
class PlayerPane;
} // namespace players

namespace bench {

// Watches one pane from the outside, as a viewer would: when its first video frame is drawn after
// a command, how many distinct frames get drawn, and where its playback position is over time.
class PaneWatch final : public QObject {
public:
    explicit PaneWatch(players::PlayerPane &pane);

    // The moment the command that opens this pane's file was given.
    void commandGiven(std::int64_t atNs) { m_commandAtNs = atNs; }
    bool finished() const;
    QJsonObject report() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onStateChanged(players::PlaybackState state);

    players::PlayerPane &m_pane;
    const players::MpvEngine *m_engine = nullptr;
    std::int64_t m_commandAtNs = 0;
    std::int64_t m_firstFrameAtNs = 0;
    std::int64_t m_endedAtNs = 0;
    std::uint64_t m_lastDrawnRender = 0;
    int m_framesShown = 0;
    // (monotonic ns, position in s) at each position update while playing.
    QList<QPair<std::int64_t, double>> m_positions;
};

} // namespace bench
