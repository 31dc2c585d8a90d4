// A linked pane's offset nudged by a frame, and a time typed in, as a user meets them on a desktop:
// the real program driven by xdotool's keys and clicks, each pane's frame number read from
// screenshots of the whole screen.
#include "numberedrun.h"
#include "support/steady.h"

#include <QtTest>

namespace {

using numbered::describe;
using numbered::framesOnScreen;
using numbered::choosePaneOneMenuItem;
using numbered::clickPaneOne;
using numbered::key;
using numbered::screen;
using numbered::xdotool;

constexpr int kClipSeconds = 20;
constexpr int kFramesPerSecond = 30;
constexpr int kTimeoutMs = 20000;

// Pane 1 one frame on from the other three, which show one frame; `at`, when given, is that frame.
bool oneFrameAhead(const QList<int> &frames, int at = -1)
{
    return frames.size() == 4 && !frames.contains(-1) && frames.at(1) == frames.at(2) && frames.at(2) == frames.at(3) &&
           frames.at(0) == frames.at(1) + 1 && (at < 0 || frames.at(1) == at);
}

} // namespace

class FrameTimeDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void nudgeAPaneAFrameThenGoToATypedTime();
};

void FrameTimeDesktopTest::nudgeAPaneAFrameThenGoToATypedTime()
{
    numbered::Run run;
    const QString failed = run.start(kFramesPerSecond, kClipSeconds);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return framesOnScreen().size() == 4 && framesOnScreen().first() > kFramesPerSecond;
    }));

    // Pane 1 paused by a click on it, then "Link panes" from its menu: all four stand on its frame.
    QVERIFY(clickPaneOne(1));
    QList<int> frames;
    QVERIFY(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && frames.first() >= 0 &&
               frames.at(1) > frames.first() + kFramesPerSecond;
    }));
    QVERIFY(choosePaneOneMenuItem(5));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && !frames.contains(-1) && frames.count(frames.first()) == 4;
    }),
             qPrintable(describe(frames)));
    const int standing = frames.first();

    // "]" in pane 1: it alone goes one frame on, the others stand where they were.
    key(QStringLiteral("bracketright"));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return oneFrameAhead(frames = framesOnScreen(), standing); }),
             qPrintable(describe(frames)));

    // "G" and a time with its frame, typed: pane 1 goes there, the others a frame behind it.
    key(QStringLiteral("g"));
    QTest::qWait(700); // the box takes the keyboard once it shows
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), QStringLiteral("0:00:12.05")});
    key(QStringLiteral("Return"));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && frames.first() == 12 * kFramesPerSecond + 5 &&
               oneFrameAhead(frames);
    }),
             qPrintable(describe(frames)));

    // Played and paused again by Space: still a frame apart, standing.
    key(QStringLiteral("space"));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] {
        return (frames = framesOnScreen()).size() == 4 && frames.at(1) > 12 * kFramesPerSecond + 20;
    }),
             qPrintable(describe(frames)));
    key(QStringLiteral("space"));
    QVERIFY2(testing::passesWithin(kTimeoutMs, [&] { return oneFrameAhead(frames = framesOnScreen()); }),
             qPrintable(describe(frames)));
}

QTEST_MAIN(FrameTimeDesktopTest)
#include "tst_frametime.moc"
