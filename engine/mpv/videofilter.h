#pragma once

#include "engine/playbackengine.h"

#include <QByteArray>
#include <QSize>

namespace players {

// The stream's display rotation, clockwise, in quarter turns of 0, 90, 180 or 270 degrees; any
// other angle is taken to the nearest quarter turn, as phones only ever tag those.
int quarterTurnOf(long long degrees);

// mpv's video filter chain that turns a decoded picture into what a pane of this size shows at this
// scale: upright, shrunk or cropped to the pane, and already in the pane's pixel format, so that
// the render call only copies it. Empty where nothing needs doing.
//
// The picture is shrunk or cropped before it is turned, with the pane's sides swapped for a quarter
// turn: turning a small picture is cheap, and what comes out always fits the pane.
// pane: the picture area in device pixels; empty while the pane has no size, when only the turn is done.
// A region that is not whole replaces the scale: only that part of the picture is cropped out and
// scaled to the region's size, so that a picture looked at closely costs no more than a whole one.
QByteArray videoFilterFor(VideoScale scale, QSize pane, int rotationDegrees, const PictureRegion &region = {});

// The region of the stored picture, 0 to 1 across and down, that shows as this region of the
// upright picture once it is turned clockwise by the rotation.
QRectF storedRegionOf(const QRectF &upright, int rotationDegrees);

} // namespace players
