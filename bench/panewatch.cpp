#include "panewatch.h"

#include "clock.h"
#include "framenumber.h"

#include "engine/mpvengine.h"
#include "pane/playerpane.h"

#include <QEvent>
#include <QHash>
#include <QJsonArray>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace bench {

using players::PlaybackState;

PaneWatch::PaneWatch(players::PlayerPane &pane)
    : m_pane(pane), m_engine(dynamic_cast<const players::MpvEngine *>(&pane.engine()))
{
    if (auto *video = pane.findChild<QWidget *>(QStringLiteral("video")))
        video->installEventFilter(this);
    connect(&pane.engine(), &players::PlaybackEngine::stateChanged, this, &PaneWatch::onStateChanged);
}

bool PaneWatch::finished() const
{
    const PlaybackState state = m_pane.engine().state();
    return state == PlaybackState::Ended || state == PlaybackState::Failed;
}

namespace {

// Tells frames apart by their pixels: every 16th row is enough for the bench's clips, whose noise
// makes each frame unlike any other, and keeps the cost out of the CPU figures.
QString pictureHash(const QImage &frame)
{
    std::size_t seed = 0;
    for (int y = 0; y < frame.height(); y += 16)
        seed = qHashBits(frame.constScanLine(y), std::size_t(frame.width()) * 4, seed);
    return QString::number(seed, 16);
}

constexpr int kFramesToFindNumbers = 10; // the first frames may still be black
constexpr std::int64_t kTimingCourseStepNs = 250'000'000;

} // namespace

// A frame-numbered clip's frames are known by their number, "n" and the number.
QString PaneWatch::pictureKey(const QImage &frame)
{
    if (frame.size() != m_numberedSize) {
        m_numberedSize = frame.size();
        m_numbered = QRect();
        m_numberSearches = 0;
    }
    if (m_numbered.isNull() && m_numberSearches < kFramesToFindNumbers) {
        ++m_numberSearches;
        // A numbered clip's bars fill the picture from side to side; a patch of yellow and blue
        // in another clip is no frame number.
        const QList<QRect> pictures = framenumber::findPictures(frame);
        if (pictures.size() == 1 && pictures.first().width() * 10 >= frame.width() * 9)
            m_numbered = pictures.first();
    }
    if (!m_numbered.isNull()) {
        const int number = framenumber::readNumber(frame, m_numbered);
        if (number >= 0)
            return QLatin1Char('n') + QString::number(number);
    }
    return pictureHash(frame);
}

bool PaneWatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() != QEvent::Paint || !m_engine)
        return false;
    // The pane draws the engine's frame when it shows one; a frame counts once, however often painted.
    const QImage &frame = m_pane.engine().frame();
    const bool drawsFrame = m_pane.engine().showsFrame();
    const std::uint64_t rendered = m_engine->framesRendered();
    if (drawsFrame && rendered != m_lastDrawnRender) {
        m_lastDrawnRender = rendered;
        m_shown.append({nowNs(), pictureKey(frame)});
    }
    return false;
}

void PaneWatch::sampleTiming()
{
    if (!m_engine || m_pane.engine().state() != PlaybackState::Playing)
        return;
    const auto &timing = m_engine->timing();
    m_worstAvSyncSeconds = std::max(m_worstAvSyncSeconds, std::abs(timing.avSyncSeconds));
    const std::int64_t now = nowNs();
    if (m_timingCourse.isEmpty() || now - m_timingCourse.last().atNs >= kTimingCourseStepNs)
        m_timingCourse.append({now, timing.avSyncSeconds, timing.decoderDrops});
}

void PaneWatch::onStateChanged(PlaybackState state)
{
    if (state == PlaybackState::Ended || state == PlaybackState::Failed)
        m_endedAtNs = nowNs();
}

QJsonObject PaneWatch::report() const
{
    const auto sinceCommandMs = [this](std::int64_t at) { return at ? double(at - m_commandAtNs) / 1e6 : -1.0; };
    QJsonArray shown;
    for (const auto &[at, key] : m_shown)
        shown.append(QJsonArray{sinceCommandMs(at), key});
    QJsonArray avSyncCourse;
    for (const TimingSample &sample : m_timingCourse)
        avSyncCourse.append(QJsonArray{sinceCommandMs(sample.atNs), sample.avSyncSeconds * 1000.0,
                                       double(sample.decoderDrops)});
    const PlaybackState state = m_pane.engine().state();
    return QJsonObject{
        {QStringLiteral("pane"), m_pane.number()},
        {QStringLiteral("file"), m_pane.engine().fileName()},
        {QStringLiteral("ended"), state == PlaybackState::Ended},
        {QStringLiteral("failure"), m_pane.engine().failure()},
        {QStringLiteral("command_ns"), double(m_commandAtNs)},
        {QStringLiteral("first_frame_ms"), m_shown.isEmpty() ? -1.0 : sinceCommandMs(m_shown.first().first)},
        {QStringLiteral("ended_ms"), sinceCommandMs(m_endedAtNs)},
        {QStringLiteral("frames_rendered"), double(m_engine ? m_engine->framesRendered() : 0)},
        {QStringLiteral("avsync_worst_ms"), m_worstAvSyncSeconds * 1000.0},
        // [ms from the command, sound ahead of picture in ms, decoder's drops so far]
        {QStringLiteral("avsync_course"), avSyncCourse},
        {QStringLiteral("decoder_drops"), double(m_engine ? m_engine->timing().decoderDrops : 0)},
        {QStringLiteral("output_drops"), double(m_engine ? m_engine->timing().outputDrops : 0)},
        {QStringLiteral("decoder_threads"), m_engine ? m_engine->timing().decoderThreads : 0},
        {QStringLiteral("loop_filter_skipped"), m_engine && m_engine->timing().loopFilterSkipped},
        {QStringLiteral("frames_decoded_ahead"), m_engine ? m_engine->timing().framesDecodedAhead : 0},
        {QStringLiteral("frames_dropped_when_late"), m_engine ? QString::fromLatin1(m_engine->timing().framesDroppedWhenLate) : QString()},
        {QStringLiteral("shown"), shown},
    };
}

} // namespace bench
