// Each pane's engine plays in a process of its own: a fault planted in pane 2's, while four panes
// play, costs pane 2 alone. The other three play on, the window never waits, pane 2 says that its
// player stopped and why, and it plays the next file it is given. The process's sandbox refuses
// what a decoder has no business doing, and the window takes every process with it when it goes.
// A pane given a stream from the network plays it, in a process that alone may reach the network.
// The proxy tells of a move's end as the engine does: once, and never for a call that moves nothing;
// and it places the picture where the engine does, also while the picture stands after a seek.
#include "app/engineloader.h"
#include "framenumber.h"
#include "app/mainwindow.h"
#include "link/panelink.h"
#include "engine/queueingengine.h"
#include "engine/mpv/networkgate.h"
#include "engine/process/remoteengine.h"
#include "pane/playerpane.h"
#include "support/mark.h"
#include "support/media.h"
#include "support/stream.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <memory>

using namespace testing;
using players::Fault;
using players::PlaybackState;

Q_DECLARE_METATYPE(players::Fault)

namespace {

// Four panes whose engines run in processes of the engine's program, as the program's do; with
// options of the tests' own on top.
struct FourPanes {
    explicit FourPanes(players::EngineOptions more = {}) : loader(QStringLiteral(FOURPLAYERS_ENGINE_PROGRAM), withNoSound(more)) {}
    static players::EngineOptions withNoSound(players::EngineOptions options)
    {
        options.prepend({"ao", "null"});
        return options;
    }
    app::EngineLoader loader;
    app::MainWindow window{loader.factory(), QPointF(96, 96)};

    bool up()
    {
        loader.loadAfterFirstPaint(window);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        return QTest::qWaitFor([this] { return loader.isDone(); }, 20000);
    }
    players::RemoteEngine *remote(int pane)
    {
        auto *late = qobject_cast<players::QueueingEngine *>(&window.pane(pane).engine());
        return late ? qobject_cast<players::RemoteEngine *>(late->engine()) : nullptr;
    }
    bool allPlay(const QList<int> &panes)
    {
        for (int n : panes)
            if (!QTest::qWaitFor([&] { return window.pane(n).engine().state() == PlaybackState::Playing &&
                                              window.pane(n).engine().position() > 0.3; },
                                 20000))
                return false;
        return true;
    }
};

// A process that has gone, or is gone but for its exit status.
bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && (line.at(close + 2) == 'Z' || line.at(close + 2) == 'X');
}

// The pictures of these panes, as the user sees them now.
QList<QImage> pictures(app::MainWindow &window, const QList<int> &panes)
{
    QList<QImage> shown;
    for (int n : panes)
        shown << videoPixels(window.pane(n));
    return shown;
}

} // namespace

class EngineFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void faultInOnePaneCostsThatPaneAlone_data();
    void faultInOnePaneCostsThatPaneAlone();
    void phoneClipUnmendedCostsItsPaneAlone();
    void sandboxRefuses_data();
    void sandboxRefuses();
    void addressesThatReachTheNetwork_data();
    void addressesThatReachTheNetwork();
    void streamPlaysInAProcessThatAloneReachesTheNetwork();
    void everyEngineGoesWithTheWindow();
    void aMoveEndsOnceAndOtherCallsEndNone();
    void thePositionReadIsThePictureShown();
};

void EngineFaultsTest::faultInOnePaneCostsThatPaneAlone_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("linked");
    QTest::addColumn<QString>("reason");
    const struct {
        const char *name;
        Fault fault;
        const char *reason;
    } faults[] = {
        {"abort", Fault::Abort, "it aborted on an internal fault"},
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer catches a bad access itself, and ends the process with a status of its own;
        // its allocator, too, ends it its own way when memory runs out.
        {"segfault", Fault::Segfault, ""},
        {"hang", Fault::Hang, "it stopped answering"},
        {"endless allocation", Fault::Allocate, ""},
#else
        {"segfault", Fault::Segfault, "it crashed (segmentation fault)"},
        {"hang", Fault::Hang, "it stopped answering"},
        {"endless allocation", Fault::Allocate, "it ran out of memory"},
#endif
    };
    for (const auto &f : faults)
        for (bool linked : {false, true})
            QTest::addRow("%s%s", f.name, linked ? ", linked" : "") << f.fault << linked << QString::fromLatin1(f.reason);
}

void EngineFaultsTest::faultInOnePaneCostsThatPaneAlone()
{
    QFETCH(Fault, fault);
    QFETCH(bool, linked);
    QFETCH(QString, reason);

    FourPanes four;
    QVERIFY(four.up());
    if (linked)
        four.window.paneLink().setOn(true);
    const QList<int> others{1, 3, 4};
    for (int n = 1; n <= 4; ++n)
        four.window.pane(n).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({1, 2, 3, 4}));
    players::RemoteEngine *two = four.remote(2);
    QVERIFY(two);
    const qint64 before = two->processId();
    QVERIFY(before > 0);

    // The window's longest wait while the fault plays out: a timer that fires every 10 ms.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticks;
    ticks.setInterval(10);
    connect(&ticks, &QTimer::timeout, &ticks, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
    });
    sinceTick.start();
    ticks.start();

    two->plantFault(fault);
    QTRY_VERIFY_WITH_TIMEOUT(four.window.pane(2).failureText().startsWith(QStringLiteral("This player stopped\n")), 20000);
    if (!reason.isEmpty())
        QCOMPARE(four.window.pane(2).failureText(), QStringLiteral("This player stopped\n") + reason);
    QCOMPARE(four.window.pane(2).engine().state(), PlaybackState::Failed);
    QTRY_VERIFY_WITH_TIMEOUT(hasEnded(before), 5000);

    // The three others went on playing throughout, and go on.
    for (int round = 0; round < 3; ++round) {
        const QList<QImage> was = pictures(four.window, others);
        QTest::qWait(400);
        const QList<QImage> now = pictures(four.window, others);
        for (int i = 0; i < others.size(); ++i) {
            QVERIFY2(now.at(i) != was.at(i), qPrintable(QStringLiteral("pane %1 stands still").arg(others.at(i))));
            QCOMPARE(four.window.pane(others.at(i)).engine().state(), PlaybackState::Playing);
        }
    }
    ticks.stop();
    // Never held up for anything like the time a hung process would hold it.
    QVERIFY2(longestGap < 1000, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(longestGap)));

    // The next file starts a new player in pane 2, which plays it.
    four.window.pane(2).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({2}));
    QCOMPARE(four.window.pane(2).failureText(), QString());
    QVERIFY(two->processId() > 0 && two->processId() != before);
    const QImage playing = videoPixels(four.window.pane(2));
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(four.window.pane(2)) != playing, 5000);
}

// The fault a real file sets off: a phone's portrait video, stored turned with a tag that turns it
// back, aborts mpv when mpv is left to turn it itself, as it was before the engine turned pictures
// in its own filters. With that mend taken out, it costs its pane alone.
void EngineFaultsTest::phoneClipUnmendedCostsItsPaneAlone()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString stored = dir.filePath(QStringLiteral("stored.mp4"));
    const QString phone = dir.filePath(QStringLiteral("phone.mp4"));
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                               {"-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                markedSource(360, 640, 10, 15) + QStringLiteral(",transpose=cclock"), "-c:v", "libx264",
                                "-preset", "ultrafast", "-pix_fmt", "yuv420p", stored}),
             0);
    QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-y", "-i", stored, "-map", "0", "-c",
                                                          "copy", "-metadata:s:v:0", "rotate=270", phone}),
             0);

    FourPanes four(players::EngineOptions{{"video-rotate", "0"}});
    QVERIFY(four.up());
    for (int n : {1, 3, 4})
        four.window.pane(n).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({1, 3, 4}));
    four.window.pane(2).setFileName(phone);
    QTRY_VERIFY_WITH_TIMEOUT(four.window.pane(2).failureText().startsWith(QStringLiteral("This player stopped\n")), 20000);
    QCOMPARE(four.window.pane(2).failureText(), QStringLiteral("This player stopped\nit aborted on an internal fault"));
    QCOMPARE(four.window.pane(2).engine().state(), PlaybackState::Failed);
    for (int round = 0; round < 3; ++round) {
        const QList<QImage> was = pictures(four.window, {1, 3, 4});
        QTest::qWait(400);
        const QList<QImage> now = pictures(four.window, {1, 3, 4});
        for (int i = 0; i < now.size(); ++i)
            QVERIFY2(now.at(i) != was.at(i), qPrintable(QStringLiteral("pane %1 stands still").arg(QList{1, 3, 4}.at(i))));
    }
    // Pane 2 plays the next file.
    four.window.pane(2).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({2}));
    QCOMPARE(four.window.pane(2).failureText(), QString());
}

void EngineFaultsTest::sandboxRefuses_data()
{
    QTest::addColumn<Fault>("attempt");
    QTest::addColumn<QString>("refusal");
    QTest::addRow("run a program") << Fault::RunProgram << QStringLiteral("refused: Operation not permitted");
    QTest::addRow("open a TCP socket") << Fault::OpenNetworkSocket << QStringLiteral("refused: Permission denied");
    QTest::addRow("create a file") << Fault::CreateFile << QStringLiteral("refused: Operation not permitted");
}

void EngineFaultsTest::sandboxRefuses()
{
    QFETCH(Fault, attempt);
    QFETCH(QString, refusal);
    QFile::remove(QStringLiteral("/tmp/fourplayers-sandbox-probe"));

    FourPanes four;
    QVERIFY(four.up());
    four.window.pane(1).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({1}));
    players::RemoteEngine *one = four.remote(1);
    QVERIFY(one);
    QSignalSpy answers(one, &players::RemoteEngine::faultAnswered);
    one->plantFault(attempt);
    QVERIFY(answers.wait(10000));
    QCOMPARE(answers.first().first().toString(), refusal);
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/fourplayers-sandbox-probe")));
    // Refused, and playing on.
    const QImage shown = videoPixels(four.window.pane(1));
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(four.window.pane(1)) != shown, 5000);
    QCOMPARE(four.window.pane(1).engine().state(), PlaybackState::Playing);
}

void EngineFaultsTest::addressesThatReachTheNetwork_data()
{
    QTest::addColumn<QByteArray>("address");
    QTest::addColumn<bool>("network");
    const struct {
        const char *address;
        bool network;
    } cases[] = {
        {"/home/me/clip.mp4", false},
        {"/home/me/odd name://here.mkv", false}, // a local path with the look of an address in it
        {"file:///home/me/clip.mp4", false},
        {"fd://7", false},
        {"memory://#EXTM3U", false},
        {"mf://frames/*.png", false},
        {"http://example.org/clip.mkv", true},
        {"HTTPS://example.org/live.m3u8", true},
        {"rtsp://camera.local/stream", true},
        {"udp://239.0.0.1:1234", true},
        {"edl://http://example.org/a.mkv", true},     // a stream inside mpv's own compositions
        {"lavf://http://example.org/a.mkv", true},
    };
    for (const auto &c : cases)
        QTest::newRow(c.address) << QByteArray(c.address) << c.network;
}

void EngineFaultsTest::addressesThatReachTheNetwork()
{
    QFETCH(QByteArray, address);
    QFETCH(bool, network);
    QCOMPARE(players::reachesNetwork(address), network);
}

void EngineFaultsTest::streamPlaysInAProcessThatAloneReachesTheNetwork()
{
    QFile::remove(QStringLiteral("/tmp/fourplayers-sandbox-probe"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ClipServer server(mediaPath(QStringLiteral("moving.mkv")), 2 * 60 * 1000);
    const QString playlist = server.playlistIn(dir.path());
    QVERIFY(!playlist.isEmpty());

    FourPanes four;
    QVERIFY(four.up());
    four.window.pane(1).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    four.window.pane(2).setFileName(playlist);
    QVERIFY(four.allPlay({1, 2}));
    QVERIFY(server.requestsServed() >= 1);
    QCOMPARE(four.window.pane(2).failureText(), QString());
    const QImage streamed = videoPixels(four.window.pane(2));
    QTRY_VERIFY_WITH_TIMEOUT(videoPixels(four.window.pane(2)) != streamed, 5000);

    players::RemoteEngine *one = four.remote(1);
    players::RemoteEngine *two = four.remote(2);
    QVERIFY(one && two);
    QVERIFY(!one->reachesNetwork());
    QVERIFY(two->reachesNetwork());
    const auto answer = [](players::RemoteEngine *engine, Fault attempt) {
        QSignalSpy answers(engine, &players::RemoteEngine::faultAnswered);
        engine->plantFault(attempt);
        return answers.wait(10000) ? answers.first().first().toString() : QStringLiteral("no answer");
    };
    // The stream's process may open a network socket; the rest of its sandbox holds.
    QCOMPARE(answer(two, Fault::OpenNetworkSocket), QStringLiteral("allowed"));
    QCOMPARE(answer(two, Fault::RunProgram), QStringLiteral("refused: Operation not permitted"));
    QCOMPARE(answer(two, Fault::CreateFile), QStringLiteral("refused: Operation not permitted"));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/fourplayers-sandbox-probe")));
    QCOMPARE(answer(one, Fault::OpenNetworkSocket), QStringLiteral("refused: Permission denied"));

    // A local file after it goes back to a process that may not reach the network, and plays.
    const qint64 streaming = two->processId();
    four.window.pane(2).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({2}));
    QVERIFY(!two->reachesNetwork());
    QVERIFY(two->processId() != streaming);
    QCOMPARE(answer(two, Fault::OpenNetworkSocket), QStringLiteral("refused: Permission denied"));
    // And the stream, given again, plays again.
    const int served = server.requestsServed();
    four.window.pane(2).setFileName(playlist);
    QVERIFY(four.allPlay({2}));
    QVERIFY(two->reachesNetwork());
    QVERIFY(server.requestsServed() > served);
}

void EngineFaultsTest::everyEngineGoesWithTheWindow()
{
    QList<qint64> processes;
    {
        FourPanes four;
        QVERIFY(four.up());
        for (int n = 1; n <= 4; ++n) {
            QVERIFY(four.remote(n));
            QTRY_VERIFY_WITH_TIMEOUT(four.remote(n)->isReady(), 20000);
            processes << four.remote(n)->processId();
        }
        four.window.pane(3).setFileName(mediaPath(QStringLiteral("moving.mkv")));
        QVERIFY(four.allPlay({3}));
    }
    QElapsedTimer gone;
    gone.start();
    for (qint64 pid : processes)
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(pid), 1000);
    QVERIFY(gone.elapsed() < 1000);
}

// Open In All holds its panes together, with trims and catch-ups, until the user moves one, which
// it hears as a move's end: a trim or a catch-up taken for one let the panes go apart after a stall.
// Whoever was told "not settled" while calls were on their way hears that they moved nothing.
void EngineFaultsTest::aMoveEndsOnceAndOtherCallsEndNone()
{
    FourPanes four;
    QVERIFY(four.up());
    four.window.pane(1).setFileName(mediaPath(QStringLiteral("moving.mkv")));
    QVERIFY(four.allPlay({1}));
    players::PlaybackEngine &engine = four.window.pane(1).engine();
    QTRY_VERIFY_WITH_TIMEOUT(engine.isSettled(), 5000);
    QSignalSpy settled(&engine, &players::PlaybackEngine::settled);

    // The holding's own calls, with nobody waiting.
    engine.setSpeedTrim(1.02);
    engine.catchUp(0.01);
    engine.setSpeedTrim(1.0);
    QTest::qWait(500);
    QCOMPARE(settled.count(), 0);
    QVERIFY(engine.isSettled());

    // Told to wait while a trim was on its way: told once that it moved nothing.
    engine.setSpeedTrim(1.02);
    QVERIFY(!engine.isSettled());
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 2000);
    engine.setSpeedTrim(1.0);
    QTest::qWait(300);
    QCOMPARE(settled.count(), 1);

    // A seek: its end, once, with the picture at its place.
    settled.clear();
    double landedAt = -1.0;
    connect(&engine, &players::PlaybackEngine::settled, this, [&] {
        if (landedAt < 0.0)
            landedAt = engine.position();
    });
    engine.seek(1.0);
    QVERIFY(!engine.isSettled());
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 5000);
    QTest::qWait(300);
    QCOMPARE(settled.count(), 1);
    QVERIFY2(std::abs(landedAt - 1.0) < 0.1, qPrintable(QString::number(landedAt)));
}

// What the link reads of a pane whose engine plays in a process of its own is where its picture is:
// after a seek of a playing pane its picture stands while it decodes and its sound starts again,
// and the position read then stands with it (on by a frame or two at most), as the engine's own
// does. Carried on from the last word the process sent, it read up to a fifth of a second ahead,
// and linked panes started that far apart.
void EngineFaultsTest::thePositionReadIsThePictureShown()
{
    FourPanes four;
    QVERIFY(four.up());
    players::PlaybackEngine &engine = four.window.pane(1).engine();
    four.window.pane(1).setFileName(mediaPath(QStringLiteral("numbered60sparse.mp4")));
    QVERIFY(four.allPlay({1}));
    const auto shown = [&engine] {
        const QList<QRect> pictures = framenumber::findPictures(engine.frame());
        return pictures.size() == 1 ? framenumber::readNumber(engine.frame(), pictures.first()) : -1;
    };
    for (const double to : {8.5, 2.0}) {
        engine.seek(to);
        // From the seek's end on, while its picture stands and once it plays again.
        QVERIFY(QTest::qWaitFor([&] { return engine.isSettled() && std::abs(engine.position() - to) < 0.1; }, 5000));
        double furthestAhead = -1.0, furthestBehind = -1.0;
        QElapsedTimer watched;
        watched.start();
        while (watched.elapsed() < 1000) {
            const int number = shown();
            const double read = engine.playbackPosition();
            if (number >= 0) {
                furthestAhead = std::max(furthestAhead, read - number / 60.0);
                furthestBehind = std::max(furthestBehind, number / 60.0 - read);
            }
            QTest::qWait(2);
        }
        qInfo("after the seek to %.1f s the position read was at most %.0f ms ahead of the picture shown, %.0f ms behind",
              to, furthestAhead * 1000, furthestBehind * 1000);
        // The engine's own carries the time told on by kLongestCarryOn at most; the picture comes a
        // moment after its time is told.
        QVERIFY2(furthestAhead <= players::kLongestCarryOn + 2.0 / 60, qPrintable(QString::number(furthestAhead)));
        QVERIFY2(furthestBehind <= 2.0 / 60, qPrintable(QString::number(furthestBehind)));
    }
}

QTEST_MAIN(EngineFaultsTest)
#include "tst_enginefaults.moc"
