// Looking closely, read from the pixels of real panes: where a zoom lands, that linked panes show
// the same part of pictures of different resolutions, the two sides of a wipe, a difference, and
// the frames saved as pictures. The grid clip tells from its colours which point of it is shown:
// red grows across it, green down, and its blue cells are 20 of its pixels wide.
#include "app/mainwindow.h"
#include "link/panelink.h"
#include "framenumber.h"
#include "pane/fourframes.h"
#include "pane/lookclosely.h"
#include "pane/playerpane.h"
#include "support/grid.h"
#include "support/media.h"
#include "support/modalhelper.h"
#include "support/pane.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <unistd.h>

using players::CompareMode;
using players::PlaybackState;
using players::PlayerPane;
using testing::cellWidth;
using testing::mediaPath;
using testing::videoPixels;

namespace {

constexpr double kGridCell = 20.0; // the grid clip's cells, in its own pixels (640 x 360)

QWidget *video(PlayerPane &pane)
{
    return pane.findChild<QWidget *>(QStringLiteral("video"));
}

void openPaused(PlayerPane &pane, const QString &clip)
{
    pane.setFileName(mediaPath(clip));
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().state() == PlaybackState::Playing, 10000);
    pane.engine().pause();
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().state() == PlaybackState::Paused, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(!pane.engine().pictureSize().isEmpty(), 5000);
    // The picture is on screen: its middle is not black.
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const QImage shown = videoPixels(pane);
        return !shown.isNull() && shown.pixel(shown.rect().center()) != qRgb(0, 0, 0);
    }(), 5000);
}

void turnWheel(QWidget &widget, QPoint at, int notches)
{
    QWheelEvent wheel(QPointF(at), QPointF(widget.mapToGlobal(at)), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

void drag(QWidget &widget, QPoint from, QPoint to)
{
    QTest::mousePress(&widget, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(widget.mapToGlobal(at)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&widget, &move);
    }
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, to);
}

// Red and green of the grid at a point: where in the clip, 0 to 255 across and down.
QPoint gridPlace(const QImage &image, QPoint at)
{
    const QRgb pixel = image.pixel(at);
    return {qRed(pixel), qGreen(pixel)};
}

bool samePlace(QPoint a, QPoint b, int slack = 4)
{
    return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
}

QString placeText(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

// Pixels of the row whose blue is neither off nor on: a smoothed edge.
int blurredPixels(const QImage &image, int y)
{
    int blurred = 0;
    for (int x = 0; x < image.width(); ++x)
        if (const int b = qBlue(image.pixel(x, y)); b > 40 && b < 215)
            ++blurred;
    return blurred;
}

// Share of the picture's pixels with any channel above the level.
double shareLight(const QImage &image, int level)
{
    qint64 light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qRed(p) > level || qGreen(p) > level || qBlue(p) > level)
                ++light;
        }
    return double(light) / double(image.width() * image.height());
}

// The item of the pane's "Compare with" menu for that pane and mode.
QAction *compareItem(PlayerPane &pane, int with, const QString &mode)
{
    QMenu *menu = testing::openContextMenu(pane);
    if (!menu)
        return nullptr;
    menu->hide();
    auto *withMenu = menu->findChild<QMenu *>(QStringLiteral("compareWith%1").arg(with));
    if (!withMenu)
        return nullptr;
    for (QAction *action : withMenu->actions())
        if (action->text() == mode)
            return action;
    return nullptr;
}

QAction *gainItem(PlayerPane &pane, const QString &gain)
{
    QMenu *menu = testing::openContextMenu(pane);
    if (!menu)
        return nullptr;
    menu->hide();
    auto *gains = menu->findChild<QMenu *>(QStringLiteral("differenceGain"));
    for (QAction *action : gains ? gains->actions() : QList<QAction *>())
        if (action->text() == gain)
            return action;
    return nullptr;
}

} // namespace

class LookCloselyTest : public QObject {
    Q_OBJECT

private slots:
    void zoomKeepsThePointUnderThePointerAndDragPans();
    void aZoomStepShowsAtOnceAndTheSharpPictureTakesOverInPlace();
    void linkedPanesShowTheSameRegionAtAnyResolution();
    void wideStoredPixelsAreZoomedAtTheDisplayShape();
    void wipeShowsEachPictureOnItsSideOfTheLine();
    void differenceIsBlackForTheSameClipAndLightForAnEncode();
    void savedFramesHaveTheFileResolutionAndOneMomentWhenLinked();
    void savedFramesAreNamedFromTheClipAndItsTime_data();
    void savedFramesAreNamedFromTheClipAndItsTime();
    void savingNeverWritesOverAFile();
};

void LookCloselyTest::zoomKeepsThePointUnderThePointerAndDragPans()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerPane &pane = window.pane(1);
    openPaused(pane, QStringLiteral("grid.mkv"));
    QWidget &view = *video(pane);

    const QImage fitted = videoPixels(pane);
    const int row = fitted.height() / 2;
    const double fittedCell = cellWidth(fitted, row);
    const double fitScale = double(fitted.width()) / 640.0;
    QVERIFY2(std::abs(fittedCell - kGridCell * fitScale) < 1.0, qPrintable(QString::number(fittedCell)));

    // Three notches at a point left of the middle: that point of the clip stays under the pointer,
    // and the cells are 2^1.5 times as wide.
    const QPoint pointer(fitted.width() * 3 / 10, row);
    const QPoint under = gridPlace(fitted, pointer);
    turnWheel(view, pointer, 3);
    const double zoomedCell = kGridCell * fitScale * std::pow(2.0, 1.5);
    QTRY_VERIFY2_WITH_TIMEOUT(std::abs(cellWidth(videoPixels(pane), row) - zoomedCell) < 1.5,
                              qPrintable(QStringLiteral("cells %1 wide, wanted %2")
                                             .arg(cellWidth(videoPixels(pane), row))
                                             .arg(zoomedCell)),
                              5000);
    QVERIFY2(samePlace(gridPlace(videoPixels(pane), pointer), under),
             qPrintable(placeText(gridPlace(videoPixels(pane), pointer)) + " under the pointer, was " + placeText(under)));

    // A drag takes the picture with the pointer, and is no click: the pane stays paused.
    const QImage beforeDrag = videoPixels(pane);
    const QPoint from(beforeDrag.width() / 2, row);
    const QPoint to = from + QPoint(-40, 0);
    const QPoint dragged = gridPlace(beforeDrag, from);
    drag(view, from, to);
    QTRY_VERIFY2_WITH_TIMEOUT(samePlace(gridPlace(videoPixels(pane), to), dragged),
                              qPrintable(placeText(gridPlace(videoPixels(pane), to)) + ", wanted " + placeText(dragged)),
                              5000);
    QCOMPARE(pane.engine().state(), PlaybackState::Paused);

    // It holds through a frame step, a seek and playing on, and in full screen it is the same part
    // of the picture at the screen's size.
    const QImage held = videoPixels(pane);
    const QPoint heldPlace = gridPlace(held, from);
    const double heldCell = cellWidth(held, row);
    QTest::keyClick(&pane, Qt::Key_Period);
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().isSettled() && pane.engine().position() > 0.0, 5000);
    QTest::keyClick(&pane, Qt::Key_Home);
    QTest::keyClick(&pane, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Playing, 5000);
    QTest::qWait(300);
    QVERIFY(samePlace(gridPlace(videoPixels(pane), from), heldPlace));
    QVERIFY(std::abs(cellWidth(videoPixels(pane), row) - heldCell) < 1.0);
    QTest::keyClick(&pane, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Paused, 5000);
    pane.setFullScreen(true);
    QTRY_VERIFY_WITH_TIMEOUT(view.width() > held.width() * 2, 5000);
    const double wider = double(view.width()) / held.width();
    QTRY_VERIFY2_WITH_TIMEOUT(std::abs(cellWidth(testing::grabPixels(view), view.height() / 2) - heldCell * wider) < 2.0,
                              qPrintable(QStringLiteral("cells %1 wide in full screen, wanted %2")
                                             .arg(cellWidth(testing::grabPixels(view), view.height() / 2))
                                             .arg(heldCell * wider)),
                              5000);
    pane.setFullScreen(false);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(cellWidth(videoPixels(pane), row) - heldCell) < 1.0, 5000);

    // As far as it goes, on the edge of a cell: 16 pixels of the pane to one of the clip, each a
    // square, so the edge is sharp.
    QPoint edge;
    const QImage beforeMost = videoPixels(pane);
    for (int x = beforeMost.width() / 3; x < beforeMost.width() * 2 / 3 && edge.isNull(); ++x)
        if ((qBlue(beforeMost.pixel(x, row)) > 128) != (qBlue(beforeMost.pixel(x + 1, row)) > 128))
            edge = QPoint(x, row);
    QVERIFY(!edge.isNull());
    turnWheel(view, edge, 30);
    QTRY_VERIFY_WITH_TIMEOUT(pane.lookClosely().region().size.width() > 0 && !pane.lookClosely().region().smooth, 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(cellWidth(videoPixels(pane), row) == 0.0 && blurredPixels(videoPixels(pane), row) == 0,
                              qPrintable(QStringLiteral("%1 blurred pixels").arg(blurredPixels(videoPixels(pane), row))),
                              5000);
    // One step of red is 640 / 255 clip pixels: at 16 to one, runs of 32 or more of the same red.
    const QImage most = videoPixels(pane);
    int run = 1, longest = 1;
    for (int x = 1; x < most.width(); ++x) {
        run = qRed(most.pixel(x, row)) == qRed(most.pixel(x - 1, row)) ? run + 1 : 1;
        longest = std::max(longest, run);
    }
    QVERIFY2(longest >= 32, qPrintable(QString::number(longest)));

    // 0 goes back to the fitted picture, and so does a new file, after + has zoomed again.
    QTest::keyClick(&pane, Qt::Key_0);
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(cellWidth(videoPixels(pane), row) - fittedCell) < 1.0, 5000);
    QTest::keyClick(&pane, Qt::Key_Plus);
    QTRY_VERIFY_WITH_TIMEOUT(cellWidth(videoPixels(pane), row) > fittedCell * 1.3, 5000);
    openPaused(pane, QStringLiteral("grid.mkv"));
    QTRY_VERIFY_WITH_TIMEOUT(std::abs(cellWidth(videoPixels(pane), row) - fittedCell) < 1.0, 5000);
}

// A step shows its new place in the very next picture the pane paints (grabbed at once, before
// the engine has had a moment), from the last picture; the engine's sharp picture then takes over
// with every point where it stood. Playing, no picture after a step shows the old place again.
void LookCloselyTest::aZoomStepShowsAtOnceAndTheSharpPictureTakesOverInPlace()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerPane &pane = window.pane(1);
    openPaused(pane, QStringLiteral("grid.mkv"));
    QWidget &view = *video(pane);
    const QImage fitted = videoPixels(pane);
    const int row = fitted.height() / 2;
    const double fittedCell = cellWidth(fitted, row);
    const QList<QPoint> points{QPoint(fitted.width() / 10, row), QPoint(fitted.width() * 2 / 5, fitted.height() / 3),
                               QPoint(fitted.width() * 4 / 5, fitted.height() * 3 / 4)};
    const auto samePlaces = [&](const QImage &a, const QImage &b, QString *why) {
        for (const QPoint &p : points)
            if (!samePlace(gridPlace(a, p), gridPlace(b, p), 6)) {
                *why = QStringLiteral("%1 at %2,%3, then %4")
                           .arg(placeText(gridPlace(a, p)))
                           .arg(p.x())
                           .arg(p.y())
                           .arg(placeText(gridPlace(b, p)));
                return false;
            }
        return true;
    };
    const auto sharp = [&pane] { return pane.engine().shownRegion() == pane.lookClosely().region(); };

    // In: two notches, twice as large about the pointer, at once.
    const QPoint pointer = points.at(1);
    turnWheel(view, pointer, 2);
    QVERIFY(!sharp()); // the engine has not yet drawn it: what shows is the pane's own
    const QImage atOnce = videoPixels(pane);
    QVERIFY2(std::abs(cellWidth(atOnce, row) - 2.0 * fittedCell) < 1.5, qPrintable(QString::number(cellWidth(atOnce, row))));
    QVERIFY(samePlace(gridPlace(atOnce, pointer), gridPlace(fitted, pointer), 6));
    QTRY_VERIFY_WITH_TIMEOUT(sharp(), 5000);
    QString why;
    QVERIFY2(samePlaces(atOnce, videoPixels(pane), &why), qPrintable(why));
    QVERIFY2(std::abs(cellWidth(videoPixels(pane), row) - 2.0 * fittedCell) < 1.0, "the sharp picture's cells");

    // Out again by the keys: the edges the zoomed picture did not show come from the whole one.
    QTest::keyClick(&pane, Qt::Key_Minus);
    QTest::keyClick(&pane, Qt::Key_Minus);
    const QImage outAtOnce = videoPixels(pane);
    QVERIFY2(samePlaces(fitted, outAtOnce, &why), qPrintable(why));
    QTRY_VERIFY_WITH_TIMEOUT(sharp(), 5000);
    QVERIFY2(samePlaces(outAtOnce, videoPixels(pane), &why), qPrintable(why));

    // Playing: each picture the engine hands over from a step on shows the new place.
    QTest::keyClick(&pane, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Playing, 5000);
    QTest::qWait(300);
    QList<double> cells;
    const auto watch = connect(&pane.engine(), &players::PlaybackEngine::frameChanged, &view,
                               [&] { cells << cellWidth(videoPixels(pane), row); });
    for (int step = 0; step < 3; ++step) {
        QTest::keyClick(&pane, Qt::Key_Plus);
        const double wanted = cellWidth(videoPixels(pane), row);
        QVERIFY2(std::abs(wanted - fittedCell * std::pow(std::sqrt(2.0), step + 1)) < 1.5, qPrintable(QString::number(wanted)));
        cells.clear();
        QTest::qWait(600);
        QVERIFY(cells.size() >= 5);
        for (const double each : cells)
            QVERIFY2(std::abs(each - wanted) < 1.5, qPrintable(QStringLiteral("a picture with cells %1 wide after a step to %2")
                                                                  .arg(each)
                                                                  .arg(wanted)));
    }
    disconnect(watch);
}

void LookCloselyTest::linkedPanesShowTheSameRegionAtAnyResolution()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString clips[] = {QStringLiteral("grid.mkv"), QStringLiteral("grid_small.mkv"),
                             QStringLiteral("grid_small.mkv"), QStringLiteral("grid.mkv")};
    for (int n = 1; n <= 4; ++n)
        openPaused(window.pane(n), clips[n - 1]);
    window.paneLink().setOn(true);
    QTRY_VERIFY(window.pane(4).isLinked());

    PlayerPane &first = window.pane(1);
    const QImage fitted = videoPixels(first);
    const QList<QPoint> points{QPoint(fitted.width() / 4, fitted.height() / 2),
                               QPoint(fitted.width() * 3 / 4, fitted.height() * 2 / 5),
                               QPoint(fitted.width() / 2, fitted.height() * 3 / 5)};
    const auto sameAsFirst = [&](int n, QString *why) {
        const QImage mine = videoPixels(window.pane(n));
        const QImage theirs = videoPixels(first);
        for (const QPoint &p : points)
            if (!samePlace(gridPlace(mine, p), gridPlace(theirs, p), 5)) {
                *why = QStringLiteral("pane %1 shows %2 at %3,%4 where pane 1 shows %5")
                           .arg(n)
                           .arg(placeText(gridPlace(mine, p)))
                           .arg(p.x())
                           .arg(p.y())
                           .arg(placeText(gridPlace(theirs, p)));
                return false;
            }
        return true;
    };

    // Zoomed and dragged in pane 1, by the wheel and the pointer: every pane shows that part.
    turnWheel(*video(first), points.at(0), 4);
    drag(*video(first), points.at(2), points.at(2) + QPoint(30, 25));
    QTRY_VERIFY_WITH_TIMEOUT(cellWidth(videoPixels(first), points.at(2).y()) > 2.0 * cellWidth(fitted, points.at(2).y()),
                             5000);
    for (int n = 2; n <= 4; ++n) {
        QString why;
        QTRY_VERIFY2_WITH_TIMEOUT(sameAsFirst(n, &why), qPrintable(why), 5000);
    }

    // A pane that does not zoom with the link keeps its own picture; + in pane 2 takes the rest.
    QAction *withLink = testing::menuItem(window.pane(4), QStringLiteral("Zoom with the link"));
    QVERIFY(withLink && withLink->isCheckable() && withLink->isChecked());
    withLink->trigger();
    QVERIFY(!window.pane(4).lookClosely().zoomsWithLink());
    const QImage fourBefore = videoPixels(window.pane(4));
    for (int press = 0; press < 3; ++press)
        QTest::keyClick(&window.pane(2), Qt::Key_Plus);
    QString why;
    QTRY_VERIFY_WITH_TIMEOUT(!sameAsFirst(4, &why) && sameAsFirst(3, &why), 5000);
    QVERIFY(sameAsFirst(2, &why));
    QVERIFY(samePlace(gridPlace(videoPixels(window.pane(4)), points.at(1)), gridPlace(fourBefore, points.at(1))));
}

// Anamorphic video: 720 x 576 stored, of wide pixels, shown at 16:9 as a 640 x 360 clip is. Fitted,
// zoomed and panned from either pane, both show the same part of the grid, with cells as wide.
void LookCloselyTest::wideStoredPixelsAreZoomedAtTheDisplayShape()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerPane &square = window.pane(1);
    PlayerPane &wide = window.pane(2);
    openPaused(square, QStringLiteral("grid.mkv"));
    openPaused(wide, QStringLiteral("grid_anamorphic.mkv"));
    QCOMPARE(wide.engine().pictureSize(), QSize(1024, 576));
    window.paneLink().setOn(true);
    QTRY_VERIFY(wide.isLinked());

    const QImage fitted = videoPixels(square);
    const int row = fitted.height() / 2;
    const QList<QPoint> points{QPoint(fitted.width() / 5, row), QPoint(fitted.width() * 4 / 5, fitted.height() * 2 / 5),
                               QPoint(fitted.width() / 2, fitted.height() * 3 / 5)};
    // Both engines' own pictures, not what stands in for them a moment.
    const auto alike = [&](QString *why) {
        for (PlayerPane *pane : {&square, &wide})
            if (pane->engine().shownRegion() != pane->lookClosely().region()) {
                *why = QStringLiteral("the picture of pane %1's region has not come").arg(pane->number());
                return false;
            }
        const QImage mine = videoPixels(wide);
        const QImage theirs = videoPixels(square);
        for (const QPoint &p : points)
            if (!samePlace(gridPlace(mine, p), gridPlace(theirs, p), 5)) {
                *why = QStringLiteral("the wide pixels' pane shows %1 at %2,%3 where the square one shows %4")
                           .arg(placeText(gridPlace(mine, p)))
                           .arg(p.x())
                           .arg(p.y())
                           .arg(placeText(gridPlace(theirs, p)));
                return false;
            }
        const double cells = cellWidth(mine, row), theirCells = cellWidth(theirs, row);
        if (std::abs(cells - theirCells) > 1.5) {
            *why = QStringLiteral("cells %1 wide in the wide pixels' pane, %2 in the square one").arg(cells).arg(theirCells);
            return false;
        }
        return true;
    };
    QString why;
    QTRY_VERIFY2_WITH_TIMEOUT(alike(&why), qPrintable(why), 5000);

    // Zoomed about a point off the middle in the square pane, then by the keys and a drag in the other.
    turnWheel(*video(square), points.at(0), 3);
    QTRY_VERIFY_WITH_TIMEOUT(cellWidth(videoPixels(square), row) > 2.5 * cellWidth(fitted, row), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(alike(&why), qPrintable(why), 5000);
    QTest::keyClick(&wide, Qt::Key_Plus);
    drag(*video(wide), points.at(2), points.at(2) + QPoint(-35, 20));
    QTRY_VERIFY_WITH_TIMEOUT(cellWidth(videoPixels(square), row) > 3.5 * cellWidth(fitted, row), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(alike(&why), qPrintable(why), 5000);
}

void LookCloselyTest::wipeShowsEachPictureOnItsSideOfTheLine()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerPane &pane = window.pane(1);
    openPaused(pane, QStringLiteral("red.mkv"));
    openPaused(window.pane(2), QStringLiteral("blue.mkv"));

    QAction *wipe = compareItem(pane, 2, QStringLiteral("Wipe"));
    QVERIFY(wipe);
    // Not with itself.
    QAction *own = compareItem(pane, 1, QStringLiteral("Wipe"));
    QVERIFY(own && !qobject_cast<QMenu *>(own->parent())->isEnabled());
    wipe->trigger();
    const auto sides = [](const QImage &image, double redUpTo) {
        const int y = image.height() / 2;
        for (int x = 4; x < image.width() - 4; x += 4) {
            if (std::abs(x - redUpTo * image.width()) < 6)
                continue;
            const QRgb p = image.pixel(x, y);
            const bool red = qRed(p) > 180 && qBlue(p) < 80;
            const bool blue = qBlue(p) > 180 && qRed(p) < 80;
            if (x < redUpTo * image.width() ? !red : !blue)
                return false;
        }
        return true;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sides(videoPixels(pane), 0.5), 5000);

    // The line follows the pointer that drags it, and the pane stays paused.
    const QImage shown = videoPixels(pane);
    drag(*video(pane), QPoint(shown.width() / 2, shown.height() / 2), QPoint(shown.width() / 5, shown.height() / 3));
    QTRY_VERIFY_WITH_TIMEOUT(sides(videoPixels(pane), 0.2), 5000);
    QCOMPARE(pane.engine().state(), PlaybackState::Paused);

    // In full screen too, at the screen's size (the picture is in a window of its own there).
    QWidget *picture = video(pane);
    pane.setFullScreen(true);
    QTRY_VERIFY_WITH_TIMEOUT(picture->width() > shown.width() * 2, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(sides(testing::grabPixels(*picture), 0.2), 5000);
    pane.setFullScreen(false);

    // Off shows the pane's own picture alone.
    compareItem(pane, 2, QStringLiteral("Off"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(sides(videoPixels(pane), 1.0), 5000);
}

void LookCloselyTest::differenceIsBlackForTheSameClipAndLightForAnEncode()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    PlayerPane &pane = window.pane(1);
    openPaused(pane, QStringLiteral("grid.mkv"));
    openPaused(window.pane(2), QStringLiteral("grid.mkv"));
    openPaused(window.pane(3), QStringLiteral("grid_lossy.mp4"));

    // The menu offers the four players and the gains, the one chosen checked.
    QMenu *menu = testing::openContextMenu(pane);
    QVERIFY(menu);
    menu->hide();
    auto *compare = menu->findChild<QMenu *>(QStringLiteral("compareWith"));
    QVERIFY(compare);
    QStringList offered;
    for (QAction *action : compare->actions())
        offered << action->text();
    QCOMPARE(offered, (QStringList{"Player 1", "Player 2", "Player 3", "Player 4", "Difference gain"}));
    gainItem(pane, QStringLiteral("16x"))->trigger();
    for (const QString &gain : {QStringLiteral("1x"), QStringLiteral("4x"), QStringLiteral("16x")})
        QCOMPARE(gainItem(pane, gain)->isChecked(), gain == QLatin1String("16x"));
    compareItem(pane, 2, QStringLiteral("Difference"))->trigger();
    QVERIFY(compareItem(pane, 2, QStringLiteral("Difference"))->isChecked());
    QVERIFY(compareItem(pane, 3, QStringLiteral("Off"))->isChecked());
    QTRY_VERIFY2_WITH_TIMEOUT(shareLight(videoPixels(pane), 8) < 0.001,
                              qPrintable(QString::number(shareLight(videoPixels(pane), 8))), 5000);

    compareItem(pane, 3, QStringLiteral("Difference"))->trigger();
    QTRY_VERIFY2_WITH_TIMEOUT(shareLight(videoPixels(pane), 40) > 0.05,
                              qPrintable(QString::number(shareLight(videoPixels(pane), 40))), 5000);
    const double at16 = shareLight(videoPixels(pane), 40);
    gainItem(pane, QStringLiteral("1x"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(shareLight(videoPixels(pane), 40) < at16 / 2, 5000);

    // Zoomed, both pictures show the same part: the difference of the same clip stays black.
    compareItem(pane, 2, QStringLiteral("Difference"))->trigger();
    turnWheel(*video(pane), QPoint(60, 60), 3);
    QTRY_VERIFY_WITH_TIMEOUT(window.pane(2).lookClosely().zoom().isZoomed(), 5000);
    QTRY_VERIFY2_WITH_TIMEOUT(shareLight(videoPixels(pane), 8) < 0.001,
                              qPrintable(QString::number(shareLight(videoPixels(pane), 8))), 5000);
}

void LookCloselyTest::savedFramesHaveTheFileResolutionAndOneMomentWhenLinked()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (int n = 1; n <= 4; ++n) {
        window.pane(n).setFileName(mediaPath(QStringLiteral("numbered30.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(window.pane(n).engine().state() == PlaybackState::Playing, 10000);
    }
    window.paneLink().setOn(true);
    QTest::qWait(1200);
    PlayerPane &pane = window.pane(2);
    QTest::keyClick(&pane, Qt::Key_Space); // linked: every pane pauses
    for (int n = 1; n <= 4; ++n)
        QTRY_VERIFY_WITH_TIMEOUT(window.pane(n).engine().state() == PlaybackState::Paused &&
                                     window.pane(n).engine().isSettled(),
                                 5000);
    QTRY_VERIFY_WITH_TIMEOUT([&] {
        const int shown = framenumber::readNumber(videoPixels(window.pane(1)), videoPixels(window.pane(1)).rect());
        for (int n = 2; n <= 4; ++n)
            if (framenumber::readNumber(videoPixels(window.pane(n)), videoPixels(window.pane(n)).rect()) != shown)
                return false;
        return shown > 0;
    }(), 5000);
    QTest::keyClick(&pane, Qt::Key_Plus); // what is saved is the whole frame, zoomed or not

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QDir dir(folder.path());
    const auto saved = [&dir] { return dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name); };

    // Asked for a folder and given none: nothing is written.
    ModalHelper modal;
    modal.cancelDialog();
    QTest::keyClick(&pane, Qt::Key_P);
    QTRY_COMPARE(modal.dialogsSeen(), 1);
    QTest::qWait(300);
    QVERIFY(players::FourFrames::folder().isEmpty());

    int asked = 0;
    modal.queue([&folder, &asked](QWidget *widget) {
        ++asked;
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        QVERIFY(dialog->fileMode() == QFileDialog::Directory);
        dialog->setDirectory(folder.path());
        ModalHelper::typeAndAccept(*dialog, folder.path());
    });
    QAction *save = testing::menuItem(pane, QStringLiteral("Save the four frames..."));
    QVERIFY(save);
    save->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(saved().size(), 5, 10000);
    QCOMPARE(asked, 1);

    // One clip at one time in four panes: one name, and the next free one for each further file.
    const QRegularExpression named(QStringLiteral("^numbered30 0-00-\\d\\d\\.\\d{3}( \\([234]\\))?\\.png$"));
    QList<int> numbers;
    QString sheet;
    QHash<QString, QByteArray> written;
    for (const QString &name : saved()) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        written.insert(name, file.readAll());
        if (name.startsWith(QLatin1String("sheet "))) {
            sheet = name;
            continue;
        }
        QVERIFY2(named.match(name).hasMatch(), qPrintable(name));
        const QImage frame(dir.filePath(name));
        QCOMPARE(frame.size(), QSize(384, 288)); // the file's, not the pane's
        numbers << framenumber::readNumber(frame, frame.rect());
    }
    QCOMPARE(numbers.size(), 4);
    QVERIFY2(numbers.first() > 0 && numbers.count(numbers.first()) == 4,
             qPrintable(QStringLiteral("frames %1 %2 %3 %4").arg(numbers[0]).arg(numbers[1]).arg(numbers[2]).arg(numbers[3])));
    QVERIFY(!sheet.isEmpty());
    const QImage sheetPicture(dir.filePath(sheet));
    QRect panes;
    for (int n = 1; n <= 4; ++n)
        panes |= QRect(window.pane(n).mapTo(&window, QPoint()), window.pane(n).size());
    QCOMPARE(sheetPicture.size(), panes.size());
    QCOMPARE(framenumber::findPictures(sheetPicture).size(), 4);

    // Again: no question, and new names beside the old files, which stay as they were.
    QTest::keyClick(&pane, Qt::Key_P);
    QTRY_COMPARE_WITH_TIMEOUT(saved().size(), 10, 10000);
    QCOMPARE(asked, 1);
    QCOMPARE(modal.pending(), 0);
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        QFile file(dir.filePath(it.key()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(file.readAll() == it.value(), qPrintable(it.key()));
    }
    QCOMPARE(saved().filter(QRegularExpression(QStringLiteral("^sheet .* \\(2\\)\\.png$"))).size(), 1);
}

void LookCloselyTest::savedFramesAreNamedFromTheClipAndItsTime_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("name");
    QTest::newRow("minutes") << "/films/clip1.mkv" << 83.456 << "clip1 0-01-23.456.png";
    QTest::newRow("the start") << "clip1.mkv" << 0.0 << "clip1 0-00-00.000.png";
    QTest::newRow("hours, rounded to the millisecond") << "a.mp4" << 3723.0006 << "a 1-02-03.001.png";
    QTest::newRow("dots in the name") << "/x/take.2.final.mov" << 1.5 << "take.2.final 0-00-01.500.png";
    QTest::newRow("no time known") << "clip.mkv" << std::nan("") << "clip 0-00-00.000.png";
    QTest::newRow("before the start") << "clip.mkv" << -2.0 << "clip 0-00-00.000.png";
}

void LookCloselyTest::savedFramesAreNamedFromTheClipAndItsTime()
{
    QFETCH(QString, clip);
    QFETCH(double, seconds);
    QTEST(players::FourFrames::nameFor(clip, seconds), "name");
}

void LookCloselyTest::savingNeverWritesOverAFile()
{
    QTemporaryDir folder;
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QFile taken(QDir(folder.path()).filePath(QStringLiteral("clip 0-00-01.000.png")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    taken.write("someone else's");
    taken.close();
    QString why;
    const QString written = players::FourFrames::writeNew(picture, folder.path(), QStringLiteral("clip 0-00-01.000.png"), &why);
    QCOMPARE(QFileInfo(written).fileName(), QStringLiteral("clip 0-00-01.000 (2).png"));
    QCOMPARE(QImage(written).size(), QSize(8, 6));
    QVERIFY(taken.open(QIODevice::ReadOnly));
    QCOMPARE(taken.readAll(), QByteArray("someone else's"));
    // Nothing is left behind but the files named.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // A folder that cannot be written to says so, and writes nothing.
    QVERIFY(QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString refused = players::FourFrames::writeNew(picture, folder.path(), QStringLiteral("other.png"), &why);
    QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (::geteuid() != 0) { // root writes anywhere
        QVERIFY(refused.isEmpty());
        QVERIFY(!why.isEmpty());
    }
}

QTEST_MAIN(LookCloselyTest)
#include "tst_lookclosely.moc"
