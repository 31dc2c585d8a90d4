#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

// The mark that tells a test picture's orientation: a red bar along its top, a green bar down its
// left, and a white square up and left of its centre, on navy. Whatever shows the picture, the
// mark tells whether it is upright, where its edges are, and where its colours landed.
namespace testing {

// The mark, upright, as an ffmpeg source of that size; `seconds` long at `rate` frames a second.
QString markedSource(int width, int height, double seconds = 1.0, int rate = 10);

// Where the colours of the mark lie in a pane's picture.
struct Seen {
    QRect picture; // all that is not black
    QRect red, green, white;
    QPointF redCentre, greenCentre, whiteCentre;
};

Seen look(const QImage &image);

// The mark reads upright: the white square up and left of the picture's centre, the red bar above
// it and the green bar left of it. Empty when it does; else what is wrong.
QString uprightFault(const Seen &seen);

// "WxH at X,Y", or "none".
QString describe(const QRect &r);

} // namespace testing
