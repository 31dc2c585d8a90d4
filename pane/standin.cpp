/*
 * Paints a substitute for a requested region out of pictures kept earlier, moved and scaled to
 * where their part of the video now belongs. ask() records the request and sets the aim, keep()
 * matches a picture to the newest request for its region to learn what it shows, and paint() maps
 * the kept pictures onto the aim.
 */
#include "pane/standin.h"

#include <QPainter>

namespace players {

namespace {

constexpr std::size_t kRemembered = 8;

} // namespace

void StandIn::ask(const PictureRegion &region, const ShownPart &part)
{
    if (!m_asked.empty() && m_asked.back().region == region) {
        m_asked.back().part = part; // the same region, now known at its place
        if (m_active)
            m_aim = part;
        return;
    }
    m_asked.push_back({region, part});
    if (m_asked.size() > kRemembered)
        m_asked.erase(m_asked.begin());
    m_aim = part;
    m_awaited = region;
    m_active = part.isKnown() && (m_last || m_whole);
}

void StandIn::keep(const QImage &picture, const PictureRegion &region)
{
    if (picture.isNull())
        return;
    // Newest first: a region asked for again after another one is listed twice, and the later part
    // counts.
    for (auto it = m_asked.rbegin(); it != m_asked.rend(); ++it) {
        if (it->region != region)
            continue;
        if (!it->part.isKnown())
            return;
        // A copy: the engine draws its next frames into the same pixels.
        Kept kept{picture.copy(), it->part};
        if (region.isWhole())
            m_whole = kept;
        m_last = std::move(kept);
        return;
    }
}

void StandIn::clear()
{
    m_asked.clear();
    m_last.reset();
    m_whole.reset();
    m_active = false;
}

void StandIn::paint(QPainter &painter, const QRect &area, qreal ratio) const
{
    painter.fillRect(area, Qt::black);
    if (!m_aim.isKnown())
        return;
    const QRectF aim = m_aim.rect;
    const QRectF region = m_aim.region;
    // Device pixels of the pane to widget pixels.
    const auto inWidget = [&](const QRectF &device) {
        return QRectF(area.topLeft() + device.topLeft() / ratio, device.size() / ratio);
    };
    painter.save();
    painter.setClipRect(inWidget(aim));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_awaited.isWhole() || m_awaited.smooth);
    // The whole picture goes down first as a backdrop, the latest one over it.
    for (const std::optional<Kept> *each : {&m_whole, &m_last}) {
        if (!*each)
            continue;
        const Kept &kept = **each;
        // Where the kept picture's part of the video stands in the new place.
        const QRectF from = kept.part.region;
        // With a region 100 wide from x 50, an aim 200 wide from x 0 and a kept part 50 wide from
        // x 75, the picture lands at x 50, 100 wide.
        const QRectF to(aim.x() + (from.x() - region.x()) / region.width() * aim.width(),
                        aim.y() + (from.y() - region.y()) / region.height() * aim.height(),
                        from.width() / region.width() * aim.width(), from.height() / region.height() * aim.height());
        painter.drawImage(inWidget(to), kept.picture, kept.part.rect);
    }
    painter.restore();
}

} // namespace players
