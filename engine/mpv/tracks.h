#pragma once

#include "engine/decoderthreads.h"
#include "engine/playbackengine.h"

#include <mpv/client.h>

#include <QList>
#include <QSize>

#include <optional>

namespace players {

// What a file's track list (mpv's "track-list" node) tells the pane.
struct TrackSummary {
    bool video = false;    // a moving picture, or a still picture opened for itself
    bool coverArt = false; // a still picture that goes with the sound: such a file is heard, not watched
    QList<SubtitleTrack> subtitles;
    int shownSubtitle = 0; // the id of the subtitle shown, 0 for none
    int rotation = 0;      // see rotationOf()
    QSize pictureSize;     // see pictureSizeOf()
};

// The summary of a track list; nothing when the node is not a list.
std::optional<TrackSummary> tracksOf(const mpv_node &tracks);

// The first video track that is a moving picture, as the container describes it, for choosing
// its decoder; an empty demand where there is none.
VideoDemand videoDemandOf(const mpv_node &tracks);

// The display rotation, clockwise in quarter turns, of the video track that plays (or, before
// one is chosen, the first), as the container tags it: phones store a portrait video turned, with
// a quarter turn to show it.
int rotationOf(const mpv_node &tracks);

// The size of the picture of that track as it is shown: upright (a quarter turn swaps its sides),
// and of square pixels (a picture of wide pixels is widened, of narrow ones made taller); empty when
// the container does not say.
QSize pictureSizeOf(const mpv_node &tracks);

} // namespace players
