#pragma once

#include <QImage>

// The grid clip read from pixels: red grows across it and green down, and its blue cells take
// turns along each row and column.
namespace testing {

// The mean width, in the image's pixels, of the grid's cells along row y, from where its blue
// turns; 0 with fewer than two turns.
double cellWidth(const QImage &image, int y);

} // namespace testing
