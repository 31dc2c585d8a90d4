#pragma once

namespace players {

// The engine's program, beside the window's: each pane's engine runs in a process of it.
inline constexpr char kEngineProgramFile[] = "fourplayers-engine";

} // namespace players
