// Open In All with sound on, as a user sees it: the real program on the X server, its sound going
// to a null sink of a PulseAudio server of the test's own, and screenshots of the whole screen (one
// X image request each, so that the four panes are seen at one instant) read the frame number
// that each pane shows.
#include "framenumber.h"
#include "support/desktop.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

constexpr int kClipSeconds = 12;
// The joint start settles in its first seconds (each pane's sound output starts, then the panes
// behind catch up); from then on the pictures must stay in step to the end.
constexpr int kSettledSeconds = 3;
constexpr int kScreenshots = 12;
const QString kTitle = QStringLiteral("Four Media Playes By My BrenWick");

QList<int> framesOnScreen()
{
    return framenumber::readAll(QGuiApplication::primaryScreen()->grabWindow(0).toImage());
}

QString describe(const QList<int> &frames)
{
    QStringList numbers;
    for (int n : frames)
        numbers << QString::number(n);
    return numbers.join(QLatin1String(", "));
}

// A PulseAudio server with one null sink on a socket in a folder of its own; stopped with the object.
class PrivateSoundServer {
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        const QString script = m_dir.filePath(QStringLiteral("server.pa"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("load-module module-null-sink sink_name=test rate=48000\n"
                                  "load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                                  "set-default-sink test\n")
                       .arg(socket())
                       .toUtf8());
        file.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir.path());
        env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_dir.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.filePath(QStringLiteral("state")));
        m_server.setProcessEnvironment(env);
        m_server.setStandardOutputFile(m_dir.filePath(QStringLiteral("log")));
        m_server.setStandardErrorFile(m_dir.filePath(QStringLiteral("log")));
        m_server.start(QStringLiteral("pulseaudio"), {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                                                      QStringLiteral("--exit-idle-time=-1"), QStringLiteral("-F"), script});
        if (!m_server.waitForStarted())
            return false;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000 && m_server.state() == QProcess::Running) {
            if (!clients(QStringLiteral("info")).isEmpty())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    ~PrivateSoundServer()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(5000))
            m_server.kill();
        m_server.waitForFinished();
    }

    QString address() const { return QStringLiteral("unix:") + socket(); }

    // What pactl says of the server: "info", "sink-inputs"...
    QString clients(const QString &what) const
    {
        QProcess pactl;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), address());
        pactl.setProcessEnvironment(env);
        pactl.start(QStringLiteral("pactl"), what == QLatin1String("info")
                                                 ? QStringList{what}
                                                 : QStringList{QStringLiteral("list"), QStringLiteral("short"), what});
        if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
            return QString();
        return QString::fromLocal8Bit(pactl.readAllStandardOutput());
    }

private:
    QString socket() const { return m_dir.filePath(QStringLiteral("native")); }

    QTemporaryDir m_dir;
    QProcess m_server;
};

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
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString clip = dir.filePath(QStringLiteral("numbered.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), framenumber::ffmpegArguments(clip, framesPerSecond, kClipSeconds));
    QVERIFY(ffmpeg.waitForFinished(120000));
    QVERIFY2(ffmpeg.exitCode() == 0, ffmpeg.readAllStandardError().constData());

    PrivateSoundServer sound;
    QVERIFY2(sound.start(), "the private PulseAudio server did not start");

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), sound.address());
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(program.waitForStarted());
    const auto stopProgram = qScopeGuard([&program] {
        program.kill();
        program.waitForFinished();
    });
    const unsigned long window = testing::findWindow(kTitle, 15000);
    QVERIFY2(window != 0, "the program's window did not appear");
    QVERIFY2(testing::openInAllByKeyboard(window, clip), "Open In All showed no file dialog");

    // Four pictures on screen, moving, and the sound of all four panes going to the server.
    QTRY_VERIFY_WITH_TIMEOUT(framesOnScreen().size() == 4 && framesOnScreen().first() > 0, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(sound.clients(QStringLiteral("sink-inputs")).trimmed().split(QLatin1Char('\n')).size(),
                              4, 5000);

    QTRY_VERIFY_WITH_TIMEOUT(framesOnScreen().value(0) >= kSettledSeconds * framesPerSecond, 20000);
    const int lastFrame = (kClipSeconds - 1) * framesPerSecond;
    const int step = (lastFrame - kSettledSeconds * framesPerSecond) / kScreenshots;
    int latest = kSettledSeconds * framesPerSecond - step;
    for (int shot = 0; shot < kScreenshots; ++shot) {
        // Each screenshot once the pictures have moved on a good way from the one before.
        QList<int> frames;
        QTRY_VERIFY_WITH_TIMEOUT((frames = framesOnScreen()).size() == 4 &&
                                     *std::min_element(frames.begin(), frames.end()) >= latest + step,
                                 10000);
        QVERIFY2(!frames.contains(-1), qPrintable(describe(frames)));
        const auto [least, most] = std::minmax_element(frames.begin(), frames.end());
        QVERIFY2(*most - *least <= 1, qPrintable(QStringLiteral("the panes show frames %1").arg(describe(frames))));
        latest = *most;
    }
}

QTEST_MAIN(JointStartDesktopTest)
#include "tst_jointstart_desktop.moc"
