#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include "engine/enginecalls.h"

#include <optional>
#include <utility>

namespace players {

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

// The typed facade a player pane drives. Getters return cached values and never block.
class PlaybackEngine : public QObject {
    Q_OBJECT

public:
    explicit PlaybackEngine(QObject *parent = nullptr);
    ~PlaybackEngine() override = default;

    // Each call is made into a command value and goes to perform(), the one function an engine
    // implements for all of them (see enginecalls.h for the list). What they do:
    // Replaces whatever the engine holds; returns at once, playback runs by itself.
    //   void open(const QString &path);
    // As open(), but a file that would start by itself waits, once it is ready to show, for
    // release(): panes given one file together start together. Emits readyToStart() when ready, or
    // once it no longer waits (played, paused or stopped by the user, or given another file). Once
    // loaded it is Playing: the pane shows at once that it is starting.
    //   void openHeld(const QString &path);
    // Lets a held file start now, or as soon as it is loaded; does nothing when none is held.
    //   void release();
    // As play(), but the file waits where it stands for release(), so that panes told to play
    // together start together. A sound output's first start takes a different time in each engine:
    // one that has not yet run for this file first plays a moment, muted and unseen, and comes back
    // exactly. Emits readyToStart() as openHeld() does. It is Playing at once, as after play().
    //   void playHeld();
    //   void play();
    //   void pause();
    //   void stop();
    //   void seek(double seconds);
    // Scanning: a factor above 1 plays fast forward, a negative one steps backwards; 0 ends the scan,
    // and so do play, pause, stop, seek and a new file.
    //   void scan(double factor);
    // A scan that takes no step of its own: the engine shows it scans (its factor, and Playing),
    // stands between steps, paused and silent, and is moved a step at a time by showFrameAt(), so
    // that panes scanned together show each step together. 0 ends it, as scan(0) does.
    //   void scanStepped(double factor);
    // Seeks from wherever the last seek left off, so that quick presses each count in full.
    //   void seekBy(double seconds);
    // A quick, roughly placed seek for a picture that follows a dragged seek bar.
    //   void scrub(double seconds);
    // One frame forward or back, and paused there.
    //   void stepFrame(bool forward);
    // The subtitle track shown, by its id; 0 shows none.
    //   void setSubtitleTrack(int id);
    //   void setVolume(int hundredthsDb);
    //   void setMuted(bool muted);
    //   void setVideoScale(VideoScale scale);
    // Size, in device pixels, of the picture the engine renders into frame().
    //   void setFrameSize(QSize devicePixels);
    // The pane's own rate of playback, pitch kept: 1 is normal speed. A scan is that many times as
    // fast; the link's trim is on top of it.
    //   void setRate(double rate);
    // A small change of speed on top of the pane's own rate, pitch kept: linked panes are held in
    // step with it. 1 is none.
    //   void setSpeedTrim(double factor);
    // On while the pane is held by trims: they then change the speed of a sound that plays on,
    // where each trim to or from none would restart it, and the picture would stand still.
    //   void setTrimmed(bool on);
    // A course of speed (trims far from 1 for a moment, to bring the pane back to others) begins or
    // ends. Meanwhile its picture may stand or leap a moment at a change of speed (it keeps time by
    // its sound, which counts the change at once for what its output already holds): that is no
    // sign of the sound standing.
    //   void setCourse(bool on);
    // Seeks exactly to the frame that plays at that time: the last one that begins by then, so that
    // clips of different frame rates show the same moment.
    //   void showFrameAt(double seconds);
    // While held, frame() stays the picture shown when the hold began; new frames are drawn aside
    // and shown when it ends, so that linked panes show the frame of a seek together.
    //   void holdPicture(bool hold);
    // Moves the picture on by this many seconds, at once, while the sound plays on as it was.
    //   void catchUp(double seconds);
    // Looking closely.
    // Shows a part of the picture enlarged; a whole region shows the picture as the video scale has it.
    //   void setPictureRegion(const PictureRegion &region);
    // Takes the frame shown at the file's own resolution, upright; frameGrabbed() follows, once,
    // with a null picture when there is none to take.
    //   void grabFrame();
#define PLAYERS_FACADE_FUNCTION(Type, function, Argument)                                                             \
    template <class... Given>                                                                                          \
    void function(Given &&...given)                                                                                    \
    {                                                                                                                  \
        perform(calls::Type{Argument(std::forward<Given>(given)...)});                                                 \
    }
    PLAYERS_ENGINE_CALLS(PLAYERS_FACADE_FUNCTION)
#undef PLAYERS_FACADE_FUNCTION

    // Makes one call; returns at once.
    virtual void perform(const EngineCommand &command) = 0;

    // Where playback is now: the last position the engine reported, carried on at the playing
    // speed since then. Finer than position(), which a seek bar is given a few times a second.
    virtual double playbackPosition() const = 0;
    // The file's frame rate as its container gives it; 0 when not known.
    virtual double framesPerSecond() const = 0;
    // No seek or frame step is under way: position() is the time of the frame shown.
    virtual bool isSettled() const = 0;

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
    // file's time 0 (or would have), as seen from what it shows while it plays; none when not known,
    // and while the picture keeps time without its sound (gone, or standing): a catch-up moves the
    // picture against its sound, and the panes are held together again once it plays beside it.
    virtual std::optional<double> shownZeroAt() const = 0;

    PlaybackState state() const { return m_state; }
    double position() const { return m_position; }
    double duration() const { return m_duration; }
    QString fileName() const { return m_fileName; }
    QString failure() const { return m_failure; }
    // Failed, and not for the file: the player itself has stopped (its process ended), for failure().
    bool playerLost() const { return m_playerLost; }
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
    // Each of the reports above again, as one value, once the getters answer with it.
    void reported(const players::EngineEvent &event);

public:
    // Takes a report as this engine's own: the getters answer with it, and its signal goes out. For
    // an engine that stands in front of another, or of another process.
    void report(const EngineEvent &event);

protected:
    void setState(PlaybackState state)
    {
        if (state != PlaybackState::Failed)
            m_playerLost = false;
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
    void fail(const QString &reason, bool playerLost = false)
    {
        m_failure = reason;
        m_playerLost = playerLost;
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
    bool m_playerLost = false;
    bool m_hasVideo = false;
    bool m_hasCoverArt = false;
    QList<SubtitleTrack> m_subtitleTracks;
    int m_subtitleTrack = 0;
    QSize m_pictureSize;
    PictureRegion m_shownRegion;
};

} // namespace players
