// The menu bar as the user sees it, and the Ctrl-letter keys wherever the focus is.
#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "support/modalhelper.h"
#include "support/recordedwindow.h"
#include "support/recordingengine.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One row of the expected menu. The name is compared with the action's object name, and the parent
// is the object name of the action that opens the menu, not of the QMenu itself. Absent values are
// "" and not null.
struct Expected {
    const char *name;
    const char *parent; // "" for the menu bar
    const char *caption;
    const char *shortcut; // "" for none
};

// Typed out from the design of the menu, not taken from the code.
const Expected kExpectedMenu[] = {
    {"mnufile", "", "&File", ""},
    {"mnuply1", "mnufile", "Player&1", ""},
    {"open1", "mnuply1", "&open", "Ctrl+B"},
    {"mnuply2", "mnufile", "Player&2", ""},
    {"open2", "mnuply2", "&Open", "Ctrl+C"},
    {"mnuply3", "mnufile", "Player&3", ""},
    {"open3", "mnuply3", "&Open", "Ctrl+D"},
    {"mnuply4", "mnufile", "Player&4", ""},
    {"open4", "mnuply4", "&Open", "Ctrl+E"},
    {"mnuall", "mnufile", "&Open In All", "Ctrl+A"},
    {"mnuexit", "mnufile", "&Exit", "Ctrl+X"},
    {"mnumute", "", "&Stop", ""},
    {"mnumute1", "mnumute", "Stop  Player1", "Ctrl+F"},
    {"mnumute2", "mnumute", "Stop Player2", "Ctrl+G"},
    {"mnumute3", "mnumute", "Stop Player3", "Ctrl+H"},
    {"mnumute4", "mnumute", "Stop Player4", "Ctrl+I"},
    {"mnustopall", "mnumute", "STOP ALL", "Ctrl+S"},
    {"mnuply", "", "&Play", ""},
    {"ply1", "mnuply", "Player1", "Ctrl+J"},
    {"ply2", "mnuply", "Player2", "Ctrl+K"},
    {"ply3", "mnuply", "Player3", "Ctrl+L"},
    {"ply4", "mnuply", "Player4", "Ctrl+M"},
    {"mnupall", "mnuply", "PLAY ALL", "Ctrl+P"},
    {"mnuhelp", "", "&Help", ""},
    {"mnusck", "mnuhelp", "Short Cut Keys", ""},
    {"mnusoft", "mnuhelp", "About orvy soft", ""},
};

// A menu item as read from the window, or a table row converted to the same form. Equality
// compares all four strings, and QString treats null and empty as equal, so the null parent given
// to the menu bar's items matches "" in the table.
struct Seen {
    QString name, parent, caption, shortcut;
    bool operator==(const Seen &) const = default;
};

// Depth first, in display order, as the user walks the menus.
void walk(const QList<QAction *> &actions, const QString &parent, QList<Seen> &seen, QStringList &faults)
{
    // An item is recorded before its submenu is entered, so the list runs mnufile, mnuply1, open1,
    // mnuply2, the order in which the table must be written.
    for (QAction *action : actions) {
        if (action->isSeparator()) {
            faults << QStringLiteral("separator in %1").arg(parent);
            continue;
        }
        // A faulty item is still recorded and its submenu walked, so that one run reports every
        // such fault.
        if (!action->isEnabled() || !action->isVisible() || action->isCheckable())
            faults << QStringLiteral("%1 is disabled, hidden or checkable").arg(action->objectName());
        // The default text form of a key sequence is the portable one, "Ctrl+B" on each platform,
        // and an action without a shortcut gives an empty string.
        seen << Seen{action->objectName(), parent, action->text(), action->shortcut().toString()};
        if (QMenu *menu = action->menu())
            walk(menu->actions(), action->objectName(), seen, faults);
    }
}

} // namespace

// Each test builds a window and call log of its own, so no calls carry over from one to the next.
class MenuTest : public QObject {
    Q_OBJECT

private slots:
    void menuBarShowsTheWholeTreeInOrder();
    void shortcutRunsItsCommandOnceWhereverTheFocusIs_data();
    void shortcutRunsItsCommandOnceWhereverTheFocusIs();
    void unassignedKeysAndHeadersRunNothing();
    void exitClosesTheWindow();

private:
    QTemporaryDir m_dir;
};

void MenuTest::menuBarShowsTheWholeTreeInOrder()
{
    testing::RecordedWindow recorded;
    // The names refer to the members of recorded itself, not to copies.
    auto &[log, window] = recorded;
    QList<Seen> seen;
    QStringList faults;
    walk(window.menuBar()->actions(), QString(), seen, faults);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));

    QList<Seen> expected;
    for (const Expected &e : kExpectedMenu)
        expected << Seen{QString::fromLatin1(e.name), QString::fromLatin1(e.parent), QString::fromLatin1(e.caption),
                         QString::fromLatin1(e.shortcut)};
    // Must come before the loop, which indexes both lists by the expected length.
    QCOMPARE(seen.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const Seen &s = seen.at(i), &e = expected.at(i);
        // The eight strings go in with a single arg call, so a percent sign within a caption could
        // not be taken for a place marker.
        QVERIFY2(s == e, qPrintable(QStringLiteral("item %1: saw %2 in '%3' \"%4\" %5, expected %6 in '%7' \"%8\" %9")
                                        .arg(i)
                                        .arg(s.name, s.parent, s.caption, s.shortcut, e.name, e.parent, e.caption,
                                             e.shortcut)));
    }
}

void MenuTest::shortcutRunsItsCommandOnceWhereverTheFocusIs_data()
{
    QTest::addColumn<QChar>("letter");
    QTest::addColumn<QString>("focus"); // "window" or a pane's name
    QTest::addColumn<bool>("opens");    // shows the open-file dialog
    QTest::addColumn<QStringList>("calls");

    // Builds the expected log lines: opens({2}) gives "2 open CHOSEN". The test puts the real path
    // in place of CHOSEN once it has made the file.
    auto opens = [](std::initializer_list<int> panes, const char *call = "open") {
        QStringList calls;
        for (int pane : panes)
            calls << QStringLiteral("%1 %2 CHOSEN").arg(pane).arg(QLatin1String(call));
        return calls;
    };
    auto each = [](const char *call, std::initializer_list<int> panes) {
        QStringList calls;
        for (int pane : panes)
            calls << QStringLiteral("%1 %2").arg(pane).arg(QLatin1String(call));
        return calls;
    };
    // Held for their joint start, each with the filter in that keeps its pitch should it be sped up.
    QTest::newRow("Ctrl+A in mp3") << QChar('A') << "mp3" << true
                                   << opens({1, 2, 3, 4}, "openHeld") + each("setTrimmed on", {1, 2, 3, 4});
    // In the rows for one pane, the number in the focus column differs from the pane number in the
    // calls: the key alone picks the pane.
    QTest::newRow("Ctrl+B in mp2") << QChar('B') << "mp2" << true << opens({1});
    QTest::newRow("Ctrl+C in mp1") << QChar('C') << "mp1" << true << opens({2});
    QTest::newRow("Ctrl+D in mp4") << QChar('D') << "mp4" << true << opens({3});
    QTest::newRow("Ctrl+E on window") << QChar('E') << "window" << true << opens({4});
    QTest::newRow("Ctrl+F in mp4") << QChar('F') << "mp4" << false << each("stop", {1});
    QTest::newRow("Ctrl+G in mp1") << QChar('G') << "mp1" << false << each("stop", {2});
    QTest::newRow("Ctrl+H in mp2") << QChar('H') << "mp2" << false << each("stop", {3});
    QTest::newRow("Ctrl+I in mp3") << QChar('I') << "mp3" << false << each("stop", {4});
    QTest::newRow("Ctrl+J in mp2") << QChar('J') << "mp2" << false << each("play", {1});
    QTest::newRow("Ctrl+K in mp3") << QChar('K') << "mp3" << false << each("play", {2});
    QTest::newRow("Ctrl+L in mp4") << QChar('L') << "mp4" << false << each("play", {3});
    QTest::newRow("Ctrl+M in mp1") << QChar('M') << "mp1" << false << each("play", {4});
    // The lists are compared in order, so the panes must be served from 1 to 4.
    QTest::newRow("Ctrl+P in mp1") << QChar('P') << "mp1" << false << each("play", {1, 2, 3, 4});
    QTest::newRow("Ctrl+S in mp2") << QChar('S') << "mp2" << false << each("stop", {1, 2, 3, 4});
    QTest::newRow("Ctrl+S on window") << QChar('S') << "window" << false << each("stop", {1, 2, 3, 4});
}

void MenuTest::shortcutRunsItsCommandOnceWhereverTheFocusIs()
{
    QFETCH(QChar, letter);
    QFETCH(QString, focus);
    QFETCH(bool, opens);
    QFETCH(QStringList, calls);

    const QString chosen = m_dir.filePath(QStringLiteral("clip.mkv"));
    // Opening for writing creates the file, empty, and the temporary QFile closes it at the end of
    // the statement.
    QFile(chosen).open(QIODevice::WriteOnly);
    calls.replaceInStrings(QStringLiteral("CHOSEN"), chosen);

    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    // Qt matches a window's shortcuts only while that window is active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget *target = focus == QLatin1String("window") ? static_cast<QWidget *>(&window)
                                                       : window.findChild<QWidget *>(focus);
    QVERIFY(target);
    target->setFocus();
    ModalHelper helper;
    // Set up before the key is sent, as a modal dialog can hold up keyClick until it is closed.
    if (opens)
        helper.chooseFile(chosen);

    // The key goes to whichever widget really took the focus, or to the window if none did. Letter
    // keys are consecutive in Qt: 'C' - 'A' is 2, and Key_A + 2 is Key_C.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                    Qt::Key(Qt::Key_A + (letter.unicode() - 'A')), Qt::ControlModifier);
    QTRY_COMPARE(log.calls, calls);
    // Ctrl+A also expects a single dialog, though four panes open the chosen file.
    QCOMPARE(helper.dialogsSeen(), opens ? 1 : 0);
    // The wait above ends at the first match, so a second run arriving later would go unnoticed
    // without this pause.
    QTest::qWait(50);
    QCOMPARE(log.calls, calls); // once, not twice
}

void MenuTest::unassignedKeysAndHeadersRunNothing()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.pane(2).setFocus();
    // The ten letters that no shortcut in the expected menu uses; the other sixteen are taken.
    for (char letter : {'N', 'O', 'Q', 'R', 'T', 'U', 'V', 'W', 'Y', 'Z'})
        QTest::keyClick(&window.pane(2), Qt::Key(Qt::Key_A + (letter - 'A')), Qt::ControlModifier);
    // Headers only open their submenus.
    for (const char *header : {"mnufile", "mnuply1", "mnuply2", "mnuply3", "mnuply4", "mnumute", "mnuply", "mnuhelp"}) {
        auto *action = window.findChild<QAction *>(QLatin1String(header));
        QVERIFY(action);
        // Triggering emits the action's signal directly, so a command connected to a header by
        // mistake would run here.
        action->trigger();
    }
    // There is no change to poll for when nothing should happen, so late events get a fixed time
    // to show themselves.
    QTest::qWait(100);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(log.calls, QStringList());
    QVERIFY(window.isVisible());
    QVERIFY(window.label().text().isEmpty());
}

void MenuTest::exitClosesTheWindow()
{
    testing::RecordedWindow recorded;
    auto &[log, window] = recorded;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.pane(4).setFocus();
    QTest::keyClick(&window.pane(4), Qt::Key_X, Qt::ControlModifier);
    // Polled, so the window may also close a little after the key press returns.
    QTRY_VERIFY(!window.isVisible());
    QVERIFY(QApplication::activeModalWidget() == nullptr); // nothing was asked
}

QTEST_MAIN(MenuTest)
#include "tst_menu.moc"
