#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>

// What the session's sound server plays into its null sink ("out"), recorded from its monitor
// from start() on, to tell when sound came.
class SoundWatch {
public:
    ~SoundWatch();
    // False when no sound server answers.
    bool start();
    // Takes what has come so far; call often (the recording fills a pipe).
    void take();
    // Milliseconds from start() to the first 50 ms of sound above this level (root mean square,
    // 0..1); -1 when none has come.
    qint64 firstSoundMs(double level) const;
    // The level over the last quarter of a second recorded.
    double recentLevel() const;

private:
    static constexpr int kRate = 48000;
    static constexpr int kBytesPerSecond = kRate * 2 * 2; // 16-bit stereo
    QProcess m_record;
    QByteArray m_sound;
};
