/*
 * Draws a thin frame around one widget and keeps it in place as that widget moves or resizes.
 * Calling follow hands the event filter from the old target to the new; place then works out the
 * area in the parent's coordinates, and paintEvent fills its four edges.
 */
#include "pane/focusmark.h"

#include <QEvent>
#include <QPainter>

namespace players {

FocusMark::FocusMark(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void FocusMark::follow(QWidget *target)
{
    // A target destroyed meanwhile has turned the QPointer null, so there is no filter left to
    // remove.
    if (m_target)
        m_target->removeEventFilter(this);
    m_target = target;
    if (!target) {
        hide();
        return;
    }
    target->installEventFilter(this);
    place();
    raise();
    show();
}

void FocusMark::place()
{
    QWidget *parent = parentWidget();
    if (!m_target || !parent)
        return;
    const QRect area = m_target == parent ? parent->rect()
                                          : QRect(m_target->mapTo(parent, QPoint(0, 0)), m_target->size());
    setGeometry(area & parent->rect());
}

bool FocusMark::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_target && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        place();
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent *)
{
    // The highlight colour, solid, so that it stands out on the black picture and on the controls.
    QPainter painter(this);
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect r = rect();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), kWidth), colour);
    // QRect's bottom is its last row, hence the + 1: at height 20 it is 19, and the bar covers
    // rows 18 and 19.
    painter.fillRect(QRect(r.left(), r.bottom() - kWidth + 1, r.width(), kWidth), colour);
    painter.fillRect(QRect(r.left(), r.top(), kWidth, r.height()), colour);
    painter.fillRect(QRect(r.right() - kWidth + 1, r.top(), kWidth, r.height()), colour);
}

} // namespace players
