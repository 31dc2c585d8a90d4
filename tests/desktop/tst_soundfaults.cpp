// No sound set-up ends the program: with no sound server and no sound card, and with the sound
// server killed while four panes play, the program stays up and all four pictures move.
#include "support/program.h"
#include "support/steady.h"

#include <QtTest>

#include <csignal>

using namespace desktop;

namespace {

const QString kDialogTitle = QStringLiteral("Open");

// Open In All through the real dialog, by keys alone.
bool openInAll(const QString &path)
{
    key(QStringLiteral("ctrl+a"));
    if (!waitForKeyboardIn(kDialogTitle))
        return false;
    QTest::qWait(200); // the file name field takes the typing once the dialog has laid itself out
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), path});
    key(QStringLiteral("Return"));
    return waitForNoWindow(kDialogTitle);
}

bool allMoving(Program &program)
{
    for (int pane = 1; pane <= 4; ++pane) {
        if (!waitForMoving(program.pictureRect(pane))) {
            qWarning("pane %d does not move", pane);
            return false;
        }
    }
    return true;
}

const QString kClip = QStringLiteral(TEST_MEDIA_DIR "/journey1.mkv");

} // namespace

class SoundFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void noSoundServerNorCard_data();
    void noSoundServerNorCard();
    void soundServerKilledWhileFourPlay();
};

void SoundFaultsTest::noSoundServerNorCard_data()
{
    // Four engines setting up their sound at once is a race: once is not enough to trust it.
    QTest::addColumn<int>("run");
    for (int run = 1; run <= 3; ++run)
        QTest::addRow("run %d", run) << run;
}

void SoundFaultsTest::noSoundServerNorCard()
{
    QVERIFY2(soundLevel() < 0, "this case needs a session without a sound server");
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QVERIFY2(openInAll(kClip), "Open In All opened no dialog");
    QVERIFY2(allMoving(program), "a pane's picture does not move without sound");
    QVERIFY2(allMoving(program), "a pane's picture stopped moving without sound");
    QVERIFY(program.isRunning());
    // The window still answers: Stop All stops the four.
    key(QStringLiteral("ctrl+s"));
    for (int pane = 1; pane <= 4; ++pane)
        QVERIFY(waitForStill(program.pictureRect(pane)));
    key(QStringLiteral("ctrl+x"));
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.errors(), QString());
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
}

namespace {

qint64 soundServerPid()
{
    QFile file(qEnvironmentVariable("DESKTOP_SOUND_PIDFILE"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

} // namespace

void SoundFaultsTest::soundServerKilledWhileFourPlay()
{
    const qint64 server = soundServerPid();
    QVERIFY2(server > 0, "this case needs a session with a sound server");
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QVERIFY2(openInAll(kClip), "Open In All opened no dialog");
    QVERIFY(allMoving(program));
    // The panes' opening ring moves too: the sound comes once the joint start has let the panes go,
    // which in a loaded sanitizer build has taken 10 s.
    double before = 0.0;
    QVERIFY2(testing::passesWithin(30000, [&] { return (before = soundLevel()) > 0.001; }),
             qPrintable(QStringLiteral("sound level %1 while four panes play").arg(before)));

    // The server dies as a crashed one does, with no word to its clients.
    QCOMPARE(::kill(pid_t(server), SIGKILL), 0);
    QVERIFY(testing::passesWithin(5000, [&] { return soundLevel() < 0; }));
    QVERIFY2(allMoving(program), "a pane's picture stopped when the sound server went");
    QVERIFY2(allMoving(program), "a pane's picture stopped a while after the sound server went");
    QVERIFY(program.isRunning());
    key(QStringLiteral("ctrl+s"));
    for (int pane = 1; pane <= 4; ++pane)
        QVERIFY(waitForStill(program.pictureRect(pane)));

    // The server is back: the next play after the stop has sound again.
    QCOMPARE(QProcess::execute(qEnvironmentVariable("DESKTOP_SOUND_START"), {}), 0);
    QVERIFY(testing::passesWithin(10000, [&] { return soundLevel() >= 0; }));
    key(QStringLiteral("ctrl+p"));
    QVERIFY(allMoving(program));
    QVERIFY(testing::passesWithin(10000, [&] { return soundLevel() > 0.001; }));

    key(QStringLiteral("ctrl+x"));
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.errors(), QString());
    QCOMPARE(program.process().exitCode(), 0);
}

QTEST_MAIN(SoundFaultsTest)
#include "tst_soundfaults.moc"
