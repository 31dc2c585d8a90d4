#include "engine/mpv/framegrab.h"
#include "engine/mpv/client.h"
#include "engine/mpv/eventroutes.h"
#include "engine/mpv/framerenderer.h"

#include <cstring>
#include <optional>

namespace players {

namespace {

constexpr int kGrabDeadlineMs = 2000;
// How soon a frame that was still of the pane's filters is asked for again.
constexpr int kAgainMs = 25;

const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (std::strcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

std::optional<std::int64_t> integerOf(const mpv_node *node)
{
    if (!node || node->format != MPV_FORMAT_INT64)
        return std::nullopt;
    return node->u.int64;
}

} // namespace

QImage pictureOfScreenshot(const mpv_node &answer)
{
    // A size not given is no size.
    const std::int64_t width = integerOf(member(answer, "w")).value_or(0);
    const std::int64_t height = integerOf(member(answer, "h")).value_or(0);
    const std::int64_t stride = integerOf(member(answer, "stride")).value_or(0);
    const mpv_node *format = member(answer, "format");
    const mpv_node *data = member(answer, "data");
    if (width <= 0 || height <= 0 || width > (1 << 16) || height > (1 << 16) || stride < width * 4 || !format ||
        format->format != MPV_FORMAT_STRING || std::strcmp(format->u.string, "bgr0") != 0 || !data ||
        data->format != MPV_FORMAT_BYTE_ARRAY || data->u.ba->size < std::size_t(stride * height))
        return {};
    // bgr0 is QImage::Format_RGB32 on little-endian; the copy owns its pixels.
    const QImage view(static_cast<const uchar *>(data->u.ba->data), int(width), int(height), qsizetype(stride),
                      QImage::Format_RGB32);
    return view.copy();
}

FrameGrab::FrameGrab(MpvClient &client, EventRoutes &routes, FrameRenderer &renderer, Done done)
    : m_client(client), m_renderer(renderer), m_done(std::move(done))
{
    routes.on(EventRoutes::Happening::VideoReconfigured, [this] { videoReconfigured(); });
    routes.onAnswer(Reply::Screenshot, [this](const Answer &answer) { answered(answer.result); });
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kGrabDeadlineMs);
    m_again.setSingleShot(true);
    m_again.setInterval(kAgainMs);
    QObject::connect(&m_again, &QTimer::timeout, [this] {
        if (m_underWay && !m_asked)
            ask();
    });
    QObject::connect(&m_deadline, &QTimer::timeout, [this] {
        // Asked once more, late; whatever it gives then is the answer.
        m_late = true;
        if (!m_asked)
            ask();
        else
            finish({});
    });
}

void FrameGrab::start(QSize picture, double at)
{
    if (m_underWay)
        return;
    m_underWay = true;
    m_at = at;
    m_expected = picture;
    m_reconfigured = false;
    m_frameCame = false;
    m_asked = false;
    m_late = false;
    m_renderer.setFullResolution(true);
    m_deadline.start();
}

// A frame may be handed over before or after the news of its shape: it is asked for once both came.
void FrameGrab::videoReconfigured()
{
    if (!m_underWay || m_asked)
        return;
    m_reconfigured = true;
    if (m_frameCame)
        ask();
}

void FrameGrab::frameCame()
{
    if (!m_underWay || m_asked)
        return;
    m_frameCame = true;
    if (m_reconfigured)
        ask();
}

void FrameGrab::ask()
{
    m_asked = true;
    m_client.command({"screenshot-raw", "video"}, {Reply::Screenshot});
}

// The news of a new shape and a frame may both have been of an earlier change of the pane's
// filters, still on its way: a picture of another size than the file's is of the pane's filters,
// and mpv is asked again a moment later, until the deadline. (A picture of non-square pixels is
// widened or narrowed to its shape, so one side is enough.)
void FrameGrab::answered(const mpv_node *picture)
{
    if (!m_underWay || !m_asked)
        return;
    const QImage taken = picture ? pictureOfScreenshot(*picture) : QImage();
    const bool whole = m_expected.isEmpty() || taken.isNull() || taken.width() == m_expected.width() ||
                       taken.height() == m_expected.height();
    if (!whole && !m_late) {
        m_asked = false;
        m_again.start();
        return;
    }
    finish(whole ? taken : QImage());
}

void FrameGrab::cancel()
{
    if (m_underWay)
        finish({});
}

void FrameGrab::finish(const QImage &picture)
{
    m_deadline.stop();
    m_again.stop();
    m_underWay = false;
    m_renderer.setFullResolution(false);
    m_done(picture, m_at);
}

} // namespace players
