#pragma once

#include "engine/mpv/client.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct mpv_event;
struct mpv_event_property;
struct mpv_node;

namespace players {

// A property's value as mpv told it, a change or the answer to a read: each form read where it
// has that form, none where it has not, or where mpv refused the read.
class Told {
public:
    Told(ReplyTag tag, const mpv_event_property *property) : m_tag(tag), m_property(property) {}

    ReplyTag tag() const { return m_tag; }
    std::optional<double> real() const;
    std::optional<std::int64_t> integer() const;
    std::optional<bool> flag() const;
    std::optional<QByteArray> text() const;
    const mpv_node *node() const; // nullptr where it has none

private:
    ReplyTag m_tag;
    const mpv_event_property *m_property;
};

// mpv's answer to a command or to a property set: its error code (below 0 when refused) and a
// command's result.
struct Answer {
    ReplyTag tag;
    int error = 0;
    const mpv_node *result = nullptr; // nullptr when refused, or where it has none

    bool refused() const { return error < 0; }
};

// Why mpv ended a file: played out or stopped; failed (with mpv's error code); or it led on to
// others (a playlist), which mpv opens next.
struct FileEnd {
    enum class Why { Done, Error, Redirect };
    Why why = Why::Done;
    int error = 0;
};

// Each event mpv hands the engine, sent to the handlers given for its kind, in the order given: the
// one place that reads mpv's event structures. Replies, property changes and hooks go by their
// tag's kind; a kind nobody asked for is dropped. No mpv handle in it.
class EventRoutes {
public:
    enum class Happening { FileLoaded, VideoReconfigured, PlaybackRestarted };

    void on(Happening what, std::function<void()> handler) { m_happenings.emplace_back(what, std::move(handler)); }
    void onFileEnd(std::function<void(const FileEnd &)> handler) { m_fileEnds.push_back(std::move(handler)); }
    // A command's reply, or a property set's.
    void onAnswer(Reply kind, std::function<void(const Answer &)> handler) { m_answers.emplace_back(kind, std::move(handler)); }
    // An observed property's change, or the reply to a read.
    void onTold(Reply kind, std::function<void(const Told &)> handler) { m_told.emplace_back(kind, std::move(handler)); }
    // mpv waits in a hook with this id until it is continued.
    void onHook(Reply kind, std::function<void(std::uint64_t id)> handler) { m_hooks.emplace_back(kind, std::move(handler)); }

    void deliver(const mpv_event &event) const;

private:
    template <typename Key, typename Handler, typename... Args>
    static void send(const std::vector<std::pair<Key, Handler>> &routes, Key key, const Args &...args)
    {
        for (const auto &[routed, handler] : routes)
            if (routed == key)
                handler(args...);
    }

    std::vector<std::pair<Happening, std::function<void()>>> m_happenings;
    std::vector<std::function<void(const FileEnd &)>> m_fileEnds;
    std::vector<std::pair<Reply, std::function<void(const Answer &)>>> m_answers;
    std::vector<std::pair<Reply, std::function<void(const Told &)>>> m_told;
    std::vector<std::pair<Reply, std::function<void(std::uint64_t)>>> m_hooks;
};

} // namespace players
