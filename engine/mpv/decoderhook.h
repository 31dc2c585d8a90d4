#pragma once

#include "engine/decoderthreads.h"

#include <QByteArray>
#include <QSize>

#include <cstdint>
#include <memory>
#include <optional>

namespace players {

class EventRoutes;
class MpvClient;

// How the decoder is set up for the file last opened.
struct DecoderSetup {
    int threads = 1;
    bool loopFilterSkipped = false;           // see skipsLoopFilter()
    int framesDecodedAhead = 0;               // see framesDecodedAhead(); -1: mpv's own count
    QByteArray framesDroppedWhenLate = "nonref"; // see framesDroppedWhenLate()
};

// Each file's tracks are known in mpv's "on_preloaded" hook, before its decoders start: the moment
// to choose the decoder's threads and how it keeps up. mpv waits in the hook until it is answered;
// the answer goes once every change has been taken, never waited on here.
class DecoderHook {
public:
    // threads: the cores this engine's decoder shares with the window's other panes, or none.
    // pane: who this engine is in that share. mpv's hook and its taking of the changes come by
    // the routes.
    DecoderHook(MpvClient &client, EventRoutes &routes, std::shared_ptr<DecoderThreadShare> threads, const void *pane);

    // An option given to mpv, before initialize(): one that fixes a part of the setup keeps it.
    void optionSet(const QByteArray &name, const QByteArray &value);
    // After mpv is initialized: asks for the hook unless the thread count is fixed.
    void install();

    const DecoderSetup &setup() const { return m_setup; }

    // mpv waits in the hook with this id: the last one, if any, is answered.
    void arrived(std::uint64_t id);
    // The file's demand is known (empty if not): the changes are sent, and the hook answered
    // once they are all taken, or at once when nothing changes.
    void choose(const VideoDemand &demand, QSize shown);
    // mpv took one of the changes.
    void changeTaken();
    // mpv goes on: the hook is answered, if it waits.
    void finish();

    // In the thread share: a file is opening, or the engine has none any more.
    void opening();
    void leave();

private:
    MpvClient &m_client;
    std::shared_ptr<DecoderThreadShare> m_threads;
    const void *m_pane;
    DecoderSetup m_setup;
    bool m_fixedThreads = false;
    bool m_fixedLoopFilter = false;
    bool m_fixedDecodeAhead = false;
    bool m_fixedFramesDropped = false;
    int m_changesDue = 0;
    std::optional<std::uint64_t> m_waiting; // the hook mpv waits in
};

} // namespace players
