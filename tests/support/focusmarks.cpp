/*
 * Reads a coloured frame out of an image's pixels. The share of the colour is measured along the
 * four border lines of an area, then judged against a high or a low threshold. Shares from 0.1 to
 * 0.9 satisfy neither judgement, so one is not the negation of the other.
 */
#include "focusmarks.h"

#include <algorithm>
#include <cstdlib>

namespace testing {

std::array<double, 4> markedEdges(const QImage &image, QRect area, QColor mark)
{
    auto isMark = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::abs(c.red() - mark.red()) < 8 && std::abs(c.green() - mark.green()) < 8 &&
               std::abs(c.blue() - mark.blue()) < 8;
    };
    std::array<int, 4> marked{};
    for (int x = area.left(); x <= area.right(); ++x) {
        marked[0] += isMark(x, area.top());
        marked[1] += isMark(x, area.bottom());
    }
    for (int y = area.top(); y <= area.bottom(); ++y) {
        marked[2] += isMark(area.left(), y);
        marked[3] += isMark(area.right(), y);
    }
    // The area must not be empty, since its width and height divide here. Corner pixels count
    // towards two edges.
    return {double(marked[0]) / area.width(), double(marked[1]) / area.width(), double(marked[2]) / area.height(),
            double(marked[3]) / area.height()};
}

bool markedAllRound(const QImage &image, QRect area, QColor mark)
{
    const auto edges = markedEdges(image, area, mark);
    return *std::min_element(edges.begin(), edges.end()) > 0.9;
}

bool unmarked(const QImage &image, QRect area, QColor mark)
{
    const auto edges = markedEdges(image, area, mark);
    return *std::max_element(edges.begin(), edges.end()) < 0.1;
}

} // namespace testing
