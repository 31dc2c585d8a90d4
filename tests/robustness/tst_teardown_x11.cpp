// The program's own process closed through the window manager right after start, while four panes
// play and while four panes still wait for a stream: it ends within a second, with status 0 and
// nothing on its error output.
#include "support/corpus.h"
#include "support/desktop.h"
#include "support/media.h"
#include "support/title.h"
#include "support/watch.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace robustness;
using namespace testing;

namespace {


enum class Moment { RightAfterStart, WhilePlaying, WhileOpening };

} // namespace

class TeardownX11Test : public QObject {
    Q_OBJECT

private slots:
    void closedProgramEndsAtOnce_data();
    void closedProgramEndsAtOnce();
};

void TeardownX11Test::closedProgramEndsAtOnce_data()
{
    QTest::addColumn<Moment>("moment");
    QTest::newRow("right after start") << Moment::RightAfterStart;
    QTest::newRow("while four panes play") << Moment::WhilePlaying;
    QTest::newRow("while four panes are opening") << Moment::WhileOpening;
}

void TeardownX11Test::closedProgramEndsAtOnce()
{
    QFETCH(Moment, moment);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SilentServer silent(2 * 60 * 1000);
    const QString silentList = silent.playlistIn(dir.path());
    QVERIFY(!silentList.isEmpty());

    QProcess program;
    program.start(QStringLiteral(FOURPLAYERS_BINARY), {});
    QVERIFY(program.waitForStarted());
    const auto window = findWindow(testing::kWindowTitle, 15000);
    QVERIFY2(window != 0, "the program's window did not appear");

    if (moment == Moment::WhilePlaying) {
        const QString clip = testing::mediaPath(QStringLiteral("moving.mkv"));
        QVERIFY2(openInAllByKeyboard(window, clip), "no open dialog came up");
        // Each pane's engine holds the file open while it plays it.
        QTRY_VERIFY_WITH_TIMEOUT(openCount(program.processId(), clip) >= 4, 10000);
        QTest::qWait(1000);
        QCOMPARE(program.state(), QProcess::Running);
    } else if (moment == Moment::WhileOpening) {
        QVERIFY2(openInAllByKeyboard(window, silentList), "no open dialog came up");
        QTRY_VERIFY_WITH_TIMEOUT(silent.connectionsTaken() >= 4, 10000);
        QTest::qWait(300);
        QCOMPARE(silent.connectionsOpen(), 4); // all four still waiting for an answer
    }

    QElapsedTimer closing;
    closing.start();
    closeWindow(window);
    QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 5000);
    const qint64 took = closing.elapsed();
    qInfo("ended %lld ms after the close", qlonglong(took));
    QVERIFY2(took < 1000, qPrintable(QStringLiteral("took %1 ms to end").arg(took)));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), QString());
}

QTEST_MAIN(TeardownX11Test)
#include "tst_teardown_x11.moc"
