// The link's time arithmetic and its decisions, from tables, with no engine: where a clip can show
// a time, whether a still picture shows a time's frame, what the follow rule does to a follower,
// and how far the catch-up moves each picture on.
#include "link/linktime.h"
#include "link/thresholds.h"

#include <QtTest>

#include <cmath>

using players::link::ClipTiming;
using players::link::FollowInput;
using players::link::FollowStep;
using Action = players::link::FollowStep::Action;

Q_DECLARE_METATYPE(ClipTiming)
Q_DECLARE_METATYPE(Action)

namespace {

constexpr ClipTiming k30For10{10.0, 30.0};
constexpr ClipTiming k60For10{10.0, 60.0};
constexpr ClipTiming kLengthNotKnown{0.0, 30.0};
constexpr ClipTiming kRateNotKnown{10.0, 0.0};

bool near(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

} // namespace

class LinkTimeTest : public QObject {
    Q_OBJECT

private slots:
    void targetIsTheCommonTimeAtTheOffset();
    void reachableAndPastEnd_data();
    void reachableAndPastEnd();
    void stillPictureShowsTheFrameForATime_data();
    void stillPictureShowsTheFrameForATime();
    void followRule_data();
    void followRule();
    void recoveryLeavesWhatTheCatchUpMakesUp_data();
    void recoveryLeavesWhatTheCatchUpMakesUp();
    void recoveryCourse_data();
    void recoveryCourse();
    void middleOfTheReadings();
    void catchUpMovesOnThePicturesBehind_data();
    void catchUpMovesOnThePicturesBehind();
};

void LinkTimeTest::targetIsTheCommonTimeAtTheOffset()
{
    QCOMPARE(players::link::targetFor(2.0, 1.5), 3.5);
    QCOMPARE(players::link::targetFor(2.0, -3.0), -1.0);
    QCOMPARE(players::link::targetFor(0.25, 0.0), 0.25);
}

void LinkTimeTest::reachableAndPastEnd_data()
{
    QTest::addColumn<ClipTiming>("clip");
    QTest::addColumn<double>("target");
    QTest::addColumn<double>("reachable");
    QTest::addColumn<bool>("pastEnd");
    QTest::newRow("within the clip") << k30For10 << 4.2 << 4.2 << false;
    QTest::newRow("before it begins: its first frame") << k30For10 << -1.5 << 0.0 << false;
    QTest::newRow("half a frame before its end, 30 fps") << k30For10 << 9.99 << 10.0 - 0.5 / 30 << false;
    QTest::newRow("half a frame before its end, 60 fps") << k60For10 << 9.995 << 10.0 - 0.5 / 60 << false;
    QTest::newRow("at its end") << k30For10 << 10.0 << 10.0 - 0.5 / 30 << true;
    QTest::newRow("after its end") << k60For10 << 14.0 << 10.0 - 0.5 / 60 << true;
    QTest::newRow("length not known: no end") << kLengthNotKnown << 50.0 << 50.0 << false;
    QTest::newRow("length not known, before it begins") << kLengthNotKnown << -2.0 << 0.0 << false;
    QTest::newRow("rate not known: its end itself") << kRateNotKnown << 12.0 << 10.0 << true;
}

void LinkTimeTest::reachableAndPastEnd()
{
    QFETCH(ClipTiming, clip);
    QFETCH(double, target);
    QFETCH(double, reachable);
    QFETCH(bool, pastEnd);
    QVERIFY2(near(players::link::reachable(clip, target), reachable),
             qPrintable(QString::number(players::link::reachable(clip, target), 'f', 6)));
    QCOMPARE(players::link::pastEnd(clip, target), pastEnd);
}

void LinkTimeTest::stillPictureShowsTheFrameForATime_data()
{
    QTest::addColumn<ClipTiming>("clip");
    QTest::addColumn<double>("shownAt");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("shows");
    // Frame 60 of a 30 fps clip begins at 2 s and frame 61 at 2.0333 s.
    QTest::newRow("the frame's own start") << k30For10 << 2.0 << 2.0 << true;
    QTest::newRow("within the frame") << k30For10 << 2.0 << 2.02 << true;
    QTest::newRow("the next frame's start") << k30For10 << 2.0 << 2.0 + 1.0 / 30 << false;
    QTest::newRow("the frame before") << k30For10 << 2.0 << 1.99 << false;
    QTest::newRow("a time base's rounding before the frame") << k30For10 << 2.0 << 1.9995 << true;
    QTest::newRow("a time base's rounding before the next") << k30For10 << 2.0 << 2.0 + 1.0 / 30 - 0.0005 << false;
    QTest::newRow("the same time at 60 fps, a frame later") << k60For10 << 2.0 << 2.02 << false;
    QTest::newRow("rate not known: never sure") << kRateNotKnown << 2.0 << 2.0 << false;
}

void LinkTimeTest::stillPictureShowsTheFrameForATime()
{
    QFETCH(ClipTiming, clip);
    QFETCH(double, shownAt);
    QFETCH(double, seconds);
    QFETCH(bool, shows);
    QCOMPARE(players::link::showsFrameFor(clip, shownAt, seconds), shows);
}

void LinkTimeTest::followRule_data()
{
    QTest::addColumn<double>("target");
    QTest::addColumn<ClipTiming>("clip");
    QTest::addColumn<bool>("settled");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<double>("position");
    QTest::addColumn<double>("drift");
    QTest::addColumn<Action>("action");
    QTest::addColumn<double>("trim");
    QTest::addColumn<double>("newDrift");
    QTest::addColumn<double>("caughtUpBelow");
    // Followers of 30 fps clips: in step within a sixtieth of a second of smoothed drift, trimmed
    // gently up to a frame off, brought back quickly beyond, and sought beyond a second.
    QTest::newRow("its time has not come") << -0.5 << k30For10 << true << true << 1.0 << 0.02 << Action::Wait << 1.0 << 0.02 << 0.0;
    QTest::newRow("its clip has ended") << 11.0 << k30For10 << true << true << 9.98 << 0.0 << Action::Leave << 1.0 << 0.0 << 0.0;
    QTest::newRow("a seek under way") << 4.0 << k30For10 << false << true << 3.0 << 0.01 << Action::Leave << 1.0 << 0.01 << 0.0;
    QTest::newRow("standing while its time has come") << 4.0 << k30For10 << true << false << 3.0 << 0.0 << Action::Start << 1.0 << 0.0 << 0.0;
    QTest::newRow("more than a second behind") << 4.0 << k30For10 << true << true << 2.9 << 0.1 << Action::Seek << 1.0 << 0.0 << 0.0;
    QTest::newRow("more than a second ahead") << 4.0 << k30For10 << true << true << 5.2 << 0.0 << Action::Seek << 1.0 << 0.0 << 0.0;
    QTest::newRow("within a share of a frame") << 4.0 << k30For10 << true << true << 4.01 << 0.0 << Action::Trim << 1.0 << 0.003 << 0.0;
    // 0.3 of a reading 30 ms off, on a drift of 20 ms: 23 ms, over half a frame.
    QTest::newRow("under a frame ahead: slowed gently") << 4.0 << k30For10 << true << true << 4.03 << 0.02 << Action::Trim << 0.977 << 0.023 << 0.0;
    QTest::newRow("under a frame behind: sped up gently") << 4.0 << k30For10 << true << true << 3.97 << -0.02 << Action::Trim << 1.023 << -0.023 << 0.0;
    QTest::newRow("a smoothed drift under half a frame: left") << 4.0 << k30For10 << true << true << 4.03 << 0.0 << Action::Trim << 1.0 << 0.009 << 0.0;
    QTest::newRow("gently, never more than the largest trim") << 4.0 << k30For10 << true << true << 4.03 << 0.1 << Action::Trim << 0.96 << 0.079 << 0.0;
    // Beyond a frame the reading itself counts, and the whole gap is made up by a course of speed.
    QTest::newRow("70 ms ahead: brought back") << 4.0 << k30For10 << true << true << 4.07 << 0.0 << Action::Recover << 1.0 << 0.07 << 0.0;
    QTest::newRow("0.175 s behind: brought back") << 4.0 << k30For10 << true << true << 3.825 << 0.0 << Action::Recover << 1.0 << -0.175 << 0.0;
    QTest::newRow("0.7 s behind: brought back") << 4.0 << k30For10 << true << true << 3.3 << 0.0 << Action::Recover << 1.0 << -0.7 << 0.0;
    QTest::newRow("0.7 s ahead: brought back") << 4.0 << k30For10 << true << true << 4.7 << 0.0 << Action::Recover << 1.0 << 0.7 << 0.0;
    QTest::newRow("a frame is fewer seconds at 60 fps") << 4.0 << k60For10 << true << true << 4.021 << 0.0 << Action::Recover << 1.0 << 0.021 << 0.0;
    // Right after a start, the catch-up moves a picture a little behind on at once: a trim as well
    // made it overshoot. Further off than a catch-up goes, it is recovered.
    QTest::newRow("60 ms behind while the catch-up runs: left to it") << 4.0 << k30For10 << true << true << 3.94 << 0.01 << Action::Trim << 1.0 << 0.0 << 0.1;
    QTest::newRow("60 ms ahead while the catch-up runs: left to it") << 4.0 << k30For10 << true << true << 4.06 << 0.0 << Action::Trim << 1.0 << 0.0 << 0.1;
    QTest::newRow("0.175 s behind while the catch-up runs: recovered") << 4.0 << k30For10 << true << true << 3.825 << 0.0 << Action::Recover << 1.0 << -0.175 << 0.1;
    QTest::newRow("rate not known: beyond 40 ms") << 4.0 << kRateNotKnown << true << true << 3.93 << 0.0 << Action::Recover << 1.0 << -0.07 << 0.0;
}

void LinkTimeTest::followRule()
{
    QFETCH(double, target);
    QFETCH(ClipTiming, clip);
    QFETCH(bool, settled);
    QFETCH(bool, playing);
    QFETCH(double, position);
    QFETCH(double, drift);
    QFETCH(Action, action);
    QFETCH(double, trim);
    QFETCH(double, newDrift);
    QFETCH(double, caughtUpBelow);
    const FollowStep step =
        players::link::follow({target, clip, settled, playing, position, drift, clip.framesPerSecond, caughtUpBelow});
    QCOMPARE(step.action, action);
    QVERIFY2(near(step.trim, trim), qPrintable(QString::number(step.trim, 'f', 6)));
    QVERIFY2(near(step.drift, newDrift), qPrintable(QString::number(step.drift, 'f', 6)));
    // What a recovery makes up is the whole gap: ahead, it loses as much.
    QVERIFY(near(step.makeUp, action == Action::Recover ? -newDrift : 0.0));
}

void LinkTimeTest::recoveryLeavesWhatTheCatchUpMakesUp_data()
{
    QTest::addColumn<double>("off");
    QTest::addColumn<double>("framesPerSecond");
    QTest::addColumn<bool>("closely");
    QTest::addColumn<bool>("recovers");
    // Right after a start, a late sound of tens of milliseconds: the catch-up moves the picture on.
    QTest::newRow("60 ms behind at 30 fps: the catch-up's") << -0.06 << 30.0 << false << false;
    QTest::newRow("60 ms ahead at 60 fps: the catch-up's") << 0.06 << 60.0 << false << false;
    QTest::newRow("0.15 s behind: recovered") << -0.15 << 30.0 << false << true;
    QTest::newRow("0.7 s ahead: recovered") << 0.7 << 60.0 << false << true;
    // Once being brought back, or past the start's first rounds: until it is within half a frame
    // of the middle.
    QTest::newRow("being brought back, 50 ms behind at 30 fps") << -0.05 << 30.0 << true << true;
    QTest::newRow("being brought back, 20 ms behind at 30 fps") << -0.02 << 30.0 << true << true;
    QTest::newRow("being brought back, within half a frame at 30 fps") << -0.015 << 30.0 << true << false;
    QTest::newRow("being brought back, 10 ms behind at 60 fps") << -0.01 << 60.0 << true << true;
    QTest::newRow("being brought back, rate not known, 3 ms") << 0.003 << 0.0 << true << false;
    QTest::newRow("being brought back, rate not known, 5 ms") << 0.005 << 0.0 << true << true;
}

void LinkTimeTest::recoveryLeavesWhatTheCatchUpMakesUp()
{
    QFETCH(double, off);
    QFETCH(double, framesPerSecond);
    QFETCH(bool, closely);
    QFETCH(bool, recovers);
    QCOMPARE(players::link::recovers(off, framesPerSecond, closely), recovers);
}

void LinkTimeTest::recoveryCourse_data()
{
    QTest::addColumn<double>("makeUp"); // seconds: behind above 0
    QTest::addColumn<double>("within"); // the course is back at 1 by then
    // 0.7 s in about a second: faster to twice the speed as the picture's pace lets it, held there,
    // and back. Ahead, a pane is at most half as fast, so it takes longer.
    QTest::newRow("0.7 s behind") << 0.7 << 1.1;
    QTest::newRow("0.3 s behind") << 0.3 << 0.75;
    QTest::newRow("a frame at 60 fps behind") << 1.0 / 60 << 0.25;
    QTest::newRow("50 ms ahead") << -0.05 << 0.5;
    QTest::newRow("0.7 s ahead") << -0.7 << 1.8;
    QTest::newRow("a second behind") << 1.0 << 1.45;
}

// A course run step by step, as the link runs it: it makes up what it was given, never goes the other
// way first, stays within the fastest and slowest recovery, and changes the speed no faster than
// keeps the picture's pace (mpv's picture moves back or on by the sound's lag times each step of the
// speed) within the slowest and fastest.
void LinkTimeTest::recoveryCourse()
{
    using namespace players::link;
    QFETCH(double, makeUp);
    QFETCH(double, within);
    constexpr double step = kRecoveryStepMs / 1000.0;
    double left = makeUp, trim = 1.0, made = 0.0, seconds = 0.0;
    double slowestPace = 10.0, fastestPace = 0.0;
    for (;;) {
        const double next = recoveryStep(left, trim, step);
        if (std::abs(next - 1.0) < 1e-9 && std::abs(left) < kRecoveredWithinSeconds)
            break;
        QVERIFY2(seconds < 5.0, "the course does not end");
        QVERIFY(next >= kSlowestRecovery - 1e-9 && next <= kFastestRecovery + 1e-9);
        QVERIFY2(makeUp > 0 ? next >= 1.0 : next <= 1.0, qPrintable(QString::number(next)));
        const double picture = made - kTrimShowsAfterSeconds * (trim - 1.0);
        trim = next;
        made += (trim - 1.0) * step;
        left -= (trim - 1.0) * step;
        seconds += step;
        const double pace = 1.0 + (made - kTrimShowsAfterSeconds * (trim - 1.0) - picture) / step;
        slowestPace = std::min(slowestPace, pace);
        fastestPace = std::max(fastestPace, pace);
    }
    QVERIFY2(std::abs(made - makeUp) < kRecoveredWithinSeconds, qPrintable(QString::number(made)));
    QVERIFY2(seconds <= within, qPrintable(QString::number(seconds)));
    // Euler's steps of a course planned as a smooth one: a few hundredths over at most.
    QVERIFY2(slowestPace > kSlowestPicturePace - 0.05 && fastestPace < kFastestPicturePace + 0.05,
             qPrintable(QStringLiteral("%1 to %2").arg(slowestPace).arg(fastestPace)));
    // Coming back from twice the speed makes up what recoveryStopping() says.
    QVERIFY(std::abs(recoveryStopping(1.0)) < 1e-12);
    QVERIFY(recoveryStopping(2.0) > 0.1 && recoveryStopping(0.5) < -0.1);
}

void LinkTimeTest::middleOfTheReadings()
{
    QCOMPARE(players::link::median({}), 0.0);
    QCOMPARE(players::link::median({3.0}), 3.0);
    QCOMPARE(players::link::median({5.0, 1.0, 3.0}), 3.0);
    // One pane far behind or far ahead takes the middle no further than the others reach.
    QCOMPARE(players::link::median({10.0, 10.2, 10.2, 2.0}), 10.1);
    QCOMPARE(players::link::median({10.0, 10.2, 10.2, 20.0}), 10.2);
}

void LinkTimeTest::catchUpMovesOnThePicturesBehind_data()
{
    QTest::addColumn<std::vector<double>>("ahead");
    QTest::addColumn<std::vector<double>>("shortest"); // each pane's shortest catch-up
    QTest::addColumn<std::vector<double>>("by");
    const double halfAFrameAt30 = 0.5 / 30, halfAFrameAt60 = 0.5 / 60;
    QTest::newRow("one pane 60 ms behind") << std::vector<double>{0.30, 0.30, 0.24, 0.30}
                                            << std::vector<double>(4, halfAFrameAt30)
                                            << std::vector<double>{0, 0, 0.06, 0};
    QTest::newRow("within half a frame: left to the trims") << std::vector<double>{0.30, 0.29, 0.30}
                                                            << std::vector<double>(3, halfAFrameAt30)
                                                            << std::vector<double>{0, 0, 0};
    QTest::newRow("half a frame is finer at 60 fps")
        << std::vector<double>{0.30, 0.29, 0.30} << std::vector<double>{halfAFrameAt30, halfAFrameAt60, halfAFrameAt30}
        << std::vector<double>{0, 0.01, 0};
    QTest::newRow("a few milliseconds, where that is the shortest") << std::vector<double>{1.0, 0.995, 0.999}
                                                                    << std::vector<double>(3, 0.004)
                                                                    << std::vector<double>{0, 0.005, 0};
    QTest::newRow("too far behind for a catch-up") << std::vector<double>{0.5, 0.3, 0.45}
                                                   << std::vector<double>(3, halfAFrameAt30)
                                                   << std::vector<double>{0, 0, 0.05};
    QTest::newRow("one pane alone") << std::vector<double>{0.3} << std::vector<double>{0.004}
                                    << std::vector<double>{0};
}

void LinkTimeTest::catchUpMovesOnThePicturesBehind()
{
    QFETCH(std::vector<double>, ahead);
    QFETCH(std::vector<double>, shortest);
    QFETCH(std::vector<double>, by);
    const std::vector<double> got = players::link::catchUps(ahead, shortest);
    QCOMPARE(got.size(), by.size());
    for (std::size_t i = 0; i < by.size(); ++i)
        QVERIFY2(near(got[i], by[i]), qPrintable(QStringLiteral("pane %1: %2").arg(i + 1).arg(got[i])));
}

QTEST_GUILESS_MAIN(LinkTimeTest)
#include "tst_linktime.moc"
