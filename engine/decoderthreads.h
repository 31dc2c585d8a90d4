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
