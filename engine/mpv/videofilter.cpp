#include "engine/mpv/videofilter.h"

#include <cstdlib>

namespace players {

int quarterTurnOf(long long degrees)
{
    const long long turned = ((degrees % 360) + 360) % 360;
    return int((turned + 45) / 90 % 4) * 90;
}

namespace {

QByteArray number(int value)
{
    return QByteArray::number(value);
}

// The filters that turn a picture clockwise by the rotation.
QByteArray turnFor(int rotation)
{
    switch (rotation) {
    case 90:
        return "transpose=clock";
    case 180:
        return "hflip,vflip";
    case 270:
        return "transpose=cclock";
    default:
        return {};
    }
}

QByteArray fraction(double value)
{
    return QByteArray::number(value, 'f', 6);
}

} // namespace

QRectF storedRegionOf(const QRectF &upright, int rotationDegrees)
{
    const double x = upright.x(), y = upright.y(), w = upright.width(), h = upright.height();
    switch (quarterTurnOf(rotationDegrees)) {
    case 90: // the stored picture's left edge shows at the top
        return {y, 1.0 - x - w, h, w};
    case 180:
        return {1.0 - x - w, 1.0 - y - h, w, h};
    case 270: // its left edge shows at the bottom
        return {1.0 - y - h, x, h, w};
    default:
        return upright;
    }
}

QByteArray videoFilterFor(VideoScale scale, QSize pane, int rotationDegrees, const PictureRegion &region)
{
    const int rotation = quarterTurnOf(rotationDegrees);
    QList<QByteArray> filters;
    if (!pane.isEmpty() && !region.isWhole()) {
        // Only the region is scaled, to exactly the size it is shown at (setsar: square pixels,
        // so that the renderer copies it as it is). Magnified a lot, each pixel is a square. The
        // region is small, so the plain bilinear scaler costs little; the fast one enlarges a
        // cropped RGB picture askew.
        const bool sideways = rotation == 90 || rotation == 270;
        const QSize size = sideways ? region.size.transposed() : region.size;
        const QRectF stored = storedRegionOf(region.region, rotation);
        filters << "crop=w=iw*" + fraction(stored.width()) + ":h=ih*" + fraction(stored.height()) + ":x=iw*" +
                       fraction(stored.x()) + ":y=ih*" + fraction(stored.y()) + ":exact=1";
        filters << "scale=w=" + number(size.width()) + ":h=" + number(size.height()) +
                       (region.smooth ? ":flags=bilinear" : ":flags=neighbor");
        filters << "setsar=1";
    } else if (!pane.isEmpty()) {
        // Before a quarter turn, the picture's width becomes the pane's height.
        const bool sideways = rotation == 90 || rotation == 270;
        const int width = sideways ? pane.height() : pane.width();
        const int height = sideways ? pane.width() : pane.height();
        if (scale == VideoScale::Fit) {
            filters << "scale=w=" + number(width) + ":h=" + number(height) +
                           ":force_original_aspect_ratio=decrease:flags=fast_bilinear";
        } else {
            // Crop first to what the pane can show at that scale, so that nothing is scaled in vain;
            // at 200 % the doubled crop may be a pixel more than the pane, and is cut to it.
            const int factor = scale == VideoScale::Half ? 2 : 1;
            const int divisor = scale == VideoScale::Double ? 2 : 1;
            const auto crop = [&filters](int w, int h) {
                // Exact: by default a 4:2:0 picture is cropped to even sizes, a pixel short of an odd pane.
                filters << "crop=w='min(iw," + number(w) + ")':h='min(ih," + number(h) + ")':exact=1";
            };
            crop((width * factor + divisor - 1) / divisor, (height * factor + divisor - 1) / divisor);
            if (scale == VideoScale::Half) {
                filters << "scale=w='max(1,trunc(iw/2))':h='max(1,trunc(ih/2))':flags=fast_bilinear";
            } else if (scale == VideoScale::Double) {
                filters << "scale=w=iw*2:h=ih*2:flags=fast_bilinear";
                crop(width, height);
            }
        }
    }
    if (const QByteArray turn = turnFor(rotation); !turn.isEmpty())
        filters << turn;
    if (filters.isEmpty())
        return {};
    // mpv's software renderer leaves the last column of a 4:2:0 picture of odd width unconverted:
    // the picture is converted here, where every size is handled, and the renderer only copies it.
    if (!pane.isEmpty())
        filters << "format=bgr0";
    return "lavfi=[" + filters.join(',') + "]";
}

} // namespace players
