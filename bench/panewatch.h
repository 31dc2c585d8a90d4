#pragma once

#include "engine/playbackengine.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>

namespace players {
class MpvEngine;
class PlayerPane;
} // namespace players

namespace bench {

// Watches one pane from the outside, as a viewer would: when each distinct video frame is drawn,
// from the command that opened the file on. A frame-numbered clip's frames are told by their number.
class PaneWatch final : public QObject {
public:
    explicit PaneWatch(players::PlayerPane &pane);

    // The moment the command that opens this pane's file was given.
    void commandGiven(std::int64_t atNs) { m_commandAtNs = atNs; }
    bool finished() const;
    // Notes how far sound and picture are apart while the pane plays.
    void sampleTiming();
    QJsonObject report() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onStateChanged(players::PlaybackState state);
    QString pictureKey(const QImage &frame);

    players::PlayerPane &m_pane;
    const players::MpvEngine *m_engine = nullptr;
    std::int64_t m_commandAtNs = 0;
    std::int64_t m_endedAtNs = 0;
    std::uint64_t m_lastDrawnRender = 0;
    double m_worstAvSyncSeconds = 0.0;
    // (monotonic ns, sound ahead of picture in s, frames the decoder left out) every quarter second
    // of play: whether an offset passes while the panes open or stays.
    struct TimingSample {
        std::int64_t atNs;
        double avSyncSeconds;
        std::int64_t decoderDrops;
    };
    QList<TimingSample> m_timingCourse;
    // (monotonic ns, picture key) of each new frame drawn.
    QList<QPair<std::int64_t, QString>> m_shown;
    // Where a frame-numbered clip's picture lies in frames of this size, once found.
    QSize m_numberedSize;
    QRect m_numbered;
    int m_numberSearches = 0;
};

} // namespace bench
