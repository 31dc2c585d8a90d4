#pragma once

class QWidget;

namespace app {

// Asks the window manager to leave the window out of the taskbar. Call before the window is shown.
void keepOffTaskbar(QWidget &window);

} // namespace app
