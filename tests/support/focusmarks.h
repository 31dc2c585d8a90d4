#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <array>

// The keyboard's focus mark as a user sees it: a frame in the mark's colour round a pane or a
// control, read from pixels (a widget's grab or a screenshot).
namespace testing {

// The share of each outermost line of the area (top, bottom, left, right) in the mark's colour.
std::array<double, 4> markedEdges(const QImage &image, QRect area, QColor mark);
// A mark runs all round the area, to its outermost pixels.
bool markedAllRound(const QImage &image, QRect area, QColor mark);
// No side of the area shows the mark.
bool unmarked(const QImage &image, QRect area, QColor mark);

} // namespace testing
