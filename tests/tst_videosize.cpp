// What each video size shows in a real pane: the engine shrinks and crops the picture in its own
// filters, so the picture's size and place in the pane's pixels are what is checked.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/media.h"

#include <QtTest>

using players::PlaybackState;
using players::VideoScale;
using testing::grabPixels;
using testing::mediaPath;

namespace {

// The smallest rectangle holding every red pixel of the image.
QRect redArea(const QImage &image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qRed(line[x]) > 180 && qGreen(line[x]) < 80 && qBlue(line[x]) < 80)
                area |= QRect(x, y, 1, 1);
    }
    return area;
}

bool near(const QRect &seen, const QRect &wanted)
{
    constexpr int kSlack = 2; // rounding of odd sizes and chroma at the edges
    return std::abs(seen.left() - wanted.left()) <= kSlack && std::abs(seen.top() - wanted.top()) <= kSlack &&
           std::abs(seen.right() - wanted.right()) <= kSlack && std::abs(seen.bottom() - wanted.bottom()) <= kSlack;
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

} // namespace

class VideoSizeTest : public QObject {
    Q_OBJECT

private slots:
    void eachSizeShowsThePictureAtItsScale();
};

void VideoSizeTest::eachSizeShowsThePictureAtItsScale()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(2);
    auto *video = pane.findChild<QWidget *>(QStringLiteral("video"));
    QVERIFY(video);
    pane.setFileName(mediaPath(QStringLiteral("red.mkv"))); // 480 x 240 of red
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().state() == PlaybackState::Playing, 10000);
    pane.engine().pause(); // the picture must follow each change of size while it stands still
    QTRY_COMPARE(pane.engine().state(), PlaybackState::Paused);

    const QSize area = grabPixels(*video).size();
    QVERIFY2(area.width() < 480 && area.height() < 240, "the pane is larger than the test expects");
    const auto centred = [&area](int width, int height) {
        return QRect((area.width() - width) / 2, (area.height() - height) / 2, width, height);
    };
    struct Case {
        const char *name;
        VideoScale scale;
        QRect red;
    };
    const Case cases[] = {
        {"fit", VideoScale::Fit, centred(area.width(), area.width() / 2)},
        {"50 %", VideoScale::Half, centred(240, 120)},
        {"100 %", VideoScale::Original, centred(area.width(), std::min(240, area.height()))},
        {"200 %", VideoScale::Double, centred(area.width(), area.height())},
        {"fit again", VideoScale::Fit, centred(area.width(), area.width() / 2)},
    };
    for (const Case &c : cases) {
        pane.setVideoScale(c.scale);
        QTRY_VERIFY2_WITH_TIMEOUT(near(redArea(grabPixels(*video)), c.red), 
                                  qPrintable(QStringLiteral("%1: red %2, wanted %3")
                                                 .arg(QLatin1String(c.name), describe(redArea(grabPixels(*video))),
                                                      describe(c.red))),
                                  5000);
    }
}

QTEST_MAIN(VideoSizeTest)
#include "tst_videosize.moc"
