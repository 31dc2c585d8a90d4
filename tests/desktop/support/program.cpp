/*
 * Drives the program from outside: xdotool sends the input and finds windows, xwininfo gives
 * positions, grabs of the root window give the picture and parec the sound. Program::start() has
 * to succeed first, because the pane rectangles are worked out from the window id it stores. The
 * free functions act on whatever has the focus or is on the screen, so a caller waits for the
 * right window before it sends keys. The waits poll until their condition holds or their time is
 * up, and report which through their result.
 */
#include "program.h"

#include "app/windowgeometry.h"
#include "support/desktop.h"
#include "support/title.h"

#include <QColor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>

#include <cmath>

namespace desktop {

namespace {

using testing::kWindowTitle;
using testing::runTool;

QString xdotool(const QStringList &arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments).trimmed();
}

// The title is escaped and anchored at both ends, so a longer title that merely contains it does
// not match. Of several matches the first line counts; no match leaves empty text, which converts
// to 0.
unsigned long firstWindowNamed(const QString &title)
{
    const QString ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
    return ids.section(QLatin1Char('\n'), 0, 0).trimmed().toULong();
}

// Two grabs of a playing picture a frame apart may still be equal; a still one never differs.
constexpr int kFrameMs = 80;
// Equal comparisons in a row, not grabs: with 80 ms before each, a picture must hold for about 400
// ms to count as still.
constexpr int kStillFrames = 5;

} // namespace

QString windowManager()
{
    return qEnvironmentVariable("DESKTOP_WM", QStringLiteral("none"));
}

Program::Program(const QString &binary)
{
    m_process.setProgram(binary);
}

Program::~Program()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool Program::start()
{
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    // A program that ends early stops the wait at once instead of using up the 20 seconds;
    // m_window is then still 0.
    while (timer.elapsed() < 20000 && m_process.state() == QProcess::Running) {
        m_window = firstWindowNamed(kWindowTitle);
        if (m_window)
            return true;
        QTest::qWait(20);
    }
    return false;
}

QString Program::errors()
{
    // Reading drains the process's buffer, so the text is gathered in m_errors and a later call
    // still returns what came before.
    m_errors += QString::fromLocal8Bit(m_process.readAllStandardError());
    return m_errors;
}

QRect Program::paneRect(int number) const
{
    const QRect window = windowGeometry(m_window);
    const QSize client = app::clientSize(96, 96);
    // The panes' grid sits at the foot of the window, beneath its menu bar.
    const QPoint origin(window.left(), window.bottom() + 1 - client.height());
    // QRect::bottom() is top + height - 1, hence the + 1 above: a window at y 100, 630 high, with
    // a client area 600 high ends at 729, and the grid starts at 730 - 600 = 130. Sizes are taken
    // at 96 dpi both ways, and number counts from 1.
    return app::toPixels(app::kPaneRects.at(std::size_t(number - 1)), 96, 96).translated(origin);
}

QRect Program::pictureRect(int number) const
{
    // The upper two fifths of the pane are picture whatever the control bar's height; a pane whose
    // picture is gone shows its stretched seek bar lower down.
    const QRect pane = paneRect(number);
    // The 4 pixel inset keeps the pane's edges out of the grab: a pane of 400 by 300 gives 392 by
    // 120.
    return QRect(pane.left() + 4, pane.top() + 4, pane.width() - 8, pane.height() * 2 / 5);
}

void key(const QString &keys)
{
    xdotool({QStringLiteral("key"), keys});
}

void click(QPoint at, int button, int repeat)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("--repeat"), QString::number(repeat), QString::number(button)});
}

unsigned long keyboardWindow()
{
    const unsigned long focus = xdotool({QStringLiteral("getwindowfocus")}).toULong();
    if (windowManager() == QLatin1String("none"))
        return focus;
    const unsigned long active = xdotool({QStringLiteral("getactivewindow")}).toULong();
    // With a window manager the two can differ for a moment while the focus moves; 0 then makes
    // the waits below ask again.
    return active == focus ? focus : 0;
}

QString windowName(unsigned long window)
{
    return xdotool({QStringLiteral("getwindowname"), QString::number(window)});
}

bool isShown(unsigned long window)
{
    return runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)})
        .contains(QLatin1String("Map State: IsViewable"));
}

QRect windowGeometry(unsigned long window)
{
    // xwininfo: xdotool counts a reparenting window manager's frame twice in a window's position.
    const QString text = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    // The name must start its line, so "Width" does not pick up the border's width. A line that is
    // not found gives 0, so a window that is gone yields an empty rectangle.
    auto field = [&text](const char *name) {
        const QRegularExpression line(QStringLiteral("^\\s*%1:\\s*(-?\\d+)$").arg(QLatin1String(name)),
                                      QRegularExpression::MultilineOption);
        return line.match(text).captured(1).toInt();
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

unsigned long waitForKeyboardIn(const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        const unsigned long window = keyboardWindow();
        if (window && windowName(window) == title)
            return window;
        QTest::qWait(20);
    } while (timer.elapsed() < timeoutMs);
    return 0;
}

bool waitForKeyboardAt(unsigned long window, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (keyboardWindow() == window)
            return true;
        QTest::qWait(20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

// Hidden windows count as gone, and so does one that has not appeared yet: wait for the window to
// come before waiting for it to go.
bool waitForNoWindow(const QString &title, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    do {
        if (!firstWindowNamed(title))
            return true;
        QTest::qWait(20);
    } while (timer.elapsed() < timeoutMs);
    return false;
}

QImage grab(const QRect &rect)
{
    // Window 0 is the root window: one request for what the screen shows there.
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, rect.x(), rect.y(), rect.width(), rect.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

double shareOfText(const QImage &image)
{
    qsizetype light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            light += c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
    return image.isNull() ? 0.0 : double(light) / double(image.width() * image.height());
}

bool waitForMoving(const QRect &rect, int timeoutMs)
{
    // Every later grab is compared with this first one, not with its predecessor, so slow changes
    // add up until they show.
    const QImage first = grab(rect);
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(kFrameMs);
        if (grab(rect) != first)
            return true;
    } while (timer.elapsed() < timeoutMs);
    return false;
}

bool waitForStill(const QRect &rect, int timeoutMs)
{
    QImage last = grab(rect);
    int same = 0;
    QElapsedTimer timer;
    timer.start();
    do {
        QTest::qWait(kFrameMs);
        const QImage now = grab(rect);
        // One differing grab starts the count again from 0.
        same = now == last ? same + 1 : 0;
        last = now;
        if (same >= kStillFrames)
            return true;
    } while (timer.elapsed() < timeoutMs);
    return false;
}

double soundLevel()
{
    constexpr int kRate = 48000;
    // 48000 / 4 frames of 2 channels of 2 bytes: 48000 bytes, so the loop below gathers at least
    // 96000.
    constexpr int kBytes = kRate / 4 * 2 * 2; // a quarter second of 16-bit stereo
    QProcess record;
    record.start(QStringLiteral("parec"), {QStringLiteral("--device=out.monitor"), QStringLiteral("--raw"),
                                           QStringLiteral("--format=s16le"), QStringLiteral("--channels=2"),
                                           QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=20")});
    if (!record.waitForStarted())
        return -1.0;
    QByteArray sound;
    QElapsedTimer timer;
    timer.start();
    // The first buffer may be from before the question: skip one, then measure.
    while (sound.size() < 2 * kBytes && timer.elapsed() < 5000 && record.state() == QProcess::Running) {
        record.waitForReadyRead(200);
        sound += record.readAllStandardOutput();
    }
    record.kill();
    record.waitForFinished();
    if (sound.size() < 2 * kBytes)
        return -1.0;
    // Skipping kBytes lands on a whole stereo frame. The kBytes / 2 = 24000 values summed are both
    // channels together; dividing by 32768 puts full scale at 1, and silence gives 0, apart from
    // the -1 of a failure.
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData() + kBytes);
    double sum = 0.0;
    for (int i = 0; i < kBytes / 2; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / (kBytes / 2)) / 32768.0;
}

} // namespace desktop

namespace desktop {

QString chooseFile(const QString &keys, const QString &path)
{
    const QString title = QStringLiteral("Open");
    key(keys);
    if (waitForKeyboardIn(title) == 0)
        return QStringLiteral("%1 opened no dialog that has the keyboard").arg(keys);
    QTest::qWait(200); // the file name field takes the typing once the dialog has laid itself out
    // Returns only when xdotool has typed the whole path, so Return cannot overtake the last
    // characters.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
    key(QStringLiteral("Return"));
    return waitForNoWindow(title) ? QString() : QStringLiteral("the dialog stayed");
}

} // namespace desktop
