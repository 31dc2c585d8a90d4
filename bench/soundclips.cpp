#include "soundclips.h"

#include <QDir>
#include <QProcess>

#include <memory>

namespace soundclips {

namespace {

// A track with something to match in every stretch: noise in bursts and a gliding tone, each gated
// on and off by beats that never repeat in a minute.
const char *kTrack =
    "aevalsrc=exprs='0.5*(random(0)-0.5)*gt(sin(2*PI*1.3*t)*sin(2*PI*0.37*t+1)\\,0.1)"
    "+0.3*sin(2*PI*t*(300+200*sin(2*PI*0.23*t)))*gt(sin(2*PI*0.61*t+2)+0.5*sin(2*PI*2.9*t)\\,0.3)'"
    ":s=48000:d=70";
// A sound of the same kind but another: other beats, another tone, other noise.
const char *kUnrelated =
    "aevalsrc=exprs='0.5*(random(1)-0.5)*gt(sin(2*PI*0.9*t+0.4)*sin(2*PI*0.53*t)\\,0.05)"
    "+0.3*sin(2*PI*t*(520+150*sin(2*PI*0.31*t)))*gt(sin(2*PI*0.77*t)+0.5*sin(2*PI*2.1*t+1)\\,0.2)'"
    ":s=44100:d=40";
const char *kPicture = "testsrc2=s=160x120:r=25:d=40";

struct Recipe {
    const char *file;
    QStringList arguments; // after ffmpeg's own, before the output file
};

QString trimmed(double start, const QString &more = {})
{
    QString filter = QStringLiteral("atrim=start=%1,asetpts=PTS-STARTPTS").arg(start, 0, 'f', 3);
    if (!more.isEmpty())
        filter += QLatin1Char(',') + more;
    return filter;
}

QStringList withPicture(const QString &audioFilter, const QStringList &codecs)
{
    return QStringList{"-i", "track.wav", "-f", "lavfi", "-i", kPicture, "-map", "1:v", "-map", "0:a",
                       "-af", audioFilter, "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p",
                       "-t", "40"} + codecs;
}

QStringList soundAlone(const QString &audioFilter, const QStringList &codecs)
{
    return QStringList{"-i", "track.wav", "-af", audioFilter, "-t", "40"} + codecs;
}

std::vector<Recipe> recipes()
{
    return {
        {kReference, withPicture(trimmed(10.0), {"-c:a", "pcm_s16le"})},
        {"aac_minus2.mp4", withPicture(trimmed(12.0), {"-c:a", "aac", "-b:a", "128k"})},
        {"opus_plus1_5.webm", soundAlone(trimmed(8.5), {"-c:a", "libopus", "-b:a", "64k"})},
        {"mp3_minus0_75.mp3", soundAlone(trimmed(10.75), {"-ar", "44100", "-c:a", "libmp3lame", "-b:a", "128k"})},
        {"mono22k.wav", soundAlone(trimmed(9.667), {"-ac", "1", "-ar", "22050", "-c:a", "pcm_s16le"})},
        {"mono32k.m4a", soundAlone(trimmed(8.0), {"-ac", "1", "-ar", "32000", "-c:a", "aac", "-b:a", "64k"})},
        // The sound's first packet 0.4 s after the picture's, as a camera or an editor may write it.
        {"delayed.mkv", withPicture(trimmed(10.2, "asetpts=PTS+0.4/TB"), {"-c:a", "aac", "-b:a", "128k"})},
        // Sound for the first 12 s of a 40 s picture.
        {"cut.mkv", withPicture(trimmed(11.0, "atrim=duration=12"), {"-c:a", "flac"})},
        // Made for 24 frames/s and played at 25: the sound 25/24 as fast, its pitch raised with it
        // (as film on PAL television) or kept (as a time stretch keeps it).
        {"pal_pitch.mp4", withPicture(trimmed(9.0, "asetrate=50000,aresample=48000"), {"-c:a", "aac", "-b:a", "128k"})},
        {"pal_tempo.webm", soundAlone(trimmed(9.0, "atempo=25/24"), {"-c:a", "libopus", "-b:a", "96k"})},
        // The other way, 24/25 as fast (made at 25 frames/s, played at 24), and 1001/1000 as fast
        // (made at 30000/1001 frames/s, played at 30), each pitch and all.
        {"film_pitch.mkv", withPicture(trimmed(11.0, "asetrate=46080,aresample=48000"), {"-c:a", "flac"})},
        {"ntsc_pitch.m4a", soundAlone(trimmed(9.5, "asetrate=48048,aresample=48000"), {"-c:a", "aac", "-b:a", "128k"})},
        {"unrelated.mp4", QStringList{"-f", "lavfi", "-i", kUnrelated, "-f", "lavfi", "-i", kPicture, "-t", "40",
                                      "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac"}},
        {"silent.mkv", QStringList{"-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-f", "lavfi", "-i", kPicture,
                                   "-t", "40", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "flac"}},
        {"picture_only.mkv", QStringList{"-f", "lavfi", "-i", kPicture, "-c:v", "libx264", "-preset", "ultrafast"}},
    };
}

QString run(const QString &dir, const std::vector<std::pair<QString, QStringList>> &jobs)
{
    std::vector<std::unique_ptr<QProcess>> running;
    for (const auto &[out, arguments] : jobs) {
        auto &p = running.emplace_back(std::make_unique<QProcess>());
        p->setWorkingDirectory(dir);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("ffmpeg"), QStringList{"-nostdin", "-v", "error", "-y"} + arguments << out);
    }
    QString errors;
    for (std::size_t i = 0; i < running.size(); ++i) {
        QProcess &p = *running[i];
        if (!p.waitForFinished(180000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            errors += jobs[i].first + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()) + QLatin1Char('\n');
    }
    return errors;
}

} // namespace

const std::vector<Clip> &clips()
{
    static const std::vector<Clip> all{
        {"AAC in MP4 with a picture, 2 s earlier", "aac_minus2.mp4", true, 12.0, 1.0, 0.0, 0.005},
        {"Opus in WebM, 1.5 s later", "opus_plus1_5.webm", true, 8.5, 1.0, 0.0065, 0.005},
        {"MP3 at 44.1 kHz, 0.75 s earlier", "mp3_minus0_75.mp3", true, 10.75, 1.0, 0.0, 0.005},
        {"mono PCM at 22.05 kHz, 0.333 s later", "mono22k.wav", true, 9.667, 1.0, 0.0, 0.005},
        {"mono AAC at 32 kHz in M4A, 2 s later", "mono32k.m4a", true, 8.0, 1.0, 0.0, 0.005},
        {"sound 0.4 s after the picture", "delayed.mkv", true, 10.2, 1.0, 0.4, 0.005},
        {"sound cut after 12 s", "cut.mkv", true, 11.0, 1.0, 0.0, 0.005},
        {"25/24 as fast, pitch raised", "pal_pitch.mp4", true, 9.0, 25.0 / 24.0, 0.0, 0.005},
        {"25/24 as fast, pitch kept", "pal_tempo.webm", true, 9.0, 25.0 / 24.0, 0.0065, 0.020},
        {"24/25 as fast, pitch lowered", "film_pitch.mkv", true, 11.0, 24.0 / 25.0, 0.0, 0.005},
        {"1001/1000 as fast, pitch raised", "ntsc_pitch.m4a", true, 9.5, 1001.0 / 1000.0, 0.0, 0.005},
        {"unrelated sound", "unrelated.mp4", false, 0.0, 1.0, 0.0, 0.0},
        {"silence", "silent.mkv", false, 0.0, 1.0, 0.0, 0.0},
        {"no sound track", "picture_only.mkv", false, 0.0, 1.0, 0.0, 0.0},
    };
    return all;
}

QString trackSource(double from, double seconds)
{
    return QString::fromLatin1(kTrack).replace(QLatin1String(":d=70"), QStringLiteral(":d=%1").arg(from + seconds + 1.0)) +
           QLatin1Char(',') + trimmed(from, QStringLiteral("atrim=duration=%1").arg(seconds));
}

QString unrelatedSource(double seconds)
{
    return QString::fromLatin1(kUnrelated).replace(QLatin1String(":d=40"), QStringLiteral(":d=%1").arg(seconds));
}

QString makeClips(const QString &dir)
{
    QDir().mkpath(dir);
    if (QString error = run(dir, {{QStringLiteral("track.wav"), {"-f", "lavfi", "-i", kTrack, "-ac", "2", "-c:a", "pcm_s16le"}}});
        !error.isEmpty())
        return error;
    std::vector<std::pair<QString, QStringList>> jobs;
    for (const Recipe &r : recipes())
        jobs.emplace_back(QString::fromLatin1(r.file), r.arguments);
    return run(dir, jobs);
}

} // namespace soundclips
