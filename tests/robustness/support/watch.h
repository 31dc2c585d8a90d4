#pragma once

#include "support/media.h"
#include "support/stream.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

namespace players {
class PlayerPane;
}

namespace robustness {

// Longest stretch the GUI thread went without running its event loop, seen from a fast timer in it.
// Time it spent waiting for a core is left out: on a loaded machine that is the machine's, while a
// call that blocks or a loop that runs long still counts in full.
class Heartbeat final : public QObject {
    Q_OBJECT

public:
    explicit Heartbeat(QObject *parent = nullptr);
    // Forgets what was measured so far, e.g. after the test itself did slow work.
    void restart();
    qint64 longestGapMs() const;

private:
    void beat();

    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_longest = 0;
    qint64 m_waitedAtLast = 0; // ms waited for a core, as of the last beat
};

using testing::refusedPort;
using testing::SilentServer;

// Makes the C library hand large freed blocks straight back to the system. By default it raises its
// threshold for that after the first large block is freed and then keeps decoder frames of every
// size in its per-thread heaps: resident memory then grows with the formats seen, not with what is
// still held, and a leak could not be told from that.
void returnFreedMemoryPromptly();

// Resident memory of this process, after handing freed heap back to the system.
qint64 residentBytes();

using testing::videoPixels;

// True when the pane's picture changes within timeoutMs, i.e. it is still playing for the eye.
bool pictureMoves(players::PlayerPane &pane, int timeoutMs = 5000);

} // namespace robustness
