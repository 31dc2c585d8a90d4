#pragma once

#include <QByteArray>
#include <QImage>
#include <QPointer>

#include "engine/process/channel.h"
#include "engine/process/wire.h"

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

namespace players {



// Pictures from an engine's process to the window through shared memory: the engine's process copies
// each picture once into a slot, and the window shows it from there, copying nothing. A slot the
// window shows, or still holds a copy of, is never written to: the window hands it back once the
// last QImage on it has gone.
inline constexpr int kPictureSlots = 4;

// The engine's side.
class PictureWriter {
public:
    PictureWriter() = default;
    ~PictureWriter();
    PictureWriter(const PictureWriter &) = delete;
    PictureWriter &operator=(const PictureWriter &) = delete;

    struct Sent {
        QByteArray message;
        int descriptor = -1; // the slot's memory, when the window has not seen it yet; still ours
    };
    // The picture, copied into a free slot; nothing while every slot is lent to the window.
    // kind: a picture shown (Picture), or one kept aside while the pane holds its picture.
    std::optional<Sent> write(const QImage &picture, wire::Kind kind = wire::Kind::Picture);
    // The window has given the slot back.
    void givenBack(int slot);
    // A frame taken at the user's word, in memory of its own that the window keeps.
    static Sent handOver(const QImage &picture, double seconds);

private:
    struct Slot {
        int memory = -1;
        uchar *bytes = nullptr;
        std::size_t size = 0;
        bool lent = false;
    };
    std::array<Slot, kPictureSlots> m_slots;
};

// The window's side.
class PictureReader {
public:
    // Gives slots back through this channel.
    explicit PictureReader(Channel *channel) : m_channel(channel) {}
    // A picture message: the picture it names, in the slot's memory; a null picture when the message
    // does not fit. Takes the descriptor that came with it.
    QImage read(QDataStream &in, int descriptor);
    // A frame handed over: its picture, and the time it shows in `seconds`.
    static QImage readHandedOver(QDataStream &in, int descriptor, double &seconds);

private:
    struct Mapping;
    std::array<std::shared_ptr<Mapping>, kPictureSlots> m_slots;
    QPointer<Channel> m_channel;
};

} // namespace players
