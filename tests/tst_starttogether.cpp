// Open In All's start together, on engines that stand in for real ones: the held panes start at one
// moment, and while they play on, a pane whose picture runs behind is brought up to the first one,
// until the user takes a pane. The waits run on a clock of the test's own (support/virtualclock.h),
// which jumps from one timer to the next.
#include "link/starttogether.h"
#include "support/recordingengine.h"
#include "support/virtualclock.h"

#include <QtTest>

#include <memory>

using players::PlaybackState;
using testing::VirtualClock;

namespace {

// Four held engines and the start that waits for them.
struct FourHeld {
    FourHeld()
    {
        for (int pane = 1; pane <= 4; ++pane) {
            engines.push_back(std::make_unique<RecordingEngine>(pane, log));
            engines.back()->pretend(PlaybackState::Opening);
            held << engines.back().get();
        }
        start = new players::StartTogether(held, &owner);
    }
    RecordingEngine &engine(int pane) { return *engines[pane - 1]; }
    void allReadyAndPlaying(double pane3Behind)
    {
        for (int pane = 1; pane <= 4; ++pane)
            engine(pane).pretendReady();
        for (int pane = 1; pane <= 4; ++pane) {
            engine(pane).pretend(PlaybackState::Playing);
            engine(pane).pretendShownZeroAt(10.0 + (pane == 3 ? pane3Behind : 0.0));
        }
    }
    qsizetype catchUps() const { return log.calls.filter(QStringLiteral("catchUp")).size(); }

    CallLog log;
    std::vector<std::unique_ptr<RecordingEngine>> engines;
    QList<players::PlaybackEngine *> held;
    QObject owner; // owns the start, and is gone before the engines the start watches
    QPointer<players::StartTogether> start;
};

} // namespace

class StartTogetherTest : public QObject {
    Q_OBJECT

private slots:
    void aPaneTakenWhileTheOthersPrimeDoesNotHoldThemBack();
    void aSlowFileHoldsTheOthersBackOnlyForAWhile();
    void aPaneBehindIsCaughtUpForAsLongAsTheyPlayTogether();
    void holdingEndsOnceTheUserTakesAPane_data();
    void holdingEndsOnceTheUserTakesAPane();
    void panesFarApartWithoutTheUserAreBroughtBack();
    void aPaneWhoseSoundStartedLateIsCaughtUpNotSpedUp();
};

void StartTogetherTest::aPaneTakenWhileTheOthersPrimeDoesNotHoldThemBack()
{
    FourHeld four;
    four.engine(2).pretend(PlaybackState::Stopped);
    four.engine(1).pretendReady();
    four.engine(3).pretendReady();
    QVERIFY(four.log.calls.filter(QStringLiteral("release")).isEmpty());
    four.engine(4).pretendReady();
    // At once, not when the wait for a slow file runs out.
    QCOMPARE(four.log.calls.filter(QStringLiteral("release")),
             (QStringList{"1 release", "2 release", "3 release", "4 release"}));
}

void StartTogetherTest::aSlowFileHoldsTheOthersBackOnlyForAWhile()
{
    const qint64 madeAt = VirtualClock::instance().now();
    FourHeld four;
    qint64 releasedAt = -1;
    QObject::connect(four.start, &players::StartTogether::released, &four.owner,
                     [&releasedAt] { releasedAt = VirtualClock::instance().now(); });
    for (int pane = 1; pane <= 3; ++pane)
        four.engine(pane).pretendReady();
    QVERIFY(four.log.calls.filter(QStringLiteral("release")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(four.log.calls.filter(QStringLiteral("release")),
                              (QStringList{"1 release", "2 release", "3 release", "4 release"}), 30000);
    // Held for the whole of the longest wait, and no longer.
    QCOMPARE(releasedAt - madeAt, qint64(players::StartTogether::kLongestWaitMs));
}

void StartTogetherTest::aPaneBehindIsCaughtUpForAsLongAsTheyPlayTogether()
{
    FourHeld four;
    four.allReadyAndPlaying(0.030);
    // The first rounds come quickly, then once a second: seven rounds reach well past the first.
    QTRY_VERIFY_WITH_TIMEOUT(four.catchUps() >= 7, 30000);
    QCOMPARE(four.log.calls.filter(QStringLiteral("catchUp")).filter(QStringLiteral("3 catchUp 0.03")).size(),
             four.catchUps());
    QVERIFY(four.start);
}

void StartTogetherTest::holdingEndsOnceTheUserTakesAPane_data()
{
    QTest::addColumn<QString>("taken");
    QTest::newRow("paused") << "paused";
    QTest::newRow("stopped") << "stopped";
    QTest::newRow("ended") << "ended";
    QTest::newRow("scanned") << "scanned";
    QTest::newRow("sought") << "sought";
    QTest::newRow("stepped a frame") << "stepped";
}

void StartTogetherTest::holdingEndsOnceTheUserTakesAPane()
{
    QFETCH(QString, taken);
    FourHeld four;
    four.allReadyAndPlaying(0.030);
    QTRY_VERIFY_WITH_TIMEOUT(four.catchUps() >= 1, 30000);
    RecordingEngine &pane = four.engine(1);
    if (taken == QLatin1String("paused"))
        pane.pretend(PlaybackState::Paused);
    else if (taken == QLatin1String("stopped"))
        pane.pretend(PlaybackState::Stopped);
    else if (taken == QLatin1String("ended"))
        pane.pretend(PlaybackState::Ended);
    else if (taken == QLatin1String("scanned"))
        pane.pretendScan(5.0);
    else
        pane.pretendSettled(); // a seek or a frame step has ended: only the user moves a pane so
    if (taken != QLatin1String("sought") && taken != QLatin1String("stepped"))
        pane.pretend(PlaybackState::Playing); // and played on again, apart from the others now
    // Gone, so nothing moves the panes' pictures against their sound any more.
    QTRY_VERIFY_WITH_TIMEOUT(four.start.isNull(), 30000);
}

// A stall of the whole machine leaves the panes apart with no user's move: they are held together
// still, the one behind run faster (its pitch kept) until it is near, then at its own speed again.
void StartTogetherTest::panesFarApartWithoutTheUserAreBroughtBack()
{
    FourHeld four;
    four.allReadyAndPlaying(0.030);
    for (int pane = 1; pane <= 4; ++pane) {
        four.engine(pane).pretendFramesPerSecond(30.0);
        four.engine(pane).pretendPosition(20.0);
    }
    QTRY_VERIFY_WITH_TIMEOUT(four.catchUps() >= 1, 30000);
    four.log.calls.clear();
    // 0.7 s behind, from what it plays and from what it shows.
    four.engine(2).pretendPosition(19.3);
    four.engine(2).pretendShownZeroAt(10.7);
    QTRY_VERIFY_WITH_TIMEOUT(four.log.calls.contains(QStringLiteral("2 setSpeedTrim 2")), 30000);
    QVERIFY2(four.log.calls.filter(QRegularExpression(QStringLiteral("^[134] setSpeedTrim"))).isEmpty(),
             qPrintable(four.log.calls.join(QLatin1Char('|'))));
    // Near again: at its own speed, and still held.
    four.engine(2).pretendPosition(20.0);
    four.engine(2).pretendShownZeroAt(10.0);
    QTRY_VERIFY_WITH_TIMEOUT(four.log.calls.contains(QStringLiteral("2 setSpeedTrim 1")), 30000);
    QVERIFY(four.start);
    testing::VirtualClock::instance().runFor(1500); // more than a round once they are together
    QVERIFY(four.start);
}

// One pane's sound output starts a step of the sound server's after the others' (60 ms): it is
// caught up at the first round, and its speed is left as it is. Sped up instead, it stood a few frames
// behind for a second. The filter that keeps the pitch in a change of speed is in before they start,
// so that a later one restarts no pane's sound.
void StartTogetherTest::aPaneWhoseSoundStartedLateIsCaughtUpNotSpedUp()
{
    FourHeld four;
    for (int pane = 1; pane <= 4; ++pane)
        QVERIFY2(four.log.calls.contains(QStringLiteral("%1 setTrimmed on").arg(pane)), qPrintable(four.log.calls.join(QLatin1Char('|'))));
    for (int pane = 1; pane <= 4; ++pane) {
        four.engine(pane).pretendFramesPerSecond(30.0);
        four.engine(pane).pretendPosition(pane == 3 ? 0.44 : 0.5);
    }
    four.allReadyAndPlaying(0.060);
    QTRY_VERIFY_WITH_TIMEOUT(four.catchUps() >= 1, 30000);
    QCOMPARE(four.log.calls.filter(QStringLiteral("catchUp")), QStringList{QStringLiteral("3 catchUp 0.06")});
    QVERIFY2(four.log.calls.filter(QStringLiteral("setSpeedTrim")).isEmpty(), qPrintable(four.log.calls.join(QLatin1Char('|'))));
}

FOURPLAYERS_VIRTUAL_CLOCK_MAIN(StartTogetherTest)
#include "tst_starttogether.moc"
