#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

// Reads the frame number that a frame-numbered clip carries in its pixels: kFrameBits vertical bars
// across the picture, yellow for 1 and blue for 0, least significant bit on the left. Works on a
// screenshot of the whole screen (each picture shown is found by its colours) as well as on one
// pane's frame.
namespace framenumber {

constexpr int kFrameBits = 12; // 4096 frames: over a minute at 60 frames/s

// ffmpeg's arguments for a frame-numbered clip with a steady tone, H.264 and AAC in MP4: a keyframe
// every second, or every `keyframeEvery` frames and none between; its first frame carries
// `firstNumber` (a negative one counts down from 1 << kFrameBits: -30 is 4066), the next one more.
QStringList ffmpegArguments(const QString &output, int framesPerSecond, double seconds, int keyframeEvery = 0,
                            int firstNumber = 0);

// Every frame-numbered picture in the image, top to bottom, then left to right.
QList<QRect> findPictures(const QImage &image);

// The number shown in the picture, or -1 when its bars cannot be read.
int readNumber(const QImage &image, const QRect &picture);

// The number in each picture that findPictures() finds.
QList<int> readAll(const QImage &image);

} // namespace framenumber
