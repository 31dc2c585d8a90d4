#pragma once

#include "engine/enginefactory.h"

class QApplication;
class QString;

namespace app {

// Builds and shows the window, then runs the event loop. A window that cannot be built is reported
// in a message box and gives exit status 1; the window is then never shown. A pane whose engine
// cannot be made shows why, and the program runs on.
int run(QApplication &application, const players::EngineFactory &engines);

// As above, with each pane's engine in a process of the engine's program at this absolute path,
// started once the window has painted: the program's own start.
int run(QApplication &application, const QString &engineProgram);

} // namespace app
