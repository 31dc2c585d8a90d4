/*
 * Settles the decoder's options for a file while mpv waits in its hook, then lets mpv go on. The
 * hook's id is kept until the demand is known; the wanted setup is then compared with the last one
 * sent, and only the differences go to mpv. Each answer lowers a count, and the last one releases
 * the hook. Options given beforehand are recorded as fixed.
 */
#include "engine/mpv/decoderhook.h"
#include "engine/mpv/client.h"
#include "engine/mpv/eventroutes.h"

#include <utility>
#include <vector>

namespace players {

DecoderHook::DecoderHook(MpvClient &client, EventRoutes &routes, std::shared_ptr<DecoderThreadShare> threads,
                         const void *pane)
    : m_client(client), m_threads(std::move(threads)), m_pane(pane)
{
    // Asked for, never waited on: a core busy elsewhere must not make the window wait.
    routes.onHook(Reply::PreloadedHook, [this](std::uint64_t id) { arrived(id); });
    // A refused change counts as well: the error is not looked at, so a refusal cannot keep mpv in
    // the hook.
    routes.onAnswer(Reply::DecoderThreads, [this](const Answer &) { changeTaken(); });
}

void DecoderHook::optionSet(const QByteArray &name, const QByteArray &value)
{
    if (name == "vd-lavc-threads") {
        m_fixedThreads = true;
        m_setup.threads = value.toInt();
    }
    if (name == "vd-lavc-skiploopfilter") {
        m_fixedLoopFilter = true;
        m_setup.loopFilterSkipped = value != "default" && value != "none";
    }
    if (name == "vd-queue-enable") {
        m_fixedDecodeAhead = true;
        m_setup.framesDecodedAhead = value == "yes" ? -1 : 0;
    }
    if (name == "vd-lavc-framedrop") {
        m_fixedFramesDropped = true;
        m_setup.framesDroppedWhenLate = value;
    }
}

void DecoderHook::install()
{
    if (!m_fixedThreads)
        m_client.addHook("on_preloaded", {Reply::PreloadedHook});
}

void DecoderHook::arrived(std::uint64_t id)
{
    // Answered before its id is overwritten: mpv would otherwise wait for ever in the older hook.
    finish();
    m_waiting = id;
}

void DecoderHook::choose(const VideoDemand &demand, QSize shown)
{
    const int wanted = decoderThreadsWanted(demand);
    // The share may grant another number than wanted; the choices below go by the number granted.
    const int threads = m_threads ? m_threads->choose(m_pane, wanted) : wanted;
    std::vector<std::pair<const char *, QByteArray>> changes;
    if (threads != m_setup.threads) {
        m_setup.threads = threads;
        changes.emplace_back("vd-lavc-threads", QByteArray::number(threads));
    }
    if (!m_fixedLoopFilter) {
        const bool skip = skipsLoopFilter(demand, threads, shown);
        if (skip != m_setup.loopFilterSkipped) {
            m_setup.loopFilterSkipped = skip;
            changes.emplace_back("vd-lavc-skiploopfilter", skip ? "all" : "default");
        }
    }
    if (!m_fixedDecodeAhead) {
        const int ahead = framesDecodedAhead(demand, threads);
        if (ahead != m_setup.framesDecodedAhead) {
            m_setup.framesDecodedAhead = ahead;
            // The length goes before the switch that turns the queue on. From 0 to 8 frames makes
            // two changes, from 8 to 0 only one.
            if (ahead > 0)
                changes.emplace_back("vd-queue-max-samples", QByteArray::number(ahead));
            changes.emplace_back("vd-queue-enable", ahead > 0 ? "yes" : "no");
        }
    }
    if (!m_fixedFramesDropped) {
        const QByteArray dropped = framesDroppedWhenLate(demand, threads);
        if (dropped != m_setup.framesDroppedWhenLate) {
            m_setup.framesDroppedWhenLate = dropped;
            changes.emplace_back("vd-lavc-framedrop", dropped);
        }
    }
    // The hook goes on once every change has been answered, in whatever order the answers come.
    m_changesDue = int(changes.size());
    // With nothing sent, no answer would come to release the hook.
    if (changes.empty()) {
        finish();
        return;
    }
    for (const auto &[name, value] : changes)
        m_client.setString(name, value.constData(), {Reply::DecoderThreads});
}

void DecoderHook::changeTaken()
{
    if (--m_changesDue <= 0)
        finish();
}

void DecoderHook::finish()
{
    // The id is taken out before the answer goes, so a second call finds none and one hook is
    // never continued twice.
    if (const std::optional<std::uint64_t> id = std::exchange(m_waiting, std::nullopt))
        m_client.continueHook(*id);
}

void DecoderHook::opening()
{
    if (m_threads)
        m_threads->opening(m_pane);
}

void DecoderHook::leave()
{
    if (m_threads)
        m_threads->leave(m_pane);
}

} // namespace players
