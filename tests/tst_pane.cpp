// A pane's own controls, mouse and menu, each pane on its own: what the user does reaches that
// pane's engine and no other.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/recordingengine.h"

#include <QApplication>
#include <QMenu>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

using players::PlaybackState;

namespace {

RecordingEngine &fake(players::PlayerPane &pane)
{
    return static_cast<RecordingEngine &>(pane.engine());
}

// A control as a screen reader names it: "Player 3: Play".
QWidget *control(players::PlayerPane &pane, const QString &name)
{
    const QString spoken = pane.accessibleName() + QStringLiteral(": ") + name;
    for (QWidget *w : pane.findChildren<QWidget *>())
        if (w->accessibleName() == spoken)
            return w;
    return nullptr;
}

QWidget *video(players::PlayerPane &pane)
{
    return pane.findChild<QWidget *>(QStringLiteral("video"));
}

} // namespace

class PaneTest : public QObject {
    Q_OBJECT

private slots:
    void buttonsReachOnlyTheirOwnPane_data();
    void buttonsReachOnlyTheirOwnPane();
    void volumeAndMuteBelongToEachPane();
    void clickOnThePicturePlaysOrPauses();
    void doubleClickGoesFullScreenWithoutControlsAndEscapeReturns();
    void rightClickMenuOffersPlaybackAndVideoSizes();
};

void PaneTest::buttonsReachOnlyTheirOwnPane_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("call");
    QTest::newRow("play") << "Play" << PlaybackState::Paused << "play";
    QTest::newRow("pause") << "Pause" << PlaybackState::Playing << "pause";
    QTest::newRow("stop") << "Stop" << PlaybackState::Playing << "stop";
    QTest::newRow("skip back") << "Skip back" << PlaybackState::Playing << "seek 0";
    QTest::newRow("rewind") << "Rewind" << PlaybackState::Playing << "scan -5";
    QTest::newRow("fast forward") << "Fast forward" << PlaybackState::Playing << "scan 5";
}

void PaneTest::buttonsReachOnlyTheirOwnPane()
{
    QFETCH(QString, button);
    QFETCH(PlaybackState, state);
    QFETCH(QString, call);
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(3);
    fake(pane).pretend(state);
    auto *widget = qobject_cast<QToolButton *>(control(pane, button));
    QVERIFY(widget && widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(log.calls, QStringList{QStringLiteral("3 ") + call});
}

void PaneTest::volumeAndMuteBelongToEachPane()
{
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int n = 1; n <= 4; ++n) {
        QCOMPARE(window.pane(n).volume(), -3240);
        QVERIFY(!window.pane(n).isMuted());
        // The slider shows the starting level on mpv's cubic curve: (29 / 100)^3 is about -32.3 dB.
        QCOMPARE(qobject_cast<QSlider *>(control(window.pane(n), QStringLiteral("Volume")))->value(), 29);
    }
    QTest::mouseClick(qobject_cast<QToolButton *>(control(window.pane(2), QStringLiteral("Mute"))), Qt::LeftButton);
    auto *slider = qobject_cast<QSlider *>(control(window.pane(4), QStringLiteral("Volume")));
    slider->setValue(100);
    QCOMPARE(log.calls, (QStringList{"2 mute on", "4 volume 0"}));
    QVERIFY(window.pane(2).isMuted());
    QCOMPARE(window.pane(4).volume(), 0);
    for (int n : {1, 3}) {
        QVERIFY(!window.pane(n).isMuted());
        QCOMPARE(window.pane(n).volume(), -3240);
    }
}

void PaneTest::clickOnThePicturePlaysOrPauses()
{
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretend(PlaybackState::Playing);
    QTest::mouseClick(video(pane), Qt::LeftButton);
    QTRY_COMPARE(log.calls, QStringList{"1 pause"});
    fake(pane).pretend(PlaybackState::Paused);
    QTest::mouseClick(video(pane), Qt::LeftButton);
    QTRY_COMPARE(log.calls, (QStringList{"1 pause", "1 play"}));
}

void PaneTest::doubleClickGoesFullScreenWithoutControlsAndEscapeReturns()
{
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretend(PlaybackState::Playing);
    QWidget *picture = video(pane);
    QTest::mouseDClick(picture, Qt::LeftButton);
    QVERIFY(pane.isFullScreen());
    QVERIFY(picture->isWindow() && picture->isFullScreen());
    QVERIFY(picture->findChildren<QToolButton *>().isEmpty()); // no controls in full screen
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QCOMPARE(log.calls, QStringList()); // a double click is not also a click

    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!pane.isFullScreen());
    QCOMPARE(picture->parentWidget(), &pane);
    QVERIFY(pane.rect().contains(picture->geometry()));
}

void PaneTest::rightClickMenuOffersPlaybackAndVideoSizes()
{
    CallLog log;
    app::MainWindow window(recordingEngineFactory(log));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(4);
    fake(pane).pretend(PlaybackState::Playing);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), video(pane)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(video(pane), &event);
    auto *menu = pane.findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    // A menu shows the key of an item after a tab, in a column of its own.
    QStringList captions;
    QMenu *sizes = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        captions << action->text();
        if (action->menu() && action->text() == QStringLiteral("Video size"))
            sizes = action->menu();
    }
    QCOMPARE(captions, (QStringList{"Play\tSpace", "Pause\tSpace", "Stop", "Video size", "Subtitles",
                                    "Solo sound\tS"}));
    QVERIFY(sizes);
    QStringList sizeCaptions;
    for (QAction *action : sizes->actions())
        if (!action->isSeparator())
            sizeCaptions << action->text();
    QCOMPARE(sizeCaptions, (QStringList{"Fit to pane", "50 %", "100 %", "200 %", "Full screen\tF"}));
    QCOMPARE(pane.videoScale(), players::VideoScale::Fit);
    sizes->actions().at(3)->trigger(); // 200 %
    QCOMPARE(pane.videoScale(), players::VideoScale::Double);
    menu->actions().at(1)->trigger(); // Pause
    QCOMPARE(log.calls, QStringList{"4 pause"});
    menu->close();
}

QTEST_MAIN(PaneTest)
#include "tst_pane.moc"
