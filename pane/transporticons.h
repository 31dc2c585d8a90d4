#pragma once

#include <QColor>
#include <QIcon>

namespace players {

enum class TransportIcon { Play, Pause, Stop, SkipBack, Rewind, FastForward, SkipForward, Volume, Muted };

// The control bar's icons, drawn here rather than looked up, so that no icon theme is searched while
// the window is built. Drawn afresh at each size and pixel ratio, so they stay sharp on scaled
// screens; the disabled form is faded, so that a button that cannot be used is plainly told from one
// that can.
QIcon transportIcon(TransportIcon which, QColor ink, QColor disabledInk);

} // namespace players
