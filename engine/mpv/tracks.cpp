/*
 * Turns mpv's track-list node, an array with one map per track, into plain values for the pane and
 * for the choice of a decoder. Fields are looked up by key with member(), and the small readers
 * after it take a missing key or another format as empty, false or nothing, so a track that lacks
 * a field still counts. tracksOf() takes its rotation and size from rotationOf() and
 * pictureSizeOf(), which both pick their track through chosenVideo(), so the two describe the same
 * picture.
 */
#include "engine/mpv/tracks.h"
#include "engine/mpv/videofilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace players {

namespace {

// A value of an mpv map node by its key, or nullptr.
const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    // The pointer returned points into the node's own list, so it must not outlive the node.
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

QString textOf(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_STRING ? QString::fromUtf8(node->u.string) : QString();
}

bool flagOf(const mpv_node *node)
{
    return node && node->format == MPV_FORMAT_FLAG && node->u.flag != 0;
}

// Nothing, rather than 0, for a missing value: callers must tell an untagged field from a real
// zero.
std::optional<std::int64_t> integerOf(const mpv_node *node)
{
    if (node && node->format == MPV_FORMAT_INT64)
        return node->u.int64;
    return std::nullopt;
}

bool isList(const mpv_node &tracks)
{
    return tracks.format == MPV_FORMAT_NODE_ARRAY;
}

} // namespace

std::optional<TrackSummary> tracksOf(const mpv_node &tracks)
{
    if (!isList(tracks))
        return std::nullopt;
    TrackSummary summary;
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node &track = tracks.u.list->values[i];
        const QString type = textOf(member(track, "type"));
        // Cover art has the type "video" too, so its flag is tested first; otherwise a song with a
        // cover would count as a video.
        if (type == QLatin1String("video") && flagOf(member(track, "albumart")))
            summary.coverArt = true;
        else if (type == QLatin1String("video"))
            summary.video = true;
        const std::optional<std::int64_t> id = integerOf(member(track, "id"));
        // A subtitle without an id is left out, as the id is what a selection is made by.
        if (type != QLatin1String("sub") || !id)
            continue;
        SubtitleTrack sub;
        sub.id = int(*id);
        sub.title = textOf(member(track, "title"));
        sub.language = textOf(member(track, "lang"));
        sub.external = flagOf(member(track, "external"));
        if (flagOf(member(track, "selected")))
            summary.shownSubtitle = sub.id;
        summary.subtitles << sub;
    }
    summary.rotation = rotationOf(tracks);
    summary.pictureSize = pictureSizeOf(tracks);
    return summary;
}

VideoDemand videoDemandOf(const mpv_node &tracks)
{
    if (!isList(tracks))
        return {};
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node &track = tracks.u.list->values[i];
        // Unlike chosenVideo(), this passes over cover art and does not look at which track is
        // selected.
        if (textOf(member(track, "type")) != QLatin1String("video") || flagOf(member(track, "albumart")))
            continue;
        VideoDemand demand;
        if (const mpv_node *codec = member(track, "codec"); codec && codec->format == MPV_FORMAT_STRING)
            demand.codec = codec->u.string;
        // Clamped while still 64 bits wide, so that the narrowing to int cannot overflow: 70000
        // becomes 65536, and -5 becomes 0.
        if (const auto width = integerOf(member(track, "demux-w")))
            demand.width = int(std::clamp<std::int64_t>(*width, 0, 1 << 16));
        if (const auto height = integerOf(member(track, "demux-h")))
            demand.height = int(std::clamp<std::int64_t>(*height, 0, 1 << 16));
        if (const mpv_node *fps = member(track, "demux-fps"); fps && fps->format == MPV_FORMAT_DOUBLE)
            demand.framesPerSecond = std::clamp(fps->u.double_, 0.0, 1000.0);
        return demand;
    }
    return {};
}

namespace {

// The video track that plays or, before one is chosen, the first; nullptr when there is none.
const mpv_node *chosenVideo(const mpv_node &tracks)
{
    if (!isList(tracks))
        return nullptr;
    const mpv_node *chosen = nullptr;
    for (int i = 0; i < tracks.u.list->num; ++i) {
        const mpv_node &track = tracks.u.list->values[i];
        if (textOf(member(track, "type")) != QLatin1String("video"))
            continue;
        const bool selected = flagOf(member(track, "selected"));
        // The first video track stands in until a selected one turns up, which replaces it and
        // ends the search. Cover art counts here as well.
        if (!chosen || selected)
            chosen = &track;
        if (selected)
            break;
    }
    return chosen;
}

} // namespace

int rotationOf(const mpv_node &tracks)
{
    const mpv_node *chosen = chosenVideo(tracks);
    const std::optional<std::int64_t> rotation = chosen ? integerOf(member(*chosen, "demux-rotation")) : std::nullopt;
    // A tag of -90 comes out as 270, and a missing one as 0.
    return rotation ? quarterTurnOf(*rotation) : 0;
}

QSize pictureSizeOf(const mpv_node &tracks)
{
    const mpv_node *chosen = chosenVideo(tracks);
    if (!chosen)
        return {};
    const std::optional<std::int64_t> width = integerOf(member(*chosen, "demux-w"));
    const std::optional<std::int64_t> height = integerOf(member(*chosen, "demux-h"));
    if (!width || !height || *width <= 0 || *height <= 0 || *width > (1 << 16) || *height > (1 << 16))
        return {};
    // Pixels that are not square (anamorphic video) are shown at the display's shape: widened
    // where they are wide, made taller where they are narrow, as mpv shows them.
    int shownWidth = int(*width), shownHeight = int(*height);
    if (const mpv_node *par = member(*chosen, "demux-par"); par && par->format == MPV_FORMAT_DOUBLE) {
        // 720x576 at an aspect of 1.5 becomes 1080x576, and at 0.5 it becomes 720x1152. An aspect
        // of 1, one beyond sixteenfold either way, or one that is not finite leaves the size
        // alone.
        const double aspect = par->u.double_;
        if (std::isfinite(aspect) && aspect > 1.0 && aspect <= 16.0)
            shownWidth = int(std::clamp(std::lround(*width * aspect), 1L, long(1 << 16)));
        else if (std::isfinite(aspect) && aspect < 1.0 && aspect >= 1.0 / 16.0)
            shownHeight = int(std::clamp(std::lround(*height / aspect), 1L, long(1 << 16)));
    }
    // The sides are swapped last, because the pixel aspect belongs to the stored picture:
    // 1440x1080 at 4/3 is first widened to 1920x1080, then shown as 1080x1920 after a quarter
    // turn.
    const int rotation = rotationOf(tracks);
    const bool sideways = rotation == 90 || rotation == 270;
    return sideways ? QSize(shownHeight, shownWidth) : QSize(shownWidth, shownHeight);
}

} // namespace players
