// The pane's right-click menu: what it offers, and what it shows checked and enabled each time it
// opens.
#include "pane/playerpane.h"

#include "pane/menukey.h"

#include "pane/lookclosely.h"
#include "pane/subtitlemenu.h"

#include <QActionGroup>
#include <QContextMenuEvent>
#include <QMenu>

namespace players {

void PlayerPane::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_settings.enableContextMenu || !m_settings.enabled)
        return;
    // Built at the first opening and then kept. It must come before the lines below, which use the
    // actions it stores in members.
    if (!m_contextMenu)
        m_contextMenu = buildContextMenu();
    const PlaybackState state = m_engine->state();
    m_playAction->setEnabled(canPlay(state, m_engine->isScanning()));
    m_pauseAction->setEnabled(canPause(state));
    m_stopAction->setEnabled(canStop(state));
    // Marks the size in use now, whichever way it was set. setChecked does not send triggered, so
    // this does not call setVideoScale again.
    for (QAction *action : m_scaleActions->actions())
        action->setChecked(action->data().toInt() == int(m_scale));
    m_previousFrameAction->setEnabled(holdsMedia(state) && m_settings.enablePositionControls);
    m_nextFrameAction->setEnabled(holdsMedia(state) && m_settings.enablePositionControls);
    m_subtitleMenu->fill();
    updateTimingMenu();
    m_soloAction->setChecked(isSolo());
    m_lookClosely->updateMenuItems();
    // popup returns at once, without waiting for a choice; the actions do their work later through
    // their own connections.
    m_contextMenu->popup(event->globalPos());
}

// Creates the menu as a child of the pane, which deletes it, and stores in members the actions
// whose state contextMenuEvent sets at each opening. The order of the calls is the order of the
// items.
QMenu *PlayerPane::buildContextMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("contextMenu"));
    m_playAction = menu->addAction(withKey(tr("Play"), tr("Space")), this, [this] { userDoes(PaneIntent::Play); });
    m_pauseAction = menu->addAction(withKey(tr("Pause"), tr("Space")), this, [this] { userDoes(PaneIntent::Pause); });
    m_stopAction = menu->addAction(tr("Stop"), this, [this] { userDoes(PaneIntent::Stop); });
    menu->addSeparator();
    m_previousFrameAction = menu->addAction(withKey(tr("Previous frame"), QStringLiteral(",")), this, [this] { userDoes(PaneIntent::StepBack); });
    m_nextFrameAction = menu->addAction(withKey(tr("Next frame"), QStringLiteral(".")), this, [this] { userDoes(PaneIntent::StepForward); });
    m_previousFrameAction->setObjectName(QStringLiteral("previousFrame"));
    m_nextFrameAction->setObjectName(QStringLiteral("nextFrame"));
    // These actions are only shown here, as addActions takes no ownership. They are read while the
    // menu is built, so they have to be in the list before the first opening.
    if (!m_linkActions.isEmpty()) {
        menu->addSeparator();
        menu->addActions(m_linkActions);
    }
    addSoundAlignItem(menu);
    addTimingMenu(menu);
    menu->addSeparator();
    QMenu *size = menu->addMenu(tr("Video size"));
    size->setEnabled(m_settings.allowChangeDisplaySize);
    // The group is exclusive, as is Qt's default, so choosing one size unchecks the last.
    m_scaleActions = new QActionGroup(menu);
    const std::pair<QString, VideoScale> scales[] = {
        {tr("Fit to pane"), VideoScale::Fit},
        {tr("50 %"), VideoScale::Half},
        {tr("100 %"), VideoScale::Original},
        {tr("200 %"), VideoScale::Double},
    };
    for (const auto &[caption, scale] : scales) {
        QAction *action = size->addAction(caption, this, [this, scale] { setVideoScale(scale); });
        action->setCheckable(true);
        // contextMenuEvent compares this number with m_scale to find the item to check.
        action->setData(int(scale));
        m_scaleActions->addAction(action);
    }
    size->addSeparator();
    size->addAction(withKey(tr("Full screen"), tr("F")), this, [this] { setFullScreen(true); });
    m_subtitleMenu = new SubtitleMenu(*m_engine, menu);
    menu->addMenu(m_subtitleMenu);
    menu->addSeparator();
    m_soloAction = menu->addAction(withKey(tr("Solo sound"), tr("S")), this, &PlayerPane::toggleSolo);
    m_soloAction->setObjectName(QStringLiteral("solo"));
    m_soloAction->setCheckable(true);
    menu->addSeparator();
    m_lookClosely->addMenuItems(*menu);
    return menu;
}

// Aligning the other panes to this one by sound, beside the link's items.
void PlayerPane::addSoundAlignItem(QMenu *menu)
{
    if (!m_soundAlignAction)
        return;
    // With link items there is already a separator above them, and this item joins their block;
    // without them it needs one of its own.
    if (m_linkActions.isEmpty())
        menu->addSeparator();
    menu->addAction(m_soundAlignAction);
}

} // namespace players
