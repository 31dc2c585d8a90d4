#include "engine/mpv/framerenderer.h"
#include "engine/enginefactory.h"
#include "engine/mpv/client.h"
#include "engine/mpv/eventroutes.h"
#include "engine/mpv/videofilter.h"
#include "engine/mpvoptions.h"

#include <mpv/render.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace players {

namespace {

// Frames mpv holds on their way from the filters to the renderer while it plays: its own next
// frames and the one queued in the video output.
constexpr int kFramesQueuedPastFilters = 2;

} // namespace

void FrameRenderer::BufferDeleter::operator()(uchar *buffer) const
{
    std::free(buffer);
}

FrameRenderer::FrameRenderer(MpvClient &client, EventRoutes &routes, QObject *context, std::function<void()> frameDue)
    : m_client(client), m_context(context), m_frameDue(std::move(frameDue))
{
    routes.onAnswer(Reply::Filters, [this](const Answer &answer) { filtersTaken(answer.tag.move); });
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (int err = mpv_render_context_create(&m_render, m_client.handle(), params); err < 0) {
        m_render = nullptr;
        throw EngineError(QStringLiteral("the video renderer could not be created: %1")
                              .arg(QString::fromUtf8(mpv_error_string(err)))
                              .toStdString());
    }
    // Called on mpv's threads: only post to ours, and only once until the post is handled.
    mpv_render_context_set_update_callback(
        m_render,
        [](void *self) {
            auto *renderer = static_cast<FrameRenderer *>(self);
            if (!renderer->m_wakeupPosted.exchange(true))
                QMetaObject::invokeMethod(
                    renderer->m_context,
                    [renderer] {
                        renderer->m_wakeupPosted.store(false);
                        renderer->m_frameDue();
                    },
                    Qt::QueuedConnection);
        },
        this);
}

FrameRenderer::~FrameRenderer()
{
    stopWakeups();
    if (m_render)
        mpv_render_context_free(m_render);
}

void FrameRenderer::stopWakeups()
{
    if (m_render)
        mpv_render_context_set_update_callback(m_render, nullptr, nullptr);
}

bool FrameRenderer::resize(QSize devicePixels)
{
    if (devicePixels == m_size)
        return false;
    m_size = devicePixels;
    if (devicePixels.isEmpty()) {
        m_picture = QImage();
        m_buffer.reset();
        applyFilters();
        return true;
    }
    // mpv's software renderer takes its fast path with 64-byte aligned rows.
    const qsizetype stride = (qsizetype(devicePixels.width()) * 4 + 63) / 64 * 64;
    const std::size_t bytes = std::size_t(stride) * std::size_t(devicePixels.height());
    m_buffer.reset(static_cast<uchar *>(std::aligned_alloc(64, (bytes + 63) / 64 * 64)));
    if (!m_buffer)
        throw std::bad_alloc();
    std::memset(m_buffer.get(), 0, bytes);
    m_picture = QImage(m_buffer.get(), devicePixels.width(), devicePixels.height(), stride, QImage::Format_RGB32);
    applyFilters();
    return true;
}

bool FrameRenderer::blank()
{
    if (m_picture.isNull())
        return false;
    m_picture.fill(Qt::black);
    return true;
}

bool FrameRenderer::frameWaiting()
{
    return m_render && (mpv_render_context_update(m_render) & MPV_RENDER_UPDATE_FRAME);
}

bool FrameRenderer::draw(bool skip, bool paused)
{
    if (m_picture.isNull())
        return false;
    // A redraw of the frame shown (an option that touches the video changed, say) is of the filters
    // that frame came through, not of filters taken since.
    mpv_render_frame_info next{};
    mpv_render_param ask[] = {{MPV_RENDER_PARAM_NEXT_FRAME_INFO, &next}, {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool fresh = mpv_render_context_get_info(m_render, ask[0]) >= 0 &&
                       (next.flags & MPV_RENDER_FRAME_INFO_PRESENT) &&
                       !(next.flags & (MPV_RENDER_FRAME_INFO_REDRAW | MPV_RENDER_FRAME_INFO_REPEAT));
    int size[2] = {m_picture.width(), m_picture.height()};
    std::size_t stride = std::size_t(m_picture.bytesPerLine());
    char format[] = "bgr0"; // QImage::Format_RGB32 on little-endian
    // Never sleep in mpv until the frame's display time: the other panes' frames would wait on it.
    int blockForTargetTime = 0;
    int skipRendering = skip || m_fullResolution ? 1 : 0;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},
        {MPV_RENDER_PARAM_SW_FORMAT, format},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_buffer.get()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &blockForTargetTime},
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skipRendering},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_render, params) < 0 || skip || m_fullResolution)
        return false;
    ++m_framesDrawn;
    // Frames drawn once mpv took the filters are of them; until then they may still be of the last.
    // Playing, the frames that had come through the filters before mpv took new ones still come
    // first; paused, mpv decodes the frame shown again for the new filters, and drops them.
    if (fresh && m_filtersTaken == m_filtersSet && (paused || ++m_drawnSinceFiltersTaken > kFramesQueuedPastFilters)) {
        m_drawnRegion = m_region;
        m_shownSinceFilters = true;
    }
    if (m_frozen)
        m_drawnWhileFrozen = true;
    return true;
}

// mpv's video output waits up to 200 ms for each frame it hands over to be rendered, and cannot be
// shut down while it waits; once the pane is closing nothing renders, so a playing pane took 200 ms
// or more to close.
void FrameRenderer::closeVideoOutput(std::chrono::milliseconds longest)
{
    m_client.observe("vo-configured", MPV_FORMAT_FLAG, {Reply::VideoOutput});
    m_client.command({"stop"});
    int skip = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < longest.count()) {
        if (frameWaiting())
            mpv_render_context_render(m_render, params);
        const mpv_event &event = m_client.waitEvent(0.005);
        // mpv waits for every hook it hands us: each must be answered, whatever else happens.
        if (event.event_id == MPV_EVENT_HOOK)
            m_client.continueHook(static_cast<const mpv_event_hook *>(event.data)->id);
        if (event.event_id == MPV_EVENT_PROPERTY_CHANGE && ReplyTag::of(event.reply_userdata).kind == Reply::VideoOutput) {
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            if (property->format != MPV_FORMAT_FLAG || *static_cast<const int *>(property->data) == 0)
                return;
        }
    }
}

bool FrameRenderer::freeze(bool frozen)
{
    if (frozen == m_frozen)
        return false;
    m_frozen = frozen;
    if (frozen) {
        m_frozenPicture = m_picture.copy();
        m_frozenRegion = m_drawnRegion;
        m_drawnWhileFrozen = false;
        return false;
    }
    m_frozenPicture = QImage();
    return std::exchange(m_drawnWhileFrozen, false);
}

void FrameRenderer::setScale(VideoScale scale)
{
    m_scale = scale;
    applyFilters();
}

void FrameRenderer::setRotation(int degrees)
{
    if (std::exchange(m_rotation, degrees) != degrees)
        applyFilters();
}

void FrameRenderer::setRegion(const PictureRegion &region)
{
    if (region == m_region)
        return;
    m_region = region;
    applyFilters();
}

void FrameRenderer::filtersTaken(std::uint64_t setting)
{
    m_filtersTaken = std::max(m_filtersTaken, setting);
}

bool FrameRenderer::filtersChangedLately() const
{
    // mpv may decode the frame shown again for each of several settings in a row.
    constexpr qint64 kRefreshesWithinMs = 500;
    return m_filtersTaken != m_filtersSet || !m_shownSinceFilters ||
           (m_sinceFilters.isValid() && m_sinceFilters.elapsed() < kRefreshesWithinMs);
}

void FrameRenderer::setFullResolution(bool on)
{
    if (std::exchange(m_fullResolution, on) != on)
        applyFilters();
}

void FrameRenderer::setShrinkInFilters(bool on)
{
    m_shrinkInFilters = on;
    applyFilters();
}

// Shrinking a 4K picture to a pane costs more than decoding it. Done in the filter chain, it runs
// on each engine's playback thread, and the render call on this thread only copies a picture of
// the pane's size: the filters give exactly what the pane shows, so the renderer scales nothing.
// A turned picture is always turned there: mpv's software renderer cannot turn one.
void FrameRenderer::applyFilters()
{
    const bool filtered = m_shrinkInFilters && !m_size.isEmpty() && !m_fullResolution;
    const bool enlarged = filtered && !m_region.isWhole();
    const QByteArray filters = videoFilterFor(m_scale, filtered ? m_size : QSize(), m_rotation,
                                              enlarged ? m_region : PictureRegion{});
    if (filters != m_filters) {
        m_filters = filters;
        const QByteArray graphs = filterGraphsOnOneThread(m_filters);
        m_client.setString("vf", graphs.constData(), {Reply::Filters, ++m_filtersSet});
        m_shownSinceFilters = false;
        m_drawnSinceFiltersTaken = 0;
        m_sinceFilters.start();
    } else if (m_filtersTaken == m_filtersSet) {
        // The filters of the picture drawn already show it (a region that is not used, say).
        m_drawnRegion = m_region;
    }
    // An enlarged region comes at the size it is shown: copied, never scaled again.
    m_client.setFlag("video-unscaled", !m_fullResolution && (m_scale != VideoScale::Fit || enlarged));
    double zoom = 0.0; // log2 of the scale
    if (!filtered && !m_fullResolution && m_scale == VideoScale::Half)
        zoom = -1.0;
    else if (!filtered && !m_fullResolution && m_scale == VideoScale::Double)
        zoom = 1.0;
    m_client.setDouble("video-zoom", zoom);
}

} // namespace players
