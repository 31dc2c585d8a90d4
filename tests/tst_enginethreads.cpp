// What a real engine is told about its decoder for the file it plays, read back from mpv itself,
// and the priority its threads run at beside the window's thread.
#include "engine/decoderthreads.h"
#include "engine/mpvengine.h"
#include "engine/threadpriority.h"
#include "support/media.h"

#include <QtTest>

#include <memory>

using players::MpvEngine;
using testing::mediaPath;

namespace {

const QSize kPane(281, 249); // a pane's picture at 96 dpi

// An engine sharing the given cores, alone, showing its picture at the given size, once the file's
// first picture is drawn: its decoder has started with what it was told.
std::unique_ptr<MpvEngine> playing(const QString &clip, int cores, QSize shown)
{
    auto engine = std::make_unique<MpvEngine>(players::defaultPaneSettings(), players::EngineOptions{{"ao", "null"}},
                                              std::make_shared<players::DecoderThreadShare>(cores));
    engine->setFrameSize(shown);
    engine->open(mediaPath(clip));
    return engine;
}

} // namespace

class EngineThreadsTest : public QObject {
    Q_OBJECT

private slots:
    void decoderIsToldWhatTheFileAsksFor_data();
    void decoderIsToldWhatTheFileAsksFor();
    void engineThreadsRunBelowTheWindowThread();
};

void EngineThreadsTest::decoderIsToldWhatTheFileAsksFor_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<int>("cores");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<bool>("moreThanOneThread");
    QTest::addColumn<QByteArray>("loopFilterSkipped");
    QTest::newRow("small clip, in a pane") << "moving.mkv" << 8 << kPane << false << QByteArray("default");
    QTest::newRow("4K60 H.264, 8 cores, in a pane") << "big_h264.mp4" << 8 << kPane << true << QByteArray("default");
    QTest::newRow("4K60 H.264, 1 core, in a pane") << "big_h264.mp4" << 1 << kPane << true << QByteArray("all");
    QTest::newRow("4K60 HEVC, 2 cores, in a pane") << "big_hevc.mkv" << 2 << kPane << true << QByteArray("all");
    QTest::newRow("4K60 HEVC, 2 cores, at half size") << "big_hevc.mkv" << 2 << QSize(1920, 1080) << true
                                                      << QByteArray("default");
    QTest::newRow("4K60 HEVC, 8 cores, in a pane") << "big_hevc.mkv" << 8 << kPane << true << QByteArray("default");
}

void EngineThreadsTest::decoderIsToldWhatTheFileAsksFor()
{
    QFETCH(QString, clip);
    QFETCH(int, cores);
    QFETCH(QSize, shown);
    QFETCH(bool, moreThanOneThread);
    QFETCH(QByteArray, loopFilterSkipped);
    const auto engine = playing(clip, cores, shown);
    QTRY_VERIFY_WITH_TIMEOUT(engine->framesRendered() > 0, 30000);

    bool ok = false;
    const int threads = engine->propertyText("vd-lavc-threads").toInt(&ok);
    QVERIFY(ok);
    if (moreThanOneThread) {
        QVERIFY2(threads > 1, qPrintable(QString::number(threads)));
        QVERIFY2(threads <= 2 * cores, qPrintable(QString::number(threads))); // two to a core at most
    } else {
        QCOMPARE(threads, 1);
    }
    QCOMPARE(engine->propertyText("vd-lavc-skiploopfilter"), loopFilterSkipped);
    // Behind time the decoder leaves frames out; a frame it has decoded is shown, late or not.
    QCOMPARE(engine->propertyText("framedrop"), QByteArray("decoder"));
    // What the engine reports to the benchmark is what mpv was told.
    QCOMPARE(engine->timing().decoderThreads, threads);
    QCOMPARE(engine->timing().loopFilterSkipped, loopFilterSkipped == "all");
}

// With every core busy decoding, the window's thread must still get one as soon as it wakes.
void EngineThreadsTest::engineThreadsRunBelowTheWindowThread()
{
    const int windowNice = players::threadNiceness("mpv/").caller;
    if (windowNice >= 19)
        QSKIP("this test runs at the lowest priority already: nothing can run below it");
    const auto first = playing(QStringLiteral("big_h264.mp4"), 4, kPane);
    const auto second = playing(QStringLiteral("moving.mkv"), 4, kPane);
    QTRY_VERIFY_WITH_TIMEOUT(first->framesRendered() > 0 && second->framesRendered() > 0, 30000);

    const players::ThreadNiceness seen = players::threadNiceness("mpv/");
    QCOMPARE(seen.caller, windowNice); // the window's own priority is left as it was
    // The playback threads, decoders and outputs of both engines: several each.
    QVERIFY2(seen.matching.size() >= 4, qPrintable(QString::number(seen.matching.size())));
    for (int nice : seen.matching)
        QVERIFY2(nice > windowNice, qPrintable(QStringLiteral("an engine thread at nice %1, the window at %2")
                                                   .arg(nice).arg(windowNice)));
}

QTEST_MAIN(EngineThreadsTest)
#include "tst_enginethreads.moc"
