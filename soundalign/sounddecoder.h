#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace players::soundalign {

// A stretch of a file's sound, as one channel of float samples at a fixed rate.
struct SoundSpan {
    int rate = 0;
    double start = 0.0; // the file's time of samples[0], in seconds, as the pane counts it
    std::vector<float> samples;

    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0.0; }
};

// Reads the sound of the file's first sound track from `from` for `length` seconds (or to its end),
// mixed down to one channel and resampled to `rate`. Times are the pane's: 0 is where the file
// begins. The file is opened as a plain file and read through our own reads only: nothing in it
// may open another file or a stream. Empty (no value) when it holds no sound that can be decoded
// there; `why` then says so.
std::optional<SoundSpan> decodeSound(const QString &path, double from, double length, int rate,
                                     QString *why = nullptr);

} // namespace players::soundalign
