#pragma once

class QMenuBar;

namespace players {
class PlayerCommands;
}
namespace help {
class HelpCommands;
}

namespace app {

class MainWindow;

// What a menu command reaches.
struct MenuTargets {
    players::PlayerCommands &players;
    help::HelpCommands &help;
    MainWindow &window;
};

// One item of the menu bar, in display order. parent is nullptr for a top-level menu; an item
// with a command has no submenu.
struct MenuItem {
    const char *name;
    const char *parent;
    const char *caption;
    char shortcutLetter; // Ctrl plus this letter, or 0
    void (*command)(const MenuTargets &);
};

// Builds the whole menu tree into the bar. Each action carries its item's name as object name.
void buildMenuBar(QMenuBar &bar, const MenuTargets &targets);

} // namespace app
