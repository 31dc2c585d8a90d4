// A user's whole journey through the real program on a real desktop, driven by keys and clicks
// from outside: after every step the next key must do its work.
#include "support/program.h"
#include "support/title.h"
#include "support/steady.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace desktop;

namespace {

const QString &kTitle = testing::kWindowTitle;
const QString kDialogTitle = QStringLiteral("Open");
const QString kHelpTitle = QStringLiteral("WELLCOME TO ORVY'S SOFT");

QString clip(const char *name)
{
    return QStringLiteral(TEST_MEDIA_DIR "/") + QLatin1String(name);
}

} // namespace

class JourneyTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void startAndOpenAtOnce();
    void openSecondAndCancelThird();
    void openInAllStopAllPlayAll();
    void stopAndPlayOnePane();
    void helpBoxes();
    void paneMenu();
    void fullScreen();
    void keysInAControl();
    void soloSound();
    void exitEndsTheProgram();

private:
    // Presses the key for a dialog, waits for it to hold the keyboard, and types the path there
    // (an empty path cancels the dialog).
    void chooseInDialog(const QString &keys, const QString &path);
    void verifyKeyboardHome();
    void verifyPlaying(std::initializer_list<int> panes);
    void verifyStopped(std::initializer_list<int> panes);
    void step(const char *what);

    Program m_program;
    QElapsedTimer m_clock;
    int m_steps = 0;
    bool m_lost = false; // a step failed: the steps after it would start from the wrong place
};

void JourneyTest::step(const char *what)
{
    ++m_steps;
    qInfo("%s: step %d at %lld ms: %s", qPrintable(windowManager()), m_steps, qlonglong(m_clock.elapsed()), what);
}

void JourneyTest::initTestCase()
{
    m_clock.start();
    QVERIFY2(m_program.start(), "the program's window did not appear");
}

void JourneyTest::init()
{
    if (m_lost)
        QSKIP("an earlier step failed");
}

void JourneyTest::cleanup()
{
    m_lost = m_lost || QTest::currentTestFailed();
}

void JourneyTest::cleanupTestCase()
{
    qInfo("%s: %d steps in %lld ms", qPrintable(windowManager()), m_steps, qlonglong(m_clock.elapsed()));
}

void JourneyTest::verifyKeyboardHome()
{
    QVERIFY2(waitForKeyboardAt(m_program.window()),
             qPrintable(QStringLiteral("the keyboard is with window %1 (%2), not the program's window")
                            .arg(keyboardWindow())
                            .arg(windowName(keyboardWindow()))));
}

void JourneyTest::verifyPlaying(std::initializer_list<int> panes)
{
    for (int pane : panes)
        QVERIFY2(waitForMoving(m_program.pictureRect(pane)), qPrintable(QStringLiteral("pane %1 is still").arg(pane)));
}

void JourneyTest::verifyStopped(std::initializer_list<int> panes)
{
    for (int pane : panes)
        QVERIFY2(waitForStill(m_program.pictureRect(pane)), qPrintable(QStringLiteral("pane %1 still moves").arg(pane)));
}

void JourneyTest::chooseInDialog(const QString &keys, const QString &path)
{
    key(keys);
    const unsigned long dialog = waitForKeyboardIn(kDialogTitle);
    QVERIFY2(dialog != 0, qPrintable(QStringLiteral("%1 opened no dialog that has the keyboard").arg(keys)));
    if (path.isEmpty()) {
        key(QStringLiteral("Escape"));
    } else {
        QTest::qWait(200); // the file name field takes the typing once the dialog has laid itself out
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                      QStringLiteral("5"), path});
        key(QStringLiteral("Return"));
    }
    QVERIFY2(waitForNoWindow(kDialogTitle), "the dialog stayed");
}

void JourneyTest::startAndOpenAtOnce()
{
    step("start, then Ctrl+B at once, and a clip through the dialog");
    chooseInDialog(QStringLiteral("ctrl+b"), clip("journey1.mkv"));
    verifyKeyboardHome();
    verifyPlaying({1});
}

void JourneyTest::openSecondAndCancelThird()
{
    step("Ctrl+C and another clip");
    chooseInDialog(QStringLiteral("ctrl+c"), clip("journey2.mkv"));
    verifyKeyboardHome();
    verifyPlaying({1, 2});
    step("Ctrl+D, cancelled");
    chooseInDialog(QStringLiteral("ctrl+d"), QString());
    verifyKeyboardHome();
    verifyStopped({3});
}

void JourneyTest::openInAllStopAllPlayAll()
{
    step("Ctrl+A: Open In All");
    chooseInDialog(QStringLiteral("ctrl+a"), clip("journey1.mkv"));
    verifyKeyboardHome();
    verifyPlaying({1, 2, 3, 4});
    // Four tones of one pitch add up in whatever phase the panes started in: the level is only
    // known to be well above the silence of the null sink.
    // The panes' opening ring moves too: the sound comes once the joint start has primed the four
    // sound outputs and let the panes go, a second or two after the dialog closes.
    double playing = 0.0;
    QVERIFY2(testing::passesWithin(10000, [&] { return (playing = soundLevel()) > 0.001; }),
             qPrintable(QStringLiteral("sound level %1 while four panes play").arg(playing)));
    step("Ctrl+S: Stop All");
    key(QStringLiteral("ctrl+s"));
    verifyStopped({1, 2, 3, 4});
    const double stopped = soundLevel();
    QVERIFY2(stopped >= 0 && stopped < 0.0002, qPrintable(QStringLiteral("sound level %1 after Stop All").arg(stopped)));
    step("Ctrl+P: Play All");
    key(QStringLiteral("ctrl+p"));
    verifyPlaying({1, 2, 3, 4});
}

void JourneyTest::stopAndPlayOnePane()
{
    step("Ctrl+G stops pane 2");
    key(QStringLiteral("ctrl+g"));
    verifyStopped({2});
    verifyPlaying({1, 3, 4});
    step("Ctrl+K plays pane 2");
    key(QStringLiteral("ctrl+k"));
    verifyPlaying({2});
}

void JourneyTest::helpBoxes()
{
    // The Help menu by its letter, then its first or second item.
    const struct {
        const char *what;
        const char *keys;
    } boxes[] = {{"the Short Cut Keys box", "Return"}, {"the About box", "Down Return"}};
    for (const auto &box : boxes) {
        step(box.what);
        key(QStringLiteral("alt+h"));
        QTest::qWait(100); // the menu opens under the key
        QProcess::execute(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} +
                                                         QString::fromLatin1(box.keys).split(QLatin1Char(' ')));
        QVERIFY2(waitForKeyboardIn(kHelpTitle) != 0, box.what);
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(kHelpTitle));
        verifyKeyboardHome();
        // The next key works: it stops pane 1, and the one after plays it again.
        key(QStringLiteral("ctrl+f"));
        verifyStopped({1});
        key(QStringLiteral("ctrl+j"));
        verifyPlaying({1});
        // The keyboard is back in pane 1, which had it: its own key pauses and plays it.
        key(QStringLiteral("space"));
        verifyStopped({1});
        key(QStringLiteral("space"));
        verifyPlaying({1});
    }
}

void JourneyTest::paneMenu()
{
    step("pane 3's right-click menu: Stop");
    const QRect picture = m_program.pictureRect(3);
    click(picture.center(), 3);
    QTest::qWait(200); // the menu opens under the pointer
    // Play is greyed while the pane plays: the first item down is Pause, the next Stop.
    key(QStringLiteral("Down"));
    key(QStringLiteral("Down"));
    key(QStringLiteral("Return"));
    verifyStopped({3});
    verifyKeyboardHome();
    step("Ctrl+L after the menu");
    key(QStringLiteral("ctrl+l"));
    verifyPlaying({3});
    // The click gave pane 3 the keyboard, and it still has it.
    key(QStringLiteral("space"));
    verifyStopped({3});
    key(QStringLiteral("space"));
    verifyPlaying({3});
}

void JourneyTest::fullScreen()
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect picture = m_program.pictureRect(4);
    QList<const char *> ends{"Esc"};
    if (windowManager() != QLatin1String("none"))
        ends << "the window manager's close"; // with none, nothing but the program closes windows
    for (const char *end : ends) {
        step("pane 4 full screen by a double click");
        click(picture.center(), 1, 2);
        unsigned long view = 0;
        QTRY_VERIFY_WITH_TIMEOUT((view = keyboardWindow()) != 0 && view != m_program.window() &&
                                     windowGeometry(view).size() == screen.size(),
                                 10000);
        QVERIFY(waitForMoving(screen));
        step("Ctrl+S in full screen");
        key(QStringLiteral("ctrl+s"));
        QVERIFY2(waitForStill(screen), "Ctrl+S did not stop the full-screen picture");
        step("Space in full screen");
        key(QStringLiteral("space"));
        QVERIFY2(waitForMoving(screen), "Space did not play the full-screen picture");
        step(end);
        if (QByteArray(end) == "Esc")
            key(QStringLiteral("Escape"));
        else
            QProcess::execute(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(view)});
        QTRY_VERIFY_WITH_TIMEOUT(!isShown(view), 10000);
        verifyKeyboardHome();
        // The pane is whole again: its picture plays in its place, the others stopped around it.
        verifyPlaying({4});
        verifyStopped({1, 2, 3});
        key(QStringLiteral("ctrl+p"));
        verifyPlaying({1, 2, 3, 4});
    }
}

void JourneyTest::keysInAControl()
{
    step("a click on pane 1's play button, then its keys");
    key(QStringLiteral("ctrl+f"));
    verifyStopped({1});
    // The transport buttons start at the foot of the pane, on the left.
    const QRect pane = m_program.paneRect(1);
    click(QPoint(pane.left() + 12, pane.bottom() - 10));
    verifyPlaying({1});
    key(QStringLiteral("ctrl+f"));
    verifyStopped({1});
    key(QStringLiteral("ctrl+j"));
    verifyPlaying({1});
}

// The keyboard is still on pane 1's play button, and the four play.
void JourneyTest::soloSound()
{
    step("S in pane 1: solo sound; Ctrl+F stops pane 1, and the others are not heard");
    key(QStringLiteral("s"));
    key(QStringLiteral("ctrl+f"));
    verifyStopped({1});
    verifyPlaying({2, 3, 4});
    double level = -1.0;
    QVERIFY2(testing::passesWithin(5000, [&] { return (level = soundLevel()) >= 0 && level < 0.0002; }),
             qPrintable(QStringLiteral("sound level %1 with pane 1 soloed and stopped").arg(level)));
    step("S again: the three that play are heard");
    key(QStringLiteral("s"));
    QVERIFY2(testing::passesWithin(5000, [&] { return (level = soundLevel()) > 0.001; }),
             qPrintable(QStringLiteral("sound level %1 once the solo ended").arg(level)));
    key(QStringLiteral("ctrl+j"));
    verifyPlaying({1});
}

void JourneyTest::exitEndsTheProgram()
{
    step("Ctrl+X");
    key(QStringLiteral("ctrl+x"));
    QVERIFY(m_program.process().waitForFinished(5000));
    QCOMPARE(m_program.errors(), QString());
    QCOMPARE(m_program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.process().exitCode(), 0);
}

QTEST_MAIN(JourneyTest)
#include "tst_journey.moc"
