#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace app {

// Reads the system's fonts on a thread of its own while the application object and the window are
// made, so that the first text the window lays out does not wait for them. Made at the very start
// of main, after anything that changes the environment (the font configuration reads it) and before
// the application object: reading the font configuration takes about as long as making that object.
// Once the application exists, fillDatabase() lets the same thread go on to fill Qt's font database.
// wait() before the window is shown, and before anything changes the environment again; without
// fillDatabase() first, it waits for the configuration alone.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    void fillDatabase();
    void wait();

private:
    enum class Next { Wait, Fill, Stop };

    void run();

    std::mutex m_mutex;
    std::condition_variable m_changed;
    Next m_next = Next::Wait;
    std::thread m_thread;
};

} // namespace app
