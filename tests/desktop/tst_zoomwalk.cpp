// Looking closely from outside: the real program on a desktop, a clip whose colours tell which of
// its points shows where, zoomed by the wheel and panned by a drag through xdotool, and read from
// screenshots. Red grows across the grid clip and green down; its blue cells are 20 of its pixels.
#include "support/desktop.h"
#include "support/grid.h"
#include "support/program.h"
#include "support/steady.h"

#include <QtTest>

#include <cmath>

using namespace desktop;
using testing::cellWidth;

namespace {

void xdotool(const QStringList &arguments)
{
    testing::runTool(QStringLiteral("xdotool"), arguments);
}

QString number(int value)
{
    return QString::number(value);
}

// Where in the clip the screen shows at that point: its red and green.
QPoint placeAt(QPoint onScreen)
{
    const QRgb p = grab(QRect(onScreen, QSize(1, 1))).pixel(0, 0);
    return {qRed(p), qGreen(p)};
}

bool samePlace(QPoint a, QPoint b)
{
    return std::abs(a.x() - b.x()) <= 4 && std::abs(a.y() - b.y()) <= 4;
}

QString text(QPoint p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

class ZoomWalkTest : public QObject {
    Q_OBJECT

private slots:
    void wheelZoomsAtThePointerAndDragPans();
    void folderDialogComesAboveAFullScreenPicture();
};

void ZoomWalkTest::wheelZoomsAtThePointerAndDragPans()
{
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    const QString failed = chooseFile(QStringLiteral("ctrl+b"), QStringLiteral(TEST_MEDIA_DIR "/grid.mkv"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QRect area = program.pictureRect(1);
    // The fitted clip, 16:9, across the picture's width, from below the black above it.
    QVERIFY(testing::passesWithin(20000, [&] {
        return qBlue(grab(area).pixel(area.width() / 2, area.height() - 1)) > 0 || qRed(grab(area).pixel(area.width() / 2, area.height() - 1)) > 0;
    }));
    const QImage first = grab(area);
    int top = 0;
    while (top < first.height() - 1 && qGray(first.pixel(first.width() / 2, top)) < 8 &&
           qBlue(first.pixel(first.width() / 2, top)) < 20)
        ++top;
    const QRect picture(area.left(), area.top() + top, area.width(), area.width() * 9 / 16);
    const int row = std::min(area.bottom() - picture.top(), picture.height() / 2);
    // Fitted: 640 pixels of the clip across the pane's width.
    const double fitted = 20.0 * picture.width() / 640.0;
    QVERIFY2(testing::passesWithin(20000, [&] { return std::abs(cellWidth(grab(picture), row) - fitted) < 1.0; }),
             qPrintable(QStringLiteral("cells %1 wide, wanted %2").arg(cellWidth(grab(picture), row)).arg(fitted)));

    // Three notches of the wheel at a point left of the middle: the cells grow 2^1.5 times, and
    // the point of the clip under the pointer stays under it.
    const QPoint pointer(picture.left() + picture.width() * 3 / 10, picture.top() + row);
    const QPoint under = placeAt(pointer);

    xdotool({QStringLiteral("mousemove"), number(pointer.x()), number(pointer.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"), QStringLiteral("80"),
             QStringLiteral("4")});
    const double zoomed = fitted * std::pow(2.0, 1.5);
    QVERIFY2(testing::passesWithin(10000, [&] { return std::abs(cellWidth(grab(picture), row) - zoomed) < 1.5; }),
             qPrintable(QStringLiteral("cells %1 wide, wanted %2").arg(cellWidth(grab(picture), row)).arg(zoomed)));
    QVERIFY2(samePlace(placeAt(pointer), under), qPrintable(text(placeAt(pointer)) + " under the pointer, was " + text(under)));

    // A drag of 60 pixels to the left takes the picture with it.
    const QPoint from(picture.center().x(), picture.top() + row);
    const QPoint dragged = placeAt(from);
    xdotool({QStringLiteral("mousemove"), number(from.x()), number(from.y()), QStringLiteral("mousedown"),
             QStringLiteral("1")});
    for (int step = 1; step <= 6; ++step)
        xdotool({QStringLiteral("mousemove"), number(from.x() - 10 * step), number(from.y())});
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    const QPoint to = from - QPoint(60, 0);
    QPoint landed;
    QVERIFY2(testing::passesWithin(10000, [&] { return samePlace(landed = placeAt(to), dragged); }),
             qPrintable(text(landed) + " where the drag ended, wanted " + text(dragged)));

    // The wheel the other way goes back to the fitted picture, and no further.
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("8"), QStringLiteral("--delay"),
             QStringLiteral("50"), QStringLiteral("5")});
    QVERIFY2(testing::passesWithin(10000, [&] { return std::abs(cellWidth(grab(picture), row) - fitted) < 1.0; }),
             qPrintable(QStringLiteral("cells %1 wide, wanted %2").arg(cellWidth(grab(picture), row)).arg(fitted)));
    QVERIFY2(program.isRunning(), qPrintable(program.errors()));
}

// "Save the four frames" from a pane's full screen: the folder dialog, asked for the first time,
// comes above the picture that fills the screen and takes the keyboard, where the user can see it.
void ZoomWalkTest::folderDialogComesAboveAFullScreenPicture()
{
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    const QString failed = chooseFile(QStringLiteral("ctrl+b"), QStringLiteral(TEST_MEDIA_DIR "/grid.mkv"));
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    const QRect area = program.pictureRect(1);
    QVERIFY(testing::passesWithin(20000, [&] {
        return qRed(grab(area).pixel(area.width() - 2, area.height() / 2)) > 100;
    }));
    QVERIFY(waitForKeyboardAt(program.window()));
    key(QStringLiteral("f"));
    unsigned long picture = 0;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     picture = keyboardWindow();
                     return picture != 0 && picture != program.window() && windowGeometry(picture).width() > area.width() * 2;
                 },
                 10000),
             "F showed no full-screen picture");
    const QRect full = windowGeometry(picture);
    QVERIFY(testing::passesWithin(10000, [&] {
        return qRed(grab(full).pixel(full.width() - 4, full.height() / 2)) > 100;
    }));

    key(QStringLiteral("p"));
    const unsigned long dialog = waitForKeyboardIn(QStringLiteral("Save the four frames in"));
    QVERIFY2(dialog != 0, "the folder dialog did not take the keyboard");
    // On the screen, where the dialog is, the screen shows the dialog and not the grid behind it.
    const QRect where = windowGeometry(dialog).intersected(full);
    QVERIFY(!where.isEmpty());
    const auto gridShare = [&] {
        const QImage shown = grab(where);
        qint64 grid = 0;
        for (int y = 0; y < shown.height(); y += 4)
            for (int x = 0; x < shown.width(); x += 4) {
                const QRgb p = shown.pixel(x, y);
                // The grid's pixels: a blue of 0 or 255, with red and green apart from each other.
                grid += (qBlue(p) < 10 || qBlue(p) > 245) && std::abs(qRed(p) - qGreen(p)) > 40;
            }
        return double(grid) / double((shown.width() / 4 + 1) * (shown.height() / 4 + 1));
    };
    double share = 1.0;
    QVERIFY2(testing::passesWithin(10000, [&] { return (share = gridShare()) < 0.2; }),
             qPrintable(QStringLiteral("%1 of the dialog's place shows the picture").arg(share)));
    key(QStringLiteral("Escape"));
    QVERIFY2(waitForNoWindow(QStringLiteral("Save the four frames in")), "the dialog stayed");
    QVERIFY2(program.isRunning(), qPrintable(program.errors()));
}

QTEST_MAIN(ZoomWalkTest)
#include "tst_zoomwalk.moc"
