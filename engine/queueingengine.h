#pragma once

#include "engine/playbackengine.h"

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
    // The real engine behind this one, once it has come.
    PlaybackEngine *engine() const { return m_engine.get(); }

    void perform(const EngineCommand &command) override;
    double playbackPosition() const override;
    double framesPerSecond() const override;
    bool isSettled() const override;

    const QImage &frame() const override;
    bool holdsStartPicture() const override;
    std::optional<double> shownZeroAt() const override;

private:
    void opening(const QString &path);

    std::unique_ptr<PlaybackEngine> m_engine;
    std::vector<EngineCommand> m_waiting; // what the pane asked for before the engine came, in order
    QString m_refusal;
    QImage m_noFrame;
};

} // namespace players
