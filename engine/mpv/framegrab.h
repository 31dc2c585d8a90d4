#pragma once

#include <QImage>
#include <QTimer>

#include <functional>

struct mpv_node;

namespace players {

class EventRoutes;
class FrameRenderer;
class MpvClient;

// Takes the frame shown whole, at the file's own resolution: the pane's filters hand mpv's video
// output a picture of the pane's size, so for one frame they are opened up (the picture shown
// stays as it was meanwhile), and mpv is asked for the frame once one has come through them, again
// until the frame it gives is of the file's own size, and then the pane's filters come back. The
// picture comes back in mpv's reply, on the engine's thread; nothing waits for it.
class FrameGrab {
public:
    // done: the picture, or a null one when none could be taken, and the time of its frame. mpv's
    // news of the video output and its answer come by the routes.
    using Done = std::function<void(const QImage &picture, double at)>;
    FrameGrab(MpvClient &client, EventRoutes &routes, FrameRenderer &renderer, Done done);

    // Asks for the frame of the picture of this size (its own, upright) shown at this time; a grab
    // under way already answers for this one too, with its own frame's time.
    void start(QSize picture, double at);
    // mpv's video output took pictures of a new shape: the opened filters' frames have come.
    void videoReconfigured();
    // A frame came and was handed back undrawn.
    void frameCame();
    // mpv's answer to the screenshot: a map of w, h, stride, format and data; nullptr on failure.
    void answered(const mpv_node *picture);
    // The file went, or the engine does: no picture to take.
    void cancel();

private:
    void ask();
    void finish(const QImage &picture);

    MpvClient &m_client;
    FrameRenderer &m_renderer;
    Done m_done;
    double m_at = 0.0; // the time of the frame being taken
    QTimer m_deadline; // a file that shows no new frame in time gives no picture
    QTimer m_again;    // a frame of the pane's filters was taken: another look a moment later
    bool m_underWay = false;
    bool m_reconfigured = false;
    bool m_frameCame = false;
    bool m_asked = false;
    bool m_late = false; // the deadline has passed
    QSize m_expected;
};

// The picture of mpv's screenshot-raw answer, copied; a null picture for anything else.
QImage pictureOfScreenshot(const mpv_node &answer);

} // namespace players
