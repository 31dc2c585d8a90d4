// Linked panes timed to the frame: one frame-numbered clip in the real window's four panes at
// offsets a quarter of a second apart, linked, played. Prints one JSON line:
//   nudge:  after pane 2's offset is nudged one frame by its key while they play, how soon pane 2
//           is in step with pane 1 at the new offset (its frames over the last 100 ms of readings,
//           10 ms apart, average within half a frame of where the offset puts them, and stay so
//           for 0.5 s), and the worst reading of the four over the 2 s after that; six times, a
//           frame on and back in turn; meanwhile, for panes 1 and 2, the longest one frame stood
//           and the most frames the picture moved on between two readings;
//   speeds: at 2x and at 1/4, SECONDS each, how far apart the readings were (worst, and the share
//           within one frame), readings every 50 ms from a second after the change;
//   loop:   a 2 s loop for SECONDS: how many rounds, and the worst reading from 0.3 s to 1.3 s after
//           each round.
// A reading is how far apart, in common time, the frames the four engines show at one instant are
// (0 when one moment is on all of them).
//
//   fourplayers_frametimebench [--seconds N] [--ao OUTPUT] CLIP
//
// The clip carries its frame numbers as bench/linkbench.py makes them, and must run at least
// 3 x SECONDS + 30 s.
#include "clock.h"
#include "framenumber.h"

#include "app/mainwindow.h"
#include "engine/mpvengine.h"
#include "link/panelink.h"
#include "pane/playerpane.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>
#include <array>
#include <clocale>
#include <deque>
#include <numeric>
#include <optional>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

void wait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        wait(10);
    }
    return true;
}

int numberIn(const QImage &frame)
{
    const QList<QRect> pictures = framenumber::findPictures(frame);
    return pictures.size() == 1 ? framenumber::readNumber(frame, pictures.first()) : -1;
}

constexpr int kNumberWrap = 1 << framenumber::kFrameBits;

class Bench {
public:
    explicit Bench(const QByteArray &soundOutput)
        : m_window(players::mpvEngineFactory({{"ao", soundOutput}}), QPointF(96, 96))
    {
        m_window.show();
    }

    players::PlayerPane &pane(int n) { return m_window.pane(n); }

    void key(int n, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QApplication::sendEvent(&pane(n), &press);
    }

    double fps() { return pane(1).engine().framesPerSecond(); }

    // The frame each pane shows now, numbered on from pane 1's past the bars' wrap; empty when one
    // cannot be read.
    std::optional<std::array<int, 4>> framesNow()
    {
        std::array<int, 4> frames{};
        for (int n = 1; n <= 4; ++n) {
            const int frame = numberIn(pane(n).engine().frame());
            if (frame < 0)
                return std::nullopt;
            int d = frame - frames[0];
            if (n > 1 && d > kNumberWrap / 2)
                d -= kNumberWrap;
            else if (n > 1 && d < -kNumberWrap / 2)
                d += kNumberWrap;
            frames.at(std::size_t(n - 1)) = n == 1 ? frame : frames[0] + d;
        }
        return frames;
    }

    // Seconds pane 2 is ahead of pane 1 at their offsets, as their frames show now.
    std::optional<double> paneTwoAhead()
    {
        const auto frames = framesNow();
        if (!frames)
            return std::nullopt;
        const auto &link = m_window.paneLink();
        return ((*frames)[1] / fps() - link.offset(2)) - ((*frames)[0] / fps() - link.offset(1));
    }

    double apartNow()
    {
        const auto frames = framesNow();
        if (!frames)
            return 1e9;
        double latestStart = -1e9, earliestEnd = 1e9;
        for (int n = 1; n <= 4; ++n) {
            const int frame = (*frames).at(std::size_t(n - 1));
            const double f = pane(n).engine().framesPerSecond(), offset = m_window.paneLink().offset(n);
            latestStart = std::max(latestStart, frame / f - offset);
            earliestEnd = std::min(earliestEnd, (frame + 1) / f - offset);
        }
        return std::max(0.0, latestStart - earliestEnd);
    }

    bool open(const QString &clip)
    {
        for (int n = 1; n <= 4; ++n)
            pane(n).setFileName(clip);
        if (!waitFor([this] {
                for (int n = 1; n <= 4; ++n)
                    if (pane(n).engine().state() != players::PlaybackState::Playing || numberIn(pane(n).engine().frame()) < 0)
                        return false;
                return true;
            }, 30000))
            return false;
        for (int n = 1; n <= 4; ++n) {
            pane(n).apply(players::PaneIntent::Pause);
            pane(n).apply(players::PaneIntent::SeekTo, 5.0 + 0.25 * (n - 1));
        }
        wait(1500);
        m_window.paneLink().alignHere();
        return true;
    }

    void play()
    {
        key(1, Qt::Key_Space);
        waitFor([this] { return pane(4).engine().state() == players::PlaybackState::Playing; }, 10000);
    }

    // Six nudges of pane 2, a frame on and back in turn, 3 s apart.
    QJsonObject nudges()
    {
        QJsonArray inStep, worst, still, step, off;
        for (int i = 0; i < 6; ++i) {
            const QJsonObject one = nudge(i % 2 == 0 ? Qt::Key_BracketRight : Qt::Key_BracketLeft);
            inStep.append(one.value(QStringLiteral("in_step_after_s")));
            worst.append(one.value(QStringLiteral("worst_after_ms")));
            still.append(one.value(QStringLiteral("still_ms")));
            step.append(one.value(QStringLiteral("step_frames")));
            off.append(one.value(QStringLiteral("pane_2_off_after_ms")));
        }
        return {{"in_step_after_s", inStep}, {"worst_after_ms", worst}, {"frame_ms", 1000.0 / fps()},
                {"still_ms", still}, {"step_frames", step}, {"pane_2_off_after_ms", off}};
    }

    // How steadily one pane's picture moves on, from readings of its frame number: the longest one
    // frame stood, and the most frames it moved on between two readings.
    struct Steadiness {
        int last = -1;
        qint64 since = 0, longest = 0, lastSeen = 0;
        int widestStep = 0;
        void see(int frame, qint64 now)
        {
            if (last >= 0 && frame != last) {
                longest = std::max(longest, now - since);
                widestStep = std::max(widestStep, std::abs(frame - last));
            }
            if (frame != last)
                since = now;
            last = frame;
            lastSeen = now;
        }
        int longestStill() const { return int(std::max(longest, lastSeen - since)); }
    };

    QJsonObject nudge(int direction)
    {
        wait(3000);
        QElapsedTimer since;
        since.start();
        key(2, direction);
        const double frame = 1.0 / fps();
        // In step at the new offset: pane 2's frames, over the last 100 ms of readings, average
        // within half a frame of where the new offset puts them, and stay there for 0.5 s.
        std::deque<double> recent;
        double inStepAfter = -1;
        std::array<Steadiness, 2> steady; // panes 1 and 2
        while (since.elapsed() < 5000) {
            if (const auto frames = framesNow())
                for (std::size_t i = 0; i < steady.size(); ++i)
                    steady.at(i).see((*frames).at(i), since.elapsed());
            if (const auto ahead = paneTwoAhead())
                recent.push_back(*ahead);
            if (recent.size() > 10)
                recent.pop_front();
            const double mean = recent.empty() ? 1e9 : std::accumulate(recent.begin(), recent.end(), 0.0) / recent.size();
            if (recent.size() == 10 && std::abs(mean) < frame / 2) {
                if (inStepAfter < 0)
                    inStepAfter = since.elapsed() / 1000.0;
                else if (since.elapsed() / 1000.0 - inStepAfter > 0.5)
                    break;
            } else {
                inStepAfter = -1;
            }
            wait(10);
        }
        double worst = 0;
        for (int i = 0; i < 40; ++i) {
            worst = std::max(worst, apartNow());
            wait(50);
        }
        const auto ahead = paneTwoAhead();
        return {{"in_step_after_s", inStepAfter}, {"worst_after_ms", worst * 1000}, {"frame_ms", frame * 1000},
                {"pane_2_off_after_ms", ahead ? *ahead * 1000 : 1e9},
                {"still_ms", QJsonArray{steady[0].longestStill(), steady[1].longestStill()}},
                {"step_frames", QJsonArray{steady[0].widestStep, steady[1].widestStep}}};
    }

    QJsonObject atSpeed(int seconds)
    {
        wait(1000);
        const double frame = 1.0 / fps();
        double worst = 0;
        int within = 0, readings = 0;
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < seconds * 1000) {
            const double apart = apartNow();
            worst = std::max(worst, apart);
            within += apart <= frame + 1e-6;
            ++readings;
            wait(50);
        }
        return {{"speed", pane(1).speed()}, {"worst_ms", worst * 1000}, {"within_one_frame", double(within) / readings},
                {"readings", readings}};
    }

    QJsonObject loop(int seconds)
    {
        key(1, Qt::Key_Space);
        wait(500);
        pane(1).goToTime(QStringLiteral("0:01:10.00"));
        wait(1000);
        key(1, Qt::Key_A);
        pane(1).goToTime(QStringLiteral("0:01:12.00"));
        wait(1000);
        key(1, Qt::Key_B);
        pane(1).goToTime(QStringLiteral("0:01:10.00"));
        wait(1000);
        play();
        int rounds = 0, last = numberIn(pane(1).engine().frame());
        double worst = 0;
        const double frame = 1.0 / fps();
        int within = 0, readings = 0;
        QElapsedTimer since, round;
        since.start();
        while (since.elapsed() < seconds * 1000) {
            const int now = numberIn(pane(1).engine().frame());
            if (now >= 0 && now < last - 5 && now > last - kNumberWrap / 2) {
                ++rounds;
                round.start();
            }
            if (now >= 0)
                last = now;
            if (round.isValid() && round.elapsed() >= 300 && round.elapsed() <= 1300) {
                const double apart = apartNow();
                worst = std::max(worst, apart);
                within += apart <= frame + 1e-6;
                ++readings;
            }
            wait(20);
        }
        return {{"rounds", rounds}, {"worst_ms", worst * 1000}, {"within_one_frame", readings ? double(within) / readings : 0.0}};
    }

private:
    app::MainWindow m_window;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    QStringList args = QApplication::arguments().mid(1);
    int seconds = 30;
    QByteArray soundOutput = "null";
    QString clip;
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--seconds") && !args.isEmpty())
            seconds = args.takeFirst().toInt();
        else if (arg == QLatin1String("--ao") && !args.isEmpty())
            soundOutput = args.takeFirst().toUtf8();
        else
            clip = arg;
    }
    if (clip.isEmpty() || seconds <= 0) {
        std::fprintf(stderr, "usage: fourplayers_frametimebench [--seconds N] [--ao OUTPUT] CLIP\n");
        return 2;
    }
    Bench bench(soundOutput);
    if (!bench.open(clip)) {
        std::fprintf(stderr, "the clip did not open in four panes\n");
        return 1;
    }
    bench.play();
    QJsonObject result{{"nudge", bench.nudges()}};
    for (int i = 0; i < 3; ++i)
        bench.key(1, Qt::Key_Greater);
    const QJsonObject twice = bench.atSpeed(seconds);
    bench.key(1, Qt::Key_Backspace);
    for (int i = 0; i < 3; ++i)
        bench.key(1, Qt::Key_Less);
    const QJsonObject quarter = bench.atSpeed(seconds);
    bench.key(1, Qt::Key_Backspace);
    result.insert(QStringLiteral("speed_2"), twice);
    result.insert(QStringLiteral("speed_quarter"), quarter);
    result.insert(QStringLiteral("loop"), bench.loop(seconds));
    std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}
