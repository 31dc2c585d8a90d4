/*
 * Captures an engine's sound as WAV and measures its level. Options direct mpv's output to a file
 * or to a named pipe, which a reader thread empties into a file at a limited pace. The reading
 * side walks the WAV chunks, turns samples into doubles and computes RMS levels from them, and it
 * copes with files that are still being written.
 */
#include "support/sound.h"

#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing {

players::EngineOptions soundToWav(const QString &path)
{
    return {{"ao", "pcm"}, {"ao-pcm-file", QFile::encodeName(path)}, {"ao-pcm-waveheader", "yes"},
            {"audio-format", "s16"}};
}

PacedWav::PacedWav(const QString &path) : m_path(path), m_pipe(path + QStringLiteral(".pipe"))
{
    if (::mkfifo(QFile::encodeName(m_pipe).constData(), 0600) != 0)
        qFatal("no pipe at %s", qPrintable(m_pipe));
    // Started last, since the thread opens the pipe that mkfifo has just made.
    m_reader = std::thread([this] { drain(); });
}

PacedWav::~PacedWav()
{
    // The flag must be set before the join, or the reader would loop for ever. Its reads do not
    // block, so it notices the flag soon after its 5 ms sleep.
    m_done = true;
    m_reader.join();
    ::unlink(QFile::encodeName(m_pipe).constData());
}

players::EngineOptions PacedWav::options() const
{
    return soundToWav(m_pipe);
}

void PacedWav::drain()
{
    // Opened without waiting for the engine to open it; until it does, and after it has closed it,
    // a read finds nothing.
    const int pipe = ::open(QFile::encodeName(m_pipe).constData(), O_RDONLY | O_NONBLOCK);
    if (pipe < 0)
        qFatal("cannot read %s", qPrintable(m_pipe));
    constexpr int kPiece = 4096; // 21 ms of 48 kHz stereo 16-bit sound
    ::fcntl(pipe, F_SETPIPE_SZ, kPiece);
    QFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(m_path));
    char piece[kPiece];
    while (!m_done) {
        const ssize_t got = ::read(pipe, piece, sizeof piece);
        if (got > 0) {
            file.write(piece, got);
            // Flushed at once so that a test can read the file while it is still growing.
            file.flush();
        }
        // This sleep sets the pace: at most 4096 bytes per 5 ms is about 819 kB/s, against 192
        // kB/s for 48 kHz stereo 16-bit sound.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(pipe);
}

Pcm readWav(const QString &path, qint64 fromByte, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64 * 1024);
    int format = 0, channels = 0, rate = 0, bits = 0;
    qint64 dataAt = -1, dataSize = 0;
    // Chunks begin after the 12-byte RIFF header, and the walk stops at the data chunk.
    for (qsizetype at = 12; at + 8 <= head.size() && dataAt < 0;) {
        const QByteArray id = head.mid(at, 4);
        const quint32 size = qFromLittleEndian<quint32>(head.constData() + at + 4);
        const char *body = head.constData() + at + 8;
        if (id == "fmt " && at + 8 + 26 <= head.size()) {
            format = qFromLittleEndian<quint16>(body);
            channels = qFromLittleEndian<quint16>(body + 2);
            rate = int(qFromLittleEndian<quint32>(body + 4));
            bits = qFromLittleEndian<quint16>(body + 14);
            // In the extensible format the real format code is the start of the subformat field,
            // 24 bytes into the chunk.
            if (format == 0xfffe)
                format = qFromLittleEndian<quint16>(body + 24);
        } else if (id == "data") {
            dataAt = at + 8;
            // A size of 0xffffffff, or one reaching past the end of the file, marks a header that
            // was not completed; the file's own length is used then.
            const bool finalised = size != 0xffffffffu && dataAt + qint64(size) <= file.size();
            dataSize = finalised && fromByte == 0 ? qint64(size) : file.size() - dataAt; // else never finalised
        }
        // Chunks are padded to an even length, so an odd size skips one byte more.
        at += 8 + qsizetype(size) + (size & 1);
    }
    const bool isFloat = format == 3 && bits == 32, isShort = format == 1 && bits == 16;
    if (channels == 0 || rate == 0 || dataAt < 0 || !(isFloat || isShort))
        return {};
    const int frameBytes = channels * bits / 8;
    // Rounded down to a whole frame to keep the channels aligned. With data at 44 and 4-byte
    // frames, offset 1047 skips 1000 bytes, not 1003.
    const qint64 skip = std::max<qint64>(0, fromByte - dataAt) / frameBytes * frameBytes;
    qint64 length = std::max<qint64>(0, dataSize - skip);
    if (bytes >= 0)
        length = std::min(length, bytes / frameBytes * frameBytes);
    file.seek(dataAt + skip);
    const QByteArray data = file.read(length);
    Pcm pcm{channels, rate, {}};
    const int sampleBytes = bits / 8;
    for (qsizetype at = 0; at + sampleBytes <= data.size(); at += sampleBytes)
        pcm.samples.append(isFloat ? double(qFromLittleEndian<float>(data.constData() + at))
                                   : qFromLittleEndian<qint16>(data.constData() + at) / 32768.0);
    return pcm;
}

double levelDb(const Pcm &pcm, qsizetype from, qsizetype to)
{
    double sum = 0;
    qsizetype n = 0;
    // The bounds are frames, scaled here to interleaved samples, so all channels share one mean.
    // They must lie within the samples.
    for (qsizetype i = from * pcm.channels; i < to * pcm.channels; ++i) {
        sum += pcm.samples.at(i) * pcm.samples.at(i);
        ++n;
    }
    // A constant 0.5 gives about -6 dB, digital silence minus infinity, and an empty range NAN.
    return n ? 10.0 * std::log10(sum / double(n)) : NAN;
}

double wavLevelDb(const QString &path, double lastSeconds)
{
    const Pcm pcm = readWav(path);
    if (pcm.frames() == 0)
        return NAN;
    const qsizetype frames = pcm.frames();
    const qsizetype skip = pcm.rate / 4;
    // For 10 s at 48 kHz and lastSeconds of 2, frames 384000 to 468000 are measured, which is 1.75
    // s. Asking for more than the file holds gives NAN.
    const qsizetype from = lastSeconds > 0 ? frames - qsizetype(lastSeconds * pcm.rate) : skip;
    if (from < 0)
        return NAN;
    return levelDb(pcm, from, frames - skip);
}

} // namespace testing
