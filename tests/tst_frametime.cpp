// A pane's time to the frame, from tables: how it is shown in each form, how a typed time is read
// back to the frame it names, the speeds stepped through, and a loop's span as it is set.
#include "pane/frametime.h"

#include <QtTest>

#include <cmath>

using namespace players::frametime;

Q_DECLARE_METATYPE(TimeFormat)

class FrameTimeTest : public QObject {
    Q_OBJECT

private slots:
    void shownInEachForm_data();
    void shownInEachForm();
    void typedTimeLandsOnTheFrame_data();
    void typedTimeLandsOnTheFrame();
    void whatIShowIsReadBack_data();
    void whatIShowIsReadBack();
    void speedsStepAndAreNamed_data();
    void speedsStepAndAreNamed();
    void loopSpanAsItIsSet();
};

void FrameTimeTest::shownInEachForm_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("fps");
    QTest::addColumn<TimeFormat>("format");
    QTest::addColumn<QString>("shown");
    QTest::newRow("clock") << 83.49 << 25.0 << TimeFormat::Clock << "1:23";
    QTest::newRow("clock past the hour") << 3723.0 << 25.0 << TimeFormat::Clock << "1:02:03";
    QTest::newRow("an hour exactly") << 3600.0 << 25.0 << TimeFormat::Clock << "1:00:00";
    QTest::newRow("clock and frame at 25") << 83.49 << 25.0 << TimeFormat::ClockAndFrame << "0:01:23.12";
    QTest::newRow("a hair before a frame is that frame") << 83.4795 << 25.0 << TimeFormat::ClockAndFrame << "0:01:23.12";
    QTest::newRow("first frame") << 0.0 << 30.0 << TimeFormat::ClockAndFrame << "0:00:00.00";
    QTest::newRow("last frame of a second at 30") << 1.99 << 30.0 << TimeFormat::ClockAndFrame << "0:00:01.29";
    QTest::newRow("29.97: frame 30 begins second 1") << 30 / (30000.0 / 1001) << 30000.0 / 1001
                                                     << TimeFormat::ClockAndFrame << "0:00:01.00";
    QTest::newRow("29.97: frame 29 is still second 0") << 29.5 / (30000.0 / 1001) << 30000.0 / 1001
                                                       << TimeFormat::ClockAndFrame << "0:00:00.29";
    QTest::newRow("120 fps: three digits") << 1.5 << 120.0 << TimeFormat::ClockAndFrame << "0:00:01.060";
    QTest::newRow("frame number") << 83.49 << 25.0 << TimeFormat::FrameNumber << "2087";
    QTest::newRow("frame number at 60") << 2.5 << 60.0 << TimeFormat::FrameNumber << "150";
    QTest::newRow("rate not known: the clock") << 83.49 << 0.0 << TimeFormat::FrameNumber << "1:23";
    QTest::newRow("before the start") << -0.2 << 25.0 << TimeFormat::FrameNumber << "0";
}

void FrameTimeTest::shownInEachForm()
{
    QFETCH(double, seconds);
    QFETCH(double, fps);
    QFETCH(TimeFormat, format);
    QFETCH(QString, shown);
    QCOMPARE(formatTime(seconds, fps, format), shown);
    // No frame to count in a clip whose rate is not known.
    QCOMPARE(frameAt(seconds, 0.0), -1LL);
}

void FrameTimeTest::typedTimeLandsOnTheFrame_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("frame"); // the frame it lands on; -1: not read
    QTest::newRow("clock and frame") << "0:01:23.12" << 25.0 << 2087;
    QTest::newRow("without the hours") << "1:23.12" << 25.0 << 2087;
    QTest::newRow("clock alone") << "1:23" << 25.0 << 2075;
    QTest::newRow("hours, minutes, seconds") << "1:02:03" << 30.0 << 3723 * 30;
    QTest::newRow("frame number") << "2087" << 25.0 << 2087;
    QTest::newRow("spaces round it") << "  150 " << 60.0 << 150;
    QTest::newRow("seconds with a point") << "83.5" << 25.0 << 2087;
    QTest::newRow("seconds with an s") << "83 s" << 25.0 << 2075;
    QTest::newRow("under a second") << "0.5" << 25.0 << 12;
    QTest::newRow("a frame the rate has not") << "0:00:01.25" << 25.0 << -1;
    QTest::newRow("29.97: the second's last frame") << "0:00:01.29" << 30000.0 / 1001 << 59;
    QTest::newRow("29.97: one past it") << "0:00:01.30" << 30000.0 / 1001 << -1;
    QTest::newRow("60 seconds is not a second") << "1:60" << 25.0 << -1;
    QTest::newRow("60 minutes past an hour") << "1:60:00" << 25.0 << -1;
    QTest::newRow("frame number without a rate") << "2087" << 0.0 << -1;
    QTest::newRow("frame within a second without a rate") << "1:23.12" << 0.0 << -1;
    QTest::newRow("negative") << "-3" << 25.0 << -1;
    QTest::newRow("words") << "soon" << 25.0 << -1;
    QTest::newRow("empty") << "" << 25.0 << -1;
    QTest::newRow("too many digits") << "99999999999999999999" << 25.0 << -1;
}

void FrameTimeTest::typedTimeLandsOnTheFrame()
{
    QFETCH(QString, typed);
    QFETCH(double, fps);
    QFETCH(int, frame);
    const std::optional<double> to = parseTime(typed, fps);
    QCOMPARE(to.has_value(), frame >= 0);
    if (!to)
        return;
    QCOMPARE(frameAt(*to, fps), frame);
    // Just after it begins, past a millisecond's rounding of its time, well before the next.
    const double into = *to - frame / fps;
    QVERIFY2(into > 0.0015 && into < 0.3 / fps, qPrintable(QString::number(into)));
}

void FrameTimeTest::whatIShowIsReadBack_data()
{
    QTest::addColumn<double>("fps");
    QTest::newRow("24") << 24.0;
    QTest::newRow("25") << 25.0;
    QTest::newRow("29.97") << 30000.0 / 1001;
    QTest::newRow("59.94") << 60000.0 / 1001;
    QTest::newRow("120") << 120.0;
}

// Every frame of a minute, shown in either form of the frame and typed back, names that frame.
void FrameTimeTest::whatIShowIsReadBack()
{
    QFETCH(double, fps);
    for (long long frame = 0; frame < (long long)(60 * fps); ++frame) {
        const double at = (frame + 0.3) / fps;
        for (TimeFormat format : {TimeFormat::ClockAndFrame, TimeFormat::FrameNumber}) {
            const QString shown = formatTime(at, fps, format);
            const std::optional<double> back = parseTime(shown, fps);
            QVERIFY2(back && frameAt(*back, fps) == frame, qPrintable(QStringLiteral("frame %1 shown as %2").arg(frame).arg(shown)));
        }
    }
}

void FrameTimeTest::speedsStepAndAreNamed_data()
{
    QTest::addColumn<double>("now");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("then");
    QTest::addColumn<QString>("name");
    QTest::newRow("normal, faster") << 1.0 << 1 << 1.25 << "1.25";
    QTest::newRow("normal, slower") << 1.0 << -1 << 0.75 << "3/4";
    QTest::newRow("to a half") << 0.75 << -1 << 0.5 << "1/2";
    QTest::newRow("slowest stays") << 0.25 << -1 << 0.25 << "1/4";
    QTest::newRow("fastest stays") << 2.0 << 1 << 2.0 << "2";
    QTest::newRow("between two, faster") << 1.1 << 1 << 1.25 << "1.25";
    QTest::newRow("between two, slower") << 1.1 << -1 << 1.0 << "1";
    QTest::newRow("1.5") << 1.25 << 1 << 1.5 << "1.5";
}

void FrameTimeTest::speedsStepAndAreNamed()
{
    QFETCH(double, now);
    QFETCH(int, steps);
    QFETCH(double, then);
    QFETCH(QString, name);
    QCOMPARE(stepSpeed(now, steps), then);
    QCOMPARE(speedName(then), name);
}

void FrameTimeTest::loopSpanAsItIsSet()
{
    const LoopSpan none;
    QVERIFY(!none.isSet());
    QVERIFY(!untilLoopEnd(none, 1.0, 1.0));
    // An end alone loops from the clip's start.
    QCOMPARE(withEnd(none, 4.0), (LoopSpan{0.0, 4.0}));
    // A start, then an end after it.
    const LoopSpan started = withStart(none, 2.0);
    QVERIFY(!started.isSet());
    const LoopSpan loop = withEnd(started, 5.0);
    QCOMPARE(loop, (LoopSpan{2.0, 5.0}));
    // An end set before the start: the loop runs between the two.
    QCOMPARE(withEnd(started, 1.0), (LoopSpan{1.0, 2.0}));
    // A start at or after the end drops the end.
    QVERIFY(!withStart(loop, 5.0).isSet());
    QCOMPARE(withStart(loop, 3.0), (LoopSpan{3.0, 5.0}));
    QCOMPARE(movedBy(loop, -0.5), (LoopSpan{1.5, 4.5}));
    // How long until the end comes, at the speed played; none at or past the end.
    QCOMPARE(*untilLoopEnd(loop, 4.0, 1.0), 1.0);
    QCOMPARE(*untilLoopEnd(loop, 4.0, 0.25), 4.0);
    QCOMPARE(*untilLoopEnd(loop, 1.0, 2.0), 2.0);
    QVERIFY(!untilLoopEnd(loop, 5.0, 1.0));
    QVERIFY(!untilLoopEnd(loop, 7.0, 1.0));
}

QTEST_APPLESS_MAIN(FrameTimeTest)
#include "tst_frametime.moc"
