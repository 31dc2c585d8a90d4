// Where the keyboard is in a pane: the mark round it when the keyboard brought the focus, and Tab
// through the pane's controls as one stop among the window's panes.
#include "pane/playerpane.h"

#include "pane/controlbar.h"
#include "pane/focusmark.h"

#include <QApplication>
#include <QFocusEvent>

namespace players {

void PlayerPane::focusInEvent(QFocusEvent *event)
{
    noteFocusReason(event->reason());
    QWidget::focusInEvent(event);
}

void PlayerPane::noteFocusReason(Qt::FocusReason reason)
{
    // Marked when the keyboard brought the focus here, as Tab does; a click takes the mark away.
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
        m_keyboardFocus = true;
    else if (reason == Qt::MouseFocusReason)
        m_keyboardFocus = false;
    showFocus();
}

void PlayerPane::showFocus()
{
    QWidget *focus = QApplication::focusWidget();
    const bool inside = m_keyboardFocus && focus && (focus == this || isAncestorOf(focus));
    if (inside == (m_focusMark->target() == this))
        return;
    m_focusMark->follow(inside ? this : nullptr);
}

QList<QWidget *> PlayerPane::tabControls() const
{
    QList<QWidget *> controls;
    for (QWidget *w : m_controls->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible())
            controls << w;
    return controls;
}

// Tab goes from the pane through its own controls and then on to the next pane, as if the pane and
// its controls were one stop: the window orders only the panes.
bool PlayerPane::focusNextPrevChild(bool next)
{
    QWidget *focus = QApplication::focusWidget();
    const QList<QWidget *> controls = tabControls();
    const qsizetype at = controls.indexOf(focus);
    if (focus != this && at < 0)
        return QWidget::focusNextPrevChild(next);
    if (focus == this && !next)
        return leavePane(false);
    const qsizetype to = next ? at + 1 : at - 1;
    if (to >= 0 && to < controls.size()) {
        controls.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    if (!next) {
        setFocus(Qt::BacktabFocusReason);
        return true;
    }
    return leavePane(true);
}

bool PlayerPane::leavePane(bool next)
{
    auto insideAPane = [](const QWidget *w) {
        for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<const PlayerPane *>(p))
                return true;
        return false;
    };
    QWidget *w = this;
    for (int hops = 0; hops < 10000; ++hops) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == this)
            break;
        if (w->isWindow() || insideAPane(w) || !(w->focusPolicy() & Qt::TabFocus) || !w->isEnabled() ||
            !w->isVisible() || w->window() != window())
            continue;
        const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
        // Coming back into a pane from behind lands on its last control.
        if (auto *pane = qobject_cast<PlayerPane *>(w); pane && !next && !pane->tabControls().isEmpty())
            pane->tabControls().last()->setFocus(reason);
        else
            w->setFocus(reason);
        return true;
    }
    setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void PlayerPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_focusMark->target())
        m_focusMark->follow(this);
}

} // namespace players
