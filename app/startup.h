#pragma once

#include "engine/enginefactory.h"

class QApplication;

namespace app {

// Builds and shows the window, then runs the event loop. A window that cannot be built is reported
// in a message box and gives exit status 1; the window is then never shown.
int run(QApplication &application, const players::EngineFactory &engines);

} // namespace app
