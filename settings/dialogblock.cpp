#include "settings/dialogblock.h"

#include <QString>
#include <QtEndian>


namespace players {

namespace {

// Layout, all values 32-bit little-endian:
//   offset  0  marker 0x12344321
//           4  format version, 8
//           8  design extent width, HIMETRIC
//          12  design extent height, HIMETRIC
//          16  flags, bit 0 file must exist, bit 1 path must exist, bit 2 hide the read-only
//              box, bit 3 keep the working directory; other bits are never set
//          20  filter index, signed
//          24  maximum file name length in characters, signed
//          28  cancel is an error: 1 or 0
//          32  11 reserved values, always 0
// Text settings have no place here: the block presets none.
constexpr qsizetype kBlockSize = 76;
constexpr std::uint32_t kMarker = 0x12344321;
constexpr std::uint32_t kVersion = 8;

constexpr qsizetype kMarkerOffset = 0;
constexpr qsizetype kVersionOffset = 4;
constexpr qsizetype kExtentWidthOffset = 8;
constexpr qsizetype kExtentHeightOffset = 12;
constexpr qsizetype kFlagsOffset = 16;
constexpr qsizetype kFilterIndexOffset = 20;
constexpr qsizetype kMaxFileNameLengthOffset = 24;
constexpr qsizetype kCancelIsErrorOffset = 28;
constexpr qsizetype kReservedOffset = 32;

constexpr std::uint32_t kFileMustExist = 1u << 0;
constexpr std::uint32_t kPathMustExist = 1u << 1;
constexpr std::uint32_t kHideReadOnly = 1u << 2;
constexpr std::uint32_t kKeepWorkingDirectory = 1u << 3;
constexpr std::uint32_t kKnownFlags = kFileMustExist | kPathMustExist | kHideReadOnly
                                      | kKeepWorkingDirectory;

constexpr std::uint8_t kStoredDialogBlock[] = {
    0x21, 0x43, 0x34, 0x12, //  0 marker
    0x08, 0x00, 0x00, 0x00, //  4 version 8
    0x4f, 0x03, 0x00, 0x00, //  8 extent width 847
    0x4f, 0x03, 0x00, 0x00, // 12 extent height 847
    0x0f, 0x00, 0x00, 0x00, // 16 flags: file and path must exist, no read-only box, keep directory
    0x00, 0x00, 0x00, 0x00, // 20 filter index 0: no filter
    0x00, 0x10, 0x00, 0x00, // 24 maximum file name length 4096, the longest path the system allows
    0x00, 0x00, 0x00, 0x00, // 28 cancel is not an error
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 32 reserved
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};
static_assert(sizeof(kStoredDialogBlock) == kBlockSize);

[[noreturn]] void fail(const QString &problem)
{
    throw DialogBlockError(QStringLiteral("dialog settings block: %1").arg(problem).toStdString());
}

QString hex(std::uint32_t value)
{
    return QStringLiteral("0x%1").arg(value, 8, 16, QLatin1Char('0'));
}

template <typename T>
T readAt(const QByteArray &block, qsizetype offset)
{
    // Said here as well as by the caller's size check, so that the compiler sees no read past the end.
    if (offset < 0 || offset > block.size() - qsizetype(sizeof(T)))
        fail(QStringLiteral("%1 bytes, no field at %2").arg(block.size()).arg(offset));
    return qFromLittleEndian<T>(block.constData() + offset);
}

template <typename T>
void writeAt(QByteArray &block, qsizetype offset, T value)
{
    qToLittleEndian(value, block.data() + offset);
}

} // namespace

const QByteArray &storedDialogBlock()
{
    static const QByteArray block(reinterpret_cast<const char *>(kStoredDialogBlock), kBlockSize);
    return block;
}

DialogSettings parseDialogSettings(const QByteArray &block)
{
    if (block.size() != kBlockSize)
        fail(QStringLiteral("%1 bytes, expected %2").arg(block.size()).arg(kBlockSize));
    if (const auto marker = readAt<std::uint32_t>(block, kMarkerOffset); marker != kMarker)
        fail(QStringLiteral("wrong marker %1, expected %2").arg(hex(marker), hex(kMarker)));
    if (const auto version = readAt<std::uint32_t>(block, kVersionOffset); version != kVersion)
        fail(QStringLiteral("version %1, expected %2").arg(version).arg(kVersion));

    const auto flags = readAt<std::uint32_t>(block, kFlagsOffset);
    if (flags & ~kKnownFlags)
        fail(QStringLiteral("unknown flag bits %1 at offset %2").arg(hex(flags & ~kKnownFlags))
                 .arg(kFlagsOffset));
    const auto cancelIsError = readAt<std::uint32_t>(block, kCancelIsErrorOffset);
    if (cancelIsError > 1)
        fail(QStringLiteral("cancel-is-error value %1 at offset %2, expected 0 or 1")
                 .arg(cancelIsError).arg(kCancelIsErrorOffset));
    for (qsizetype offset = kReservedOffset; offset < kBlockSize; offset += 4) {
        if (const auto value = readAt<std::uint32_t>(block, offset); value != 0)
            fail(QStringLiteral("reserved value %1 at offset %2 is not zero")
                     .arg(hex(value)).arg(offset));
    }

    DialogSettings settings;
    settings.extentWidth = readAt<std::int32_t>(block, kExtentWidthOffset);
    settings.extentHeight = readAt<std::int32_t>(block, kExtentHeightOffset);
    settings.fileMustExist = flags & kFileMustExist;
    settings.pathMustExist = flags & kPathMustExist;
    settings.hideReadOnly = flags & kHideReadOnly;
    settings.keepWorkingDirectory = flags & kKeepWorkingDirectory;
    settings.filterIndex = readAt<std::int32_t>(block, kFilterIndexOffset);
    settings.maxFileNameLength = readAt<std::int32_t>(block, kMaxFileNameLengthOffset);
    settings.cancelIsError = cancelIsError == 1;
    return settings;
}

QByteArray serializeDialogSettings(const DialogSettings &settings)
{
    QByteArray block(kBlockSize, '\0');
    writeAt(block, kMarkerOffset, kMarker);
    writeAt(block, kVersionOffset, kVersion);
    writeAt(block, kExtentWidthOffset, settings.extentWidth);
    writeAt(block, kExtentHeightOffset, settings.extentHeight);
    std::uint32_t flags = 0;
    if (settings.fileMustExist)
        flags |= kFileMustExist;
    if (settings.pathMustExist)
        flags |= kPathMustExist;
    if (settings.hideReadOnly)
        flags |= kHideReadOnly;
    if (settings.keepWorkingDirectory)
        flags |= kKeepWorkingDirectory;
    writeAt(block, kFlagsOffset, flags);
    writeAt(block, kFilterIndexOffset, settings.filterIndex);
    writeAt(block, kMaxFileNameLengthOffset, settings.maxFileNameLength);
    writeAt(block, kCancelIsErrorOffset, std::uint32_t(settings.cancelIsError ? 1 : 0));
    return block;
}

const DialogSettings &defaultDialogSettings()
{
    static const DialogSettings settings = parseDialogSettings(storedDialogBlock());
    return settings;
}

} // namespace players
