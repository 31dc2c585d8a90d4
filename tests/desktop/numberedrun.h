#pragma once

// What the desktop tests of frame-numbered clips share: the real program started with Open In All
// of such a clip, and the frame number each pane shows on the screen, read from one screenshot.
#include "framenumber.h"
#include "support/desktop.h" // tests/support: the program driven by keys
#include "support/title.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStringList>
#include <QTemporaryDir>

namespace numbered {

inline QImage screen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The frame number each pane shows, pane 1 first (the panes stand two by two, in reading order).
inline QList<int> framesOnScreen()
{
    return framenumber::readAll(screen());
}

inline void xdotool(const QStringList &arguments)
{
    testing::runTool(QStringLiteral("xdotool"), arguments);
}

inline void key(const QString &name)
{
    xdotool({QStringLiteral("key"), name});
}

// Clicks with that button in the middle of pane 1's picture; false while four pictures are not seen.
inline bool clickPaneOne(int button)
{
    const QList<QRect> pictures = framenumber::findPictures(screen());
    if (pictures.size() != 4)
        return false;
    const QPoint centre = pictures.first().center();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QString::number(button)});
    return true;
}

// Opens pane 1's right-click menu and chooses the item that many enabled items down.
inline bool choosePaneOneMenuItem(int downs)
{
    if (!clickPaneOne(3))
        return false;
    for (int i = 0; i < downs; ++i)
        key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    return true;
}

inline QString describe(const QList<int> &frames)
{
    QStringList numbers;
    for (int n : frames)
        numbers << QString::number(n);
    return numbers.join(QLatin1String(", "));
}

// The program (FOURPLAYERS_BINARY, set by each test's build), with a clip whose frames carry their
// number opened in all four panes through the real dialog; killed when the run goes.
class Run {
public:
    ~Run()
    {
        m_program.kill();
        m_program.waitForFinished();
    }

    // Empty when the four panes have the clip; otherwise what went wrong.
    QString start(int framesPerSecond, int seconds)
    {
        if (!m_dir.isValid())
            return QStringLiteral("no temporary folder");
        const QString clip = m_dir.filePath(QStringLiteral("numbered.mp4"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), framenumber::ffmpegArguments(clip, framesPerSecond, seconds));
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
            return QStringLiteral("ffmpeg made no clip: ") + QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            return QStringLiteral("run in a desktop session with a sound server");
        m_program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
        if (!m_program.waitForStarted())
            return QStringLiteral("the program did not start");
        const unsigned long window =
            testing::findWindow(testing::kWindowTitle, 15000);
        if (window == 0)
            return QStringLiteral("the program's window did not appear");
        if (!testing::openInAllByKeyboard(window, clip))
            return QStringLiteral("Open In All showed no file dialog");
        return {};
    }

private:
    QTemporaryDir m_dir;
    QProcess m_program;
};

} // namespace numbered
