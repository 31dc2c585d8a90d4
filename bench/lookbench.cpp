// Looking closely, measured in the real window with four real panes: what a zoom or pan step costs
// until the pane paints its new place and until the engine's sharp picture of it, how far apart
// linked panes paint a new region, the CPU of four 1080p30
// panes zoomed 4x and panning beside the same unzoomed (rounds in alternation, in one run), the
// frames a Difference view keeps, and the time and the window's longest stall while the four frames
// are saved at full resolution. Prints one line per figure. Run it pinned, e.g.
//   taskset -c 7,8 build/bench/fourplayers_lookbench CLIP_1080P30 [seconds per round]
#include "app/mainwindow.h"
#include "link/panelink.h"
#include "clock.h"
#include "engine/mpvengine.h"
#include "pane/fourframes.h"
#include "pane/lookclosely.h"
#include "pane/playerpane.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using players::PlaybackState;
using players::PlayerPane;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop until the condition holds or the time is up; false when it never did.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void spin(int ms)
{
    waitFor([] { return false; }, ms);
}

// The window's longest time between two turns of its event loop, from a 5 ms heartbeat.
class Stalls {
public:
    Stalls()
    {
        m_beat.setInterval(5);
        QObject::connect(&m_beat, &QTimer::timeout, [this] {
            const std::int64_t now = bench::nowNs();
            if (m_last)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_last = 0;
        m_longest = 0;
        m_beat.start();
    }
    double longestMs()
    {
        m_beat.stop();
        return m_longest / 1e6;
    }

private:
    QTimer m_beat;
    std::int64_t m_last = 0;
    std::int64_t m_longest = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// When each pane's picture was first painted since reset() (the paint's start), by pane number.
class PaintWatch final : public QObject {
public:
    void reset() { m_at.assign(5, 0); }
    const std::vector<std::int64_t> &at() const { return m_at; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            for (auto *w = static_cast<QWidget *>(watched); w; w = w->parentWidget())
                if (auto *pane = qobject_cast<players::PlayerPane *>(w)) {
                    auto &at = m_at[std::size_t(pane->number())];
                    if (!at)
                        at = bench::nowNs();
                    break;
                }
        }
        return false;
    }

private:
    std::vector<std::int64_t> m_at = std::vector<std::int64_t>(5, 0);
};

class LookBench {
public:
    LookBench(const QString &clip, int seconds)
        : m_clip(clip), m_seconds(seconds), m_window(players::mpvEngineFactory({{"ao", "null"}}), QPointF(96, 96))
    {
        m_window.show();
    }

    bool openAll()
    {
        for (int n = 1; n <= 4; ++n)
            pane(n).setFileName(m_clip);
        return waitFor(
            [this] {
                for (int n = 1; n <= 4; ++n)
                    if (pane(n).engine().state() != PlaybackState::Playing || pane(n).engine().pictureSize().isEmpty())
                        return false;
                return true;
            },
            20000);
    }

    void pauseAll()
    {
        for (int n = 1; n <= 4; ++n)
            pane(n).engine().pause();
        waitFor([this] { return pane(4).engine().state() == PlaybackState::Paused && pane(4).engine().isSettled(); }, 5000);
        spin(300);
    }

    void playAll()
    {
        for (int n = 1; n <= 4; ++n)
            pane(n).engine().play();
        spin(500);
    }

    // A zoom or pan step on a paused pane: to the pane's first picture painted after it (the new
    // place, from the last picture), and to the engine's own picture of the new region; with the
    // link on, also how long after the first pane the last linked pane painted it, and drew it sharp.
    void steps()
    {
        std::vector<double> oneShown, oneSharp, firstShown, spreadShown, spreadSharp;
        pauseAll();
        PaintWatch painted;
        for (int n = 1; n <= 4; ++n)
            pane(n).findChild<QWidget *>(QStringLiteral("video"))->installEventFilter(&painted);
        for (int round = 0; round < 24; ++round) {
            const bool linked = round % 2 == 1;
            m_window.paneLink().setOn(linked);
            spin(100);
            std::vector<std::int64_t> sharp(5, 0);
            std::vector<QMetaObject::Connection> connections;
            for (int n = 1; n <= 4; ++n)
                connections.push_back(QObject::connect(&pane(n).engine(), &players::PlaybackEngine::frameChanged,
                                                       [this, &sharp, n] {
                                                           const players::PlaybackEngine &e = pane(n).engine();
                                                           if (!sharp[std::size_t(n)] &&
                                                               e.shownRegion() == pane(n).lookClosely().region())
                                                               sharp[std::size_t(n)] = bench::nowNs();
                                                       }));
            painted.reset();
            const std::int64_t asked = bench::nowNs();
            const int kind = round / 2 % 3;
            players::LookClosely &look = pane(1).lookClosely();
            if (kind == 0 || !look.zoom().isZoomed())
                look.zoomAt(QPointF(100, 80), look.zoom().place().factor > 6 ? -3.0 : 1.0);
            else
                look.panBy(QPointF(kind == 1 ? 12 : -12, 6));
            const int panes = linked ? 4 : 1;
            const auto all = [panes](const std::vector<std::int64_t> &at) {
                return std::count_if(at.begin() + 1, at.begin() + 1 + panes, [](std::int64_t t) { return t != 0; }) == panes;
            };
            waitFor([&] { return all(sharp) && all(painted.at()); }, 2000);
            for (const auto &c : connections)
                QObject::disconnect(c);
            const std::vector<std::int64_t> shown = painted.at();
            if (!linked) {
                oneShown.push_back((shown[1] - asked) / 1e6);
                oneSharp.push_back((sharp[1] - asked) / 1e6);
            } else {
                const auto [lo, hi] = std::minmax_element(shown.begin() + 1, shown.end());
                firstShown.push_back((*lo - asked) / 1e6);
                spreadShown.push_back((*hi - *lo) / 1e6);
                const auto [slo, shi] = std::minmax_element(sharp.begin() + 1, sharp.end());
                spreadSharp.push_back((*shi - *slo) / 1e6);
            }
            spin(60);
        }
        for (int n = 1; n <= 4; ++n)
            pane(n).findChild<QWidget *>(QStringLiteral("video"))->removeEventFilter(&painted);
        m_window.paneLink().setOn(false);
        const auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
        std::printf("step one pane, new place on screen: median %.1f ms, worst %.1f ms; the engine's sharp picture: "
                    "median %.1f ms, worst %.1f ms; ratio of medians %.2f (one frame at 60 fps: 16.7 ms)\n",
                    median(oneShown), worst(oneShown), median(oneSharp), worst(oneSharp),
                    median(oneShown) / median(oneSharp));
        std::printf("step linked: first pane on screen median %.1f ms; last pane on screen after the first: median "
                    "%.1f ms, worst %.1f ms; sharp, last after first: median %.1f ms, worst %.1f ms (one frame at 30 "
                    "fps: 33.3 ms)\n",
                    median(firstShown), median(spreadShown), worst(spreadShown), median(spreadSharp), worst(spreadSharp));
        for (int n = 1; n <= 4; ++n)
            pane(n).lookClosely().showWhole();
    }

    // CPU per second of four panes playing, unzoomed and zoomed 4x panning, in alternate rounds.
    void cpu(int rounds)
    {
        playAll();
        std::vector<double> plain, zoomed;
        QTimer panner;
        int direction = 1, moves = 0;
        panner.setInterval(33);
        QObject::connect(&panner, &QTimer::timeout, [&] {
            for (int n = 1; n <= 4; ++n)
                pane(n).lookClosely().panBy(QPointF(3.0 * direction, 1.0 * direction));
            if (++moves % 30 == 0)
                direction = -direction;
        });
        for (int round = 0; round < rounds * 2; ++round) {
            const bool zoom = round % 2 == 1;
            for (int n = 1; n <= 4; ++n) {
                PlayerPane &p = pane(n);
                p.lookClosely().showWhole();
                if (zoom)
                    p.lookClosely().zoomAtCentre(4.0); // 2^(4/2) = 4 x
                p.engine().seek(1.0);
            }
            spin(1000);
            if (zoom)
                panner.start();
            const double cpu0 = cpuSeconds();
            QElapsedTimer wall;
            wall.start();
            spin(m_seconds * 1000);
            const double perSecond = (cpuSeconds() - cpu0) / (wall.elapsed() / 1000.0);
            panner.stop();
            (zoom ? zoomed : plain).push_back(perSecond);
        }
        std::printf("cpu four 1080p30 panes: unzoomed %.2f s/s, zoomed 4x and panning %.2f s/s, ratio %.2f (rounds:",
                    median(plain), median(zoomed), median(zoomed) / median(plain));
        for (std::size_t i = 0; i < plain.size(); ++i)
            std::printf(" %.2f", zoomed[i] / plain[i]);
        std::printf(")\n");
        for (int n = 1; n <= 4; ++n)
            pane(n).lookClosely().showWhole();
    }

    // One pane playing, compared with another playing the same clip: the frames it draws and the
    // window's time per painted frame, with the Difference view and without, in alternate rounds.
    void difference(int rounds)
    {
        for (int n = 3; n <= 4; ++n)
            pane(n).engine().stop();
        std::vector<double> shownPlain, shownDiff;
        for (int round = 0; round < rounds * 2; ++round) {
            const bool diff = round % 2 == 1;
            pane(1).lookClosely().compareWith(2, diff ? players::CompareMode::Difference : players::CompareMode::Off);
            for (int n = 1; n <= 2; ++n)
                pane(n).engine().seek(0.5);
            for (int n = 1; n <= 2; ++n)
                pane(n).engine().play();
            spin(800);
            auto *mpv = qobject_cast<players::MpvEngine *>(enginesOf(1));
            const std::uint64_t frames0 = mpv ? mpv->framesRendered() : 0;
            const std::int64_t drops0 = mpv ? mpv->timing().decoderDrops + mpv->timing().outputDrops : 0;
            QElapsedTimer wall;
            wall.start();
            spin(std::min(m_seconds, 6) * 1000);
            const double seconds = wall.elapsed() / 1000.0;
            const double shown = mpv ? (mpv->framesRendered() - frames0) / seconds : 0.0;
            const std::int64_t drops = mpv ? mpv->timing().decoderDrops + mpv->timing().outputDrops - drops0 : -1;
            (diff ? shownDiff : shownPlain).push_back(shown);
            std::printf("difference round %d %s: %.1f frames/s drawn, %lld dropped\n", round / 2 + 1,
                        diff ? "difference" : "plain", shown, static_cast<long long>(drops));
        }
        pane(1).lookClosely().compareWith(2, players::CompareMode::Off);
        std::printf("difference view: %.1f frames/s drawn beside %.1f without, ratio %.2f\n", median(shownDiff),
                    median(shownPlain), median(shownDiff) / median(shownPlain));
    }

    // Four panes paused, the four frames saved at full resolution: time to the last file, and the
    // window's longest stall meanwhile.
    void save(int rounds)
    {
        for (int n = 1; n <= 4; ++n)
            pane(n).engine().play();
        spin(800);
        pauseAll();
        QTemporaryDir folder;
        players::FourFrames::setFolder(folder.path());
        Stalls stalls;
        for (int round = 0; round < rounds; ++round) {
            const int before = int(QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size());
            stalls.start();
            spin(300);
            const double idle = stalls.longestMs();
            stalls.start();
            QElapsedTimer took;
            took.start();
            std::vector<double> grabbedAt;
            std::vector<QMetaObject::Connection> grabs;
            for (int n = 1; n <= 4; ++n)
                grabs.push_back(QObject::connect(&pane(n).engine(), &players::PlaybackEngine::frameGrabbed,
                                                 [&grabbedAt, &took] { grabbedAt.push_back(took.elapsed()); }));
            players::FourFrames::save(pane(1));
            const bool done = waitFor(
                [&] { return QDir(folder.path()).entryList({QStringLiteral("*.png")}, QDir::Files).size() == before + 5; },
                10000);
            const double ms = took.elapsed();
            for (const auto &c : grabs)
                QObject::disconnect(c);
            std::printf("  frames taken at (ms):");
            for (const double at : grabbedAt)
                std::printf(" %.0f", at);
            std::printf("\n");
            std::printf("save four 1080p frames round %d: %s in %.0f ms, window's longest stall %.1f ms (idle %.1f ms)\n",
                        round + 1, done ? "written" : "NOT written", ms, stalls.longestMs(), idle);
        }
    }

private:
    PlayerPane &pane(int n) { return m_window.pane(n); }
    // The real engine behind the stand-in the pane holds.
    players::PlaybackEngine *enginesOf(int n)
    {
        for (QObject *child : pane(n).engine().children())
            if (auto *engine = qobject_cast<players::MpvEngine *>(child))
                return engine;
        return qobject_cast<players::MpvEngine *>(&pane(n).engine());
    }

    QString m_clip;
    int m_seconds;
    app::MainWindow m_window;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: fourplayers_lookbench CLIP_1080P30 [seconds per round] [rounds]\n");
        return 2;
    }
    const int seconds = args.size() > 1 ? args.at(1).toInt() : 8;
    const int rounds = args.size() > 2 ? args.at(2).toInt() : 2;
    LookBench bench(args.at(0), seconds);
    if (!bench.openAll()) {
        std::fprintf(stderr, "the clip did not play in four panes\n");
        return 1;
    }
    bench.steps();
    bench.cpu(rounds);
    bench.save(rounds);
    bench.difference(rounds);
    return 0;
}
