#pragma once

#include <QObject>
#include <QString>

#include <sys/types.h>

class QSocketNotifier;

namespace players {

// An engine's process as the window sees it: started without waiting for it, killed without
// waiting for it, and reported once it has ended, with why, in words for the pane.
class EngineProcess final : public QObject {
    Q_OBJECT

public:
    // Starts the program with its end of a new socket; the window's end is socket(). On failure
    // isRunning() is false and error() says why.
    // The pane's number goes on its command line, so that `ps` tells which pane a process plays for.
    EngineProcess(const QString &program, int pane, QObject *parent = nullptr);
    ~EngineProcess() override;
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    bool isRunning() const { return m_pid > 0 && !m_ended; }
    QString error() const { return m_error; }
    pid_t processId() const { return m_pid; }
    // The window's end of the socket; the caller takes it (once).
    int takeSocket();
    // Ends it at once (SIGKILL).
    void kill();

signals:
    // It has ended, for this reason ("it crashed (segmentation fault)", ...).
    void ended(const QString &reason);

private:
    void reap();

    pid_t m_pid = -1;
    int m_pidfd = -1;
    int m_socket = -1;
    bool m_ended = false;
    QString m_error;
    QSocketNotifier *m_exit = nullptr;
};

// Words for how a process ended, from its wait status.
QString endedBecause(int waitStatus);

} // namespace players
