/*
 * Measures a striped pattern along one pixel row by noting where its blue channel crosses half
 * strength.
 */
#include "support/grid.h"

#include <QList>

namespace testing {

double cellWidth(const QImage &image, int y)
{
    QList<int> turns;
    bool blue = qBlue(image.pixel(0, y)) > 128;
    for (int x = 1; x < image.width(); ++x) {
        const bool now = qBlue(image.pixel(x, y)) > 128;
        if (now != blue)
            turns << x;
        blue = now;
    }
    // Partial cells at both ends drop out: turns at 10, 30 and 50 give 40 / 2 = 20.
    return turns.size() < 2 ? 0.0 : double(turns.last() - turns.first()) / double(turns.size() - 1);
}

} // namespace testing
