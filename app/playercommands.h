#pragma once

#include "pane/playerpane.h"

#include <QPointer>

#include <array>

namespace players {

class OpenFileDialog;
class StartTogether;

// The File, Stop and Play menu commands, named after their menu items. Commands on all panes take
// them in the order 1, 2, 3, 4.
class PlayerCommands final {
public:
    PlayerCommands(const std::array<PlayerPane *, 4> &panes, OpenFileDialog &dialog);

    void open1() { openInto(1); }
    void open2() { openInto(2); }
    void open3() { openInto(3); }
    void open4() { openInto(4); }
    void mnuall();

    void ply1() { pane(1).play(); }
    void ply2() { pane(2).play(); }
    void ply3() { pane(3).play(); }
    void ply4() { pane(4).play(); }
    void mnupall();

    void mnumute1() { pane(1).stop(); }
    void mnumute2() { pane(2).stop(); }
    void mnumute3() { pane(3).stop(); }
    void mnumute4() { pane(4).stop(); }
    void mnustopall();

private:
    PlayerPane &pane(int number) const { return *m_panes.at(std::size_t(number - 1)); }
    void openInto(int number);

    std::array<PlayerPane *, 4> m_panes;
    OpenFileDialog &m_dialog;
    QPointer<StartTogether> m_startTogether; // the last Open In All, until its panes have started
};

} // namespace players
