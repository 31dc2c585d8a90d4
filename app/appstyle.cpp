/*
 * Puts a proxy over the application's style that delays the two toolbar extension icons until
 * something draws or measures them. A request for either returns at once with an icon holding only
 * what is needed to make it: the base style, which icon, and the layout direction. The first
 * paint, pixmap or size query makes the real icon, which then serves later ones.
 */
#include "app/appstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <functional>

namespace app {

namespace {

// An icon that is made the first time it is asked for anything but whether it exists.
class LaterIcon final : public QIconEngine {
public:
    explicit LaterIcon(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QIconEngine *clone() const override { return new LaterIcon(*this); }
    void virtual_hook(int id, void *data) override
    {
        // The size arrives in device pixels and the icon wants logical ones: 32x32 at scale 2
        // becomes 16x16 with a pixel ratio of 2.
        if (id == QIconEngine::ScaledPixmapHook) {
            auto *arg = static_cast<QIconEngine::ScaledPixmapArgument *>(data);
            arg->pixmap = icon().pixmap(arg->size / arg->scale, arg->scale, arg->mode, arg->state);
            return;
        }
        // The null test ends up here too, so it is answered without making the icon.
        QIconEngine::virtual_hook(id, data);
    }

private:
    const QIcon &icon()
    {
        // Clearing the maker marks the icon as made, so an empty result is kept and not tried
        // again.
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make;
    QIcon m_icon;
};

class Style final : public QProxyStyle {
public:
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        // Neither the option nor the widget may last until the icon is drawn.
        const Qt::LayoutDirection direction = option ? option->direction
                                              : widget ? widget->layoutDirection()
                                                       : QGuiApplication::layoutDirection();
        // An icon can outlive the style; the pointer then reads null and the icon comes out empty.
        QPointer<QStyle> base = baseStyle();
        return QIcon(new LaterIcon([base, which, direction] {
            if (!base)
                return QIcon();
            QStyleOption option;
            option.direction = direction;
            return base->standardIcon(which, &option);
        }));
    }
};

} // namespace

void installStyle()
{
    QApplication::setStyle(new Style);
}

} // namespace app
