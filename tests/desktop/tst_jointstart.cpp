// Open In All with sound on, as a user sees it: the real program in a desktop session, its sound
// going to the session's PulseAudio server (a null sink), and screenshots of the whole screen (one
// X image request each, so that the four panes are seen at one instant) read the frame number
// that each pane shows.
#include "numberedrun.h"
#include "support/steady.h"

#include <QProcess>
#include <QtTest>

#include <algorithm>

namespace {

using numbered::describe;
using numbered::framesOnScreen;

constexpr int kClipSeconds = 12;
// The joint start settles in its first second (each pane's sound output starts, then the panes
// behind catch up); from then on the pictures must stay in step to the end. The two seconds after
// that, when the panes behind catch up, are watched closely, in every screenshot that can be taken.
constexpr int kSettledSeconds = 1;
constexpr int kWatchedSeconds = 3;
constexpr int kScreenshots = 12;

// What pactl says of the session's sound server: its sink inputs, one a line.
QStringList soundClients()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(pactl.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class JointStartDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void openInAllKeepsThePanesWithinOneFrame_data();
    void openInAllKeepsThePanesWithinOneFrame();
};

void JointStartDesktopTest::openInAllKeepsThePanesWithinOneFrame_data()
{
    QTest::addColumn<int>("framesPerSecond");
    QTest::newRow("60 frames/s") << 60;
    QTest::newRow("30 frames/s") << 30;
}

void JointStartDesktopTest::openInAllKeepsThePanesWithinOneFrame()
{
    QFETCH(int, framesPerSecond);
    numbered::Run run;
    const QString failed = run.start(framesPerSecond, kClipSeconds);
    QVERIFY2(failed.isEmpty(), qPrintable(failed));

    // The four pictures come on screen at the clip's start, all at once, and wait there until the
    // panes start together: no pane shows a picture that has moved on before the others show one.
    QList<int> first;
    QVERIFY(testing::passesWithin(20000, [&] { return (first = framesOnScreen()).size() == 4; }));
    QVERIFY2(first == QList<int>({0, 0, 0, 0}), qPrintable(QStringLiteral("the first pictures show frames %1").arg(describe(first))));

    // Then moving, and the sound of all four panes going to the server.
    QVERIFY(testing::passesWithin(20000, [&] { return framesOnScreen().size() == 4 && framesOnScreen().first() > 0; }));
    QTRY_COMPARE_WITH_TIMEOUT(soundClients().size(), 4, 5000);

    QVERIFY(testing::passesWithin(20000, [&] {
        return framesOnScreen().value(0) >= kSettledSeconds * framesPerSecond;
    }));
    int closeLooks = 0;
    for (QList<int> frames; (frames = framesOnScreen()).value(0) < kWatchedSeconds * framesPerSecond; ++closeLooks) {
        QCOMPARE(frames.size(), 4);
        QVERIFY2(!frames.contains(-1), qPrintable(describe(frames)));
        const auto [least, most] = std::minmax_element(frames.begin(), frames.end());
        QVERIFY2(*most - *least <= 1, qPrintable(QStringLiteral("the panes show frames %1").arg(describe(frames))));
    }
    QVERIFY2(closeLooks > 0, "no screenshot came in the seconds watched closely");
    const int lastFrame = (kClipSeconds - 1) * framesPerSecond;
    const int step = (lastFrame - kWatchedSeconds * framesPerSecond) / kScreenshots;
    int latest = kWatchedSeconds * framesPerSecond - step;
    for (int shot = 0; shot < kScreenshots; ++shot) {
        // Each screenshot once the pictures have moved on a good way from the one before.
        QList<int> frames;
        QVERIFY(testing::passesWithin(10000, [&] {
            return (frames = framesOnScreen()).size() == 4 &&
                   *std::min_element(frames.begin(), frames.end()) >= latest + step;
        }));
        QVERIFY2(!frames.contains(-1), qPrintable(describe(frames)));
        const auto [least, most] = std::minmax_element(frames.begin(), frames.end());
        QVERIFY2(*most - *least <= 1, qPrintable(QStringLiteral("the panes show frames %1").arg(describe(frames))));
        latest = *most;
    }
}

QTEST_MAIN(JointStartDesktopTest)
#include "tst_jointstart.moc"
