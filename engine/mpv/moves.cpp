#include "engine/mpv/moves.h"
#include "engine/mpv/client.h"
#include "engine/mpv/eventroutes.h"

#include <algorithm>
#include <utility>

namespace players {

namespace {

// mpv's exact seek takes the first frame that begins this little before its target, or after it.
constexpr double kExactSeekSlack = 0.0055;

} // namespace

double frameSeekTarget(double seconds, double framesPerSecond)
{
    const double before = framesPerSecond > 0 ? 1.0 / framesPerSecond - kExactSeekSlack : 0.0;
    return std::max(0.0, seconds - std::max(0.0, before));
}

double nextFrameSeekTarget(double shown)
{
    return shown + kExactSeekSlack;
}

std::optional<double> stepMended(double from, double at, bool forward, double framesPerSecond)
{
    if (!(framesPerSecond > 0))
        return std::nullopt;
    const double frame = 1.0 / framesPerSecond;
    // On: past the next frame (one that did not move is at the end, where there is none to go to).
    if (forward)
        return at > from + 1.5 * frame ? std::optional<double>(nextFrameSeekTarget(from)) : std::nullopt;
    // Back: anywhere but the frame before, where there is one.
    if (from < 0.5 * frame || (at <= from - 0.5 * frame && at >= from - 1.5 * frame))
        return std::nullopt;
    return frameSeekTarget(from - frame, framesPerSecond);
}

Moves::Moves(MpvClient &client, EventRoutes &routes, std::function<void()> moving,
             std::function<void(std::optional<double>)> settled)
    : m_client(client), m_moving(std::move(moving)), m_settled(std::move(settled)),
      m_deadline([this] { readTime(m_tracker.timedOut()); }), m_tracker(m_deadline)
{
    // A seek mpv refused moves nothing: nothing to wait for.
    routes.onAnswer(Reply::Move, [this](const Answer &answer) { answered(answer.refused()); });
    // mpv has shown the frame of its last seek: its time is read, and then the picture has settled.
    routes.on(EventRoutes::Happening::PlaybackRestarted, [this] { restarted(); });
    for (const Reply kind : {Reply::SettleTime, Reply::StepTime})
        routes.onTold(kind, [this](const Told &told) { timeRead(told.tag(), told.real()); });
}

void Moves::seek(std::initializer_list<const char *> args)
{
    m_moving();
    m_tracker.seekSent();
    m_client.command(args, {Reply::Move});
}

void Moves::seek(double to, const char *flags)
{
    const QByteArray target = QByteArray::number(to, 'g', 10);
    seek({"seek", target.constData(), flags});
}

void Moves::stepForward(double from)
{
    m_tracker.stepForwardSent(from);
    m_client.command({"frame-step"});
}

void Moves::answered(bool refused)
{
    readTime(m_tracker.seekAnswered(refused));
}

void Moves::restarted()
{
    readTime(m_tracker.restarted());
}

void Moves::frameDrawn()
{
    // During a step forward, the frame drawn may be the step's: its time tells.
    if (m_tracker.frameDrawn())
        m_client.read("time-pos", MPV_FORMAT_DOUBLE, {Reply::StepTime, m_tracker.number()});
}

// The time of the frame shown, read once a move is over: the picture settles when it comes.
void Moves::readTime(bool due)
{
    if (due)
        m_client.read("time-pos", MPV_FORMAT_DOUBLE, {Reply::SettleTime, m_tracker.number()});
}

void Moves::timeRead(const ReplyTag &tag, std::optional<double> at)
{
    if (tag.kind == Reply::SettleTime && m_tracker.timeRead(tag.move))
        m_settled(at);
    else if (tag.kind == Reply::StepTime && at && m_tracker.stepTimeRead(tag.move, *at))
        m_settled(at);
}

} // namespace players
