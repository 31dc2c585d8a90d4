#pragma once

#include "engine/mpv/decoderhook.h"

#include <QByteArray>

#include <cstdint>

namespace players {

// How playback keeps time, as mpv last reported it, and how the decoder was set up for the file
// last opened: what benchmarks read of an engine.
struct PlaybackTiming {
    double avSyncSeconds = 0.0;     // audio ahead of video
    std::int64_t decoderDrops = 0;  // frames the decoder skipped to catch up
    std::int64_t outputDrops = 0;   // decoded frames never handed over for rendering
    int decoderThreads = 1;         // chosen for the file last opened
    bool loopFilterSkipped = false; // for the file last opened, see skipsLoopFilter()
    int framesDecodedAhead = 0;     // for the file last opened, see framesDecodedAhead()
    QByteArray framesDroppedWhenLate = "nonref"; // for the file last opened, see framesDroppedWhenLate()

    void decoderChosen(const DecoderSetup &setup)
    {
        decoderThreads = setup.threads;
        loopFilterSkipped = setup.loopFilterSkipped;
        framesDecodedAhead = setup.framesDecodedAhead;
        framesDroppedWhenLate = setup.framesDroppedWhenLate;
    }
};

} // namespace players
