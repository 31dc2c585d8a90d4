/*
 * Filters the whole application's events, so child widgets count too, until one window's first
 * paint, then calls back once from a zero-delay timer.
 */
#include "firstpaint.h"

#include "clock.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace bench {

FirstPaint::FirstPaint(QWidget &window, std::function<void(std::int64_t)> shown)
    : m_window(window), m_shown(std::move(shown))
{
    qApp->installEventFilter(this);
}

bool FirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_seen && event->type() == QEvent::Paint) {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && widget->window() == &m_window) {
            m_seen = true;
            qApp->removeEventFilter(this);
            // The filter runs before the widget has painted, so the clock is read only when the
            // timer fires.
            QTimer::singleShot(0, this, [this] { m_shown(nowNs()); });
        }
    }
    return false;
}

} // namespace bench
