/*
 * Draws the control bar's icons from paths on one small grid, with no image files. transportIcon()
 * wraps an icon engine that holds a shape and two colours, and Qt calls that engine whenever an
 * icon has to be shown. pixmap() looks in the application's shared pixmap cache first, and on a
 * miss lets paint() draw into a new pixmap. paint() fits the grid into the target, fills the solid
 * shape and then strokes the lines of the icons that have them.
 */
#include "pane/transporticons.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace players {

namespace {

constexpr qreal kGrid = 16.0; // shapes are laid out on a 16 x 16 grid and scaled to the icon
constexpr qreal kDisabledOpacity = 0.3;

QPainterPath triangle(QPointF a, QPointF b, QPointF c)
{
    QPainterPath path;
    path.moveTo(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    return path;
}

// Maps x to 16 - x and leaves y alone: a point at 2.5 lands at 13.5, so the mirrored shape keeps
// its place within the grid.
QPainterPath mirrored(const QPainterPath &path)
{
    return QTransform(-1, 0, 0, 1, kGrid, 0).map(path);
}

QPainterPath speaker()
{
    QPainterPath path;
    path.addRect(QRectF(1.5, 5.5, 3, 5));
    path.addPath(triangle(QPointF(4.5, 5.5), QPointF(8.5, 2), QPointF(8.5, 14)));
    path.addPath(triangle(QPointF(4.5, 5.5), QPointF(8.5, 14), QPointF(4.5, 10.5)));
    // The box and the two triangles of the cone share edges. Joined into one outline, they show no
    // seams there when drawn with antialiasing.
    return path.simplified();
}

// The filled part of each icon.
QPainterPath filled(TransportIcon which)
{
    QPainterPath path;
    switch (which) {
    case TransportIcon::Play:
        return triangle(QPointF(4, 2), QPointF(13.5, 8), QPointF(4, 14));
    case TransportIcon::Pause:
        path.addRect(QRectF(3.5, 2.5, 3.5, 11));
        path.addRect(QRectF(9, 2.5, 3.5, 11));
        return path;
    case TransportIcon::Stop:
        path.addRect(QRectF(3, 3, 10, 10));
        return path;
    case TransportIcon::SkipForward:
        path.addPath(triangle(QPointF(2.5, 2.5), QPointF(10, 8), QPointF(2.5, 13.5)));
        path.addRect(QRectF(11, 2.5, 2.5, 11));
        return path;
    case TransportIcon::SkipBack:
        return mirrored(filled(TransportIcon::SkipForward));
    case TransportIcon::FastForward:
        path.addPath(triangle(QPointF(1, 3), QPointF(8, 8), QPointF(1, 13)));
        path.addPath(triangle(QPointF(8, 3), QPointF(15, 8), QPointF(8, 13)));
        return path;
    case TransportIcon::Rewind:
        return mirrored(filled(TransportIcon::FastForward));
    case TransportIcon::Volume:
    case TransportIcon::Muted:
        return speaker();
    }
    // Reached only by a value outside the enum; the empty path draws nothing.
    return path;
}

// The stroked part: the sound waves, or the cross of silence.
QPainterPath stroked(TransportIcon which)
{
    QPainterPath path;
    if (which == TransportIcon::Volume) {
        // Two arcs about the speaker's mouth.
        for (const qreal radius : {3.2, 5.8}) {
            const QRectF around(8.5 - radius, 8 - radius, 2 * radius, 2 * radius);
            // Angles are in degrees, counted anticlockwise from three o'clock, so each arc runs
            // from 50 above the middle line to 50 below it. Without this move, arcTo() would draw
            // a line from the end of the first arc to the start of the second.
            path.arcMoveTo(around, 50);
            path.arcTo(around, 50, -100);
        }
    } else if (which == TransportIcon::Muted) {
        path.moveTo(10.5, 5.5);
        path.lineTo(14.5, 10.5);
        path.moveTo(14.5, 5.5);
        path.lineTo(10.5, 10.5);
    }
    return path;
}

class TransportIconEngine final : public QIconEngine {
public:
    TransportIconEngine(TransportIcon which, QColor ink, QColor disabledInk)
        : m_which(which), m_ink(ink), m_disabledInk(disabledInk)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal side = std::min(rect.width(), rect.height());
        if (side <= 0)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Centres the square in the longer direction: in a rectangle of 24 x 16 the side is 16 and
        // the drawing starts 4 to the right.
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        painter->scale(side / kGrid, side / kGrid);
        const bool disabled = mode == QIcon::Disabled;
        const QColor ink = disabled ? m_disabledInk : m_ink;
        if (disabled)
            painter->setOpacity(painter->opacity() * kDisabledOpacity);
        painter->fillPath(filled(m_which), ink);
        if (const QPainterPath lines = stroked(m_which); !lines.isEmpty())
            painter->strokePath(lines, QPen(ink, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter->restore();
    }

    // The key holds all that changes the drawing, so a new field that paint() uses must go into it
    // too. The state is left out because paint() ignores it.
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        // Asked for at every paint of every button, the same few in each pane: drawn once each.
        const QString key = QStringLiteral("fourplayers-transport-%1-%2-%3-%4x%5-%6")
                                .arg(int(m_which))
                                .arg(m_ink.rgba())
                                .arg(m_disabledInk.rgba())
                                .arg(size.width())
                                .arg(size.height())
                                .arg(int(mode));
        QPixmap out;
        if (QPixmapCache::find(key, &out))
            return out;
        // Asked for at device pixels on a scaled screen, so this is drawn at the size it is shown.
        out = QPixmap(size);
        out.fill(Qt::transparent);
        {
            // In a scope of its own, so that the painter has ended before the pixmap is copied
            // into the cache.
            QPainter painter(&out);
            paint(&painter, QRect(QPoint(), size), mode, state);
        }
        QPixmapCache::insert(key, out);
        return out;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }

    QIconEngine *clone() const override { return new TransportIconEngine(m_which, m_ink, m_disabledInk); }

private:
    TransportIcon m_which;
    QColor m_ink;
    QColor m_disabledInk;
};

} // namespace

QIcon transportIcon(TransportIcon which, QColor ink, QColor disabledInk)
{
    // The icon owns the engine from here and deletes it with its last copy.
    return QIcon(new TransportIconEngine(which, ink, disabledInk));
}

} // namespace players
