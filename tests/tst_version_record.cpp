// The Windows executable's resources: fourplayers.rc compiled with the MinGW
// resource compiler, then read back from the .res file the way the linker
// would take it: the icon group, the icon and the version record.

#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The numbers Windows itself gives these resource types, as they stand in the .res file.
constexpr quint16 kRtIcon = 3;
constexpr quint16 kRtGroupIcon = 14;
constexpr quint16 kRtVersion = 16;

// One entry of the .res file. A type or name of 0 means it was given as a string.
struct Resource
{
    quint16 type = 0;
    quint16 name = 0;
    QByteArray data;
};

// One node of a VERSIONINFO tree: key, value and children.
struct VersionNode
{
    QString key;
    // Whether the value is UTF-16 text or plain binary, which also decides how its length is
    // counted.
    bool text = false;
    QByteArray value;
    QList<VersionNode> children;
};

// Gives empty data when the file cannot be opened, so callers must check for that before
// comparing.
QByteArray readSourceFile(const QString &name)
{
    QFile file(QStringLiteral(FOURPLAYERS_RESOURCES_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
qsizetype align4(qsizetype at)
{
    return (at + 3) & ~qsizetype(3);
}

// Needs two bytes from `at` on within the data. The offset itself need not be aligned.
quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

// A null-terminated UTF-16 string at `at`; moves `at` past the terminator.
QString utf16z(const QByteArray &data, qsizetype &at)
{
    QString s;
    // Also stops at the end of the data if no terminator comes, and never reads half a character.
    while (at + 1 < data.size()) {
        const quint16 c = u16(data, at);
        at += 2;
        if (c == 0)
            break;
        s.append(QChar(c));
    }
    return s;
}

// A resource type or name: numeric (0xFFFF, id) or a string, which this
// file has no use for and so reports as 0.
quint16 idOrName(const QByteArray &data, qsizetype &at)
{
    if (u16(data, at) == 0xFFFF) {
        const quint16 id = u16(data, at + 2);
        at += 4;
        return id;
    }
    utf16z(data, at);
    return 0;
}

// Walks the entries one after another. Each starts with its data size and header size, then type
// and name; the data begins where the header size says, so the other header fields are skipped
// unread.
QList<Resource> parseRes(const QByteArray &res)
{
    QList<Resource> resources;
    qsizetype at = 0;
    while (at + 8 <= res.size()) {
        const quint32 dataSize = u32(res, at);
        const quint32 headerSize = u32(res, at + 4);
        qsizetype p = at + 8;
        Resource r;
        r.type = idOrName(res, p);
        r.name = idOrName(res, p);
        r.data = res.mid(at + headerSize, dataSize);
        // The first entry is the empty marker of a 32-bit .res file.
        if (!(dataSize == 0 && r.type == 0 && r.name == 0))
            resources.append(r);
        // The sizes leave out the padding between entries: with a header of 32 and 5 bytes of
        // data, the next entry starts at 40, not 37.
        at = align4(at + headerSize + dataSize);
    }
    return resources;
}

// Reads one node and, by recursion, those inside it: three 16-bit words for length, value length
// and type, then the key, the value and the children. Key and value are each padded to 4 bytes,
// counted from the start of the resource, so `at` must be an offset into the whole of it.
VersionNode parseVersionNode(const QByteArray &data, qsizetype at)
{
    const qsizetype end = at + u16(data, at);
    const quint16 valueLength = u16(data, at + 2);
    VersionNode node;
    node.text = u16(data, at + 4) == 1;
    qsizetype p = at + 6;
    node.key = utf16z(data, p);
    p = align4(p);
    // A text's length counts UTF-16 units, a binary value's counts bytes: "1.00" with its
    // terminator is 5 units and so 10 bytes.
    const qsizetype valueBytes = node.text ? 2 * qsizetype(valueLength) : valueLength;
    node.value = data.mid(p, valueBytes);
    p = align4(p + valueBytes);
    // Six bytes are the three words that open a node; with fewer left there is no further child.
    while (p + 6 <= end) {
        node.children.append(parseVersionNode(data, p));
        // A child's own length leaves out the padding after it, so the next one is found by
        // rounding up.
        p = align4(p + u16(data, p));
    }
    return node;
}

QString textValue(const VersionNode &node)
{
    qsizetype at = 0;
    return utf16z(node.value, at);
}

QStringList keys(const VersionNode &node)
{
    QStringList out;
    for (const VersionNode &child : node.children)
        out.append(child.key);
    return out;
}

} // namespace

class TestVersionRecord : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsIconGroupOneWithIcon30001();
    void fixedPart();
    void stringTable();
    void translation();

private:
    // Filled once by initTestCase and then only read. The tests pick entries by position, which
    // the order checked there makes sound.
    QList<Resource> m_resources;
    VersionNode m_version;
};

// Qt Test runs this before the other tests and skips them if it fails, so they may rely on both
// members being filled.
void TestVersionRecord::initTestCase()
{
    const QString windres = QStringLiteral(FOURPLAYERS_WINDRES);
    const QString cpp = QStringLiteral(FOURPLAYERS_CPP);
    QVERIFY2(QFileInfo(windres).isExecutable(),
             "windres not found: install the Debian package binutils-mingw-w64-x86-64");
    QVERIFY2(QFileInfo(cpp).isExecutable(), "cpp not found: install the Debian package cpp");

    QTemporaryDir out;
    QVERIFY(out.isValid());
    const QString resPath = out.filePath(QStringLiteral("fourplayers.res"));
    QProcess process;
    // Run from elsewhere, as a build does: the .bin files must be found
    // beside the .rc, not in the current folder.
    process.setWorkingDirectory(out.path());
    // Puts the compiler's error output into the log that the failure message shows.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(windres, {QStringLiteral("--preprocessor=") + cpp,
                            QStringLiteral("-i"),
                            QStringLiteral(FOURPLAYERS_RESOURCES_DIR "/fourplayers.rc"),
                            QStringLiteral("-O"), QStringLiteral("res"),
                            QStringLiteral("-o"), resPath});
    // False after 30 seconds, and also if the program could not be started.
    QVERIFY(process.waitForFinished(30000));
    const QByteArray log = process.readAll();
    // The exit code means something only after a normal exit, so that is tested first.
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             log.constData());

    QFile res(resPath);
    QVERIFY(res.open(QIODevice::ReadOnly));
    m_resources = parseRes(res.readAll());

    QList<QPair<quint16, quint16>> ids;
    for (const Resource &r : std::as_const(m_resources)) {
        ids.append({r.type, r.name});
        if (r.type == kRtVersion)
            m_version = parseVersionNode(r.data, 0);
    }
    const QList<QPair<quint16, quint16>> expected{
        {kRtIcon, 30001}, {kRtGroupIcon, 1}, {kRtVersion, 1}};
    // Compares count and order too: an extra or moved resource fails here, before a test reads the
    // wrong one by its index.
    QCOMPARE(ids, expected);
}

void TestVersionRecord::holdsIconGroupOneWithIcon30001()
{
    // The data is make_icon.py's, unchanged: the icon is the window's picture
    // and the group points at resource 30001 (tst_icon checks both files).
    const QByteArray icon = readSourceFile(QStringLiteral("icon30001.bin"));
    const QByteArray group = readSourceFile(QStringLiteral("icongroup1.bin"));
    QVERIFY(!icon.isEmpty());
    QVERIFY(!group.isEmpty());
    QVERIFY(m_resources.at(0).data == icon);
    QVERIFY(m_resources.at(1).data == group);
}

void TestVersionRecord::fixedPart()
{
    QCOMPARE(m_version.key, QStringLiteral("VS_VERSION_INFO"));
    const QByteArray &f = m_version.value;
    // Checked first because the reads below use fixed offsets and need the whole block to be
    // there.
    QCOMPARE(f.size(), 52);
    QCOMPARE(u32(f, 0), 0xFEEF04BDu);      // signature
    // The major number is in the high 16 bits and the minor in the low: 0x00010000 is 1 and 0.
    QCOMPARE(u32(f, 8), 0x00010000u);      // file version 1.0.
    QCOMPARE(u32(f, 12), 0x00000000u);     //              .0.0
    QCOMPARE(u32(f, 16), 0x00010000u);     // product version 1.0.
    QCOMPARE(u32(f, 20), 0x00000000u);     //                 .0.0
    QCOMPARE(u32(f, 24), 0x3Fu);           // flags mask
    QCOMPARE(u32(f, 28), 0u);              // no flags
    QCOMPARE(u32(f, 32), 0x4u);            // VOS__WINDOWS32
    QCOMPARE(u32(f, 36), 0x1u);            // VFT_APP
    QCOMPARE(u32(f, 40), 0u);              // subtype
    QCOMPARE(keys(m_version), (QStringList{QStringLiteral("StringFileInfo"),
                                           QStringLiteral("VarFileInfo")}));
}

void TestVersionRecord::stringTable()
{
    // The first child is StringFileInfo, in the order fixedPart expects.
    const VersionNode &info = m_version.children.at(0);
    // The key is language and code page in hexadecimal: 0409 is US English, 04B0 is 1200, Unicode.
    // The pair in translation() has to name the same two.
    QCOMPARE(keys(info), QStringList{QStringLiteral("040904B0")});

    QMap<QString, QString> strings;
    for (const VersionNode &s : info.children.at(0).children) {
        QVERIFY2(s.text, qPrintable(s.key));
        // Has to come before the insert, which would silently replace the earlier value of a
        // repeated key.
        QVERIFY2(!strings.contains(s.key), qPrintable(s.key));
        strings.insert(s.key, textValue(s));
    }
    const QMap<QString, QString> expected{
        {QStringLiteral("CompanyName"), QStringLiteral("orvy soft")},
        {QStringLiteral("FileVersion"), QStringLiteral("1.00")},
        {QStringLiteral("InternalName"), QStringLiteral("fourplayers")},
        {QStringLiteral("OriginalFilename"), QStringLiteral("fourplayers.exe")},
        {QStringLiteral("ProductName"), QStringLiteral("Four Media Players")},
        {QStringLiteral("ProductVersion"), QStringLiteral("1.00")},
    };
    // Compares the whole map, so a string added to the record or missing from it fails as well as
    // a changed one.
    QCOMPARE(strings, expected);
}

void TestVersionRecord::translation()
{
    const VersionNode &var = m_version.children.at(1);
    QCOMPARE(keys(var), QStringList{QStringLiteral("Translation")});
    const QByteArray &pairs = var.children.at(0).value;
    // One pair of 16-bit words, language first and then code page, so the record names a single
    // translation.
    QCOMPARE(pairs.size(), 4);
    QCOMPARE(u16(pairs, 0), 0x0409);
    QCOMPARE(u16(pairs, 2), 0x04B0);
}

QTEST_GUILESS_MAIN(TestVersionRecord)
#include "tst_version_record.moc"
