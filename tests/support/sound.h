#pragma once

#include "engine/mpvoptions.h"

#include <QList>
#include <QString>

#include <atomic>
#include <thread>

namespace testing {

// The samples of a WAV file, 16-bit or float, interleaved, on a scale of -1 to 1.
struct Pcm {
    int channels = 0;
    int rate = 0;
    QList<double> samples;
    qsizetype frames() const { return channels ? samples.size() / channels : 0; }
};

// An engine's sound, written to a WAV file of 16-bit samples instead of played.
players::EngineOptions soundToWav(const QString &path);

// An engine's sound written to a WAV file as a sound card would take it, a little at a time: mpv
// writes into a pipe of a few milliseconds of sound that is emptied into the file at about four
// times the sound's own pace. mpv then waits for its output and tells the time it plays at as it
// goes, where to a file alone it writes as fast as the machine goes, and tells the time of a looped
// file only as each pass begins. The file grows only while sound goes out. The engine must go
// before this does.
class PacedWav {
public:
    explicit PacedWav(const QString &path);
    ~PacedWav();
    PacedWav(const PacedWav &) = delete;
    PacedWav &operator=(const PacedWav &) = delete;

    // The engine's options that send its sound here.
    players::EngineOptions options() const;

private:
    void drain();

    QString m_path;
    QString m_pipe;
    std::atomic<bool> m_done{false};
    std::thread m_reader;
};

// The samples of a WAV file; or, given a byte offset, at most `bytes` of its samples from there on, read
// to the end of what was written whatever the header says: an output not held to time can write
// gigabytes, and its header's length lags behind.
Pcm readWav(const QString &path, qint64 fromByte = 0, qint64 bytes = -1);

// RMS level, in dB relative to full scale, of the frames from `from` to `to`.
double levelDb(const Pcm &pcm, qsizetype from, qsizetype to);

// RMS level, in dB relative to full scale, of 16-bit or float PCM in a WAV file, skipping the first
// and last quarter second; or of only its last seconds, less the last quarter second.
double wavLevelDb(const QString &path, double lastSeconds = 0.0);

} // namespace testing
