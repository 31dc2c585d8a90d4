#pragma once

#include "engine/playbackengine.h"
#include "settings/settingsblock.h"

#include <functional>
#include <memory>
#include <stdexcept>

namespace players {

// Raised when an engine cannot be created; its pane shows the reason, and the program stays up.
class EngineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Makes the engine of pane 1..4. Throws EngineError when it cannot.
using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>(int paneNumber, const PaneSettings &settings)>;

} // namespace players
