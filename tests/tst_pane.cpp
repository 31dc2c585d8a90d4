// A pane's own controls, mouse and menu, each pane on its own: what the user does reaches that
// pane's engine and no other.
#include "app/mainwindow.h"
#include "link/panelink.h"
#include "pane/playerpane.h"
#include "pane/solosound.h"
#include "support/media.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QtTest>

#include <optional>

using players::PlaybackState;
using testing::control;
using testing::menuItem;
using testing::openContextMenu;
using testing::fake;

namespace {

// Looks the picture up by its object name among the pane's children. The tests that go full screen
// fetch it beforehand and keep the pointer, since the picture then sits in another window.
QWidget *video(players::PlayerPane &pane)
{
    return pane.findChild<QWidget *>(QStringLiteral("video"));
}

// Brings the grab to one pixel format first, so that the count does not depend on what the grab
// came in.
double shareOfColourIn(const QImage &image, QColor colour)
{
    return testing::shareOfColour(image.convertToFormat(QImage::Format_RGB32), colour, 12);
}


// The opaque part of an icon as it is drawn for a screen of the given pixel ratio.
struct IconInk {
    // Declared before the box, and so set first: the constructor's loop reads the image to find
    // the box.
    QImage image;
    QRect box; // around every inked pixel

    // The icon is asked for at its size in logical pixels together with the ratio, so a size of 24
    // at ratio 2 can give an image 48 pixels wide. The format with alpha matters, as ink is judged
    // by opacity and not by colour.
    IconInk(const QIcon &icon, QSize size, qreal ratio)
        : image(icon.pixmap(size, ratio).toImage().convertToFormat(QImage::Format_ARGB32))
    {
        // The box grows by one pixel at a time; uniting with the null rectangle it starts as gives
        // just the new pixel. An icon without ink leaves it null, with a width of 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (at(x, y))
                    box |= QRect(x, y, 1, 1);
    }
    // Half opaque or more counts as ink, so the faint pixels of a smoothed edge do not widen the
    // shape. The coordinates have to lie inside the image.
    bool at(int x, int y) const { return qAlpha(image.pixel(x, y)) >= 128; }
    int pixels() const
    {
        // Looking inside the box is enough, as it encloses every inked pixel. For a null box the
        // right edge is -1, so the loops do not run and the count is 0.
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                count += at(x, y);
        return count;
    }
    // The columns of the box from left to right, each told as tall (T, most of the box's height
    // inked) or low (L, little of it), those in between left out and a run of one kind as one letter:
    // a triangle pointing right reads "TL", a bar, a gap and a bar "TLT".
    QString outline() const
    {
        // The text stays empty for an icon without ink, since the loop over the columns then has
        // nothing to visit.
        QString letters;
        for (int x = box.left(); x <= box.right(); ++x) {
            int inked = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                inked += at(x, y);
            // In a box 20 pixels high, a column with 12 or more inked pixels is tall and one with
            // 6 or fewer is low. Those with 7 to 11 are the slope between and give a space, which
            // is dropped below. An empty column counts as low, which is how a gap shows up.
            const QChar letter = inked >= 0.6 * box.height() ? u'T' : inked < 0.35 * box.height() ? u'L' : u' ';
            // A letter is added just when it differs from the last one, so a run of columns gives
            // one letter and the result does not depend on the icon's size.
            if (letter != u' ' && !letters.endsWith(letter))
                letters += letter;
        }
        return letters;
    }
    // Share of the inked pixels that differ from the other icon, as it is or turned left to right.
    double differenceFrom(const IconInk &other, bool turned = false) const
    {
        // Turned, the other image is flipped left to right as a whole, margins included; a shape
        // set off centre therefore differs from its mirror even when the shape itself is
        // symmetrical.
        const QImage theirs = turned ? other.image.mirrored(true, false) : other.image;
        int differ = 0;
        // Only the part the two images share is compared, which keeps the reads inside both when
        // their sizes differ.
        for (int y = 0; y < std::min(image.height(), theirs.height()); ++y)
            for (int x = 0; x < std::min(image.width(), theirs.width()); ++x)
                differ += at(x, y) != (qAlpha(theirs.pixel(x, y)) >= 128);
        // The share is taken of this icon's ink, so swapping the two icons can change it, and it
        // can exceed 1: 100 pixels here against 150 elsewhere in the other give 250 / 100 = 2.5.
        // The lower bound of 1 avoids a division by zero for an icon without ink.
        return double(differ) / std::max(1, pixels());
    }
    double differenceFromMirrored(const IconInk &other) const { return differenceFrom(other, true); }
};
} // namespace

// The tests with a window build their own, so no state passes from one to the next. The pretend
// calls put words in an engine's mouth, such as a state or a position, and leave no trace in the
// log. What the pane asks of its engine is logged as the pane's number, the call and its argument,
// such as "2 seek 30", in the order it was asked.
class PaneTest : public QObject {
    Q_OBJECT

private slots:
    // A slot ending in _data gives the rows for the slot of the same name; the others run once.
    void buttonsReachOnlyTheirOwnPane_data();
    void buttonsReachOnlyTheirOwnPane();
    void volumeAndMuteBelongToEachPane();
    void clickOnThePicturePlaysOrPauses();
    void doubleClickGoesFullScreenWithoutControlsAndEscapeReturns();
    void rightClickMenuOffersPlaybackAndVideoSizes();
    void seekBarShowsTheTimeUnderThePointerAndWhileDragged();
    void clickOnASliderJumpsToThePoint();
    void greyedButtonsArePlainlyToldApart();
    void buttonsShowTheirTransportShapes_data();
    void buttonsShowTheirTransportShapes();
    void clickPausesAtOnceAndDoubleClickPutsThePlayStateBack_data();
    void clickPausesAtOnceAndDoubleClickPutsThePlayStateBack();
    void soloSoundMutesTheOtherPanesAndGivesTheirMuteBack();
    void pictureTellsWhatThePaneHolds();
    void subtitlesMenuListsTheTracksAndTurnsOneOn();
    void screenReaderHearsThePaneThePictureAndTheSeekBarsTime();
    void barAndMenuOfferTheSameForEachState_data();
    void barAndMenuOfferTheSameForEachState();
    void keysSeekFiveSecondsAndSpacePlaysOrPauses();
    void aStepCountsFromWhereThePaneStandsOnceItsSeekHasEnded();
    void leftAndRightStepAlikeLinkedOrNot_data();
    void leftAndRightStepAlikeLinkedOrNot();
    void aMuteSetDuringASoloStandsAfterIt();
    void soloSoundDecidesEachPanesSound_data();
    void soloSoundDecidesEachPanesSound();
    void seekBarNeedsALengthAndHoldsStillWhileDragged();
    void volumeSliderGoesDownToSilence();
    void controlsLookLikeControlsWithTheTimeBesideTheSeekBar();
};

void PaneTest::buttonsReachOnlyTheirOwnPane_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<PlaybackState>("state");
    QTest::addColumn<QString>("call");
    // A scan above zero runs forward, one below zero backward, and 0 means none.
    QTest::addColumn<double>("scan"); // the scan running before the click
    QTest::newRow("play") << "Play" << PlaybackState::Paused << "play" << 0.0;
    QTest::newRow("pause") << "Pause" << PlaybackState::Playing << "pause" << 0.0;
    QTest::newRow("stop") << "Stop" << PlaybackState::Playing << "stop" << 0.0;
    // The skip buttons go to the ends of the file: back to 0, and forward to 20, the length the
    // test gives it.
    QTest::newRow("skip back") << "Skip back" << PlaybackState::Playing << "seek 0" << 0.0;
    QTest::newRow("skip forward") << "Skip forward" << PlaybackState::Playing << "seek 20" << 0.0;
    QTest::newRow("rewind") << "Rewind" << PlaybackState::Playing << "scan -5" << 0.0;
    QTest::newRow("fast forward") << "Fast forward" << PlaybackState::Playing << "scan 5" << 0.0;
    QTest::newRow("rewind from paused") << "Rewind" << PlaybackState::Paused << "scan -5" << 0.0;
    QTest::newRow("fast forward at the end") << "Fast forward" << PlaybackState::Ended << "scan 5" << 0.0;
    // The button of the running direction ends the scan, while the opposite button, two rows on,
    // turns it round in one call with no "scan 0" in between.
    QTest::newRow("rewind again ends it") << "Rewind" << PlaybackState::Playing << "scan 0" << -5.0;
    QTest::newRow("fast forward again ends it") << "Fast forward" << PlaybackState::Playing << "scan 0" << 5.0;
    QTest::newRow("rewind while fast forwarding") << "Rewind" << PlaybackState::Playing << "scan -5" << 5.0;
    QTest::newRow("fast forward while rewinding") << "Fast forward" << PlaybackState::Playing << "scan 5" << -5.0;
    // Play can be clicked here although the state is Playing, because a scan is running; without
    // one the button is greyed.
    QTest::newRow("play while scanning") << "Play" << PlaybackState::Playing << "play" << 5.0;
}

void PaneTest::buttonsReachOnlyTheirOwnPane()
{
    QFETCH(QString, button);
    QFETCH(PlaybackState, state);
    QFETCH(QString, call);
    QFETCH(double, scan);
    testing::RecordedWindow recorded;
    // Bound by reference, so the log seen here is the live one that later clicks write to, and
    // clearing it clears the real log.
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(3);
    // The length comes first as the position controls depend on it; skip forward also takes its
    // target from it.
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(state);
    fake(pane).pretendScan(scan);
    auto *widget = qobject_cast<QToolButton *>(control(pane, button));
    // A click on a disabled button does nothing, so without this check a wrongly greyed button
    // would show up just as an empty log.
    QVERIFY(widget && widget->isEnabled());
    QTest::mouseClick(widget, Qt::LeftButton);
    // The whole log is compared, not searched: a call to another pane, or a second call to this
    // one, fails the row.
    QCOMPARE(log.calls, QStringList{QStringLiteral("3 ") + call});
}

void PaneTest::volumeAndMuteBelongToEachPane()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    for (int n = 1; n <= 4; ++n) {
        // In hundredths of a dB, so -32.4 dB.
        QCOMPARE(window.pane(n).volume(), -3240);
        QVERIFY(!window.pane(n).isMuted());
        // The slider shows the starting level on mpv's cubic curve: (29 / 100)^3 is about -32.3 dB.
        QCOMPARE(qobject_cast<QSlider *>(control(window.pane(n), QStringLiteral("Volume")))->value(), 29);
    }
    auto *mute = qobject_cast<QToolButton *>(control(window.pane(2), QStringLiteral("Mute")));
    // The icon is drawn into an image of its own before the click, since the button swaps its icon
    // afterwards.
    const IconInk sounding(mute->icon(), mute->iconSize(), 1.0);
    QTest::mouseClick(mute, Qt::LeftButton);
    // The button shows the silence: the speaker's waves give way to a cross.
    QVERIFY(IconInk(mute->icon(), mute->iconSize(), 1.0).differenceFrom(sounding) > 0.15);
    auto *slider = qobject_cast<QSlider *>(control(window.pane(4), QStringLiteral("Volume")));
    // The top of the slider is full volume, 0 dB, which is why the log below reads "setVolume 0".
    slider->setValue(100);
    QCOMPARE(log.calls, (QStringList{"2 setMuted on", "4 setVolume 0"}));
    QVERIFY(window.pane(2).isMuted());
    QCOMPARE(window.pane(4).volume(), 0);
    // Panes 1 and 3 were not touched and have to stand where they started, both in mute and in
    // volume.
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
    // The test reports the pause in the engine's place; a click is judged by the state the pane
    // knows, so the next one means play.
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
    // The picture itself moves to a window of its own, while the pane stays in the main window
    // without it.
    QVERIFY(picture->window() != pane.window() && picture->window()->isFullScreen());
    QVERIFY(picture->window()->findChildren<QToolButton *>().isEmpty()); // no controls in full screen
    // Waits beyond the time in which a second click would still count, so that a play or pause put
    // off for that time would have reached the log by now.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    // A double click is not also a click; full screen fits the picture to the screen.
    QCOMPARE(log.calls, QStringList{"2 setVideoScale fit"});

    // The key goes to the picture, not to the pane, because the picture is what fills the screen
    // at this moment.
    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!pane.isFullScreen());
    // Leaving full screen has to undo the move: the picture is the pane's child again and lies
    // within its bounds.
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
    // The event needs both the place in the picture and the place on the screen, the latter for
    // where the menu opens.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), video(pane)->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(video(pane), &event);
    auto *menu = pane.findChild<QMenu *>(QStringLiteral("contextMenu"));
    QVERIFY(menu);
    // Waited for with the event loop running, so the test does not depend on the menu opening
    // within the event itself.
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
    // The list is compared whole and in order, so a new, moved or renamed menu item has to be
    // entered here too, along with its key after the tab.
    QCOMPARE(captions, (QStringList{"Play\tSpace", "Pause\tSpace", "Stop", "Previous frame\t,", "Next frame\t.",
                                    "Link panes", "Align panes here", "Align the others to this pane by sound",
                                    "Offset", "Go to time...	G", "Copy time", "Time shown as", "Speed", "Time scale",
                                    "Loop", "Video size", "Subtitles", "Solo sound	S", "Look closely", "Compare with",
                                    "Save the four frames...	P"}));
    QVERIFY(sizes);
    QStringList sizeCaptions;
    for (QAction *action : sizes->actions())
        if (!action->isSeparator())
            sizeCaptions << action->text();
    QCOMPARE(sizeCaptions, (QStringList{"Fit to pane", "50 %", "100 %", "200 %", "Full screen\tF"}));
    QCOMPARE(pane.videoScale(), players::VideoScale::Fit);
    // The positions used from here on count the raw actions, separators included: 0 is "Fit to
    // pane" and 3 is "200 %" among the sizes, and 1 is "Pause" in the menu. An action put in
    // before one of them shifts the number.
    QVERIFY(sizes->actions().at(0)->isChecked()); // the size in use is marked
    sizes->actions().at(3)->trigger(); // 200 %
    QCOMPARE(pane.videoScale(), players::VideoScale::Double);
    menu->actions().at(1)->trigger(); // Pause
    // Both choices reach the engine of pane 4 alone, in the order they were made.
    QCOMPARE(log.calls, (QStringList{"4 setVideoScale double", "4 pause"}));
    menu->close();
}

namespace {

// The seconds of a clock text such as "1:07" or "0:07 / 0:40" (its first time).
int secondsOf(const QString &text)
{
    // For "0:07 / 0:40", the text up to the first space is "0:07", which parts into "0" and "07".
    const QStringList parts = text.section(QLatin1Char(' '), 0, 0).split(QLatin1Char(':'));
    int seconds = 0;
    // Each further part makes the sum so far sixty times larger: "1:07" is 1 * 60 + 7 = 67, and
    // "1:02:03" is (1 * 60 + 2) * 60 + 3 = 3723. A part that is no number counts as 0.
    for (const QString &part : parts)
        seconds = seconds * 60 + part.toInt();
    return seconds;
}

// Where the slider's handle is drawn now.
QRect handleOf(QSlider &slider)
{
    // The slider's own way of filling this option is protected, so the fields that decide the
    // handle's place are copied by hand. The rectangle comes back in the slider's own coordinates.
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
}

// The pointer moves over the widget, with these buttons held.
void movePointer(QWidget &widget, QPoint at, Qt::MouseButtons held)
{
    // No button is named as the cause, since a move has none; the ones held down go in the
    // argument after it. The event is sent straight to the widget, so the real pointer stays where
    // it is and the handler has run on return.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton, held,
                     Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

// Share of the pixels that stand out from the most common colour, the background.
double inkOf(const QImage &image)
{
    // Counts how often each exact colour occurs; the background is then found from the image
    // itself and does not have to be known from the theme.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            most = it.value(), background = it.key();
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // A pixel counts when its largest difference in one channel is above 80: against a
            // background of 240, a grey of 150 counts (90) and a grey of 170 does not (70). Weakly
            // drawn, greyed icons thus give little ink.
            ink += std::max({std::abs(qRed(p) - qRed(background)), std::abs(qGreen(p) - qGreen(background)),
                             std::abs(qBlue(p) - qBlue(background))}) > 80;
        }
    return double(ink) / (image.width() * image.height());
}

} // namespace

void PaneTest::seekBarShowsTheTimeUnderThePointerAndWhileDragged()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    // The length of 40 s sets the scale for all the expected times: half the bar is 20 s.
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    fake(pane).pretendPosition(0);
    auto *seek = qobject_cast<QSlider *>(control(pane, QStringLiteral("Seek")));
    auto *time = pane.findChild<QLabel *>(QStringLiteral("time"));
    QVERIFY(seek && seek->isEnabled() && time);
    const int y = seek->height() / 2;

    // Hovering: the tooltip tells the time under the pointer, near enough to where it is.
    for (double share : {0.25, 0.5, 0.9}) {
        // No button is held, so this is hovering, which must not move the handle.
        movePointer(*seek, QPoint(int(seek->width() * share), y), Qt::NoButton);
        const int shown = secondsOf(seek->toolTip());
        // The margin of 2.5 s allows for the handle's width and for whole seconds in the text: at
        // a quarter of the bar 10 s is expected, and 8 to 12 s passes.
        QVERIFY2(std::abs(shown - 40 * share) <= 2.5, qPrintable(seek->toolTip()));
    }
    // Showing the time under the pointer asks nothing of the engine.
    QCOMPARE(log.calls, QStringList());

    // Dragging the handle from the start: the time beside the bar follows and so does the picture.
    QTest::mousePress(seek, Qt::LeftButton, {}, QPoint(3, y));
    QVERIFY(seek->isSliderDown());
    for (int step = 1; step <= 10; ++step) {
        // Ten even steps from x = 3 to the middle of the bar, which the last one reaches exactly.
        movePointer(*seek, QPoint(3 + (seek->width() / 2 - 3) * step / 10, y), Qt::LeftButton);
        // Lets the event loop run between the steps, so that quick seeks sent by a timer can go
        // out during the drag.
        QTest::qWait(20);
    }
    QTRY_VERIFY(!log.calls.isEmpty());
    QVERIFY2(std::abs(secondsOf(time->text()) - 20) <= 2, qPrintable(time->text()));
    QVERIFY2(log.calls.first().startsWith(QStringLiteral("2 scrub ")), qPrintable(log.calls.join(", ")));
    // During the drag nothing but quick seeks may go out; the exact one is kept for the release.
    for (const QString &call : std::as_const(log.calls))
        QVERIFY2(call.startsWith(QStringLiteral("2 scrub ")), qPrintable(call));
    // The position the engine reports while dragging does not pull the time back.
    fake(pane).pretendPosition(1);
    QVERIFY2(std::abs(secondsOf(time->text()) - 20) <= 2, qPrintable(time->text()));
    // Cleared so that what the release sends can be counted on its own.
    log.calls.clear();
    QTest::mouseRelease(seek, Qt::LeftButton, {}, QPoint(seek->width() / 2, y));
    QCOMPARE(log.calls.size(), 1);
    QVERIFY(log.calls.first().startsWith(QStringLiteral("2 seek ")));
    // In "2 seek 20" the fields are parted by spaces, and field 2, counted from 0, is the target
    // in seconds.
    QVERIFY2(std::abs(log.calls.first().section(QLatin1Char(' '), 2).toDouble() - 20) <= 2, qPrintable(log.calls.first()));
    QTest::qWait(200); // no late quick seek after the release
    QCOMPARE(log.calls.size(), 1);
}

void PaneTest::clickOnASliderJumpsToThePoint()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    fake(pane).pretendPosition(0);
    auto *seek = qobject_cast<QSlider *>(control(pane, QStringLiteral("Seek")));
    // Three quarters of the bar stand for 30 s of the file's 40 s.
    const QPoint at(seek->width() * 3 / 4, seek->height() / 2);
    QTest::mouseClick(seek, Qt::LeftButton, {}, at);
    // The handle has to land under the pointer; a slider that moves by one page towards the click
    // would not get there.
    QVERIFY(handleOf(*seek).contains(at));
    QCOMPARE(log.calls.size(), 1);
    QVERIFY2(std::abs(log.calls.first().section(QLatin1Char(' '), 2).toDouble() - 30) <= 2, qPrintable(log.calls.first()));

    log.calls.clear();
    auto *volume = qobject_cast<QSlider *>(control(pane, QStringLiteral("Volume")));
    QCOMPARE(volume->value(), 29);
    // Well away from the starting value of 29, so the handle has to travel for the next check to
    // hold.
    const QPoint clicked(volume->width() * 8 / 10, volume->height() / 2);
    QTest::mouseClick(volume, Qt::LeftButton, {}, clicked);
    QVERIFY2(handleOf(*volume).contains(clicked), qPrintable(QString::number(volume->value())));
    QVERIFY(volume->value() > 60);
    QCOMPARE(log.calls.size(), 1);
    // On the cubic curve a slider value of 80 is 60 * log10(0.8), about -5.8 dB or -581
    // hundredths, which is above the limit of -1000.
    QVERIFY(pane.volume() > -1000);
}

void PaneTest::greyedButtonsArePlainlyToldApart()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(1);
    auto *play = control(pane, QStringLiteral("Play"));
    // Paused is a state in which Play can be used, and Playing one in which it cannot, so the same
    // button is grabbed both ways.
    fake(pane).pretend(PlaybackState::Paused);
    QVERIFY(play->isEnabled());
    const double usable = inkOf(play->grab().toImage());
    fake(pane).pretend(PlaybackState::Playing);
    QVERIFY(!play->isEnabled());
    const double greyed = inkOf(play->grab().toImage());
    // The first bound makes sure there is an icon to compare at all. With 0.12 of the button inked
    // when usable, the greyed one must stay below 0.03.
    QVERIFY2(usable > 0.05 && greyed < usable / 4, qPrintable(QStringLiteral("%1 against %2").arg(greyed).arg(usable)));
}

void PaneTest::buttonsShowTheirTransportShapes_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("outline"); // as IconInk::outline reads it; empty where a mirror is given
    QTest::addColumn<QString>("mirrorOf"); // the button whose icon this one is, turned left to right
    QTest::addColumn<qreal>("ratio");
    // Both ratios run the same rows, with the ratio in the row's name to keep the names apart.
    for (const qreal ratio : {1.0, 2.0}) {
        const QByteArray at = ratio > 1 ? " at 2x" : "";
        QTest::newRow("play" + at) << "Play" << "TL" << "" << ratio;
        // Pause and Stop are given as their own mirrors, which tests that they are symmetrical.
        QTest::newRow("pause" + at) << "Pause" << "TLT" << "Pause" << ratio;
        QTest::newRow("stop" + at) << "Stop" << "T" << "Stop" << ratio;
        QTest::newRow("skip forward" + at) << "Skip forward" << "TLT" << "" << ratio;
        QTest::newRow("fast forward" + at) << "Fast forward" << "TLTL" << "" << ratio;
        // No outline is given here: the shape is tested by turning the forward icon round, which
        // has an outline of its own to meet.
        QTest::newRow("skip back" + at) << "Skip back" << "" << "Skip forward" << ratio;
        QTest::newRow("rewind" + at) << "Rewind" << "" << "Fast forward" << ratio;
    }
}

void PaneTest::buttonsShowTheirTransportShapes()
{
    QFETCH(QString, button);
    QFETCH(QString, outline);
    QFETCH(QString, mirrorOf);
    QFETCH(qreal, ratio);
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = recorded.window.pane(1);
    // The optional is filled in place because IconInk has no default constructor; a missing button
    // gives an empty one, so that the test fails with a message instead of reading a null pointer.
    auto inkOfButton = [&](const QString &name) {
        auto *tool = qobject_cast<QToolButton *>(control(pane, name));
        return tool ? std::optional<IconInk>(std::in_place, tool->icon(), tool->iconSize(), ratio) : std::nullopt;
    };
    const std::optional<IconInk> ink = inkOfButton(button);
    QVERIFY(ink);
    auto *tool = qobject_cast<QToolButton *>(control(pane, button));
    // Drawn at the screen's own pixels, not enlarged from a smaller picture.
    QCOMPARE(ink->image.size(), tool->iconSize() * ratio);
    // The shape has to fill at least half the icon each way, so a tiny but well-formed drawing
    // fails.
    QVERIFY2(ink->box.width() >= ink->image.width() / 2 && ink->box.height() >= ink->image.height() / 2,
             qPrintable(QStringLiteral("ink %1x%2").arg(ink->box.width()).arg(ink->box.height())));
    if (!outline.isEmpty())
        QCOMPARE(ink->outline(), outline);
    // The outline "T" alone would also fit a plain bar. So the box has to be 85 % inked, which
    // leaves room for rounded corners, and as wide as high to within one logical pixel.
    if (button == QLatin1String("Stop")) // a filled square
        QVERIFY(ink->pixels() >= 0.85 * ink->box.width() * ink->box.height() &&
                std::abs(ink->box.width() - ink->box.height()) <= ratio);
    if (!mirrorOf.isEmpty()) {
        const std::optional<IconInk> other = inkOfButton(mirrorOf);
        QVERIFY(other);
        // A tenth of the ink may differ, as smoothed edges can fall differently once turned.
        QVERIFY2(ink->differenceFromMirrored(*other) < 0.1,
                 qPrintable(QString::number(ink->differenceFromMirrored(*other))));
    }
    // Runs for play, skip forward and fast forward. Were one of these symmetrical, its partner
    // could be the same icon and still pass as the mirror.
    if (mirrorOf.isEmpty()) // pointing one way: unlike itself turned round
        QVERIFY(ink->differenceFromMirrored(*ink) > 0.3);
}

void PaneTest::clickPausesAtOnceAndDoubleClickPutsThePlayStateBack_data()
{
    QTest::addColumn<PlaybackState>("state");
    // The first column of calls is what the first click sends, the second what the double click
    // sends to take it back.
    QTest::addColumn<QString>("click");
    QTest::addColumn<QString>("undo");
    QTest::newRow("playing") << PlaybackState::Playing << "2 pause" << "2 play";
    QTest::newRow("paused") << PlaybackState::Paused << "2 play" << "2 pause";
}

void PaneTest::clickPausesAtOnceAndDoubleClickPutsThePlayStateBack()
{
    QFETCH(PlaybackState, state);
    QFETCH(QString, click);
    QFETCH(QString, undo);
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretend(state);
    QWidget *picture = video(pane);
    // As a mouse sends a double click: press, release, press, double click, release.
    QTest::mouseClick(picture, Qt::LeftButton);
    // Compared without waiting, since the click has to act within its own event.
    QCOMPARE(log.calls, QStringList{click}); // at once, with no wait for a second click
    QTest::mouseDClick(picture, Qt::LeftButton);
    // The undo must directly follow the click's own call; going to full screen may add its size
    // calls after these two, never between them.
    QCOMPARE(log.calls.mid(0, 2), (QStringList{click, undo}));
    for (const QString &call : log.calls.mid(2)) // and only the picture's size for full screen
        QVERIFY2(call.startsWith(QStringLiteral("2 setVideoScale ")), qPrintable(call));
    QVERIFY(pane.isFullScreen());
    QTest::keyClick(picture, Qt::Key_Escape);
    QVERIFY(!pane.isFullScreen());
}

void PaneTest::soloSoundMutesTheOtherPanesAndGivesTheirMuteBack()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    // Reads what the mute buttons show, pane 1 first, so that the user's view is tested as well as
    // the panes' own isMuted.
    auto muteShown = [&] {
        QList<bool> shown;
        for (int n = 1; n <= 4; ++n)
            shown << qobject_cast<QToolButton *>(control(window.pane(n), QStringLiteral("Mute")))->isChecked();
        return shown;
    };
    // Pane 3 muted by its own button first.
    QTest::mouseClick(qobject_cast<QToolButton *>(control(window.pane(3), QStringLiteral("Mute"))), Qt::LeftButton);
    QCOMPARE(muteShown(), (QList<bool>{false, false, true, false}));

    QMenu *menu = openContextMenu(window.pane(2));
    QAction *solo = menuItem(*menu, QStringLiteral("Solo sound"));
    QVERIFY(solo && !solo->isChecked());
    solo->trigger();
    menu->close();
    // The soloed pane is the one heard; pane 3 was muted before and stays so.
    QCOMPARE(muteShown(), (QList<bool>{true, false, true, true}));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(window.pane(n).isMuted(), n != 2);
    // The menu is opened anew, so the mark read is the one the user would see now.
    menu = openContextMenu(window.pane(2));
    QVERIFY(menuItem(*menu, QStringLiteral("Solo sound"))->isChecked());
    menu->close();

    // Solo in another pane: that one is heard instead.
    QTest::keyClick(&window.pane(4), Qt::Key_S);
    QCOMPARE(muteShown(), (QList<bool>{true, true, true, false}));
    // Again: every pane has its own mute back.
    QTest::keyClick(&window.pane(4), Qt::Key_S);
    // What comes back is the mute from before the first solo, not the silence the first solo laid
    // on the panes when the second began.
    QCOMPARE(muteShown(), (QList<bool>{false, false, true, false}));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(window.pane(n).isMuted(), n == 3);
    // The panes are told in order of their number, so the last call of the ending solo goes to
    // pane 4.
    QCOMPARE(log.calls.last(), QStringLiteral("4 setMuted off"));
    QVERIFY(log.calls.contains(QStringLiteral("1 setMuted off")));
}

void PaneTest::soloSoundDecidesEachPanesSound_data()
{
    // Steps: "s2" a solo in pane 2, "u1" the user sets pane 1's mute. What the solo makes of each
    // pane's sound: M muted, H heard, - the pane's own mute; and the panes told, in order.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("decided");
    QTest::addColumn<int>("soloed");
    QTest::addColumn<QString>("told");
    // The columns are read after the last step: the letters for panes 1 to 4, the number of the
    // soloed pane with 0 for none, and the panes told along the way.
    QTest::newRow("none") << QStringList{} << "----" << 0 << "";
    QTest::newRow("a solo") << QStringList{"s2"} << "MHMM" << 2 << "1234";
    QTest::newRow("again ends it") << QStringList{"s2", "s2"} << "----" << 0 << "12341234";
    QTest::newRow("pane 1's, again") << QStringList{"s1", "s1"} << "----" << 0 << "12341234";
    // Twelve entries: four for the first solo, four as it is taken off, four for the new one.
    QTest::newRow("another pane's") << QStringList{"s2", "s4"} << "MMMH" << 4 << "123412341234";
    // A pane whose mute the user sets leaves the solo's hold and shows "-", and this goes for the
    // soloed pane too; pane 3 still counts as soloed.
    QTest::newRow("a mute set meanwhile") << QStringList{"s3", "u1", "u3"} << "-M-M" << 3 << "1234";
    // Starting tells 1, 2, 3 and 4; ending tells 2, 3 and 4, as pane 1 was let go by the user in
    // between and must not be overruled.
    QTest::newRow("ended after a mute set") << QStringList{"s3", "u1", "s3"} << "----" << 0 << "1234234";
    // The old solo is taken off the three panes it still holds, "234", and then the new one takes
    // all four, pane 1 included.
    QTest::newRow("a mute set, then another's solo") << QStringList{"s3", "u1", "s1"} << "HMMM" << 1 << "12342341234";
    QTest::newRow("a mute set with no solo") << QStringList{"u2"} << "----" << 0 << "";
    // A number that is not among the panes changes nothing and tells nobody.
    QTest::newRow("no such pane") << QStringList{"s7"} << "----" << 0 << "";
}

void PaneTest::soloSoundDecidesEachPanesSound()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, decided);
    QFETCH(int, soloed);
    QFETCH(QString, told);
    // The rules are tested on the object alone, without a window or engines; the panes are just
    // the numbers it is given.
    players::SoloSound solo({1, 2, 3, 4});
    QString heard;
    // Connected before the first step, so that the text collects every signal in order, one digit
    // a pane.
    connect(&solo, &players::SoloSound::changed, this, [&heard](int pane) { heard += QString::number(pane); });
    for (const QString &step : steps) {
        // In a step such as "s2" the number follows the letter.
        const int pane = step.mid(1).toInt();
        if (step.startsWith(QLatin1Char('s')))
            solo.toggle(pane);
        else
            solo.release(pane);
    }
    QString made;
    for (int n = 1; n <= 4; ++n) {
        // Three answers are possible: no value leaves the pane its own mute, true silences it and
        // false makes it heard.
        const std::optional<bool> mutes = solo.mutes(n);
        made += !mutes ? QLatin1Char('-') : *mutes ? QLatin1Char('M') : QLatin1Char('H');
        QCOMPARE(solo.isSoloed(n), n == soloed);
    }
    QCOMPARE(made, decided);
    QCOMPARE(solo.soloed(), soloed);
    QCOMPARE(heard, told);
    // 0 is what soloed() returns for none, so it must not count as a soloed pane, even while there
    // is no solo.
    QVERIFY(!solo.isSoloed(0));
}

void PaneTest::aMuteSetDuringASoloStandsAfterIt()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    auto muteShown = [&] {
        QList<bool> shown;
        for (int n = 1; n <= 4; ++n)
            shown << qobject_cast<QToolButton *>(control(window.pane(n), QStringLiteral("Mute")))->isChecked();
        return shown;
    };
    // Pane 3 is muted by the user before the solo, as a case to set against pane 4, which is not.
    QTest::keyClick(&window.pane(3), Qt::Key_M);
    QTest::keyClick(&window.pane(2), Qt::Key_S);
    QCOMPARE(muteShown(), (QList<bool>{true, false, true, true}));
    // During the solo: pane 1 heard by its own mute button, the soloed pane muted by its key.
    QTest::mouseClick(qobject_cast<QToolButton *>(control(window.pane(1), QStringLiteral("Mute"))), Qt::LeftButton);
    QTest::keyClick(&window.pane(2), Qt::Key_M);
    QCOMPARE(muteShown(), (QList<bool>{false, true, true, true}));
    // Muting the soloed pane does not end the solo, which is why S below ends it instead of
    // starting one.
    QVERIFY(window.pane(2).isSolo());
    // From here on the log holds just what ending the solo sends.
    log.calls.clear();
    // The solo ends: those two keep what the user chose, the others have their own mute back.
    QTest::keyClick(&window.pane(2), Qt::Key_S);
    QVERIFY(!window.pane(2).isSolo());
    QCOMPARE(muteShown(), (QList<bool>{false, true, true, false}));
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(window.pane(n).isMuted(), n == 2 || n == 3);
    // Panes 1 and 2 are not told, as the user has decided their sound since. Pane 3 gets its own
    // mute back although it was silent already.
    QCOMPARE(log.calls, (QStringList{"3 setMuted on", "4 setMuted off"}));
}

void PaneTest::leftAndRightStepAlikeLinkedOrNot_data()
{
    QTest::addColumn<bool>("linked");
    QTest::newRow("unlinked") << false;
    QTest::newRow("linked") << true;
}

// Left and Right take one road: linked, the pane goes where it would go alone, and the others
// follow it there; quick presses each count in full.
void PaneTest::leftAndRightStepAlikeLinkedOrNot()
{
    QFETCH(bool, linked);
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    for (int n = 1; n <= 4; ++n) {
        // All four engines get the same length, frame rate and position, so the two rows differ in
        // the link alone.
        RecordingEngine &engine = recorded.engine(n);
        engine.pretendFile(QStringLiteral("clip%1.mp4").arg(n), 60.0);
        engine.pretendFramesPerSecond(30.0);
        engine.pretend(PlaybackState::Paused);
        engine.pretendPosition(10.0);
    }
    // The link is set once the files are there, and the log is cleared after it, so calls made by
    // linking do not mix with those of the keys.
    window.paneLink().setOn(linked);
    log.calls.clear();
    for (Qt::Key key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left})
        QTest::keyClick(&window.pane(2), key);
    // No position is reported between the presses, so each one counts from the last target: 10 + 5
    // = 15, 15 + 5 = 20, 20 - 5 = 15.
    QCOMPARE(log.calls.filter(QRegularExpression(QStringLiteral("^2 seek"))),
             (QStringList{"2 seek 15", "2 seek 20", "2 seek 15"}));
    // A following pane may be moved by either call, so both are counted: one for each of the three
    // presses when linked, none when not.
    for (int n : {1, 3, 4})
        QCOMPARE(log.calls.filter(QRegularExpression(QStringLiteral("^%1 (seek|showFrameAt)").arg(n))).size(),
                 linked ? 3 : 0);
}

void PaneTest::pictureTellsWhatThePaneHolds()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    QWidget *picture = video(pane);
    QCOMPARE(picture->accessibleName(), QStringLiteral("Player 2: no file"));
    fake(pane).pretendFile(QStringLiteral("/media/my clips/clip.mp4"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    // Shown as 0:07: the part of a second is dropped.
    fake(pane).pretendPosition(7.4);
    QCOMPARE(picture->accessibleName(), QStringLiteral("Player 2: playing clip.mp4, 0:07 of 0:40"));
    QCOMPARE(picture->toolTip(), QStringLiteral("clip.mp4"));
    auto *caption = picture->findChild<QLabel *>(QStringLiteral("caption"));
    QVERIFY(caption && !caption->isVisible());
    // The caption appears while the pointer is over the picture; both this and its going are
    // waited for, as the events come through the event loop.
    QTest::mouseMove(picture, picture->rect().center());
    QTRY_VERIFY(caption->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("clip.mp4"));
    // The corner of the central widget lies outside the picture, so moving there counts as leaving
    // it.
    QTest::mouseMove(window.centralWidget(), QPoint(1, 1));
    QTRY_VERIFY(!caption->isVisible());
    // A longer name, whole and inside the picture.
    fake(pane).pretendFile(QStringLiteral("/media/my clips/the second clip of the day.mp4"), 40);
    QTest::mouseMove(picture, picture->rect().center());
    QTRY_VERIFY(caption->isVisible());
    QCOMPARE(caption->text(), QStringLiteral("the second clip of the day.mp4"));
    // The text has to fit the room inside the label, which rules out a name cut off at the edge.
    QVERIFY(caption->fontMetrics().horizontalAdvance(caption->text()) <= caption->contentsRect().width());
    QVERIFY(picture->rect().contains(caption->geometry()));
    // The caption lies inside the picture and would be in the images grabbed below, so it has to
    // be gone first.
    QTest::mouseMove(window.centralWidget(), QPoint(1, 1));
    QTRY_VERIFY(!caption->isVisible());

    // Sound alone: its name and a quiet sign in the picture area, where video would be.
    fake(pane).pretendTracks(true, {});
    // The same file with video is the image to compare with: none of the sign's grey may be in it.
    const QImage black = picture->grab().toImage();
    fake(pane).pretendTracks(false, {});
    const QImage sound = picture->grab().toImage();
    QVERIFY(shareOfColourIn(sound, QColor(150, 150, 150)) > 0.002);
    QCOMPARE(shareOfColourIn(black, QColor(150, 150, 150)), 0.0);
    // With video back the sign must go again, not just be painted once and left.
    fake(pane).pretendTracks(true, {});
    QCOMPARE(shareOfColourIn(picture->grab().toImage(), QColor(150, 150, 150)), 0.0);

    // A failure in white words over the black picture.
    QCOMPARE(shareOfColourIn(picture->grab().toImage(), Qt::white), 0.0);
    fake(pane).pretendFailure(QStringLiteral("no way to read it"));
    QVERIFY(pane.failureText().contains(QStringLiteral("no way to read it")));
    QTRY_VERIFY2(shareOfColourIn(picture->grab().toImage(), Qt::white) > 0.001,
                 qPrintable(QString::number(shareOfColourIn(picture->grab().toImage(), Qt::white))));
}

void PaneTest::subtitlesMenuListsTheTracksAndTurnsOneOn()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(3);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mkv"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    QMenu *menu = openContextMenu(pane);
    // The submenu's pointer is kept and used again after later openings, so the pane has to refill
    // this menu and not replace it.
    QMenu *subtitles = menuItem(*menu, QStringLiteral("Subtitles"))->menu();
    QVERIFY(!subtitles->isEnabled()); // a file without any
    menu->close();

    // One track with a title and one without, for the two ways a caption is made below.
    players::SubtitleTrack english{1, QStringLiteral("Dialogue"), QStringLiteral("eng"), false};
    players::SubtitleTrack french{2, QString(), QStringLiteral("fra"), false};
    fake(pane).pretendTracks(true, {english, french});
    menu = openContextMenu(pane);
    QVERIFY(subtitles->isEnabled());
    QStringList captions;
    QStringList checked;
    for (QAction *action : subtitles->actions()) {
        captions << action->text();
        if (action->isChecked())
            checked << action->text();
    }
    // A title is followed by the language in brackets; without a title the language stands alone.
    // "Off" comes first, so the tracks start at position 1.
    QCOMPARE(captions, (QStringList{"Off", "Dialogue [eng]", "[fra]"}));
    QCOMPARE(checked, QStringList{"Off"}); // off until the user turns one on
    // Position 2 is the French track, and the engine is given the track's own number, 2. Turning
    // subtitles off further down is sent as track 0.
    subtitles->actions().at(2)->trigger();
    QCOMPARE(log.calls, QStringList{"3 setSubtitleTrack 2"});
    menu->close();
    // The test reports track 2 as the one in use; the mark in the reopened menu is then read from
    // the engine's report.
    fake(pane).pretendTracks(true, {english, french}, 2);
    menu = openContextMenu(pane);
    QVERIFY(subtitles->actions().at(2)->isChecked());
    subtitles->actions().at(0)->trigger();
    QCOMPARE(log.calls, (QStringList{"3 setSubtitleTrack 2", "3 setSubtitleTrack 0"}));
    menu->close();
    // The tracks belong to pane 3 alone; another pane's engine still has none.
    QCOMPARE(window.pane(2).engine().subtitleTracks().size(), 0);
}

void PaneTest::screenReaderHearsThePaneThePictureAndTheSeekBarsTime()
{
    testing::RecordedWindow recorded;
    QVERIFY(recorded.shown());
    auto &[log, window] = recorded;
    players::PlayerPane &pane = window.pane(2);
    fake(pane).pretendFile(QStringLiteral("/media/clip.mp4"), 40);
    fake(pane).pretend(PlaybackState::Playing);
    fake(pane).pretendPosition(7.4);
    QCOMPARE(QAccessible::queryAccessibleInterface(&pane)->role(), QAccessible::Grouping);
    QCOMPARE(QAccessible::queryAccessibleInterface(video(pane))->role(), QAccessible::Graphic);
    QAccessibleInterface *seek = QAccessible::queryAccessibleInterface(control(pane, QStringLiteral("Seek")));
    QVERIFY(seek && seek->valueInterface());
    QCOMPARE(seek->role(), QAccessible::Slider);
    QCOMPARE(seek->text(QAccessible::Name), QStringLiteral("Player 2: Seek"));
    QCOMPARE(seek->text(QAccessible::Value), QStringLiteral("0:07 of 0:40"));
    // The numbers a screen reader gets are whole seconds, 7 for a position of 7.4, with the file's
    // length of 40 as the largest.
    QCOMPARE(seek->valueInterface()->currentValue().toDouble(), 7.0);
    QCOMPARE(seek->valueInterface()->minimumValue().toDouble(), 0.0);
    QCOMPARE(seek->valueInterface()->maximumValue().toDouble(), 40.0);
    // A reader's user sets the time, and the pane goes there.
    seek->valueInterface()->setCurrentValue(30.0);
    QCOMPARE(log.calls, QStringList{"2 seek 30"});
    // Beyond the end the value is held to the largest, so 99 becomes a seek to 40.
    seek->valueInterface()->setCurrentValue(99.0);
    QCOMPARE(log.calls.last(), QStringLiteral("2 seek 40"));
    // Without a file there is no time to go to.
    log.calls.clear();
    // An idle pane must ignore a value set this way and send its engine nothing, even though the
    // interface can still be reached.
    fake(window.pane(3)).pretend(PlaybackState::Idle);
    QAccessible::queryAccessibleInterface(control(window.pane(3), QStringLiteral("Seek")))->valueInterface()->setCurrentValue(5.0);
    QCOMPARE(log.calls, QStringList());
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
    // Two letters stand for an item that can be used and two dashes for one that cannot, so
    // "--PaSt" offers Pause and Stop.
    QTest::newRow("no file") << PlaybackState::Idle << 0.0 << "------" << false << "";
    QTest::newRow("opening") << PlaybackState::Opening << 0.0 << "----St" << false << "";
    QTest::newRow("playing") << PlaybackState::Playing << 0.0 << "--PaSt" << true << "";
    QTest::newRow("paused") << PlaybackState::Paused << 0.0 << "Pl--St" << true << "";
    // A stopped pane still holds its file: the position can be set although there is nothing to
    // stop.
    QTest::newRow("stopped") << PlaybackState::Stopped << 0.0 << "Pl----" << true << "";
    QTest::newRow("ended") << PlaybackState::Ended << 0.0 << "Pl--St" << true << "";
    QTest::newRow("failed") << PlaybackState::Failed << 0.0 << "------" << false << "";
    // While scanning, Play is offered beside Pause, as a way back to normal speed.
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
    // The length is given in every row, so position controls that are off are off because of the
    // state and not for want of a length.
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(state);
    fake(pane).pretendScan(scan);

    const QStringList names = {"Play", "Pause", "Stop"};
    QString bar;
    for (const QString &name : names)
        bar += control(pane, name)->isEnabled() ? name.left(2) : QStringLiteral("--");
    QCOMPARE(bar, transport);

    QMenu *menu = openContextMenu(pane);
    QVERIFY(menu);
    QString offered;
    // An item missing from the menu adds nothing, which makes the text shorter and fails the
    // comparison below.
    for (const QString &name : names)
        if (QAction *action = menuItem(*menu, name))
            offered += action->isEnabled() ? name.left(2) : QStringLiteral("--");
    menu->close();
    QCOMPARE(offered, transport);

    for (const char *name : {"Skip back", "Rewind", "Fast forward", "Skip forward", "Seek"})
        QVERIFY2(control(pane, QString::fromLatin1(name))->isEnabled() == position, name);
    // Both scan buttons are read in every row, so the one that is not running is shown to be up as
    // well.
    for (const char *name : {"Rewind", "Fast forward"})
        QCOMPARE(qobject_cast<QToolButton *>(control(pane, QString::fromLatin1(name)))->isChecked(),
                 held == QLatin1String(name));
    // Taking on a state and opening the menu are no orders to the engine.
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
    // From 8 the first key goes to 3. The engine still reports 8 when the second key comes, yet
    // that one counts from 3 and gives 8; counted from the report it would be 13.
    QTest::keyClick(&pane, Qt::Key_Left);
    QTest::keyClick(&pane, Qt::Key_Right);
    QTest::keyClick(&pane, Qt::Key_Space);
    fake(pane).pretend(PlaybackState::Paused);
    QTest::keyClick(&pane, Qt::Key_Space);
    // Seeks by 5 s from wherever the last one went, so that quick presses each count in full.
    QCOMPARE(log.calls, (QStringList{"1 seek 3", "1 seek 8", "1 pause", "1 play"}));
}

void PaneTest::aStepCountsFromWhereThePaneStandsOnceItsSeekHasEnded()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    QVERIFY(recorded.shown());
    players::PlayerPane &pane = window.pane(1);
    fake(pane).pretendDuration(20.0);
    fake(pane).pretend(PlaybackState::Paused);
    fake(pane).pretendPosition(8.0);
    // From 8 to 13, the first entry in the log below.
    QTest::keyClick(&pane, Qt::Key_Right);
    // The seek has ended, and the pane has played on a little since.
    fake(pane).pretendSettled();
    // The earlier target of 13 no longer counts, so the two presses go from 14 to 19 and on to 24.
    // That is past the length of 20 and is still sent as it is.
    fake(pane).pretendPosition(14.0);
    QTest::keyClick(&pane, Qt::Key_Right);
    QTest::keyClick(&pane, Qt::Key_Right);
    // Another move in between: the next step counts from where the pane stands.
    QTest::mouseClick(control(pane, QStringLiteral("Skip back")), Qt::LeftButton);
    // Skipping back has dropped the 24 as a base: Left goes from the reported 2 to -3.
    fake(pane).pretendPosition(2.0);
    QTest::keyClick(&pane, Qt::Key_Left);
    // Before the start, the next step counts from the start; past the end, from the end.
    QTest::keyClick(&pane, Qt::Key_Left);
    fake(pane).pretendSettled();
    // From 19 the first press goes to 24; the second starts from the end at 20 and gives 25
    // instead of 29.
    fake(pane).pretendPosition(19.0);
    QTest::keyClick(&pane, Qt::Key_Right);
    QTest::keyClick(&pane, Qt::Key_Right);
    // A stream of no known length: no end to count from.
    fake(pane).pretendSettled();
    fake(pane).pretendDuration(0.0);
    // With a length of 0 there is no end to hold the base to, so the presses add up freely: 35,
    // then 40.
    fake(pane).pretendPosition(30.0);
    QTest::keyClick(&pane, Qt::Key_Right);
    QTest::keyClick(&pane, Qt::Key_Right);
    QCOMPARE(log.calls, (QStringList{"1 seek 13", "1 seek 19", "1 seek 24", "1 seek 0", "1 seek -3", "1 seek -5",
                                     "1 seek 24", "1 seek 25", "1 seek 35", "1 seek 40"}));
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
    // A report from the engine in the middle of the drag; at 12 s it would put the bar well past
    // the quarter where it is held.
    fake(pane).pretendPosition(12.0);
    QCOMPARE(bar->value(), bar->maximum() / 4);
    bar->setSliderDown(false);
    // Quick seeks while dragged, so that the picture follows; the exact one where it is let go.
    QVERIFY(!log.calls.isEmpty());
    // A quarter of the bar is 5 s of the file's 20 s.
    QCOMPARE(log.calls.last(), QStringLiteral("3 seek 5"));
    // The number of quick seeks is left open, as it depends on timing; those that went out have to
    // aim at the same 5 s.
    for (const QString &call : log.calls.mid(0, log.calls.size() - 1))
        QCOMPARE(call, QStringLiteral("3 scrub 5"));
    // Once let go, the bar follows the engine again: 12 s of 20 s.
    fake(pane).pretendPosition(12.0);
    QCOMPARE(bar->value(), bar->maximum() * 12 / 20);
}

void PaneTest::volumeSliderGoesDownToSilence()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    auto *slider = qobject_cast<QSlider *>(control(window.pane(1), QStringLiteral("Volume")));
    QVERIFY(slider);
    // The slider starts at 29, so both moves change its value; setting the value it already has
    // would send nothing.
    slider->setValue(slider->maximum());
    slider->setValue(slider->minimum());
    // The cubic curve has no finite dB value at 0, so the bottom of the slider is given as -10000,
    // which is -100 dB.
    QCOMPARE(log.calls, (QStringList{"1 setVolume 0", "1 setVolume -10000"}));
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
    // Unless the two colours differ, the check below could not tell the bar from the background
    // around the panes.
    QVERIFY(usual != window.centralWidget()->palette().color(QPalette::Window));
    // More than half of the bar has to show that colour; the rest is left for buttons, sliders and
    // text.
    QVERIFY(testing::shareOfColour(testing::grabPixels(*bar), usual, 2) > 0.5);

    QWidget *seek = control(pane, QStringLiteral("Seek"));
    auto *time = pane.findChild<QWidget *>(QStringLiteral("time"));
    QVERIFY(seek && time && time->isVisible());
    // Both boxes are brought to the bar's coordinates, since positions measured in different
    // parents could not be compared.
    const QRect seekBox(seek->mapTo(bar, QPoint()), seek->size());
    const QRect timeBox(time->mapTo(bar, QPoint()), time->size());
    // The time starts where the seek bar ends or further right, and the two overlap in height, so
    // they stand in one row.
    QVERIFY(timeBox.left() >= seekBox.right() && timeBox.top() < seekBox.bottom() && timeBox.bottom() > seekBox.top());
    QVERIFY(bar->rect().contains(timeBox));
}

// Makes the application object that widgets and the waits above need. The include below brings in
// the moc code for the test class defined in this source file.
QTEST_MAIN(PaneTest)
#include "tst_pane.moc"
