/*
 * Moves pictures between two processes through memfd memory, with only a small message and
 * sometimes a descriptor going over the channel. The writer copies a picture into a slot that is
 * not lent, marks it lent and describes it; the reader maps a slot's memory when it is fresh and
 * wraps it in a QImage without copying. When the last copy of that QImage goes, its cleanup sends
 * PictureDone with the slot's number, and givenBack() makes the slot free again. Frames handed
 * over bypass the slots: each has memory of its own, unmapped with its last QImage.
 */
#include "engine/process/pictureslots.h"

#include "engine/process/channel.h"
#include "engine/process/wire.h"

#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

namespace players {

PictureWriter::~PictureWriter()
{
    for (Slot &slot : m_slots) {
        if (slot.bytes)
            ::munmap(slot.bytes, slot.size);
        if (slot.memory >= 0)
            ::close(slot.memory);
    }
}

std::optional<PictureWriter::Sent> PictureWriter::write(const QImage &picture, wire::Kind kind)
{
    // No picture travels as slot -1 with nothing after it, and uses up no slot.
    if (picture.isNull())
        return Sent{wire::message(kind, [](QDataStream &out) { out << qint32(-1); })};
    Slot *free = nullptr;
    int index = 0;
    for (; index < kPictureSlots; ++index)
        if (!m_slots[index].lent) {
            free = &m_slots[index];
            break;
        }
    if (!free)
        return std::nullopt;
    const std::size_t size = std::size_t(picture.sizeInBytes());
    bool fresh = false;
    // Slots grow but never shrink: one made for 1920x1080 at 4 bytes a pixel (8294400 bytes) also
    // takes 1280x720 (3686400). A larger picture gets new memory instead of a resize, because the
    // reader maps a slot once, at the size it was told.
    if (free->size < size) {
        if (free->bytes)
            ::munmap(free->bytes, free->size);
        if (free->memory >= 0)
            ::close(free->memory);
        *free = Slot{};
        free->memory = ::memfd_create("picture", MFD_CLOEXEC);
        // If only ftruncate fails, the descriptor stays in the slot with size 0, and the next
        // write that picks the slot closes it and tries anew.
        if (free->memory < 0 || ::ftruncate(free->memory, off_t(size)) != 0)
            return std::nullopt;
        void *bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, free->memory, 0);
        if (bytes == MAP_FAILED) {
            ::close(free->memory);
            free->memory = -1;
            return std::nullopt;
        }
        free->bytes = static_cast<uchar *>(bytes);
        free->size = size;
        fresh = true;
    }
    std::memcpy(free->bytes, picture.constBits(), size);
    free->lent = true;
    // The size sent is the slot's, not the picture's, since the reader maps the whole slot for
    // later pictures too.
    const QByteArray message = wire::message(kind, [&](QDataStream &out) {
        out << qint32(index) << qint32(picture.width()) << qint32(picture.height())
            << qint64(picture.bytesPerLine()) << qint32(picture.format()) << quint64(free->size) << fresh;
    });
    return Sent{message, fresh ? free->memory : -1};
}

void PictureWriter::givenBack(int slot)
{
    // The number comes from a message, so one out of range is ignored.
    if (slot >= 0 && slot < kPictureSlots)
        m_slots[slot].lent = false;
}

PictureWriter::Sent PictureWriter::handOver(const QImage &picture, double seconds)
{
    const std::size_t size = picture.isNull() ? 0 : std::size_t(picture.sizeInBytes());
    int memory = size ? ::memfd_create("frame", MFD_CLOEXEC) : -1;
    if (memory >= 0) {
        void *bytes = ::ftruncate(memory, off_t(size)) == 0
                          ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0)
                          : MAP_FAILED;
        if (bytes == MAP_FAILED) {
            ::close(memory);
            memory = -1;
        } else {
            // The mapping was needed for the copy alone; the open descriptor keeps the memory
            // alive.
            std::memcpy(bytes, picture.constBits(), size);
            ::munmap(bytes, size);
        }
    }
    // When memory could not be had the message still goes, with the time and no picture, so the
    // asker gets its answer.
    const bool has = memory >= 0;
    const QByteArray message = wire::message(wire::Kind::Grabbed, [&](QDataStream &out) {
        out << seconds << has;
        if (has)
            out << qint32(picture.width()) << qint32(picture.height()) << qint64(picture.bytesPerLine())
                << qint32(picture.format()) << quint64(size);
    });
    return Sent{message, memory};
}

// Shared by the reader's slot and each picture lent from it, so the memory is unmapped only when
// the last of them lets go.
struct PictureReader::Mapping {
    const uchar *bytes = nullptr;
    std::size_t size = 0;
    ~Mapping()
    {
        if (bytes)
            ::munmap(const_cast<uchar *>(bytes), size);
    }
};

namespace {

// What a picture in a slot keeps until the last QImage on it goes.
struct Lent {
    std::shared_ptr<void> mapping;
    // Becomes null if the channel is destroyed first; a picture may outlive it.
    QPointer<Channel> channel;
    int slot = 0;
};

// QImage's cleanup function: Qt calls it once, when the last copy sharing the memory is gone.
void giveBack(void *info)
{
    auto *lent = static_cast<Lent *>(info);
    if (lent->channel)
        lent->channel->send(wire::message(wire::Kind::PictureDone, [&](QDataStream &out) { out << qint32(lent->slot); }));
    delete lent;
}

} // namespace

namespace {

void unmap(void *info)
{
    auto *mapping = static_cast<std::pair<void *, std::size_t> *>(info);
    ::munmap(mapping->first, mapping->second);
    delete mapping;
}

} // namespace

QImage PictureReader::readHandedOver(QDataStream &in, int descriptor, double &seconds)
{
    bool has = false;
    qint32 width = 0, height = 0, format = 0;
    qint64 stride = 0;
    quint64 size = 0;
    in >> seconds >> has;
    if (has)
        in >> width >> height >> stride >> format >> size;
    const bool fits = in.status() == QDataStream::Ok && has && descriptor >= 0 && width > 0 && height > 0 &&
                      format > QImage::Format_Invalid && format < QImage::NImageFormats && stride > 0 &&
                      quint64(stride) * quint64(height) <= size;
    // Maps only what passed the checks. The mapping outlives the descriptor, which is closed
    // either way.
    void *bytes = fits ? ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0) : MAP_FAILED;
    if (descriptor >= 0)
        ::close(descriptor);
    if (bytes == MAP_FAILED)
        return QImage();
    return QImage(static_cast<const uchar *>(bytes), width, height, stride, QImage::Format(format), unmap,
                  new std::pair<void *, std::size_t>(bytes, size));
}

QImage PictureReader::read(QDataStream &in, int descriptor)
{
    qint32 slot = -1, width = 0, height = 0, format = 0;
    qint64 stride = 0;
    quint64 size = 0;
    bool fresh = false;
    in >> slot;
    // Slot -1 has no further fields, and reading them would put the stream in an error state.
    if (slot >= 0)
        in >> width >> height >> stride >> format >> size >> fresh;
    // Sets the descriptor to -1 after closing, so the second call further down does nothing.
    auto closeDescriptor = [&descriptor] {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = -1;
    };
    if (in.status() != QDataStream::Ok || slot < 0 || slot >= kPictureSlots) {
        closeDescriptor();
        return QImage();
    }
    if (fresh) {
        if (descriptor < 0)
            return QImage();
        void *bytes = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, descriptor, 0);
        closeDescriptor();
        if (bytes == MAP_FAILED) {
            // Drops the old mapping, which is no longer the memory the writer uses for this slot.
            m_slots[slot].reset();
            return QImage();
        }
        auto mapping = std::make_shared<Mapping>();
        mapping->bytes = static_cast<const uchar *>(bytes);
        mapping->size = size;
        // Pictures still shown from the slot's former memory hold that mapping themselves, so
        // replacing it here does not pull it from under them.
        m_slots[slot] = mapping;
    }
    closeDescriptor();
    const std::shared_ptr<Mapping> &mapping = m_slots[slot];
    // A picture that would reach past its slot's memory is none.
    if (!mapping || width <= 0 || height <= 0 || stride < width * 4 || quint64(stride) * quint64(height) > mapping->size ||
        format != QImage::Format_RGB32)
        return QImage();
    // Keeps the mapping alive for as long as the QImage needs it, whatever happens to the slot or
    // the reader meanwhile.
    auto *lent = new Lent{mapping, m_channel, slot};
    return QImage(mapping->bytes, width, height, stride, QImage::Format_RGB32, giveBack, lent);
}

} // namespace players
