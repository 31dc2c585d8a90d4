// Where each step of a rewind takes the picture, when the steps come, and where the rewind ends:
// the steps run on the test's own clock (support/virtualclock.h).
#include "engine/mpv/rewind.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <optional>

using players::Rewind;
using testing::VirtualClock;

// Checks a rewind in two halves: the static stepFrom() for where a step lands, and a Rewind run on
// the virtual clock for when its steps come. The second half feeds it one factor a second through
// follow() and notes the time at each callback. Declaring the metatype lets std::optional<double>
// serve as a column of test data.
Q_DECLARE_METATYPE(std::optional<double>)

class RewindTest : public QObject {
    Q_OBJECT

private slots:
    void eachStepGoesBackByTheFactorsTime_data();
    void eachStepGoesBackByTheFactorsTime();
    void stepsComeWhileItRewinds_data();
    void stepsComeWhileItRewinds();
};

void RewindTest::eachStepGoesBackByTheFactorsTime_data()
{
    QTest::addColumn<double>("at");
    QTest::addColumn<double>("factor");
    // Empty where no step is left to take and the rewind ends.
    QTest::addColumn<std::optional<double>>("to");

    // A step covers 0.2 s times the factor: 0.2 * 2 = 0.4, so 10 goes to 9.6.
    QTest::newRow("twice as fast: 0.4 s a step") << 10.0 << -2.0 << std::optional<double>{9.6};
    QTest::newRow("eight times: 1.6 s a step") << 10.0 << -8.0 << std::optional<double>{8.4};
    QTest::newRow("a step short of the start") << 0.5 << -2.0 << std::optional<double>{0.1};
    // 0.4 - 0.4 lands on 0, which already counts as the end, while the 0.1 left in the row above
    // is still a step.
    QTest::newRow("a step onto the start ends it") << 0.4 << -2.0 << std::optional<double>{};
    QTest::newRow("a step past the start ends it") << 0.3 << -2.0 << std::optional<double>{};
    QTest::newRow("at the start it ends") << 0.0 << -1.0 << std::optional<double>{};
}

void RewindTest::eachStepGoesBackByTheFactorsTime()
{
    QFETCH(double, at);
    QFETCH(double, factor);
    QFETCH(std::optional<double>, to);
    const std::optional<double> step = Rewind::stepFrom(at, factor);
    // A mismatch returns from the test here, so the step read below holds a value whenever one is
    // expected.
    QCOMPARE(step.has_value(), to.has_value());
    if (to)
        QVERIFY2(qAbs(*step - *to) < 1e-9, qPrintable(QString::number(*step)));
}

void RewindTest::stepsComeWhileItRewinds_data()
{
    QTest::addColumn<QList<double>>("factors"); // the scan's factor, one each second
    QTest::addColumn<QList<qint64>>("steps");   // when steps came, in ms

    // The step due at 1000 ms counts: the clock's run takes in what falls due at its very end.
    QTest::newRow("a rewind: every 0.2 s") << QList<double>{-2.0} << QList<qint64>{200, 400, 600, 800, 1000};
    QTest::newRow("a fast forward: none") << QList<double>{4.0} << QList<qint64>{};
    QTest::newRow("no scan: none") << QList<double>{0.0} << QList<qint64>{};
    // The factor 0 comes at 1000 ms, just after the fifth step; the second that follows adds none.
    QTest::newRow("a rewind ended: none after") << QList<double>{-2.0, 0.0} << QList<qint64>{200, 400, 600, 800, 1000};
    QTest::newRow("a rewind turned to a fast forward: none after")
        << QList<double>{-4.0, 2.0} << QList<qint64>{200, 400, 600, 800, 1000};
    // The rewind begins at 1000 ms, and its first step comes a full 0.2 s later, not at once.
    QTest::newRow("a fast forward turned to a rewind: from then on")
        << QList<double>{2.0, -2.0} << QList<qint64>{1200, 1400, 1600, 1800, 2000};
}

void RewindTest::stepsComeWhileItRewinds()
{
    QFETCH(QList<double>, factors);
    VirtualClock &clock = VirtualClock::instance();
    const qint64 begun = clock.now();
    QList<qint64> steps;
    Rewind rewind([&] { steps << clock.now() - begun; });
    for (const double factor : factors) {
        rewind.follow(factor);
        // Asked before the clock runs on: follow() takes effect at once, and a factor of 0 stops
        // the steps as a positive one does.
        QCOMPARE(rewind.isRunning(), factor < 0.0);
        clock.runFor(1000);
    }
    QTEST(steps, "steps");
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(RewindTest)
#include "tst_rewind.moc"
