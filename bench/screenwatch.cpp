// Watches the whole X screen from outside the program, as a viewer would: takes a screenshot (one
// X GetImage of the root window, so that every pane is seen at the same instant) at a steady pace
// and prints the frame number each frame-numbered picture on it shows.
//
//   fourplayers_screenwatch watch [--pictures N] [--interval MS] [--for MS] [--wait MS]
//       waits (up to --wait) until N pictures are on screen and one has moved past its first frame,
// then prints one line a screenshot, on average every --interval, for --for milliseconds:
//   SAMPLE {"at_ms": ms since the first move, "frames": [n, ...]}
// and exits 0, or exits 1 if the pictures never moved. Before the samples it prints when, on the
// monotonic clock, the N pictures were first seen and when one first moved:
//   SHOWN ns
//   MOVED ns
//   fourplayers_screenwatch read IMAGE
//       prints where each picture in the image is and the number it shows
//   fourplayers_screenwatch clip OUTPUT FRAMES_PER_SECOND SECONDS
//       makes a frame-numbered clip with a tone, with ffmpeg
#include "clock.h"
#include "framenumber.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

QList<int> shownNow()
{
    return framenumber::readAll(QGuiApplication::primaryScreen()->grabWindow(0).toImage());
}

bool moving(const QList<int> &frames, qsizetype pictures)
{
    return frames.size() == pictures && std::any_of(frames.begin(), frames.end(), [](int n) { return n > 0; });
}

int makeClip(const QStringList &args)
{
    bool fpsOk = false, secondsOk = false;
    const int fps = args.value(1).toInt(&fpsOk);
    const double seconds = args.value(2).toDouble(&secondsOk);
    if (args.size() != 3 || !fpsOk || !secondsOk || fps <= 0 || seconds <= 0)
        return 2;
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start(QStringLiteral("ffmpeg"), framenumber::ffmpegArguments(args.first(), fps, seconds));
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0)
        return 1;
    return 0;
}

int read(const QString &file)
{
    const QImage image(file);
    if (image.isNull())
        return 1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (const QRect &picture : framenumber::findPictures(rgb))
        std::printf("%d,%d %dx%d: %d\n", picture.x(), picture.y(), picture.width(), picture.height(),
                    framenumber::readNumber(rgb, picture));
    return 0;
}

int watch(QStringList args)
{
    int pictures = 4, intervalMs = 100, forMs = 10000, waitMs = 60000;
    while (args.size() >= 2) {
        const QString name = args.takeFirst();
        bool ok = false;
        const int value = args.takeFirst().toInt(&ok);
        if (!ok)
            return 2;
        if (name == QLatin1String("--pictures"))
            pictures = value;
        else if (name == QLatin1String("--interval"))
            intervalMs = value;
        else if (name == QLatin1String("--for"))
            forMs = value;
        else if (name == QLatin1String("--wait"))
            waitMs = value;
        else
            return 2;
    }
    if (!args.isEmpty())
        return 2;

    const std::int64_t begun = bench::nowNs();
    QList<int> frames;
    std::int64_t shownAt = 0; // the first screenshot with every picture on it
    std::int64_t seenAt = 0;
    for (;;) {
        // The time of a screenshot is when its request went out: the server answers it at once.
        seenAt = bench::nowNs();
        frames = shownNow();
        if (!shownAt && frames.size() == pictures)
            shownAt = seenAt;
        if (moving(frames, pictures))
            break;
        if (bench::nowNs() - begun > std::int64_t(waitMs) * 1000000)
            return 1;
        QThread::msleep(5);
    }
    const std::int64_t firstMove = seenAt;
    std::printf("SHOWN %lld\nMOVED %lld\n", static_cast<long long>(shownAt), static_cast<long long>(firstMove));
    // The pace varies around the interval, so that the screenshots fall at every point of a frame
    // and not always at the same one.
    QRandomGenerator random(20261222);
    for (std::int64_t next = firstMove; next - firstMove <= std::int64_t(forMs) * 1000000;
         next += std::int64_t(intervalMs) * (500000 + std::int64_t(random.bounded(1000000)))) {
        while (bench::nowNs() < next)
            QThread::usleep(500);
        const std::int64_t at = bench::nowNs();
        if (next != firstMove)
            frames = shownNow();
        QJsonArray shown;
        for (int n : frames)
            shown.append(n);
        const QJsonObject sample{{QStringLiteral("at_ms"), double(at - firstMove) / 1e6},
                                 {QStringLiteral("frames"), shown}};
        std::printf("SAMPLE %s\n", QJsonDocument(sample).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication application(argc, argv);
    QStringList args = QGuiApplication::arguments().mid(1);
    const QString mode = args.isEmpty() ? QString() : args.takeFirst();
    if (mode == QLatin1String("clip"))
        return makeClip(args);
    if (mode == QLatin1String("read") && args.size() == 1)
        return read(args.first());
    if (mode == QLatin1String("watch"))
        return watch(args);
    std::fprintf(stderr, "usage: fourplayers_screenwatch watch [--pictures N] [--interval MS] [--for MS] [--wait MS]\n"
                         "       fourplayers_screenwatch read IMAGE\n"
                         "       fourplayers_screenwatch clip OUTPUT FRAMES_PER_SECOND SECONDS\n");
    return 2;
}
