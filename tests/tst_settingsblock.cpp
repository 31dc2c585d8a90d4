/*
 * Checks the binary block of pane settings in both directions: its raw bytes, the values decoded
 * from it, the bytes written back, and damaged blocks that have to be refused. The tables of
 * offsets follow the layout: 12 header bytes, then entries placed back to back, each a
 * little-endian 16-bit type code and a value, up to byte 336. The raw bytes are read without the
 * parser, so a wrong block and a wrong parser show up in different tests. Damaged blocks are cut
 * or patched copies of the stored one, and a helper turns the parser's exception into a value to
 * inspect. The tests keep no state between them and can run singly.
 */
#include "settings/settingsblock.h"

#include <QTest>
#include <QtEndian>

#include <bit>
#include <optional>

using namespace players;

namespace {

// The parameter's type sets how many bytes are written, so it has to match the buffer. The length
// is passed on because the bytes may hold zeros: le16(8) is 08 00.
QByteArray le16(std::uint16_t value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 2);
}

// Used for the 32-bit counts in front of texts: le32(1000) is e8 03 00 00.
QByteArray le32(std::uint32_t value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// The stored block with the bytes at offset replaced.
QByteArray patched(qsizetype offset, const QByteArray &bytes)
{
    // A copy, so the stored block stays as it is for the other rows. As many bytes are taken out
    // as are put in, which keeps the length at 336 and later entries at their offsets.
    QByteArray block = storedPaneSettingsBlock();
    block.replace(offset, bytes.size(), bytes);
    return block;
}

// The stored settings with one change, in block form.
template <typename Change>
QByteArray serializedWith(Change change)
{
    // The change works on a copy of the defaults. It has to take its argument by reference, or the
    // edit would be lost and the stored values written out.
    PaneSettings settings = defaultPaneSettings();
    change(settings);
    return serializePaneSettings(settings);
}

// Gives the parser's error for a block, or nothing when the block was accepted. The parsed
// settings are dropped, and an exception of another type is not caught here, so it cannot pass for
// a proper rejection.
std::optional<SettingsBlockError> rejection(const QByteArray &block)
{
    try {
        parsePaneSettings(block);
    } catch (const SettingsBlockError &error) {
        return error;
    }
    return std::nullopt;
}

} // namespace

// A slot whose name ends in _data fills the table for the slot named without that ending, which
// then runs once for each row. The remaining slots run once.
class TestSettingsBlock : public QObject {
    Q_OBJECT

private slots:
    void storedBlockHeader();
    void storedBlockSettings_data();
    void storedBlockSettings();
    void decodedValues_data();
    void decodedValues();
    void storedBlockRoundTrips();
    void changedSettingsRoundTrip();
    void blankSettingsRoundTrip();
    void eachSettingIsWrittenInItsPlace_data();
    void eachSettingIsWrittenInItsPlace();
    void rejectedBlocks_data();
    void rejectedBlocks();
    void everyShortenedBlockIsRejected();
};

// The three header fields are bare 32-bit numbers with no type code in front, at offsets 0, 4 and
// 8. The first is unsigned and the two extents are signed, and the reads follow that.
void TestSettingsBlock::storedBlockHeader()
{
    const QByteArray &block = storedPaneSettingsBlock();
    // The last entry starts at 332 and takes 4 bytes, which gives 336. Later tests count on this
    // size.
    QCOMPARE(block.size(), 336);
    QCOMPARE(qFromLittleEndian<std::uint32_t>(block.constData() + 0), 1u);
    QCOMPARE(qFromLittleEndian<std::int32_t>(block.constData() + 4), 7567);
    QCOMPARE(qFromLittleEndian<std::int32_t>(block.constData() + 8), 5953);
}

// One row for each entry in the order of the block. An offset is the previous offset plus the size
// of that entry, so a mistake in one size would shift the rows after it.
void TestSettingsBlock::storedBlockSettings_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("typeCode");
    // A QVariant lets one column carry Booleans, numbers and texts. Cells have to be of the
    // column's declared type, which is why the values are wrapped by hand.
    QTest::addColumn<QVariant>("value");

    const QVariant empty = QString();
    // An integer entry takes 6 bytes, 2 for the code and 4 for the value, so the next one starts
    // at 12 + 6 = 18.
    QTest::newRow("AudioStream") << 12 << 3 << QVariant(-1);
    // A Boolean entry takes 4 bytes, 2 for the code and 2 for the value: 18 + 4 = 22.
    QTest::newRow("AutoSize") << 18 << 11 << QVariant(false);
    QTest::newRow("AutoStart") << 22 << 11 << QVariant(true);
    QTest::newRow("AnimationAtStart") << 26 << 11 << QVariant(true);
    QTest::newRow("AllowScan") << 30 << 11 << QVariant(true);
    QTest::newRow("AllowChangeDisplaySize") << 34 << 11 << QVariant(true);
    // Code 0 still carries a count and a terminator, so this entry takes 2 + 4 + 2 = 8 bytes and
    // AutoRewind follows at 46. It has no member in PaneSettings, so it is missing from the tables
    // that go through the members.
    QTest::newRow("(empty entry)") << 38 << 0 << empty;
    QTest::newRow("AutoRewind") << 46 << 11 << QVariant(false);
    QTest::newRow("Balance") << 50 << 3 << QVariant(0);
    QTest::newRow("BaseURL") << 56 << 8 << empty;
    // A real number takes 10 bytes, 2 for the code and 8 for the double: 64 + 10 = 74.
    QTest::newRow("BufferingTime") << 64 << 5 << QVariant(5.0);
    QTest::newRow("CaptioningID") << 74 << 8 << empty;
    QTest::newRow("ClickToPlay") << 82 << 11 << QVariant(true);
    QTest::newRow("CursorType") << 86 << 3 << QVariant(0);
    QTest::newRow("CurrentPosition") << 92 << 5 << QVariant(-1.0);
    QTest::newRow("CurrentMarker") << 102 << 3 << QVariant(0);
    QTest::newRow("DefaultFrame") << 108 << 8 << empty;
    // Colours have a code of their own, 19, and are unsigned, hence the u. They are as long as an
    // integer entry, 6 bytes.
    QTest::newRow("DisplayBackColor") << 116 << 19 << QVariant(0u);
    QTest::newRow("DisplayForeColor") << 122 << 19 << QVariant(16777215u);
    QTest::newRow("DisplayMode") << 128 << 3 << QVariant(0);
    QTest::newRow("DisplaySize") << 134 << 3 << QVariant(4);
    QTest::newRow("Enabled") << 140 << 11 << QVariant(true);
    QTest::newRow("EnableContextMenu") << 144 << 11 << QVariant(true);
    QTest::newRow("EnablePositionControls") << 148 << 11 << QVariant(true);
    QTest::newRow("EnableFullScreenControls") << 152 << 11 << QVariant(false);
    QTest::newRow("EnableTracker") << 156 << 11 << QVariant(true);
    QTest::newRow("FileName") << 160 << 8 << empty;
    QTest::newRow("InvokeURLs") << 168 << 11 << QVariant(true);
    QTest::newRow("Language") << 172 << 3 << QVariant(-1);
    QTest::newRow("Mute") << 178 << 11 << QVariant(false);
    QTest::newRow("PlayCount") << 182 << 3 << QVariant(1);
    QTest::newRow("PreviewMode") << 188 << 11 << QVariant(false);
    QTest::newRow("Rate") << 192 << 5 << QVariant(1.0);
    QTest::newRow("SAMILang") << 202 << 8 << empty;
    QTest::newRow("SAMIStyle") << 210 << 8 << empty;
    QTest::newRow("SAMIFileName") << 218 << 8 << empty;
    QTest::newRow("SelectionStart") << 226 << 5 << QVariant(-1.0);
    QTest::newRow("SelectionEnd") << 236 << 5 << QVariant(-1.0);
    QTest::newRow("SendOpenStateChangeEvents") << 246 << 11 << QVariant(true);
    QTest::newRow("SendWarningEvents") << 250 << 11 << QVariant(true);
    QTest::newRow("SendErrorEvents") << 254 << 11 << QVariant(true);
    QTest::newRow("SendKeyboardEvents") << 258 << 11 << QVariant(false);
    QTest::newRow("SendMouseClickEvents") << 262 << 11 << QVariant(false);
    QTest::newRow("SendMouseMoveEvents") << 266 << 11 << QVariant(false);
    QTest::newRow("SendPlayStateChangeEvents") << 270 << 11 << QVariant(true);
    QTest::newRow("ShowCaptioning") << 274 << 11 << QVariant(false);
    QTest::newRow("ShowControls") << 278 << 11 << QVariant(true);
    QTest::newRow("ShowAudioControls") << 282 << 11 << QVariant(true);
    QTest::newRow("ShowDisplay") << 286 << 11 << QVariant(false);
    QTest::newRow("ShowGotoBar") << 290 << 11 << QVariant(false);
    QTest::newRow("ShowPositionControls") << 294 << 11 << QVariant(true);
    QTest::newRow("ShowStatusBar") << 298 << 11 << QVariant(false);
    QTest::newRow("ShowTracker") << 302 << 11 << QVariant(true);
    QTest::newRow("TransparentAtStart") << 306 << 11 << QVariant(false);
    QTest::newRow("VideoBorderWidth") << 310 << 3 << QVariant(0);
    QTest::newRow("VideoBorderColor") << 316 << 19 << QVariant(0u);
    QTest::newRow("VideoBorder3D") << 322 << 11 << QVariant(false);
    // A negative integer is stored in two's complement: -3240 is fffff358, in the block 58 f3 ff
    // ff.
    QTest::newRow("Volume") << 326 << 3 << QVariant(-3240);
    QTest::newRow("WindowlessVideo") << 332 << 11 << QVariant(false);
}

// Reads each setting straight from the bytes, so a wrong byte in the stored block shows here
// whatever the parser makes of it.
void TestSettingsBlock::storedBlockSettings()
{
    QFETCH(int, offset);
    QFETCH(int, typeCode);
    QFETCH(QVariant, value);

    const QByteArray &block = storedPaneSettingsBlock();
    const char *at = block.constData() + offset;
    // The code is compared before the value is read, so the switch reads the width that the block
    // itself declares. The cast is there because QCOMPARE wants both sides to be of one type.
    QCOMPARE(int(qFromLittleEndian<std::uint16_t>(at)), typeCode);
    const char *valueAt = at + 2;
    switch (typeCode) {
    case 11: {
        // True is stored as -1, with both bytes ff, and false as 0. Comparing the raw number would
        // expose a true stored as 1, which a plain test for non-zero would let through.
        const auto raw = qFromLittleEndian<std::int16_t>(valueAt);
        QCOMPARE(raw, std::int16_t(value.toBool() ? -1 : 0));
        break;
    }
    case 3:
        QCOMPARE(QVariant(qFromLittleEndian<std::int32_t>(valueAt)), value);
        break;
    case 19:
        QCOMPARE(QVariant(qFromLittleEndian<std::uint32_t>(valueAt)), value);
        break;
    case 5:
        // The eight bytes are put in order as an integer first and then taken over bit for bit as
        // a double, so no numeric conversion touches them. The read works at unaligned offsets
        // such as 66.
        QCOMPARE(QVariant(std::bit_cast<double>(qFromLittleEndian<std::uint64_t>(valueAt))), value);
        break;
    case 8:
    case 0:
        // every text in the stored block is empty: count 2, then the terminator
        QVERIFY(value.toString().isEmpty());
        QCOMPARE(qFromLittleEndian<std::uint32_t>(valueAt), 2u);
        // The count takes 4 bytes, so the text begins at valueAt + 4. With a count of 2 there is
        // room for the terminator and nothing else.
        QCOMPARE(qFromLittleEndian<std::uint16_t>(valueAt + 4), std::uint16_t(0));
        break;
    // A row with a new type code fails here instead of passing without its value having been
    // looked at.
    default:
        QFAIL("type code missing from the test");
    }
}

// Expects the same values as the table of raw bytes, but reads them from the members. If that
// table passes and a row here fails, the bytes are right and the value went wrong on its way into
// the member.
void TestSettingsBlock::decodedValues_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");

    const PaneSettings &s = defaultPaneSettings();
    // Turns both sides into QVariants, each keeping the C++ type it came with, so the expected
    // literals have to be of the member's type: 1u for an unsigned member, 5.0 and not 5 for a
    // double.
    const auto row = [](const char *name, const QVariant &actual, const QVariant &expected) {
        QTest::newRow(name) << actual << expected;
    };
    row("leading word", s.leadingWord, 1u);
    row("extent width", s.extentWidth, 7567);
    row("extent height", s.extentHeight, 5953);
    row("AudioStream", s.audioStream, -1);
    row("AutoSize", s.autoSize, false);
    row("AutoStart", s.autoStart, true);
    row("AnimationAtStart", s.animationAtStart, true);
    row("AllowScan", s.allowScan, true);
    row("AllowChangeDisplaySize", s.allowChangeDisplaySize, true);
    row("AutoRewind", s.autoRewind, false);
    row("Balance", s.balance, 0);
    row("BaseURL", s.baseUrl, QString());
    row("BufferingTime", s.bufferingTime, 5.0);
    row("CaptioningID", s.captioningId, QString());
    row("ClickToPlay", s.clickToPlay, true);
    row("CursorType", s.cursorType, 0);
    row("CurrentPosition", s.currentPosition, -1.0);
    row("CurrentMarker", s.currentMarker, 0);
    row("DefaultFrame", s.defaultFrame, QString());
    row("DisplayBackColor", s.displayBackColor, 0u);
    row("DisplayForeColor", s.displayForeColor, 16777215u);
    row("DisplayMode", s.displayMode, 0);
    row("DisplaySize", s.displaySize, 4);
    row("Enabled", s.enabled, true);
    row("EnableContextMenu", s.enableContextMenu, true);
    row("EnablePositionControls", s.enablePositionControls, true);
    row("EnableFullScreenControls", s.enableFullScreenControls, false);
    row("EnableTracker", s.enableTracker, true);
    row("FileName", s.fileName, QString());
    row("InvokeURLs", s.invokeUrls, true);
    row("Language", s.language, -1);
    row("Mute", s.mute, false);
    row("PlayCount", s.playCount, 1);
    row("PreviewMode", s.previewMode, false);
    row("Rate", s.rate, 1.0);
    row("SAMILang", s.samiLang, QString());
    row("SAMIStyle", s.samiStyle, QString());
    row("SAMIFileName", s.samiFileName, QString());
    row("SelectionStart", s.selectionStart, -1.0);
    row("SelectionEnd", s.selectionEnd, -1.0);
    row("SendOpenStateChangeEvents", s.sendOpenStateChangeEvents, true);
    row("SendWarningEvents", s.sendWarningEvents, true);
    row("SendErrorEvents", s.sendErrorEvents, true);
    row("SendKeyboardEvents", s.sendKeyboardEvents, false);
    row("SendMouseClickEvents", s.sendMouseClickEvents, false);
    row("SendMouseMoveEvents", s.sendMouseMoveEvents, false);
    row("SendPlayStateChangeEvents", s.sendPlayStateChangeEvents, true);
    row("ShowCaptioning", s.showCaptioning, false);
    row("ShowControls", s.showControls, true);
    row("ShowAudioControls", s.showAudioControls, true);
    row("ShowDisplay", s.showDisplay, false);
    row("ShowGotoBar", s.showGotoBar, false);
    row("ShowPositionControls", s.showPositionControls, true);
    row("ShowStatusBar", s.showStatusBar, false);
    row("ShowTracker", s.showTracker, true);
    row("TransparentAtStart", s.transparentAtStart, false);
    row("VideoBorderWidth", s.videoBorderWidth, 0);
    row("VideoBorderColor", s.videoBorderColor, 0u);
    row("VideoBorder3D", s.videoBorder3D, false);
    row("Volume", s.volume, -3240);
    row("WindowlessVideo", s.windowlessVideo, false);
}

void TestSettingsBlock::decodedValues()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    // QVariant treats an int 1 and an unsigned 1 as equal, so the comparison of values alone would
    // not notice a member of the wrong type.
    QCOMPARE(actual.metaType(), expected.metaType());
    QCOMPARE(actual, expected);
}

// Going through the settings and back has to give the same bytes, which also covers what no member
// holds, such as the empty entry at 38.
void TestSettingsBlock::storedBlockRoundTrips()
{
    const QByteArray &block = storedPaneSettingsBlock();
    QCOMPARE(serializePaneSettings(parsePaneSettings(block)), block);
}

// Changes settings of several types at once, two of them texts, so that the entries behind them
// move. Equality after parsing shows that the values survive; the reads of single bytes then show
// that they are stored in the right form, which a writer and a parser sharing one mistake would
// not reveal.
void TestSettingsBlock::changedSettingsRoundTrip()
{
    PaneSettings settings = defaultPaneSettings();
    // spaces, a non-Latin letter and a character outside the basic plane (a surrogate pair)
    const QString path = QStringLiteral("/home/user/Videos/clip one \u00e9\u4e2d \U0001F3AC.mkv");
    // This text is 36 UTF-16 code units long, since the character outside the basic plane counts
    // as two. That makes 72 bytes of text and a count of 74.
    settings.fileName = path;
    settings.samiLang = QStringLiteral("en-GB");
    settings.autoStart = false;
    settings.volume = -600;
    settings.rate = 1.5;
    settings.displayForeColor = 0x0000ffu;
    settings.extentWidth = 4000;

    const QByteArray block = serializePaneSettings(settings);
    QVERIFY(parsePaneSettings(block) == settings);

    // FileName's count at 162 covers the UTF-16 code units and the terminator; the entries
    // after it move along by the same amount.
    const qsizetype textBytes = 2 * path.size();
    // The count is in bytes, not characters, and includes the 2 bytes of the terminator: 72 + 2 =
    // 74.
    QCOMPARE(qFromLittleEndian<std::uint32_t>(block.constData() + 162), std::uint32_t(textBytes + 2));
    // Compares unit by unit, so each half of the surrogate pair is checked as a unit of its own.
    for (qsizetype i = 0; i < path.size(); ++i)
        QCOMPARE(qFromLittleEndian<std::uint16_t>(block.constData() + 166 + 2 * i),
                 std::uint16_t(path.at(i).unicode()));
    QCOMPARE(qFromLittleEndian<std::uint16_t>(block.constData() + 166 + textBytes), std::uint16_t(0));
    // The entry after FileName is InvokeURLs, a Boolean. Its code stood at 168 and now stands at
    // 168 + 72 = 240, directly behind the terminator.
    QCOMPARE(qFromLittleEndian<std::uint16_t>(block.constData() + 168 + textBytes), std::uint16_t(11));
    // Only the two changed texts add length: 72 bytes for the path and 2 * 5 for "en-GB", so 336 +
    // 72 + 10 = 418. The changed numbers and the Boolean keep their size.
    QCOMPARE(block.size(), 336 + textBytes + 2 * 5);
    // AutoStart false is stored as 0, not as a missing value
    QCOMPARE(qFromLittleEndian<std::int16_t>(block.constData() + 24), std::int16_t(0));
}

// Settings that were never filled from a block still give a complete one. The size is again 336
// because each entry is written whatever its value, and an empty text takes the same 8 bytes as in
// the stored block.
void TestSettingsBlock::blankSettingsRoundTrip()
{
    const PaneSettings blank;
    const QByteArray block = serializePaneSettings(blank);
    QCOMPARE(block.size(), 336);
    QVERIFY(parsePaneSettings(block) == blank);
}

// Each row holds a whole block written with one member changed, the place of that member's entry
// and the bytes expected there. The new value has to differ from the stored one: a stored true
// becomes 0b000000, a stored false 0b00ffff.
void TestSettingsBlock::eachSettingIsWrittenInItsPlace_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("offset");
    // Kept apart from the length of the new bytes, because a text grows: an empty one takes 8
    // bytes in the stored block, and one letter makes it 10.
    QTest::addColumn<int>("storedSize"); // the entry's size in the stored block
    QTest::addColumn<QByteArray>("entry");

    using S = PaneSettings;

    // The three header rows have 4 bytes and no type code.
    QTest::newRow("leading word") << serializedWith([](S &s) { s.leadingWord = 2; })
        << 0 << 4 << QByteArray::fromHex("02000000");
    // 4290 is 10c2 in hexadecimal, stored lowest byte first as c2 10 00 00.
    QTest::newRow("extent width") << serializedWith([](S &s) { s.extentWidth = 4290; })
        << 4 << 4 << QByteArray::fromHex("c2100000");
    QTest::newRow("extent height") << serializedWith([](S &s) { s.extentHeight = 3375; })
        << 8 << 4 << QByteArray::fromHex("2f0d0000");
    // From here on the expected bytes begin with the type code: 03 00 for an integer, then 02 00
    // 00 00 for the value 2.
    QTest::newRow("AudioStream") << serializedWith([](S &s) { s.audioStream = 2; })
        << 12 << 6 << QByteArray::fromHex("030002000000");
    QTest::newRow("AutoSize") << serializedWith([](S &s) { s.autoSize = true; })
        << 18 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("AutoStart") << serializedWith([](S &s) { s.autoStart = false; })
        << 22 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("AnimationAtStart") << serializedWith([](S &s) { s.animationAtStart = false; })
        << 26 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("AllowScan") << serializedWith([](S &s) { s.allowScan = false; })
        << 30 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("AllowChangeDisplaySize") << serializedWith([](S &s) { s.allowChangeDisplaySize = false; })
        << 34 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("AutoRewind") << serializedWith([](S &s) { s.autoRewind = true; })
        << 46 << 4 << QByteArray::fromHex("0b00ffff");
    // A negative value shows that the sign is carried through all four bytes: -100 is ffffff9c,
    // stored as 9c ff ff ff.
    QTest::newRow("Balance") << serializedWith([](S &s) { s.balance = -100; })
        << 50 << 6 << QByteArray::fromHex("03009cffffff");
    // Code 8, a count of 4, the letter as 61 00 and the terminator 00 00. The text rows use
    // different letters, a to g, so a text written from another member's value would be noticed.
    QTest::newRow("BaseURL") << serializedWith([](S &s) { s.baseUrl = QStringLiteral("a"); })
        << 56 << 8 << QByteArray::fromHex("08000400000061000000");
    // 2.5 is a sum of powers of two and therefore exact as a double, 4004000000000000 in
    // hexadecimal, stored lowest byte first. The other real numbers in this table are exact too.
    QTest::newRow("BufferingTime") << serializedWith([](S &s) { s.bufferingTime = 2.5; })
        << 64 << 10 << QByteArray::fromHex("05000000000000000440");
    QTest::newRow("CaptioningID") << serializedWith([](S &s) { s.captioningId = QStringLiteral("b"); })
        << 74 << 8 << QByteArray::fromHex("08000400000062000000");
    QTest::newRow("ClickToPlay") << serializedWith([](S &s) { s.clickToPlay = false; })
        << 82 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("CursorType") << serializedWith([](S &s) { s.cursorType = 1; })
        << 86 << 6 << QByteArray::fromHex("030001000000");
    QTest::newRow("CurrentPosition") << serializedWith([](S &s) { s.currentPosition = 0.5; })
        << 92 << 10 << QByteArray::fromHex("0500000000000000e03f");
    QTest::newRow("CurrentMarker") << serializedWith([](S &s) { s.currentMarker = 3; })
        << 102 << 6 << QByteArray::fromHex("030003000000");
    QTest::newRow("DefaultFrame") << serializedWith([](S &s) { s.defaultFrame = QStringLiteral("c"); })
        << 108 << 8 << QByteArray::fromHex("08000400000063000000");
    // Code 19 is 13 in hexadecimal. The colour rows each set a different byte, which would show a
    // change in the byte order: 0000ff begins with ff, while ff0000 has it in third place.
    QTest::newRow("DisplayBackColor") << serializedWith([](S &s) { s.displayBackColor = 0x0000ff; })
        << 116 << 6 << QByteArray::fromHex("1300ff000000");
    QTest::newRow("DisplayForeColor") << serializedWith([](S &s) { s.displayForeColor = 0x00ff00; })
        << 122 << 6 << QByteArray::fromHex("130000ff0000");
    QTest::newRow("DisplayMode") << serializedWith([](S &s) { s.displayMode = 1; })
        << 128 << 6 << QByteArray::fromHex("030001000000");
    QTest::newRow("DisplaySize") << serializedWith([](S &s) { s.displaySize = 2; })
        << 134 << 6 << QByteArray::fromHex("030002000000");
    QTest::newRow("Enabled") << serializedWith([](S &s) { s.enabled = false; })
        << 140 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("EnableContextMenu") << serializedWith([](S &s) { s.enableContextMenu = false; })
        << 144 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("EnablePositionControls") << serializedWith([](S &s) { s.enablePositionControls = false; })
        << 148 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("EnableFullScreenControls") << serializedWith([](S &s) { s.enableFullScreenControls = true; })
        << 152 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("EnableTracker") << serializedWith([](S &s) { s.enableTracker = false; })
        << 156 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("FileName") << serializedWith([](S &s) { s.fileName = QStringLiteral("d"); })
        << 160 << 8 << QByteArray::fromHex("08000400000064000000");
    QTest::newRow("InvokeURLs") << serializedWith([](S &s) { s.invokeUrls = false; })
        << 168 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("Language") << serializedWith([](S &s) { s.language = 9; })
        << 172 << 6 << QByteArray::fromHex("030009000000");
    QTest::newRow("Mute") << serializedWith([](S &s) { s.mute = true; })
        << 178 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("PlayCount") << serializedWith([](S &s) { s.playCount = 3; })
        << 182 << 6 << QByteArray::fromHex("030003000000");
    QTest::newRow("PreviewMode") << serializedWith([](S &s) { s.previewMode = true; })
        << 188 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("Rate") << serializedWith([](S &s) { s.rate = 2.0; })
        << 192 << 10 << QByteArray::fromHex("05000000000000000040");
    QTest::newRow("SAMILang") << serializedWith([](S &s) { s.samiLang = QStringLiteral("e"); })
        << 202 << 8 << QByteArray::fromHex("08000400000065000000");
    QTest::newRow("SAMIStyle") << serializedWith([](S &s) { s.samiStyle = QStringLiteral("f"); })
        << 210 << 8 << QByteArray::fromHex("08000400000066000000");
    QTest::newRow("SAMIFileName") << serializedWith([](S &s) { s.samiFileName = QStringLiteral("g"); })
        << 218 << 8 << QByteArray::fromHex("08000400000067000000");
    QTest::newRow("SelectionStart") << serializedWith([](S &s) { s.selectionStart = 1.0; })
        << 226 << 10 << QByteArray::fromHex("0500000000000000f03f");
    QTest::newRow("SelectionEnd") << serializedWith([](S &s) { s.selectionEnd = 2.0; })
        << 236 << 10 << QByteArray::fromHex("05000000000000000040");
    QTest::newRow("SendOpenStateChangeEvents") << serializedWith([](S &s) { s.sendOpenStateChangeEvents = false; })
        << 246 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("SendWarningEvents") << serializedWith([](S &s) { s.sendWarningEvents = false; })
        << 250 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("SendErrorEvents") << serializedWith([](S &s) { s.sendErrorEvents = false; })
        << 254 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("SendKeyboardEvents") << serializedWith([](S &s) { s.sendKeyboardEvents = true; })
        << 258 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("SendMouseClickEvents") << serializedWith([](S &s) { s.sendMouseClickEvents = true; })
        << 262 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("SendMouseMoveEvents") << serializedWith([](S &s) { s.sendMouseMoveEvents = true; })
        << 266 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("SendPlayStateChangeEvents") << serializedWith([](S &s) { s.sendPlayStateChangeEvents = false; })
        << 270 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("ShowCaptioning") << serializedWith([](S &s) { s.showCaptioning = true; })
        << 274 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("ShowControls") << serializedWith([](S &s) { s.showControls = false; })
        << 278 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("ShowAudioControls") << serializedWith([](S &s) { s.showAudioControls = false; })
        << 282 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("ShowDisplay") << serializedWith([](S &s) { s.showDisplay = true; })
        << 286 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("ShowGotoBar") << serializedWith([](S &s) { s.showGotoBar = true; })
        << 290 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("ShowPositionControls") << serializedWith([](S &s) { s.showPositionControls = false; })
        << 294 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("ShowStatusBar") << serializedWith([](S &s) { s.showStatusBar = true; })
        << 298 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("ShowTracker") << serializedWith([](S &s) { s.showTracker = false; })
        << 302 << 4 << QByteArray::fromHex("0b000000");
    QTest::newRow("TransparentAtStart") << serializedWith([](S &s) { s.transparentAtStart = true; })
        << 306 << 4 << QByteArray::fromHex("0b00ffff");
    QTest::newRow("VideoBorderWidth") << serializedWith([](S &s) { s.videoBorderWidth = 5; })
        << 310 << 6 << QByteArray::fromHex("030005000000");
    QTest::newRow("VideoBorderColor") << serializedWith([](S &s) { s.videoBorderColor = 0xff0000; })
        << 316 << 6 << QByteArray::fromHex("13000000ff00");
    QTest::newRow("VideoBorder3D") << serializedWith([](S &s) { s.videoBorder3D = true; })
        << 322 << 4 << QByteArray::fromHex("0b00ffff");
    // -600 is fffffda8, stored as a8 fd ff ff.
    QTest::newRow("Volume") << serializedWith([](S &s) { s.volume = -600; })
        << 326 << 6 << QByteArray::fromHex("0300a8fdffff");
    QTest::newRow("WindowlessVideo") << serializedWith([](S &s) { s.windowlessVideo = true; })
        << 332 << 4 << QByteArray::fromHex("0b00ffff");
}

// One setting changed from the stored value: its new bytes stand at its own offset and every
// other byte is as stored, so no setting is written through another's member.
void TestSettingsBlock::eachSettingIsWrittenInItsPlace()
{
    QFETCH(QByteArray, block);
    QFETCH(int, offset);
    QFETCH(int, storedSize);
    QFETCH(QByteArray, entry);

    const QByteArray &stored = storedPaneSettingsBlock();
    // Guards the table itself: with the stored value as the new one, the comparisons below would
    // pass even if the member were never written.
    QVERIFY2(entry != stored.mid(offset, storedSize), "the row changes nothing");
    QCOMPARE(block.left(offset), stored.left(offset));
    QCOMPARE(block.mid(offset, entry.size()).toHex(), entry.toHex());
    // The rest is taken from two different starting points so that a longer entry does not count
    // as a difference. For BaseURL the new block is read from 66 and the stored one from 64.
    QCOMPARE(block.mid(offset + entry.size()), stored.mid(offset + storedSize));
}

// Each row gives a damaged block, the offset the error has to report and a piece of its message.
// The first group cuts the block short, the second puts in wrong type codes, the third spoils
// texts and the last has bad Booleans and a surplus byte.
void TestSettingsBlock::rejectedBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<int>("offset");
    // The plain literals in the rows below arrive as QString, so they fit this column without
    // being wrapped.
    QTest::addColumn<QString>("reason");

    const QByteArray &stored = storedPaneSettingsBlock();
    PaneSettings withName = defaultPaneSettings();
    withName.fileName = QStringLiteral("abc"); // FileName count at 162, text at 166..173
    const QByteArray named = serializePaneSettings(withName);

    // A cut is reported at the start of the field that cannot be read whole, not at the end of the
    // data: with 3 bytes the leading word fails at 0.
    QTest::newRow("no bytes") << QByteArray() << 0 << "truncated";
    QTest::newRow("cut in the leading word") << stored.left(3) << 0 << "truncated";
    QTest::newRow("cut in the extent height") << stored.left(10) << 8 << "truncated";
    // A complete header alone is not enough, as the code of the first entry is missing at 12.
    QTest::newRow("header only") << stored.left(12) << 12 << "truncated";
    QTest::newRow("cut in a type code") << stored.left(13) << 12 << "truncated";
    // The code at 12 is whole, so the error moves on to the value at 14, which needs the bytes up
    // to 18.
    QTest::newRow("cut in an integer") << stored.left(16) << 14 << "truncated";
    QTest::newRow("cut in a Boolean") << stored.left(21) << 20 << "truncated";
    QTest::newRow("cut in the empty entry") << stored.left(41) << 40 << "truncated";
    QTest::newRow("cut in a text count") << stored.left(60) << 58 << "truncated";
    // The count of 2 at 58 is readable but promises bytes up to 64, and the block ends at 63. The
    // error points at the count that promises too much, not at the text, and has a message of its
    // own.
    QTest::newRow("cut before a terminator") << stored.left(63) << 58 << "runs past the end";
    // "abc" has a count of 8, so its text and terminator need the bytes from 166 up to 174. Ending
    // at 169 cuts through the second letter.
    QTest::newRow("cut inside a text") << named.left(169) << 162 << "runs past the end";
    QTest::newRow("cut in a real") << stored.left(70) << 66 << "truncated";
    QTest::newRow("cut in the last setting") << stored.left(335) << 334 << "truncated";

    // An unknown code and a known code in the wrong place get different messages; both point at
    // the start of the entry.
    QTest::newRow("unknown type code") << patched(18, le16(42)) << 18 << "unknown type code 42 at offset 18";
    // The full message is expected here: the code found, the offset, the setting's name and the
    // code it has to have. The rows below test for just a part of it.
    QTest::newRow("integer for a Boolean")
        << patched(18, le16(3)) << 18 << "wrong type code 3 (integer) at offset 18: AutoSize is 11 (Boolean)";
    // A colour is as long as an integer, so the following entries would still line up. The
    // mismatch has to be noticed from the code itself.
    QTest::newRow("colour for an integer") << patched(12, le16(19)) << 12 << "AudioStream";
    QTest::newRow("text for the empty entry") << patched(38, le16(8)) << 38 << "the empty entry is 0 (empty)";
    QTest::newRow("empty for a text") << patched(56, le16(0)) << 56 << "BaseURL";

    // The block keeps its length and only the count lies: 166 + 1000 is far beyond 336.
    QTest::newRow("text count past the end") << patched(162, le32(1000)) << 162 << "runs past the end";
    // Texts are made of 2-byte units, so an odd count cannot be right.
    QTest::newRow("odd text count") << patched(58, le32(3)) << 58 << "text count 3";
    // Even an empty text counts its terminator, so the smallest valid count is 2.
    QTest::newRow("text count 0") << patched(58, le32(0)) << 58 << "text count 0";
    // The count stays at 2, so the single unit at 62 has to be the terminator, but it now holds a
    // letter. The error is reported at the count, 58.
    QTest::newRow("terminator not zero") << patched(62, QByteArray("A\0", 2)) << 62 << "no zero terminator";
    // Count, letter and terminator form a well-made text, and the remaining entries follow as
    // before, 2 bytes further on. The block is refused just because this entry may not hold a
    // text.
    QTest::newRow("empty entry carrying text")
        << stored.left(40) + le32(4) + QByteArray("A\0\0\0", 4) + stored.mid(46) << 40 << "text in the empty entry";

    QTest::newRow("Boolean value 5") << patched(24, le16(5)) << 24 << "Boolean value 5";
    // A Boolean may be 0 or -1 and nothing else, so even 1 is refused. The setting's name has to
    // appear in the message as well.
    QTest::newRow("Boolean value 1") << patched(24, le16(1)) << 24 << "AutoStart";
    // The settings themselves are complete here; the error points at 336, the first byte that
    // belongs to none of them.
    QTest::newRow("one byte left over") << stored + '\0' << 336 << "1 byte left over";
}

void TestSettingsBlock::rejectedBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(int, offset);
    QFETCH(QString, reason);

    const std::optional<SettingsBlockError> error = rejection(block);
    // Ends the test when nothing was thrown, so the lines below do not reach into an empty
    // optional.
    QVERIFY2(error, "block was accepted");
    QCOMPARE(error->offset(), qsizetype(offset));
    const QString message = QString::fromStdString(error->what());
    QVERIFY2(message.startsWith(QLatin1String("settings block: ")), qPrintable(message));
    // The offset has to be in the text too, not just in offset(), so that someone who sees the
    // message alone can find the place.
    QVERIFY2(message.contains(QStringLiteral("at offset %1").arg(offset)), qPrintable(message));
    QVERIFY2(message.contains(reason), qPrintable(message));
}

// Tries each length from 0 to 335, and so reaches cuts that the table of chosen ones leaves out.
// Only the full 336 bytes make a valid block.
void TestSettingsBlock::everyShortenedBlockIsRejected()
{
    const QByteArray &stored = storedPaneSettingsBlock();
    for (qsizetype size = 0; size < stored.size(); ++size) {
        const std::optional<SettingsBlockError> error = rejection(stored.left(size));
        QVERIFY2(error, qPrintable(QStringLiteral("accepted %1 bytes").arg(size)));
        // The reported place may be the very end of the data, as with 12 bytes and an error at 12,
        // but not beyond it.
        QVERIFY2(error->offset() <= size, error->what());
    }
}

// Runs without an application object, which is enough here because nothing needs an event loop or
// a display.
QTEST_APPLESS_MAIN(TestSettingsBlock)
#include "tst_settingsblock.moc"
