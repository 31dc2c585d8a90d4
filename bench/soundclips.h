#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Clips of one sound track at known offsets from each other, in the shapes encoders make them:
// for the tests and the benchmark of aligning panes by sound. Made with ffmpeg into a folder.
namespace soundclips {

// Where the reference pane stands when the others are aligned to it, in its clip's seconds.
inline constexpr double kReferenceAt = 15.0;
// The reference: 40 s of the track from its 10th second, PCM in Matroska with a picture.
inline constexpr const char *kReference = "reference.mkv";

struct Clip {
    const char *name;    // what the case is called
    const char *file;    // the clip's file name
    bool related;        // made from the same track; false: a sound of its own, or none
    double trackStart;   // the track's second the clip's sound begins with
    double speed;        // how fast the clip plays the track
    // The player's time of the clip's first sample of the track. A player counts from the file's
    // first packet: Opus stamps its pre-skip (312 samples) before 0, so its sound begins 6.5 ms in;
    // AAC in Matroska has no word of its encoder's priming, whose packets are stamped before the
    // sound's own first time; MP4's edit list and MP3's encoder header say what to leave out.
    double firstSoundAt;
    // How near the offset is known: a time stretch that keeps the pitch moves the sound about by
    // up to half its own window.
    double knownWithin;
    // The clip's second that plays what the reference plays at kReferenceAt, less kReferenceAt:
    // the offset a user wants.
    double offset() const { return (10.0 + kReferenceAt - trackStart) / speed + firstSoundAt - kReferenceAt; }
};

// ffmpeg's source (lavfi) of the track from its second `from`, and of a sound unlike it.
QString trackSource(double from, double seconds);
QString unrelatedSource(double seconds);

// Every other clip, related or not.
const std::vector<Clip> &clips();

// Makes the reference and every clip in dir (a minute or so of encoding, several at once). Empty
// on success, else what went wrong.
QString makeClips(const QString &dir);

} // namespace soundclips
