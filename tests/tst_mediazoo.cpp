// Files in the shapes that cameras, phones, encoders and the web make, each played in real panes:
// the program stays up beside them, their pictures show upright, at their displayed aspect and
// whole to the last pixel, and their sound plays. Made by ffmpeg when the tests are built
// (support/zoo.h); each picture carries the mark that tells its orientation (support/mark.h).
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/mark.h"
#include "support/media.h"
#include "support/pane.h"
#include "support/sound.h"
#include "support/zoo.h"

#include <QMenu>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

#include <sys/stat.h>

using players::PlaybackState;
using players::VideoScale;
using testing::describe;
using testing::look;
using testing::markedSource;
using testing::mediaPath;
using testing::Seen;
using testing::uprightFault;
using testing::videoPixels;
using testing::zoo;
using testing::ZooFile;
using testing::zooPath;

namespace {

// Every edge of the picture is of the picture: each outermost row and column looks like the one
// beside it, as the mark has no line along any edge.
QString edgeFault(const QImage &image, const QRect &picture)
{
    const auto unlike = [](QRgb a, QRgb b) {
        return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))}) > 60;
    };
    struct Edge {
        const char *name;
        QPoint from, step, inward;
        int length;
    };
    const Edge edges[] = {
        {"top", picture.topLeft(), {1, 0}, {0, 1}, picture.width()},
        {"bottom", picture.bottomLeft(), {1, 0}, {0, -1}, picture.width()},
        {"left", picture.topLeft(), {0, 1}, {1, 0}, picture.height()},
        {"right", picture.topRight(), {0, 1}, {-1, 0}, picture.height()},
    };
    for (const Edge &edge : edges) {
        int odd = 0;
        // The corners meet the next edge's bar: left out.
        for (int i = 2; i < edge.length - 2; ++i) {
            const QPoint at = edge.from + edge.step * i;
            odd += unlike(image.pixel(at), image.pixel(at + edge.inward)) ? 1 : 0;
        }
        if (odd > std::max(2, edge.length / 50))
            return QStringLiteral("%1 of the %2 pixels along the %3 edge are unlike their neighbours")
                .arg(odd)
                .arg(edge.length)
                .arg(QLatin1String(edge.name));
    }
    return {};
}

// The file is open and its mark shows (the ring that turns while a file opens is white too).
bool showsPicture(players::PlayerPane &pane)
{
    return pane.engine().state() != PlaybackState::Opening && !look(videoPixels(pane)).white.isEmpty();
}

} // namespace

class MediaZooTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void eachFilePlaysBesideAnotherAndInAllFour_data();
    void eachFilePlaysBesideAnotherAndInAllFour();
    void pictureIsUprightWholeAndAtItsAspect_data();
    void pictureIsUprightWholeAndAtItsAspect();
    void soundPlaysWhereTheFileHasAny_data();
    void soundPlaysWhereTheFileHasAny();
    void subtitleFileBesideTheClipIsOfferedAndStaysOff();
    void coverArtShowsWithTheFileName();
    void newFileShowsNothingOfTheLast();

private:
    void addFileRows(bool (*wanted)(const ZooFile &));

    QTemporaryDir m_dir; // what a test makes of its own
};

void MediaZooTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const ZooFile &file : zoo())
        QVERIFY2(QFileInfo(zooPath(QLatin1String(file.name))).size() > 0, file.name);
}

void MediaZooTest::addFileRows(bool (*wanted)(const ZooFile &))
{
    QTest::addColumn<QString>("file");
    for (const ZooFile &file : zoo())
        if (wanted(file))
            QTest::newRow(file.name) << QString::fromLatin1(file.name);
}

void MediaZooTest::eachFilePlaysBesideAnotherAndInAllFour_data()
{
    addFileRows([](const ZooFile &) { return true; });
}

void MediaZooTest::eachFilePlaysBesideAnotherAndInAllFour()
{
    QFETCH(QString, file);
    const ZooFile &zooFile = *testing::zooFile(file);
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &beside = window.pane(1);
    beside.setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QTRY_VERIFY_WITH_TIMEOUT(beside.engine().position() > 0.2, 10000);

    const auto opens = [&zooFile](players::PlayerPane &pane) {
        const PlaybackState state = pane.engine().state();
        return state != PlaybackState::Failed && state != PlaybackState::Opening && state != PlaybackState::Idle &&
               (zooFile.aspect == 0 || showsPicture(pane));
    };
    window.pane(2).setFileName(zooPath(file));
    QTRY_VERIFY_WITH_TIMEOUT(opens(window.pane(2)), 10000);
    const double besideAt = beside.engine().position();
    QTRY_VERIFY_WITH_TIMEOUT(beside.engine().position() > besideAt + 0.3, 5000); // plays on beside it

    for (int n = 1; n <= 4; ++n)
        window.pane(n).setFileName(zooPath(file));
    for (int n = 1; n <= 4; ++n)
        QTRY_VERIFY2_WITH_TIMEOUT(opens(window.pane(n)), qPrintable(QStringLiteral("pane %1").arg(n)), 10000);
}

void MediaZooTest::pictureIsUprightWholeAndAtItsAspect_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<VideoScale>("scale");
    for (const ZooFile &file : zoo()) {
        if (file.aspect == 0 || QLatin1String(file.name) == QLatin1String("cover.mp3"))
            continue;
        QTest::addRow("%s, fit", file.name) << QString::fromLatin1(file.name) << VideoScale::Fit;
        // Turned, and larger than the pane: every size of the pane's menu.
        if (file.rotation != 0 || QLatin1String(file.name) == QLatin1String("wider_than_the_pane.mp4")) {
            QTest::addRow("%s, 50 %%", file.name) << QString::fromLatin1(file.name) << VideoScale::Half;
            QTest::addRow("%s, 100 %%", file.name) << QString::fromLatin1(file.name) << VideoScale::Original;
            QTest::addRow("%s, 200 %%", file.name) << QString::fromLatin1(file.name) << VideoScale::Double;
        }
    }
}

void MediaZooTest::pictureIsUprightWholeAndAtItsAspect()
{
    QFETCH(QString, file);
    QFETCH(VideoScale, scale);
    const ZooFile &zooFile = *testing::zooFile(file);
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(3);
    pane.setVideoScale(scale);
    pane.setFileName(zooPath(file));
    QTRY_VERIFY_WITH_TIMEOUT(showsPicture(pane), 10000);
    pane.engine().pause();
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().state() != PlaybackState::Playing, 5000);

    // The picture after it settled at this size.
    QImage image;
    Seen seen;
    QString fault;
    const QSize area = videoPixels(pane).size();
    const auto check = [&] {
        image = videoPixels(pane);
        seen = look(image);
        fault = uprightFault(seen);
        if (fault.isEmpty())
            fault = edgeFault(image, seen.picture);
        // The sign is a grey blob of some hundred pixels; a few greys are where colours blend.
        if (fault.isEmpty() && testing::shareOfColour(image, QColor(150, 150, 150), 12) > 0.002)
            fault = QStringLiteral("the sign of a file without a picture shows over it");
        if (!fault.isEmpty())
            return false;
        const double aspect = double(seen.picture.width()) / seen.picture.height();
        const QRect whole(QPoint(0, 0), area);
        if (scale == VideoScale::Fit) {
            // Fitted: as wide or as high as the pane, at the picture's own aspect, within a pixel.
            const bool fills = seen.picture.width() >= area.width() - 1 || seen.picture.height() >= area.height() - 1;
            const double slack = 1.5 / std::min(seen.picture.width(), seen.picture.height());
            if (!fills || std::abs(aspect / zooFile.aspect - 1.0) > slack + 0.01)
                fault = QStringLiteral("fitted %1, wanted the aspect %2").arg(describe(seen.picture)).arg(zooFile.aspect);
            else if (std::abs(seen.red.top() - seen.picture.top()) > 1 || std::abs(seen.green.left() - seen.picture.left()) > 1)
                fault = QStringLiteral("the bars do not run along the picture's top and left");
        } else if (zooFile.aspect >= 1 && scale != VideoScale::Half && seen.picture != whole) {
            // Larger than the pane once at its own size: it covers the pane to the last pixel.
            fault = QStringLiteral("%1 of a pane of %2x%3").arg(describe(seen.picture)).arg(area.width()).arg(area.height());
        }
        return fault.isEmpty();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(check(), qPrintable(QStringLiteral("%1 (red %2, green %3, white %4)")
                                                      .arg(fault, describe(seen.red), describe(seen.green),
                                                           describe(seen.white))),
                              5000);
}

void MediaZooTest::soundPlaysWhereTheFileHasAny_data()
{
    addFileRows([](const ZooFile &file) { return file.sound; });
}

void MediaZooTest::soundPlaysWhereTheFileHasAny()
{
    QFETCH(QString, file);
    QTemporaryDir out;
    const QString wav = out.filePath(QStringLiteral("sound.wav"));
    {
        const players::EngineFactory engines = [&](int pane, const players::PaneSettings &settings) {
            return std::make_unique<players::MpvEngine>(
                settings, pane == 2 ? testing::soundToWav(wav) : players::EngineOptions{{"ao", "null"}});
        };
        app::MainWindow window(engines, QPointF(96, 96));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.pane(1).setFileName(mediaPath(QStringLiteral("moving.mkv")));
        window.pane(2).setFileName(zooPath(file));
        QTRY_COMPARE_WITH_TIMEOUT(window.pane(2).engine().state(), PlaybackState::Ended, 20000);
    } // the engine finishes its output file as it goes
    // The pane starts 32.4 dB down; the tone is about 21 dB below full scale. Silence is far below.
    const double level = testing::wavLevelDb(wav);
    QVERIFY2(std::isfinite(level) && level > -65, qPrintable(QStringLiteral("%1 dB").arg(level)));
}

void MediaZooTest::subtitleFileBesideTheClipIsOfferedAndStaysOff()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(1);
    pane.setFileName(zooPath(QStringLiteral("beside.mp4"))); // beside.srt lies next to it
    QTRY_VERIFY_WITH_TIMEOUT(pane.engine().position() > 0.3, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().subtitleTracks().size(), 1, 5000);
    QCOMPARE(testing::shareOfColour(videoPixels(pane), Qt::white, 30), 0.0); // off at open

    auto *picture = pane.findChild<QWidget *>(QStringLiteral("video"));
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), picture->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(picture, &event);
    auto *subtitles = pane.findChild<QMenu *>(QStringLiteral("subtitles"));
    QVERIFY(subtitles);
    QVERIFY(subtitles->isEnabled());
    QCOMPARE(subtitles->actions().size(), 2); // Off, and the file beside
    subtitles->actions().at(1)->trigger();
    pane.findChild<QMenu *>(QStringLiteral("contextMenu"))->close();
    QTRY_VERIFY_WITH_TIMEOUT(testing::shareOfColour(videoPixels(pane), Qt::white, 30) > 0.001, 5000);
}

void MediaZooTest::coverArtShowsWithTheFileName()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(2);
    pane.setFileName(zooPath(QStringLiteral("cover.mp3")));
    // The picture above the band with the name.
    const auto cover = [&pane] {
        const QImage image = videoPixels(pane);
        return look(image.copy(0, 0, image.width(), image.height() * 9 / 10));
    };
    QTRY_VERIFY_WITH_TIMEOUT(!cover().red.isEmpty(), 10000);
    const QImage image = videoPixels(pane);
    const Seen seen = cover();
    QVERIFY2(uprightFault(seen).isEmpty(), qPrintable(uprightFault(seen)));
    // Fitted, square, and as high as the pane but for the band with the name at its foot.
    QVERIFY2(seen.red.width() >= image.height() * 0.8 && seen.red.width() <= image.height() + 1,
             qPrintable(describe(seen.red)));
    // The name in light letters on the band, and no note sign of a file without a picture.
    const QImage band = image.copy(0, image.height() * 4 / 5, image.width(), image.height() / 5);
    QVERIFY(testing::shareOfColour(band, QColor(230, 230, 230), 30) > 0.005);
    QCOMPARE(testing::shareOfColour(image.copy(0, 0, image.width(), image.height() * 9 / 10), QColor(150, 150, 150), 12), 0.0);
}

void MediaZooTest::newFileShowsNothingOfTheLast()
{
    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(4);
    auto *seekBar = qobject_cast<QSlider *>(testing::control(pane, QStringLiteral("Seek")));
    QVERIFY(seekBar);

    // A pipe is refused before the engine reads anything.
    const QString pipe = m_dir.filePath(QStringLiteral("pipe.mkv"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    struct Step {
        QString file;
        bool fails;
    };
    // Each after a picture that filled the pane, halfway through its file.
    const Step steps[] = {{mediaPath(QStringLiteral("damaged.mkv")), true}, {pipe, true},
                          {mediaPath(QStringLiteral("tone.wav")), false}};
    for (const Step &step : steps) {
        pane.setFileName(mediaPath(QStringLiteral("red.mkv")));
        QTRY_VERIFY_WITH_TIMEOUT(testing::shareOfColour(videoPixels(pane), Qt::red) > 0.5, 10000);
        pane.engine().seek(2.0);
        QTRY_VERIFY_WITH_TIMEOUT(seekBar->value() > seekBar->maximum() / 3, 5000);

        pane.setFileName(step.file);
        if (step.fails)
            QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Failed, 10000);
        else
            QTRY_VERIFY_WITH_TIMEOUT(pane.engine().state() == PlaybackState::Playing, 10000);
        QTest::qWait(200); // a late frame of the last file would show by now
        QVERIFY2(testing::shareOfColour(videoPixels(pane), Qt::red) == 0.0, qPrintable(step.file));
        if (step.fails)
            QVERIFY2(seekBar->value() == seekBar->minimum(), qPrintable(QString::number(seekBar->value())));
    }
}

QTEST_MAIN(MediaZooTest)
#include "tst_mediazoo.moc"
