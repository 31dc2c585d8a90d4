#include "app/playercommands.h"

#include "settings/opendialog.h"
#include "pane/playerpane.h"
#include "link/starttogether.h"

#include <utility>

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
    // The four panes start as one: each loads on its own, and they start once all are ready.
    delete m_startTogether.data();
    QList<PlaybackEngine *> engines;
    for (PlayerPane *each : m_panes) {
        each->setFileNameForJointStart(m_dialog.fileName());
        engines << &each->engine();
    }
    m_startTogether = new StartTogether(engines, m_panes.front());
}

// Every pane plays or stops, as the command says; the linked panes do it as one, from the first of
// them, and stay linked.
void PlayerCommands::mnupall()
{
    bool linkedDone = false;
    for (PlayerPane *each : m_panes) {
        if (!each->isLinked())
            each->play();
        else if (!std::exchange(linkedDone, true))
            each->playWithLink();
    }
}

void PlayerCommands::mnustopall()
{
    bool linkedDone = false;
    for (PlayerPane *each : m_panes) {
        if (!each->isLinked())
            each->stop();
        else if (!std::exchange(linkedDone, true))
            each->stopWithLink();
    }
}

} // namespace players
