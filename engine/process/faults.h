#pragma once

#include <cstdint>

namespace players {

// Faults a test build can plant in an engine's process, to see that they cost its pane alone, and
// what its sandbox refuses. A build without FOURPLAYERS_FAULT_DOOR has no way to plant one.
enum class Fault : std::uint8_t {
    Abort = 1,
    Segfault,
    Hang,     // the engine's thread stops for ever
    Allocate, // allocates without end
    RunProgram,
    OpenNetworkSocket,
    CreateFile,
};

// The exit status of an engine's process that ran out of memory.
inline constexpr int kOutOfMemoryStatus = 3;

} // namespace players
