/*
 * Holds a table of test clips, each with the ffmpeg arguments that make it and what a test should
 * find when it plays. makeZoo() writes the subtitle files first, then runs ffmpeg in two rounds,
 * the second to tag the turned clips that the first one stored, and last joins two parts into the
 * clip that changes size. The other functions only look things up in the table or build a path,
 * and start nothing.
 */
#include "zoo.h"

#include "mark.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>
#include <utility>

namespace testing {

namespace {

// How a picture that shows turned clockwise by `rotation` degrees is stored: turned back.
QString storedTurned(int rotation)
{
    // Each filter begins with a comma because it is appended to the source's filter chain. A
    // quarter turn swaps the sides: a clip shown as 36x64 is stored as 64x36. Any other angle adds
    // no filter.
    switch (rotation) {
    case 90:
        return QStringLiteral(",transpose=cclock");
    case 180:
        return QStringLiteral(",hflip,vflip");
    case 270:
        return QStringLiteral(",transpose=clock");
    default:
        return {};
    }
}

// This is a whole input, so it has to come after the picture's input and before the output
// options, which ffmpeg applies to the file that follows them.
const QStringList kTone{"-f", "lavfi", "-i", "sine=f=440:r=48000:d=1"};
const QStringList kH264{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"};
const QStringList kHevc{"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p"};

// A clip shown turned by `rotation`, clockwise: stored the other way round. Its tag, that turns it
// back, is put on by a second run (see makeZoo), as phones' files are tagged.
QStringList turnedClip(int width, int height, int rotation, const QStringList &codec, bool sound = false,
                       double seconds = 1.0, int rate = 10)
{
    // Width and height are those of the picture as shown, before it is turned for storing.
    QStringList args{"-f", "lavfi", "-i", markedSource(width, height, seconds, rate) + storedTurned(rotation)};
    if (sound)
        args << kTone << "-c:a" << "aac" << "-shortest";
    return args << codec;
}

// ffmpeg's rotate tag, which it writes only when it copies a stream, counts the other way round.
QStringList tagged(const QString &stored, int rotation)
{
    // A clip shown turned by 90 gets rotate=270, one by 270 gets 90, and 180 stays 180; the
    // remainder turns the 360 of an unturned clip into 0. All streams are copied, so the sound is
    // kept and nothing is encoded again.
    return {"-i", stored, "-map", "0", "-c", "copy", "-metadata:s:v:0", QStringLiteral("rotate=%1").arg((360 - rotation) % 360)};
}

QStringList clip(int width, int height, const QStringList &codec, const QString &extraFilters = {})
{
    // The extra filters are joined straight on to the source, so they must bring their own leading
    // comma.
    return QStringList{"-f", "lavfi", "-i", markedSource(width, height) + extraFilters} << codec;
}


QList<ZooFile> files()
{
    // A bare name, found because makeZoo() runs ffmpeg with its folder as the working directory.
    const QString subtitles = QStringLiteral("subtitles.srt");
    // The aspect is that of the picture as shown, not as stored: anamorphic.mkv has 160x180
    // pixels, each twice as wide as high, and so counts as 320/180. The 4K clips ask for 0.4
    // seconds at 5 frames a second, just two frames, to keep encoding short. In variable_rate.mkv
    // the filter keeps frames 0, 1, 3, 6, 9 and so on, which makes the gaps uneven. Fields left
    // out keep their defaults: no mark, no sound, no turn.
    return {
        {"portrait90_tiny.mp4", turnedClip(36, 64, 90, kH264), 36.0 / 64, false, 90},
        {"portrait270_1080p.mp4", turnedClip(1080, 1920, 270, kH264, true), 1080.0 / 1920, true, 270},
        {"portrait90_4k.mp4", turnedClip(2160, 3840, 90, kH264, false, 0.4, 5), 2160.0 / 3840, false, 90},
        {"portrait270_odd_hevc.mov", turnedClip(181, 321, 270, kHevc), 181.0 / 321, false, 270},
        {"portrait90_hevc.mp4", turnedClip(720, 1280, 90, kHevc), 720.0 / 1280, false, 90},
        {"upside_down.mov", turnedClip(320, 240, 180, kH264, true), 320.0 / 240, true, 180},
        {"upside_down_4k_hevc.mp4", turnedClip(3840, 2160, 180, kHevc, false, 0.4, 5), 3840.0 / 2160, false, 180},
        {"landscape_1080p.mp4", QStringList{"-f", "lavfi", "-i", markedSource(1920, 1080)} << kTone << "-c:a" << "aac"
                                                                                            << "-shortest" << kH264,
         1920.0 / 1080, true},
        {"wider_than_the_pane.mp4", clip(640, 360, kH264), 640.0 / 360},
        {"odd_vp9.webm", clip(321, 181, {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8"}), 321.0 / 181},
        {"anamorphic.mkv", clip(160, 180, kH264, QStringLiteral(",setsar=2")), 320.0 / 180},
        {"display_aspect.mp4", clip(320, 240, kH264) << "-aspect" << "16:9", 16.0 / 9},
        {"size_change.ts", {}, 320.0 / 240}, // made of two parts, see makeZoo
        {"hevc_10bit.mkv", clip(320, 240, {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params", "log-level=error",
                                           "-pix_fmt", "yuv420p10le"}),
         320.0 / 240},
        {"interlaced.mkv", clip(320, 240, kH264) << "-flags" << "+ildct+ilme" << "-x264-params" << "interlaced=1:tff=1",
         320.0 / 240},
        {"variable_rate.mkv", clip(320, 240, kH264, QStringLiteral(",select='not(mod(n\\,3))+eq(n\\,1)'"))
                                  << "-fps_mode" << "vfr",
         320.0 / 240},
        {"still.png", QStringList{"-f", "lavfi", "-i", markedSource(320, 240)} << "-frames:v" << "1", 320.0 / 240},
        {"animated.gif", clip(160, 120, {}), 160.0 / 120},
        {"av1.mkv", clip(160, 120, {"-c:v", "libaom-av1", "-cpu-used", "8", "-crf", "45", "-b:v", "0"}), 160.0 / 120},
        {"theora.ogv", clip(320, 240, {"-c:v", "libtheora", "-q:v", "5"}), 320.0 / 240},
        {"tracks.mkv",
         QStringList{"-f", "lavfi", "-i", markedSource(320, 240), "-f", "lavfi", "-i", "sine=f=440:d=1", "-f", "lavfi",
                     "-i", "sine=f=660:d=1", "-f", "lavfi", "-i", "sine=f=880:d=1", "-i", subtitles, "-i", subtitles,
                     "-map", "0", "-map", "1", "-map", "2", "-map", "3", "-map", "4", "-map", "5", "-c:a", "aac",
                     "-c:s:0", "srt", "-c:s:1", "ass"}
             << kH264,
         320.0 / 240, true},
        {"surround.mkv", QStringList{"-f", "lavfi", "-i", markedSource(320, 240)} << kTone << "-c:a" << "aac" << "-ac"
                                                                                       << "6" << "-shortest" << kH264,
         320.0 / 240, true},
        {"cover.mp3",
         QStringList{"-f", "lavfi", "-i", "sine=f=440:d=1", "-f", "lavfi", "-i", markedSource(200, 200, 0.1), "-map",
                     "0:a", "-map", "1:v", "-frames:v", "1", "-c:a", "libmp3lame", "-c:v", "png", "-id3v2_version", "3",
                     "-disposition:v", "attached_pic"},
         1.0, true},
        // Plain navy, so that a subtitle shows; its subtitle file lies beside it.
        {"beside.mp4", QStringList{"-f", "lavfi", "-i", "color=c=0x000080:s=320x240:r=10:d=3"} << kH264},
    };
}

} // namespace

const QList<ZooFile> &zoo()
{
    // Built on the first call and kept until the program ends, so the pointers that zooFile()
    // gives out stay valid.
    static const QList<ZooFile> all = files();
    return all;
}

const ZooFile *zooFile(const QString &name)
{
    // The name must match exactly, extension included; an unknown one gives null.
    for (const ZooFile &file : zoo())
        if (name == QLatin1String(file.name))
            return &file;
    return nullptr;
}

QString zooPath(const QString &name)
{
    // Only puts the path together; whether the file is there is not checked.
    return QDir(QStringLiteral(TEST_MEDIA_DIR "/zoo")).filePath(name);
}

QString makeZoo(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return QStringLiteral("cannot make %1").arg(dir);
    const QByteArray subtitle = "1\n00:00:00,000 --> 00:00:30,000\nHELLO HELLO\n";
    // Written before any ffmpeg starts, since tracks.mkv takes subtitles.srt as an input. The cue
    // lasts 30 seconds, longer than any clip here.
    for (const char *name : {"subtitles.srt", "beside.srt"}) {
        // Closed at the end of each pass, so the text is on disk before ffmpeg reads it.
        QFile srt(QDir(dir).filePath(QLatin1String(name)));
        if (!srt.open(QIODevice::WriteOnly) || srt.write(subtitle) != subtitle.size())
            return QStringLiteral("cannot write %1").arg(srt.fileName());
    }

    // All at once: each is small, and most encoders use one core.
    QList<std::shared_ptr<QProcess>> running;
    // Returns without waiting; finish() collects the result. With -y an existing file is
    // overwritten, and with -nostdin ffmpeg does not read the keyboard. The merged channels put
    // ffmpeg's error text into what finish() reads.
    const auto start = [&](const QStringList &args, const QString &out) {
        auto process = std::make_shared<QProcess>();
        process->setWorkingDirectory(dir);
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} << args << out);
        running << process;
    };
    // Waits for every process even after one has failed, so the message names all failures of the
    // round. Each wait lasts at most five minutes, and an ffmpeg that could not be started counts
    // as failed too.
    const auto finish = [&running]() -> QString {
        QString error;
        // The exchange leaves the list empty, so the next round waits only for its own processes.
        for (const auto &process : std::exchange(running, {})) {
            if (!process->waitForFinished(300000) || process->exitStatus() != QProcess::NormalExit ||
                process->exitCode() != 0)
                error += QStringLiteral("ffmpeg %1: %2\n")
                             .arg(process->arguments().join(QLatin1Char(' ')),
                                  QString::fromLocal8Bit(process->readAll()));
        }
        return error;
    };
    // The prefix goes in front so that the extension stays, from which ffmpeg chooses the
    // container.
    const auto stored = [](const ZooFile &file) { return QStringLiteral("stored_") + QLatin1String(file.name); };
    // A turned clip goes to its stored_ name first, as ffmpeg cannot copy a file on to itself in
    // the second round. An entry without arguments is left for the joining below.
    for (const ZooFile &file : zoo())
        if (!file.ffmpeg.isEmpty())
            start(file.ffmpeg, file.rotation ? stored(file) : QLatin1String(file.name));
    // A size change in mid-stream: two parts of one transport stream, one after the other.
    start(clip(320, 240, kH264) << "-f" << "mpegts", QStringLiteral("part1.ts"));
    start(clip(480, 200, kH264) << "-f" << "mpegts", QStringLiteral("part2.ts"));
    // The tagging round reads the stored_ files and the joining reads both parts, so all of them
    // must be complete here.
    if (QString error = finish(); !error.isEmpty())
        return error;
    for (const ZooFile &file : zoo())
        if (file.rotation)
            start(tagged(stored(file), file.rotation), QLatin1String(file.name));
    if (QString error = finish(); !error.isEmpty())
        return error;
    // Transport streams can be joined byte after byte, without another ffmpeg run. The 320x240
    // part goes first, which is the shape the table gives for this clip.
    QFile joined(QDir(dir).filePath(QStringLiteral("size_change.ts")));
    if (!joined.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1").arg(joined.fileName());
    for (const char *part : {"part1.ts", "part2.ts"}) {
        QFile in(QDir(dir).filePath(QLatin1String(part)));
        // Comparing with the part's full size catches a short read as well as a short write.
        if (!in.open(QIODevice::ReadOnly) || joined.write(in.readAll()) != in.size())
            return QStringLiteral("cannot join %1").arg(in.fileName());
    }
    return {};
}

} // namespace testing
