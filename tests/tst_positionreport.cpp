// When the pane's position is brought up to the time mpv told: each row plays a script on the
// test's own clock (support/virtualclock.h) and reads when the position was shown.
#include "engine/mpv/positionreport.h"
#include "support/virtualclock.h"

#include <QtTest>

using players::PositionReport;
using testing::VirtualClock;

// Plays each row's script against a PositionReport whose callback notes the virtual clock's time,
// then compares the notes with the row's list. Only the "wait" steps run the clock on; "moves",
// "stands" and "told" act at the instant reached, so a time in the list comes either from a beat
// during a wait or from a "told" while standing.
class PositionReportTest : public QObject {
    Q_OBJECT

private slots:
    void shownOnABeatWhileMovingAndAtOnceWhileStanding_data();
    void shownOnABeatWhileMovingAndAtOnceWhileStanding();
};

void PositionReportTest::shownOnABeatWhileMovingAndAtOnceWhileStanding_data()
{
    // Each step: "wait N" (ms on the clock), "moves", "stands", "told".
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QList<qint64>>("shown"); // ms from the start

    QTest::newRow("moving: every 100 ms") << QStringList{"moves", "wait 350"} << QList<qint64>{100, 200, 300};
    // Told at 50 ms, shown at 100: the script ends at 110, so an extra showing at 50 would
    // lengthen the list.
    QTest::newRow("moving: a time told waits for the beat")
        << QStringList{"moves", "wait 50", "told", "wait 60"} << QList<qint64>{100};
    QTest::newRow("standing: each time told at once")
        << QStringList{"told", "wait 30", "told", "wait 300"} << QList<qint64>{0, 30};
    // Were the beat begun afresh at 50 ms, it would fall at 150, past the script's end at 110, and
    // the list would be empty.
    QTest::newRow("moving again keeps the beat's time")
        << QStringList{"moves", "wait 50", "moves", "wait 60"} << QList<qint64>{100};
    QTest::newRow("standing: no beat after") << QStringList{"moves", "wait 150", "stands", "wait 300"}
                                             << QList<qint64>{100};
    QTest::newRow("standing after moving: told at once")
        << QStringList{"moves", "wait 150", "stands", "told"} << QList<qint64>{100, 150};
    // Moving starts at 30 ms, so the beat falls at 130; the next, at 230, lies past the end at
    // 180.
    QTest::newRow("moving after standing: a new beat from then")
        << QStringList{"stands", "wait 30", "moves", "wait 150"} << QList<qint64>{130};
}

void PositionReportTest::shownOnABeatWhileMovingAndAtOnceWhileStanding()
{
    QFETCH(QStringList, script);
    VirtualClock &clock = VirtualClock::instance();
    // The clock is one instance shared by the rows, so times count from where this row found it.
    const qint64 begun = clock.now();
    QList<qint64> shown;
    PositionReport report([&] { shown << clock.now() - begun; });
    for (const QString &step : script) {
        if (step == "moves") {
            report.setMoving(true);
            QVERIFY(report.isMoving());
        } else if (step == "stands") {
            report.setMoving(false);
            QVERIFY(!report.isMoving());
        } else if (step == "told") {
            report.told();
        } else {
            // Any step not named above is taken as a wait, its milliseconds after the first space;
            // a new kind of step needs its own branch before this one.
            clock.runFor(step.section(' ', 1).toLongLong());
        }
    }
    QTEST(shown, "shown");
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(PositionReportTest)
#include "tst_positionreport.moc"
