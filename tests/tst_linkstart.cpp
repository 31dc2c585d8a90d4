// A linked play's start together, on engines that stand in for real ones: once the panes are let
// go, a pane whose picture starts behind the one furthest ahead is brought up to it at once, by as
// much as it is behind; panes within half a frame are left to the link's trims, and a pane that
// leaves the link is rid of them.
#include "link/panelink.h"
#include "support/menu.h"
#include "support/pane.h"
#include "support/recordedwindow.h"

#include <QToolButton>
#include <QtTest>

using players::PlaybackState;

namespace {

// A clip of a minute at 30 frames a second in each pane, in that state at 10 s.
void pretendFourClips(testing::RecordedWindow &w, PlaybackState state)
{
    for (int n = 1; n <= 4; ++n) {
        RecordingEngine &engine = w.engine(n);
        engine.pretendFile(QStringLiteral("clip%1.mp4").arg(n), 60.0);
        engine.pretendFramesPerSecond(30.0);
        engine.pretend(state);
        engine.pretendPosition(10.0);
    }
}

} // namespace

class LinkStartTest : public QObject {
    Q_OBJECT

private slots:
    void aPaneThatStartsBehindIsBroughtUpAtOnce_data();
    void aPaneThatStartsBehindIsBroughtUpAtOnce();
    void pausedOrStoppedWhileTheyGetReadyNoneStarts_data();
    void pausedOrStoppedWhileTheyGetReadyNoneStarts();
    void aPaneThatLeavesTheLinkPlaysAtItsOwnSpeedAgain_data();
    void aPaneThatLeavesTheLinkPlaysAtItsOwnSpeedAgain();
    void aMoveOfPlayingPanesLetsThemGoTogether_data();
    void aMoveOfPlayingPanesLetsThemGoTogether();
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
    pretendFourClips(w, PlaybackState::Paused);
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
    QTRY_VERIFY_WITH_TIMEOUT(!w.log.calls.filter(QStringLiteral("catchUp")).isEmpty(), 30000);
    // A stand-in's picture does not move: it may be brought up more than once, by the same amount.
    QStringList caughtUp = w.log.calls.filter(QStringLiteral("catchUp"));
    caughtUp.removeDuplicates();
    QCOMPARE(caughtUp, (QStringList{QStringLiteral("%1 catchUp 0.06").arg(late)}));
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
    pretendFourClips(w, PlaybackState::Paused);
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

void LinkStartTest::aPaneThatLeavesTheLinkPlaysAtItsOwnSpeedAgain_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("the link switched off") << "unlinked";
    QTest::newRow("a command of the window's on it") << "ply4";
    QTest::newRow("a new file opened into it") << "opened";
}

// A follower that the link has slowed down to meet the others, once out of the link, plays at the
// speed the user set and lets mpv keep the pitch again; were its trim left on, it would run a few
// per cent slow with no mark to say why.
void LinkStartTest::aPaneThatLeavesTheLinkPlaysAtItsOwnSpeedAgain()
{
    QFETCH(QString, how);
    testing::RecordedWindow w;
    pretendFourClips(w, PlaybackState::Playing);
    w.engine(4).pretendPosition(10.05); // 50 ms ahead: slowed, not sought
    w.window.paneLink().setOn(true);
    QTRY_VERIFY_WITH_TIMEOUT(!w.log.calls.filter(QRegularExpression(QStringLiteral("^4 setSpeedTrim 0\\.[5-9]"))).isEmpty(),
                             10000);
    QVERIFY(w.log.calls.contains(QStringLiteral("4 setTrimmed on")));

    w.log.calls.clear();
    if (how == QLatin1String("unlinked"))
        w.window.paneLink().setOn(false);
    else if (how == QLatin1String("opened"))
        w.engine(4).pretend(PlaybackState::Opening);
    else
        testing::trigger(w.window, qPrintable(how));
    QTest::qWait(500); // the link's turns go on for the panes still in it
    const QStringList trims = w.log.calls.filter(QStringLiteral("4 setSpeedTrim"));
    QVERIFY2(!trims.isEmpty() && trims.last() == QStringLiteral("4 setSpeedTrim 1"), qPrintable(w.log.calls.join(QLatin1Char('|'))));
    QVERIFY2(w.log.calls.contains(QStringLiteral("4 setTrimmed off")), qPrintable(w.log.calls.join(QLatin1Char('|'))));
}

void LinkStartTest::aMoveOfPlayingPanesLetsThemGoTogether_data()
{
    QTest::addColumn<QString>("move");
    QTest::newRow("a skip on") << "Right";
    QTest::newRow("a fast forward's end") << "Fast forward";
    QTest::newRow("a rewind's end") << "Rewind";
}

// A skip of playing linked panes, or a scan's end: they stand held where the move put them, and start
// together once every one is ready, however late the last. Each follower was let go at once, apart
// from the joint start, and played on its own while the pane the move was made in still got ready:
// at a fast forward's end that pane stood a fifth of a second, then was caught up by a jump of four
// frames.
void LinkStartTest::aMoveOfPlayingPanesLetsThemGoTogether()
{
    QFETCH(QString, move);
    testing::RecordedWindow w;
    pretendFourClips(w, PlaybackState::Playing);
    w.window.paneLink().setOn(true);
    if (move == QLatin1String("Right")) {
        QTest::keyClick(&w.window.pane(1), Qt::Key_Right);
    } else {
        QToolButton *scan = testing::button(w.window.pane(1), move);
        QVERIFY(scan);
        scan->click();
        const double factor = move == QLatin1String("Rewind") ? -5.0 : 5.0;
        QCOMPARE(w.log.calls.filter(QStringLiteral("scanStepped")),
                 (QStringList{QStringLiteral("1 scanStepped %1").arg(factor), QStringLiteral("2 scanStepped %1").arg(factor),
                              QStringLiteral("3 scanStepped %1").arg(factor), QStringLiteral("4 scanStepped %1").arg(factor)}));
        for (int n = 1; n <= 4; ++n)
            w.engine(n).pretendScan(factor); // as an engine shows its scan
        w.log.calls.clear();
        scan->click();
        for (int n = 1; n <= 4; ++n)
            w.engine(n).pretendScan(0.0);
    }
    QStringList held = w.log.calls.filter(QStringLiteral("playHeld"));
    held.removeDuplicates();
    QCOMPARE(held, (QStringList{"1 playHeld", "2 playHeld", "3 playHeld", "4 playHeld"}));
    const QRegularExpression goes(QStringLiteral("^\\d (play|release)$"));
    for (int n = 4; n >= 2; --n)
        w.engine(n).pretendReady();
    QTest::qWait(100);
    QVERIFY2(w.log.calls.filter(goes).isEmpty(), qPrintable(w.log.calls.join(QLatin1Char('|'))));
    w.engine(1).pretendReady();
    QStringList released = w.log.calls.filter(goes);
    released.sort();
    QCOMPARE(released, (QStringList{"1 release", "2 release", "3 release", "4 release"}));
}

QTEST_MAIN(LinkStartTest)
#include "tst_linkstart.moc"
