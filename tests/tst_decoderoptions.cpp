// What a real engine is told about its decoder for the file it plays, read back from mpv itself.
#include "engine/decoderthreads.h"
#include "engine/mpvengine.h"
#include "support/media.h"

#include <QtTest>

#include <memory>

using players::MpvEngine;
using testing::mediaPath;

namespace {

const QSize kPane(281, 249); // a pane's picture at 96 dpi

// An engine alone on the given cores, its picture shown at the given size, opening the clip.
std::unique_ptr<MpvEngine> playing(const QString &clip, int cores, QSize shown)
{
    auto engine = std::make_unique<MpvEngine>(players::defaultPaneSettings(), players::EngineOptions{{"ao", "null"}},
                                              std::make_shared<players::DecoderThreadShare>(cores));
    engine->setFrameSize(shown);
    engine->open(mediaPath(clip));
    return engine;
}

} // namespace

class DecoderOptionsTest : public QObject {
    Q_OBJECT

private slots:
    void decoderIsToldWhatTheFileAsksFor_data();
    void decoderIsToldWhatTheFileAsksFor();
};

void DecoderOptionsTest::decoderIsToldWhatTheFileAsksFor_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<int>("fewestThreads");
    QTest::addColumn<int>("mostThreads");
    QTest::addColumn<QByteArray>("loopFilterSkipped");
    QTest::addColumn<QByteArray>("decodesAhead");
    QTest::addColumn<QByteArray>("droppedWhenLate");
    QTest::newRow("small clip, in a pane") << "moving.mkv" << 8 << kPane << 1 << 1 << QByteArray("default")
                                           << QByteArray("no") << QByteArray("nonref");
    QTest::newRow("4K60 H.264, 8 cores, in a pane") << "big_h264.mp4" << 8 << kPane << 2 << 16 << QByteArray("default")
                                                    << QByteArray("no") << QByteArray("nonref");
    // Where the one pane that wants more than one thread has a core or less: one to the core.
    QTest::newRow("4K60 H.264, 1 core, in a pane") << "big_h264.mp4" << 1 << kPane << 1 << 1 << QByteArray("all")
                                                   << QByteArray("yes") << QByteArray("bidir");
    QTest::newRow("4K60 HEVC, 2 cores, in a pane") << "big_hevc.mkv" << 2 << kPane << 2 << 4 << QByteArray("all")
                                                   << QByteArray("no") << QByteArray("nonref");
    QTest::newRow("4K60 HEVC, 2 cores, at half size") << "big_hevc.mkv" << 2 << QSize(1920, 1080) << 2 << 4
                                                      << QByteArray("default") << QByteArray("no") << QByteArray("nonref");
    QTest::newRow("4K60 HEVC, 8 cores, in a pane") << "big_hevc.mkv" << 8 << kPane << 2 << 16 << QByteArray("default")
                                                   << QByteArray("no") << QByteArray("nonref");
}

void DecoderOptionsTest::decoderIsToldWhatTheFileAsksFor()
{
    QFETCH(QString, clip);
    QFETCH(int, cores);
    QFETCH(QSize, shown);
    QFETCH(int, fewestThreads);
    QFETCH(int, mostThreads);
    QFETCH(QByteArray, loopFilterSkipped);
    QFETCH(QByteArray, decodesAhead);
    QFETCH(QByteArray, droppedWhenLate);
    const auto engine = playing(clip, cores, shown);
    // Once the first picture is drawn, the decoder has started with what it was told.
    QTRY_VERIFY_WITH_TIMEOUT(engine->framesRendered() > 0, 30000);

    bool ok = false;
    const int threads = engine->propertyText("vd-lavc-threads").toInt(&ok);
    QVERIFY(ok);
    QVERIFY2(threads >= fewestThreads && threads <= mostThreads, qPrintable(QString::number(threads)));
    QCOMPARE(engine->propertyText("vd-lavc-skiploopfilter"), loopFilterSkipped);
    QCOMPARE(engine->propertyText("vd-queue-enable"), decodesAhead);
    QCOMPARE(engine->propertyText("vd-lavc-framedrop"), droppedWhenLate);
    // Behind time the decoder leaves frames out; a frame it has decoded is shown, late or not.
    QCOMPARE(engine->propertyText("framedrop"), QByteArray("decoder"));
    // What the engine reports to the benchmark is what mpv was told.
    QCOMPARE(engine->timing().decoderThreads, threads);
    QCOMPARE(engine->timing().loopFilterSkipped, loopFilterSkipped == "all");
    QCOMPARE(engine->timing().framesDroppedWhenLate, droppedWhenLate);
    if (decodesAhead == "yes")
        QCOMPARE(engine->propertyText("vd-queue-max-samples").toInt(), engine->timing().framesDecodedAhead);
    else
        QCOMPARE(engine->timing().framesDecodedAhead, 0);
}

QTEST_MAIN(DecoderOptionsTest)
#include "tst_decoderoptions.moc"
