/*
 * Turns a flat table of rows into the menu bar's tree of menus and actions in one pass. A row
 * without a command becomes a menu, filed under its name so that later rows can hang from it; a
 * row with one becomes an action whose trigger calls the command with the targets. Table order is
 * therefore both display order and build order, and a parent's row has to stand before its
 * children's.
 */
#include "app/menubar.h"

#include "app/mainwindow.h"

#include "help/helpcommands.h"
#include "app/playercommands.h"

#include <QHash>
#include <QMenu>
#include <QMenuBar>

#include <cstring>

namespace app {

namespace {

using T = const MenuTargets &;

// The whole menu bar. Captions are exact, the lower-case "&open" and the two spaces of
// "Stop  Player1" included.
constexpr MenuItem kMenu[] = {
    {"mnufile", nullptr, "&File", 0, nullptr},
    {"mnuply1", "mnufile", "Player&1", 0, nullptr},
    {"open1", "mnuply1", "&open", 'B', [](T t) { t.players.open1(); }},
    {"mnuply2", "mnufile", "Player&2", 0, nullptr},
    {"open2", "mnuply2", "&Open", 'C', [](T t) { t.players.open2(); }},
    {"mnuply3", "mnufile", "Player&3", 0, nullptr},
    {"open3", "mnuply3", "&Open", 'D', [](T t) { t.players.open3(); }},
    {"mnuply4", "mnufile", "Player&4", 0, nullptr},
    {"open4", "mnuply4", "&Open", 'E', [](T t) { t.players.open4(); }},
    {"mnuall", "mnufile", "&Open In All", 'A', [](T t) { t.players.mnuall(); }},
    {"mnuexit", "mnufile", "&Exit", 'X', [](T t) { t.window.mnuexit(); }},
    {"mnumute", nullptr, "&Stop", 0, nullptr},
    {"mnumute1", "mnumute", "Stop  Player1", 'F', [](T t) { t.players.mnumute1(); }},
    {"mnumute2", "mnumute", "Stop Player2", 'G', [](T t) { t.players.mnumute2(); }},
    {"mnumute3", "mnumute", "Stop Player3", 'H', [](T t) { t.players.mnumute3(); }},
    {"mnumute4", "mnumute", "Stop Player4", 'I', [](T t) { t.players.mnumute4(); }},
    {"mnustopall", "mnumute", "STOP ALL", 'S', [](T t) { t.players.mnustopall(); }},
    {"mnuply", nullptr, "&Play", 0, nullptr},
    {"ply1", "mnuply", "Player1", 'J', [](T t) { t.players.ply1(); }},
    {"ply2", "mnuply", "Player2", 'K', [](T t) { t.players.ply2(); }},
    {"ply3", "mnuply", "Player3", 'L', [](T t) { t.players.ply3(); }},
    {"ply4", "mnuply", "Player4", 'M', [](T t) { t.players.ply4(); }},
    {"mnupall", "mnuply", "PLAY ALL", 'P', [](T t) { t.players.mnupall(); }},
    {"mnuhelp", nullptr, "&Help", 0, nullptr},
    {"mnusck", "mnuhelp", "Short Cut Keys", 0, [](T t) { t.help.mnusck(); }},
    {"mnusoft", "mnuhelp", "About orvy soft", 0, [](T t) { t.help.mnusoft(); }},
};

} // namespace

void buildMenuBar(QMenuBar &bar, const MenuTargets &targets)
{
    // Holds menus only, keyed by the text of their names, so two menus must not share a name.
    QHash<QByteArray, QMenu *> menus;
    for (const MenuItem &item : kMenu) {
        const QString caption = QString::fromLatin1(item.caption);
        const QString name = QString::fromLatin1(item.name);
        QMenu *parent = item.parent ? menus.value(item.parent) : nullptr;
        Q_ASSERT(!item.parent || parent);
        // Without a parent the menu goes on the bar itself; a command row always needs a parent,
        // as its action is added to that menu.
        if (!item.command) {
            QMenu *menu = parent ? parent->addMenu(caption) : bar.addMenu(caption);
            menu->setObjectName(name);
            menu->menuAction()->setObjectName(name);
            menus.insert(item.name, menu);
            continue;
        }
        QAction *action = parent->addAction(caption);
        action->setObjectName(name);
        // On macOS Qt would otherwise move items such as Exit or About to the application menu,
        // judging by their captions.
        action->setMenuRole(QAction::NoRole);
        // Letters must be capitals A to Z, as they count from Key_A: 'C' - 'A' is 2, which gives
        // Key_C and so Ctrl+C.
        if (item.shortcutLetter)
            action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_A + (item.shortcutLetter - 'A'))));
        // The window's shortcuts work wherever in it the focus is.
        action->setShortcutContext(Qt::WindowShortcut);
        // The targets are copied, but they are references: the objects behind them must live as
        // long as an action can be triggered. The bar as context ends the connection when it is
        // destroyed.
        const auto command = item.command;
        QObject::connect(action, &QAction::triggered, &bar, [command, targets] { command(targets); });
    }
}

} // namespace app
