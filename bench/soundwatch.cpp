/*
 * Collects raw sound from a parec child process and measures its loudness: start() empties the
 * buffer and launches the recorder, take() appends what has arrived, and the level queries see no
 * more than the last take() stored.
 */
#include "soundwatch.h"

#include <QStringList>

#include <cmath>

namespace {

double levelOf(const QByteArray &sound, qsizetype from, qsizetype bytes)
{
    const auto *samples = reinterpret_cast<const qint16 *>(sound.constData() + from);
    const qsizetype count = bytes / 2;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return count > 0 ? std::sqrt(sum / double(count)) / 32768.0 : 0.0;
}

} // namespace

SoundWatch::~SoundWatch()
{
    m_record.kill();
    m_record.waitForFinished();
}

bool SoundWatch::start()
{
    m_sound.clear();
    m_record.start(QStringLiteral("parec"), {QStringLiteral("--device=out.monitor"), QStringLiteral("--raw"),
                                             QStringLiteral("--format=s16le"), QStringLiteral("--channels=2"),
                                             QStringLiteral("--rate=%1").arg(kRate), QStringLiteral("--latency-msec=10")});
    return m_record.waitForStarted();
}

void SoundWatch::take()
{
    m_sound += m_record.readAllStandardOutput();
}

qint64 SoundWatch::firstSoundMs(double level) const
{
    constexpr qsizetype kWindow = kBytesPerSecond / 20;
    // Time is counted in bytes: a loud window at byte 9600 gives 9600 * 1000 / 192000 = 50 ms. An
    // incomplete last window is passed over.
    for (qsizetype from = 0; from + kWindow <= m_sound.size(); from += kWindow) {
        if (levelOf(m_sound, from, kWindow) > level)
            return from * 1000 / kBytesPerSecond;
    }
    return -1;
}

double SoundWatch::recentLevel() const
{
    constexpr qsizetype kQuarter = kBytesPerSecond / 4;
    if (m_sound.size() < kQuarter)
        return 0.0;
    // Rounded down to a 4-byte stereo frame, so that no sample is split: 48006 bytes give 6 / 4 *
    // 4 = 4.
    const qsizetype from = (m_sound.size() - kQuarter) / 4 * 4;
    return levelOf(m_sound, from, kQuarter);
}
