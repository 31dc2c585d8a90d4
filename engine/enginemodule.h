#pragma once

#include "engine/enginefactory.h"

namespace players {

// The mpv engine is a module of its own, loaded once the window is on screen: the program does not
// link libmpv, whose many libraries took longer to load than the window takes to appear.

// The module's file name; it lies beside the program.
inline constexpr char kEngineModuleFile[] = "libfourplayers_mpv.so";
// The one function it exports: fills in the factory of the four panes' real engines.
inline constexpr char kEngineModuleEntry[] = "fourplayers_engine_factory";
using EngineModuleEntry = void (*)(EngineFactory &factory);

} // namespace players
