#pragma once

#include "link/linkedengine.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <vector>

namespace players::link {

// The one catch-up of panes that play together: now and then one pane's sound starts a step of the
// sound server's later than the others' (60 ms with PulseAudio's null sink), and its picture with
// it; trims of a few per cent took two seconds to make that up. So every round, a picture behind
// the one furthest ahead is moved on at once, against its own sound (see catchUps()). The joint
// start of Open In All and the link's joint start both run this loop, each with its own readings.
class CatchUp final : public QObject {
    Q_OBJECT

public:
    // One pane's reading: how far its picture is ahead of where its time puts it, on any common zero.
    struct Reading {
        LinkedEngine engine;
        double ahead = 0.0;
    };
    // The panes that take part in this round; none, and the round does nothing.
    using Read = std::function<std::vector<Reading>()>;

    struct Rounds {
        int everyMs = 0;
        int first = 0;       // rounds at everyMs
        int thenEveryMs = 0; // after them, this often for as long as it runs; 0: it stops
        // After the first rounds, panes further apart than a catch-up mends mean the user has
        // moved one: the loop stops, and says so with cameApart().
        bool apartEnds = false;
    };

    CatchUp(Read read, Rounds rounds, QObject *parent = nullptr);

    void start();
    void stop();
    bool isActive() const { return m_timer.isActive(); }

signals:
    // A round moved at least one picture on.
    void caughtUp();
    void cameApart();

private:
    void round();

    Read m_read;
    Rounds m_rounds;
    QTimer m_timer;
    int m_done = 0;
};

} // namespace players::link
