// Drives the real main window with its four real panes through the menu commands, and prints what
// a viewer would see as one JSON line. bench/run.py runs it in each mode and measures the process
// from outside (CPU time, peak memory).
//
//   fourplayers_bench startup
//       builds the window with the engines linked in, as the program did before it loaded them as a
//       module (bench/startup_probe.cpp starts as the program does), and exits at its first paint
//   fourplayers_bench play [--option NAME=VALUE]... [--shrink-in-renderer] CLIP
//       "Open In All" with the clip, then plays until every pane has ended
//   fourplayers_bench play [--option NAME=VALUE]... [--shrink-in-renderer] CLIP1 CLIP2 CLIP3 CLIP4
//       "Open 1" to "Open 4", one clip each
// --shrink-in-renderer shrinks the picture in the render call on the window's thread, as the engine
// did before it shrank it in mpv's filters, to compare the two.
#include "clock.h"
#include "dialoganswerer.h"
#include "firstpaint.h"
#include "panewatch.h"

#include "app/mainwindow.h"
#include "engine/mpvengine.h"
#include "pane/playerpane.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

void printResult(const QJsonObject &result)
{
    std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

int usage()
{
    std::fprintf(stderr, "usage: fourplayers_bench startup\n"
                         "       fourplayers_bench play [--option NAME=VALUE]... [--shrink-in-renderer] "
                         "CLIP [CLIP CLIP CLIP]\n");
    return 2;
}

// CPU time of the calling thread, in seconds.
double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

constexpr int kHeartbeatMs = 10;

// The calling thread's time on a core, and its time ready to run but waiting for one, from Linux's
// scheduler statistics.
struct Schedule {
    std::int64_t runningNs = 0;
    std::int64_t waitingNs = 0;
};

Schedule threadSchedule()
{
    Schedule schedule;
    if (std::FILE *file = std::fopen("/proc/thread-self/schedstat", "r")) {
        long long running = 0, waiting = 0;
        if (std::fscanf(file, "%lld %lld", &running, &waiting) == 2)
            schedule = {running, waiting};
        std::fclose(file);
    }
    return schedule;
}

// The process's threads now: each one's name and its time on a core so far, by thread id.
struct ThreadSample {
    QString name;
    std::int64_t runningNs = 0;
};

std::map<int, ThreadSample> threadSamples()
{
    std::map<int, ThreadSample> samples;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(id + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(id + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue; // it ended meanwhile
        samples[id.toInt()] = {QString::fromUtf8(comm.readAll().trimmed()),
                               schedstat.readAll().split(' ').value(0).toLongLong()};
    }
    return samples;
}

// A thread that ran this long over the census's window did work in it; one that sat in a pool
// waiting runs for a few microseconds at most.
constexpr std::int64_t kBusyNs = 10'000'000;

// The threads at the end of a window of playback, by name (mpv's threads are named "mpv/..." and
// the threads they start inherit the name), and those of them that worked in the window.
QJsonObject threadCensus(const std::map<int, ThreadSample> &start, const std::map<int, ThreadSample> &end)
{
    int engine = 0, busy = 0, engineBusy = 0;
    std::map<QString, std::pair<int, int>> byName; // threads, busy ones
    for (const auto &[id, sample] : end) {
        const auto before = start.find(id);
        const bool worked = sample.runningNs - (before == start.end() ? 0 : before->second.runningNs) >= kBusyNs;
        const bool mpv = sample.name.startsWith(QLatin1String("mpv/"));
        engine += mpv;
        busy += worked;
        engineBusy += mpv && worked;
        auto &[threads, busyOnes] = byName[sample.name];
        ++threads;
        busyOnes += worked;
    }
    QJsonObject names;
    for (const auto &[name, counts] : byName)
        names[name] = QJsonArray{counts.first, counts.second};
    return {{QStringLiteral("total"), int(end.size())}, {QStringLiteral("engine"), engine},
            {QStringLiteral("busy"), busy}, {QStringLiteral("engine_busy"), engineBusy},
            {QStringLiteral("by_name"), names}};
}

// The census is taken over 8 s of playback from 1 s after the commands, once every pane plays.
constexpr int kCensusStartMs = 1000;
constexpr int kCensusEndMs = 9000;

int startup()
{
    // As the program started when it linked the engine: the engines with no extra option, made
    // before the window shows, at the screen's own resolution.
    app::MainWindow window(players::mpvEngineFactory());
    bench::FirstPaint firstPaint(window, [&window](std::int64_t shownAt) {
        printResult({{QStringLiteral("first_paint_ns"), double(shownAt)},
                     {QStringLiteral("width"), window.width()},
                     {QStringLiteral("height"), window.height()}});
        QApplication::quit();
    });
    window.show();
    return QApplication::exec();
}

// Plays the clips through the menu commands until every pane has ended or the time is up.
class PlayRun final : public QObject {
public:
    PlayRun(const players::EngineOptions &options, bool shrinkInRenderer, QStringList clips)
        : m_clips(std::move(clips)), m_window(players::mpvEngineFactory(options), QPointF(96, 96))
    {
        for (int number = 1; number <= 4; ++number) {
            m_watches.push_back(std::make_unique<bench::PaneWatch>(m_window.pane(number)));
            if (auto *engine = dynamic_cast<players::MpvEngine *>(&m_window.pane(number).engine()))
                engine->setShrinkInFilters(!shrinkInRenderer);
        }
        // The window's thread answers this timer whenever it is free: the longest gap between two
        // beats, less the interval, is the longest the window could not answer a key or a click.
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        m_heartbeat.setInterval(kHeartbeatMs);
        connect(&m_heartbeat, &QTimer::timeout, this, [this] {
            const std::int64_t now = bench::nowNs();
            const Schedule schedule = threadSchedule();
            const std::int64_t stall = now - m_lastBeatNs - kHeartbeatMs * 1'000'000LL;
            if (m_lastBeatNs && stall > m_longestStallNs) {
                m_longestStallNs = stall;
                m_longestStallEndNs = now;
                m_longestStallRunningNs = schedule.runningNs - m_lastSchedule.runningNs;
                m_longestStallWaitingNs = schedule.waitingNs - m_lastSchedule.waitingNs;
            }
            m_lastBeatNs = now;
            m_lastSchedule = schedule;
        });
        m_firstPaint = std::make_unique<bench::FirstPaint>(m_window, [this](std::int64_t) { giveCommands(); });
        m_poll.setInterval(50);
        connect(&m_poll, &QTimer::timeout, this, &PlayRun::checkFinished);
    }

    int run(int timeoutSeconds)
    {
        m_window.show();
        QTimer::singleShot(timeoutSeconds * 1000, this, [this] { finish(3); });
        return QApplication::exec();
    }

private:
    QAction *action(const char *name)
    {
        auto *found = m_window.findChild<QAction *>(QString::fromLatin1(name));
        if (!found)
            std::fprintf(stderr, "the window has no menu command \"%s\"\n", name);
        return found;
    }

    void giveCommands()
    {
        m_guiCpuAtCommands = threadCpuSeconds();
        m_commandsAtNs = bench::nowNs();
        m_heartbeat.start();
        if (m_clips.size() == 1) {
            QAction *openInAll = action("mnuall");
            if (!openInAll)
                return finish(2);
            m_answerer.chooseNext(m_clips.first());
            openInAll->trigger(); // returns once the dialog is answered and the panes are told
            for (auto &watch : m_watches)
                watch->commandGiven(m_answerer.acceptedAtNs());
        } else {
            for (int number = 1; number <= 4; ++number) {
                QAction *open = action(QStringLiteral("open%1").arg(number).toLatin1().constData());
                if (!open)
                    return finish(2);
                m_answerer.chooseNext(m_clips.at(number - 1));
                open->trigger();
                m_watches.at(std::size_t(number - 1))->commandGiven(m_answerer.acceptedAtNs());
            }
        }
        if (m_answerer.answered() != (m_clips.size() == 1 ? 1 : 4)) {
            std::fprintf(stderr, "the open-file dialog was not shown for every command\n");
            return finish(2);
        }
        m_poll.start();
        QTimer::singleShot(kCensusStartMs, this, [this] { m_censusStart = threadSamples(); });
        QTimer::singleShot(kCensusEndMs, this, [this] { m_census = threadCensus(m_censusStart, threadSamples()); });
    }

    void checkFinished()
    {
        for (const auto &watch : m_watches)
            watch->sampleTiming();
        for (const auto &watch : m_watches)
            if (!watch->finished())
                return;
        finish(0);
    }

    void finish(int status)
    {
        if (m_done)
            return;
        m_done = true;
        QJsonArray panes;
        for (const auto &watch : m_watches)
            panes.append(watch->report());
        printResult({{QStringLiteral("status"), status},
                     {QStringLiteral("gui_cpu_s"), threadCpuSeconds() - m_guiCpuAtCommands},
                     {QStringLiteral("longest_stall_ms"), double(m_longestStallNs) / 1e6},
                     // When it ended, from the first command, and from the answer to the last dialog:
                     // whether the window was held up by the dialog or by the playing panes.
                     {QStringLiteral("longest_stall_end_ms"), double(m_longestStallEndNs - m_commandsAtNs) / 1e6},
                     {QStringLiteral("longest_stall_end_after_dialog_ms"),
                      double(m_longestStallEndNs - m_answerer.acceptedAtNs()) / 1e6},
                     // Of that stall: the window's thread running, and ready to run but kept waiting
                     // for a core; the rest it slept, waiting on something.
                     {QStringLiteral("longest_stall_running_ms"), double(m_longestStallRunningNs) / 1e6},
                     {QStringLiteral("longest_stall_waiting_ms"), double(m_longestStallWaitingNs) / 1e6},
                     {QStringLiteral("threads"), m_census},
                     {QStringLiteral("panes"), panes}});
        QApplication::exit(status);
    }

    QStringList m_clips;
    app::MainWindow m_window;
    bench::DialogAnswerer m_answerer;
    std::vector<std::unique_ptr<bench::PaneWatch>> m_watches;
    std::unique_ptr<bench::FirstPaint> m_firstPaint;
    QTimer m_poll;
    QTimer m_heartbeat;
    std::int64_t m_lastBeatNs = 0;
    std::int64_t m_longestStallNs = 0;
    std::int64_t m_longestStallEndNs = 0;
    std::int64_t m_longestStallRunningNs = 0;
    std::int64_t m_longestStallWaitingNs = 0;
    Schedule m_lastSchedule;
    std::int64_t m_commandsAtNs = 0;
    double m_guiCpuAtCommands = 0.0;
    std::map<int, ThreadSample> m_censusStart;
    QJsonObject m_census; // empty when the run ended before the census did
    bool m_done = false;
};

int play(QStringList args)
{
    players::EngineOptions options{{"ao", "null"}};
    QStringList clips;
    bool shrinkInRenderer = false;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--shrink-in-renderer")) {
            shrinkInRenderer = true;
        } else if (arg == QLatin1String("--option") && !args.isEmpty()) {
            const QString pair = args.takeFirst();
            const qsizetype equals = pair.indexOf(QLatin1Char('='));
            if (equals <= 0)
                return usage();
            options.append({pair.left(equals).toUtf8(), pair.mid(equals + 1).toUtf8()});
        } else {
            clips << arg;
        }
    }
    if (clips.size() != 1 && clips.size() != 4)
        return usage();
    PlayRun run(options, shrinkInRenderer, clips);
    return run.run(120);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("startup") && args.isEmpty())
        return startup();
    if (mode == QLatin1String("play"))
        return play(args);
    return usage();
}
