// The File, Stop and Play commands: which calls reach which panes, in which order, with exactly
// which file name; the shared open-file dialog; and one run through real panes.
#include "app/mainwindow.h"
#include "settings/opendialog.h"
#include "pane/playerpane.h"
#include "support/media.h"
#include "support/menu.h"
#include "support/modalhelper.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QAction>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QtTest>

class CommandsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void openGivesTheChosenNameToOnePaneExactly_data();
    void openGivesTheChosenNameToOnePaneExactly();
    void openInAllShowsOneDialogAndFillsPanesInOrder();
    void openInAllStartsThePanesTogether();
    void playAndStopReachEveryPaneInOrder();
    void cancelledDialogChangesNothing();
    void dialogRemembersTheLastFileAcrossCommands();
    void dialogRefusesAFileThatDoesNotExist();
    void openInAllPlaysTheClipInFourRealPanes();

private:
    QString makeFile(const QString &name);
    QTemporaryDir m_dir;
};

void CommandsTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

QString CommandsTest::makeFile(const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

void CommandsTest::openGivesTheChosenNameToOnePaneExactly_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("pane");
    QTest::addColumn<QString>("fileName");
    QTest::newRow("open1, spaces") << "open1" << 1 << "a clip with  spaces .mkv";
    // Qt's own file dialog reads a double quote as a separator between names, so only single ones.
    QTest::newRow("open2, quotes") << "open2" << 2 << "it's 'quoted'.mkv";
    QTest::newRow("open3, non-ASCII") << "open3" << 3 << QStringLiteral("f\u00e9te \u00e0 l'\u00e9t\u00e9 \u65e5\u672c.mkv");
    QTest::newRow("open4, leading dash") << "open4" << 4 << "--no-video -x.mkv";
    QTest::newRow("open1, shell text") << "open1" << 1 << "$(touch pwned); `id`.mkv";
}

void CommandsTest::openGivesTheChosenNameToOnePaneExactly()
{
    QFETCH(QString, item);
    QFETCH(int, pane);
    QFETCH(QString, fileName);
    const QString path = makeFile(fileName);

    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    helper.chooseFile(path);
    testing::trigger(window, item.toLatin1().constData());
    // Only that pane, only the open: no play or stop on any pane.
    QCOMPARE(log.calls, QStringList{QStringLiteral("%1 open %2").arg(pane).arg(path)});
    QCOMPARE(helper.dialogsSeen(), 1);
}

void CommandsTest::openInAllShowsOneDialogAndFillsPanesInOrder()
{
    const QString path = makeFile(QStringLiteral("all four.mkv"));
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    helper.chooseFile(path);
    testing::trigger(window, "mnuall");
    QCOMPARE(helper.dialogsSeen(), 1);
    // Held, for their joint start, each with the filter in that keeps its pitch should it be sped up
    // to come back to the others.
    QCOMPARE(log.calls, (QStringList{"1 openHeld " + path, "2 openHeld " + path, "3 openHeld " + path, "4 openHeld " + path,
                                     "1 setTrimmed on", "2 setTrimmed on", "3 setTrimmed on", "4 setTrimmed on"}));
}

void CommandsTest::openInAllStartsThePanesTogether()
{
    const QString path = makeFile(QStringLiteral("together.mkv"));
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    helper.chooseFile(path);
    testing::trigger(window, "mnuall");
    auto engine = [&](int n) -> RecordingEngine & { return static_cast<RecordingEngine &>(window.pane(n).engine()); };
    log.calls.clear();

    // Nobody starts while one pane is still opening; a pane that fails holds nobody back.
    engine(3).pretendReady();
    engine(1).pretendReady();
    engine(2).pretendReady();
    QCoreApplication::processEvents();
    QCOMPARE(log.calls, QStringList());
    engine(4).pretend(players::PlaybackState::Failed);
    QCOMPARE(log.calls, (QStringList{"1 release", "2 release", "3 release", "4 release"}));
}

void CommandsTest::playAndStopReachEveryPaneInOrder()
{
    // No pane holds a file: the calls are made all the same, each time they are asked for.
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    testing::trigger(window, "mnupall");
    testing::trigger(window, "mnustopall");
    testing::trigger(window, "mnustopall");
    testing::trigger(window, "ply3");
    testing::trigger(window, "ply3");
    testing::trigger(window, "mnumute2");
    QCOMPARE(log.calls, (QStringList{"1 play", "2 play", "3 play", "4 play", "1 stop", "2 stop", "3 stop", "4 stop",
                                     "1 stop", "2 stop", "3 stop", "4 stop", "3 play", "3 play", "2 stop"}));
}

void CommandsTest::cancelledDialogChangesNothing()
{
    const QString path = makeFile(QStringLiteral("first.mkv"));
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    // Before any choice, and after one: a cancel hands nothing on, old name or empty.
    helper.cancelDialog();
    testing::trigger(window, "open1");
    QCOMPARE(log.calls, QStringList());
    helper.chooseFile(path);
    testing::trigger(window, "open1");
    helper.cancelDialog();
    testing::trigger(window, "open2");
    helper.cancelDialog();
    testing::trigger(window, "mnuall");
    QCOMPARE(helper.dialogsSeen(), 4);
    QCOMPARE(log.calls, QStringList{"1 open " + path});
}

void CommandsTest::dialogRemembersTheLastFileAcrossCommands()
{
    QDir(m_dir.path()).mkdir(QStringLiteral("sub folder"));
    const QString path = makeFile(QStringLiteral("sub folder/last.mkv"));
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    QString firstDirectory;
    helper.queue([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("CD1"));
        // Nothing preset before the first choice.
        QVERIFY(dialog->windowTitle().isEmpty() || !dialog->windowTitle().contains(QLatin1String("last")));
        firstDirectory = dialog->directory().absolutePath();
        QVERIFY(dialog->parentWidget() == &window && dialog->isModal());
        ModalHelper::typeAndAccept(*dialog, path);
    });
    testing::trigger(window, "open3");
    QCOMPARE(window.openDialog().fileName(), path);

    QString directory, selected;
    helper.queue([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        directory = dialog->directory().absolutePath();
        selected = dialog->selectedFiles().value(0);
        dialog->reject();
    });
    testing::trigger(window, "open1");
    QCOMPARE(directory, QFileInfo(path).absolutePath());
    QCOMPARE(selected, path);
    QVERIFY(firstDirectory != directory);

    // Another file of the same folder, while the last one is preselected: the new choice wins.
    const QString sibling = makeFile(QStringLiteral("sub folder/next.mkv"));
    helper.chooseFile(sibling);
    testing::trigger(window, "open2");
    QCOMPARE(log.calls, (QStringList{"3 open " + path, "2 open " + sibling}));
}

void CommandsTest::dialogRefusesAFileThatDoesNotExist()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    ModalHelper helper;
    bool stayedOpen = false;
    helper.queue([&](QWidget *widget) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        QVERIFY(dialog);
        // Off the helper's own timer, so that it can answer the box the dialog opens from here: the
        // dialog says the file is missing and stays open for another choice.
        QTimer::singleShot(0, dialog, [&, dialog] {
            ModalHelper::typeAndAccept(*dialog, m_dir.filePath(QStringLiteral("missing.mkv")));
            stayedOpen = dialog->isVisible();
            dialog->reject();
        });
    });
    helper.acceptMessageBox();
    testing::trigger(window, "open2");
    QVERIFY(stayedOpen);
    QCOMPARE(helper.boxes().size(), 1);
    QVERIFY(helper.boxes().first().text.contains(QLatin1String("missing.mkv")));
    QVERIFY(log.calls.isEmpty());
    QCOMPARE(helper.unanswered(), 0);
}

void CommandsTest::openInAllPlaysTheClipInFourRealPanes()
{
    app::MainWindow window(testing::quietMpvEngines());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ModalHelper helper;
    helper.chooseFile(testing::mediaPath(QStringLiteral("red.mkv")));
    testing::trigger(window, "mnuall");
    QCOMPARE(helper.dialogsSeen(), 1);
    for (int n = 1; n <= 4; ++n) {
        players::PlayerPane &pane = window.pane(n);
        auto *video = pane.findChild<QWidget *>(QStringLiteral("video"));
        QTRY_COMPARE_WITH_TIMEOUT(pane.engine().state(), players::PlaybackState::Playing, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(testing::shareOfColour(testing::grabPixels(*video), Qt::red) > 0.5, 10000);
    }
    testing::trigger(window, "mnustopall");
    for (int n = 1; n <= 4; ++n)
        QCOMPARE(window.pane(n).engine().state(), players::PlaybackState::Stopped);
    testing::trigger(window, "ply2");
    QTRY_COMPARE(window.pane(2).engine().state(), players::PlaybackState::Playing);
    QCOMPARE(window.pane(1).engine().state(), players::PlaybackState::Stopped);
}

QTEST_MAIN(CommandsTest)
#include "tst_commands.moc"
