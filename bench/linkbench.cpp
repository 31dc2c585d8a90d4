// Four frame-numbered clips in the real window's four real panes, linked or not, played together;
// prints one JSON line of what a viewer would see: for every frame number, how far apart in time
// the panes first showed it, and the process's CPU time per second of playback. Linked, it then
// seeks and steps frames from pane 1's keys and times how far apart the panes show the new frame.
// With --moves, after the run the panes are set apart, one move at a time, and it times how soon
// every frame is shown within a frame's time on every pane again, and the worst spread from 0.3 s
// after the move: "knock" holds pane 3 at a third of its speed for a second, as a pane whose engine
// gets no core (about 0.7 s behind); "stall" stops the whole process for --stall-ms, as a stall of
// the machine. With --joint the four panes are given CLIP1 together, as Open In All does, unlinked.
//
//   fourplayers_linkbench [--linked | --joint] [--seconds N] [--events N] [--moves knock,stall]
//                         [--stall-ms N] [--ao OUTPUT] [--option NAME=VALUE]... CLIP1 CLIP2 CLIP3 CLIP4
//
// OUTPUT is the engines' sound output: null (the default) or, e.g., pulse for a real sound server.
// --option gives every engine one more mpv option, to try a setting.
//
// The clips must be of one frame rate and carry their frame numbers as bench/linkbench.py makes them.
#include "clock.h"
#include "framenumber.h"

#include "app/mainwindow.h"
#include "link/panelink.h"
#include "link/starttogether.h"
#include "engine/mpvengine.h"
#include "pane/playerpane.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int numberIn(const QImage &frame)
{
    const QList<QRect> pictures = framenumber::findPictures(frame);
    return pictures.isEmpty() ? -1 : framenumber::readNumber(frame, pictures.first());
}

class LinkRun final : public QObject {
public:
    LinkRun(QStringList clips, bool linked, bool joint, int seconds, int events, QStringList moves, int stallMs,
            players::EngineOptions options)
        : m_clips(std::move(clips)), m_linked(linked), m_joint(joint), m_seconds(seconds), m_events(events),
          m_moves(std::move(moves)), m_stallMs(stallMs),
          m_window(players::mpvEngineFactory(std::move(options)), QPointF(96, 96))
    {
        for (int n = 1; n <= 4; ++n) {
            players::PlaybackEngine &engine = m_window.pane(n).engine();
            connect(&engine, &players::PlaybackEngine::noticed, this, [this] { m_soundLost = true; });
            connect(&engine, &players::PlaybackEngine::frameChanged, this, [this, n, &engine] {
                const int read = numberIn(engine.frame());
                auto &pane = m_panes.at(std::size_t(n - 1));
                if (read < 0)
                    return;
                // The bars count to 4096 and start again: a longer clip is numbered on from the wraps.
                int number = read + pane.wraps * kNumberWrap;
                if (number < pane.shown - kNumberWrap / 2) {
                    ++pane.wraps;
                    number += kNumberWrap;
                }
                if (number == pane.shown)
                    return;
                pane.shown = number;
                const std::int64_t at = bench::nowNs();
                if (m_recording) {
                    if (pane.firstShown.size() <= std::size_t(number))
                        pane.firstShown.resize(std::size_t(number) + 1, -1);
                    if (pane.firstShown.at(std::size_t(number)) < 0)
                        pane.firstShown.at(std::size_t(number)) = at;
                }
                if (pane.changedAt < 0)
                    pane.changedAt = at;
            });
        }
        m_poll.setInterval(20);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            if (m_waitFor && m_waitFor()) {
                m_waitFor = nullptr;
                m_poll.stop();
                std::exchange(m_then, nullptr)();
            }
        });
    }

    int run()
    {
        m_window.show();
        QTimer::singleShot(0, this, &LinkRun::open);
        QTimer::singleShot((m_seconds + 60 + 4 * m_events + 20 * int(m_moves.size())) * 1000, this, [this] { finish(3); });
        return QApplication::exec();
    }

private:
    static constexpr int kNumberWrap = 1 << framenumber::kFrameBits;

    struct Pane {
        int shown = -1;
        int wraps = 0; // times the frame number has started again from 0
        std::vector<std::int64_t> firstShown; // by frame number, while recording
        std::int64_t changedAt = -1;          // the first new frame since the last event
    };

    players::PlayerPane &pane(int n) { return m_window.pane(n); }

    void when(std::function<bool()> condition, std::function<void()> then)
    {
        m_waitFor = std::move(condition);
        m_then = std::move(then);
        m_poll.start();
    }

    void after(int ms, std::function<void()> then)
    {
        QTimer::singleShot(ms, this, std::move(then));
    }

    bool all(const std::function<bool(int)> &test)
    {
        for (int n = 1; n <= 4; ++n)
            if (!test(n))
                return false;
        return true;
    }

    void key(int n, int which)
    {
        QKeyEvent press(QEvent::KeyPress, which, Qt::NoModifier);
        QCoreApplication::sendEvent(&pane(n), &press);
    }

    void open()
    {
        if (m_joint)
            return openTogether();
        for (int n = 1; n <= 4; ++n)
            pane(n).setFileName(m_clips.at(n - 1));
        when([this] { return all([this](int n) { return pane(n).engine().state() == players::PlaybackState::Playing; }); },
             [this] {
                 for (int n = 1; n <= 4; ++n) {
                     pane(n).apply(players::PaneIntent::Pause);
                     pane(n).apply(players::PaneIntent::SeekTo, 0.0);
                 }
                 when([this] { return all([this](int n) { return m_panes.at(std::size_t(n - 1)).shown == 0; }); },
                      [this] { after(500, [this] { start(); }); });
             });
    }

    // As Open In All: one file held in every pane, and started together once all are ready.
    void openTogether()
    {
        QList<players::PlaybackEngine *> engines;
        for (int n = 1; n <= 4; ++n) {
            pane(n).setFileNameForJointStart(m_clips.first());
            engines << &pane(n).engine();
        }
        m_recording = true;
        m_cpuAtStart = cpuSeconds();
        m_startedAt = bench::nowNs();
        new players::StartTogether(engines, &pane(1));
        after(m_seconds * 1000, [this] { endPlaying(); });
    }

    void start()
    {
        if (m_linked)
            m_window.paneLink().setOn(true);
        m_recording = true;
        m_cpuAtStart = cpuSeconds();
        m_startedAt = bench::nowNs();
        if (m_linked)
            key(1, Qt::Key_Space); // pane 1's key plays every linked pane
        else
            for (int n = 1; n <= 4; ++n)
                pane(n).play();
        after(m_seconds * 1000, [this] { endPlaying(); });
    }

    void endPlaying()
    {
        m_cpu = (cpuSeconds() - m_cpuAtStart) / (double(bench::nowNs() - m_startedAt) / 1e9);
        m_playedUntil = bench::nowNs();
        if (!m_moves.isEmpty())
            return nextMove(0);
        seeksAndSteps();
    }

    // Paused, the seeks and the frame steps, once the moves (if any) are done.
    void seeksAndSteps()
    {
        m_recording = false;
        if (!m_linked || m_events == 0)
            return finish(0);
        key(1, Qt::Key_Space);
        after(1000, [this] { nextEvent(0); });
    }

    // Seeks (the arrow key) and frame steps (the period key) in turn, each once all panes are still.
    void nextEvent(int done)
    {
        if (done == 2 * m_events)
            return finish(0);
        for (Pane &p : m_panes)
            p.changedAt = -1;
        const std::int64_t at = bench::nowNs();
        const bool seek = done % 2 == 0;
        key(1 + done % 4, seek ? Qt::Key_Left : Qt::Key_Period);
        when([this] { return std::all_of(m_panes.begin(), m_panes.end(), [](const Pane &p) { return p.changedAt >= 0; }); },
             [this, at, seek, done] {
                 std::int64_t first = m_panes.front().changedAt, last = first;
                 for (const Pane &p : m_panes) {
                     first = std::min(first, p.changedAt);
                     last = std::max(last, p.changedAt);
                 }
                 (seek ? m_seekSpreads : m_stepSpreads).append(double(last - first) / 1e6);
                 (seek ? m_seekLatencies : m_stepLatencies).append(double(last - at) / 1e6);
                 after(800, [this, done] { nextEvent(done + 1); });
             });
    }

    // One move, then 7 s of playing on, then the next.
    void nextMove(int done)
    {
        if (done == m_moves.size())
            return seeksAndSteps();
        const QString move = m_moves.at(done);
        if (move == QLatin1String("stall")) {
            stallProcess(m_stallMs);
            m_movedAt.append({move, bench::nowNs()});
        } else {
            // Held at a third of its speed for a second, whatever else sets its speed meanwhile.
            players::PlaybackEngine &engine = pane(3).engine();
            auto *hold = new QTimer(this);
            const std::int64_t from = bench::nowNs();
            connect(hold, &QTimer::timeout, this, [this, hold, from, &engine, move] {
                if (bench::nowNs() - from < 1000 * 1000 * 1000LL) {
                    engine.setSpeedTrim(1.0 / 3);
                    return;
                }
                hold->deleteLater();
                engine.setSpeedTrim(1.0);
                m_movedAt.append({move, bench::nowNs()});
            });
            hold->start(20);
        }
        // Each pane's sound ahead of its picture once the panes have had time to come back: a stall
        // must not leave a picture apart from its own sound.
        after(7500, [this, done] {
            QJsonArray ahead;
            for (int n = 1; n <= 4; ++n)
                if (const auto *engine = dynamic_cast<const players::MpvEngine *>(&pane(n).engine()))
                    ahead.append(std::round(engine->timing().avSyncSeconds * 1000.0));
            m_soundAhead.append(ahead);
        });
        after(8000, [this, done] { nextMove(done + 1); });
    }

    // The whole process stops, every thread of it, and goes on after that long: a child wakes it.
    static void stallProcess(int ms)
    {
        const pid_t parent = getpid();
        const pid_t child = fork();
        if (child == 0) {
            const timespec wait{ms / 1000, long(ms % 1000) * 1000000L};
            nanosleep(&wait, nullptr);
            kill(parent, SIGCONT);
            _exit(0);
        }
        if (child > 0)
            raise(SIGSTOP);
    }

    // After each move: how long until every frame is shown on the four panes within a frame's time
    // of each other again (-1 when not within the 6 s watched), and the worst spread from 0.3 s on.
    QJsonArray moveFigures(double frameMs) const
    {
        QJsonArray figures;
        for (const auto &[move, at] : m_movedAt) {
            double worstAfter = 0.0, backAfter = 0.0;
            QList<double> course(12, 0.0); // the widest spread in each half second after the move
            bool seen = false;
            const std::size_t frames = std::min_element(m_panes.begin(), m_panes.end(), [](const Pane &a, const Pane &b) {
                                           return a.firstShown.size() < b.firstShown.size();
                                       })->firstShown.size();
            for (std::size_t k = 0; k < frames; ++k) {
                std::int64_t first = -1, last = -1;
                for (const Pane &p : m_panes) {
                    const std::int64_t t = p.firstShown.at(k);
                    if (t < 0) {
                        first = -1;
                        break;
                    }
                    first = first < 0 ? t : std::min(first, t);
                    last = std::max(last, t);
                }
                if (first < at || first > at + 6000LL * 1000 * 1000)
                    continue;
                seen = true;
                const double spread = double(last - first) / 1e6, since = double(last - at) / 1e6;
                const auto half = qsizetype(double(first - at) / 5e8);
                if (half < course.size())
                    course[half] = std::max(course[half], std::round(spread));
                if (spread > frameMs + 1.0)
                    backAfter = std::max(backAfter, since);
                if (first >= at + 300LL * 1000 * 1000)
                    worstAfter = std::max(worstAfter, spread);
            }
            figures.append(QJsonObject{{QStringLiteral("move"), move},
                                       {QStringLiteral("back_within_frame_ms"), seen && backAfter < 5500 ? backAfter : -1.0},
                                       {QStringLiteral("worst_after_300ms_ms"), seen ? worstAfter : -1.0},
                                       {QStringLiteral("course_ms"), QJsonArray::fromVariantList(QVariantList(course.begin(), course.end()))},
                                       {QStringLiteral("sound_ahead_ms"), figures.size() < m_soundAhead.size() ? m_soundAhead.at(figures.size()) : QJsonValue()}});
        }
        return figures;
    }

    void finish(int status)
    {
        if (m_done)
            return;
        m_done = true;
        std::vector<double> spreads;
        std::vector<std::pair<double, std::size_t>> widest; // spread, frame number
        std::size_t frames = 0;
        for (const Pane &p : m_panes)
            frames = std::max(frames, p.firstShown.size());
        int missing = 0;
        for (std::size_t k = 0; k < frames; ++k) {
            std::int64_t first = -1, last = -1;
            bool everyPane = true;
            for (const Pane &p : m_panes) {
                const std::int64_t at = k < p.firstShown.size() ? p.firstShown.at(k) : -1;
                if (at < 0) {
                    everyPane = false;
                    break;
                }
                first = first < 0 ? at : std::min(first, at);
                last = std::max(last, at);
            }
            if (everyPane && m_playedUntil > 0 && first > m_playedUntil)
                continue; // the moves after the run are figured on their own
            if (everyPane) {
                spreads.push_back(double(last - first) / 1e6);
                widest.emplace_back(spreads.back(), k);
            }
            else
                ++missing;
        }
        // The time course: the widest spread in each second of the clip, and how far each pane was
        // behind the first one at the start, frame by frame (the frames of a start, a trim or a stall).
        const double fps = m_window.pane(1).engine().framesPerSecond();
        QJsonArray bySecond, startCourse;
        for (const auto &[spread, k] : widest) {
            const auto second = qsizetype(fps > 0 ? double(k) / fps : 0.0);
            while (bySecond.size() <= second)
                bySecond.append(0.0);
            bySecond[second] = std::max(bySecond.at(second).toDouble(), std::round(spread * 10) / 10);
        }
        for (std::size_t k = 0; k < std::min<std::size_t>(frames, 60); k += 2) {
            std::int64_t first = -1;
            for (const Pane &p : m_panes)
                if (k < p.firstShown.size() && p.firstShown.at(k) >= 0)
                    first = first < 0 ? p.firstShown.at(k) : std::min(first, p.firstShown.at(k));
            if (first < 0)
                continue;
            QJsonArray behind;
            for (const Pane &p : m_panes)
                behind.append(k < p.firstShown.size() && p.firstShown.at(k) >= 0
                                  ? std::round(double(p.firstShown.at(k) - first) / 1e5) / 10
                                  : -1.0);
            startCourse.append(QJsonArray{int(k), std::round(double(first - m_startedAt) / 1e5) / 10, behind});
        }
        std::sort(spreads.begin(), spreads.end());
        // Where the widest spreads fell: a start, a trim or a stall shows in which frames they are.
        std::sort(widest.begin(), widest.end(), std::greater<>());
        QJsonArray widestFrames;
        for (std::size_t i = 0; i < std::min<std::size_t>(widest.size(), 8); ++i)
            widestFrames.append(QJsonArray{int(widest.at(i).second), widest.at(i).first});
        auto quantile = [&spreads](double q) {
            return spreads.empty() ? -1.0 : spreads.at(std::size_t(q * double(spreads.size() - 1)));
        };
        const QJsonObject result{
            {QStringLiteral("status"), status},
            {QStringLiteral("linked"), m_linked},
            {QStringLiteral("cpu_s_per_s"), m_cpu},
            {QStringLiteral("sound_lost"), m_soundLost},
            {QStringLiteral("frames_compared"), int(spreads.size())},
            {QStringLiteral("frames_not_in_every_pane"), missing},
            {QStringLiteral("spread_worst_ms"), quantile(1.0)},
            {QStringLiteral("spread_p99_ms"), quantile(0.99)},
            {QStringLiteral("spread_median_ms"), quantile(0.5)},
            {QStringLiteral("widest_frames"), widestFrames},
            {QStringLiteral("spread_by_second_ms"), bySecond},
            {QStringLiteral("start_course"), startCourse},
            {QStringLiteral("seek_spread_ms"), QJsonArray::fromVariantList(m_seekSpreads)},
            {QStringLiteral("seek_latency_ms"), QJsonArray::fromVariantList(m_seekLatencies)},
            {QStringLiteral("step_spread_ms"), QJsonArray::fromVariantList(m_stepSpreads)},
            {QStringLiteral("step_latency_ms"), QJsonArray::fromVariantList(m_stepLatencies)},
            {QStringLiteral("moves"), moveFigures(fps > 0 ? 1000.0 / fps : 0.0)},
        };
        std::printf("RESULT %s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        QApplication::exit(status);
    }

    QStringList m_clips;
    bool m_linked;
    bool m_joint;
    int m_seconds;
    int m_events;
    QStringList m_moves;
    int m_stallMs;
    std::int64_t m_playedUntil = 0;
    QList<std::pair<QString, std::int64_t>> m_movedAt; // each move, and when it ended
    QJsonArray m_soundAhead; // after each move, each pane's sound ahead of its picture (ms)
    app::MainWindow m_window;
    std::array<Pane, 4> m_panes;
    bool m_recording = false;
    double m_cpuAtStart = 0.0;
    double m_cpu = 0.0;
    std::int64_t m_startedAt = 0;
    QVariantList m_seekSpreads, m_seekLatencies, m_stepSpreads, m_stepLatencies;
    QTimer m_poll;
    std::function<bool()> m_waitFor;
    std::function<void()> m_then;
    bool m_done = false;
    bool m_soundLost = false; // a pane fell back to playing without sound
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    QStringList args = QApplication::arguments().mid(1);
    bool linked = false, joint = false;
    int seconds = 60, events = 0, stallMs = 700;
    QStringList moves;
    players::EngineOptions options{{"ao", "null"}};
    QStringList clips;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--linked"))
            linked = true;
        else if (arg == QLatin1String("--joint"))
            joint = true;
        else if (arg == QLatin1String("--moves") && !args.isEmpty())
            moves = args.takeFirst().split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (arg == QLatin1String("--stall-ms") && !args.isEmpty())
            stallMs = args.takeFirst().toInt();
        else if (arg == QLatin1String("--seconds") && !args.isEmpty())
            seconds = args.takeFirst().toInt();
        else if (arg == QLatin1String("--events") && !args.isEmpty())
            events = args.takeFirst().toInt();
        else if (arg == QLatin1String("--ao") && !args.isEmpty())
            options.first().second = args.takeFirst().toUtf8();
        else if (arg == QLatin1String("--option") && args.value(0).contains(QLatin1Char('='))) {
            const QString option = args.takeFirst();
            const qsizetype equals = option.indexOf(QLatin1Char('='));
            options.append({option.left(equals).toUtf8(), option.mid(equals + 1).toUtf8()});
        }
        else
            clips << arg;
    }
    if (clips.size() != 4 || seconds <= 0) {
        std::fprintf(stderr, "usage: fourplayers_linkbench [--linked | --joint] [--seconds N] [--events N] "
                             "[--moves knock,stall] [--stall-ms N] [--ao OUTPUT] [--option NAME=VALUE]... "
                             "CLIP1 CLIP2 CLIP3 CLIP4\n");
        return 2;
    }
    LinkRun run(clips, linked, joint, seconds, events, moves, stallMs, options);
    return run.run();
}
