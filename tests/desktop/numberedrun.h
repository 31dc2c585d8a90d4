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

#include <algorithm>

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

// Clicks with that button in the middle of the pane's picture (1..4); false while four pictures are
// not seen.
inline bool clickPane(int number, int button)
{
    const QList<QRect> pictures = framenumber::findPictures(screen());
    if (pictures.size() != 4)
        return false;
    const QPoint centre = pictures.at(number - 1).center();
    xdotool({QStringLiteral("mousemove"), QString::number(centre.x()), QString::number(centre.y()),
             QStringLiteral("click"), QString::number(button)});
    return true;
}

inline bool clickPaneOne(int button)
{
    return clickPane(1, button);
}

// Where a pane's seek bar runs on the screen: the first groove under its picture, found by its
// border, darker than the controls around it. Empty when none is seen.
struct SeekBar {
    int y = -1;
    int left = -1, right = -1;
    int at(double share) const { return left + int(share * (right - left)); }
};

inline SeekBar seekBarOf(int number)
{
    const QImage shot = screen();
    const QList<QRect> pictures = framenumber::findPictures(shot);
    if (pictures.size() != 4)
        return {};
    const QRect picture = pictures.at(number - 1);
    const int x = picture.left() + picture.width() / 4;
    auto dark = [&shot](int px, int py, QRgb around) { return qGray(shot.pixel(px, py)) < qGray(around) - 40; };
    const QRgb background = shot.pixel(x, picture.bottom() + 2);
    int top = -1, bottom = -1;
    for (int y = picture.bottom() + 2; y < std::min(shot.height(), picture.bottom() + 40) && bottom < 0; ++y) {
        if (!dark(x, y, background))
            continue;
        if (top < 0)
            top = y;
        else if (y > top + 1)
            bottom = y;
    }
    if (bottom < 0)
        return {};
    SeekBar bar;
    bar.y = (top + bottom) / 2;
    // The groove's ends: where its upper border ends, either way.
    bar.left = bar.right = x;
    while (bar.left > picture.left() && dark(bar.left - 1, top, background))
        --bar.left;
    while (bar.right < picture.right() && dark(bar.right + 1, top, background))
        ++bar.right;
    return bar.right - bar.left > picture.width() / 3 ? bar : SeekBar{};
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
