/*
 * Turns mpv's raw events into calls of the registered handlers, made directly and on the caller's
 * thread. The event's id decides how its data is read, and the tag in its userdata which handlers
 * get it. What they are handed points into mpv's event, so it must be used or copied before the
 * next event is waited for.
 */
#include "engine/mpv/eventroutes.h"

#include <mpv/client.h>

namespace players {

std::optional<double> Told::real() const
{
    // No property means a refused read; doubleOf() takes a reference, so that is sorted out here.
    return m_property ? doubleOf(*m_property) : std::nullopt;
}

std::optional<std::int64_t> Told::integer() const
{
    return m_property ? int64Of(*m_property) : std::nullopt;
}

std::optional<bool> Told::flag() const
{
    return m_property ? flagOf(*m_property) : std::nullopt;
}

std::optional<QByteArray> Told::text() const
{
    return m_property ? stringOf(*m_property) : std::nullopt;
}

const mpv_node *Told::node() const
{
    return m_property ? nodeOf(*m_property) : nullptr;
}

void EventRoutes::deliver(const mpv_event &event) const
{
    // Userdata 789 is 21 + (3 << 8): kind Filters, move 3.
    const ReplyTag tag = ReplyTag::of(event.reply_userdata);
    switch (event.event_id) {
    case MPV_EVENT_FILE_LOADED:
        send(m_happenings, Happening::FileLoaded);
        break;
    case MPV_EVENT_VIDEO_RECONFIG:
        send(m_happenings, Happening::VideoReconfigured);
        break;
    case MPV_EVENT_PLAYBACK_RESTART:
        send(m_happenings, Happening::PlaybackRestarted);
        break;
    case MPV_EVENT_END_FILE: {
        const auto &end = *static_cast<const mpv_event_end_file *>(event.data);
        const FileEnd told{end.reason == MPV_END_FILE_REASON_ERROR      ? FileEnd::Why::Error
                           : end.reason == MPV_END_FILE_REASON_REDIRECT ? FileEnd::Why::Redirect
                                                                        : FileEnd::Why::Done,
                           end.error};
        for (const auto &handler : m_fileEnds)
            handler(told);
        break;
    }
    case MPV_EVENT_COMMAND_REPLY:
        // A refused command has no result to point at, so the error is checked before the data is
        // touched.
        send(m_answers, tag.kind,
             Answer{tag, event.error,
                    event.error < 0 ? nullptr : &static_cast<const mpv_event_command *>(event.data)->result});
        break;
    case MPV_EVENT_SET_PROPERTY_REPLY:
        send(m_answers, tag.kind, Answer{tag, event.error, nullptr});
        break;
    case MPV_EVENT_PROPERTY_CHANGE:
        send(m_told, tag.kind, Told{tag, static_cast<const mpv_event_property *>(event.data)});
        break;
    case MPV_EVENT_GET_PROPERTY_REPLY:
        send(m_told, tag.kind, Told{tag, event.error < 0 ? nullptr : static_cast<const mpv_event_property *>(event.data)});
        break;
    case MPV_EVENT_HOOK:
        send(m_hooks, tag.kind, static_cast<const mpv_event_hook *>(event.data)->id);
        break;
    default:
        break;
    }
}

} // namespace players
