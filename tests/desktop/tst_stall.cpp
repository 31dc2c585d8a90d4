// A stall of the machine, as a user meets it: the real program in a desktop session, its sound going
// to the session's sound server, stopped whole for 0.7 s (SIGSTOP, as when the machine gives it no
// core) and let go on (SIGCONT). Each pane's sound output plays on through what it was handed
// meanwhile, and each picture stands a moment and jumps on with its sound at moments of its own, so
// the panes come out of the stall apart, up to a second and more, for up to a second. From two and
// a half seconds after it they are within three frames of each other in every screenshot (on the
// build before, 8-30 frames apart still after four seconds). Read from screenshots of the whole screen (one X image request
// each, so that the four panes are seen at one instant); the last screenshot with them more than a
// frame apart is told.
#include "numberedrun.h"

#include <QElapsedTimer>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <thread>

namespace {

using numbered::describe;
using numbered::framesOnScreen;

constexpr int kFramesPerSecond = 60;
constexpr int kClipSeconds = 40;
constexpr int kTimeoutMs = 20000;
constexpr int kStallMs = 700;
// Watched for five seconds after the program goes on: from two and a half on, every screenshot shows
// the panes within three frames.
constexpr int kTogetherFromMs = 2500;
constexpr int kTogetherFrames = 3;
constexpr int kWatchedMs = 5000;

bool allEqual(const QList<int> &frames)
{
    return frames.size() == 4 && !frames.contains(-1) && std::count(frames.begin(), frames.end(), frames.first()) == 4;
}

bool allPlayedOn(const QList<int> &frames, int from)
{
    return frames.size() == 4 && !frames.contains(-1) && *std::min_element(frames.begin(), frames.end()) > from;
}

} // namespace

class StallDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void panesComeBackTogetherAfterAStall_data();
    void panesComeBackTogetherAfterAStall();
};

void StallDesktopTest::panesComeBackTogetherAfterAStall_data()
{
    QTest::addColumn<bool>("linked");
    // Open In All's panes, held together as they play; and the same panes linked from pane 1's menu.
    QTest::newRow("Open In All") << false;
    QTest::newRow("linked") << true;
}

void StallDesktopTest::panesComeBackTogetherAfterAStall()
{
    QFETCH(bool, linked);
    numbered::Run run;
    const QString failed = run.start(kFramesPerSecond, kClipSeconds);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QList<int> frames;
    QTRY_VERIFY_WITH_TIMEOUT(allPlayedOn(frames = framesOnScreen(), 2 * kFramesPerSecond), kTimeoutMs);
    if (linked) {
        // A click pauses pane 1 alone; "Link panes" from its menu (Play, Stop, Previous frame, Next
        // frame, Link panes) brings every pane to its frame; Space plays the four.
        QVERIFY(numbered::clickPaneOne(1));
        QTRY_VERIFY_WITH_TIMEOUT((frames = framesOnScreen()).size() == 4 && frames.first() >= 0 &&
                                     frames.at(1) > frames.first() + kFramesPerSecond / 2,
                                 kTimeoutMs);
        QVERIFY(numbered::choosePaneOneMenuItem(5));
        QTRY_VERIFY2_WITH_TIMEOUT(allEqual(frames = framesOnScreen()), qPrintable(describe(frames)), kTimeoutMs);
        numbered::key(QStringLiteral("space"));
    }
    // Playing together for two seconds before the stall.
    const int before = std::max(0, framesOnScreen().value(0));
    QTRY_VERIFY_WITH_TIMEOUT(allPlayedOn(frames = framesOnScreen(), before + 2 * kFramesPerSecond), kTimeoutMs);

    const auto pid = pid_t(run.processId());
    QVERIFY(pid > 0);
    QCOMPARE(::kill(pid, SIGSTOP), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kStallMs));
    QCOMPARE(::kill(pid, SIGCONT), 0);
    QElapsedTimer since;
    since.start();
    const int stoodAt = std::max(0, framesOnScreen().value(0));

    // Every screenshot for a while: the last one that shows the panes more than a frame apart.
    qint64 lastApartMs = -1;
    QList<int> apart;
    int looks = 0;
    while (since.elapsed() < kWatchedMs) {
        frames = framesOnScreen();
        QCOMPARE(frames.size(), 4);
        QVERIFY2(!frames.contains(-1), qPrintable(describe(frames)));
        const auto [least, most] = std::minmax_element(frames.begin(), frames.end());
        const qint64 at = since.elapsed();
        if (*most - *least > 1) {
            lastApartMs = at;
            apart = frames;
        }
        QVERIFY2(at < kTogetherFromMs || *most - *least <= kTogetherFrames,
                 qPrintable(QStringLiteral("%1 ms after the stall the panes show frames %2").arg(at).arg(describe(frames))));
        ++looks;
    }
    qInfo("last more than a frame apart %lld ms after the stall (%s), %d screenshots", lastApartMs,
          qPrintable(describe(apart)), looks);
    QVERIFY2(looks > 100, qPrintable(QStringLiteral("%1 screenshots in the seconds watched").arg(looks)));
    // And they play on: the stall stopped nothing for good.
    QVERIFY2(allPlayedOn(frames, stoodAt + kFramesPerSecond * 2), qPrintable(describe(frames)));
}

QTEST_MAIN(StallDesktopTest)
#include "tst_stall.moc"
