#pragma once

#include <QString>

class QAction;
class QMenu;
class QToolButton;
class QWidget;

namespace players {
class PlayerPane;
}

// A pane's controls and right-click menu, found as a user or a screen reader names them.
namespace testing {

// A control as a screen reader names it: "Player 3: Play" for `control(pane3, "Play")`; or nullptr.
QWidget *control(players::PlayerPane &pane, const QString &name);

// The control bar's button of that name ("Play", "Fast forward"...), or nullptr.
QToolButton *button(players::PlayerPane &pane, const QString &name);

// Right-clicks the pane's picture and returns the menu that opens, or nullptr.
QMenu *openContextMenu(players::PlayerPane &pane);

// The item of the menu or of one of its submenus with this caption (the key after a tab left out)
// or this object name; nullptr when there is none.
QAction *menuItem(QMenu &menu, const QString &name);
// The same in the pane's right-click menu, which is opened for it and closed again.
QAction *menuItem(players::PlayerPane &pane, const QString &name);

// What the pane offers of Play, Pause and Stop, as "Pl--St": its bar's buttons when its right-click
// menu offers the same, and else both.
QString offered(players::PlayerPane &pane);

} // namespace testing
