#pragma once

#include "engine/playbackengine.h"
#include "link/catchup.h"
#include "link/thresholds.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace players {

// Starts engines that were given their files held (openHeld) at the same moment: once every one is
// ready to show its first frame, has failed, or has been taken over by the user; or when the wait
// runs out, so that a slow file never holds the others back for long. Then, while they all play on
// together, it brings any pane whose picture runs behind the first one's up to it (however far: after
// a stall of the whole machine too), until the user plays, pauses, stops, scans, seeks or steps one
// of them, or one ends. Deletes itself when done.
class StartTogether final : public QObject {
    Q_OBJECT

public:
    // What follows the start: the pictures behind are caught up, or (for panes that keep time
    // otherwise, at offsets of their own) nothing.
    enum class Afterwards { CatchUp, Nothing };

    StartTogether(const QList<PlaybackEngine *> &engines, QObject *parent, Afterwards afterwards = Afterwards::CatchUp);

    static constexpr int kLongestWaitMs = link::kLongestStartWaitMs;

signals:
    // Every engine has been let go.
    void released();

private:
    void stopWaitingFor(PlaybackEngine *engine);
    void releaseAll();
    std::vector<link::CatchUp::Reading> running() const;
    void finish();

    QList<QPointer<PlaybackEngine>> m_engines;
    QList<PlaybackEngine *> m_waiting;
    QTimer m_deadline;
    link::CatchUp m_catchUp;
    bool m_released = false;
    Afterwards m_afterwards;
};

} // namespace players
