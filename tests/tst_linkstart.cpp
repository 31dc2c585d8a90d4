// A linked play's start together, on engines that stand in for real ones: once the panes are let
// go, a pane whose picture starts behind the one furthest ahead is brought up to it at once, by as
// much as it is behind; panes within half a frame are left to the link's trims.
#include "app/panelink.h"
#include "support/recordedwindow.h"

#include <QtTest>

using players::PlaybackState;

class LinkStartTest : public QObject {
    Q_OBJECT

private slots:
    void aPaneThatStartsBehindIsBroughtUpAtOnce_data();
    void aPaneThatStartsBehindIsBroughtUpAtOnce();
    void pausedOrStoppedWhileTheyGetReadyNoneStarts_data();
    void pausedOrStoppedWhileTheyGetReadyNoneStarts();
};

void LinkStartTest::aPaneThatStartsBehindIsBroughtUpAtOnce_data()
{
    QTest::addColumn<int>("late");
    QTest::newRow("a follower") << 4;
    QTest::newRow("the pane the others follow") << 1;
}

void LinkStartTest::aPaneThatStartsBehindIsBroughtUpAtOnce()
{
    QFETCH(int, late);
    testing::RecordedWindow w;
    for (int n = 1; n <= 4; ++n) {
        RecordingEngine &engine = w.engine(n);
        engine.pretendFile(QStringLiteral("clip%1.mp4").arg(n), 60.0);
        engine.pretendFramesPerSecond(30.0);
        engine.pretend(PlaybackState::Paused);
        engine.pretendPosition(10.0);
    }
    w.window.paneLink().setOn(true);
    w.window.pane(1).playWithLink();
    QCOMPARE(w.log.calls.filter(QStringLiteral("playHeld")), (QStringList{"1 playHeld", "2 playHeld", "3 playHeld", "4 playHeld"}));
    for (int n = 1; n <= 4; ++n)
        w.engine(n).pretendReady();
    QCOMPARE(w.log.calls.filter(QStringLiteral("release")), (QStringList{"1 release", "2 release", "3 release", "4 release"}));

    // Let go, they play: one pane 60 ms behind the others (a step of the sound server's), one
    // 10 ms behind (within half a frame).
    const int slightlyBehind = late == 4 ? 3 : 2;
    for (int n = 1; n <= 4; ++n) {
        w.engine(n).pretend(PlaybackState::Playing);
        w.engine(n).pretendPosition(n == late ? 10.24 : n == slightlyBehind ? 10.29 : 10.30);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!w.log.calls.filter(QStringLiteral("catch up")).isEmpty(), 30000);
    // A stand-in's picture does not move: it may be brought up more than once, by the same amount.
    QStringList caughtUp = w.log.calls.filter(QStringLiteral("catch up"));
    caughtUp.removeDuplicates();
    QCOMPARE(caughtUp, (QStringList{QStringLiteral("%1 catch up 60 ms").arg(late)}));
}

void LinkStartTest::pausedOrStoppedWhileTheyGetReadyNoneStarts_data()
{
    QTest::addColumn<bool>("pause");
    QTest::newRow("paused") << true;
    QTest::newRow("stopped") << false;
}

// Paused or stopped from one pane while the linked panes get ready to start together: each is told
// to pause or stop from where it is held, none is let go first (which would let it play a moment,
// and be heard), and their readiness afterwards starts nothing.
void LinkStartTest::pausedOrStoppedWhileTheyGetReadyNoneStarts()
{
    QFETCH(bool, pause);
    testing::RecordedWindow w;
    for (int n = 1; n <= 4; ++n) {
        RecordingEngine &engine = w.engine(n);
        engine.pretendFile(QStringLiteral("clip%1.mp4").arg(n), 60.0);
        engine.pretend(PlaybackState::Paused);
        engine.pretendPosition(10.0);
    }
    w.window.paneLink().setOn(true);
    w.window.pane(1).playWithLink();
    QCOMPARE(w.log.calls.filter(QStringLiteral("playHeld")).size(), 4);
    for (int n = 1; n <= 4; ++n)
        w.engine(n).pretend(PlaybackState::Playing); // as a held engine shows it
    w.engine(3).pretendReady();

    if (pause)
        QTest::keyClick(&w.window.pane(2), Qt::Key_Space);
    else
        w.window.pane(2).stopWithLink();
    const QString did = pause ? QStringLiteral("pause") : QStringLiteral("stop");
    QStringList told = w.log.calls.filter(QRegularExpression(QStringLiteral("^\\d ") + did + QLatin1Char('$')));
    told.sort();
    QCOMPARE(told, (QStringList{"1 " + did, "2 " + did, "3 " + did, "4 " + did}));
    for (int n = 1; n <= 4; ++n)
        w.engine(n).pretendReady();
    QTest::qWait(100);
    QCOMPARE(w.log.calls.filter(QStringLiteral("release")), QStringList());
}

QTEST_MAIN(LinkStartTest)
#include "tst_linkstart.moc"
