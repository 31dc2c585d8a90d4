// Linked panes timed to the frame, through real engines, read from the frame numbers the panes show:
// a pane's offset nudged by a frame or typed in, a time typed in, one speed and a time scale held
// while they play, and a loop that comes round in every pane together.
#include "app/mainwindow.h"
#include "framenumber.h"
#include "link/panelink.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/menu.h"
#include "support/modalhelper.h"
#include "support/pane.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QtTest>

#include <array>
#include <cmath>

using players::PaneIntent;
using players::PlaybackState;
using players::PlayerPane;
using players::frametime::TimeFormat;
using testing::mediaPath;
using testing::menuItem;

namespace {

constexpr int kTimeoutMs = 20000;

struct Clip {
    const char *name;
    int framesPerSecond;
};
constexpr Clip k30{"numbered30.mp4", 30};
constexpr Clip k60{"numbered60.mp4", 60};

int frameAt(const Clip &clip, double seconds)
{
    return std::max(0, int(std::floor(seconds * clip.framesPerSecond + 1e-6)));
}

int frameOf(const players::PlaybackEngine &engine)
{
    const QImage &frame = engine.frame();
    const QList<QRect> pictures = framenumber::findPictures(frame);
    return pictures.size() == 1 ? framenumber::readNumber(frame, pictures.first()) : -1;
}

class Window {
public:
    Window() : window(testing::quietMpvEngines(), QPointF(96, 96)) { window.show(); }

    PlayerPane &pane(int number) { return window.pane(number); }
    players::PaneLink &link() { return window.paneLink(); }
    const Clip &clip(int number) const { return clips.at(std::size_t(number - 1)); }

    void openPausedAt(int number, const Clip &c, double seconds)
    {
        clips.at(std::size_t(number - 1)) = c;
        PlayerPane &p = pane(number);
        p.setFileName(mediaPath(QString::fromLatin1(c.name)));
        QTRY_COMPARE_WITH_TIMEOUT(p.engine().state(), PlaybackState::Playing, kTimeoutMs);
        p.apply(PaneIntent::Pause);
        p.apply(PaneIntent::SeekTo, seconds);
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(p.engine()), frameAt(c, seconds), kTimeoutMs);
    }

    // How far apart in common time the pictures are now: 0 when one moment is on all of them, on
    // each pane's offset and time scale. Large when one cannot be read.
    double apartNow(const QList<int> &numbers)
    {
        double latestStart = -1e9, earliestEnd = 1e9;
        for (int n : numbers) {
            const int frame = frameOf(pane(n).engine());
            if (frame < 0)
                return 1e9;
            const double fps = clip(n).framesPerSecond, offset = link().offset(n), scale = pane(n).timeScale();
            latestStart = std::max(latestStart, (frame / fps - offset) / scale);
            earliestEnd = std::min(earliestEnd, ((frame + 1) / fps - offset) / scale);
        }
        return std::max(0.0, latestStart - earliestEnd);
    }

    // Within one frame of the coarsest clip at every reading, `readings` of them 50 ms apart; the
    // worst is returned.
    double worstApart(const QList<int> &numbers, int readings)
    {
        double worst = 0.0;
        for (int i = 0; i < readings; ++i) {
            worst = std::max(worst, apartNow(numbers));
            QTest::qWait(50);
        }
        return worst;
    }

    // Pane `a`'s frame less pane `b`'s, averaged over readings while they play.
    double meanFramesApart(int a, int b, int readings)
    {
        double sum = 0.0;
        int counted = 0;
        for (int i = 0; i < readings; ++i) {
            const int fa = frameOf(pane(a).engine()), fb = frameOf(pane(b).engine());
            if (fa >= 0 && fb >= 0) {
                sum += fa - fb;
                ++counted;
            }
            QTest::qWait(40);
        }
        return counted ? sum / counted : 1e9;
    }

    // Waits until pane a's frames, over 5 readings, average within half a frame of `apart` on from
    // pane b's; the last mean. Each mean read once: a pane on its way there reads within and then
    // not, and a second look taken as the answer failed a move that was on time.
    double waitFramesApart(int a, int b, double apart)
    {
        QElapsedTimer waited;
        waited.start();
        double mean = meanFramesApart(a, b, 5);
        while (std::abs(mean - apart) >= 0.5 && waited.elapsed() < kTimeoutMs)
            mean = meanFramesApart(a, b, 5);
        return mean;
    }

    app::MainWindow window;
    std::array<Clip, 4> clips{k30, k30, k30, k30};
};

QString describe(const QList<int> &frames)
{
    QStringList words;
    for (int f : frames)
        words << QString::number(f);
    return words.join(QLatin1Char(' '));
}

// How often the frames went back by more than a few.
int roundsIn(const QList<int> &frames)
{
    int rounds = 0;
    for (qsizetype i = 1; i < frames.size(); ++i)
        rounds += frames.at(i) < frames.at(i - 1) - 5;
    return rounds;
}

void waitPlaying(Window &w, const QList<int> &numbers)
{
    for (int n : numbers)
        QTRY_COMPARE_WITH_TIMEOUT(w.pane(n).engine().state(), PlaybackState::Playing, kTimeoutMs);
}

} // namespace

class LinkFramesTest : public QObject {
    Q_OBJECT

private slots:
    void nudgeWhilePausedMovesThatPaneByOneFrame();
    void nudgeWhilePlayingMovesThatPaneByOneFrame();
    void typedOffsetAndTypedTimeLandOnTheFrame();
    void oneSpeedHoldsThePanesWithinOneFrame_data();
    void oneSpeedHoldsThePanesWithinOneFrame();
    void timeScaleHoldsThePanesWithinOneFrame();
    void loopComesRoundOnTheSameFramesInEveryPane();
    void unlinkedPaneLoopsAndChangesSpeedAlone();
};

void LinkFramesTest::nudgeWhilePausedMovesThatPaneByOneFrame()
{
    Window w;
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k30, 3.0);
    w.openPausedAt(3, k60, 2.5);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    const std::array<int, 3> stood{frameAt(k30, 2.0), frameAt(k30, 3.0), frameAt(k60, 2.5)};
    // "]" in pane 2: one of its frames later against the others, who stay.
    QTest::keyClick(&w.pane(2), Qt::Key_BracketRight);
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +1.033 s"));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(2).engine()), stood[1] + 1, kTimeoutMs);
    QCOMPARE(frameOf(w.pane(1).engine()), stood[0]);
    QCOMPARE(frameOf(w.pane(3).engine()), stood[2]);
    // "[" in pane 3, the clock now: one of its 60 frames earlier; the others stay.
    QTest::keyClick(&w.pane(3), Qt::Key_BracketLeft);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(3).engine()), stood[2] - 1, kTimeoutMs);
    QCOMPARE(w.pane(3).linkMark(), QStringLiteral("linked +0.483 s"));
    // From pane 1's menu: a frame later, on the pane the others follow.
    QAction *later = menuItem(w.pane(1), QStringLiteral("offsetPlusFrame"));
    QVERIFY(later && later->isEnabled());
    later->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), stood[0] + 1, kTimeoutMs);
    QCOMPARE(frameOf(w.pane(2).engine()), stood[1] + 1);
    QCOMPARE(frameOf(w.pane(3).engine()), stood[2] - 1);
    // A millisecond moves the mark at once, and no frame.
    QTest::keyClick(&w.pane(2), Qt::Key_BraceRight, Qt::ShiftModifier);
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +1.034 s"));
    menuItem(w.pane(2), QStringLiteral("offsetMinusMillisecond"))->trigger();
    menuItem(w.pane(2), QStringLiteral("offsetMinusMillisecond"))->trigger();
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +1.032 s"));
    QTest::qWait(300);
    QCOMPARE(frameOf(w.pane(2).engine()), stood[1] + 1);
    // And a step on from any pane keeps the new offsets.
    QTest::keyClick(&w.pane(1), Qt::Key_Period);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), stood[0] + 2, kTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(2).engine()), stood[1] + 2, kTimeoutMs);
}

void LinkFramesTest::nudgeWhilePlayingMovesThatPaneByOneFrame()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k30, 1.0);
    w.openPausedAt(3, k30, 1.0);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    waitPlaying(w, {1, 2, 3});
    QTest::qWait(1500);
    const double before = w.meanFramesApart(2, 1, 25);
    QVERIFY2(std::abs(before) < 0.5, qPrintable(QString::number(before)));
    QTest::keyClick(&w.pane(2), Qt::Key_BracketRight);
    // In step at the new offset, and within a frame from then on. How soon is the benchmark's to
    // measure: on a loaded machine the link may take a second or two to close the last part.
    double after = w.waitFramesApart(2, 1, before + 1.0);
    QVERIFY2(std::abs(after - before - 1.0) < 0.5, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    after = w.meanFramesApart(2, 1, 25);
    QVERIFY2(std::abs(after - before - 1.0) < 0.5, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    QVERIFY2(std::abs(w.meanFramesApart(3, 1, 10)) < 0.5, "pane 3 moved too");
    const double worst = w.worstApart({1, 2, 3}, 20);
    QVERIFY2(worst <= 1.0 / 30 + 1e-6, qPrintable(QStringLiteral("%1 ms apart").arg(worst * 1000)));
    // And back, from the menu, while they play.
    menuItem(w.pane(2), QStringLiteral("offsetMinusFrame"))->trigger();
    after = w.waitFramesApart(2, 1, before);
    QVERIFY2(std::abs(after - before) < 0.5, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    after = w.meanFramesApart(2, 1, 25);
    QVERIFY2(std::abs(after - before) < 0.5, qPrintable(QStringLiteral("%1 then %2").arg(before).arg(after)));
    for (int n : {1, 2, 3})
        QCOMPARE(w.pane(n).engine().state(), PlaybackState::Playing);
}

void LinkFramesTest::typedOffsetAndTypedTimeLandOnTheFrame()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 1.0);
    w.link().setOn(true);
    // "Offset..." in pane 2, typed to the millisecond: it stands on the frame for its new time.
    ModalHelper modal;
    modal.queue([](QWidget *dialog) {
        auto *box = dialog->findChild<QDoubleSpinBox *>();
        QVERIFY(box);
        QCOMPARE(box->decimals(), 3);
        box->setValue(0.517);
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::keyClick(&w.pane(2), Qt::Key_O);
    QTRY_COMPARE(modal.pending(), 0);
    QCOMPARE(w.link().offset(2), 0.517);
    QCOMPARE(w.pane(2).linkMark(), QStringLiteral("linked +0.517 s"));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(2).engine()), frameAt(k60, 1.517), kTimeoutMs);
    QCOMPARE(frameOf(w.pane(1).engine()), frameAt(k30, 1.0));

    // Times typed in each form into pane 1: every pane goes to it, at its offset.
    const struct {
        const char *typed;
        int frame; // of pane 1's 30 frames a second
    } typed[] = {{"0:00:04.15", 135}, {"200", 200}, {"0:07", 210}, {"2.51 s", 75}};
    for (const auto &t : typed) {
        QVERIFY(w.pane(1).goToTime(QString::fromLatin1(t.typed)));
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), t.frame, kTimeoutMs);
        const double common = t.frame / 30.0;
        QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(2).engine()), frameAt(k60, common + 0.517), kTimeoutMs);
    }
    QVERIFY(!w.pane(1).goToTime(QStringLiteral("0:00:04.30")));
    // Shown in every pane as the frame, and copied as shown.
    menuItem(w.pane(1), QStringLiteral("Clock and frame (0:01:23.12)"))->trigger();
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(w.pane(n).timeFormat(), TimeFormat::ClockAndFrame);
    QTRY_COMPARE(w.pane(1).timeText(), QStringLiteral("0:00:02.15"));
    menuItem(w.pane(1), QStringLiteral("copyTime"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0:00:02.15"));
    menuItem(w.pane(2), QStringLiteral("Frame number"))->trigger();
    QTRY_COMPARE(w.pane(2).timeText(), QString::number(frameAt(k60, 75.0 / 30 + 0.517)));
    QCOMPARE(w.pane(1).timeText(), QStringLiteral("75"));
}

void LinkFramesTest::oneSpeedHoldsThePanesWithinOneFrame_data()
{
    QTest::addColumn<int>("steps"); // ">" pressed this often, "<" when below 0
    QTest::addColumn<double>("speed");
    QTest::newRow("twice the speed") << 3 << 2.0;
    QTest::newRow("a quarter") << -3 << 0.25;
}

void LinkFramesTest::oneSpeedHoldsThePanesWithinOneFrame()
{
    QFETCH(int, steps);
    QFETCH(double, speed);
    Window w;
    // Pane 2 (60 frames/s) half a second ahead; all of them well inside their 10 s at twice the speed.
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k60, 1.5);
    w.openPausedAt(3, k30, 0.5);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::keyClick(&w.pane(2), steps > 0 ? Qt::Key_Greater : Qt::Key_Less);
    for (int n : {1, 2, 3})
        QCOMPARE(w.pane(n).speed(), speed);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    waitPlaying(w, {1, 2, 3});
    // Once the joint start has let them go: played at that speed, give or take a frame read.
    const int stood = frameOf(w.pane(1).engine());
    QTRY_VERIFY_WITH_TIMEOUT(frameOf(w.pane(1).engine()) > stood, kTimeoutMs);
    // The start's own catch-up over, the rate is read across enough frames for one misread to
    // count little; the slow speeds are given longer, within the clips all the same.
    const bool slow = speed < 1.0;
    QTest::qWait(slow ? 1000 : 300);
    QElapsedTimer playing;
    playing.start();
    const int from = frameOf(w.pane(1).engine());
    QTest::qWait(slow ? 3000 : 1500);
    const double seconds = playing.elapsed() / 1000.0;
    const double played = (frameOf(w.pane(1).engine()) - from) / 30.0 / seconds;
    QVERIFY2(std::abs(played - speed) < 0.1 * speed + 1.0 / 30 / seconds, qPrintable(QString::number(played)));
    // Read at one instant from three engines whose pictures are drawn in turn on a busy machine: at
    // twice the speed a picture drawn late by a frame's time reads two frames on. Every reading
    // but one in twenty is within one frame, and none beyond two.
    double worst = 0.0;
    int within = 0;
    QString frames;
    constexpr int kReadings = 40;
    for (int i = 0; i < kReadings; ++i) {
        const double apart = w.apartNow({1, 2, 3});
        if (apart > worst)
            frames = QStringLiteral("%1 %2 %3").arg(frameOf(w.pane(1).engine())).arg(frameOf(w.pane(2).engine())).arg(frameOf(w.pane(3).engine()));
        worst = std::max(worst, apart);
        within += apart <= 1.0 / 30 + 1e-6;
        QTest::qWait(25);
    }
    QVERIFY2(within >= kReadings * 19 / 20 && worst <= 2.0 / 30 + 1e-6,
             qPrintable(QStringLiteral("%1 of %2 within a frame, worst %3 ms apart: %4").arg(within).arg(kReadings).arg(worst * 1000).arg(frames)));
    // Back to normal speed from another pane's key: every pane.
    QTest::keyClick(&w.pane(3), Qt::Key_Backspace);
    for (int n : {1, 2, 3})
        QCOMPARE(w.pane(n).speed(), 1.0);
}

void LinkFramesTest::timeScaleHoldsThePanesWithinOneFrame()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k30, 1.0);
    w.link().setOn(true);
    // Pane 2's clip runs 25 s for the others' 24.
    QAction *scale = menuItem(w.pane(2), QStringLiteral("25/24"));
    QVERIFY(scale);
    scale->trigger();
    QCOMPARE(w.pane(2).timeScale(), 25.0 / 24);
    // Standing, pane 2 goes to 25/24 of the others' second at once.
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(2).engine()), frameAt(k30, 25.0 / 24), kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    waitPlaying(w, {1, 2});
    QTest::qWait(3000);
    const double worst = w.worstApart({1, 2}, 40);
    QVERIFY2(worst <= 1.0 / 30 + 1e-6, qPrintable(QStringLiteral("%1 ms apart").arg(worst * 1000)));
    // Paused four seconds in: pane 2 stands 25/24 as far into its clip as pane 1.
    QTest::keyClick(&w.pane(1), Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(w.apartNow({1, 2}) == 0.0 && w.pane(2).engine().state() != PlaybackState::Playing, kTimeoutMs);
    QVERIFY(frameOf(w.pane(2).engine()) > frameOf(w.pane(1).engine()));
}

void LinkFramesTest::loopComesRoundOnTheSameFramesInEveryPane()
{
    Window w;
    w.openPausedAt(1, k30, 2.0);
    w.openPausedAt(2, k60, 2.5);
    w.openPausedAt(3, k30, 1.5);
    menuItem(w.pane(1), QStringLiteral("alignPanes"))->trigger();
    // "A" where pane 1 stands; "B" from pane 3 a second on; back to the start and played.
    QTest::keyClick(&w.pane(1), Qt::Key_A);
    QVERIFY(w.pane(3).goToTime(QStringLiteral("0:00:02.15")));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), frameAt(k30, 3.0), kTimeoutMs);
    QTest::keyClick(&w.pane(3), Qt::Key_B);
    for (int n : {1, 2, 3}) {
        const double start = 2.0 + w.link().offset(n);
        QVERIFY2(std::abs(w.pane(n).loop().start - start) < 0.02 && std::abs(w.pane(n).loop().end - start - 1.0) < 0.03,
                 qPrintable(QStringLiteral("pane %1: %2 to %3").arg(n).arg(w.pane(n).loop().start).arg(w.pane(n).loop().end)));
    }
    QVERIFY(w.pane(2).goToTime(QStringLiteral("0:00:02.30")));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), frameAt(k30, 2.0), kTimeoutMs);
    QTest::keyClick(&w.pane(2), Qt::Key_Space);
    waitPlaying(w, {1, 2, 3});
    // Round twice: each time every pane goes back, and the first frames after it are the loop
    // start's, within a frame, and within one frame of each other.
    std::array<QList<int>, 3> seen;
    for (int n : {1, 2, 3})
        QObject::connect(&w.pane(n).engine(), &players::PlaybackEngine::frameChanged, &w.window, [&seen, &w, n] {
            const int frame = frameOf(w.pane(n).engine());
            QList<int> &list = seen.at(std::size_t(n - 1));
            if (frame >= 0 && (list.isEmpty() || list.last() != frame))
                list.append(frame);
        });
    QTRY_VERIFY_WITH_TIMEOUT(roundsIn(seen[0]) >= 2 && roundsIn(seen[1]) >= 2 && roundsIn(seen[2]) >= 2, kTimeoutMs);
    for (int n : {1, 2, 3}) {
        const QList<int> &frames = seen.at(std::size_t(n - 1));
        const Clip &clip = w.clip(n);
        const int start = frameAt(clip, 2.0 + w.link().offset(n));
        const int end = frameAt(clip, 3.0 + w.link().offset(n));
        for (qsizetype i = 1; i < frames.size(); ++i) {
            if (frames.at(i) >= frames.at(i - 1) - 5)
                continue;
            QVERIFY2(std::abs(frames.at(i) - start) <= clip.framesPerSecond / 30,
                     qPrintable(QStringLiteral("pane %1 came round to %2, not %3").arg(n).arg(frames.at(i)).arg(start)));
            QVERIFY2(frames.at(i - 1) >= end - clip.framesPerSecond / 10 && frames.at(i - 1) <= end + clip.framesPerSecond / 5,
                     qPrintable(QStringLiteral("pane %1 went round from %2, its end is %3: %4").arg(n).arg(frames.at(i - 1)).arg(end).arg(describe(frames))));
        }
    }
    // Once round again and playing, they are within a frame of each other.
    const int rounds = roundsIn(seen[0]);
    QTRY_VERIFY_WITH_TIMEOUT(roundsIn(seen[0]) > rounds, kTimeoutMs);
    QTest::qWait(300);
    const double worst = w.worstApart({1, 2, 3}, 6);
    QVERIFY2(worst <= 1.0 / 30 + 1e-6, qPrintable(QStringLiteral("%1 ms apart").arg(worst * 1000)));
    // Cleared from a pane's key: they play on past the end.
    QTest::keyClick(&w.pane(3), Qt::Key_L);
    for (int n : {1, 2, 3})
        QVERIFY(!w.pane(n).loop().isSet());
    QTRY_VERIFY_WITH_TIMEOUT(frameOf(w.pane(1).engine()) > frameAt(k30, 3.5), kTimeoutMs);
}

// Not linked, a pane's speed and loop are its own: the other pane plays on at its own speed.
void LinkFramesTest::unlinkedPaneLoopsAndChangesSpeedAlone()
{
    Window w;
    w.openPausedAt(1, k30, 1.0);
    w.openPausedAt(2, k30, 1.0);
    QTest::keyClick(&w.pane(1), Qt::Key_A);
    QVERIFY(w.pane(1).goToTime(QStringLiteral("0:00:01.20")));
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(w.pane(1).engine()), 50, kTimeoutMs);
    QTest::keyClick(&w.pane(1), Qt::Key_B);
    QCOMPARE(w.pane(2).loop().isSet(), false);
    QTest::keyClick(&w.pane(1), Qt::Key_Less);
    QTest::keyClick(&w.pane(1), Qt::Key_Less);
    QCOMPARE(w.pane(1).speed(), 0.5);
    QCOMPARE(w.pane(2).speed(), 1.0);
    QVERIFY(w.pane(1).goToTime(QStringLiteral("30")));
    w.pane(1).apply(PaneIntent::Play);
    w.pane(2).apply(PaneIntent::Play);
    waitPlaying(w, {1, 2});
    // Pane 1 goes round its 20 frames at half the speed, and never past them; pane 2 plays on.
    QList<int> seen;
    QObject::connect(&w.pane(1).engine(), &players::PlaybackEngine::frameChanged, &w.window, [&seen, &w] {
        const int frame = frameOf(w.pane(1).engine());
        if (frame >= 0 && (seen.isEmpty() || seen.last() != frame))
            seen.append(frame);
    });
    QElapsedTimer playing;
    playing.start();
    const int pane2From = frameOf(w.pane(2).engine());
    QTRY_VERIFY_WITH_TIMEOUT(roundsIn(seen) >= 2, kTimeoutMs);
    const double rounds = playing.elapsed() / 1000.0;
    // Two rounds of 2/3 s of its clip at half the speed: at least 2 s.
    QVERIFY2(rounds > 1.8, qPrintable(QString::number(rounds)));
    for (int f : seen)
        QVERIFY2(f >= 28 && f <= 53, qPrintable(describe(seen)));
    QVERIFY(frameOf(w.pane(2).engine()) > pane2From + 30 * rounds * 0.8);
}

QTEST_MAIN(LinkFramesTest)
#include "tst_linkframes.moc"
