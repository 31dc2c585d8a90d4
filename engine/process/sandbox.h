#pragma once

#include <QString>

namespace players {

// Shuts an engine's process in, for the rest of its life, on all its threads: from now on it cannot
// run programs or start processes, open sockets other than local ones (the sound server, the
// window's socket), create, link, rename or remove files, or trace or signal other processes. A call
// it may not make fails with an error, so that libraries that try one go on without it. Returns
// why it could not, or an empty string.
QString enterSandbox();

} // namespace players
