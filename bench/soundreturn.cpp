// Four panes of one frame-numbered clip with a tone, Open In All, watched from outside while the
// session's sound server is killed and started again, and while its sink is suspended: when the
// sound comes back (first heard, and taken from all four panes), how long a picture stood still,
// how far apart the panes were (in frames).
//   fourplayers_soundbench PROGRAM [ROUNDS] [CORES]
// Run in a desktop session with a sound server (tests/desktop/desktop-session.sh openbox server),
// as bench/soundreturn.sh does; the program is pinned to CORES (default 7,8).
#include "framenumber.h"
#include "picturewatch.h"
#include "soundwatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

constexpr int kFramesPerSecond = 30;
constexpr int kClipSeconds = 130;
constexpr double kHeard = 0.0005;

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(30000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

bool soundServerAnswers()
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
    return pactl.waitForFinished(5000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

void wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
}

int soundClients()
{
    return int(run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                   .size());
}

// Screenshots one after the other for this long, the sound recorded too. With `since`, the
// server's clients are counted every 100 ms: returns when there were four, on that timer; -1 if never.
qint64 watchFor(PictureWatch &pictures, SoundWatch *sound, int ms, const QElapsedTimer *since = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    qint64 allFour = -1;
    qint64 counted = -1000;
    while (timer.elapsed() < ms) {
        pictures.look();
        if (sound)
            sound->take();
        if (since && allFour < 0 && timer.elapsed() - counted >= 100) {
            counted = timer.elapsed();
            if (soundClients() >= 4)
                allFour = since->elapsed();
        }
        QCoreApplication::processEvents();
    }
    return allFour;
}

// The program pinned to its cores, with the clip opened in all four panes through its dialog, played
// past the joint start's first seconds; ended when it goes.
class Program {
public:
    Program(const QString &binary, const QString &cores, const QString &clip)
    {
        m_process.start(QStringLiteral("taskset"), {QStringLiteral("-c"), cores, binary});
        m_process.waitForStarted();
        QString window;
        for (int i = 0; i < 200 && window.isEmpty(); ++i) {
            wait(100);
            window = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                     QStringLiteral("--name"), QStringLiteral("^Four Media")})
                         .section(QLatin1Char('\n'), 0, 0);
        }
        run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
        wait(1500);
        run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), clip});
        run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QElapsedTimer timer;
        timer.start();
        while (framenumber::readAll(QGuiApplication::primaryScreen()->grabWindow(0).toImage()).value(0, -1) <
                   5 * kFramesPerSecond &&
               timer.elapsed() < 60000)
            wait(100);
    }
    ~Program()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

struct Figures {
    qint64 soundBackMs = -1; // the first sound heard
    qint64 allFourMs = -1;   // all four panes' sound taken by the server
    qint64 stillMs = 0;
    int spread = 0;
};

void print(const char *round, const char *phase, const Figures &f, const PictureWatch &pictures)
{
    std::printf("%-6s %-24s %12lld %12lld %10lld %6d %6d\n", round, phase, static_cast<long long>(f.soundBackMs),
                static_cast<long long>(f.allFourMs), static_cast<long long>(f.stillMs), f.spread, pictures.looks());
    std::fflush(stdout);
}

Figures figuresOf(const PictureWatch &pictures, const SoundWatch *sound)
{
    return {sound ? sound->firstSoundMs(kHeard) : -1, -1, pictures.longestStillMs(), pictures.widestSpread()};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: fourplayers_soundbench PROGRAM [ROUNDS] [CORES]\n");
        return 2;
    }
    const int rounds = args.value(2, QStringLiteral("3")).toInt();
    const QString cores = args.value(3, QStringLiteral("7,8"));
    const QString startSound = qEnvironmentVariable("DESKTOP_SOUND_START");
    if (startSound.isEmpty() || !soundServerAnswers()) {
        std::fprintf(stderr, "run in a desktop session with a sound server\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("numbered.mp4"));
    if (QProcess::execute(QStringLiteral("ffmpeg"), framenumber::ffmpegArguments(clip, kFramesPerSecond, kClipSeconds)) != 0)
        return 1;

    // Times from the server's start command, or from the sink told to take sound again.
    std::printf("%-6s %-24s %12s %12s %10s %6s %6s\n", "round", "phase", "heard, ms", "all four, ms", "still, ms",
                "apart", "looks");
    for (int round = 1; round <= rounds; ++round) {
        const QByteArray name = QByteArray::number(round);
        {
            Program program(args.at(1), cores, clip);
            PictureWatch pictures;
            watchFor(pictures, nullptr, 3000);
            print(name, "playing, before", figuresOf(pictures, nullptr), pictures);

            QFile pidFile(qEnvironmentVariable("DESKTOP_SOUND_PIDFILE"));
            pidFile.open(QIODevice::ReadOnly);
            ::kill(pid_t(pidFile.readAll().trimmed().toLongLong()), SIGKILL);
            pictures.restart();
            watchFor(pictures, nullptr, 3000);
            print(name, "server killed, 3 s", figuresOf(pictures, nullptr), pictures);

            QElapsedTimer back;
            back.start();
            QProcess::execute(startSound, {});
            while (!soundServerAnswers())
                wait(10);
            const qint64 answered = back.elapsed();
            SoundWatch sound;
            sound.start();
            pictures.restart();
            const qint64 allFour = watchFor(pictures, &sound, 5000, &back);
            Figures figures = figuresOf(pictures, &sound);
            if (figures.soundBackMs >= 0)
                figures.soundBackMs += answered;
            figures.allFourMs = allFour;
            print(name, "server back, 5 s", figures, pictures);
        }
        {
            Program program(args.at(1), cores, clip);
            PictureWatch pictures;
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), QStringLiteral("out"), QStringLiteral("1")});
            watchFor(pictures, nullptr, 3000);
            print(name, "sink suspended, 3 s", figuresOf(pictures, nullptr), pictures);

            QElapsedTimer back;
            back.start();
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("suspend-sink"), QStringLiteral("out"), QStringLiteral("0")});
            SoundWatch resumed;
            resumed.start();
            pictures.restart();
            watchFor(pictures, &resumed, 5000);
            print(name, "sink taking sound, 5 s", figuresOf(pictures, &resumed), pictures);
        }
    }
    return 0;
}
