/*
 * Works out which part of a picture a pane shows, and changes that part for zooming and panning.
 * One helper turns a place and a frame into the region, its drawn size, its position and the
 * scale, and the queries read their answers from it. Zooming and panning build a new place and
 * pass it to setPlace, the only method that writes the stored one.
 */
#include "pane/picturezoom.h"

#include <algorithm>
#include <cmath>

namespace players {

namespace {

struct View {
    QRectF region; // of the picture, 0 to 1
    QSize size;    // device pixels it is drawn at
    QPointF at;    // where in the pane its top left is
    double scale;  // device pixels to a picture pixel
};

double mostFactor(const ZoomFrame &frame)
{
    // At base 0.5 the limit is 16 / 0.5 = 32. For a base above 16 it stays at 1, so the clamps
    // that use it keep their bounds in order.
    return std::max(1.0, PictureZoom::kMostEnlarged / frame.base);
}

// The place kept within what the frame allows: an enlargement it can show, a middle that keeps
// the region inside the picture.
View viewOf(const ZoomPlace &place, const ZoomFrame &frame)
{
    const double factor = std::clamp(place.factor, 1.0, mostFactor(frame));
    const double scale = frame.base * factor;
    const double pw = frame.picture.width(), ph = frame.picture.height();
    // The part of the picture that fits, in picture pixels: a pane 960 wide at scale 1 shows 960
    // of 1920, so rw below is 0.5.
    const double ew = std::min(pw, frame.pane.width() / scale);
    const double eh = std::min(ph, frame.pane.height() / scale);
    const QSize size(std::clamp(int(std::lround(ew * scale)), 1, frame.pane.width()),
                     std::clamp(int(std::lround(eh * scale)), 1, frame.pane.height()));
    const double rw = ew / pw, rh = eh / ph;
    // With rw 0.5 and a middle at 0.9, the left edge would be 0.65; it is held at 0.5, so the
    // region ends at the picture's edge.
    const double rx = std::clamp(place.centre.x() - rw / 2, 0.0, 1.0 - rw);
    const double ry = std::clamp(place.centre.y() - rh / 2, 0.0, 1.0 - rh);
    // Centred in the pane, as the engine draws it.
    const QPointF at((frame.pane.width() - size.width()) / 2, (frame.pane.height() - size.height()) / 2);
    return {QRectF(rx, ry, rw, rh), size, at, scale};
}

} // namespace

double baseScaleFor(VideoScale scale, QSize pane, QSize picture)
{
    switch (scale) {
    case VideoScale::Half:
        return 0.5;
    case VideoScale::Original:
        return 1.0;
    case VideoScale::Double:
        return 2.0;
    case VideoScale::Fit:
        break;
    }
    if (pane.isEmpty() || picture.isEmpty())
        return 1.0;
    // The smaller ratio lets the whole picture fit: 1600x900 in 800x600 gives 0.5, not 0.667.
    return std::min(double(pane.width()) / picture.width(), double(pane.height()) / picture.height());
}

bool PictureZoom::setPlace(const ZoomPlace &place, const ZoomFrame &frame)
{
    ZoomPlace kept = place;
    if (kept.factor <= 1.0 || !std::isfinite(kept.factor) || !std::isfinite(kept.centre.x()) ||
        !std::isfinite(kept.centre.y())) {
        // All places that are not enlarged are stored as the same default, so comparing them finds
        // no false change.
        kept = {};
    } else if (frame.isKnown()) {
        // Stores the middle really shown, so later pans start from there. With an unknown frame
        // the place is stored as given, and viewOf limits it when it is used.
        const View view = viewOf(kept, frame);
        kept.factor = std::clamp(kept.factor, 1.0, mostFactor(frame));
        kept.centre = view.region.center();
        if (kept.factor <= 1.0)
            kept = {};
    }
    if (kept == m_place)
        return false;
    m_place = kept;
    return true;
}

QPointF PictureZoom::pictureAt(QPointF panePoint, const ZoomFrame &frame) const
{
    if (!frame.isKnown())
        return {0.5, 0.5};
    const View view = viewOf(m_place, frame);
    const double u = view.region.x() + (panePoint.x() - view.at.x()) / view.size.width() * view.region.width();
    const double v = view.region.y() + (panePoint.y() - view.at.y()) / view.size.height() * view.region.height();
    // Points in the margins beside the picture fall outside 0 to 1 and are brought to its nearest
    // edge.
    return {std::clamp(u, 0.0, 1.0), std::clamp(v, 0.0, 1.0)};
}

bool PictureZoom::zoomAt(QPointF panePoint, double steps, const ZoomFrame &frame)
{
    if (!frame.isKnown())
        return false;
    const QPointF point = pictureAt(panePoint, frame);
    ZoomPlace next;
    // Two steps double the factor. The middle is still the default here, which does no harm: only
    // the region's size and the drawn rectangle are used below, and they depend on the factor
    // alone.
    next.factor = std::clamp(m_place.factor * std::pow(kStep, steps), 1.0, mostFactor(frame));
    // Where the pointer is in the new view's region decides its middle.
    const View view = viewOf(next, frame);
    const double ax = (panePoint.x() - view.at.x()) / view.size.width();
    const double ay = (panePoint.y() - view.at.y()) / view.size.height();
    // Point 0.4 under a pointer a quarter across, in a region 0.5 wide, gives the middle 0.4 -
    // 0.125 + 0.25 = 0.525.
    next.centre = QPointF(point.x() - ax * view.region.width() + view.region.width() / 2,
                          point.y() - ay * view.region.height() + view.region.height() / 2);
    return setPlace(next, frame);
}

bool PictureZoom::panBy(QPointF paneDelta, const ZoomFrame &frame)
{
    if (!frame.isKnown() || !isZoomed())
        return false;
    const double scale = viewOf(m_place, frame).scale;
    ZoomPlace next = m_place;
    // Subtracted because the picture follows the pointer: dragging 96 pixels right at scale 1 on a
    // picture 1920 wide moves the middle 0.05 to the left.
    next.centre -= QPointF(paneDelta.x() / scale / frame.picture.width(), paneDelta.y() / scale / frame.picture.height());
    return setPlace(next, frame);
}

ShownPart PictureZoom::partIn(const ZoomFrame &frame) const
{
    if (!frame.isKnown())
        return {};
    const View view = viewOf(m_place, frame);
    return {view.region, QRectF(view.at, QSizeF(view.size))};
}

PictureRegion PictureZoom::regionIn(const ZoomFrame &frame) const
{
    if (!frame.isKnown() || !isZoomed())
        return {};
    const View view = viewOf(m_place, frame);
    return {view.region, view.size, view.scale <= kSmoothUpTo};
}

} // namespace players
