// A pane's zoom and pan worked out from its place and the frame it is shown in: the point under
// the pointer stays, the picture never leaves the pane, and enlarging stops at 16 to one.
#include "pane/picturezoom.h"

#include <QtTest>

#include <cmath>
#include <limits>

using players::PictureZoom;
using players::ZoomFrame;

namespace {

// A 1920 x 1080 picture fitted into a pane of 281 x 210: 0.146 device pixels to one of its own.
ZoomFrame hd()
{
    const QSize pane(281, 210), picture(1920, 1080);
    return {pane, picture, players::baseScaleFor(players::VideoScale::Fit, pane, picture)};
}

bool near(QPointF a, QPointF b, double slack)
{
    return std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack;
}

bool inside(const QRectF &region)
{
    return region.left() >= -1e-9 && region.top() >= -1e-9 && region.right() <= 1 + 1e-9 && region.bottom() <= 1 + 1e-9;
}

} // namespace

class PictureZoomTest : public QObject {
    Q_OBJECT

private slots:
    void pointUnderThePointerStays_data();
    void pointUnderThePointerStays();
    void enlargesUpToSixteenToOneAndSharpBeyondFour();
    void panKeepsThePictureInThePane();
    void backToFittedIsWhole();
    void placeIsSharedInThePicturesOwnTerms();
    void videoSizesGiveTheirScale();
};

void PictureZoomTest::pointUnderThePointerStays_data()
{
    QTest::addColumn<QPointF>("pointer");
    QTest::addColumn<double>("steps");
    QTest::addColumn<bool>("fromFitted"); // else from a place already enlarged, that fills the pane
    QTest::newRow("middle, in") << QPointF(140, 105) << 3.0 << false;
    QTest::newRow("left, in a lot") << QPointF(40, 100) << 8.0 << false;
    QTest::newRow("low right, in") << QPointF(250, 150) << 2.0 << false;
    QTest::newRow("in, then a little out") << QPointF(90, 70) << -1.0 << false;
    // The fitted picture has black above and below it in the pane: a point in the middle band stays.
    QTest::newRow("fitted, left") << QPointF(80, 100) << 1.0 << true;
    QTest::newRow("fitted, low right, three steps") << QPointF(200, 170) << 3.0 << true;
}

void PictureZoomTest::pointUnderThePointerStays()
{
    QFETCH(QPointF, pointer);
    QFETCH(double, steps);
    QFETCH(bool, fromFitted);
    PictureZoom zoom;
    if (!fromFitted)
        QVERIFY(zoom.zoomAt(QPointF(140, 105), 4.0, hd()));
    const QPointF under = zoom.pictureAt(pointer, hd());
    QVERIFY(zoom.zoomAt(pointer, steps, hd()));
    const QPointF now = zoom.pictureAt(pointer, hd());
    // Within a device pixel of the picture at its new scale.
    const double slack = 1.5 / (hd().base * zoom.place().factor * 1920);
    QVERIFY2(near(now, under, slack), qPrintable(QStringLiteral("%1,%2 was %3,%4").arg(now.x()).arg(now.y()).arg(under.x()).arg(under.y())));
    QVERIFY(inside(zoom.regionIn(hd()).region));
}

void PictureZoomTest::enlargesUpToSixteenToOneAndSharpBeyondFour()
{
    PictureZoom zoom;
    const ZoomFrame frame = hd();
    bool sawSmooth = false;
    for (int step = 0; step < 40; ++step) {
        zoom.zoomAt(QPointF(140, 105), 1.0, frame);
        const players::PictureRegion region = zoom.regionIn(frame);
        const double scale = region.size.width() / (region.region.width() * 1920);
        QVERIFY2(scale <= PictureZoom::kMostEnlarged + 1e-6, qPrintable(QString::number(scale)));
        QCOMPARE(region.smooth, scale <= PictureZoom::kSmoothUpTo + 1e-6);
        sawSmooth |= region.smooth;
    }
    QVERIFY(sawSmooth);
    const players::PictureRegion most = zoom.regionIn(frame);
    QCOMPARE(most.size, QSize(281, 210));
    QVERIFY(std::abs(most.region.width() * 1920 * 16 - 281) < 0.5);
    QVERIFY(!most.smooth);
    QVERIFY(!zoom.zoomAt(QPointF(140, 105), 1.0, frame)); // no further
}

void PictureZoomTest::panKeepsThePictureInThePane()
{
    PictureZoom zoom;
    zoom.zoomAt(QPointF(140, 105), 4.0, hd());
    const QRectF before = zoom.regionIn(hd()).region;
    // Dragged right, the picture goes right: a part further left shows.
    QVERIFY(zoom.panBy(QPointF(50, 0), hd()));
    const QRectF moved = zoom.regionIn(hd()).region;
    QVERIFY(moved.x() < before.x());
    QCOMPARE(moved.y(), before.y());
    QVERIFY(std::abs((before.x() - moved.x()) * 1920 * hd().base * 4 - 50) < 0.5);
    // Far beyond the edge: the picture's edge stops at the pane's, and dragging back moves at once.
    zoom.panBy(QPointF(100000, 100000), hd());
    QCOMPARE(zoom.regionIn(hd()).region.topLeft(), QPointF(0, 0));
    QVERIFY(zoom.panBy(QPointF(-10, -10), hd()));
    QVERIFY(zoom.regionIn(hd()).region.x() > 0);

    // Enlarged from the fitted picture near its top, its top edge comes to the pane's: no black
    // shows above it, though the point under the pointer moves up a little.
    PictureZoom high;
    high.zoomAt(QPointF(80, 40), 1.0, hd());
    QCOMPARE(high.regionIn(hd()).region.y(), 0.0);
    QCOMPARE(high.regionIn(hd()).size, QSize(281, 210));
}

void PictureZoomTest::backToFittedIsWhole()
{
    PictureZoom zoom;
    QVERIFY(!zoom.panBy(QPointF(20, 0), hd())); // nothing to pan unzoomed
    QVERIFY(zoom.regionIn(hd()).isWhole());
    zoom.zoomAt(QPointF(10, 10), 2.0, hd());
    QVERIFY(!zoom.regionIn(hd()).isWhole());
    zoom.zoomAt(QPointF(10, 10), -5.0, hd());
    QVERIFY(!zoom.isZoomed());
    QVERIFY(zoom.regionIn(hd()).isWhole());
    zoom.zoomAt(QPointF(10, 10), 2.0, hd());
    QVERIFY(zoom.reset());
    QVERIFY(zoom.regionIn(hd()).isWhole());
    // A place past reason is no place: the whole picture.
    QVERIFY(!zoom.setPlace({4.0, QPointF(std::nan(""), 0.5)}, hd()) || !zoom.isZoomed());
    QVERIFY(zoom.regionIn(hd()).isWhole());
    zoom.setPlace({std::numeric_limits<double>::infinity(), QPointF(0.5, 0.5)}, hd());
    QVERIFY(zoom.regionIn(hd()).isWhole());
    // Not known yet: nothing is enlarged.
    QVERIFY(!zoom.zoomAt(QPointF(10, 10), 2.0, ZoomFrame{}));
}

void PictureZoomTest::placeIsSharedInThePicturesOwnTerms()
{
    PictureZoom big, small;
    big.zoomAt(QPointF(60, 50), 3.0, hd());
    big.panBy(QPointF(-30, 20), hd());
    const QSize pane(281, 210), picture(960, 540);
    const ZoomFrame half{pane, picture, players::baseScaleFor(players::VideoScale::Fit, pane, picture)};
    small.setPlace(big.place(), half);
    const QRectF a = big.regionIn(hd()).region, b = small.regionIn(half).region;
    QVERIFY(near(a.topLeft(), b.topLeft(), 1e-9) && near(a.bottomRight(), b.bottomRight(), 1e-9));
    QCOMPARE(big.regionIn(hd()).size, small.regionIn(half).size);
}

void PictureZoomTest::videoSizesGiveTheirScale()
{
    const QSize pane(281, 210), picture(640, 360);
    QCOMPARE(players::baseScaleFor(players::VideoScale::Fit, pane, picture), 281.0 / 640.0);
    QCOMPARE(players::baseScaleFor(players::VideoScale::Fit, pane, QSize(100, 200)), 210.0 / 200.0);
    QCOMPARE(players::baseScaleFor(players::VideoScale::Half, pane, picture), 0.5);
    QCOMPARE(players::baseScaleFor(players::VideoScale::Original, pane, picture), 1.0);
    QCOMPARE(players::baseScaleFor(players::VideoScale::Double, pane, picture), 2.0);
    // At 200 % the picture can be enlarged 8 times more, and no further.
    PictureZoom zoom;
    const ZoomFrame doubled{pane, picture, 2.0};
    zoom.zoomAt(QPointF(140, 105), 100.0, doubled);
    QCOMPARE(zoom.place().factor, 8.0);
}

QTEST_APPLESS_MAIN(PictureZoomTest)
#include "tst_picturezoom.moc"
