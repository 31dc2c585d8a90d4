#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

namespace players {

enum class PlaybackState {
    Idle,    // no file
    Opening, // a file is being opened
    Playing,
    Paused,  // paused by the user
    Stopped, // halted; the file is kept
    Ended,   // played through; the last frame stays
    Failed,  // the file could not be played
};

// One answer to each question about a state, for every control that asks it.

// A file is given, open or still opening: play, pause and stop have something to act on.
constexpr bool hasFile(PlaybackState state)
{
    return state != PlaybackState::Idle && state != PlaybackState::Failed;
}

// The file is open: its picture and its position can be shown and sought in.
constexpr bool holdsMedia(PlaybackState state)
{
    return hasFile(state) && state != PlaybackState::Opening;
}

// A scan plays too, and Play is how the user goes back to playing at normal speed.
constexpr bool canPlay(PlaybackState state, bool scanning)
{
    return holdsMedia(state) && (state != PlaybackState::Playing || scanning);
}

constexpr bool canPause(PlaybackState state)
{
    return state == PlaybackState::Playing;
}

// A file that is still opening can be stopped before it starts by itself.
constexpr bool canStop(PlaybackState state)
{
    return hasFile(state) && state != PlaybackState::Stopped;
}

// How a pane shows its video: scaled to fit the area, or at a fixed scale of the picture.
enum class VideoScale { Fit, Half, Original, Double };

// A part of the picture shown enlarged, in place of the whole: `region` is in the upright picture's
// own coordinates, 0 to 1 across and down, so that it means the same part of clips of any size. It
// is drawn `size` device pixels large, centred in the frame, smoothed or with each of the
// picture's pixels a sharp square. An empty size means the whole picture, at the video scale.
struct PictureRegion {
    QRectF region;
    QSize size;
    bool smooth = true;

    bool isWhole() const { return size.isEmpty(); }
    friend bool operator==(const PictureRegion &, const PictureRegion &) = default;
};

// A subtitle track of the file a pane holds.
struct SubtitleTrack {
    int id = 0; // the engine's own number for it, from 1
    QString title;
    QString language;
    bool external = false;
};

// The typed facade a player pane drives. Getters return cached values and never block.
class PlaybackEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~PlaybackEngine() override = default;

    // Replaces whatever the engine holds; returns at once, playback runs by itself.
    virtual void open(const QString &path) = 0;
    // As open(), but a file that would start by itself waits, once it is ready to show, for
    // release(): panes given one file together start together. Emits readyToStart() when ready, or
    // once it no longer waits (played, paused or stopped by the user, or given another file). Once
    // loaded it is Playing: the pane shows at once that it is starting.
    virtual void openHeld(const QString &path) = 0;
    // Lets a held file start now, or as soon as it is loaded; does nothing when none is held.
    virtual void release() = 0;
    // As play(), but the file waits where it stands for release(), so that panes told to play
    // together start together. A sound output's first start takes a different time in each engine:
    // one that has not yet run for this file first plays a moment, muted and unseen, and comes back
    // exactly. Emits readyToStart() as openHeld() does. It is Playing at once, as after play().
    virtual void playHeld() = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual void seek(double seconds) = 0;
    // Scanning: a factor above 1 plays fast forward, a negative one steps backwards; 0 ends the scan,
    // and so do play, pause, stop, seek and a new file.
    virtual void scan(double factor) = 0;
    // A scan that takes no step of its own: the engine shows it scans (its factor, and Playing),
    // stands between steps, paused and silent, and is moved a step at a time by showFrameAt(), so
    // that panes scanned together show each step together. 0 ends it, as scan(0) does.
    virtual void scanStepped(double factor) = 0;
    // Seeks from wherever the last seek left off, so that quick presses each count in full.
    virtual void seekBy(double seconds) = 0;
    // A quick, roughly placed seek for a picture that follows a dragged seek bar.
    virtual void scrub(double seconds) = 0;
    // One frame forward or back, and paused there.
    virtual void stepFrame(bool forward) = 0;
    // The subtitle track shown, by its id; 0 shows none.
    virtual void setSubtitleTrack(int id) = 0;
    virtual void setVolume(int hundredthsDb) = 0;
    virtual void setMuted(bool muted) = 0;
    virtual void setVideoScale(VideoScale scale) = 0;
    // Size, in device pixels, of the picture the engine renders into frame().
    virtual void setFrameSize(QSize devicePixels) = 0;
    // The pane's own rate of playback, pitch kept: 1 is normal speed. A scan is that many times as
    // fast; the link's trim is on top of it.
    virtual void setRate(double rate) = 0;
    // A small change of speed on top of the pane's own rate, pitch kept: linked panes are held in
    // step with it. 1 is none.
    virtual void setSpeedTrim(double factor) = 0;
    // On while the pane is held by trims: they then change the speed of a sound that plays on,
    // where each trim to or from none would restart it, and the picture would stand still.
    virtual void setTrimmed(bool on) = 0;
    // A course of speed (trims far from 1 for a moment, to bring the pane back to others) begins or
    // ends. Meanwhile its picture may stand or leap a moment at a change of speed (it keeps time by
    // its sound, which counts the change at once for what its output already holds): that is no
    // sign of the sound standing.
    virtual void setCourse(bool on) = 0;
    // Seeks exactly to the frame that plays at that time: the last one that begins by then, so that
    // clips of different frame rates show the same moment.
    virtual void showFrameAt(double seconds) = 0;
    // Where playback is now: the last position the engine reported, carried on at the playing
    // speed since then. Finer than position(), which a seek bar is given a few times a second.
    virtual double playbackPosition() const = 0;
    // The file's frame rate as its container gives it; 0 when not known.
    virtual double framesPerSecond() const = 0;
    // No seek or frame step is under way: position() is the time of the frame shown.
    virtual bool isSettled() const = 0;
    // While held, frame() stays the picture shown when the hold began; new frames are drawn aside
    // and shown when it ends, so that linked panes show the frame of a seek together.
    virtual void holdPicture(bool hold) = 0;

    // Looking closely.
    // Shows a part of the picture enlarged; a whole region shows the picture as the video scale has it.
    virtual void setPictureRegion(const PictureRegion &region) = 0;
    // Takes the frame shown at the file's own resolution, upright; frameGrabbed() follows, once,
    // with a null picture when there is none to take.
    virtual void grabFrame() = 0;
    // The region frame() shows: the last one asked for, once a frame of it has been drawn. Until
    // then the picture shown is of the region asked for before, and the pane draws a stand-in.
    const PictureRegion &shownRegion() const { return m_shownRegion; }
    // The picture's size as it is shown, in square pixels, upright; empty until the file's video is known.
    QSize pictureSize() const { return m_pictureSize; }

    virtual const QImage &frame() const = 0;
    // While a held file waits for its joint start, frame() holds the picture it will start from.
    virtual bool holdsStartPicture() const = 0;
    // The pane shows frame(): once the file is open, and while a held file waits with its picture.
    bool showsFrame() const
    {
        return !frame().isNull() && (holdsMedia(m_state) || (m_state == PlaybackState::Opening && holdsStartPicture()));
    }

    // For panes started together: when, in seconds on the steady clock, the picture showed the
    // file's time 0 (or would have), as seen from what it shows while it plays; none when not known.
    virtual std::optional<double> shownZeroAt() const = 0;
    // Moves the picture on by this many seconds, at once, while the sound plays on as it was.
    virtual void catchUp(double seconds) = 0;

    PlaybackState state() const { return m_state; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    QString fileName() const { return m_fileName; }
    QString failure() const { return m_failure; }
    // What the file holds, once it is loaded.
    bool hasVideo() const { return m_hasVideo; }
    // A file of sound alone that carries a picture of its own (an album's cover), shown in frame().
    bool hasCoverArt() const { return m_hasCoverArt; }
    QList<SubtitleTrack> subtitleTracks() const { return m_subtitleTracks; }
    int subtitleTrack() const { return m_subtitleTrack; }
    // The running scan's factor; 0 when not scanning.
    double scanFactor() const { return m_scanFactor; }
    bool isScanning() const { return m_scanFactor != 0.0; }

signals:
    void stateChanged(players::PlaybackState state);
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void frameChanged();
    void failed(const QString &reason);
    // Something the user should know about the file that still plays, e.g. that it plays without sound;
    // an empty text once it no longer holds.
    void noticed(const QString &text);
    void readyToStart();
    // A seek or frame step has ended: the picture shows its frame, and position() is its time.
    void settled();
    void tracksChanged();
    void scanChanged(double factor);
    // The frame grabFrame() asked for, and the time it shows.
    void frameGrabbed(const QImage &picture, double seconds);

protected:
    void setState(PlaybackState state)
    {
        if (state == m_state)
            return;
        m_state = state;
        emit stateChanged(state);
    }
    void setPosition(double seconds)
    {
        m_position = seconds;
        emit positionChanged(seconds);
    }
    void setDuration(double seconds)
    {
        if (seconds == m_duration)
            return;
        m_duration = seconds;
        emit durationChanged(seconds);
    }
    void setScanFactor(double factor)
    {
        if (factor == m_scanFactor)
            return;
        m_scanFactor = factor;
        emit scanChanged(factor);
    }
    void setFileName(const QString &name) { m_fileName = name; }
    void setTracks(bool hasVideo, const QList<SubtitleTrack> &subtitles, int shownSubtitle, bool hasCoverArt = false)
    {
        m_hasVideo = hasVideo;
        m_hasCoverArt = hasCoverArt && !hasVideo;
        m_subtitleTracks = subtitles;
        m_subtitleTrack = shownSubtitle;
        emit tracksChanged();
    }
    void setPictureSize(QSize size) { m_pictureSize = size; }
    void setShownRegion(const PictureRegion &region) { m_shownRegion = region; }
    void fail(const QString &reason)
    {
        m_failure = reason;
        setState(PlaybackState::Failed);
        emit failed(reason);
    }

private:
    PlaybackState m_state = PlaybackState::Idle;
    double m_position = 0.0;
    double m_duration = 0.0;
    double m_scanFactor = 0.0;
    QString m_fileName;
    QString m_failure;
    bool m_hasVideo = false;
    bool m_hasCoverArt = false;
    QList<SubtitleTrack> m_subtitleTracks;
    int m_subtitleTrack = 0;
    QSize m_pictureSize;
    PictureRegion m_shownRegion;
};

} // namespace players
