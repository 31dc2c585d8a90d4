// Linked panes as a user meets them on a desktop: the real program, its sound going to the session's
// sound server, driven by the mouse and keys through xdotool, and each pane's frame number read from
// screenshots of the whole screen (one X image request each, so that the panes are seen at once).
#include "numberedrun.h"
#include "support/steady.h"

#include <QtTest>

#include <algorithm>

namespace {

using numbered::describe;
using numbered::framesOnScreen;
using numbered::choosePaneOneMenuItem;
using numbered::clickPaneOne;
using numbered::key;
using numbered::screen;
using numbered::xdotool;

constexpr int kClipSeconds = 30;
constexpr int kFramesPerSecond = 30;
constexpr int kTimeoutMs = 20000;

bool allEqual(const QList<int> &frames)
{
    return frames.size() == 4 && !frames.contains(-1) && std::count(frames.begin(), frames.end(), frames.first()) == 4;
}

} // namespace

class LinkWalkDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void linkFromTheMenuThenPlayPauseStepAndDragAsOne();
};

void LinkWalkDesktopTest::linkFromTheMenuThenPlayPauseStepAndDragAsOne()
{
    numbered::Run run;
    const QString failed = run.start(kFramesPerSecond, kClipSeconds);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return framesOnScreen().size() == 4 && framesOnScreen().first() > kFramesPerSecond;
    }));

    // A click on pane 1's picture pauses it alone: the others play on, away from it.
    QVERIFY(clickPaneOne(1));
    QList<int> frames;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && frames.first() >= 0 &&
               frames.at(1) > frames.first() + kFramesPerSecond;
    }));
    const int pausedAt = frames.first();
    QCOMPARE(framesOnScreen().first(), pausedAt);

    // "Link panes" from pane 1's right-click menu: with pane 1 paused, its enabled items run Play,
    // Stop, Previous frame, Next frame, Link panes. Every pane comes to pane 1's frame, and stands.
    QVERIFY(choosePaneOneMenuItem(5));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && frames.first() == pausedAt;
    }),
             qPrintable(describe(frames)));

    // Space in pane 1 plays all four; again, they all stand on one frame.
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 &&
               *std::min_element(frames.begin(), frames.end()) > pausedAt + kFramesPerSecond;
    }),
             qPrintable(describe(frames)));
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return allEqual(frames = framesOnScreen()); }),
             qPrintable(describe(frames)));
    const int standing = frames.first();
    QVERIFY(standing > pausedAt + kFramesPerSecond);

    // "." steps every pane one frame on.
    xdotool({QStringLiteral("key"), QStringLiteral("period")});
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && frames.first() == standing + 1;
    }),
             qPrintable(describe(frames)));

    // A click on pane 1's seek bar, a fifth of the way along: every pane goes there.
    const numbered::SeekBar bar = numbered::seekBarOf(1);
    QVERIFY2(bar.y >= 0, "no seek bar under pane 1's picture");
    const auto x = [&bar](double share) { return QString::number(bar.at(share)); };
    xdotool({QStringLiteral("mousemove"), x(0.2), QString::number(bar.y), QStringLiteral("click"), QStringLiteral("1")});
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && std::abs(frames.first() - standing) > kFramesPerSecond;
    }),
             qPrintable(describe(frames)));
    const int clickedTo = frames.first();
    // The handle, now where the click was, is dragged on to two thirds of the way: before the button
    // is let go, all four pictures have moved on with it.
    xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
    for (double share = 0.25; share < 0.67; share += 0.05)
        xdotool({QStringLiteral("mousemove"), x(share), QString::number(bar.y)});
    const int dragFloor = clickedTo + kClipSeconds * kFramesPerSecond / 4;
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && *std::min_element(frames.begin(), frames.end()) > dragFloor;
    }),
             qPrintable(describe(frames)));
    // Let go: all four stand on one frame there.
    xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && frames.first() > dragFloor;
    }),
             qPrintable(describe(frames)));
    const int draggedTo = frames.first();
    QVERIFY2(draggedTo > 15 * kFramesPerSecond, qPrintable(describe(frames)));

    // Left three times, as fast as the keys go, from the seek bar that has the keyboard now: each
    // press counts, and every pane stands 15 s back (a press lost would leave them 5 or 10 s back;
    // the drag's last seek may still have been under way, so within half a second); Right, 5 s on
    // from there, to the frame.
    xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("Left"),
             QStringLiteral("Left"), QStringLiteral("Left")});
    const int back = draggedTo - 15 * kFramesPerSecond;
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && std::abs(frames.first() - back) <= kFramesPerSecond / 2;
    }),
             qPrintable(describe(frames) + QStringLiteral(" from %1").arg(draggedTo)));
    const int steppedBack = frames.first();
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    const int on = steppedBack + 5 * kFramesPerSecond;
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return allEqual(frames = framesOnScreen()) && std::abs(frames.first() - on) <= 1;
    }),
             qPrintable(describe(frames) + QStringLiteral(" from %1").arg(steppedBack)));
}

QTEST_MAIN(LinkWalkDesktopTest)
#include "tst_linkwalk.moc"
