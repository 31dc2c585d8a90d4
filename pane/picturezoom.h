#pragma once

#include "engine/playbackengine.h"

#include <QPointF>
#include <QSize>

namespace players {

// Where a pane looks closely: how many times the picture is enlarged over its video size, and
// which point of the picture is at the middle, 0 to 1 across and down. Both are the picture's own
// terms, so panes of any size, showing pictures of any resolution, can share one place.
struct ZoomPlace {
    double factor = 1.0;
    QPointF centre{0.5, 0.5};

    friend bool operator==(const ZoomPlace &, const ZoomPlace &) = default;
};

// What a place is shown in.
struct ZoomFrame {
    QSize pane;        // the picture area, in device pixels
    QSize picture;     // the picture's own size, upright
    double base = 1.0; // device pixels to a picture pixel at the video size, not enlarged

    bool isKnown() const { return !pane.isEmpty() && !picture.isEmpty() && base > 0.0; }
};

// Which part of the picture a picture of the pane shows, and where in the pane, in device pixels.
struct ShownPart {
    QRectF region; // of the picture, 0 to 1 across and down
    QRectF rect;   // where that region is drawn

    bool isKnown() const { return !region.isEmpty() && !rect.isEmpty(); }
    friend bool operator==(const ShownPart &, const ShownPart &) = default;
};

// Device pixels to a picture pixel at each video size, in a pane of this size.
double baseScaleFor(VideoScale scale, QSize pane, QSize picture);

// A pane's zoom and pan. Every answer is worked out from the place and the frame it is shown in;
// the place is kept as the user left it, and kept inside the picture wherever it is shown.
class PictureZoom {
public:
    // At most this many device pixels to a picture pixel.
    static constexpr double kMostEnlarged = 16.0;
    // Beyond this many, each picture pixel shows as a sharp square.
    static constexpr double kSmoothUpTo = 4.0;
    // One notch of the wheel, or one + or -, enlarges by this much.
    static constexpr double kStep = 1.4142135623730951;

    const ZoomPlace &place() const { return m_place; }
    bool isZoomed() const { return m_place.factor > 1.0; }

    // True when it changed.
    bool setPlace(const ZoomPlace &place, const ZoomFrame &frame);
    bool reset() { return setPlace({}, {}); }
    // Enlarges by kStep to the power of steps (fewer than 0 to shrink), keeping the point of the
    // picture under this point of the pane (device pixels) where it is.
    bool zoomAt(QPointF panePoint, double steps, const ZoomFrame &frame);
    // Moves the picture with the pointer by this many device pixels.
    bool panBy(QPointF paneDelta, const ZoomFrame &frame);

    // What the engine is to show; whole while not enlarged or while the frame is not known.
    PictureRegion regionIn(const ZoomFrame &frame) const;
    // Where the picture shown for that region stands in the pane; not known while the frame is not.
    ShownPart partIn(const ZoomFrame &frame) const;
    // The point of the picture, 0 to 1, under this point of the pane (device pixels), within the picture.
    QPointF pictureAt(QPointF panePoint, const ZoomFrame &frame) const;

private:
    ZoomPlace m_place;
};

} // namespace players
