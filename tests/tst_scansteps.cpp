// A linked scan's steps on the test's own clock (support/virtualclock.h): when each step is sent,
// where it goes, and that the next waits for the last to be shown in every pane.
#include "link/scansteps.h"
#include "support/virtualclock.h"

#include <QtTest>

using players::link::ScanSteps;
using testing::VirtualClock;

class ScanStepsTest : public QObject {
    Q_OBJECT

private slots:
    void eachStepGoesAsFarAsTheFactorTakesItsTime_data();
    void eachStepGoesAsFarAsTheFactorTakesItsTime();
    void stepsKeepTheScansPaceHoweverLongOneTakesToShow_data();
    void stepsKeepTheScansPaceHoweverLongOneTakesToShow();
    void noStepAfterTheScanEnds();
};

void ScanStepsTest::eachStepGoesAsFarAsTheFactorTakesItsTime_data()
{
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("factor");
    QTest::addColumn<double>("elapsed");
    QTest::addColumn<double>("to");
    QTest::newRow("on at five times, a step's time") << 10.0 << 5.0 << 0.2 << 11.0;
    QTest::newRow("back at five times, a step's time") << 10.0 << -5.0 << 0.2 << 9.0;
    QTest::newRow("back, a step that took 0.6 s to show") << 10.0 << -5.0 << 0.6 << 7.0;
    QTest::newRow("no time gone: where it was") << 10.0 << 5.0 << 0.0 << 10.0;
    QTest::newRow("a clock gone back counts no time") << 10.0 << 5.0 << -0.1 << 10.0;
}

void ScanStepsTest::eachStepGoesAsFarAsTheFactorTakesItsTime()
{
    QFETCH(double, from);
    QFETCH(double, factor);
    QFETCH(double, elapsed);
    QFETCH(double, to);
    QCOMPARE(ScanSteps::stepFrom(from, factor, elapsed), to);
}

void ScanStepsTest::stepsKeepTheScansPaceHoweverLongOneTakesToShow_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<QList<int>>("showsAfter"); // how long each step takes to be shown, in ms
    QTest::addColumn<QList<qint64>>("sentAt");  // when each step was sent, in ms
    QTest::addColumn<QList<double>>("to");      // where each went, from 10 s
    QTest::newRow("shown at once: a step every 0.2 s")
        << 5.0 << QList<int>{0, 0, 0, 0} << QList<qint64>{0, 200, 400, 600} << QList<double>{11.0, 12.0, 13.0, 14.0};
    QTest::newRow("shown within the step's time: every 0.2 s")
        << -5.0 << QList<int>{150, 199, 50, 0} << QList<qint64>{0, 200, 400, 600} << QList<double>{9.0, 8.0, 7.0, 6.0};
    // The sparse clip decodes 0.6 s for one step: the next goes three seconds, at once.
    QTest::newRow("a slow step: the next goes as far as the time it took")
        << -5.0 << QList<int>{600, 0, 0, 0} << QList<qint64>{0, 600, 800, 1000} << QList<double>{9.0, 6.0, 5.0, 4.0};
}

void ScanStepsTest::stepsKeepTheScansPaceHoweverLongOneTakesToShow()
{
    QFETCH(double, factor);
    QFETCH(QList<int>, showsAfter);
    VirtualClock &clock = VirtualClock::instance();
    const qint64 begun = clock.now();
    QList<qint64> sentAt;
    QList<double> went;
    ScanSteps *steps = nullptr;
    ScanSteps scan({[&clock] { return double(clock.now()) / 1000.0; },
                    [&](double common) {
                        sentAt << clock.now() - begun;
                        went << common;
                        // Every pane shows it that long after.
                        if (sentAt.size() <= showsAfter.size())
                            QTimer::singleShot(showsAfter.at(sentAt.size() - 1), [&steps] { steps->shown(); });
                    }});
    steps = &scan;
    scan.start(factor, 10.0);
    for (int waited = 0; sentAt.size() < showsAfter.size() && waited < 5000; waited += 10)
        clock.runFor(10);
    scan.stop();
    QTEST(sentAt, "sentAt");
    QFETCH(QList<double>, to);
    QCOMPARE(went.size(), to.size());
    for (qsizetype i = 0; i < to.size(); ++i)
        QVERIFY2(qAbs(went.at(i) - to.at(i)) < 1e-9, qPrintable(QStringLiteral("step %1 went to %2").arg(i).arg(went.at(i))));
}

void ScanStepsTest::noStepAfterTheScanEnds()
{
    VirtualClock &clock = VirtualClock::instance();
    int sent = 0;
    bool shownAtOnce = true;
    ScanSteps *steps = nullptr;
    ScanSteps scan({[&clock] { return double(clock.now()) / 1000.0; }, [&](double) {
                        ++sent;
                        if (shownAtOnce)
                            QTimer::singleShot(0, [&steps] { steps->shown(); });
                    }});
    steps = &scan;
    // A factor of 0 is no scan.
    scan.start(0.0, 10.0);
    QVERIFY(!scan.isRunning());
    clock.runFor(450);
    QCOMPARE(sent, 0);
    scan.start(-5.0, 10.0);
    QVERIFY(scan.awaitsShowing());
    clock.runFor(450); // steps at 0, 200 and 400 ms, each shown at once
    QCOMPARE(sent, 3);
    QVERIFY(!scan.awaitsShowing());
    QVERIFY(scan.isRunning());
    scan.stop();
    QVERIFY(!scan.isRunning());
    QVERIFY(!scan.awaitsShowing());
    clock.runFor(1000);
    QCOMPARE(sent, 3);
    // A step shown after the end sends none either.
    scan.shown();
    clock.runFor(1000);
    QCOMPARE(sent, 3);
    // Ended with a step due and started again at once: the step due before is not sent.
    clock.runFor(50); // the last shown 50 ms ago: the next was due at 200 ms
    scan.start(5.0, 10.0);
    QCOMPARE(sent, 4);
    clock.runFor(10); // shown, the next due 200 ms after the restart
    scan.stop();
    scan.start(5.0, 10.0);
    QCOMPARE(sent, 5);
    clock.runFor(190);
    QCOMPARE(sent, 5);
    clock.runFor(20);
    QCOMPARE(sent, 6);
    // Ended with a step due, and started again with its first step slow to show: none is sent
    // before that one is shown.
    clock.runFor(10);
    scan.stop();
    shownAtOnce = false;
    scan.start(5.0, 10.0);
    QCOMPARE(sent, 7);
    clock.runFor(1000);
    QCOMPARE(sent, 7);
    scan.shown();
    clock.runFor(1);
    QCOMPARE(sent, 8); // at once: the time since the step before has passed
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(ScanStepsTest)
#include "tst_scansteps.moc"
