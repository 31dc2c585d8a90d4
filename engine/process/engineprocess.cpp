/*
 * Starts an engine's program with one end of a socket pair, keeps the other end for the caller,
 * and turns the way the process ends into words. The constructor does all the starting, and when
 * it fails it leaves an error text and no process id. Once the process runs, a notifier on its
 * pidfd wakes the event loop at its end, and reap() collects the wait status and emits ended().
 * kill() only sends the signal, so the news of that death comes by the same path.
 */
#include "engine/process/engineprocess.h"

#include "engine/process/faults.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace players {

namespace {

// Where the engine's process finds its end of the socket.
constexpr int kEngineSocket = 3;

} // namespace

QString endedBecause(int status)
{
    if (WIFSIGNALED(status)) {
        switch (WTERMSIG(status)) {
        case SIGSEGV:
        case SIGBUS:
        case SIGILL:
        case SIGFPE:
            return QCoreApplication::translate("players::EngineProcess", "it crashed (%1)")
                .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))).toLower());
        case SIGABRT:
            return QCoreApplication::translate("players::EngineProcess", "it aborted on an internal fault");
        case SIGKILL:
            return QCoreApplication::translate("players::EngineProcess", "it was killed");
        default:
            return QCoreApplication::translate("players::EngineProcess", "it was ended by a signal (%1)")
                .arg(QString::fromLocal8Bit(strsignal(WTERMSIG(status))).toLower());
        }
    }
    // Status 3 reads as out of memory; any other, such as 1, gives "it ended (status 1)".
    if (WIFEXITED(status) && WEXITSTATUS(status) == kOutOfMemoryStatus)
        return QCoreApplication::translate("players::EngineProcess", "it ran out of memory");
    return QCoreApplication::translate("players::EngineProcess", "it ended (status %1)").arg(WEXITSTATUS(status));
}

EngineProcess::EngineProcess(const QString &program, int pane, QObject *parent) : QObject(parent)
{
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        m_error = QString::fromLocal8Bit(strerror(errno));
        return;
    }
    // The engine's end must not already be its own place, whose close-on-exec a dup2 would keep.
    int engineEnd = ends[1];
    if (engineEnd == kEngineSocket) {
        // Takes the lowest free descriptor from 4 up, so the dup2 below has two different numbers
        // and really makes a copy.
        engineEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, kEngineSocket + 1);
        ::close(ends[1]);
    }
    // These arrays need names: the argument list points into them until posix_spawn has returned.
    const QByteArray path = QFile::encodeName(program);
    const QByteArray window = QByteArray::number(qint64(::getpid()));
    const QByteArray paneNumber = QByteArray::number(pane);
    char *const arguments[] = {const_cast<char *>(path.constData()), const_cast<char *>(window.constData()),
                               const_cast<char *>(paneNumber.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Runs in the child alone. The copy at 3 has no close-on-exec and outlives the exec, while
    // both original ends close there.
    posix_spawn_file_actions_adddup2(&actions, engineEnd, kEngineSocket);
    // Blocked signals stay blocked across exec: the engine starts with none.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(engineEnd);
    // posix_spawn returns its error number, so errno is not consulted here.
    if (error != 0) {
        ::close(ends[0]);
        m_error = QStringLiteral("%1: %2").arg(program, QString::fromLocal8Bit(strerror(error)));
        return;
    }
    m_pid = pid;
    m_socket = ends[0];
    // A pidfd turns readable when its process ends, which lets the event loop watch for it like a
    // socket.
    m_pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (m_pidfd >= 0) {
        m_exit = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exit, &QSocketNotifier::activated, this, &EngineProcess::reap);
    }
}

EngineProcess::~EngineProcess()
{
    // Still set only if nobody called takeSocket().
    if (m_socket >= 0)
        ::close(m_socket);
    if (isRunning()) {
        // Killed, and reaped if it has gone by then; the kernel's init reaps it otherwise.
        ::kill(m_pid, SIGKILL);
        // Waits about 20 ms at most, in steps of one; a result other than 0 means reaped or
        // nothing to wait for.
        for (int i = 0; i < 20; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) != 0)
                break;
            ::usleep(1000);
        }
    }
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

int EngineProcess::takeSocket()
{
    // Leaves -1 behind, so the destructor won't close a socket that now belongs to the caller.
    return std::exchange(m_socket, -1);
}

void EngineProcess::kill()
{
    if (isRunning())
        ::kill(m_pid, SIGKILL);
}

void EngineProcess::reap()
{
    int status = 0;
    const pid_t got = ::waitpid(m_pid, &status, WNOHANG);
    if (got == 0)
        return;
    // The pidfd stays readable after the end, so an enabled notifier would fire again and again.
    m_exit->setEnabled(false);
    m_ended = true;
    emit ended(got == m_pid ? endedBecause(status) : QCoreApplication::translate("players::EngineProcess", "it ended"));
}

} // namespace players
