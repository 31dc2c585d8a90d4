#pragma once

#include "engine/enginecalls.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>

namespace players {

// The values calls and reports carry, on the wire; found by their types' namespace.
inline QDataStream &operator<<(QDataStream &out, NoArgument) { return out; }
inline QDataStream &operator>>(QDataStream &in, NoArgument &) { return in; }
inline QDataStream &operator<<(QDataStream &out, PlaybackState state) { return out << qint32(state); }
inline QDataStream &operator>>(QDataStream &in, PlaybackState &state)
{
    qint32 value = 0;
    in >> value;
    state = value >= 0 && value <= qint32(PlaybackState::Failed) ? PlaybackState(value) : PlaybackState::Failed;
    return in;
}
inline QDataStream &operator<<(QDataStream &out, VideoScale scale) { return out << qint32(scale); }
inline QDataStream &operator>>(QDataStream &in, VideoScale &scale)
{
    qint32 value = 0;
    in >> value;
    scale = value >= 0 && value <= qint32(VideoScale::Double) ? VideoScale(value) : VideoScale::Fit;
    return in;
}
inline QDataStream &operator<<(QDataStream &out, const PictureRegion &region)
{
    return out << region.region << region.size << region.smooth;
}
inline QDataStream &operator>>(QDataStream &in, PictureRegion &region)
{
    return in >> region.region >> region.size >> region.smooth;
}
inline QDataStream &operator<<(QDataStream &out, const SubtitleTrack &track)
{
    return out << qint32(track.id) << track.title << track.language << track.external;
}
inline QDataStream &operator>>(QDataStream &in, SubtitleTrack &track)
{
    qint32 id = 0;
    in >> id >> track.title >> track.language >> track.external;
    track.id = id;
    return in;
}

template <class Value>
QDataStream &operator<<(QDataStream &out, const std::optional<Value> &value)
{
    out << value.has_value();
    if (value)
        out << *value;
    return out;
}
template <class Value>
QDataStream &operator>>(QDataStream &in, std::optional<Value> &value)
{
    bool has = false;
    in >> has;
    value.reset();
    if (has)
        in >> value.emplace();
    return in;
}

} // namespace players

namespace players::wire {

// What goes between the window and an engine's process over their socket: one message a packet,
// its kind first. Pictures never go this way: they lie in shared memory (framechannel.h).
enum class Kind : std::uint8_t {
    // to the engine's process
    Setup = 1,   // the pane's settings block, the extra options and whether it may reach the network
                 // for a stream: the first message, once
    Command,     // an EngineCommand
    Ping,        // a number, answered with Pong: the engine's thread still answers
    PictureDone, // the window no longer shows this picture slot
    Fault,       // a fault to plant (test builds alone act on it)
    // to the window
    Ready = 64,  // the engine is made and sandboxed
    Queries,     // EngineQueries, before the report they go with
    Event,       // an EngineEvent
    Picture,     // a picture slot now holds the picture shown (with the slot's memory, when new)
    Grabbed,     // a frame grabFrame() asked for, in memory of its own that comes with it
    Pong,
    LastWords,   // why the process is about to end, when it knows
    FaultAnswer, // what a planted fault met
    // The file it was given goes on to a stream over the network, which its sandbox keeps it from:
    // how many calls it had made by then. It waits there, for a process that may reach it.
    WantsNetwork,
    // While the pane holds its picture, the frame drawn aside, as Picture does, then the region it
    // shows: the window shows it the moment the hold ends.
    PictureAside,
};

template <class Value>
void writeFields(QDataStream &out, Value value)
{
    if constexpr (requires { value.fields(); })
        std::apply([&out](auto &...field) { ((out << field), ...); }, value.fields());
    else
        out << value.argument;
}

template <class Value>
void readFields(QDataStream &in, Value &value)
{
    if constexpr (requires { value.fields(); })
        std::apply([&in](auto &...field) { ((in >> field), ...); }, value.fields());
    else
        in >> value.argument;
}

// A call or a report: which one, then what it carries.
template <class Variant>
void writeVariant(QDataStream &out, const Variant &value)
{
    out << quint16(value.index());
    std::visit(
        [&out](const auto &alternative) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(alternative)>, std::monostate>)
                writeFields(out, alternative);
        },
        value);
}

template <class Variant, std::size_t I = 0>
std::optional<Variant> readAlternative(QDataStream &in, std::size_t index)
{
    if constexpr (I < std::variant_size_v<Variant>) {
        if (index != I)
            return readAlternative<Variant, I + 1>(in, index);
        std::variant_alternative_t<I, Variant> value{};
        if constexpr (!std::is_same_v<decltype(value), std::monostate>)
            readFields(in, value);
        return Variant(std::move(value));
    } else {
        return std::nullopt;
    }
}

template <class Variant>
std::optional<Variant> readVariant(QDataStream &in)
{
    quint16 index = 0;
    in >> index;
    std::optional<Variant> value = readAlternative<Variant>(in, index);
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    return value;
}

// A message of this kind, whatever it carries written by `write`.
template <class Write>
QByteArray message(Kind kind, Write write)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint8(kind);
    write(out);
    return bytes;
}

inline QByteArray message(Kind kind)
{
    return message(kind, [](QDataStream &) {});
}

// Reads a message's kind; the stream is then at what it carries.
inline Kind kindOf(QDataStream &in)
{
    in.setVersion(QDataStream::Qt_6_4);
    quint8 kind = 0;
    in >> kind;
    return Kind(kind);
}

} // namespace players::wire
