#pragma once

#include <QRect>
#include <QSize>

#include <array>
#include <cmath>

namespace app {

// Sizes in the window are given in twips, 1/1440 inch.
constexpr int kTwipsPerInch = 1440;

inline int twipsToPixels(int twips, double dotsPerInch)
{
    return int(std::lround(twips * dotsPerInch / kTwipsPerInch));
}

struct TwipsRect {
    int left, top, width, height;
};

// The client area below the menu bar.
constexpr int kClientWidthTwips = 8970;
constexpr int kClientHeightTwips = 7725;

// Panes 1..4: top left, top right, bottom left, bottom right. The grid is deliberately not
// symmetric: pane 4 stands 120 twips further right than pane 2.
constexpr std::array<TwipsRect, 4> kPaneRects = {{
    {120, 120, 4215, 3735},
    {4440, 120, 4215, 3735},
    {120, 3960, 4215, 3735},
    {4560, 3960, 4215, 3735},
}};

// The label lies beneath panes 1 and 2; only the strip between them can ever show.
constexpr TwipsRect kLabelRect = {120, 120, 7695, 2895};

// Right and bottom edges convert on their own, so that neighbouring rectangles meet exactly at
// any resolution.
inline QRect toPixels(const TwipsRect &r, double dpiX, double dpiY)
{
    const int left = twipsToPixels(r.left, dpiX);
    const int top = twipsToPixels(r.top, dpiY);
    return QRect(left, top, twipsToPixels(r.left + r.width, dpiX) - left,
                 twipsToPixels(r.top + r.height, dpiY) - top);
}

inline QSize clientSize(double dpiX, double dpiY)
{
    return QSize(twipsToPixels(kClientWidthTwips, dpiX), twipsToPixels(kClientHeightTwips, dpiY));
}

} // namespace app
