/*
 * Finds a pane's widgets by accessible name and its menu items by caption or object name. The menu
 * is reached by sending the video widget a synthetic right-click event, and the summary of offered
 * actions reads the bar and the menu separately so that a disagreement between them shows.
 */
#include "pane.h"

#include "pane/playerpane.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QToolButton>

namespace testing {

QWidget *control(players::PlayerPane &pane, const QString &name)
{
    // The pane's own accessible name is the prefix, so a renamed pane changes what is searched
    // for.
    const QString spoken = pane.accessibleName() + QStringLiteral(": ") + name;
    for (QWidget *w : pane.findChildren<QWidget *>())
        if (w->accessibleName() == spoken)
            return w;
    return nullptr;
}

QToolButton *button(players::PlayerPane &pane, const QString &name)
{
    return qobject_cast<QToolButton *>(control(pane, name));
}

QMenu *openContextMenu(players::PlayerPane &pane)
{
    auto *video = pane.findChild<QWidget *>(QStringLiteral("video"));
    if (!video)
        return nullptr;
    const QPoint at(20, 20);
    // The event carries the same point twice, in the widget's coordinates and in the screen's, as
    // the menu is placed by the latter.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, video->mapToGlobal(at));
    // sendEvent returns after the event is handled, so the menu can be looked up straight away.
    QApplication::sendEvent(video, &event);
    return pane.findChild<QMenu *>(QStringLiteral("contextMenu"));
}

QAction *menuItem(QMenu &menu, const QString &name)
{
    for (QAction *action : menu.actions()) {
        // A caption of "Play", a tab and a key matches "Play".
        if (action->text().section(QLatin1Char('\t'), 0, 0) == name || action->objectName() == name)
            return action;
        // Submenus are searched depth first, and the first match wins.
        if (action->menu())
            if (QAction *inner = menuItem(*action->menu(), name))
                return inner;
    }
    return nullptr;
}

QAction *menuItem(players::PlayerPane &pane, const QString &name)
{
    QMenu *menu = openContextMenu(pane);
    if (!menu)
        return nullptr;
    menu->close();
    // The search runs on the closed menu, so the menu object must outlive its closing.
    return menuItem(*menu, name);
}

QString offered(players::PlayerPane &pane)
{
    const QStringList names{QStringLiteral("Play"), QStringLiteral("Pause"), QStringLiteral("Stop")};
    QString bar, menu;
    for (const QString &name : names) {
        QToolButton *each = button(pane, name);
        bar += !each ? QStringLiteral("??") : each->isEnabled() ? name.left(2) : QStringLiteral("--");
    }
    QMenu *context = openContextMenu(pane);
    if (!context)
        return bar + QStringLiteral(" and no menu");
    for (const QString &name : names) {
        QAction *item = menuItem(*context, name);
        menu += !item ? QStringLiteral("??") : item->isEnabled() ? name.left(2) : QStringLiteral("--");
    }
    context->close();
    return bar == menu ? bar : bar + QStringLiteral(" but the menu offers ") + menu;
}

} // namespace testing
