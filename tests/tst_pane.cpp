// A pane's own controls, mouse and menu, each pane on its own: what the user does reaches that
// pane's engine and no other.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/recordedwindow.h"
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

QWidget *control(players::PlayerPane &pane, const QString &accessibleName)
{
    for (QWidget *w : pane.findChildren<QWidget *>())
        if (w->accessibleName() == accessibleName)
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
    void barAndMenuOfferTheSameForEachState_data();
    void barAndMenuOfferTheSameForEachState();
    void keysSeekFiveSecondsAndSpacePlaysOrPauses();
    void seekBarNeedsALengthAndHoldsStillWhileDragged();
    void volumeSliderGoesDownToSilence();
    void controlsLookLikeControlsWithTheTimeBesideTheSeekBar();
};

void PaneTest::buttonsReachOnlyTheirOwnPane_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("call");
    QTest::addColumn<double>("scan"); // the scan running before the click
    QTest::newRow("play") << "Play" << PlaybackState::Paused << "play" << 0.0;
    QTest::newRow("pause") << "Pause" << PlaybackState::Playing << "pause" << 0.0;
    QTest::newRow("stop") << "Stop" << PlaybackState::Playing << "stop" << 0.0;
    QTest::newRow("skip back") << "Skip back" << PlaybackState::Playing << "seek 0" << 0.0;
    QTest::newRow("skip forward") << "Skip forward" << PlaybackState::Playing << "seek 20" << 0.0;
    QTest::newRow("rewind") << "Rewind" << PlaybackState::Playing << "scan -5" << 0.0;
    QTest::newRow("fast forward") << "Fast forward" << PlaybackState::Playing << "scan 5" << 0.0;
    QTest::newRow("rewind from paused") << "Rewind" << PlaybackState::Paused << "scan -5" << 0.0;
    QTest::newRow("fast forward at the end") << "Fast forward" << PlaybackState::Ended << "scan 5" << 0.0;
    QTest::newRow("rewind again ends it") << "Rewind" << PlaybackState::Playing << "scan 0" << -5.0;
    QTest::newRow("fast forward again ends it") << "Fast forward" << PlaybackState::Playing << "scan 0" << 5.0;
    QTest::newRow("rewind while fast forwarding") << "Rewind" << PlaybackState::Playing << "scan -5" << 5.0;
    QTest::newRow("fast forward while rewinding") << "Fast forward" << PlaybackState::Playing << "scan 5" << -5.0;
    QTest::newRow("play while scanning") << "Play" << PlaybackState::Playing << "play" << 5.0;
}

void PaneTest::buttonsReachOnlyTheirOwnPane()
{
    QFETCH(QString, button);
    QFETCH(PlaybackState, state);
    QFETCH(QString, call);
    QFETCH(double, scan);
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(3);
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(state);
    fake(pane).pretendScan(scan);
    auto *widget = qobject_cast<QToolButton *>(control(pane, button));
    QVERIFY(widget && widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
    QCOMPARE(log.calls, QStringList{QStringLiteral("3 ") + call});
}

void PaneTest::volumeAndMuteBelongToEachPane()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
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
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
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
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretend(PlaybackState::Playing);
    QWidget *picture = video(pane);
    QTest::mouseDClick(picture, Qt::LeftButton);
    QVERIFY(pane.isFullScreen());
    QVERIFY(picture->isWindow() && picture->isFullScreen());
    QVERIFY(picture->findChildren<QToolButton *>().isEmpty()); // no controls in full screen
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    // A double click is not also a click; full screen fits the picture to the screen.
    QCOMPARE(log.calls, QStringList{"2 scale fit"});

    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!pane.isFullScreen());
    QCOMPARE(picture->parentWidget(), &pane);
    QVERIFY(pane.rect().contains(picture->geometry()));
}

void PaneTest::rightClickMenuOffersPlaybackAndVideoSizes()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(4);
    fake(pane).pretend(PlaybackState::Playing);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), video(pane)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(video(pane), &event);
    auto *menu = pane.findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QTRY_VERIFY(menu->isVisible());
    QStringList captions;
    QMenu *sizes = nullptr;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        captions << action->text();
        if (action->menu())
            sizes = action->menu();
    }
    QCOMPARE(captions, (QStringList{"Play", "Pause", "Stop", "Video size"}));
    QVERIFY(sizes);
    QStringList sizeCaptions;
    for (QAction *action : sizes->actions())
        if (!action->isSeparator())
            sizeCaptions << action->text();
    QCOMPARE(sizeCaptions, (QStringList{"Fit to pane", "50 %", "100 %", "200 %", "Full screen"}));
    QCOMPARE(pane.videoScale(), players::VideoScale::Fit);
    QVERIFY(sizes->actions().at(0)->isChecked()); // the size in use is marked
    sizes->actions().at(3)->trigger(); // 200 %
    QCOMPARE(pane.videoScale(), players::VideoScale::Double);
    menu->actions().at(1)->trigger(); // Pause
    QCOMPARE(log.calls, (QStringList{"4 scale double", "4 pause"}));
    menu->close();
}

void PaneTest::barAndMenuOfferTheSameForEachState_data()
{
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<double>("scan");
    // Play, Pause, Stop as the control bar and the right-click menu offer them; then whether the
    // position controls and the seek bar can be used; then which scan button is held down.
    QTest::addColumn<QString>("transport");
    QTest::addColumn<bool>("position");
    QTest::addColumn<QString>("held");
    QTest::newRow("no file") << PlaybackState::Idle << 0.0 << "------" << false << "";
    QTest::newRow("opening") << PlaybackState::Opening << 0.0 << "----St" << false << "";
    QTest::newRow("playing") << PlaybackState::Playing << 0.0 << "--PaSt" << true << "";
    QTest::newRow("paused") << PlaybackState::Paused << 0.0 << "Pl--St" << true << "";
    QTest::newRow("stopped") << PlaybackState::Stopped << 0.0 << "Pl----" << true << "";
    QTest::newRow("ended") << PlaybackState::Ended << 0.0 << "Pl--St" << true << "";
    QTest::newRow("failed") << PlaybackState::Failed << 0.0 << "------" << false << "";
    QTest::newRow("fast forward") << PlaybackState::Playing << 5.0 << "PlPaSt" << true << "Fast forward";
    QTest::newRow("rewind") << PlaybackState::Playing << -5.0 << "PlPaSt" << true << "Rewind";
}

void PaneTest::barAndMenuOfferTheSameForEachState()
{
    QFETCH(PlaybackState, state);
    QFETCH(double, scan);
    QFETCH(QString, transport);
    QFETCH(bool, position);
    QFETCH(QString, held);
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(state);
    fake(pane).pretendScan(scan);

    const QStringList names = {"Play", "Pause", "Stop"};
    QString bar;
    for (const QString &name : names)
        bar += control(pane, name)->isEnabled() ? name.left(2) : QStringLiteral("--");
    QCOMPARE(bar, transport);

    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), video(pane)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(video(pane), &event);
    auto *menu = pane.findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    QString offered;
    for (const QString &name : names)
        for (QAction *action : menu->actions())
            if (action->text() == name)
                offered += action->isEnabled() ? name.left(2) : QStringLiteral("--");
    menu->close();
    QCOMPARE(offered, transport);

    for (const char *name : {"Skip back", "Rewind", "Fast forward", "Skip forward", "Seek"})
        QVERIFY2(control(pane, QString::fromLatin1(name))->isEnabled() == position, name);
    for (const char *name : {"Rewind", "Fast forward"})
        QCOMPARE(qobject_cast<QToolButton *>(control(pane, QString::fromLatin1(name)))->isChecked(),
                 held == QLatin1String(name));
    QCOMPARE(log.calls, QStringList());
}

void PaneTest::keysSeekFiveSecondsAndSpacePlaysOrPauses()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(PlaybackState::Playing);
    fake(pane).pretendPosition(8.0);
    pane.setFocus();
    QTest::keyClick(&pane, Qt::Key_Left);
    QTest::keyClick(&pane, Qt::Key_Right);
    QTest::keyClick(&pane, Qt::Key_Space);
    fake(pane).pretend(PlaybackState::Paused);
    QTest::keyClick(&pane, Qt::Key_Space);
    QCOMPARE(log.calls, (QStringList{"1 seek 3", "1 seek 13", "1 pause", "1 play"}));
}

void PaneTest::seekBarNeedsALengthAndHoldsStillWhileDragged()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(3);
    auto *bar = qobject_cast<QSlider *>(control(pane, QStringLiteral("Seek")));
    QVERIFY(bar);
    // A file whose length is not known cannot be sought in.
    fake(pane).pretend(PlaybackState::Playing);
    QVERIFY(!bar->isEnabled());
    fake(pane).pretendDuration(20.0);
    QVERIFY(bar->isEnabled());

    // While the user holds the handle, the playing file does not pull it back.
    bar->setSliderDown(true);
    bar->setSliderPosition(bar->maximum() / 4);
    fake(pane).pretendPosition(12.0);
    QCOMPARE(bar->value(), bar->maximum() / 4);
    bar->setSliderDown(false);
    QCOMPARE(log.calls, QStringList{"3 seek 5"});
    fake(pane).pretendPosition(12.0);
    QCOMPARE(bar->value(), bar->maximum() * 12 / 20);
}

void PaneTest::volumeSliderGoesDownToSilence()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    auto *slider = qobject_cast<QSlider *>(control(window.pane(1), QStringLiteral("Volume")));
    QVERIFY(slider);
    slider->setValue(slider->maximum());
    slider->setValue(slider->minimum());
    QCOMPARE(log.calls, (QStringList{"1 volume 0", "1 volume -10000"}));
}

void PaneTest::controlsLookLikeControlsWithTheTimeBesideTheSeekBar()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(PlaybackState::Playing);
    auto *bar = pane.findChild<QWidget *>(QStringLiteral("controls"));
    QVERIFY(bar);
    // The usual colour of controls, not the window's own background around the panes.
    const QColor usual = QApplication::palette().color(QPalette::Window);
    QVERIFY(usual != window.centralWidget()->palette().color(QPalette::Window));
    QVERIFY(testing::shareOfColour(testing::grabPixels(*bar), usual, 2) > 0.5);

    QWidget *seek = control(pane, QStringLiteral("Seek"));
    auto *time = pane.findChild<QWidget *>(QStringLiteral("time"));
    QVERIFY(seek && time && time->isVisible());
    const QRect seekBox(seek->mapTo(bar, QPoint()), seek->size());
    const QRect timeBox(time->mapTo(bar, QPoint()), time->size());
    QVERIFY(timeBox.left() >= seekBox.right() && timeBox.top() < seekBox.bottom() && timeBox.bottom() > seekBox.top());
    QVERIFY(bar->rect().contains(timeBox));
}

QTEST_MAIN(PaneTest)
#include "tst_pane.moc"
