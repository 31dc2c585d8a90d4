#pragma once

#include "link/linkedengine.h"
#include "link/recovery.h"

#include <QObject>
#include <QPointer>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace players::link {

// The one catch-up of panes that play together: now and then one pane's sound starts a step of the
// sound server's later than the others' (60 ms with PulseAudio's null sink), and its picture with
// it; trims of a few per cent took two seconds to make that up. So every round, a picture behind
// the one furthest ahead is moved on at once, against its own sound (see catchUps()). The joint
// start of Open In All and the link's joint start both run this loop, each with its own readings.
// Where it recovers too (Open In All's panes, which have no follow rule), a pane further behind
// than a frame or two is brought back by a course of its speed, pitch kept (Recovery), and caught up
// once near.
class CatchUp final : public QObject {
    Q_OBJECT

public:
    // One pane's reading: how far its picture is ahead of where its time puts it, on any common
    // zero, from what it has shown (steady, for the catch-up); and the same from where it plays now
    // (fresh, for a recovery).
    struct Reading {
        LinkedEngine engine;
        double ahead = 0.0;
        double playsAhead = 0.0;
    };
    // The panes that take part in this round; none, and the round does nothing.
    using Read = std::function<std::vector<Reading>()>;

    struct Rounds {
        int everyMs = 0;
        int first = 0;       // rounds at everyMs
        int thenEveryMs = 0; // after them, this often for as long as it runs; 0: it stops
        bool recovers = false;
        // A picture behind by less is left alone; 0: by less than half a frame of its clip.
        double shortestSeconds = 0.0;
    };

    CatchUp(Read read, Rounds rounds, QObject *parent = nullptr);

    void start();
    // Stops, and lets every pane it brings back play at its own speed again.
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    // A round moved at least one picture on.
    void caughtUp();

private:
    void round();
    bool recover(const std::vector<Reading> &readings);
    Recovery &recoveryOf(const LinkedEngine &engine);
    void untrim();

    QElapsedTimer m_sinceRound;
    QElapsedTimer m_sinceStall; // valid after a stall of the program
    Read m_read;
    Rounds m_rounds;
    QTimer m_timer;
    int m_done = 0;
    // A course of speed for each pane it has brought back.
    std::vector<std::pair<QPointer<PlaybackEngine>, std::unique_ptr<Recovery>>> m_recoveries;
    bool m_recovering = false;
};

} // namespace players::link
