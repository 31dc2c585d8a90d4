// What a pane shows of its state, through real engines: the picture, the time and the seek bar, and
// which of its controls are offered, after each thing a user does. timeline.mkv draws its own time:
// a white bar over blue that grows from the left edge to the right over its 10 seconds.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/pane.h"
#include "support/steady.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using players::PlaybackState;
using players::PlayerPane;
using testing::button;
using testing::mediaPath;
using testing::menuItem;
using testing::offered;
using testing::openContextMenu;
using testing::shareOfColour;

namespace {

constexpr double kTimelineSeconds = 10.0;
constexpr int kWait = 10000; // ms: real engines on a shared machine

QWidget *video(PlayerPane &pane)
{
    return pane.findChild<QWidget *>(QStringLiteral("video"));
}

QSlider *seekBar(PlayerPane &pane)
{
    return pane.findChild<QSlider *>(QStringLiteral("seek"));
}

QString shownTime(PlayerPane &pane)
{
    auto *label = pane.findChild<QLabel *>(QStringLiteral("time"));
    return label ? label->text() : QString();
}

// What the screen shows of the widget: what it last painted there, not a fresh drawing of it, so that
// a picture that is never repainted shows as it is.
QImage shownPixels(QWidget &widget)
{
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return widget.screen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

bool isWhite(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200;
}

bool isBlue(QRgb p)
{
    return qBlue(p) > 200 && qRed(p) < 60 && qGreen(p) < 60;
}

// The time timeline.mkv shows in the pane's picture, read from its bar; NAN when it shows none.
double pictureSeconds(PlayerPane &pane)
{
    const QImage pixels = shownPixels(*video(pane));
    const int y = pixels.height() / 2;
    int white = 0, blue = 0;
    for (int x = 0; x < pixels.width(); ++x) {
        const QRgb p = pixels.pixel(x, y);
        white += isWhite(p);
        blue += isBlue(p);
    }
    return white + blue < 20 ? NAN : kTimelineSeconds * white / double(white + blue);
}

// The picture's extent in the pane: the box around every pixel that is not black.
QRect pictureBox(PlayerPane &pane)
{
    const QImage pixels = shownPixels(*video(pane));
    QRect box;
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            if (qGray(pixels.pixel(x, y)) > 40)
                box |= QRect(x, y, 1, 1);
    return box;
}

// The picture stands still: for 400 ms on end it shows the same pixels. Waits for that up to
// `withinMs`; given no more than those 400 ms, it must stand from the first look.
bool pictureStill(PlayerPane &pane, int withinMs = kWait)
{
    return testing::steadyFor(400, withinMs, [&pane] { return shownPixels(*video(pane)); });
}

void click(QWidget *widget)
{
    QVERIFY(widget);
    QVERIFY2(widget->isEnabled(), qPrintable(widget->accessibleName()));
    QTest::mouseClick(widget, Qt::LeftButton);
}

struct Window {
    Window() : window(testing::quietMpvEngines(), QPointF(96, 96)) {}
    app::MainWindow window;
};

} // namespace

class PaneStateTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void newClipPlaysAfterTheLastOneEnded_data();
    void newClipPlaysAfterTheLastOneEnded();
    void heldFileWaitsThenStartsFromItsStartWhenReleased();
    void playPauseStopAndPlayAgain();
    void skipBackAndSkipForward();
    void fastForwardAndRewindShowAndEnd();
    void skipOrSeekEndsAScan();
    void seekBarClickedAndDragged();
    void endShowsTheEnd_data();
    void endShowsTheEnd();
    void eachVideoSizeAsSeenInThePicture();
    void failureMessageGoesOnceAGoodFilePlays();
    void longFailureMessageFitsThePane();
    void soundOnlyFileLeavesThePictureBlack();

private:
    std::unique_ptr<Window> m_window;
    PlayerPane *m_pane = nullptr;
    // Opens timeline.mkv into pane 1 and waits until its picture shows it playing.
    void openTimeline();
};

void PaneStateTest::init()
{
    m_window = std::make_unique<Window>();
    m_window->window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_window->window));
    m_pane = &m_window->window.pane(1);
}

void PaneStateTest::cleanup()
{
    m_window.reset();
}

void PaneStateTest::openTimeline()
{
    m_pane->setFileName(mediaPath(QStringLiteral("timeline.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 0.3, kWait);
}

void PaneStateTest::newClipPlaysAfterTheLastOneEnded_data()
{
    // A user's pause between the end and the open, in ms.
    QTest::addColumn<int>("pauseMs");
    QTest::newRow("after 300 ms") << 300;
    QTest::newRow("at once") << 0;
    QTest::newRow("after 700 ms") << 700;
    QTest::newRow("after 1200 ms") << 1200;
}

void PaneStateTest::newClipPlaysAfterTheLastOneEnded()
{
    // The new clip once stayed frozen on its first frame now and then, once the last one had sat at
    // its end for a moment: try it several times, twice after each of a user's pauses between the
    // end and the open.
    QFETCH(int, pauseMs);
    for (int round = 0; round < 2; ++round) {
        m_pane->setFileName(mediaPath(QStringLiteral("brief.mkv")));
        QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Ended, kWait);
        QTest::qWait(pauseMs);
        m_pane->setFileName(mediaPath(QStringLiteral("timeline.mkv")));
        QTRY_VERIFY2_WITH_TIMEOUT(pictureSeconds(*m_pane) > 0.5,
                                  qPrintable(QStringLiteral("round %1: the picture shows %2 s, the time %3")
                                                 .arg(round)
                                                 .arg(pictureSeconds(*m_pane))
                                                 .arg(shownTime(*m_pane))),
                                  kWait);
        QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
    }
}

void PaneStateTest::heldFileWaitsThenStartsFromItsStartWhenReleased()
{
    QSignalSpy ready(&m_pane->engine(), &players::PlaybackEngine::readyToStart);
    m_pane->setFileNameForJointStart(mediaPath(QStringLiteral("timeline.mkv")));
    // Its first picture shows at once, while the file still gets ready to start.
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(pictureSeconds(*m_pane)), kWait);
    QVERIFY2(pictureSeconds(*m_pane) < 0.1, qPrintable(QString::number(pictureSeconds(*m_pane))));
    QTRY_COMPARE_WITH_TIMEOUT(ready.count(), 1, kWait);
    // Ready, not started: the pane shows that it is starting to play, as a file that was not held
    // does. Given time, such a file would be well under way by now; the picture stays at the start.
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
    QTest::qWait(1500);
    QCOMPARE(m_pane->engine().state(), PlaybackState::Playing);
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
    QVERIFY2(pictureSeconds(*m_pane) < 0.1, qPrintable(QString::number(pictureSeconds(*m_pane))));
    m_pane->engine().release();
    // Released, it starts from its start.
    QTRY_VERIFY_WITH_TIMEOUT(!std::isnan(pictureSeconds(*m_pane)), kWait);
    QVERIFY2(pictureSeconds(*m_pane) < 1.0, qPrintable(QString::number(pictureSeconds(*m_pane))));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 1.0, kWait);
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
}

void PaneStateTest::playPauseStopAndPlayAgain()
{
    openTimeline();
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));

    click(button(*m_pane, QStringLiteral("Pause")));
    QVERIFY(pictureStill(*m_pane));
    const double paused = pictureSeconds(*m_pane);
    QCOMPARE(offered(*m_pane), QStringLiteral("Pl--St"));
    QVERIFY2(!shownTime(*m_pane).contains(QLatin1String("Stopped")), qPrintable(shownTime(*m_pane)));

    click(button(*m_pane, QStringLiteral("Play")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > paused + 0.5, kWait);

    // Stop keeps the place (no return to the start by itself), and the pane says it has stopped.
    click(button(*m_pane, QStringLiteral("Stop")));
    QVERIFY(pictureStill(*m_pane));
    const double stopped = pictureSeconds(*m_pane);
    QVERIFY2(stopped > paused + 0.4, qPrintable(QString::number(stopped)));
    QCOMPARE(offered(*m_pane), QStringLiteral("Pl----"));
    QVERIFY2(shownTime(*m_pane).startsWith(QLatin1String("Stopped ")), qPrintable(shownTime(*m_pane)));
    const int shownSecond = int(stopped);
    QVERIFY2(shownTime(*m_pane).contains(QStringLiteral("0:%1 / 0:10").arg(shownSecond, 2, 10, QLatin1Char('0'))),
             qPrintable(shownTime(*m_pane) + QStringLiteral(" at %1 s").arg(stopped)));

    click(button(*m_pane, QStringLiteral("Play")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > stopped + 0.5, kWait);
    QVERIFY(!shownTime(*m_pane).contains(QLatin1String("Stopped")));
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
}

void PaneStateTest::skipBackAndSkipForward()
{
    openTimeline();
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 1.5, kWait);
    click(button(*m_pane, QStringLiteral("Skip back")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < 1.0, kWait);
    // It plays on from the start.
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 1.2, kWait);

    click(button(*m_pane, QStringLiteral("Skip forward")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 9.5, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(shownTime(*m_pane), QStringLiteral("0:10 / 0:10"), kWait);
    // The end of the file follows the last position by a moment.
    QTRY_COMPARE_WITH_TIMEOUT(offered(*m_pane), QStringLiteral("Pl--St"), kWait);

    // Skip forward again at the end changes nothing: Play still plays from the start.
    click(button(*m_pane, QStringLiteral("Skip forward")));
    QVERIFY(pictureStill(*m_pane));
    click(button(*m_pane, QStringLiteral("Play")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < 1.0, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 1.0, kWait);
}

void PaneStateTest::fastForwardAndRewindShowAndEnd()
{
    openTimeline();
    QToolButton *forward = button(*m_pane, QStringLiteral("Fast forward"));
    QToolButton *rewind = button(*m_pane, QStringLiteral("Rewind"));

    // Fast forward: the picture runs ahead of the clock, the button stays down, and Play is offered
    // to go back to normal speed.
    double from = pictureSeconds(*m_pane);
    QElapsedTimer clock;
    clock.start();
    click(forward);
    QVERIFY(forward->isChecked() && !rewind->isChecked());
    QCOMPARE(offered(*m_pane), QStringLiteral("PlPaSt"));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > from + 3.0, kWait);
    const double advance = pictureSeconds(*m_pane) - from;
    const double elapsed = clock.elapsed() / 1000.0;
    QVERIFY2(advance > 2.0 * elapsed, qPrintable(QStringLiteral("%1 s of picture in %2 s").arg(advance).arg(elapsed)));

    // The same button again ends it: playing at normal speed.
    click(forward);
    QVERIFY(!forward->isChecked());
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));

    // Rewind: the picture goes back, until Play plays it forward again.
    from = pictureSeconds(*m_pane);
    click(rewind);
    QVERIFY(rewind->isChecked() && !forward->isChecked());
    QCOMPARE(offered(*m_pane), QStringLiteral("PlPaSt"));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < from - 1.5, kWait);
    click(button(*m_pane, QStringLiteral("Play")));
    QVERIFY(!rewind->isChecked());
    from = pictureSeconds(*m_pane);
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > from + 0.5, kWait);
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));

    // A scan started while paused goes back to paused when it ends.
    click(button(*m_pane, QStringLiteral("Pause")));
    QVERIFY(pictureStill(*m_pane));
    from = pictureSeconds(*m_pane);
    click(rewind);
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < from - 0.5, kWait);
    click(rewind);
    QVERIFY(!rewind->isChecked());
    QVERIFY(pictureStill(*m_pane));
    QCOMPARE(offered(*m_pane), QStringLiteral("Pl--St"));

    // A rewind that reaches the start ends there, paused.
    auto endsPausedAtTheStart = [this, rewind] {
        QTRY_VERIFY_WITH_TIMEOUT(!rewind->isChecked(), kWait);
        QVERIFY(pictureStill(*m_pane));
        QVERIFY2(pictureSeconds(*m_pane) < 0.2, qPrintable(QString::number(pictureSeconds(*m_pane))));
        QCOMPARE(shownTime(*m_pane), QStringLiteral("0:00 / 0:10"));
        QCOMPARE(offered(*m_pane), QStringLiteral("Pl--St"));
    };
    click(rewind);
    endsPausedAtTheStart();
    if (QTest::currentTestFailed())
        return;

    // And so does one started while it plays: it stands there, as it shows.
    click(button(*m_pane, QStringLiteral("Play")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 1.5, kWait);
    click(rewind);
    endsPausedAtTheStart();
}

void PaneStateTest::skipOrSeekEndsAScan()
{
    openTimeline();
    QToolButton *forward = button(*m_pane, QStringLiteral("Fast forward"));
    QToolButton *rewind = button(*m_pane, QStringLiteral("Rewind"));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 2.5, kWait);

    // Skip forward while rewinding: at the end, and no longer rewinding.
    click(rewind);
    click(button(*m_pane, QStringLiteral("Skip forward")));
    QVERIFY(!rewind->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Ended, kWait);
    QVERIFY(pictureStill(*m_pane));
    QVERIFY2(pictureSeconds(*m_pane) > 9.5, qPrintable(QString::number(pictureSeconds(*m_pane))));

    // Skip back while fast forwarding: from the start at normal speed.
    click(button(*m_pane, QStringLiteral("Play")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < 2.0, kWait);
    click(forward);
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 4.0, kWait);
    click(button(*m_pane, QStringLiteral("Skip back")));
    QVERIFY(!forward->isChecked());
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) < 1.0, kWait);
    QElapsedTimer clock;
    clock.start();
    const double from = pictureSeconds(*m_pane);
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > from + 1.0, kWait);
    const double advance = pictureSeconds(*m_pane) - from;
    QVERIFY2(advance < 2.0 * clock.elapsed() / 1000.0 + 0.5, qPrintable(QString::number(advance)));
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));

    // A seek with the keys ends it too.
    click(forward);
    QVERIFY(forward->isChecked());
    m_pane->setFocus();
    QTest::keyClick(m_pane, Qt::Key_Left);
    QVERIFY(!forward->isChecked());
    QCOMPARE(offered(*m_pane), QStringLiteral("--PaSt"));
}

void PaneStateTest::seekBarClickedAndDragged()
{
    openTimeline();
    click(button(*m_pane, QStringLiteral("Pause")));
    QSlider *bar = seekBar(*m_pane);
    QVERIFY(bar && bar->isEnabled());

    // A click beside the handle jumps there.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, bar->height() / 2));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pictureSeconds(*m_pane) - 7.5) < 0.6, kWait);
    QTRY_COMPARE(shownTime(*m_pane), QStringLiteral("0:07 / 0:10"));

    // The handle dragged back to a quarter: the picture follows on release.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, bar);
    const QPoint grab = handle.center();
    const QPoint to(bar->width() / 4, grab.y());
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    for (int step = 1; step <= 5; ++step) {
        const QPoint at = grab + (to - grab) * step / 5;
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(pictureSeconds(*m_pane) - 2.5) < 0.8, kWait);
    QTRY_VERIFY(shownTime(*m_pane).startsWith(QLatin1String("0:02 / ")) ||
                shownTime(*m_pane).startsWith(QLatin1String("0:01 / ")) ||
                shownTime(*m_pane).startsWith(QLatin1String("0:03 / ")));
    // Still paused where it was dropped.
    QVERIFY(pictureStill(*m_pane, 400));
    QCOMPARE(offered(*m_pane), QStringLiteral("Pl--St"));
}

void PaneStateTest::endShowsTheEnd_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("end");
    QTest::newRow("10 s") << "timeline.mkv" << "0:10 / 0:10";
    QTest::newRow("1 s") << "short.mkv" << "0:01 / 0:01";
    QTest::newRow("0.2 s") << "blip.mkv" << "0:00 / 0:00";
}

void PaneStateTest::endShowsTheEnd()
{
    QFETCH(QString, clip);
    QFETCH(QString, end);
    m_pane->setFileName(mediaPath(clip));
    if (clip == QLatin1String("timeline.mkv")) {
        QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(*m_pane) > 0.2, kWait);
        m_pane->engine().seek(8.0);
    }
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Ended, kWait);
    QTRY_COMPARE(shownTime(*m_pane), end);
    QCOMPARE(seekBar(*m_pane)->value(), seekBar(*m_pane)->maximum());
    QCOMPARE(offered(*m_pane), QStringLiteral("Pl--St"));
}

void PaneStateTest::eachVideoSizeAsSeenInThePicture()
{
    // short.mkv is 160 x 120 of green.
    m_pane->setFileName(mediaPath(QStringLiteral("short.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Ended, kWait);
    const QSize area = video(*m_pane)->size();
    QVERIFY2(area.width() > 200 && area.height() > 150, "the pane is too small to tell the sizes apart");
    const QSize fitted = QSize(160, 120).scaled(area, Qt::KeepAspectRatio);
    const QSize doubled = QSize(320, 240).boundedTo(area);

    struct Case {
        QString caption;
        QSize expected;
    };
    const Case cases[] = {
        {QStringLiteral("100 %"), {160, 120}}, {QStringLiteral("50 %"), {80, 60}},
        {QStringLiteral("200 %"), doubled},    {QStringLiteral("Fit to pane"), fitted},
    };
    for (const Case &c : cases) {
        QMenu *menu = openContextMenu(*m_pane);
        QVERIFY(menu);
        QAction *item = menuItem(*menu, c.caption);
        QVERIFY(item);
        item->trigger();
        menu->close();
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(pictureBox(*m_pane).width() - c.expected.width()) <= 2 &&
                                      std::abs(pictureBox(*m_pane).height() - c.expected.height()) <= 2,
                                  qPrintable(QStringLiteral("%1: %2 x %3 shown")
                                                 .arg(c.caption)
                                                 .arg(pictureBox(*m_pane).width())
                                                 .arg(pictureBox(*m_pane).height())),
                                  kWait);
        // Centred.
        QVERIFY((pictureBox(*m_pane).center() - QRect(QPoint(), area).center()).manhattanLength() <= 3);
    }
}

void PaneStateTest::failureMessageGoesOnceAGoodFilePlays()
{
    PlayerPane &pane = *m_pane;
    openTimeline();
    pane.setFileName(mediaPath(QStringLiteral("damaged.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Failed, kWait);
    // Nothing of the last file's time is left.
    QCOMPARE(shownTime(pane), QString());
    // The message shows as white text on black.
    QTRY_VERIFY(shareOfColour(shownPixels(*video(pane)), Qt::white, 60) > 0.001);
    QCOMPARE(offered(pane), QStringLiteral("------"));

    pane.setFileName(mediaPath(QStringLiteral("timeline.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(pictureSeconds(pane) > 0.3, kWait);
    // Only the picture is left: blue and the white of its bar, no line of text over it.
    pane.engine().pause();
    QVERIFY(pictureStill(pane));
    const QImage pixels = shownPixels(*video(pane));
    const QRect box = pictureBox(pane);
    int stray = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb p = pixels.pixel(x, y);
            if (!isWhite(p) && !isBlue(p))
                ++stray;
        }
    QVERIFY2(stray < box.height() * 3, qPrintable(QStringLiteral("%1 pixels are neither blue nor white").arg(stray)));
    QVERIFY(pane.failureText().isEmpty());
}

void PaneStateTest::longFailureMessageFitsThePane()
{
    const QString name = QStringLiteral("a file with a long name that no pane is wide enough to show on one line.mkv");
    m_pane->setFileName(mediaPath(name));
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Failed, kWait);
    auto *message = m_pane->findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(message && message->isVisible());
    QVERIFY(message->text().contains(name));
    // Wider than the pane on one line, so wrapped to its width: all of it shows.
    QVERIFY(message->fontMetrics().horizontalAdvance(name) > message->width());
    QVERIFY2(message->minimumSizeHint().width() <= message->width(),
             qPrintable(QStringLiteral("%1 wide in %2").arg(message->minimumSizeHint().width()).arg(message->width())));
    QVERIFY(message->heightForWidth(message->width()) <= message->height());
}

void PaneStateTest::soundOnlyFileLeavesThePictureBlack()
{
    // Opening shows a turning ring; once the sound plays there is no picture to show, only the
    // quiet grey sign of sound and the file's name on black.
    m_pane->setFileName(mediaPath(QStringLiteral("tone.wav")));
    QTRY_COMPARE_WITH_TIMEOUT(m_pane->engine().state(), PlaybackState::Playing, kWait);
    QTRY_VERIFY(shareOfColour(shownPixels(*video(*m_pane)), Qt::black, 10) > 0.9);
    const QImage shown = shownPixels(*video(*m_pane)).convertToFormat(QImage::Format_RGB32);
    int coloured = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            coloured += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 12 ||
                        c.red() > 170;
        }
    QCOMPARE(coloured, 0); // grey and black only: nothing of a picture
}

QTEST_MAIN(PaneStateTest)
#include "tst_panestate.moc"
