#pragma once

#include "soundalign/soundmatch.h"

#include <QString>

#include <vector>

namespace players::soundalign {

// The sound compared: up to this much round each pane's place, read at this rate.
inline constexpr double kWindowSeconds = 30.0;
inline constexpr int kSampleRate = 8000;

// A pane's file and where it stands in it.
struct AlignSource {
    int number = 0;
    QString path;
    double at = 0.0;       // seconds: the pane's place now
    double duration = 0.0; // seconds; 0 when not known
};

struct AlignResult {
    int number = 0;
    SoundMatch match; // NoSound when the other's sound could not be read there
};

struct AlignOutcome {
    bool referenceHasSound = false;
    std::vector<AlignResult> results; // one for each other pane, in the order given
};

// The window of sound read round a place: kWindowSeconds long where the file allows, centred on
// the place unless that runs past an end. Returns its start.
double windowStart(double at, double duration);

// Reads each pane's sound round its place and finds where each other pane plays the reference's
// sound. Touches no Qt object: it runs on a worker thread.
AlignOutcome alignBySound(const AlignSource &reference, const std::vector<AlignSource> &others);

} // namespace players::soundalign
