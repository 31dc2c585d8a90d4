/*
 * Makes a test picture with coloured landmarks and finds them again in an image. The source string
 * describes the picture to ffmpeg; a single pass over an image's pixels then gathers a box and a
 * mean position for each colour, and the orientation check compares those means.
 */
#include "support/mark.h"

#include <algorithm>

namespace testing {

namespace {

// The three tests exclude one another, and blended pixels between two colours may match none of
// them.
bool isRed(QRgb p) { return qRed(p) > 150 && qGreen(p) < 100 && qBlue(p) < 100; }
bool isGreen(QRgb p) { return qGreen(p) > 150 && qRed(p) < 100 && qBlue(p) < 100; }
bool isWhite(QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) > 200; }

} // namespace

QString markedSource(int width, int height, double seconds, int rate)
{
    // At 320x240 the red bar is 30 high, the green bar 40 wide, and the white box starts at 96,72.
    // The floor of 4 pixels keeps the box from vanishing in tiny pictures.
    return QStringLiteral("color=c=0x000080:s=%1x%2:r=%3:d=%4,"
                          "drawbox=x=0:y=0:w=iw:h=ih/8:c=red:t=fill,"
                          "drawbox=x=0:y=ih/8:w=iw/8:h=ih:c=0x00ff00:t=fill,"
                          "drawbox=x=iw*0.30:y=ih*0.30:w='max(4,iw*0.195)':h='max(4,ih*0.195)':c=white:t=fill")
        .arg(width)
        .arg(height)
        .arg(rate)
        .arg(seconds);
}

Seen look(const QImage &image)
{
    Seen seen;
    struct Sum {
        double x = 0, y = 0;
        qint64 n = 0;
        // A colour that was not found gets -1,-1, so check its box before using its centre.
        QPointF centre() const { return n ? QPointF(x / double(n), y / double(n)) : QPointF(-1, -1); }
    } red, green, white;
    for (int y = 0; y < image.height(); ++y) {
        // Lines are read as QRgb, so the image must be in a 32-bit format.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // The navy background counts as picture, its blue being 128, while black borders stay
            // out.
            if (std::max({qRed(p), qGreen(p), qBlue(p)}) > 40)
                seen.picture |= QRect(x, y, 1, 1);
            const auto add = [x, y](Sum &sum, QRect &box) {
                sum.x += x;
                sum.y += y;
                ++sum.n;
                box |= QRect(x, y, 1, 1);
            };
            if (isRed(p))
                add(red, seen.red);
            else if (isGreen(p))
                add(green, seen.green);
            else if (isWhite(p))
                add(white, seen.white);
        }
    }
    seen.redCentre = red.centre();
    seen.greenCentre = green.centre();
    seen.whiteCentre = white.centre();
    return seen;
}

QString describe(const QRect &r)
{
    return r.isEmpty() ? QStringLiteral("none") : QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

QString uprightFault(const Seen &seen)
{
    // White goes first because both bars are measured against its centre. A bar that is absent
    // altogether is not reported.
    if (seen.white.isEmpty())
        return QStringLiteral("no white square");
    const QPointF centre = QRectF(seen.picture).center();
    if (seen.whiteCentre.x() >= centre.x() || seen.whiteCentre.y() >= centre.y())
        return QStringLiteral("the white square is not up and left of the centre");
    if (!seen.red.isEmpty() && seen.redCentre.y() >= seen.whiteCentre.y())
        return QStringLiteral("the red bar is not above the square");
    if (!seen.green.isEmpty() && seen.greenCentre.x() >= seen.whiteCentre.x())
        return QStringLiteral("the green bar is not left of the square");
    return {};
}

} // namespace testing
