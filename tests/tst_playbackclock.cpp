// When a pane showed its time 0, from the times mpv told while it played, and how far its
// picture may be moved on against its sound.
#include "engine/mpv/playbackclock.h"

#include <QtTest>

#include <cmath>

using players::PlaybackClock;

class PlaybackClockTest : public QObject {
    Q_OBJECT

private slots:
    void zeroShownAtTheThirdLeastOfRecentSamples_data();
    void zeroShownAtTheThirdLeastOfRecentSamples();
    void pictureLeadIsKeptToAFewFrames_data();
    void pictureLeadIsKeptToAFewFrames();
    void positionStandsWhereToldWhileNotMoving();
    void soundLagLeavesTheCatchUpsRoom();
};

void PlaybackClockTest::zeroShownAtTheThirdLeastOfRecentSamples_data()
{
    // Each sample: the steady clock's time when mpv told the position, at the pane's rate of 1
    // unless given; the position goes on 0.04 s a sample from 10 s.
    QTest::addColumn<QList<double>>("delays"); // how late each telling came, in seconds
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("known");
    QTest::addColumn<double>("zeroAt"); // with time 0 shown at 100 s on the steady clock

    QList<double> steady(20, 0.010);
    QTest::newRow("too few samples tell nothing") << QList<double>(19, 0.010) << 1.0 << false << 0.0;
    QTest::newRow("enough samples, each as late") << steady << 1.0 << true << 100.010;
    QList<double> twoEarly = steady;
    twoEarly[3] = 0.001;
    twoEarly[11] = 0.002;
    QTest::newRow("two early outliers move nothing") << twoEarly << 1.0 << true << 100.010;
    QList<double> threeEarly = twoEarly;
    threeEarly[15] = 0.004;
    QTest::newRow("three early ones are no outliers") << threeEarly << 1.0 << true << 100.004;
    QList<double> lateOnes = steady;
    lateOnes[0] = 0.050;
    lateOnes[7] = 0.080;
    QTest::newRow("late tellings are passed over") << lateOnes << 1.0 << true << 100.010;
    QList<double> oldEarly(3, 0.001);
    oldEarly += QList<double>(30, 0.010);
    QTest::newRow("samples older than the last 30 are dropped") << oldEarly << 1.0 << true << 100.010;
    QList<double> thirtiethEarly(31, 0.010); // the oldest of the last 30, and two since, come early
    thirtiethEarly[1] = 0.003;
    thirtiethEarly[10] = 0.001;
    thirtiethEarly[20] = 0.002;
    QTest::newRow("the last 30 samples count, all of them") << thirtiethEarly << 1.0 << true << 100.003;
    QTest::newRow("at half speed the position counts double") << steady << 0.5 << true << 100.010;
}

void PlaybackClockTest::zeroShownAtTheThirdLeastOfRecentSamples()
{
    QFETCH(QList<double>, delays);
    QFETCH(double, rate);
    QFETCH(double, zeroAt);
    PlaybackClock clock;
    for (qsizetype i = 0; i < delays.size(); ++i) {
        const double position = 10.0 + 0.04 * double(i);
        clock.setLatest(position);
        clock.sampleZero(100.0 + position / rate + delays.at(i), rate);
    }
    const std::optional<double> shown = clock.shownZeroAt();
    QTEST(shown.has_value(), "known");
    if (shown)
        QVERIFY2(std::abs(*shown - zeroAt) < 1e-9, qPrintable(QString::number(*shown, 'f', 6)));
    clock.forgetZero();
    QVERIFY(!clock.shownZeroAt());
}

void PlaybackClockTest::pictureLeadIsKeptToAFewFrames_data()
{
    QTest::addColumn<QList<double>>("catchUps");
    QTest::addColumn<QList<double>>("leads"); // the lead after each, or -1 where it is not moved

    QTest::newRow("one small catch-up") << QList<double>{0.02} << QList<double>{0.02};
    QTest::newRow("catch-ups add up") << QList<double>{0.02, 0.03} << QList<double>{0.02, 0.05};
    QTest::newRow("no more than 0.1 s in all") << QList<double>{0.06, 0.06, 0.01} << QList<double>{0.06, 0.1, -1.0};
    QTest::newRow("one too large is cut to that too") << QList<double>{0.5} << QList<double>{0.1};
}

void PlaybackClockTest::pictureLeadIsKeptToAFewFrames()
{
    QFETCH(QList<double>, catchUps);
    QFETCH(QList<double>, leads);
    PlaybackClock clock;
    QVERIFY(!clock.unleadPicture());
    for (qsizetype i = 0; i < catchUps.size(); ++i) {
        const std::optional<double> lead = clock.leadPicture(catchUps.at(i));
        QCOMPARE(lead.has_value(), leads.at(i) >= 0.0);
        if (lead)
            QVERIFY(std::abs(*lead - leads.at(i)) < 1e-12);
    }
    QVERIFY(clock.unleadPicture());
    QVERIFY(!clock.unleadPicture());
    QCOMPARE(clock.leadPicture(0.01), std::optional<double>(0.01)); // a new file starts from none
}

void PlaybackClockTest::positionStandsWhereToldWhileNotMoving()
{
    PlaybackClock clock;
    clock.setLatest(7.5);
    QCOMPARE(clock.position(true, 1.0), 7.5); // never told: nothing to carry on from
    clock.ticked();
    QCOMPARE(clock.position(false, 1.0), 7.5);
    const double moving = clock.position(true, 1.0);
    QVERIFY(moving >= 7.5 && moving <= 7.5 + players::kLongestCarryOn);
}

// A returning sound 0.12 s behind: the picture leads it by that, and the catch-ups keep their
// own 0.1 s beside it; a move ends both.
void PlaybackClockTest::soundLagLeavesTheCatchUpsRoom()
{
    PlaybackClock clock;
    QCOMPARE(clock.leadPicture(0.03), std::optional<double>(0.03));
    QVERIFY(std::abs(clock.leadBySoundLag(0.12) - 0.15) < 1e-12);
    const std::optional<double> more = clock.leadPicture(0.05);
    QVERIFY(more && std::abs(*more - 0.2) < 1e-12);
    const std::optional<double> most = clock.leadPicture(0.05);
    QVERIFY(most && std::abs(*most - 0.22) < 1e-12);
    QVERIFY(!clock.leadPicture(0.01));
    QVERIFY(clock.unleadPicture());
    QVERIFY(!clock.unleadPicture());
    QCOMPARE(clock.leadPicture(0.01), std::optional<double>(0.01));
}

QTEST_GUILESS_MAIN(PlaybackClockTest)
#include "tst_playbackclock.moc"
