/*
 * Makes test input as plain byte arrays: seeded noise, headers that claim far more picture than
 * follows them, and damaged copies of existing clips. Randomness comes from a given or fixed seed,
 * so a failing input can be made again. A Mutator draws from one running generator, so its result
 * depends on the seed and on the calls made before. File errors show only as empty results, which
 * callers have to check.
 */
#include "corpus.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace robustness {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A short write counts as failure. Writing no bytes succeeds, since 0 equals the size, so an
    // empty file can be made.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

QByteArray y4mClaiming(quint32 width, quint32 height)
{
    QByteArray header = "YUV4MPEG2 W" + QByteArray::number(width) + " H" + QByteArray::number(height) +
                        " F25:1 Ip A1:1 C420jpeg\nFRAME\n";
    // At 16384 x 16384 one 4:2:0 frame needs 402653184 bytes, yet 4096 follow. Equal sides give
    // seed 0, so square claims share the same noise.
    return header + randomBytes(4096, width ^ height);
}

QByteArray bmpClaiming(qint32 width, qint32 height)
{
    QByteArray bmp(54, '\0');
    char *p = bmp.data();
    p[0] = 'B';
    p[1] = 'M';
    qToLittleEndian<quint32>(54 + 4096, p + 2); // file size, a lie like the rest
    qToLittleEndian<quint32>(54, p + 10);       // pixels start right after the headers
    qToLittleEndian<quint32>(40, p + 14);
    qToLittleEndian<qint32>(width, p + 18);
    qToLittleEndian<qint32>(height, p + 22);
    qToLittleEndian<quint16>(1, p + 26);  // planes
    qToLittleEndian<quint16>(24, p + 28); // bits per pixel
    return bmp + randomBytes(4096, 7);
}

QStringList seedClips()
{
    const QDir dir(QStringLiteral(SEED_DIR));
    QStringList clips;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name))
        clips << dir.filePath(name);
    return clips;
}

QByteArray Mutator::mutate(const QByteArray &clip, QString *description)
{
    QByteArray bytes = clip;
    QStringList done;
    const int kinds = 1 + int(m_random.bounded(3));
    // Stops once a cut leaves nothing, because the cases index into bytes and below(0) would still
    // give 0.
    for (int k = 0; k < kinds && !bytes.isEmpty(); ++k) {
        switch (m_random.bounded(5)) {
        case 0: { // bytes flipped anywhere
            const int count = 1 + int(m_random.bounded(64));
            for (int i = 0; i < count; ++i)
                bytes[below(bytes.size())] ^= char(1 + m_random.bounded(255));
            done << QStringLiteral("flipped %1").arg(count);
            break;
        }
        case 1: { // bytes flipped where the container and codec headers are
            const int count = 1 + int(m_random.bounded(16));
            const qsizetype span = std::min<qsizetype>(bytes.size(), 4096);
            for (int i = 0; i < count; ++i)
                bytes[below(span)] ^= char(1 + m_random.bounded(255));
            done << QStringLiteral("flipped %1 in the header").arg(count);
            break;
        }
        case 2: { // cut short
            const qsizetype at = below(bytes.size());
            bytes.truncate(at);
            done << QStringLiteral("cut at %1").arg(at);
            break;
        }
        case 3: { // a stretch repeated somewhere else
            const qsizetype from = below(bytes.size());
            // With 100 bytes and from 90, the length is 1 to 10, so the stretch ends inside the
            // data.
            const qsizetype length = 1 + below(std::min<qsizetype>(bytes.size() - from, 65536));
            const qsizetype to = below(bytes.size());
            bytes.insert(to, bytes.mid(from, length));
            done << QStringLiteral("%1 bytes from %2 repeated at %3").arg(length).arg(from).arg(to);
            break;
        }
        default: { // a stretch overwritten with noise
            const qsizetype from = below(bytes.size());
            const qsizetype length = 1 + below(std::min<qsizetype>(bytes.size() - from, 16384));
            for (qsizetype i = from; i < from + length; ++i)
                bytes[i] = char(m_random.bounded(256));
            done << QStringLiteral("%1 bytes from %2 overwritten").arg(length).arg(from);
            break;
        }
        }
    }
    *description = done.join(QStringLiteral(", "));
    return bytes;
}

} // namespace robustness
