// The panes' engines in processes of their own, beside the same engines in the window's process:
// four panes play one clip for a time, and the run prints, as one JSON line, the CPU time and the
// proportional set size (PSS) of the window's process and its engines' processes together, the
// window's longest stall, and the frames each pane showed. With --kill-at, pane 2's engine process
// is killed with SIGKILL at that second: the window's longest stall in the two seconds after, and
// the frames the three other panes showed in those two seconds beside the two before.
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

// Its proportional set size, in KiB.
qint64 pssKib(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLongLong();
    return 0;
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
            m_framesAtStart = m_frames;
            for (qint64 pid : processTree())
                m_cpuAtStart += cpuSeconds(pid);
            QTimer::singleShot(int(m_seconds * 500), this, [this] {
                for (qint64 pid : processTree())
                    m_pss += pssKib(pid);
            });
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
                                 {QStringLiteral("pss_mib"), double(m_pss) / 1024.0},
                                 {QStringLiteral("longest_stall_ms"), m_longestStallMs},
                                 {QStringLiteral("longest_stall_after_kill_ms"), m_longestStallAfterKillMs},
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
    std::array<qint64, 4> m_frames{}, m_framesAtStart{}, m_framesBeforeKill{}, m_framesAtKill{}, m_framesAfterKill{};
    double m_cpuAtStart = 0.0;
    qint64 m_pss = 0;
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
