/*
 * Converts between seconds, frame numbers and the text shown or typed for them, and works out
 * speed steps and loop spans. Typed text goes through parseTime() to a frame and on to
 * timeOfFrame(), which lands just inside that frame; formatTime() goes from seconds to a frame to
 * text. Both count a second's frames with firstFrameOfSecond(), so they number them alike. The
 * functions keep no state but compiled patterns.
 */
#include "pane/frametime.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace players::frametime {

namespace {

// Frame times in a container are rounded to its time base: a millisecond in the coarsest.
constexpr double kFrameTimeSlack = 0.001;
// Where a pane is sent for a frame: this far after it begins.
constexpr double kFrameLanding = 0.002;

// NaN fails the first test and infinity the second, so a rate that passes can be divided by.
bool knownRate(double framesPerSecond)
{
    return framesPerSecond > 0 && std::isfinite(framesPerSecond);
}

// The first frame that begins in that whole second.
long long firstFrameOfSecond(long long second, double framesPerSecond)
{
    // At 30000/1001, second 1 falls at 29.97 frames, so its first frame is 30. The 1e-6 stops a
    // whole product that comes out a hair too large from being rounded up a frame.
    return (long long)std::ceil(double(second) * framesPerSecond - 1e-6);
}

QString clock(double seconds)
{
    const long long total = std::max(0LL, (long long)seconds);
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    return h > 0 ? QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(s, 2, 10, QLatin1Char('0'))
                 : QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

} // namespace

long long frameAt(double seconds, double framesPerSecond)
{
    if (!knownRate(framesPerSecond))
        return -1;
    if (!(seconds > 0))
        return 0;
    // At 25 fps, 0.0395 s is taken as 0.0405 s, or 1.01 frames: frame 1, though that begins at
    // 0.040 s.
    return (long long)std::floor((seconds + kFrameTimeSlack) * framesPerSecond);
}

// The rate must be known here; parseTime() tests it first. Frame 1 at 25 fps gives 0.042 s. Above
// 125 fps the quarter frame is the smaller: 0.00125 s at 200 fps.
double timeOfFrame(long long frame, double framesPerSecond)
{
    return double(std::max(0LL, frame)) / framesPerSecond + std::min(kFrameLanding, 0.25 / framesPerSecond);
}

QString formatTime(double seconds, double framesPerSecond, TimeFormat format)
{
    if (format == TimeFormat::Clock || !knownRate(framesPerSecond))
        return clock(seconds);
    const long long frame = frameAt(seconds, framesPerSecond);
    if (format == TimeFormat::FrameNumber)
        return QString::number(frame);
    // The whole second the frame begins in, and the frame's place among that second's frames.
    long long second = (long long)std::floor(double(frame) / framesPerSecond + 1e-9);
    // The division only estimates the second. These loops settle it by the rule parseTime() counts
    // with, so the place within the second cannot come out below 0.
    while (second > 0 && firstFrameOfSecond(second, framesPerSecond) > frame)
        --second;
    while (firstFrameOfSecond(second + 1, framesPerSecond) <= frame)
        ++second;
    const long long within = frame - firstFrameOfSecond(second, framesPerSecond);
    const int digits = framesPerSecond > 100 ? 3 : 2;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(second / 3600)
        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'))
        .arg(within, digits, 10, QLatin1Char('0'));
}

std::optional<double> parseTime(const QString &typed, double framesPerSecond)
{
    const QString text = typed.trimmed();
    const bool rateKnown = knownRate(framesPerSecond);
    // A time in seconds lands on the frame that shows then.
    auto atSeconds = [&](double seconds) -> std::optional<double> {
        if (!std::isfinite(seconds) || seconds < 0)
            return std::nullopt;
        return rateKnown ? timeOfFrame(frameAt(seconds, framesPerSecond), framesPerSecond) : seconds;
    };

    static const QRegularExpression frameNumber(QStringLiteral("^\\d{1,9}$"));
    if (frameNumber.match(text).hasMatch()) {
        if (!rateKnown)
            return std::nullopt;
        return timeOfFrame(text.toLongLong(), framesPerSecond);
    }
    static const QRegularExpression seconds(QStringLiteral("^(\\d{1,9}(?:\\.\\d*)?|\\.\\d+)\\s*(s?)$"));
    if (const QRegularExpressionMatch match = seconds.match(text); match.hasMatch()) {
        // Digits alone are a frame number (above); digits and an "s" or a point are seconds.
        return atSeconds(match.captured(1).toDouble());
    }
    static const QRegularExpression clock(QStringLiteral("^(?:(\\d{1,6}):)?(\\d{1,2}):(\\d{2})(?:\\.(\\d{1,3}))?$"));
    const QRegularExpressionMatch match = clock.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool hours = !match.captured(1).isEmpty();
    const long long h = match.captured(1).toLongLong();
    const long long m = match.captured(2).toLongLong();
    const long long s = match.captured(3).toLongLong();
    if (s >= 60 || (hours && m >= 60))
        return std::nullopt;
    const long long second = h * 3600 + m * 60 + s;
    if (match.captured(4).isEmpty())
        return atSeconds(double(second));
    if (!rateKnown)
        return std::nullopt;
    // The digits are a count, not a decimal fraction: 1:23.5 is frame 5 of second 83, as 1:23.05
    // is.
    const long long within = match.captured(4).toLongLong();
    const long long first = firstFrameOfSecond(second, framesPerSecond);
    // Seconds can differ in their number of frames: at 30000/1001, second 33 holds frames 990 to
    // 1018, so .28 is its last and .29 is refused.
    if (within >= firstFrameOfSecond(second + 1, framesPerSecond) - first)
        return std::nullopt;
    return timeOfFrame(first + within, framesPerSecond);
}

double stepSpeed(double now, int steps)
{
    // Where `now` stands in the list: on a speed of it, or between two.
    auto at = std::lower_bound(kSpeeds.begin(), kSpeeds.end(), now - 1e-9);
    // From 1.1 this points at 1.25: one step up must stay there, one step down goes to 1.0. Above
    // 2.0 it is past the end, and the clamp below brings it back.
    qsizetype index = at - kSpeeds.begin();
    const bool onOne = at != kSpeeds.end() && std::abs(*at - now) < 1e-9;
    if (steps == 0)
        return now;
    if (!onOne && steps > 0)
        --steps; // the next one up is the first step
    index = std::clamp<qsizetype>(index + steps, 0, qsizetype(kSpeeds.size()) - 1);
    return kSpeeds.at(std::size_t(index));
}

QString speedName(double speed)
{
    static constexpr std::array<std::pair<double, const char *>, 3> fractions{{{0.25, "1/4"}, {0.5, "1/2"}, {0.75, "3/4"}}};
    for (const auto &[value, name] : fractions)
        if (std::abs(speed - value) < 1e-9)
            return QString::fromLatin1(name);
    return QString::number(speed);
}

} // namespace players::frametime

namespace players::frametime {

LoopSpan withStart(LoopSpan loop, double at)
{
    loop.start = at;
    if (loop.end <= at)
        loop.end = at - 1.0;
    return loop;
}

LoopSpan withEnd(LoopSpan loop, double at)
{
    // A loop from 10 to 20 given an end at 4 becomes 4 to 10. An end exactly on the start leaves
    // no length, so the loop is not set.
    if (at <= loop.start)
        return {at, loop.start};
    loop.end = at;
    return loop;
}

LoopSpan movedBy(LoopSpan loop, double by)
{
    return {loop.start + by, loop.end + by};
}

std::optional<double> untilLoopEnd(LoopSpan loop, double position, double speed)
{
    if (!loop.isSet() || !(speed > 0) || position >= loop.end)
        return std::nullopt;
    // With 6 s of the clip left at speed 0.5, this gives 12 s.
    return (loop.end - position) / speed;
}

} // namespace players::frametime
