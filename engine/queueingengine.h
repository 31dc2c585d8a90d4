#pragma once

#include "engine/playbackengine.h"

#include <functional>
#include <memory>
#include <vector>

namespace players {

// Stands in a pane for an engine that comes later, or never: the window paints before the media
// engine's libraries are loaded. What the pane asks for until then waits, the file it opens
// included, and reaches the engine in the same order once it is here. Without an engine the pane
// shows why, and each file opened into it says it cannot play.
class QueueingEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    explicit QueueingEngine(QObject *parent = nullptr);
    ~QueueingEngine() override;

    // The real engine: everything waiting goes to it, and from now on it plays behind this one.
    void attach(std::unique_ptr<PlaybackEngine> engine);
    // There will be no engine, for this reason.
    void refuse(const QString &reason);
    bool isWaiting() const { return !m_engine && m_refusal.isEmpty(); }

    void open(const QString &path) override;
    void openHeld(const QString &path) override;
    void release() override;
    void playHeld() override;
    void play() override;
    void pause() override;
    void stop() override;
    void seek(double seconds) override;
    void scan(double factor) override;
    void scanStepped(double factor) override;
    void seekBy(double seconds) override;
    void scrub(double seconds) override;
    void stepFrame(bool forward) override;
    void setSubtitleTrack(int id) override;
    void setVolume(int hundredthsDb) override;
    void setMuted(bool muted) override;
    void setVideoScale(VideoScale scale) override;
    void setFrameSize(QSize devicePixels) override;
    void setRate(double rate) override;
    void setSpeedTrim(double factor) override;
    void setTrimmed(bool on) override;
    void setCourse(bool on) override;
    void showFrameAt(double seconds) override;
    double playbackPosition() const override;
    double framesPerSecond() const override;
    bool isSettled() const override;
    void holdPicture(bool hold) override;
    void setPictureRegion(const PictureRegion &region) override;
    void grabFrame() override;

    const QImage &frame() const override;
    bool holdsStartPicture() const override;
    std::optional<double> shownZeroAt() const override;
    void catchUp(double seconds) override;

private:
    using Call = std::function<void(PlaybackEngine &)>;
    void forward(Call call);
    void openLater(const QString &path, bool held);
    void follow(PlaybackEngine &engine);

    std::unique_ptr<PlaybackEngine> m_engine;
    std::vector<Call> m_waiting; // what the pane asked for before the engine came, in order
    QString m_refusal;
    QImage m_noFrame;
};

} // namespace players
