// A pane from the keyboard: its keys from the pane and from every control in it, Tab through its
// controls with a mark on where the focus is, and the window's own keys untouched.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/focusmarks.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QApplication>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <functional>

using players::PlaybackState;
using testing::control;
using testing::fake;
using testing::markedAllRound;
using testing::unmarked;

namespace {

// The widgets a key may be pressed in: the pane and each of its controls that can have the focus.
QList<QWidget *> focusTargets(players::PlayerPane &pane)
{
    // The pane comes first, then the controls by name. Callers that set the focus on each in turn
    // rely on control() finding all of them.
    QList<QWidget *> targets{&pane};
    for (const char *name : {"Seek", "Pause", "Stop", "Skip back", "Mute", "Volume"})
        targets << control(pane, QString::fromLatin1(name));
    return targets;
}

} // namespace

// Each test presses keys in a window whose engines only record. The fakes put a pane into a state,
// and the log then lists the calls made, each starting with the pane's number, such as "2 pause".
class PaneKeyboardTest : public QObject {
    Q_OBJECT

private slots:
    void keysReachTheEngineFromThePaneAndEveryControl_data();
    void keysReachTheEngineFromThePaneAndEveryControl();
    void everyPressCountsHeldKeysToo();
    void positionKeysDoNothingWithoutAFile();
    void keysChangeWhatTheControlsShow();
    void fullScreenGivesTheFocusBack();
    void keysTakeNoCtrlLetterOfTheWindow();
    void tabReachesEveryControlAfterThePaneAndShowsWhere();
    void keysAreShownInTooltips();
};

void PaneKeyboardTest::keysReachTheEngineFromThePaneAndEveryControl_data()
{
    // Keys are stored as int and cast back to Qt::Key when pressed.
    QTest::addColumn<int>("key");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("call");
    QTest::newRow("space pauses") << int(Qt::Key_Space) << PlaybackState::Playing << "pause";
    QTest::newRow("space plays") << int(Qt::Key_Space) << PlaybackState::Paused << "play";
    // The test puts the position at 20, and the arrows move by 5: 20 + 5 is 25 here, and 20 - 5 is
    // 15 in the next row.
    QTest::newRow("right") << int(Qt::Key_Right) << PlaybackState::Playing << "seek 25";
    QTest::newRow("left") << int(Qt::Key_Left) << PlaybackState::Paused << "seek 15";
    QTest::newRow("home") << int(Qt::Key_Home) << PlaybackState::Playing << "seek 0";
    // The logged flag is the direction: on for a step forward, off for one back.
    QTest::newRow("period") << int(Qt::Key_Period) << PlaybackState::Paused << "stepFrame on";
    QTest::newRow("comma") << int(Qt::Key_Comma) << PlaybackState::Paused << "stepFrame off";
    QTest::newRow("m") << int(Qt::Key_M) << PlaybackState::Playing << "setMuted on";
}

void PaneKeyboardTest::keysReachTheEngineFromThePaneAndEveryControl()
{
    QFETCH(int, key);
    QFETCH(PlaybackState, state);
    QFETCH(QString, call);
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    // The base of the seeks expected in the data rows.
    fake(pane).pretendPosition(20.0);
    // One window serves all the targets, so what the last key changed has to be put back at the
    // start of each round.
    for (QWidget *target : focusTargets(pane)) {
        QVERIFY(target);
        fake(pane).pretend(state);
        fake(pane).pretendSettled(); // the last target's seek has ended
        // Only the "m" row leaves the pane muted. Without this, its second target would log the
        // mute being switched off and not on.
        if (pane.isMuted())
            QTest::keyClick(&pane, Qt::Key_M); // back to sound on for the next target
        target->setFocus(Qt::TabFocusReason);
        // Cleared after the preparation, because the unmuting key press above is logged as well.
        log.calls.clear();
        // Buttons and sliders have uses of their own for some of these keys: Space clicks a
        // focused button, and arrows move a slider. The pane's meaning has to win in each of them.
        QTest::keyClick(target, Qt::Key(key));
        // Exactly one call: a key handled by both the control and the pane would show up as two.
        QCOMPARE(log.calls, QStringList{QStringLiteral("2 ") + call});
    }
}

void PaneKeyboardTest::everyPressCountsHeldKeysToo()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 400);
    fake(pane).pretend(PlaybackState::Playing);
    QWidget *seek = control(pane, QStringLiteral("Seek"));
    seek->setFocus(Qt::TabFocusReason);
    // A held key: one press, then the keyboard's repeats.
    QTest::keyPress(seek, Qt::Key_Right);
    // Counts from 1 because the press above was the first: 29 repeats make 30 presses, with no
    // release between them.
    for (int i = 1; i < 30; ++i)
        QTest::keyEvent(QTest::Press, seek, Qt::Key_Right, Qt::NoModifier, -1);
    QTest::keyRelease(seek, Qt::Key_Right);
    // Each from where the last one went: mpv has not answered any of them yet.
    QStringList seeks;
    // From the start of the file, 5 a press: 5, 10, 15 and so on to 150. If each press counted
    // from the engine's unchanged position, they would all be 5.
    for (int i = 1; i <= 30; ++i)
        seeks << QStringLiteral("1 seek %1").arg(5 * i);
    QCOMPARE(log.calls, seeks);
}

void PaneKeyboardTest::positionKeysDoNothingWithoutAFile()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(4);
    // The log is never cleared in these loops, so it has to stay empty through all 15 presses,
    // five keys in each of three states.
    for (PlaybackState state : {PlaybackState::Idle, PlaybackState::Opening, PlaybackState::Failed}) {
        fake(pane).pretend(state);
        for (Qt::Key key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_Comma, Qt::Key_Period})
            QTest::keyClick(&pane, key);
    }
    QCOMPARE(log.calls, QStringList());
}

void PaneKeyboardTest::keysChangeWhatTheControlsShow()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(3);
    fake(pane).pretend(PlaybackState::Playing);
    auto *volume = qobject_cast<QSlider *>(control(pane, QStringLiteral("Volume")));
    auto *mute = qobject_cast<QToolButton *>(control(pane, QStringLiteral("Mute")));
    // Steps are counted from here, so the test does not depend on the volume a pane starts with:
    // two up give start + 2, then one down gives start + 1.
    const int start = volume->value();
    volume->setFocus(Qt::TabFocusReason);
    // Up and Down move the slider one step each, wherever the focus is in the pane.
    QTest::keyClick(volume, Qt::Key_Up);
    QTest::keyClick(volume, Qt::Key_Up);
    QCOMPARE(volume->value(), start + 2);
    // Read from the pane as well, so that the slider is not the only witness.
    QVERIFY(pane.volume() > -3240);
    // The focus leaves the slider, to show that Down still moves it from another control.
    mute->setFocus(Qt::TabFocusReason);
    QTest::keyClick(mute, Qt::Key_Down);
    QCOMPARE(volume->value(), start + 1);

    // M is pressed once in each control. The tooltip names what the next press will do, so it
    // reads "Unmute" while the sound is off.
    QTest::keyClick(mute, Qt::Key_M);
    QVERIFY(mute->isChecked());
    QCOMPARE(mute->toolTip(), QStringLiteral("Unmute (M)"));
    QTest::keyClick(volume, Qt::Key_M);
    QVERIFY(!mute->isChecked());
    QCOMPARE(mute->toolTip(), QStringLiteral("Mute (M)"));

    // F and Enter go to full screen, Esc comes back.
    QWidget *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
    // Each round ends back in the window, so the second key also starts from there.
    for (Qt::Key key : {Qt::Key_F, Qt::Key_Return}) {
        QTest::keyClick(volume, key);
        QVERIFY(pane.isFullScreen());
        // In full screen the picture sits in another top-level window than its pane, which is why
        // Esc is sent to the picture.
        QVERIFY(picture->window() != pane.window() && picture->window()->isFullScreen());
        QTest::keyClick(picture, Qt::Key_Escape);
        QVERIFY(!pane.isFullScreen());
    }
}

// However a full screen ends, the keyboard is back with the pane or control that had it, with the
// mark if the keyboard had brought it there and without if a click had.
void PaneKeyboardTest::fullScreenGivesTheFocusBack()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(3);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    QWidget *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
    // The active group's colour, since the marks are looked for while the window has the focus.
    const QColor highlight = pane.palette().color(QPalette::Active, QPalette::Highlight);
    // The lambdas look things up when they run: picture->window() is then the full-screen window,
    // so that one is closed and not the main window.
    const std::pair<const char *, std::function<void()>> ends[] = {
        {"Esc", [&] { QTest::keyClick(picture, Qt::Key_Escape); }},
        {"F", [&] { QTest::keyClick(picture, Qt::Key_F); }},
        {"Enter", [&] { QTest::keyClick(picture, Qt::Key_Return); }},
        {"a double click", [&] { QTest::mouseDClick(picture, Qt::LeftButton); }},
        {"the window closed", [&] { picture->window()->close(); }},
    };
    // Each control by Tab, and the pane itself by Tab and by a click.
    QList<std::pair<QWidget *, bool>> starts;
    // Seven starts by Tab, and one more by a click below: with five ways to end, 40 rounds in all.
    for (QWidget *target : focusTargets(pane))
        starts << std::pair{target, true};
    starts << std::pair{static_cast<QWidget *>(&pane), false};
    for (const auto &[end, doEnd] : ends) {
        for (const auto &[target, byTab] : starts) {
            const QString what = QStringLiteral("%1, %2 by %3")
                                     .arg(QLatin1String(end), target->accessibleName(),
                                          byTab ? QStringLiteral("Tab") : QStringLiteral("a click"));
            // Parks the focus in another pane first. The target often still has it from the last
            // round, and giving it again would then be no change of focus.
            window.pane(1).setFocus(Qt::TabFocusReason);
            // The reason passed to setFocus stands for how the focus came, and the mark depends on
            // that.
            if (byTab)
                target->setFocus(Qt::TabFocusReason);
            else
                QTest::mouseClick(&pane, Qt::LeftButton, {}, QPoint(3, 3));
            QCOMPARE(QApplication::focusWidget(), target);
            QTest::keyClick(target, Qt::Key_F);
            QVERIFY2(pane.isFullScreen(), qPrintable(what));
            // Retried, because the focus can follow the change of window a little later; the same
            // goes for the way back.
            QTRY_VERIFY2(QApplication::focusWidget() == picture, qPrintable(what));
            doEnd();
            QTRY_VERIFY2(!pane.isFullScreen(), qPrintable(what));
            QTRY_VERIFY2(QApplication::focusWidget() == target, qPrintable(what));
            // Lets events still waiting be handled before the picture is taken.
            QApplication::processEvents();
            const QImage pixels = window.centralWidget()->grab().toImage();
            // The control's rectangle in the central widget's coordinates, the ones the grabbed
            // image and the panes' geometry are in.
            const QRect at(target->mapTo(window.centralWidget(), QPoint(0, 0)), target->size());
            // By Tab both the pane and the control in it carry a mark; when the target is the pane
            // itself, the two rectangles are the same.
            if (byTab)
                QVERIFY2(markedAllRound(pixels, pane.geometry(), highlight) && markedAllRound(pixels, at, highlight),
                         qPrintable(what));
            else
                QVERIFY2(unmarked(pixels, pane.geometry(), highlight), qPrintable(what));
        }
    }
}

void PaneKeyboardTest::keysTakeNoCtrlLetterOfTheWindow()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    // Playing, so that Pause is enabled and can take the focus.
    fake(pane).pretend(PlaybackState::Playing);
    struct Case {
        Qt::Key key;
        QStringList calls;
    };
    // Ctrl+S stops all, Ctrl+M plays pane 4, Ctrl+F stops pane 1: S, M and F alone are the pane's.
    const Case cases[] = {
        {Qt::Key_S, {"1 stop", "2 stop", "3 stop", "4 stop"}},
        {Qt::Key_M, {"4 play"}},
        {Qt::Key_F, {"1 stop"}},
        {Qt::Key_K, {"2 play"}},
    };
    // Nothing is reset between targets, as none of these keys should change the pane's own state.
    for (QWidget *target : focusTargets(pane)) {
        target->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), target);
        for (const Case &c : cases) {
            // All panes share one log, so each key starts from an empty one.
            log.calls.clear();
            QTest::keyClick(target, c.key, Qt::ControlModifier);
            // A pane that also acted on the plain letter would add a call of its own, such as "2
            // setMuted on" after "4 play".
            QCOMPARE(log.calls, c.calls);
        }
    }
    // Ctrl+M and Ctrl+F were each pressed in seven targets. That is an odd number, so a pane that
    // toggled on every press would end up muted or in full screen here.
    QVERIFY(!pane.isMuted());
    QVERIFY(!pane.isFullScreen());
}

void PaneKeyboardTest::tabReachesEveryControlAfterThePaneAndShowsWhere()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    // Every pane gets a file and the same state, so that the same controls are enabled in each,
    // including those reached by going backwards.
    for (int n = 1; n <= 4; ++n) {
        fake(window.pane(n)).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
        fake(window.pane(n)).pretend(PlaybackState::Paused);
    }
    players::PlayerPane &first = window.pane(1);
    // A newly shown window has its focus in pane 1, where the walk begins.
    QCOMPARE(QApplication::focusWidget(), &first);
    const QStringList expected = {"Seek", "Play", "Stop", "Skip back", "Rewind", "Fast forward", "Skip forward",
                                  "Mute", "Volume"}; // Pause is greyed while paused
    const QColor highlight = first.palette().color(QPalette::Active, QPalette::Highlight);
    for (const QString &name : expected) {
        // Sent to whatever has the focus now, so each step continues from the last; one wrong stop
        // fails at once.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        QCOMPARE(focus, control(first, name));
        // A mark round the pane and one round the control.
        QApplication::processEvents();
        const QImage pixels = window.centralWidget()->grab().toImage();
        const QRect pane = first.geometry();
        QVERIFY2(markedAllRound(pixels, pane, highlight), qPrintable(name));
        const QRect at(focus->mapTo(window.centralWidget(), QPoint(0, 0)), focus->size());
        QVERIFY2(markedAllRound(pixels, at, highlight), qPrintable(name));
        // The mark belongs to the pane that holds the focus, not to its neighbour.
        QVERIFY2(unmarked(pixels, window.pane(2).geometry(), highlight), qPrintable(name));
    }
    // After Volume, the last control, comes the next pane itself and not its first control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &window.pane(2));
    QApplication::processEvents();
    QImage pixels = window.centralWidget()->grab().toImage();
    QVERIFY(markedAllRound(pixels, window.pane(2).geometry(), highlight));
    QVERIFY(unmarked(pixels, first.geometry(), highlight));

    // Shift+Tab goes back the same way: into pane 1's last control, then through them to the pane.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), control(first, QStringLiteral("Volume")));
    // Volume, at index 8, was checked just above, so this runs from Mute at 7 down to Seek at 0.
    for (qsizetype i = expected.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), control(first, expected.at(i)));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), &first);
    // From the first pane backwards: round to the last pane's last control.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), control(window.pane(4), QStringLiteral("Volume")));

    // A click puts the focus in a pane without the keyboard's mark.
    QTest::mouseClick(&window.pane(3), Qt::LeftButton, {}, QPoint(3, 3));
    QCOMPARE(QApplication::focusWidget(), &window.pane(3));
    QApplication::processEvents();
    pixels = window.centralWidget()->grab().toImage();
    // All four are checked: neither pane 3, which has the focus, nor the pane that had it before
    // shows a mark.
    for (int n = 1; n <= 4; ++n)
        QVERIFY(unmarked(pixels, window.pane(n).geometry(), highlight));
}

void PaneKeyboardTest::keysAreShownInTooltips()
{
    // Declared before the window so that it is destroyed after it, as the engine factory is given
    // this log. The window is never shown, since tooltips can be read without that.
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    players::PlayerPane &pane = window.pane(1);
    // Play and Pause share one key, so both name Space.
    const std::pair<const char *, const char *> tips[] = {
        {"Play", "Play (Space)"}, {"Pause", "Pause (Space)"}, {"Skip back", "Skip back (Home)"},
        {"Seek", "Seek (Left, Right)"}, {"Mute", "Mute (M)"}, {"Volume", "Volume (Up, Down)"},
    };
    for (const auto &[name, tip] : tips)
        QCOMPARE(control(pane, QString::fromLatin1(name))->toolTip(), QString::fromLatin1(tip));
}

QTEST_MAIN(PaneKeyboardTest)
#include "tst_pane_keyboard.moc"
