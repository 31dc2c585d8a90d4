// Aligning panes by their sound, as a user meets it: four frame-numbered clips whose sound is one
// track at known offsets (and one of another sound) opened into the four panes through the real
// dialog, "Align the others to this pane by sound" chosen from pane 1's right-click menu by X
// events, and each pane's frame number read from screenshots of the whole screen. One of them is
// the film's frames at 25 a second with its sound sped up to match, pitch and all, as a film is
// shown on PAL television: aligned, it plays at 24/25 and keeps the film's frames beside the others'.
#include "numberedrun.h"
#include "soundclips.h"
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
using testing::passesWithin;

constexpr int kFramesPerSecond = 24;
constexpr int kPalFramesPerSecond = 25;
constexpr int kClipSeconds = 40;
constexpr int kTimeoutMs = 20000;

// A frame-numbered clip whose sound is the given ffmpeg source.
QString makeClip(const QString &path, const QString &sound, int framesPerSecond = kFramesPerSecond)
{
    QStringList arguments = framenumber::ffmpegArguments(path, framesPerSecond, kClipSeconds);
    for (QString &a : arguments)
        if (a.startsWith(QLatin1String("sine=")))
            a = sound;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QString::fromLocal8Bit(ffmpeg.readAllStandardError());
    return {};
}

} // namespace

class SoundWalkDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void alignTheOthersByTheirSoundFromTheMenu();
};

void SoundWalkDesktopTest::alignTheOthersByTheirSoundFromTheMenu()
{
    QVERIFY(qEnvironmentVariableIsSet("PULSE_SERVER"));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Pane 1 has the track from its 10th second; pane 2 from its 11th, a second of its clip behind
    // (24 frames); pane 3 the film sped up to 25 frames a second, from 36.5 frames before pane 1's
    // first, its sound sped as much (48 kHz played as 50): its frame k + 36 shows pane 1's frame k
    // from half a frame in. Pane 4 another sound.
    constexpr int kPalAhead = 36;
    const double palFrom = 10.0 - (kPalAhead + 0.5) / kFramesPerSecond;
    const QString sounds[] = {soundclips::trackSource(10.0, kClipSeconds), soundclips::trackSource(11.0, kClipSeconds),
                              soundclips::trackSource(palFrom, kClipSeconds * 1.05) +
                                  QStringLiteral(",asetrate=50000,aresample=48000"),
                              soundclips::unrelatedSource(kClipSeconds)};
    QStringList clips;
    for (int n = 1; n <= 4; ++n) {
        clips << dir.filePath(QStringLiteral("pane%1.mp4").arg(n));
        const QString failed = makeClip(clips.last(), sounds[n - 1], n == 3 ? kPalFramesPerSecond : kFramesPerSecond);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
    }

    QProcess program;
    program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(program.waitForStarted());
    const unsigned long window = testing::findWindow(testing::kWindowTitle, 15000);
    QVERIFY(window != 0);
    for (int n = 1; n <= 4; ++n) {
        QVERIFY(testing::openByKeyboard(window, QStringLiteral("ctrl+%1").arg(QChar(u'a' + n)), clips[n - 1]));
        // Each plays once it is open (the panes are read in their order); the next dialog waits for that.
        QList<int> shown;
        QVERIFY2(passesWithin(kTimeoutMs, [&] { return (shown = framesOnScreen()).size() == n && shown.last() > 0; }),
                 qPrintable(describe(shown)));
    }
    // Pane 1 paused a few seconds in, by a click on its picture; the others play on, unlinked.
    QVERIFY(passesWithin(kTimeoutMs, [] { return framesOnScreen().first() > 3 * kFramesPerSecond; }));
    QVERIFY(clickPaneOne(1));
    QList<int> frames;
    int pausedAt = -1;
    QVERIFY2(passesWithin(kTimeoutMs,
                          [&] {
                              return (frames = framesOnScreen()).size() == 4 && frames.first() >= 0 &&
                                     std::exchange(pausedAt, frames.first()) == frames.first();
                          }),
             qPrintable(describe(frames)));

    // Pane 1's right-click menu, paused: its enabled items run Play, Stop, Previous frame, Next
    // frame, Link panes, Align panes here, then "Align the others to this pane by sound".
    QVERIFY(choosePaneOneMenuItem(7));

    // Panes 2 and 3 come to stand beside pane 1 at their clips' offsets; pane 4, whose sound is
    // another, is left alone and plays on.
    auto aligned = [&frames, pausedAt] {
        return frames.size() == 4 && frames.at(0) == pausedAt && frames.at(1) == pausedAt - kFramesPerSecond &&
               frames.at(2) == pausedAt + kPalAhead;
    };
    QVERIFY2(passesWithin(kTimeoutMs, [&] { return frames = framesOnScreen(), aligned(); }), qPrintable(describe(frames)));
    const int fourth = frames.at(3);
    QVERIFY2(passesWithin(kTimeoutMs,
                          [&] { return frames = framesOnScreen(), aligned() && frames.at(3) > fourth + kFramesPerSecond / 2; }),
             qPrintable(describe(frames)));

    // Linked now: Space in pane 1 plays the three together. Once the start has settled, the 25-frame
    // clip shows the film's frame beside pane 1's all along (36 or 37 on, as the half frame between
    // them falls, and a frame either way for the link's hold): played at its own speed it would
    // gain a frame a second.
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY2(passesWithin(kTimeoutMs, [&] { return (frames = framesOnScreen()).size() == 4 && frames.at(1) > pausedAt; }),
             qPrintable(describe(frames)));
    QTest::qWait(1000);
    QElapsedTimer playing;
    playing.start();
    int readings = 0;
    while (playing.elapsed() < 4000) {
        frames = framesOnScreen();
        if (frames.size() != 4 || frames.at(0) < 0 || frames.at(2) < 0)
            continue;
        ++readings;
        const int ahead = frames.at(2) - frames.at(0);
        QVERIFY2(ahead >= kPalAhead - 1 && ahead <= kPalAhead + 2, qPrintable(describe(frames)));
    }
    QVERIFY(readings > 10);
    // And again Space stops them where they keep their offsets to the frame.
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    QVERIFY2(passesWithin(kTimeoutMs,
                          [&] {
                              return (frames = framesOnScreen()).size() == 4 &&
                                     frames.at(0) > pausedAt + 3 * kFramesPerSecond &&
                                     frames.at(1) == frames.at(0) - kFramesPerSecond &&
                                     frames.at(2) == frames.at(0) + kPalAhead;
                          }),
             qPrintable(describe(frames)));
    program.kill();
    program.waitForFinished();
}

QTEST_MAIN(SoundWalkDesktopTest)
#include "tst_soundwalk.moc"
