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
    QVERIFY(std::abs((nudge->trim - 1.0) * rate * nudge->milliseconds / 1000.0 / 2.0 - by) < 1e-9);
    QVERIFY(nudge->trim <= kFastestRecovery + 1e-9 && nudge->trim >= kSlowestRecovery - 1e-9);
    QVERIFY(nudge->milliseconds >= kShortestNudgeSeconds * 1000 && nudge->milliseconds <= kLongestNudgeSeconds * 1000);
}

void LinkTimingTest::aNudgeEndedLateIsTakenBack_data()
{
    QTest::addColumn<double>("by");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QList<int>>("late"); // milliseconds each step comes after its time, in turn
    QTest::newRow("a frame on, every step on time") << 1.0 / 30 << 1.0 << QList<int>{0};
    QTest::newRow("a frame back, every step on time") << -1.0 / 30 << 1.0 << QList<int>{0};
    QTest::newRow("a frame on, steps 5 ms late") << 1.0 / 30 << 1.0 << QList<int>{5};
    QTest::newRow("a frame back, one step 60 ms late") << -1.0 / 30 << 1.0 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 60, 0};
    QTest::newRow("a frame on at 2x, steps late by turns") << 1.0 / 25 << 2.0 << QList<int>{0, 15, 3, 40};
    QTest::newRow("a frame at a quarter speed, the last steps late") << 1.0 / 25 << 0.25 << QList<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 30};
    QTest::newRow("a second on") << 1.0 << 1.0 << QList<int>{0, 7};
    QTest::newRow("one millisecond") << 0.001 << 1.0 << QList<int>{0};
}

// Stepped on every kNudgeStepMs, with steps that come late as a busy window's turns do: the trim
// rises and falls by small steps, stays within a recovery's trims, and the pane lands as far on as
// asked, within 10 microseconds, soon after the nudge's time.
void LinkTimingTest::aNudgeEndedLateIsTakenBack()
{
    using namespace players::link;
    QFETCH(double, by);
    QFETCH(double, rate);
    QFETCH(QList<int>, late);
    const std::optional<NudgeTrim> nudge = nudgeTrim(by, rate);
    QVERIFY(nudge && nudge->milliseconds > 0);
    NudgeRun run;
    run.nudge = *nudge;
    run.by = by;
    run.rate = rate;
    run.started = run.lastAt = 100.0;
    const double step = kNudgeStepMs / 1000.0;
    double now = run.started, before = 1.0, widestStep = 0.0;
    int steps = 0;
    const bool onTime = late == QList<int>{0};
    const double length = nudge->milliseconds / 1000.0;
    while (const std::optional<double> trim = nextNudgeTrim(run, now, step)) {
        QVERIFY(*trim >= kSlowestRecovery - 1e-12 && *trim <= kFastestRecovery + 1e-12);
        // On time, what has been made up keeps to the triangle's course: a quarter of the way by a
        // quarter of its time, half by half.
        if (onTime && now - run.started <= length) {
            const double u = (now - run.started) / length;
            const double share = u <= 0.5 ? 2.0 * u * u : 1.0 - 2.0 * (1.0 - u) * (1.0 - u);
            QVERIFY2(std::abs(run.done - by * share) < 1e-9, qPrintable(QString::number(u)));
        }
        if (now - run.started < nudge->milliseconds / 1000.0 - step)
            widestStep = std::max(widestStep, std::abs(*trim - before));
        before = *trim;
        now += step + late.at(steps % late.size()) / 1000.0;
        QVERIFY(++steps < 1000);
    }
    QCOMPARE(run.trim, 1.0);
    QVERIFY2(std::abs(run.done - by) < 1e-5, qPrintable(QString::number((run.done - by) * 1000, 'f', 4)));
    QVERIFY(now - run.started <= nudge->milliseconds / 1000.0 + 0.2);
    // In steps: the triangle's peak over a tenth of its way up, at least, on time (a late step's
    // next one makes up more).
    if (onTime)
        QVERIFY2(widestStep <= std::abs(nudge->trim - 1.0) / 8.0, qPrintable(QString::number(widestStep)));
}

void LinkTimingTest::typedOffsetToTheMillisecond()
{
    QCOMPARE(players::link::toMillisecond(1.2504), 1.25);
    QCOMPARE(players::link::toMillisecond(-0.0096), -0.01);
    QCOMPARE(players::link::toMillisecond(0.0), 0.0);
    // Nothing to move, nothing done.
    QCOMPARE(*players::link::nudgeTrim(0.0, 1.0), (NudgeTrim{1.0, 0}));
    QVERIFY(!players::link::nudgeTrim(0.1, 0.0));
    // A run with no rate or no step to go by does nothing more.
    players::link::NudgeRun still;
    still.nudge = *players::link::nudgeTrim(0.1, 1.0);
    still.by = 0.1;
    still.rate = 0.0;
    QVERIFY(!players::link::nextNudgeTrim(still, 0.0, 0.02));
    still.rate = 1.0;
    QVERIFY(!players::link::nextNudgeTrim(still, 0.0, 0.0));
    QCOMPARE(still.trim, 1.0);
}

QTEST_APPLESS_MAIN(LinkTimingTest)
#include "tst_linktiming.moc"
