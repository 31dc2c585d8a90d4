#pragma once

#include <QByteArray>
#include <QSize>

#include <map>

namespace players {

// What a video stream asks of its decoder, as the container tells it before decoding starts.
struct VideoDemand {
    int width = 0;
    int height = 0;
    double framesPerSecond = 0.0;
    QByteArray codec; // the decoder's short name, e.g. "h264", "hevc"
};

// Decoder threads one stream wants: one while a single thread keeps up with room to spare, more
// for larger, faster or costlier streams.
int decoderThreadsWanted(const VideoDemand &demand);

// Whether the decoder leaves out its loop filter (deblocking): when it gets fewer threads than the
// stream wants, so that it falls behind, and the picture is shown at a quarter of its size or less,
// where the filter's work cannot be seen. It saves a good part of each frame's decoding, where the
// decoder would otherwise drop whole frames.
bool skipsLoopFilter(const VideoDemand &demand, int threads, QSize shown);

// How an H.264 decoder that gets fewer threads than its stream wants keeps near its sound. Encoders
// often follow a keyframe with a run of B-frames and then use P-frames alone, each referring to the
// last: the frames nothing refers to, all that mpv's decoder leaves out by default when the picture
// falls behind, are then too few, and the picture falls further behind for as long as it plays
// (four 4K60 panes on 4 cores: over a second after 10 s). Such a decoder leaves out every B-frame
// when behind, and decodes a few frames ahead on a thread of its own, so that it goes on decoding
// while mpv's playback thread shrinks, times and hands over the last frame, instead of waiting for
// it. HEVC's decoder finds enough frames to leave out, and lost frames with either.

// Frames the decoder may decode ahead of the picture, or 0 to decode on mpv's playback thread as
// each frame is wanted. Each frame ahead is a whole picture held in memory.
int framesDecodedAhead(const VideoDemand &demand, int threads);

// Which frames the decoder may leave out when the picture falls behind its sound (mpv's
// vd-lavc-framedrop): "nonref", those nothing refers to, or "bidir", every B-frame.
QByteArray framesDroppedWhenLate(const VideoDemand &demand, int threads);

// Decoder threads for the cores there are, shared out among the panes of one window that hold a file. A pane that is still
// opening counts as wanting all it may get, so that four panes opened together share fairly. Two
// threads to a core, or one where the panes that want more than one have a core each or less.
class DecoderThreadShare {
public:
    explicit DecoderThreadShare(int cores);

    // The pane is opening a file whose demand is not known yet.
    void opening(const void *pane);
    // The pane's stream wants this many threads; returns how many it gets.
    int choose(const void *pane, int wanted);
    // The pane holds no file any more.
    void leave(const void *pane);

    int cores() const { return m_cores; }

private:
    int m_cores;
    std::map<const void *, int> m_wanted; // 0: not known yet
};

} // namespace players
