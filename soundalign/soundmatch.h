#pragma once

#include "soundalign/sounddecoder.h"

#include <array>

namespace players::soundalign {

// How one clip's sound lines up with another's: the other plays the sound the reference plays at
// time r at its own time  r + offset + (scale - 1) * (r - at).
struct SoundMatch {
    enum class Verdict {
        Found,   // one clear best place
        Unclear, // no place matches well, or more than one matches about as well
        NoSound, // one of the two is silent there
    };
    Verdict verdict = Verdict::NoSound;
    double offset = 0.0; // seconds, at the reference's time `at`
    double scale = 1.0;  // how much faster the other's clock runs for the same sound
    double correlation = 0.0; // of the sound's outlines at the best place, -1 to 1
    double clearness = 0.0;   // the best place's correlation less the next best one's apart from it
};

// The clocks a clip made for another frame rate runs at against the one it was made from: none,
// 25/24 and 24/25 (film and PAL), 1001/1000 and 1000/1001 (30 and 30000/1001).
inline constexpr std::array<double, 5> kScales{1.0, 25.0 / 24.0, 24.0 / 25.0, 1001.0 / 1000.0, 1000.0 / 1001.0};

// A match counts as clear when its outlines correlate at least this well...
inline constexpr double kClearCorrelation = 0.45;
// ...and at least this much better than the next best place more than kApartSeconds away: sound
// that repeats itself (a beat, a hum) matches in more than one place, and none of them is sure.
inline constexpr double kClearMargin = 0.1;
inline constexpr double kApartSeconds = 0.25;
// The two stretches compared overlap by at least this much of the shorter one.
inline constexpr double kLeastOverlap = 0.5;

// Whether a span is loud enough anywhere to be matched (above -80 dB, RMS).
bool holdsSound(const SoundSpan &span);

// Finds where `other` plays the sound `reference` plays, around the reference's time `at`: a coarse
// search of the sound's outlines (10 ms steps) over every overlap and clock in kScales, then the
// outlines in 1 ms steps near the best place, then the samples themselves when they agree. Both
// spans at one rate. Pure: no state, no threads.
SoundMatch matchSound(const SoundSpan &reference, double at, const SoundSpan &other);

} // namespace players::soundalign
