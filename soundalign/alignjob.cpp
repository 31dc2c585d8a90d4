/*
 * Reads the reference's window of sound once, then matches each other source's window against it
 * in turn.
 */
#include "soundalign/alignjob.h"

#include "soundalign/soundreading.h"

#include <algorithm>

namespace players::soundalign {

namespace {

std::optional<SoundSpan> readAround(const AlignSource &source)
{
    return readSound(source.path, windowStart(source.at, source.duration), kWindowSeconds, kSampleRate);
}

} // namespace

double windowStart(double at, double duration)
{
    double start = at - kWindowSeconds / 2.0;
    // At 100 s of a 110 s file, 85 is pulled back to 80; an unknown length skips this.
    if (duration > 0.0)
        start = std::min(start, duration - kWindowSeconds);
    // Clamped last, since a 20 s file gives -10 above.
    return std::max(start, 0.0);
}

AlignOutcome alignBySound(const AlignSource &reference, const std::vector<AlignSource> &others)
{
    AlignOutcome outcome;
    const std::optional<SoundSpan> heard = readAround(reference);
    outcome.referenceHasSound = heard && holdsSound(*heard);
    for (const AlignSource &other : others) {
        AlignResult result{other.number, {}};
        if (outcome.referenceHasSound) {
            if (const std::optional<SoundSpan> sound = readAround(other))
                result.match = matchSound(*heard, reference.at, *sound);
        }
        // Pushed even without a match, because SoundAligner::apply pairs results with its sources
        // by index.
        outcome.results.push_back(result);
    }
    return outcome;
}

} // namespace players::soundalign
