// A pane's full screen on a real desktop, driven from outside: Exit ends the program from there as
// from the main window, and when a full screen ends, by whatever road, the keyboard is back where
// it was, as a screen reader is told and as the focus mark shows.
#include "support/atspi.h"      // tests/support
#include "support/desktop.h"    // tests/support
#include "support/focusmarks.h" // tests/support
#include "support/program.h"    // tests/desktop/support
#include "support/steady.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

#include <functional>

using namespace desktop;

namespace {

const QString kDialogTitle = QStringLiteral("Open");

QString clip(const char *name)
{
    return QStringLiteral(TEST_MEDIA_DIR "/") + QLatin1String(name);
}

QRect screenRect()
{
    return QGuiApplication::primaryScreen()->geometry();
}

QString describeWindow(unsigned long window)
{
    return QStringLiteral("%1 (%2)").arg(window).arg(windowName(window));
}

// Waits until a window other than the program's own has the keyboard and covers the screen: a
// pane's picture in full screen. 0 if none came.
unsigned long waitForFullScreenPicture(const Program &program)
{
    unsigned long view = 0;
    const bool shown = QTest::qWaitFor(
        [&] {
            view = keyboardWindow();
            return view != 0 && view != program.window() && windowGeometry(view).size() == screenRect().size();
        },
        10000);
    return shown ? view : 0;
}

// How a full screen starts and ends: a key in the pane or its picture, a double click on the
// picture, or the window manager's close.
enum class Road { KeyF, KeyEnter, KeyEsc, DoubleClick, WindowManager };

const char *describe(Road road)
{
    switch (road) {
    case Road::KeyF:
        return "F";
    case Road::KeyEnter:
        return "Enter";
    case Road::KeyEsc:
        return "Esc";
    case Road::DoubleClick:
        return "a double click";
    case Road::WindowManager:
        return "the window manager's close";
    }
    return "";
}

// The one name the program's screen-reader tree says has the focus; the names joined when not one.
QString focused(Program &program)
{
    return testing::accessibleFocused(testing::accessibleTree(program.process().processId())).join(QLatin1String(" + "));
}

// Waits until the focus is where it fits (each look takes a reader's while, so QTRY's count of
// steps would far outlast its timeout), and says where it is then.
QString focusOnceItFits(Program &program, const std::function<bool(const QString &)> &fits)
{
    QString now;
    if (!QTest::qWaitFor([&] { return fits(now = focused(program)); }, 10000))
        qWarning("the focus is with \"%s\"", qPrintable(now));
    return now;
}

// Starts or ends a full screen by that road: picture, where a double click goes; view, the
// full-screen window the window manager closes.
void take(Road road, QPoint picture, unsigned long view)
{
    switch (road) {
    case Road::KeyF:
        key(QStringLiteral("f"));
        break;
    case Road::KeyEnter:
        key(QStringLiteral("Return"));
        break;
    case Road::KeyEsc:
        key(QStringLiteral("Escape"));
        break;
    case Road::DoubleClick:
        click(picture, 1, 2);
        break;
    case Road::WindowManager:
        testing::closeWindow(view);
        break;
    }
}

// How the program is left: Ctrl+X or the window manager's close of the main window while a pane is
// in full screen, and File > Exit from the main window's menu. Four panes play a loud tone first.
enum class Exit { CtrlXInFullScreen, WindowManagerInFullScreen, FileExit };

} // namespace

class FullScreenTest : public QObject {
    Q_OBJECT

private slots:
    void exitEndsTheProgram_data();
    void exitEndsTheProgram();
    void focusComesBackWhereItWas();
};

void FullScreenTest::exitEndsTheProgram_data()
{
    QTest::addColumn<Exit>("exit");
    QTest::newRow("Ctrl+X in a pane's full screen") << Exit::CtrlXInFullScreen;
    if (windowManager() != QLatin1String("none"))
        QTest::newRow("the main window closed while a pane is in full screen") << Exit::WindowManagerInFullScreen;
    QTest::newRow("File > Exit from the main window") << Exit::FileExit;
}

void FullScreenTest::exitEndsTheProgram()
{
    QFETCH(Exit, exit);
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QVERIFY(testing::openInAllByKeyboard(program.window(), clip("journey1.mkv")));
    QVERIFY2(waitForNoWindow(kDialogTitle), "the dialog stayed");
    QVERIFY(waitForKeyboardAt(program.window()));
    double level = 0.0;
    QVERIFY2(QTest::qWaitFor([&] { return (level = soundLevel()) > 0.001; }, 20000),
             qPrintable(QStringLiteral("sound level %1 while four panes play").arg(level)));

    if (exit != Exit::FileExit) {
        // Pane 1 has had the keyboard since the start.
        key(QStringLiteral("f"));
        QVERIFY2(waitForFullScreenPicture(program) != 0, "F showed no full-screen picture");
    }
    switch (exit) {
    case Exit::CtrlXInFullScreen:
        key(QStringLiteral("ctrl+x"));
        break;
    case Exit::WindowManagerInFullScreen:
        testing::closeWindow(program.window());
        break;
    case Exit::FileExit:
        // The menu takes the letter once it is open, whenever that is: the keys queue behind it.
        key(QStringLiteral("alt+f"));
        key(QStringLiteral("e"));
        break;
    }
    QVERIFY2(program.process().waitForFinished(5000), "the program runs on");
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
    level = soundLevel();
    QVERIFY2(level >= 0 && level < 0.0002, qPrintable(QStringLiteral("sound level %1 after the program ended").arg(level)));
}

void FullScreenTest::focusComesBackWhereItWas()
{
    // Listening before the program starts, as a screen reader does; the program then tells it of
    // every focus change from its start.
    testing::FocusListener listener;
    QVERIFY2(listener.waitUntilListening(), "nothing listens on the accessibility bus");
    Program program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    program.process().setProcessEnvironment(environment);
    QVERIFY2(program.start(), "the program's window did not appear");
    QVERIFY(waitForKeyboardAt(program.window()));
    const qint64 pid = program.process().processId();
    QCOMPARE(focusOnceItFits(program, [](const QString &f) { return f == QLatin1String("Player 1"); }),
             QStringLiteral("Player 1"));

    // The mark's colour, as Tab shows it round pane 1, which had the focus unmarked from the start.
    const QRect first = program.paneRect(1);
    const QColor unmarkedCorner = grab(first).pixelColor(0, 0);
    key(QStringLiteral("Tab"));
    QVERIFY(focusOnceItFits(program, [](const QString &f) { return f.startsWith(QLatin1String("Player 1: ")); })
                .startsWith(QLatin1String("Player 1: ")));
    const QColor mark = grab(first).pixelColor(0, 0);
    QVERIFY2(mark != unmarkedCorner, "Tab put no mark round pane 1");
    QVERIFY(testing::markedAllRound(grab(screenRect()), first, mark));

    struct Case {
        const char *what;
        int pane;            // clicked first: it has the focus then, unmarked
        const char *keys;    // then pressed, if any: the focus comes by keyboard, marked
        Road start;
        Road end;
    };
    const Case cases[] = {
        {"a control reached by Tab", 1, "Tab", Road::KeyF, Road::KeyEsc},
        {"the pane itself, back by Shift+Tab", 2, "Tab shift+Tab", Road::KeyEnter, Road::KeyF},
        {"a clicked pane", 3, "", Road::DoubleClick, Road::DoubleClick},
        {"the second control reached by Tab", 4, "Tab Tab", Road::KeyF, Road::KeyEnter},
        {"a control, and the window manager", 1, "Tab", Road::KeyEnter, Road::WindowManager},
    };
    for (const Case &c : cases) {
        if (c.end == Road::WindowManager && windowManager() == QLatin1String("none"))
            continue;
        const QString what = QStringLiteral("%1, full screen by %2 and back by %3")
                                 .arg(QLatin1String(c.what), QLatin1String(describe(c.start)), QLatin1String(describe(c.end)));
        qInfo("%s", qPrintable(what));
        const QRect pane = program.paneRect(c.pane);
        const QPoint picture = program.pictureRect(c.pane).center();
        const QString paneName = QStringLiteral("Player %1").arg(c.pane);
        const QStringList keys = QString::fromLatin1(c.keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const bool byKeyboard = !keys.isEmpty();
        // A click on a pane gives it the focus, full screen before or not; then the case's keys.
        auto focusAsTheCaseSays = [&] {
            click(picture);
            const bool clicked = focusOnceItFits(program, [&](const QString &f) { return f == paneName; }) == paneName;
            for (const QString &k : keys)
                key(k);
            return clicked;
        };
        auto clickFailed = [&] {
            return what + QStringLiteral(": a click on the pane left the focus with ") + focused(program);
        };

        // Where the focus is, and where Tab takes it from there.
        QVERIFY2(focusAsTheCaseSays(), qPrintable(clickFailed()));
        auto one = [](const QString &f) { return !f.isEmpty() && !f.contains(QLatin1Char('+')); };
        const QString before = focusOnceItFits(program, one);
        QVERIFY2(one(before), qPrintable(what + QStringLiteral(": the focus is with \"%1\"").arg(before)));
        key(QStringLiteral("Tab"));
        const QString next = focusOnceItFits(program, [&](const QString &f) { return one(f) && f != before; });
        QVERIFY2(one(next) && next != before, qPrintable(what + QStringLiteral(": Tab went nowhere")));
        QVERIFY2(focusAsTheCaseSays(), qPrintable(clickFailed()));
        QCOMPARE(focusOnceItFits(program, [&](const QString &f) { return f == before; }), before);
        // Where the control is in its pane, as the reader says, on the pane where the screen shows
        // it (some window managers leave Qt wrong about where on the screen its window is).
        QRect control;
        if (before != paneName) {
            const QJsonObject tree = testing::accessibleTree(pid);
            const QRect paneSaid = testing::accessibleExtents(testing::accessibleNamed(tree, paneName));
            control = testing::accessibleExtents(testing::accessibleNamed(tree, before))
                          .translated(pane.topLeft() - paneSaid.topLeft());
        }
        QVERIFY2(before == paneName || control.isValid(), qPrintable(what + QStringLiteral(": where is ") + before));
        // What the mark shows: round the pane and the control with the focus if it came by keyboard.
        auto marksAsBefore = [&](const QImage &screen) {
            if (!byKeyboard)
                return testing::unmarked(screen, pane, mark);
            return testing::markedAllRound(screen, pane, mark) &&
                   (!control.isValid() || testing::markedAllRound(screen, control, mark));
        };
        QVERIFY2(marksAsBefore(grab(screenRect())), qPrintable(what + QStringLiteral(": no mark as expected before")));

        take(c.start, picture, 0);
        const unsigned long view = waitForFullScreenPicture(program);
        QVERIFY2(view != 0, qPrintable(what + QStringLiteral(": no full-screen picture")));
        listener.forget();
        take(c.end, screenRect().center(), view);
        QTRY_VERIFY2_WITH_TIMEOUT(!isShown(view), qPrintable(what + QStringLiteral(": the full screen stayed")), 10000);
        QVERIFY2(waitForKeyboardAt(program.window()),
                 qPrintable(what + QStringLiteral(": the keyboard is with ") + describeWindow(keyboardWindow())));

        // Back where it was, the reader told so, and the mark as it was.
        QCOMPARE(focusOnceItFits(program, [&](const QString &f) { return f == before; }), before);
        QTRY_VERIFY2_WITH_TIMEOUT(listener.heard(pid).contains(before),
                                  qPrintable(what + QStringLiteral(": the reader heard ") +
                                             listener.heard(pid).join(QLatin1String(", "))),
                                  10000);
        QCOMPARE(listener.heard(pid).constLast(), before);
        QVERIFY2(testing::passesWithin(10000, [&] { return marksAsBefore(grab(screenRect())); }),
                 qPrintable(what + QStringLiteral(": the mark is not as it was")));
        for (int other = 1; other <= 4; ++other)
            if (other != c.pane)
                QVERIFY2(testing::unmarked(grab(screenRect()), program.paneRect(other), mark),
                         qPrintable(what + QStringLiteral(": pane %1 is marked").arg(other)));
        // And Tab goes on from there.
        key(QStringLiteral("Tab"));
        QCOMPARE(focusOnceItFits(program, [&](const QString &f) { return f == next; }), next);
    }
}

QTEST_MAIN(FullScreenTest)
#include "tst_fullscreen.moc"
