// Thousands of random menu commands against four real panes, and windows made and torn down again
// and again: nothing crashes or locks up, and memory comes back.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/corpus.h"
#include "support/media.h"
#include "support/modalhelper.h"
#include "support/watch.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using players::PlaybackState;
using namespace robustness;

namespace {

constexpr qint64 kLeakBytes = 20 << 20;
constexpr int kTeardownMs = 1000;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer holds freed memory back; its leak check runs at exit
#else
constexpr bool kSanitized = false;
#endif

// The teardown test casts round % 3 to this type, so the values must stay 0 to 2 without gaps;
// round 4, for one, gives 1, which is WhileOpening.
enum class Moment { RightAfterStart, WhileOpening, WhilePlaying };

// Looks the command up by object name anywhere below the window. A missing name ends the whole run
// through qFatal, so the reference handed back always has an object behind it.
QAction &action(app::MainWindow &window, const char *name)
{
    auto *found = window.findChild<QAction *>(QLatin1String(name));
    if (!found)
        qFatal("no menu command %s", name);
    return *found;
}

bool allPanes(app::MainWindow &window, PlaybackState state)
{
    for (int n = 1; n <= 4; ++n)
        if (window.pane(n).engine().state() != state)
            return false;
    return true;
}

// Memory measured the same way each time: all four panes play the moving clip. It is handed to the
// panes directly, as the dialog in a test may still hold an earlier file selected besides the one
// the helper picks.
qint64 residentWithFourPlaying(app::MainWindow &window)
{
    const QString clip = testing::mediaPath(QStringLiteral("moving.mkv"));
    for (int n = 1; n <= 4; ++n)
        window.pane(n).setFileName(clip);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && !allPanes(window, PlaybackState::Playing))
        QTest::qWait(20);
    QTest::qWait(500);
    // The state is checked again after the settling time, as a pane may have left Playing
    // meanwhile. -1 stands for no reading, which the caller tells apart by testing for a value
    // above 0.
    return allPanes(window, PlaybackState::Playing) ? residentBytes() : -1;
}

} // namespace

class StormTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void commandStormLeavesFourPanesWorking();
    void windowsComeAndGoWithoutLeaking();
};

void StormTest::initTestCase()
{
    // Comes before either test reads resident memory, because both judge leaks by the difference
    // of two readings.
    returnFreedMemoryPromptly();
}

void StormTest::commandStormLeavesFourPanesWorking()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Playable clips are mixed with an empty file and 32768 bytes of noise, so that commands also
    // reach panes whose file cannot play.
    QStringList files = {testing::mediaPath(QStringLiteral("moving.mkv")), testing::mediaPath(QStringLiteral("red.mkv")),
                         testing::mediaPath(QStringLiteral("tone.wav")), testing::mediaPath(QStringLiteral("damaged.mkv")),
                         writeBytes(dir.filePath(QStringLiteral("empty.mkv")), {}),
                         writeBytes(dir.filePath(QStringLiteral("noise.mp4")), randomBytes(32768, 5))};
    files << seedClips();
    QVERIFY(!files.contains(QString()));

    app::MainWindow window(testing::quietMpvEngines(), QPointF(96, 96));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalHelper helper;

    // Opening is the slow command (a dialog each time), so it comes up less often than the rest.
    const char *const opens[] = {"open1", "open2", "open3", "open4", "mnuall"};
    const char *const others[] = {"ply1", "ply2", "ply3", "ply4", "mnupall",
                                  "mnumute1", "mnumute2", "mnumute3", "mnumute4", "mnustopall"};
    constexpr int kWarmUp = 100; // the first dialogs load icons, fonts and the file type database
    constexpr int kCommands = 4000;
    constexpr qint64 kBoundMs = 120000;
    // The fixed seed starts the same sequence of draws on each run. The lambda takes the generator
    // by reference, so the main storm goes on where the warm-up stopped instead of repeating it.
    QRandomGenerator random(77);
    int dialogs = 0, cancelled = 0;
    // Runs count commands and returns the milliseconds taken, or a negative number once the time
    // bound is passed. About one command in ten opens a dialog and one in five of those is
    // cancelled, so 4000 commands mean some 400 dialogs, about 80 of them cancelled.
    const auto storm = [&](int count) {
        QElapsedTimer elapsed;
        elapsed.start();
        for (int i = 0; i < count; ++i) {
            if (random.bounded(10) == 0) {
                if (random.bounded(5) == 0) {
                    helper.cancelDialog();
                    ++cancelled;
                } else {
                    helper.chooseFile(files.at(random.bounded(int(files.size()))));
                }
                ++dialogs;
                action(window, opens[random.bounded(int(std::size(opens)))]).trigger();
                // The helper answers the next dialog only once it has seen this one gone.
                QTest::qWait(30);
            } else {
                action(window, others[random.bounded(int(std::size(others)))]).trigger();
                // About a quarter of these commands are followed by a wait of 0 to 14 ms, the rest
                // by a single pass over the pending events, so that new commands can arrive before
                // the panes have finished with the last ones.
                if (random.bounded(4) == 0)
                    QTest::qWait(int(random.bounded(15)));
                else
                    QCoreApplication::processEvents();
            }
            // The extra minus one keeps the result negative even when the bound is passed at i =
            // 0. The caller undoes it: i = 1200 returns -1201, and -1 - (-1201) is 1200 again.
            if (elapsed.elapsed() > kBoundMs)
                return -1 - i;
        }
        return int(elapsed.elapsed());
    };
    QVERIFY(storm(kWarmUp) >= 0);
    const qint64 residentBefore = residentWithFourPlaying(window);
    QVERIFY(residentBefore > 0);
    // The helper's count of dialogs runs on while the local counters start afresh here, so the
    // warm-up's share is kept to be subtracted below.
    const int dialogsInWarmUp = dialogs;
    dialogs = cancelled = 0;
    const int stormMs = storm(kCommands);
    QVERIFY2(stormMs >= 0, qPrintable(QStringLiteral("only %1 commands in time").arg(-1 - stormMs)));
    QCOMPARE(helper.pending(), 0);
    QCOMPARE(helper.dialogsSeen() - dialogsInWarmUp, dialogs);

    // Every pane still does as it is told.
    const qint64 residentAfter = residentWithFourPlaying(window);
    QVERIFY2(residentAfter > 0, "the panes did not all play the clip");
    for (int n = 1; n <= 4; ++n)
        QVERIFY2(pictureMoves(window.pane(n)), qPrintable(QStringLiteral("pane %1 stands still").arg(n)));
    // The panes must be seen Stopped before playing is asked for; otherwise the Playing state
    // could be left over from the memory reading above.
    action(window, "mnustopall").trigger();
    QTRY_VERIFY_WITH_TIMEOUT(allPanes(window, PlaybackState::Stopped), 5000);
    action(window, "mnupall").trigger();
    QTRY_VERIFY_WITH_TIMEOUT(allPanes(window, PlaybackState::Playing), 5000);

    const qint64 growth = residentAfter - residentBefore;
    qInfo("%d commands (%d through the open dialog, %d of them cancelled) in %.1f s; memory grew by %.1f MB",
          kCommands, dialogs, cancelled, double(stormMs) / 1000, double(growth) / (1 << 20));
    if (!kSanitized)
        QVERIFY2(growth < kLeakBytes, qPrintable(QStringLiteral("memory grew by %1 bytes").arg(growth)));
}

void StormTest::windowsComeAndGoWithoutLeaking()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SilentServer silent(5 * 60 * 1000);
    const QString silentList = silent.playlistIn(dir.path());
    QVERIFY(!silentList.isEmpty());

    constexpr int kRounds = 15;
    constexpr int kWarmUp = 3;
    qint64 residentBefore = 0;
    qint64 slowestTeardown = 0;
    for (int round = 0; round < kRounds; ++round) {
        // By now each of the three moments has been gone through once, so what they load for the
        // first time is left out of the growth. No window of this test is open here, nor at the
        // closing reading, which makes the two comparable.
        if (round == kWarmUp)
            residentBefore = residentBytes();
        const auto moment = Moment(round % 3);
        auto window = std::make_unique<app::MainWindow>(testing::quietMpvEngines(), QPointF(96, 96));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        if (moment == Moment::WhileOpening) {
            // The server's count runs on over the rounds, so only the rise matters: if round 1
            // left it at 4, round 4 waits for 8.
            const int taken = silent.connectionsTaken();
            for (int n = 1; n <= 4; ++n)
                window->pane(n).setFileName(silentList);
            QTRY_COMPARE_WITH_TIMEOUT(silent.connectionsTaken(), taken + 4, 10000);
            for (int n = 1; n <= 4; ++n)
                QCOMPARE(window->pane(n).engine().state(), PlaybackState::Opening);
        } else if (moment == Moment::WhilePlaying) {
            for (int n = 1; n <= 4; ++n)
                window->pane(n).setFileName(testing::mediaPath(n % 2 ? QStringLiteral("moving.mkv")
                                                                     : QStringLiteral("red.mkv")));
            for (int n = 1; n <= 4; ++n)
                QTRY_COMPARE_WITH_TIMEOUT(window->pane(n).engine().state(), PlaybackState::Playing, 10000);
        }
        QElapsedTimer teardown;
        teardown.start();
        // Destroys the window here, inside the timed stretch, rather than at the end of the round.
        window.reset();
        slowestTeardown = std::max(slowestTeardown, teardown.elapsed());
        QVERIFY2(teardown.elapsed() < kTeardownMs,
                 qPrintable(QStringLiteral("round %1 took %2 ms to close").arg(round).arg(teardown.elapsed())));
    }
    const qint64 growth = residentBytes() - residentBefore;
    qInfo("%d windows of four panes made and closed (right after start, while opening, while playing); "
          "slowest close %lld ms; memory grew by %.1f MB",
          kRounds, qlonglong(slowestTeardown), double(growth) / (1 << 20));
    if (!kSanitized)
        QVERIFY2(growth < kLeakBytes, qPrintable(QStringLiteral("memory grew by %1 bytes").arg(growth)));
}

QTEST_MAIN(StormTest)
#include "tst_storm.moc"

