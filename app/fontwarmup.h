#pragma once

#include <memory>
#include <thread>

class QThread;

namespace app {

// Reads the system's fonts on threads of their own while the application object and the window are
// made, so that the first text the window lays out does not wait for them. Made at the start of
// main, before the application object and after anything of ours that changes the environment:
// reading the font configuration, most of the time this takes, starts at once where it can, with the
// locale already set as the application object sets it. Once the application exists,
// fillDatabase() waits for that reading to end (call it before the locale changes) and fills Qt's
// font database from it. wait() before the window is shown, and before anything changes the
// environment again.
class FontWarmUp final {
public:
    FontWarmUp();
    ~FontWarmUp();
    FontWarmUp(const FontWarmUp &) = delete;
    FontWarmUp &operator=(const FontWarmUp &) = delete;

    void fillDatabase();
    void wait();

private:
    std::thread m_configuration;
    std::unique_ptr<QThread> m_database;
};

} // namespace app
