#pragma once

#include "support/media.h"

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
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

// A TCP server on 127.0.0.1 that takes every connection and never says a word. It shuts itself
// after lifetimeMs so that nothing outlives the test.
class SilentServer final : public QObject {
    Q_OBJECT

public:
    explicit SilentServer(int lifetimeMs, QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    int connectionsTaken() const { return m_taken; }
    // Connections still open from the other end.
    int connectionsOpen() const;

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QTimer m_lifetime;
    int m_taken = 0;
};

// A port on 127.0.0.1 with nothing listening: connecting to it is refused.
quint16 refusedPort();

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
