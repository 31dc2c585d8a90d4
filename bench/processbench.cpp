// The panes' engines in processes of their own, beside the same engines in the window's process:
// four panes play one clip for a time, and the run prints, as one JSON line, the CPU time and the
// proportional set size (PSS) of the window's process and its engines' processes together, the
// window's longest stall, and the frames each pane showed. With --kill-at, pane 2's engine process
// is killed with SIGKILL at that second: the window's longest stall and the frames the three other
// panes showed in the two seconds after, beside the same in the two seconds before.
// fourplayers_processbench_inprocess is the same run with the four engines in its own process.
//
//   fourplayers_processbench [--kill-at SECONDS] [--seconds SECONDS] CLIP
//   fourplayers_processbench_inprocess [--seconds SECONDS] CLIP
#include "clock.h"

#include "app/engineloader.h"
#include "app/mainwindow.h"
#include "engine/queueingengine.h"
#ifdef FOURPLAYERS_ENGINES_IN_PROCESS
#include "engine/mpvengine.h"
#endif
#include "engine/process/engineprogram.h"
#include "engine/process/remoteengine.h"
#include "pane/playerpane.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kHeartbeatMs = 5;

// The window's process and its children.
QList<qint64> processTree()
{
    QList<qint64> tree{qint64(::getpid())};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == ::getpid())
            tree << entry.toLongLong();
    }
    return tree;
}

// CPU seconds the process has used, user and system.
double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0.0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0.0;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

// Its proportional set size, in KiB, by the kind of memory it is in (/proc/PID/smaps): anonymous
// memory (the heaps, mapped blocks such as decoded pictures, the threads' stacks), the private pages
// of the libraries and programs mapped (what their loading wrote: relocations, data), their shared
// pages, and memory shared with another process (the pictures' slots, the X server's).
struct Pss {
    qint64 anonymous = 0;
    qint64 filesWritten = 0;
    qint64 filesShared = 0;
    qint64 shared = 0;

    qint64 total() const { return anonymous + filesWritten + filesShared + shared; }
    Pss &operator+=(const Pss &other)
    {
        anonymous += other.anonymous;
        filesWritten += other.filesWritten;
        filesShared += other.filesShared;
        shared += other.shared;
        return *this;
    }
    QJsonObject json() const
    {
        return {{QStringLiteral("anonymous"), double(anonymous) / 1024.0},
                {QStringLiteral("files_written"), double(filesWritten) / 1024.0},
                {QStringLiteral("files_shared"), double(filesShared) / 1024.0},
                {QStringLiteral("shared_memory"), double(shared) / 1024.0}};
    }
};

Pss pssOf(qint64 pid)
{
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
    Pss pss;
    if (!smaps.open(QIODevice::ReadOnly))
        return pss;
    enum class Kind { Anonymous, File, Shared } kind = Kind::Anonymous;
    auto kib = [](const QByteArray &line) { return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong(); };
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        if (!std::isupper(static_cast<unsigned char>(line.at(0)))) {
            // A mapping's first line: address range, permissions, offset, device, inode, name.
            const QList<QByteArray> fields = line.simplified().split(' ');
            const QByteArray name = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            kind = name.isEmpty() || name.startsWith('[') ? Kind::Anonymous
                   : name.startsWith("/memfd:") || name.startsWith("/dev/shm/") || name.startsWith("/SYSV")
                       ? Kind::Shared
                       : Kind::File;
        } else if (line.startsWith("Pss:")) {
            if (kind == Kind::Anonymous)
                pss.anonymous += kib(line);
            else if (kind == Kind::Shared)
                pss.shared += kib(line);
            else
                pss.filesShared += kib(line);
        } else if (line.startsWith("Private_Dirty:") && kind == Kind::File) {
            // Counted in full in Pss: moved from the shared pages to the written ones.
            pss.filesWritten += kib(line);
            pss.filesShared -= kib(line);
        }
    }
    return pss;
}

class Run final : public QObject {
public:
    Run(QString clip, double seconds, double killAt)
        : m_clip(std::move(clip)), m_seconds(seconds), m_killAt(killAt),
          m_loader(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../app/") +
                                                                                 QString::fromLatin1(players::kEngineProgramFile)),
                   {{"ao", "null"}}),
          m_window(engineFactory(m_loader), QPointF(96, 96))
    {
        for (int n = 1; n <= 4; ++n)
            connect(&m_window.pane(n).engine(), &players::PlaybackEngine::frameChanged, this, [this, n] { ++m_frames[n - 1]; });
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        m_heartbeat.setInterval(kHeartbeatMs);
        connect(&m_heartbeat, &QTimer::timeout, this, [this] {
            const std::int64_t now = bench::nowNs();
            const double stall = double(now - m_lastBeatNs) / 1e6 - kHeartbeatMs;
            if (m_lastBeatNs) {
                m_longestStallMs = std::max(m_longestStallMs, stall);
                if (m_killedAtNs && now - m_killedAtNs < 2'000'000'000LL)
                    m_longestStallAfterKillMs = std::max(m_longestStallAfterKillMs, stall);
                else if (!m_killedAtNs && m_killAt > 0 && m_countedFromNs &&
                         double(now - m_countedFromNs) / 1e9 >= m_killAt - 2.0)
                    m_longestStallBeforeKillMs = std::max(m_longestStallBeforeKillMs, stall);
            }
            m_lastBeatNs = now;
        });
        m_loader.loadAfterFirstPaint(m_window);
        m_window.show();
#ifdef FOURPLAYERS_ENGINES_IN_PROCESS
        QTimer::singleShot(500, this, &Run::open);
#else
        connect(&m_loader, &app::EngineLoader::allReady, this, &Run::open);
#endif
    }

private:
    static players::EngineFactory engineFactory(app::EngineLoader &loader)
    {
#ifdef FOURPLAYERS_ENGINES_IN_PROCESS
        Q_UNUSED(loader);
        return players::mpvEngineFactory({{"ao", "null"}});
#else
        return loader.factory();
#endif
    }

    void open()
    {
        for (int n = 1; n <= 4; ++n)
            m_window.pane(n).setFileName(m_clip);
        // Counted from once the four play.
        QTimer::singleShot(2000, this, [this] {
            m_heartbeat.start();
            m_countedFromNs = bench::nowNs();
            m_framesAtStart = m_frames;
            for (qint64 pid : processTree())
                m_cpuAtStart += cpuSeconds(pid);
            // Reading the processes' maps holds the window's thread for tens of milliseconds: not
            // in a run that times the window around a kill.
            if (m_killAt <= 0) {
                QTimer::singleShot(int(m_seconds * 500), this, [this] {
                    for (qint64 pid : processTree())
                        (pid == ::getpid() ? m_windowPss : m_enginesPss) += pssOf(pid);
                });
            }
            if (m_killAt > 0)
                QTimer::singleShot(int((m_killAt - 2.0) * 1000), this, [this] { m_framesBeforeKill = m_frames; });
            if (m_killAt > 0)
                QTimer::singleShot(int(m_killAt * 1000), this, &Run::kill);
            QTimer::singleShot(int(m_seconds * 1000), this, &Run::finish);
        });
    }

    void kill()
    {
        auto *late = qobject_cast<players::QueueingEngine *>(&m_window.pane(2).engine());
        auto *remote = late ? qobject_cast<players::RemoteEngine *>(late->engine()) : nullptr;
        if (!remote || remote->processId() <= 0)
            return;
        m_framesAtKill = m_frames;
        m_killedAtNs = bench::nowNs();
        ::kill(pid_t(remote->processId()), SIGKILL);
        QTimer::singleShot(2000, this, [this] { m_framesAfterKill = m_frames; });
    }

    void finish()
    {
        double cpu = 0.0;
        for (qint64 pid : processTree())
            cpu += cpuSeconds(pid);
        QJsonArray frames, before, after;
        for (int i = 0; i < 4; ++i) {
            frames.append(double(m_frames[i] - m_framesAtStart[i]) / m_seconds);
            before.append(int(m_framesAtKill[i] - m_framesBeforeKill[i]));
            after.append(int(m_framesAfterKill[i] - m_framesAtKill[i]));
        }
        const QJsonObject result{{QStringLiteral("cpu"), (cpu - m_cpuAtStart) / m_seconds},
                                 {QStringLiteral("pss_mib"), double(m_windowPss.total() + m_enginesPss.total()) / 1024.0},
                                 {QStringLiteral("pss_window"), m_windowPss.json()},
                                 {QStringLiteral("pss_engines"), m_enginesPss.json()},
                                 {QStringLiteral("longest_stall_ms"), m_longestStallMs},
                                 {QStringLiteral("longest_stall_after_kill_ms"), m_longestStallAfterKillMs},
                                 {QStringLiteral("longest_stall_before_kill_ms"), m_longestStallBeforeKillMs},
                                 {QStringLiteral("frames_per_second"), frames},
                                 {QStringLiteral("frames_2s_before_kill"), before},
                                 {QStringLiteral("frames_2s_after_kill"), after},
                                 {QStringLiteral("pane2_says"), m_window.pane(2).failureText()}};
        std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QApplication::quit();
    }

    QString m_clip;
    double m_seconds;
    double m_killAt;
    app::EngineLoader m_loader;
    app::MainWindow m_window;
    QTimer m_heartbeat;
    std::int64_t m_lastBeatNs = 0;
    std::int64_t m_killedAtNs = 0;
    double m_longestStallMs = 0.0;
    double m_longestStallAfterKillMs = 0.0;
    double m_longestStallBeforeKillMs = 0.0; // the same two seconds' length before the kill
    std::int64_t m_countedFromNs = 0;
    std::array<qint64, 4> m_frames{}, m_framesAtStart{}, m_framesBeforeKill{}, m_framesAtKill{}, m_framesAfterKill{};
    double m_cpuAtStart = 0.0;
    Pss m_windowPss, m_enginesPss; // the engines': the processes' summed
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
#ifdef FOURPLAYERS_ENGINES_IN_PROCESS
    std::setlocale(LC_NUMERIC, "C"); // for the engines in this process
#endif
    QStringList args = QCoreApplication::arguments().mid(1);
    double killAt = 0.0;
    double seconds = 10.0;
    QString clip;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--kill-at") && !args.isEmpty())
            killAt = args.takeFirst().toDouble();
        else if (arg == QLatin1String("--seconds") && !args.isEmpty())
            seconds = args.takeFirst().toDouble();
        else
            clip = arg;
    }
    if (clip.isEmpty()) {
        std::fprintf(stderr, "usage: fourplayers_processbench[_inprocess] [--kill-at S] [--seconds S] CLIP\n");
        return 2;
    }
    Run run(QFileInfo(clip).absoluteFilePath(), seconds, killAt);
    return QApplication::exec();
}
