#pragma once

#include "mpvengine.h"
#include "playbackengine.h"
#include "settingsblock.h"

#include <functional>
#include <memory>

namespace players {

// Makes the engine of pane 1..4. Throws EngineError when it cannot.
using EngineFactory = std::function<std::unique_ptr<PlaybackEngine>(int paneNumber, const PaneSettings &settings)>;

inline EngineFactory mpvEngineFactory(EngineOptions extraOptions = {})
{
    return [extraOptions = std::move(extraOptions)](int, const PaneSettings &settings) {
        return std::make_unique<MpvEngine>(settings, extraOptions);
    };
}

} // namespace players
