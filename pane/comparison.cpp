/*
 * Brings both images to one size and one 32-bit format, then walks them row by row and writes the
 * amplified absolute difference of each colour channel.
 */
#include "pane/comparison.h"

#include <algorithm>
#include <cstdlib>

namespace players {

QImage differenceOf(const QImage &picture, const QImage &other, int gain)
{
    if (picture.isNull() || other.isNull())
        return {};
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    const QImage b = (other.size() == a.size() ? other : other.scaled(a.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation))
                         .convertToFormat(QImage::Format_RGB32);
    QImage out(a.size(), QImage::Format_RGB32);
    const int times = std::max(1, gain);
    // A difference of 40 at gain 8 makes 320, held to 255. Without the cap qRgb would keep only
    // the low eight bits, 64, and a large difference would look dark.
    const auto channel = [times](int x, int y) { return std::min(255, std::abs(x - y) * times); };
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        auto *po = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < a.width(); ++x)
            po[x] = qRgb(channel(qRed(pa[x]), qRed(pb[x])), channel(qGreen(pa[x]), qGreen(pb[x])),
                         channel(qBlue(pa[x]), qBlue(pb[x])));
    }
    return out;
}

} // namespace players
