#pragma once

#include <QString>

namespace players {

// Which sockets an engine's process may open: local ones alone (the sound server, the window's
// socket), or network ones as well, for an engine that plays a stream from the network.
enum class SandboxNetwork { LocalOnly, Streams };

// Shuts an engine's process in, for the rest of its life, on all its threads: from now on it cannot
// run programs or start processes, open sockets other than those `network` allows, create, link,
// rename or remove files, or trace or signal other processes. A call it may not make fails with an
// error, so that libraries that try one go on without it. Returns why it could not, or an empty
// string.
QString enterSandbox(SandboxNetwork network);

} // namespace players
