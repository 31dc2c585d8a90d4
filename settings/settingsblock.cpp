/*
 * Converts a pane's settings between a packed little-endian byte block and the typed PaneSettings
 * struct. After three leading 32-bit values, parsing and serializing both walk one table,
 * kEntries, which gives the order, type code and target member of each entry; Reader and Writer
 * handle the bytes. The block stores no setting names, so position alone identifies an entry and
 * one misread would shift everything after it. Parsing therefore stops with a SettingsBlockError
 * at the first fault. The built-in block is parsed on first use to give the default settings.
 */
#include "settings/settingsblock.h"

#include <QtEndian>

#include <array>
#include <bit>
#include <utility>
#include <variant>

namespace players {

namespace {

// The block every pane is created with, as it was saved. Each setting is a 16-bit type code
// followed by its value; text and the empty entry are a 32-bit byte count, then UTF-16LE text
// ending with a 2-byte terminator.
constexpr std::uint8_t kStoredPaneBlock[] = {
    0x01, 0x00, 0x00, 0x00,                                     //   0 leading word 1
    0x8f, 0x1d, 0x00, 0x00,                                     //   4 extent width 7567
    0x41, 0x17, 0x00, 0x00,                                     //   8 extent height 5953
    0x03, 0x00, 0xff, 0xff, 0xff, 0xff,                         //  12 AudioStream -1
    0x0b, 0x00, 0x00, 0x00,                                     //  18 AutoSize false
    0x0b, 0x00, 0xff, 0xff,                                     //  22 AutoStart true
    0x0b, 0x00, 0xff, 0xff,                                     //  26 AnimationAtStart true
    0x0b, 0x00, 0xff, 0xff,                                     //  30 AllowScan true
    0x0b, 0x00, 0xff, 0xff,                                     //  34 AllowChangeDisplaySize true
    0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             //  38 (unnamed) empty
    0x0b, 0x00, 0x00, 0x00,                                     //  46 AutoRewind false
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                         //  50 Balance 0
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             //  56 BaseURL ""
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14, 0x40, //  64 BufferingTime 5.0
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             //  74 CaptioningID ""
    0x0b, 0x00, 0xff, 0xff,                                     //  82 ClickToPlay true
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                         //  86 CursorType 0
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf, //  92 CurrentPosition -1.0
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 102 CurrentMarker 0
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             // 108 DefaultFrame ""
    0x13, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 116 DisplayBackColor black
    0x13, 0x00, 0xff, 0xff, 0xff, 0x00,                         // 122 DisplayForeColor white
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 128 DisplayMode 0 (time)
    0x03, 0x00, 0x04, 0x00, 0x00, 0x00,                         // 134 DisplaySize 4 (fit)
    0x0b, 0x00, 0xff, 0xff,                                     // 140 Enabled true
    0x0b, 0x00, 0xff, 0xff,                                     // 144 EnableContextMenu true
    0x0b, 0x00, 0xff, 0xff,                                     // 148 EnablePositionControls true
    0x0b, 0x00, 0x00, 0x00,                                     // 152 EnableFullScreenControls false
    0x0b, 0x00, 0xff, 0xff,                                     // 156 EnableTracker true
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             // 160 FileName ""
    0x0b, 0x00, 0xff, 0xff,                                     // 168 InvokeURLs true
    0x03, 0x00, 0xff, 0xff, 0xff, 0xff,                         // 172 Language -1
    0x0b, 0x00, 0x00, 0x00,                                     // 178 Mute false
    0x03, 0x00, 0x01, 0x00, 0x00, 0x00,                         // 182 PlayCount 1
    0x0b, 0x00, 0x00, 0x00,                                     // 188 PreviewMode false
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0x3f, // 192 Rate 1.0
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             // 202 SAMILang ""
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             // 210 SAMIStyle ""
    0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,             // 218 SAMIFileName ""
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf, // 226 SelectionStart -1.0
    0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xf0, 0xbf, // 236 SelectionEnd -1.0
    // 246 the Send...Events group: open state, warning, error, keyboard, mouse click,
    // mouse move, play state
    0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0x00, 0x00,
    0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff,
    // 274 the Show... group: captioning, controls, audio controls, display, goto bar,
    // position controls, status bar, tracker
    0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0x00, 0x00,
    0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff, 0x0b, 0x00, 0x00, 0x00, 0x0b, 0x00, 0xff, 0xff,
    0x0b, 0x00, 0x00, 0x00,                                     // 306 TransparentAtStart false
    0x03, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 310 VideoBorderWidth 0
    0x13, 0x00, 0x00, 0x00, 0x00, 0x00,                         // 316 VideoBorderColor black
    0x0b, 0x00, 0x00, 0x00,                                     // 322 VideoBorder3D false
    0x03, 0x00, 0x58, 0xf3, 0xff, 0xff,                         // 326 Volume -3240
    0x0b, 0x00, 0x00, 0x00,                                     // 332 WindowlessVideo false
};
// The leading values take 12 bytes, 33 Booleans take 4 each, 13 integers and colours 6, 5 reals
// 10, and the 8 text and empty entries 8: 12 + 132 + 78 + 50 + 64 = 336.
static_assert(sizeof(kStoredPaneBlock) == 336);

using Member = std::variant<std::monostate, bool PaneSettings::*, std::int32_t PaneSettings::*,
                            std::uint32_t PaneSettings::*, double PaneSettings::*,
                            QString PaneSettings::*>;

// One row of the table. The type decides how the value is laid out in the block, the member where
// it lands in PaneSettings.
struct Entry {
    // Used for error messages only. It is an empty string, not null, for the unnamed entry,
    // because entryName reads its first character.
    const char *name;
    VariantType type;
    Member member;
};

using P = PaneSettings;

// The settings in block order; parsing and writing both walk this table.
constexpr std::array<Entry, 59> kEntries{{
    {"AudioStream", VariantType::Integer, &P::audioStream},
    {"AutoSize", VariantType::Boolean, &P::autoSize},
    {"AutoStart", VariantType::Boolean, &P::autoStart},
    {"AnimationAtStart", VariantType::Boolean, &P::animationAtStart},
    {"AllowScan", VariantType::Boolean, &P::allowScan},
    {"AllowChangeDisplaySize", VariantType::Boolean, &P::allowChangeDisplaySize},
    {"", VariantType::Empty, std::monostate{}},
    {"AutoRewind", VariantType::Boolean, &P::autoRewind},
    {"Balance", VariantType::Integer, &P::balance},
    {"BaseURL", VariantType::Text, &P::baseUrl},
    {"BufferingTime", VariantType::Real, &P::bufferingTime},
    {"CaptioningID", VariantType::Text, &P::captioningId},
    {"ClickToPlay", VariantType::Boolean, &P::clickToPlay},
    {"CursorType", VariantType::Integer, &P::cursorType},
    {"CurrentPosition", VariantType::Real, &P::currentPosition},
    {"CurrentMarker", VariantType::Integer, &P::currentMarker},
    {"DefaultFrame", VariantType::Text, &P::defaultFrame},
    {"DisplayBackColor", VariantType::Colour, &P::displayBackColor},
    {"DisplayForeColor", VariantType::Colour, &P::displayForeColor},
    {"DisplayMode", VariantType::Integer, &P::displayMode},
    {"DisplaySize", VariantType::Integer, &P::displaySize},
    {"Enabled", VariantType::Boolean, &P::enabled},
    {"EnableContextMenu", VariantType::Boolean, &P::enableContextMenu},
    {"EnablePositionControls", VariantType::Boolean, &P::enablePositionControls},
    {"EnableFullScreenControls", VariantType::Boolean, &P::enableFullScreenControls},
    {"EnableTracker", VariantType::Boolean, &P::enableTracker},
    {"FileName", VariantType::Text, &P::fileName},
    {"InvokeURLs", VariantType::Boolean, &P::invokeUrls},
    {"Language", VariantType::Integer, &P::language},
    {"Mute", VariantType::Boolean, &P::mute},
    {"PlayCount", VariantType::Integer, &P::playCount},
    {"PreviewMode", VariantType::Boolean, &P::previewMode},
    {"Rate", VariantType::Real, &P::rate},
    {"SAMILang", VariantType::Text, &P::samiLang},
    {"SAMIStyle", VariantType::Text, &P::samiStyle},
    {"SAMIFileName", VariantType::Text, &P::samiFileName},
    {"SelectionStart", VariantType::Real, &P::selectionStart},
    {"SelectionEnd", VariantType::Real, &P::selectionEnd},
    {"SendOpenStateChangeEvents", VariantType::Boolean, &P::sendOpenStateChangeEvents},
    {"SendWarningEvents", VariantType::Boolean, &P::sendWarningEvents},
    {"SendErrorEvents", VariantType::Boolean, &P::sendErrorEvents},
    {"SendKeyboardEvents", VariantType::Boolean, &P::sendKeyboardEvents},
    {"SendMouseClickEvents", VariantType::Boolean, &P::sendMouseClickEvents},
    {"SendMouseMoveEvents", VariantType::Boolean, &P::sendMouseMoveEvents},
    {"SendPlayStateChangeEvents", VariantType::Boolean, &P::sendPlayStateChangeEvents},
    {"ShowCaptioning", VariantType::Boolean, &P::showCaptioning},
    {"ShowControls", VariantType::Boolean, &P::showControls},
    {"ShowAudioControls", VariantType::Boolean, &P::showAudioControls},
    {"ShowDisplay", VariantType::Boolean, &P::showDisplay},
    {"ShowGotoBar", VariantType::Boolean, &P::showGotoBar},
    {"ShowPositionControls", VariantType::Boolean, &P::showPositionControls},
    {"ShowStatusBar", VariantType::Boolean, &P::showStatusBar},
    {"ShowTracker", VariantType::Boolean, &P::showTracker},
    {"TransparentAtStart", VariantType::Boolean, &P::transparentAtStart},
    {"VideoBorderWidth", VariantType::Integer, &P::videoBorderWidth},
    {"VideoBorderColor", VariantType::Colour, &P::videoBorderColor},
    {"VideoBorder3D", VariantType::Boolean, &P::videoBorder3D},
    {"Volume", VariantType::Integer, &P::volume},
    {"WindowlessVideo", VariantType::Boolean, &P::windowlessVideo},
}};

// The member each entry points at must hold what its type code stores.
constexpr std::size_t memberKindFor(VariantType type)
{
    // Each result is the index of an alternative in Member, so reordering that variant means
    // renumbering here. Colour gives 3, for example, the std::uint32_t pointer.
    switch (type) {
    case VariantType::Empty: return 0;
    case VariantType::Boolean: return 1;
    case VariantType::Integer: return 2;
    case VariantType::Colour: return 3;
    case VariantType::Real: return 4;
    case VariantType::Text: return 5;
    }
    // No variant that holds a value has this index, so a table row whose type has no case above
    // fails the consistency check.
    return std::variant_npos;
}

// Runs at compile time. readEntry and writeEntry pick the std::get alternative from the entry's
// type, and this check is what keeps those calls from throwing. It cannot notice two rows in the
// wrong order, or a row pointing at a different member of the same type.
constexpr bool tableIsConsistent()
{
    for (const Entry &entry : kEntries) {
        if (entry.member.index() != memberKindFor(entry.type))
            return false;
    }
    return true;
}
static_assert(tableIsConsistent(), "an entry's member does not match its type code");

// True has all sixteen bits set: the bytes ff ff read as -1 through a signed type.
constexpr std::int16_t kTrue = -1;
constexpr std::int16_t kFalse = 0;
// The terminator is included in a text's byte count, so an empty text has count 2, not 0.
constexpr std::uint32_t kTerminatorSize = 2;

QString typeName(VariantType type)
{
    switch (type) {
    case VariantType::Empty: return QStringLiteral("empty");
    case VariantType::Integer: return QStringLiteral("integer");
    case VariantType::Real: return QStringLiteral("real");
    case VariantType::Text: return QStringLiteral("text");
    case VariantType::Boolean: return QStringLiteral("Boolean");
    case VariantType::Colour: return QStringLiteral("colour");
    }
    return QStringLiteral("unknown");
}

// The cast is valid for any 16-bit code because VariantType has a fixed underlying type; a code
// that matches no enumerator simply leaves the switch. A new enumerator needs a case here as well
// as in memberKindFor, readEntry and writeEntry.
bool isKnownType(std::uint16_t code)
{
    switch (static_cast<VariantType>(code)) {
    case VariantType::Empty:
    case VariantType::Integer:
    case VariantType::Real:
    case VariantType::Text:
    case VariantType::Boolean:
    case VariantType::Colour:
        return true;
    }
    return false;
}

QString entryName(const Entry &entry)
{
    return *entry.name ? QString::fromLatin1(entry.name) : QStringLiteral("the empty entry");
}

// "settings block: <problem> at offset <n>[: <detail>]"
[[noreturn]] void fail(qsizetype offset, const QString &problem, const QString &detail = {})
{
    // A Boolean of 1 in the second entry, whose type code is at 18, gives "settings block: Boolean
    // value 1 at offset 20: AutoSize must be -1 or 0".
    QString what = QStringLiteral("settings block: %1 at offset %2").arg(problem).arg(offset);
    if (!detail.isEmpty())
        what += QStringLiteral(": ") + detail;
    // The offset also travels as a number, so a handler need not pick it out of the text.
    throw SettingsBlockError(offset, what);
}

// Reads little-endian values from the block, failing at the offset of any value that is cut short.
class Reader {
public:
    explicit Reader(const QByteArray &block) : m_block(block) {}

    qsizetype offset() const { return m_offset; }
    // Not negative: the offset moves forward only over bytes that have already been checked to
    // exist. readText relies on this when it converts the result to an unsigned type.
    qsizetype remaining() const { return m_block.size() - m_offset; }

    // The caller's text names the value in a truncation error. The offset moves only after the
    // size check passes, so such an error points at the start of the value. Values need not be
    // aligned: the first entry's type code is at 12 and its 32-bit value at 14, which
    // qFromLittleEndian can read.
    template <typename T>
    T read(const QString &what)
    {
        need(qsizetype(sizeof(T)), what);
        const T value = qFromLittleEndian<T>(m_block.constData() + m_offset);
        m_offset += qsizetype(sizeof(T));
        return value;
    }

    double readDouble(const QString &what)
    {
        need(qsizetype(sizeof(double)), what);
        // The byte order is settled on an integer first, then the same bits are taken as a double.
        // BufferingTime's bytes, ending in 14 40, become 0x4014000000000000, which is 5.0.
        const auto bits = qFromLittleEndian<std::uint64_t>(m_block.constData() + m_offset);
        m_offset += qsizetype(sizeof(double));
        return std::bit_cast<double>(bits);
    }

    // A byte count, then that many bytes of UTF-16LE text ending with a zero terminator.
    QString readText(const QString &what)
    {
        // Kept because reading the count moves the offset past it, while errors about the count
        // must point at the count itself.
        const qsizetype countOffset = m_offset;
        const auto count = read<std::uint32_t>(what);
        // An odd count would split a UTF-16 unit. A count of 0 would leave no room for the
        // terminator and make the number of units below -1.
        if (count < kTerminatorSize || count % 2 != 0)
            fail(countOffset, QStringLiteral("text count %1").arg(count),
                 QStringLiteral("%1 needs an even count of at least 2").arg(what));
        // Checked before the string is allocated, so a huge count fails here instead of asking for
        // memory. It covers the text and its terminator, which is why the loop below needs no
        // check of its own.
        if (count > std::uint64_t(remaining()))
            fail(countOffset, QStringLiteral("text runs past the end"),
                 QStringLiteral("%1 counts %2 bytes, %3 left").arg(what).arg(count).arg(remaining()));
        // Counts UTF-16 units without the terminator: a byte count of 8 gives 8 / 2 - 1 = 3. A
        // character outside the basic plane takes two units.
        const qsizetype units = qsizetype(count / 2) - 1;
        QString text(units, Qt::Uninitialized);
        QChar *out = text.data();
        for (qsizetype i = 0; i < units; ++i)
            out[i] = QChar(qFromLittleEndian<std::uint16_t>(m_block.constData() + m_offset + 2 * i));
        m_offset += 2 * units;
        const qsizetype terminatorOffset = m_offset;
        // The count check has already made sure these two bytes exist, so what can fail here is
        // their value. A zero unit earlier in the text is kept as part of it.
        if (read<std::uint16_t>(what) != 0)
            fail(terminatorOffset, QStringLiteral("no zero terminator"), what);
        return text;
    }

private:
    // Compares the size with what is left instead of adding it to the offset, so the sum cannot
    // overflow. A value that ends exactly at the end of the block passes.
    void need(qsizetype size, const QString &what) const
    {
        if (size > remaining())
            fail(m_offset, QStringLiteral("truncated"),
                 QStringLiteral("%1 needs %2 bytes, %3 left").arg(what).arg(size).arg(remaining()));
    }

    // A reference, not a copy: the block must outlive the reader and stay unchanged while it is
    // read.
    const QByteArray &m_block;
    qsizetype m_offset = 0;
};

// The counterpart of Reader: appends little-endian values to a growing block. It checks nothing
// and adds no type codes, so the order and types of the calls alone make the layout.
class Writer {
public:
    // The width written is the size of T as deduced from the argument. Callers must pass the exact
    // type, since a plain int would take four bytes where a type code or a Boolean needs two.
    template <typename T>
    void write(T value)
    {
        char bytes[sizeof(T)];
        qToLittleEndian(value, bytes);
        m_block.append(bytes, qsizetype(sizeof(T)));
    }

    void writeDouble(double value) { write(std::bit_cast<std::uint64_t>(value)); }

    void writeText(const QString &text)
    {
        // The inverse of the count in readText: three units give 2 * 3 + 2 = 8 bytes, terminator
        // included.
        write(std::uint32_t(2 * text.size() + kTerminatorSize));
        for (const QChar c : text)
            write(std::uint16_t(c.unicode()));
        write(std::uint16_t(0));
    }

    // Moves the bytes out, so this is the last call on a writer.
    QByteArray take() { return std::move(m_block); }

private:
    QByteArray m_block;
};

// Reads one type code and its value and leaves the reader at the next entry. A fault throws,
// leaving the settings filled only as far as the entries before it.
void readEntry(Reader &reader, const Entry &entry, PaneSettings &settings)
{
    const QString name = entryName(entry);
    const qsizetype typeOffset = reader.offset();
    const auto code = reader.read<std::uint16_t>(QStringLiteral("type code of %1").arg(name));
    // Tested before the comparison with the table, so that the mismatch message below can name the
    // type that was found.
    if (!isKnownType(code))
        fail(typeOffset, QStringLiteral("unknown type code %1").arg(code));
    if (static_cast<VariantType>(code) != entry.type)
        fail(typeOffset,
             QStringLiteral("wrong type code %1 (%2)")
                 .arg(code).arg(typeName(static_cast<VariantType>(code))),
             QStringLiteral("%1 is %2 (%3)")
                 .arg(name).arg(std::uint16_t(entry.type)).arg(typeName(entry.type)));

    // From here the code in the block and the type in the table are the same, so the table's type
    // selects both the value's layout and the member pointer.
    switch (entry.type) {
    case VariantType::Empty: {
        const qsizetype countOffset = reader.offset();
        // The empty entry is laid out like a text of count 2. Characters in it are refused because
        // PaneSettings has no member for them, and writing the settings back would lose them.
        if (!reader.readText(name).isEmpty())
            fail(countOffset, QStringLiteral("text in the empty entry"));
        break;
    }
    case VariantType::Boolean: {
        const qsizetype valueOffset = reader.offset();
        const auto value = reader.read<std::int16_t>(name);
        // Other values are refused rather than taken as true: a 1 accepted here would be written
        // back as -1, and the block would not survive a round trip unchanged.
        if (value != kTrue && value != kFalse)
            fail(valueOffset, QStringLiteral("Boolean value %1").arg(value),
                 QStringLiteral("%1 must be -1 or 0").arg(name));
        settings.*std::get<bool P::*>(entry.member) = value == kTrue;
        break;
    }
    case VariantType::Integer:
        // Any 32-bit value is accepted, with no range check for the setting. Volume's bytes 58 f3
        // ff ff give -3240.
        settings.*std::get<std::int32_t P::*>(entry.member) = reader.read<std::int32_t>(name);
        break;
    case VariantType::Colour:
        // The lowest byte comes first, so ff ff ff 00 is read as 0x00ffffff.
        settings.*std::get<std::uint32_t P::*>(entry.member) = reader.read<std::uint32_t>(name);
        break;
    case VariantType::Real:
        settings.*std::get<double P::*>(entry.member) = reader.readDouble(name);
        break;
    case VariantType::Text:
        settings.*std::get<QString P::*>(entry.member) = reader.readText(name);
        break;
    }
}

// Writes one entry in exactly the shape readEntry expects. A change to the layout of a type has to
// be made in both functions.
void writeEntry(Writer &writer, const Entry &entry, const PaneSettings &settings)
{
    writer.write(std::uint16_t(entry.type));
    switch (entry.type) {
    case VariantType::Empty:
        // Gives the count 2 and a terminator, eight bytes with the type code, as in the stored
        // block.
        writer.writeText(QString());
        break;
    case VariantType::Boolean:
        // Both constants are std::int16_t, so the conditional keeps that type and two bytes are
        // written. Plain literals -1 and 0 would be ints and write four.
        writer.write(settings.*std::get<bool P::*>(entry.member) ? kTrue : kFalse);
        break;
    case VariantType::Integer:
        writer.write(settings.*std::get<std::int32_t P::*>(entry.member));
        break;
    case VariantType::Colour:
        writer.write(settings.*std::get<std::uint32_t P::*>(entry.member));
        break;
    case VariantType::Real:
        writer.writeDouble(settings.*std::get<double P::*>(entry.member));
        break;
    case VariantType::Text:
        writer.writeText(settings.*std::get<QString P::*>(entry.member));
        break;
    }
}

} // namespace

// The message is converted to UTF-8, the form in which what() returns it.
SettingsBlockError::SettingsBlockError(qsizetype offset, const QString &what)
    : std::runtime_error(what.toStdString()), m_offset(offset)
{
}

const QByteArray &storedPaneSettingsBlock()
{
    // The length is passed explicitly because the data is full of zero bytes and has no
    // terminator. The array is made on the first call and lives on, so the returned reference
    // stays valid.
    static const QByteArray block(reinterpret_cast<const char *>(kStoredPaneBlock),
                                  qsizetype(sizeof(kStoredPaneBlock)));
    return block;
}

PaneSettings parsePaneSettings(const QByteArray &block)
{
    Reader reader(block);
    PaneSettings settings;
    // These three values have no type codes. The leading word is kept whatever its value, so that
    // serializing can write it back.
    settings.leadingWord = reader.read<std::uint32_t>(QStringLiteral("leading word"));
    settings.extentWidth = reader.read<std::int32_t>(QStringLiteral("extent width"));
    settings.extentHeight = reader.read<std::int32_t>(QStringLiteral("extent height"));
    for (const Entry &entry : kEntries)
        readEntry(reader, entry, settings);
    // The table must use up the whole block. One extra byte after the stored 336 fails at offset
    // 336 with "1 byte left over".
    if (reader.remaining() > 0)
        fail(reader.offset(), QStringLiteral("%1 %2 left over")
                                  .arg(reader.remaining())
                                  .arg(QLatin1String(reader.remaining() == 1 ? "byte" : "bytes")));
    return settings;
}

QByteArray serializePaneSettings(const PaneSettings &settings)
{
    Writer writer;
    // The member types set the widths: three 32-bit values, 12 bytes, in the order
    // parsePaneSettings reads them.
    writer.write(settings.leadingWord);
    writer.write(settings.extentWidth);
    writer.write(settings.extentHeight);
    for (const Entry &entry : kEntries)
        writeEntry(writer, entry, settings);
    return writer.take();
}

const PaneSettings &defaultPaneSettings()
{
    // Parsed on the first call and shared afterwards. If the built-in block did not match the
    // table, that call would throw SettingsBlockError, and the next call would try again.
    static const PaneSettings settings = parsePaneSettings(storedPaneSettingsBlock());
    return settings;
}

} // namespace players
