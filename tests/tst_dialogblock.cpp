/*
 * Checks the conversion between a 76-byte block of little-endian 32-bit words and the dialog
 * settings it holds, in both directions. Helpers read or replace single words at fixed offsets
 * without going through the parser, so a mistake made alike in parsing and serializing still
 * shows. The stored block and the settings decoded from it are the starting point for the other
 * cases, which change a copy and convert it. Damaged blocks must be refused with a message that
 * names what is wrong.
 */
#include "settings/dialogblock.h"

#include <QTest>
#include <QtEndian>

#include <optional>

using namespace players;

namespace {

// Nothing checks the bounds here: the offset may be at most the block's size less four, which is
// 72 for a full block.
std::uint32_t wordAt(const QByteArray &block, qsizetype offset)
{
    return qFromLittleEndian<std::uint32_t>(block.constData() + offset);
}

// The stored block with the 32-bit value at offset replaced.
QByteArray patched(qsizetype offset, std::uint32_t value)
{
    QByteArray block = storedDialogBlock();
    // The non-const data() detaches the copy, so writing these four bytes leaves the stored block
    // as it was.
    qToLittleEndian(value, block.data() + offset);
    return block;
}

// Gives the parser's message, or nothing when the block is accepted. Only DialogBlockError is
// caught; an exception of another type passes on to the caller.
std::optional<QString> rejection(const QByteArray &block)
{
    try {
        parseDialogSettings(block);
    } catch (const DialogBlockError &error) {
        return QString::fromStdString(error.what());
    }
    return std::nullopt;
}

} // namespace

class TestDialogBlock : public QObject {
    Q_OBJECT

private slots:
    void storedBlock_data();
    void storedBlock();
    void storedBlockHoldsNoText();
    void decodedValues();
    void storedBlockRoundTrips();
    void changedSettingsRoundTrip();
    void eachFlagIsStoredOnItsOwn_data();
    void eachFlagIsStoredOnItsOwn();
    void rejectedBlocks_data();
    void rejectedBlocks();
};

void TestDialogBlock::storedBlock_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<quint32>("value");

    QTest::newRow("marker") << 0 << quint32(0x12344321);
    QTest::newRow("version") << 4 << quint32(8);
    QTest::newRow("extent width") << 8 << quint32(847);
    QTest::newRow("extent height") << 12 << quint32(847);
    // 0xf is the four known flags, bits 0 to 3, all set.
    QTest::newRow("flags") << 16 << quint32(0xf);
    QTest::newRow("filter index") << 20 << quint32(0);
    QTest::newRow("maximum file name length") << 24 << quint32(4096);
    QTest::newRow("cancel is an error") << 28 << quint32(0);
}

void TestDialogBlock::storedBlock()
{
    QFETCH(int, offset);
    QFETCH(quint32, value);
    const QByteArray &block = storedDialogBlock();
    // The size comes first: QCOMPARE leaves the function on a mismatch, so a word is read only
    // from a block long enough to hold it.
    QCOMPARE(block.size(), 76);
    QCOMPARE(wordAt(block, offset), value);
}

void TestDialogBlock::storedBlockHoldsNoText()
{
    // everything past the numeric settings is reserved and zero: no title, filter, folder,
    // extension or file name hides in the block
    const QByteArray &block = storedDialogBlock();
    // Eight words of settings take 32 bytes, which leaves 44 of the 76, or eleven words.
    QCOMPARE(block.mid(32), QByteArray(44, '\0'));
}

void TestDialogBlock::decodedValues()
{
    const DialogSettings &s = defaultDialogSettings();
    QCOMPARE(s.extentWidth, 847);
    QCOMPARE(s.extentHeight, 847);
    QVERIFY(s.fileMustExist);
    QVERIFY(s.pathMustExist);
    QVERIFY(s.hideReadOnly);
    QVERIFY(s.keepWorkingDirectory);
    QCOMPARE(s.filterIndex, 0);
    QCOMPARE(s.maxFileNameLength, 4096);
    QVERIFY(!s.cancelIsError);
}

void TestDialogBlock::storedBlockRoundTrips()
{
    const QByteArray &block = storedDialogBlock();
    QCOMPARE(serializeDialogSettings(parseDialogSettings(block)), block);
}

void TestDialogBlock::changedSettingsRoundTrip()
{
    DialogSettings settings = defaultDialogSettings();
    settings.extentWidth = 1000;
    // A negative height shows that the sign survives: -5 is stored as 0xfffffffb, so the check
    // below reads that word as a signed value.
    settings.extentHeight = -5;
    settings.pathMustExist = false;
    settings.filterIndex = 2;
    settings.maxFileNameLength = 260;
    settings.cancelIsError = true;

    const QByteArray block = serializeDialogSettings(settings);
    QVERIFY(parseDialogSettings(block) == settings);
    QCOMPARE(block.size(), 76);
    QCOMPARE(wordAt(block, 0), 0x12344321u);
    QCOMPARE(wordAt(block, 4), 8u);
    QCOMPARE(qFromLittleEndian<std::int32_t>(block.constData() + 12), -5);
    QCOMPARE(wordAt(block, 16), 0xdu); // bit 1, path must exist, cleared
    QCOMPARE(wordAt(block, 20), 2u);
    QCOMPARE(wordAt(block, 24), 260u);
    QCOMPARE(wordAt(block, 28), 1u);
}

void TestDialogBlock::eachFlagIsStoredOnItsOwn_data()
{
    QTest::addColumn<int>("bit");
    QTest::newRow("file must exist") << 0;
    QTest::newRow("path must exist") << 1;
    QTest::newRow("hide read-only") << 2;
    QTest::newRow("keep working directory") << 3;
}

void TestDialogBlock::eachFlagIsStoredOnItsOwn()
{
    QFETCH(int, bit);
    // The return type is spelled out as a reference because a lambda would otherwise return a
    // copy, which could not be assigned to. The array's order is the bit order: index 0 is bit 0.
    const auto flag = [bit](DialogSettings &settings) -> bool & {
        bool *flags[] = {&settings.fileMustExist, &settings.pathMustExist, &settings.hideReadOnly,
                         &settings.keepWorkingDirectory};
        return *flags[bit];
    };
    const std::uint32_t mask = 1u << bit;

    DialogSettings cleared = defaultDialogSettings();
    flag(cleared) = false;
    const QByteArray block = serializeDialogSettings(cleared);
    // For bit 2 the mask is 0x4 and the word becomes 0xb: the other three flags keep their bits.
    QCOMPARE(wordAt(block, 16), 0xfu & ~mask);
    QVERIFY(parseDialogSettings(block) == cleared);

    DialogSettings alone = defaultDialogSettings();
    // The reverse case: with one flag set, the word must equal that flag's mask, so it cannot set
    // another's bit as well.
    alone.fileMustExist = alone.pathMustExist = alone.hideReadOnly = alone.keepWorkingDirectory = false;
    flag(alone) = true;
    QCOMPARE(wordAt(serializeDialogSettings(alone), 16), mask);
}

void TestDialogBlock::rejectedBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QString>("reason");

    const QByteArray &stored = storedDialogBlock();
    QTest::newRow("75 bytes") << stored.left(75) << "75 bytes, expected 76";
    // Adding a char appends one real zero byte, so this block is wrong in its length alone.
    QTest::newRow("77 bytes") << stored + '\0' << "77 bytes, expected 76";
    QTest::newRow("no bytes") << QByteArray() << "0 bytes, expected 76";
    QTest::newRow("wrong marker") << patched(0, 0x43211234) << "wrong marker 0x43211234";
    // 0x12344321 is stored as the bytes 21 43 34 12, which read in the other order give this
    // value.
    QTest::newRow("marker read big-endian") << patched(0, 0x21433412) << "wrong marker 0x21433412";
    QTest::newRow("version 7") << patched(4, 7) << "version 7, expected 8";
    QTest::newRow("version 0") << patched(4, 0) << "version 0, expected 8";
    // 0x1f is the four known flags plus bit 4, and the message names only the extra bit.
    QTest::newRow("unknown flag") << patched(16, 0x1f) << "unknown flag bits 0x00000010";
    QTest::newRow("cancel value 2") << patched(28, 2) << "cancel-is-error value 2";
    QTest::newRow("reserved not zero") << patched(40, 1) << "reserved value 0x00000001 at offset 40";
    // In little-endian order this value has its one non-zero byte at offset 75, so the check has
    // to reach the very last byte.
    QTest::newRow("last reserved not zero") << patched(72, 0x80000000) << "at offset 72";
}

void TestDialogBlock::rejectedBlocks()
{
    QFETCH(QByteArray, block);
    QFETCH(QString, reason);

    const std::optional<QString> message = rejection(block);
    // This has to come before the message is dereferenced: on failure it leaves the function.
    QVERIFY2(message, "block was accepted");
    QVERIFY2(message->startsWith(QLatin1String("dialog settings block: ")), qPrintable(*message));
    QVERIFY2(message->contains(reason), qPrintable(*message));
}

QTEST_APPLESS_MAIN(TestDialogBlock)
#include "tst_dialogblock.moc"
