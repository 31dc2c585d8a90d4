#pragma once

#include "engine/playbackengine.h"

#include <QByteArray>
#include <QImage>
#include <QElapsedTimer>
#include <QSize>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

struct mpv_render_context;

namespace players {

class EventRoutes;
class MpvClient;

// mpv's software renderer drawing into a picture of the pane's size, and the filter chain that
// hands it that picture ready to copy. Every call happens on the client's thread; mpv's own
// threads only post a wake-up there, and frameDue is then called.
class FrameRenderer {
public:
    // Throws EngineError when mpv's renderer cannot be made.
    FrameRenderer(MpvClient &client, EventRoutes &routes, QObject *context, std::function<void()> frameDue);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer &) = delete;
    FrameRenderer &operator=(const FrameRenderer &) = delete;

    // No more wake-ups: before the owner goes.
    void stopWakeups();

    // What the pane shows: the picture drawn last, or the one kept while the picture is frozen.
    const QImage &shown() const { return m_frozen ? m_frozenPicture : m_picture; }
    // The picture drawn last, and the region it shows, frozen or not.
    const QImage &drawn() const { return m_picture; }
    const PictureRegion &drawnRegion() const { return m_drawnRegion; }
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize size() const { return m_size; }
    // Frames drawn since the renderer was made.
    std::uint64_t framesDrawn() const { return m_framesDrawn; }

    // A picture of this size in device pixels, black; none while empty. False when it had that size.
    // Not while frozen.
    bool resize(QSize devicePixels);
    // Black, so that nothing of the last file shows as the next one's. False when there is no picture.
    bool blank();
    // Whether mpv has a new frame, once a wake-up has come.
    bool frameWaiting();
    // Takes mpv's frame, drawn into the picture or, with skip, handed back undrawn. True when drawn.
    // Paused: mpv was last told to pause.
    bool draw(bool skip, bool paused);
    // Stops playback and waits, for at most `longest`, until mpv's video output has gone, handing
    // every frame back undrawn meanwhile: for a closing engine, with nothing else to do.
    void closeVideoOutput(std::chrono::milliseconds longest);

    // The picture shown stays as it is while frozen; frames drawn meanwhile show once it thaws.
    // Returns true when frames were drawn meanwhile, and the picture shown has changed.
    bool freeze(bool frozen);
    bool isFrozen() const { return m_frozen; }

    // The filter chain: at this scale, turned by this rotation, and where the picture is shrunk.
    void setScale(VideoScale scale);
    void setRotation(int degrees);
    void setShrinkInFilters(bool on);
    // A part of the picture enlarged in place of the whole, see PictureRegion.
    void setRegion(const PictureRegion &region);
    // The region the picture shown shows: the one set, once a frame of the filters for it is drawn.
    const PictureRegion &shownRegion() const { return m_frozen ? m_frozenRegion : m_drawnRegion; }
    // mpv took this setting of the filters (see Reply::Filters): frames drawn from now on are of it.
    void filtersTaken(std::uint64_t setting);
    // New filters were set a moment ago, or their frame has not been drawn yet: paused, mpv may
    // still be decoding the frame shown again for them.
    bool filtersChangedLately() const;
    // While on, the filters leave the picture at its own resolution, only turned upright, and the
    // frames that come are handed back undrawn: the picture shown stays as it was. For taking the
    // frame whole, once.
    void setFullResolution(bool on);
    bool isFullResolution() const { return m_fullResolution; }

private:
    struct BufferDeleter {
        void operator()(uchar *buffer) const;
    };

    void applyFilters();

    MpvClient &m_client;
    mpv_render_context *m_render = nullptr;
    std::atomic_bool m_wakeupPosted = false;
    QObject *m_context;
    std::function<void()> m_frameDue;

    QSize m_size;
    std::unique_ptr<uchar, BufferDeleter> m_buffer;
    QImage m_picture;
    std::uint64_t m_framesDrawn = 0;
    bool m_frozen = false;
    bool m_drawnWhileFrozen = false;
    QImage m_frozenPicture;

    VideoScale m_scale = VideoScale::Fit;
    bool m_shrinkInFilters = true;
    PictureRegion m_region;
    bool m_fullResolution = false;
    int m_rotation = 0;   // the playing video's display rotation, clockwise
    QByteArray m_filters; // the vf last set
    std::uint64_t m_filtersSet = 0;   // which setting of the vf was made last
    std::uint64_t m_filtersTaken = 0; // and which mpv has taken
    bool m_shownSinceFilters = true;  // a frame of the filters set last has been drawn
    QElapsedTimer m_sinceFilters;     // since the filters were set last
    int m_drawnSinceFiltersTaken = 0; // new frames drawn since mpv took the filters set last
    PictureRegion m_drawnRegion;      // the region of the picture drawn last
    PictureRegion m_frozenRegion;
};

} // namespace players
