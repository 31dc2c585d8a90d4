#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>

// The real program on the desktop session this test runs in (see desktop-session.sh), driven only
// from outside: X key and mouse events in, and out what a user sees and hears.
namespace desktop {

// The window manager of the session, "none" when there is none.
QString windowManager();

class Program {
public:
    // The program's binary, or another path to run instead, e.g. a copy of it elsewhere.
    explicit Program(const QString &binary = QStringLiteral(FOURPLAYERS_BINARY));
    ~Program();
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // Starts the binary and waits until its window is on the screen. False if it never came.
    bool start();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QProcess &process() { return m_process; }
    unsigned long window() const { return m_window; }
    // What the program wrote on its error output so far.
    QString errors();

    // Pane 1..4 and its picture (the pane less its control bar), in screen pixels.
    QRect paneRect(int number) const;
    QRect pictureRect(int number) const;

private:
    QProcess m_process;
    unsigned long m_window = 0;
    QString m_errors;
};

// Keys and clicks, as xdotool sends them to whatever has the focus.
void key(const QString &keys);
void click(QPoint at, int button = 1, int repeat = 1);

// The window that has the keyboard: the active window where a window manager keeps one, and the X
// input focus in every case. 0 while the two disagree or nothing of ours has it.
unsigned long keyboardWindow();
// Waits until the keyboard belongs to a window with this title, and returns it (0 if it never did).
// The waits bound a hang, not a speed: a sanitizer build beside a full test run has taken over 10 s
// to build its first file dialog.
unsigned long waitForKeyboardIn(const QString &title, int timeoutMs = 30000);
// Waits until the keyboard belongs to this very window.
bool waitForKeyboardAt(unsigned long window, int timeoutMs = 30000);
// Waits until no window of this title is shown.
bool waitForNoWindow(const QString &title, int timeoutMs = 10000);
QString windowName(unsigned long window);
// Whether the window is on the screen now.
bool isShown(unsigned long window);
QRect windowGeometry(unsigned long window);

// The screen's pixels in this rectangle, read straight from the X server.
QImage grab(const QRect &rect);
// Share of the image's pixels that are near white: the words of a message on a black picture.
double shareOfText(const QImage &image);
// Waits until the picture in the rectangle changes, as a playing video does.
bool waitForMoving(const QRect &rect, int timeoutMs = 10000);
// Waits until the picture in the rectangle stays the same over a few frames, as a stopped one does.
bool waitForStill(const QRect &rect, int timeoutMs = 10000);

// Root-mean-square level, 0..1, of what the session's sound server plays into its null sink over a
// quarter of a second of sound; a negative number when no sound server answers.
double soundLevel();

} // namespace desktop

namespace desktop {

// Presses the key for the open-file dialog, waits for it to hold the keyboard, types the path there
// and presses Return. Empty when the dialog came and went; else what went wrong.
QString chooseFile(const QString &keys, const QString &path);

} // namespace desktop
