#pragma once

#include "app/mainwindow.h"
#include "pane/playerpane.h"
#include "pane.h"
#include "recordingengine.h"

#include <optional>

namespace testing {

// The main window with a recording engine behind each of its four panes.
struct RecordedWindow {
    explicit RecordedWindow(std::optional<QPointF> dotsPerInch = std::nullopt)
        : window(recordingEngineFactory(log), dotsPerInch)
    {
    }

    // Shows the window and waits until it can be drawn on.
    [[nodiscard]] bool shown();
    RecordingEngine &engine(int pane) const { return static_cast<RecordingEngine &>(window.pane(pane).engine()); }

    CallLog log; // made before the window, whose engines write to it
    app::MainWindow window;
};

// The recording engine behind a pane of a RecordedWindow.
inline RecordingEngine &fake(players::PlayerPane &pane)
{
    return static_cast<RecordingEngine &>(pane.engine());
}

} // namespace testing
