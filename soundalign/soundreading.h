#pragma once

#include "soundalign/sounddecoder.h"

namespace players::soundalign {

// The sound reader's module, which the program loads the first time it reads a file's sound: its
// window does not load FFmpeg's libraries, and the many they load in turn, at its start, where they
// took about as long again as the whole of a bare window's start before its first paint.
inline constexpr char kSoundModuleFile[] = "fourplayers-sound.so";

// Reads a file's sound, as decodeSound() does: through the module, found beside the program or in
// its library folder, or through the reader linked into this binary itself (tests, benchmarks).
// Empty, with `why`, also when there is no module to read it.
std::optional<SoundSpan> readSound(const QString &path, double from, double length, int rate, QString *why = nullptr);

} // namespace players::soundalign
