// The link's arithmetic for offsets and time scales, from tables: where a pane on a time scale
// plays at a common time and back, and the trim that brings a playing pane to a nudged offset.
#include "link/linktiming.h"
#include "link/thresholds.h"

#include <QtTest>

#include <cmath>

using players::link::NudgeTrim;

class LinkTimingTest : public QObject {
    Q_OBJECT

private slots:
    void scaledTargetAndBack_data();
    void scaledTargetAndBack();
    void nudgeTrimMovesThePaneAsFarAsAsked_data();
    void nudgeTrimMovesThePaneAsFarAsAsked();
    void aNudgeEndedLateIsTakenBack_data();
    void aNudgeEndedLateIsTakenBack();
    void typedOffsetToTheMillisecond();
};

void LinkTimingTest::scaledTargetAndBack_data()
{
    QTest::addColumn<double>("common");
    QTest::addColumn<double>("offset");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("target");
    QTest::newRow("no scale: the offset alone") << 2.0 << 1.5 << 1.0 << 3.5;
    QTest::newRow("no scale, behind") << 2.0 << -3.0 << 1.0 << -1.0;
    QTest::newRow("25/24: a minute is 62.5 s of it") << 60.0 << 0.0 << 25.0 / 24 << 62.5;
    QTest::newRow("24/25 with an offset") << 25.0 << 1.0 << 24.0 / 25 << 25.0;
    QTest::newRow("30000/1001 against 30: 1001 s is 1000") << 1001.0 << 0.0 << 1000.0 / 1001 << 1000.0;
}

void LinkTimingTest::scaledTargetAndBack()
{
    QFETCH(double, common);
    QFETCH(double, offset);
    QFETCH(double, scale);
    QFETCH(double, target);
    QVERIFY(std::abs(players::link::scaledTarget(common, offset, scale) - target) < 1e-9);
    QVERIFY(std::abs(players::link::commonTimeOf(target, offset, scale) - common) < 1e-9);
}

void LinkTimingTest::nudgeTrimMovesThePaneAsFarAsAsked_data()
{
    QTest::addColumn<double>("by");
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("trimmed"); // false: sought instead
    QTest::newRow("one frame on at 30") << 1.0 / 30 << 1.0 << true;
    QTest::newRow("one frame back at 60") << -1.0 / 60 << 1.0 << true;
    QTest::newRow("one millisecond") << 0.001 << 1.0 << true;
    QTest::newRow("one frame at a quarter speed") << 1.0 / 25 << 0.25 << true;
    QTest::newRow("one frame at twice the speed") << -1.0 / 25 << 2.0 << true;
    QTest::newRow("half a second on") << 0.5 << 1.0 << true;
    QTest::newRow("a second on, at the fastest") << 1.0 << 1.0 << true;
    QTest::newRow("half a second back, at the slowest") << -0.5 << 1.0 << true;
    QTest::newRow("a second back is sought") << -1.0 << 1.0 << false;
    QTest::newRow("two seconds on is sought") << 2.0 << 1.0 << false;
    QTest::newRow("half a second at a quarter speed is sought") << 0.5 << 0.25 << false;
}

void LinkTimingTest::nudgeTrimMovesThePaneAsFarAsAsked()
{
    using namespace players::link;
    QFETCH(double, by);
    QFETCH(double, rate);
    QFETCH(bool, trimmed);
    const std::optional<NudgeTrim> nudge = nudgeTrim(by, rate);
    QCOMPARE(nudge.has_value(), trimmed);
    if (!nudge)
        return;
    // As far as asked, in its clip's seconds, within the trims a recovery may use, and no longer
    // than the longest; never in less than the shortest, so that no move is abrupt.
    QVERIFY(std::abs((nudge->trim - 1.0) * rate * nudge->milliseconds / 1000.0 - by) < 1e-9);
    QVERIFY(nudge->trim <= kFastestRecovery + 1e-9 && nudge->trim >= kSlowestRecovery - 1e-9);
    QVERIFY(nudge->milliseconds >= kShortestNudgeSeconds * 1000 && nudge->milliseconds <= kLongestNudgeSeconds * 1000);
}

void LinkTimingTest::aNudgeEndedLateIsTakenBack_data()
{
    QTest::addColumn<double>("trim");
    QTest::addColumn<double>("late");
    QTest::addColumn<int>("milliseconds"); // of the trim that takes it back; 0: none
    QTest::newRow("on, 60 ms late") << 4.0 / 3 << 0.06 << 120;
    QTest::newRow("back, 30 ms late") << 2.0 / 3 << 0.03 << 60;
    QTest::newRow("the fastest, 10 ms late") << 2.0 << 0.01 << 20;
    QTest::newRow("on time") << 4.0 / 3 << 0.0 << 0;
    QTest::newRow("under a millisecond late") << 4.0 / 3 << 0.0004 << 0;
    QTest::newRow("early") << 4.0 / 3 << -0.01 << 0;
}

// What the trim made up while it ran on is made up the other way, within the trims a recovery uses.
void LinkTimingTest::aNudgeEndedLateIsTakenBack()
{
    QFETCH(double, trim);
    QFETCH(double, late);
    const NudgeTrim nudge{trim, 100};
    const NudgeTrim back = players::link::nudgeTakenBack(nudge, late);
    QTEST(back.milliseconds, "milliseconds");
    if (back.milliseconds == 0)
        return;
    QVERIFY(std::abs((trim - 1.0) * late + (back.trim - 1.0) * back.milliseconds / 1000.0) < 1e-9);
    QVERIFY(back.trim >= players::link::kSlowestRecovery && back.trim <= players::link::kFastestRecovery);
}

void LinkTimingTest::typedOffsetToTheMillisecond()
{
    QCOMPARE(players::link::toMillisecond(1.2504), 1.25);
    QCOMPARE(players::link::toMillisecond(-0.0096), -0.01);
    QCOMPARE(players::link::toMillisecond(0.0), 0.0);
    // Nothing to move, nothing done.
    QCOMPARE(*players::link::nudgeTrim(0.0, 1.0), (NudgeTrim{1.0, 0}));
    QVERIFY(!players::link::nudgeTrim(0.1, 0.0));
}

QTEST_APPLESS_MAIN(LinkTimingTest)
#include "tst_linktiming.moc"
