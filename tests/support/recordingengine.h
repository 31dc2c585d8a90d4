#pragma once

#include "engine/enginefactory.h"

#include <QList>
#include <QSize>
#include <QStringList>

#include <optional>

// Stands in for the media engine where a test checks which calls reached it, in which order.
struct CallLog {
    QStringList calls; // e.g. "1 open /tmp/a b.mkv", "2 openHeld /tmp/c.mkv", "3 play", "4 setVideoScale double"
    // The picture sizes the panes asked their engines for, apart: they follow the layout, not the user.
    QStringList frameSizes; // e.g. "1 320x240"
    // The parts of the picture the panes asked to see enlarged, apart too: e.g. "2 whole".
    QStringList regions;
};

class RecordingEngine final : public players::PlaybackEngine {
    Q_OBJECT

public:
    RecordingEngine(int pane, CallLog &log) : m_pane(pane), m_log(log) {}

    // Records each call as its line of text, e.g. "1 seekBy 5"; picture sizes go apart.
    void perform(const players::EngineCommand &command) override;
    const QImage &frame() const override { return m_frame; }
    // Plays nothing: its picture stands where the test put it, and it is never held or behind.
    double playbackPosition() const override { return position(); }
    double framesPerSecond() const override { return m_framesPerSecond; }
    bool isSettled() const override { return true; }
    bool holdsStartPicture() const override { return m_holdsStartPicture; }
    // Where its picture's time zero fell on the clock, as a joint start compares panes by it.
    std::optional<double> shownZeroAt() const override { return m_shownZeroAt; }

    // Puts the engine in a state as if playback had got there.
    void pretend(players::PlaybackState state) { setState(state); }
    void pretendScan(double factor) { setScanFactor(factor); }
    void pretendDuration(double seconds) { setDuration(seconds); }
    void pretendPosition(double seconds) { setPosition(seconds); }
    void pretendReady() { emit readyToStart(); }
    void pretendShownZeroAt(double seconds) { m_shownZeroAt = seconds; }
    void pretendFramesPerSecond(double fps) { m_framesPerSecond = fps; }
    void pretendHoldsStartPicture(bool holds) { m_holdsStartPicture = holds; }
    void pretendPicture(const QImage &picture)
    {
        m_frame = picture;
        setPictureSize(picture.size());
        emit frameChanged();
    }
    void pretendFailure(const QString &reason) { fail(reason); }
    void pretendNote(const QString &text) { emit noticed(text); }
    void pretendSettled() { emit settled(); }
    void pretendFile(const QString &path, double seconds)
    {
        setFileName(path);
        setDuration(seconds);
    }
    void pretendTracks(bool hasVideo, const QList<players::SubtitleTrack> &subtitles, int shown = 0,
                       bool hasCoverArt = false)
    {
        setTracks(hasVideo, subtitles, shown, hasCoverArt);
    }

private:
    void record(const QString &call) { m_log.calls << QStringLiteral("%1 %2").arg(m_pane).arg(call); }

    int m_pane;
    CallLog &m_log;
    QImage m_frame;
    std::optional<double> m_shownZeroAt;
    double m_framesPerSecond = 0.0;
    bool m_holdsStartPicture = false;
};

players::EngineFactory recordingEngineFactory(CallLog &log);
