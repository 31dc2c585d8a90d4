// The program copied somewhere without its engine's program, as a broken installation leaves it: the
// window still comes up, each pane says in its picture that it cannot play and why, and the
// program answers its menus and ends cleanly.
#include "support/program.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace desktop;

namespace {

// Waits until the picture shows words, or does not, in every pane.
bool allPanesShowText(Program &program, bool text, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        bool all = true;
        for (int pane = 1; pane <= 4 && all; ++pane)
            all = (shareOfText(grab(program.pictureRect(pane))) > 0.005) == text;
        if (all)
            return true;
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
}

const QString kClip = QStringLiteral(TEST_MEDIA_DIR "/journey1.mkv");

} // namespace

class EngineMissingTest : public QObject {
    Q_OBJECT

private slots:
    void programWithoutItsEngineSaysSoInEachPane_data();
    void programWithoutItsEngineSaysSoInEachPane();
};

void EngineMissingTest::programWithoutItsEngineSaysSoInEachPane_data()
{
    QTest::addColumn<bool>("moduleBeside");
    QTest::addRow("installed whole") << true;
    QTest::addRow("engine's program missing") << false;
}

void EngineMissingTest::programWithoutItsEngineSaysSoInEachPane()
{
    QFETCH(bool, moduleBeside);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString binary = dir.filePath(QStringLiteral("fourplayers"));
    QVERIFY(QFile::copy(QStringLiteral(FOURPLAYERS_BINARY), binary));
    QVERIFY(QFile::setPermissions(binary, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (moduleBeside)
        QVERIFY(QFile::copy(QStringLiteral(FOURPLAYERS_ENGINE_PROGRAM), dir.filePath(QStringLiteral("fourplayers-engine"))));

    Program program(binary);
    QVERIFY2(program.start(), "the program's window did not appear");
    if (moduleBeside) {
        // The panes are empty and black until a file is opened, and then they play.
        QVERIFY2(allPanesShowText(program, false), "a pane shows words without a file");
        key(QStringLiteral("ctrl+a"));
        QVERIFY(waitForKeyboardIn(QStringLiteral("Open")));
        QTest::qWait(200); // the file name field takes the typing once the dialog has laid itself out
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("5"), kClip});
        key(QStringLiteral("Return"));
        QVERIFY(waitForNoWindow(QStringLiteral("Open")));
        for (int pane = 1; pane <= 4; ++pane)
            QVERIFY2(waitForMoving(program.pictureRect(pane)), qPrintable(QStringLiteral("pane %1 does not play").arg(pane)));
    } else {
        QVERIFY2(allPanesShowText(program, true), "a pane without its engine does not say why");
        // Stop All and Play All answer, and leave the words in place.
        key(QStringLiteral("ctrl+s"));
        key(QStringLiteral("ctrl+p"));
        QVERIFY(allPanesShowText(program, true, 2000));
        QVERIFY(program.isRunning());
    }
    key(QStringLiteral("ctrl+x"));
    QVERIFY(program.process().waitForFinished(5000));
    QCOMPARE(program.errors(), QString());
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
}

QTEST_MAIN(EngineMissingTest)
#include "tst_enginemissing.moc"
