// The real program under a window manager, four panes playing with sound: one pane's engine process
// is killed from outside. The three others go on moving and sounding, the pane whose player went
// says so, Ctrl+X ends the program and every engine's process with status 0; and a window that is
// killed takes its engines' processes with it.
#include "support/program.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QtTest>

#include <algorithm>
#include <csignal>

using namespace desktop;

namespace {

const QString kClip = QStringLiteral(TEST_MEDIA_DIR "/journey1.mkv");

QList<qint64> childrenOf(qint64 parent);

// The processes whose parent is this one, by the pane each plays for (its command line's last word).
QMap<int, qint64> enginesOf(qint64 parent)
{
    QMap<int, qint64> engines;
    for (const qint64 pid : childrenOf(parent)) {
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> words = commandLine.readAll().split('\0');
        if (words.size() >= 3 && words.at(0).endsWith("fourplayers-engine"))
            engines.insert(words.at(2).toInt(), pid);
    }
    return engines;
}

bool hasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const char state = line.size() > line.lastIndexOf(')') + 2 ? line.at(line.lastIndexOf(')') + 2) : '?';
    return state == 'Z' || state == 'X';
}

// The processes whose parent is this one.
QList<qint64> childrenOf(qint64 parent)
{
    QList<qint64> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent && fields.at(0) != "Z")
            children << pid;
    }
    return children;
}

} // namespace

class EngineKillTest : public QObject {
    Q_OBJECT

private slots:
    void killedEngineCostsItsPaneAlone();
    void killedWindowTakesItsEngines();
};

void EngineKillTest::killedEngineCostsItsPaneAlone()
{
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QCOMPARE(chooseFile(QStringLiteral("ctrl+a"), kClip), QString());
    for (int pane = 1; pane <= 4; ++pane)
        QVERIFY2(waitForMoving(program.pictureRect(pane)), qPrintable(QStringLiteral("pane %1 does not play").arg(pane)));
    double level = 0.0;
    QVERIFY2(QTest::qWaitFor([&] { return (level = soundLevel()) > 0.001; }, 20000),
             qPrintable(QStringLiteral("sound level %1").arg(level)));

    const QMap<int, qint64> engines = enginesOf(program.process().processId());
    QCOMPARE(engines.keys(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(::kill(pid_t(engines.value(2)), SIGKILL), 0);

    // No gap in the sound of the three others: every quarter second of it from the kill on is heard.
    for (int sample = 0; sample < 8; ++sample) {
        level = soundLevel();
        QVERIFY2(level > 0.001, qPrintable(QStringLiteral("sound level %1, %2 quarter seconds after the kill")
                                               .arg(level)
                                               .arg(sample)));
    }
    QVERIFY2(QTest::qWaitFor([&] { return shareOfText(grab(program.pictureRect(2))) > 0.005; }, 10000),
             qPrintable(QStringLiteral("pane 2 does not say that its player stopped (words cover %1 of it)")
                            .arg(shareOfText(grab(program.pictureRect(2))))));
    for (int round = 0; round < 3; ++round)
        for (int pane : {1, 3, 4})
            QVERIFY2(waitForMoving(program.pictureRect(pane), 5000),
                     qPrintable(QStringLiteral("pane %1 stopped with pane 2").arg(pane)));
    QVERIFY(program.isRunning());

    key(QStringLiteral("ctrl+x"));
    QElapsedTimer ending;
    ending.start();
    QVERIFY(program.process().waitForFinished(5000));
    for (const qint64 engine : engines)
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(engine), 1000);
    qInfo("the program and its engines ended %lld ms after Ctrl+X", qlonglong(ending.elapsed()));
    QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.process().exitCode(), 0);
}

void EngineKillTest::killedWindowTakesItsEngines()
{
    Program program;
    QVERIFY2(program.start(), "the program's window did not appear");
    QMap<int, qint64> engines;
    QTRY_VERIFY_WITH_TIMEOUT((engines = enginesOf(program.process().processId())).size() == 4, 10000);
    QCOMPARE(::kill(pid_t(program.process().processId()), SIGKILL), 0);
    QVERIFY(program.process().waitForFinished(5000));
    for (const qint64 engine : engines)
        QTRY_VERIFY_WITH_TIMEOUT(hasEnded(engine), 1000);
}

QTEST_MAIN(EngineKillTest)
#include "tst_enginekill.moc"
