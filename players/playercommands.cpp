#include "playercommands.h"

#include "opendialog.h"
#include "playerpane.h"

namespace players {

PlayerCommands::PlayerCommands(const std::array<PlayerPane *, 4> &panes, OpenFileDialog &dialog)
    : m_panes(panes), m_dialog(dialog)
{
}

void PlayerCommands::openInto(int number)
{
    // A cancelled dialog changes nothing: no pane is handed an old or empty name.
    if (!m_dialog.showOpen())
        return;
    pane(number).setFileName(m_dialog.fileName());
}

void PlayerCommands::mnuall()
{
    if (!m_dialog.showOpen())
        return;
    for (PlayerPane *each : m_panes)
        each->setFileName(m_dialog.fileName());
}

void PlayerCommands::mnupall()
{
    for (PlayerPane *each : m_panes)
        each->play();
}

void PlayerCommands::mnustopall()
{
    for (PlayerPane *each : m_panes)
        each->stop();
}

} // namespace players
