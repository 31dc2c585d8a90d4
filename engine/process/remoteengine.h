#pragma once

#include "engine/mpvoptions.h"
#include "engine/playbackengine.h"
#include "engine/process/faults.h"
#include "engine/process/pictureslots.h"
#include "settings/settingsblock.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <map>
#include <memory>
#include <vector>

namespace players {

class Channel;
class EngineProcess;

// The window's side of an engine in a process of its own (enginehost.h): the facade the pane
// drives, whose calls go to the process and whose reports, getters' answers and pictures come from
// it. A process that ends, or that stops answering for two seconds while it plays (it is then
// killed), costs this pane alone: it shows that its player stopped, and why, as for a file it cannot
// play; the next file opened, or Play, starts a new process with the pane's settings as they are.
// A process may reach local sockets alone, until a file it is given goes on to a stream over the
// network: that file, and the calls made since it was opened, go to a new process that may reach
// the network as well (and so does that file whenever it is opened again); the next other file goes
// back to one that may not. Nothing here ever waits for the process.
class RemoteEngine final : public PlaybackEngine {
    Q_OBJECT

public:
    // program: the engine's program, by its absolute path; pane: the pane's number. cores: the
    // window's cores, shared among `panes` engines. extraOptions go on top of the pane's own (tests
    // and benchmarks).
    RemoteEngine(QString program, int pane, const PaneSettings &settings, int cores, int panes,
                 EngineOptions extraOptions = {}, QObject *parent = nullptr);
    ~RemoteEngine() override;

    void perform(const EngineCommand &command) override;
    double playbackPosition() const override;
    double framesPerSecond() const override { return m_queries.framesPerSecond; }
    // Not while a call is on its way: what it moves is known once the process has made it.
    bool isSettled() const override;
    const QImage &frame() const override { return m_picture; }
    bool holdsStartPicture() const override { return m_queries.holdsStartPicture; }
    // Not known while a call is on its way: a catch-up, say, makes the process measure it anew.
    std::optional<double> shownZeroAt() const override;

    // The process now playing for the pane; 0 while there is none.
    qint64 processId() const;
    // Its engine is made, and answers.
    bool isReady() const { return m_ready; }
    // The process now playing for the pane may reach the network, for a stream.
    bool reachesNetwork() const { return m_network && m_process; }

signals:
    // Its engine is made and sandboxed, and takes calls.
    void engineReady();

public:
#ifdef FOURPLAYERS_FAULT_DOOR
    // Test builds: the process meets this fault.
    void plantFault(Fault fault);
signals:
    // What a planted fault of the sandbox's met: "refused: ..." or "allowed".
    void faultAnswered(const QString &answer);
#endif

private:
    void start();
    // The process now playing goes, quietly, for a new one that may reach the network or not; the
    // file opened last, and the calls since, are made again there.
    void restart(bool network);
    void leaveProcess();
    void received(const QByteArray &message, int descriptor);
    void send(const EngineCommand &command);
    void sendKept(const EngineCommand &command);
    void watch();
    void lose(const QString &reason);
    // The pane's picture held, or let go: let go, the frame the process drew aside meanwhile shows
    // at once, as the engine's own would, and the held panes' new frames show in one paint.
    void holdHere(bool hold);

    QString m_program;
    int m_pane;
    PaneSettings m_settings;
    int m_cores;
    int m_panes;
    EngineOptions m_extraOptions;

    std::unique_ptr<EngineProcess> m_process;
    Channel *m_channel = nullptr;
    std::unique_ptr<PictureReader> m_reader;
    bool m_ready = false;
    bool m_lost = false;
    // The last call of each kind that sets something: a new process is given them again.
    std::map<std::size_t, EngineCommand> m_setters;
    // The file opened last and the calls made since, while the process may not reach the network:
    // a process that may is given them again, if the file goes on to a stream.
    std::vector<EngineCommand> m_sinceOpen;
    quint64 m_openSent = 0; // which call to the process now playing opened it, from 1
    bool m_network = false; // the process is to reach the network
    QSet<QString> m_streams; // files that went on to a stream over the network

    EngineQueries m_queries;
    QImage m_picture;
    bool m_holding = false;
    QImage m_aside; // drawn aside while held, with the region it shows
    PictureRegion m_asideRegion;
    QTimer m_watch;
    QElapsedTimer m_sinceHeard; // since the process last said anything
    quint32 m_pings = 0;
    quint64 m_sent = 0;     // calls sent to the process now playing
    quint64 m_answered = 0; // of them, those it has made
    // Told "not settled" for calls on their way alone: settled() is owed once they are made, if
    // they moved nothing.
    mutable bool m_settledOwed = false;
    int m_grabsAwaited = 0; // frames asked for and not yet handed over
};

} // namespace players
