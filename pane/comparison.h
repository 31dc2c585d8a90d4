#pragma once

#include <QImage>

namespace players {

// How a pane shows another pane's picture inside its own.
enum class CompareMode {
    Off,
    Wipe,       // its own picture left of a line, the other's right of it
    Difference, // how far the two pictures differ, light on black
};

// The difference of two pictures, channel by channel, times the gain and at most white; the
// second is scaled to the first's size when the two differ. Null when either is.
QImage differenceOf(const QImage &picture, const QImage &other, int gain);

} // namespace players
