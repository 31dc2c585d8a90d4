#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

// Damaged and hostile media, made by the tests themselves from the clips built with them.
namespace robustness {

QByteArray readBytes(const QString &path);
// Writes the bytes; returns the path, or an empty string when it could not be written.
QString writeBytes(const QString &path, const QByteArray &bytes);

QByteArray randomBytes(qsizetype size, quint32 seed);

// A raw-video stream whose header claims a picture of width x height, followed by a few bytes.
QByteArray y4mClaiming(quint32 width, quint32 height);
// A bitmap whose header claims a picture of width x height, with hardly any pixels after it.
QByteArray bmpClaiming(qint32 width, qint32 height);

// The small clips of many formats built for the mutation run.
QStringList seedClips();

// Damages clips the way bad disks, cut downloads and broken muxers do: flipped bytes, a cut,
// a repeated stretch, an overwritten stretch. The same seed gives the same damage.
class Mutator {
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}
    // One to three kinds of damage at once; says what was done in description.
    QByteArray mutate(const QByteArray &clip, QString *description);

private:
    qsizetype below(qsizetype bound) { return bound > 0 ? qsizetype(m_random.bounded(quint64(bound))) : 0; }

    QRandomGenerator m_random;
};

} // namespace robustness
