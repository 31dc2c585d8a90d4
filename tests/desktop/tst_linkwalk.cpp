// Linked panes as a user meets them on a desktop: the real program, its sound going to the session's
// sound server, driven by the mouse and keys through xdotool, and each pane's frame number read from
// screenshots of the whole screen (one X image request each, so that the panes are seen at once).
#include "numberedrun.h"

#include <QtTest>

#include <algorithm>

namespace {

using numbered::describe;
using numbered::framesOnScreen;
using numbered::screen;

constexpr int kClipSeconds = 30;
constexpr int kFramesPerSecond = 30;
constexpr int kTimeoutMs = 20000;

bool allEqual(const QList<int> &frames)
{
    return frames.size() == 4 && !frames.contains(-1) && std::count(frames.begin(), frames.end(), frames.first()) == 4;
}

void xdotool(const QStringList &arguments)
{
    testing::runTool(QStringLiteral("xdotool"), arguments);
}

// Clicks with that button in the middle of pane 1's picture.
bool clickPaneOne(int button)
{
    const QList<QRect> pictures = framenumber::findPictures(screen());
    if (pictures.size() != 4)
        return false;
    const QPoint centre = pictures.first().center();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QString::number(button)});
    return true;
}

} // namespace

class LinkWalkDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void linkFromTheMenuThenPlayPauseAndStepAsOne();
};

void LinkWalkDesktopTest::linkFromTheMenuThenPlayPauseAndStepAsOne()
{
    numbered::Run run;
    const QString failed = run.start(kFramesPerSecond, kClipSeconds);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));
    QTRY_VERIFY_WITH_TIMEOUT(framesOnScreen().size() == 4 && framesOnScreen().first() > kFramesPerSecond, kTimeoutMs);

    // A click on pane 1's picture pauses it alone: the others play on, away from it.
    QVERIFY(clickPaneOne(1));
    QList<int> frames;
    QTRY_VERIFY_WITH_TIMEOUT((frames = framesOnScreen()).size() == 4 && frames.first() >= 0 &&
                                 frames.at(1) > frames.first() + kFramesPerSecond,
                             kTimeoutMs);
    const int pausedAt = frames.first();
    QCOMPARE(framesOnScreen().first(), pausedAt);

    // "Link panes" from pane 1's right-click menu: with pane 1 paused, its enabled items run Play,
    // Stop, Previous frame, Next frame, Link panes. Every pane comes to pane 1's frame, and stands.
    QVERIFY(clickPaneOne(3));
    for (int i = 0; i < 5; ++i)
        xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY2_WITH_TIMEOUT(allEqual(frames = framesOnScreen()) && frames.first() == pausedAt,
                              qPrintable(describe(frames)), kTimeoutMs);

    // Space in pane 1 plays all four; again, they all stand on one frame.
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QTRY_VERIFY2_WITH_TIMEOUT((frames = framesOnScreen()).size() == 4 &&
                                  *std::min_element(frames.begin(), frames.end()) > pausedAt + kFramesPerSecond,
                              qPrintable(describe(frames)), kTimeoutMs);
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QTRY_VERIFY2_WITH_TIMEOUT(allEqual(frames = framesOnScreen()), qPrintable(describe(frames)), kTimeoutMs);
    const int standing = frames.first();
    QVERIFY(standing > pausedAt + kFramesPerSecond);

    // "." steps every pane one frame on.
    xdotool({QStringLiteral("key"), QStringLiteral("period")});
    QTRY_VERIFY2_WITH_TIMEOUT(allEqual(frames = framesOnScreen()) && frames.first() == standing + 1,
                              qPrintable(describe(frames)), kTimeoutMs);
}

QTEST_MAIN(LinkWalkDesktopTest)
#include "tst_linkwalk.moc"
