/*
 * Turns the engine's signals into event values and such values back into signals, so that one
 * engine can answer for another. The constructor ties each signal except reported() to a relay,
 * which fills in from the cached members what the signal doesn't carry. report() goes the other
 * way: it stores an event's fields through the setters, whose signals run the same relays, so
 * reported() goes out here too. Members must therefore be stored before the signal that has them
 * read. describe() and carriedOn() keep no state: one writes a command as text, the other works
 * out a position between two reports.
 */
#include "engine/playbackengine.h"

#include <algorithm>
#include <cmath>

namespace players {

namespace {

// Joins one lambda per event type into a single visitor for std::visit; an event type that no
// lambda accepts fails to compile. Without a deduction guide, naming no template arguments relies
// on C++20.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

// The empty text is what makes describe() leave out the space after the name.
QString text(NoArgument)
{
    return QString();
}
QString text(const QString &value)
{
    return value;
}
// Six significant digits at most, as QString::number gives by default: 1234.5678 reads 1234.57.
QString text(double value)
{
    return QString::number(value);
}
QString text(int value)
{
    return QString::number(value);
}
QString text(bool value)
{
    return value ? QStringLiteral("on") : QStringLiteral("off");
}
QString text(QSize value)
{
    return QStringLiteral("%1x%2").arg(value.width()).arg(value.height());
}
QString text(const PictureRegion &value)
{
    if (value.isWhole())
        return QStringLiteral("whole");
    const QRectF &r = value.region;
    // A region at 0.25,0.25 of 0.5 by 0.5 with size 640 by 360 reads "0.250,0.250 0.500x0.500 at
    // 640x360", with " sharp" added when smooth is off.
    return QStringLiteral("%1,%2 %3x%4 at %5x%6%7")
        .arg(r.x(), 0, 'f', 3)
        .arg(r.y(), 0, 'f', 3)
        .arg(r.width(), 0, 'f', 3)
        .arg(r.height(), 0, 'f', 3)
        .arg(value.size.width())
        .arg(value.size.height())
        .arg(value.smooth ? QString() : QStringLiteral(" sharp"));
}
QString text(VideoScale value)
{
    switch (value) {
    case VideoScale::Fit:
        return QStringLiteral("fit");
    case VideoScale::Half:
        return QStringLiteral("half");
    case VideoScale::Original:
        return QStringLiteral("original");
    case VideoScale::Double:
        return QStringLiteral("double");
    }
    // Reached only by a value outside the cases above; describe() then gives the name alone.
    return QString();
}

} // namespace

QString describe(const EngineCommand &command)
{
    return std::visit(
        [](const auto &call) {
            using Call = std::decay_t<decltype(call)>;
            // Decided at compile time, so that the other branch, which needs a name and an
            // argument, is never built for the empty command.
            if constexpr (std::is_same_v<Call, std::monostate>) {
                return QString();
            } else {
                const QString argument = text(call.argument);
                return argument.isEmpty() ? QString::fromLatin1(Call::name)
                                          : QString::fromLatin1(Call::name) + QLatin1Char(' ') + argument;
            }
        },
        command);
}

double carriedOn(double told, std::optional<double> toldAt, double rate, double now)
{
    // Standing still, or with no time known for the report, there is nothing to add.
    if (rate == 0.0 || !toldAt)
        return told;
    // The clamp keeps a clock reading before the report from moving the position back, and a long
    // silence from carrying it on without end. Told 10 at time 100 with rate 2, it gives 10.5 at
    // 100.25, if the cap is no shorter than that quarter second.
    return told + std::clamp(now - *toldAt, 0.0, kLongestCarryOn) * rate;
}

PlaybackEngine::PlaybackEngine(QObject *parent) : QObject(parent)
{
    // Every signal again as one value, from what the getters answer as it goes out.
    connect(this, &PlaybackEngine::stateChanged, this,
            [this](PlaybackState state) { emit reported(reports::StateChanged{state, m_fileName}); });
    connect(this, &PlaybackEngine::positionChanged, this,
            [this](double seconds) { emit reported(reports::PositionChanged{seconds}); });
    connect(this, &PlaybackEngine::durationChanged, this,
            [this](double seconds) { emit reported(reports::DurationChanged{seconds}); });
    // The signal has no arguments, so the region must already be stored when it is emitted; the
    // picture itself is not in the event.
    connect(this, &PlaybackEngine::frameChanged, this, [this] { emit reported(reports::FrameChanged{m_shownRegion}); });
    connect(this, &PlaybackEngine::failed, this,
            [this](const QString &reason) { emit reported(reports::Failed{reason, m_fileName, m_playerLost}); });
    connect(this, &PlaybackEngine::noticed, this, [this](const QString &text) { emit reported(reports::Noticed{text}); });
    connect(this, &PlaybackEngine::readyToStart, this, [this] { emit reported(reports::ReadyToStart{}); });
    connect(this, &PlaybackEngine::settled, this, [this] { emit reported(reports::Settled{}); });
    connect(this, &PlaybackEngine::tracksChanged, this, [this] {
        emit reported(reports::TracksChanged{m_hasVideo, m_subtitleTracks, m_subtitleTrack, m_hasCoverArt, m_pictureSize});
    });
    connect(this, &PlaybackEngine::scanChanged, this, [this](double factor) { emit reported(reports::ScanChanged{factor}); });
    connect(this, &PlaybackEngine::frameGrabbed, this,
            [this](const QImage &picture, double seconds) { emit reported(reports::FrameGrabbed{picture, seconds}); });
}

// A state, duration or scan factor equal to the cached one sends no signal, while a repeated
// position, track list or failure goes out again.
void PlaybackEngine::report(const EngineEvent &event)
{
    std::visit(Overloaded{
                   [this](const reports::StateChanged &e) {
                       // Stored ahead of setState(), whose signal has the relay read the name. For
                       // a failed state only the name is taken here: fail() later sets the state
                       // together with its reason, so listeners never see Failed with an old
                       // reason.
                       setFileName(e.fileName);
                       // A failure comes with its reason, in Failed, just after.
                       if (e.state != PlaybackState::Failed)
                           setState(e.state);
                   },
                   [this](const reports::PositionChanged &e) { setPosition(e.seconds); },
                   [this](const reports::DurationChanged &e) { setDuration(e.seconds); },
                   [this](const reports::FrameChanged &e) {
                       setShownRegion(e.shownRegion);
                       emit frameChanged();
                   },
                   [this](const reports::Failed &e) {
                       setFileName(e.fileName);
                       fail(e.reason, e.playerLost);
                   },
                   [this](const reports::Noticed &e) { emit noticed(e.text); },
                   [this](const reports::ReadyToStart &) { emit readyToStart(); },
                   [this](const reports::Settled &) { emit settled(); },
                   [this](const reports::TracksChanged &e) {
                       // Setting the size emits nothing by itself; it goes out with the
                       // tracksChanged() that setTracks() emits next.
                       setPictureSize(e.pictureSize);
                       setTracks(e.hasVideo, e.subtitles, e.shownSubtitle, e.hasCoverArt);
                   },
                   [this](const reports::ScanChanged &e) { setScanFactor(e.factor); },
                   [this](const reports::FrameGrabbed &e) { emit frameGrabbed(e.picture, e.seconds); },
               },
               event);
}

} // namespace players
