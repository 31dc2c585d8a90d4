#pragma once

#include <memory>

class QThread;

namespace app {

// Reads the system's fonts into Qt's font database on a thread of its own while the window is built,
// so that the first text the window lays out does not wait for the font configuration to be read.
// Made once the application exists. wait() before the window is shown, and before anything changes
// the environment, which the font configuration reads.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    void wait();

private:
    std::unique_ptr<QThread> m_thread;
};

} // namespace app
