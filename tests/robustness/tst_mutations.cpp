// Hundreds of damaged copies of good clips of many formats, fed one after another to a real pane,
// each with a time bound: no crash, no file that keeps the pane opening for ever, no moment the
// window stops answering, and no memory left behind.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/corpus.h"
#include "support/media.h"
#include "support/watch.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using players::PlaybackState;
using namespace robustness;

namespace {

constexpr int kHangMs = 200;        // the GUI thread may never be held up longer than this
constexpr int kBoundMs = 6000;      // a mutated clip has this long to fail, end or play
constexpr int kWarmUp = 20;         // mutations before memory is first measured
constexpr qint64 kLeakBytes = 20 << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer holds freed memory back, so RSS says nothing here
#else
constexpr bool kSanitized = false;
#endif

int mutationCount()
{
    bool ok = false;
    const int wanted = qEnvironmentVariableIntValue("ROBUSTNESS_MUTATIONS", &ok);
    return ok && wanted > 0 ? wanted : 300;
}

} // namespace

class MutationTest : public QObject {
    Q_OBJECT

private slots:
    void mutatedClipsNeitherCrashNorHangNorLeak();
};

void MutationTest::mutatedClipsNeitherCrashNorHangNorLeak()
{
    returnFreedMemoryPromptly();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QList<QPair<QString, QByteArray>> seeds;
    for (const QString &clip : seedClips())
        seeds << qMakePair(QFileInfo(clip).suffix(), readBytes(clip));
    QVERIFY2(seeds.size() >= 9, "the seed clips were not built");

    // Played fast so that the decoders, not the clock, set the pace.
    app::MainWindow window(testing::quietMpvEngines({{"speed", "10"}, {"audio-pitch-correction", "no"}}),
                           QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    players::PlayerPane &pane = window.pane(2);

    // The case in hand, written down before it is opened: after a crash the last line names it.
    QFile log(QStringLiteral("mutations.log"));
    QVERIFY(log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));

    const int count = mutationCount();
    // Memory measured the same way each time: the pane has played one whole good clip through.
    const auto residentAtRest = [&] {
        pane.setFileName(seedClips().constFirst());
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kBoundMs && pane.engine().state() != PlaybackState::Stopped &&
               pane.engine().state() != PlaybackState::Ended)
            QTest::qWait(10);
        QTest::qWait(300);
        return residentBytes();
    };
    Mutator mutator(20240601);
    Heartbeat heartbeat;
    int failed = 0, playedOut = 0, stillPlaying = 0, hangs = 0;
    QStringList stuck;
    qint64 worstGap = 0;
    QString worstGapCase;
    qint64 residentBefore = 0;
    QString previous;
    for (int i = 0; i < count; ++i) {
        if (i == kWarmUp)
            residentBefore = residentAtRest();
        const auto &[suffix, clip] = seeds.at(i % seeds.size());
        QString damage;
        const QByteArray bytes = mutator.mutate(clip, &damage);
        const QString path = dir.filePath(QStringLiteral("m%1.%2").arg(i).arg(suffix));
        QVERIFY(!writeBytes(path, bytes).isEmpty());
        const QString what = QStringLiteral("%1 (%2 bytes, from %3): %4").arg(i).arg(bytes.size()).arg(suffix, damage);
        log.write(what.toUtf8() + '\n');
        log.flush();

        heartbeat.restart();
        pane.setFileName(path);
        QElapsedTimer waited;
        waited.start();
        PlaybackState state = pane.engine().state();
        while (waited.elapsed() < kBoundMs) {
            state = pane.engine().state();
            if (state == PlaybackState::Failed || state == PlaybackState::Ended || state == PlaybackState::Stopped)
                break;
            QTest::qWait(5);
        }
        const qint64 gap = heartbeat.longestGapMs();
        if (gap > worstGap) {
            worstGap = gap;
            worstGapCase = what;
        }
        if (gap > kHangMs)
            ++hangs;
        switch (state) {
        case PlaybackState::Failed:
            ++failed;
            if (pane.failureText().isEmpty())
                QFAIL(qPrintable(QStringLiteral("failed without a message: ") + what));
            break;
        case PlaybackState::Ended:
        case PlaybackState::Stopped:
            ++playedOut;
            break;
        case PlaybackState::Playing:
        case PlaybackState::Paused:
            ++stillPlaying;
            break;
        case PlaybackState::Idle:
        case PlaybackState::Opening:
            stuck << what;
            break;
        }
        if (!previous.isEmpty())
            QFile::remove(previous);
        previous = path;
    }
    const qint64 residentAfter = residentAtRest();
    const qint64 growth = residentAfter - residentBefore;

    qInfo("%d mutations: %d could not play, %d played out, %d still playing at %d s, %lld stuck opening; "
          "%d held the window over %d ms (worst %lld ms: %s); memory grew by %.1f MB",
          count, failed, playedOut, stillPlaying, kBoundMs / 1000, qlonglong(stuck.size()), hangs, kHangMs,
          qlonglong(worstGap), qPrintable(worstGapCase), double(growth) / (1 << 20));

    QVERIFY2(stuck.isEmpty(), qPrintable(QStringLiteral("still opening after the bound: ") + stuck.join("; ")));
    QVERIFY2(hangs == 0, qPrintable(QStringLiteral("the window froze for %1 ms on %2").arg(worstGap).arg(worstGapCase)));
    if (!kSanitized)
        QVERIFY2(growth < kLeakBytes, qPrintable(QStringLiteral("memory grew by %1 bytes").arg(growth)));

    // The pane is none the worse for it.
    pane.setFileName(testing::mediaPath(QStringLiteral("moving.mkv")));
    QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), PlaybackState::Playing, 10000);
    QVERIFY(pictureMoves(pane, 1000));
    QVERIFY(pane.failureText().isEmpty());
}

QTEST_MAIN(MutationTest)
#include "tst_mutations.moc"
