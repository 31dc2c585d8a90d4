// The program's icon as the window, the desktop and the Windows executable
// get it: one 107x96 picture at 24 bits per pixel, the same in every file.

#include <QtEndian>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>

namespace {

constexpr int kWidth = 107;
constexpr int kHeight = 96;
constexpr int kXorStride = 324;  // 107 * 3 bytes, padded to 4
constexpr int kAndStride = 16;   // 107 bits, padded to 4 bytes
constexpr qsizetype kImageBytes = 40 + kHeight * kXorStride + kHeight * kAndStride;
constexpr int kIcoHeaderBytes = 6 + 16;

QByteArray readSourceFile(const char *name)
{
    QFile file(QStringLiteral(FOURPLAYERS_RESOURCES_DIR "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

quint16 u16(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint16>(data.constData() + at);
}

quint32 u32(const QByteArray &data, qsizetype at)
{
    return qFromLittleEndian<quint32>(data.constData() + at);
}

quint8 u8(const QByteArray &data, qsizetype at)
{
    return static_cast<quint8>(data.at(at));
}

QImage windowIcon()
{
    return QImage(QStringLiteral(":/icons/fourplayers.png"));
}

} // namespace

class TestIcon : public QObject
{
    Q_OBJECT

private slots:
    void resourceHoldsThePicture();
    void icoHoldsTheSamePicture();
    void windowsResourcesMatchTheIco();
    void themeIconCentresThePicture();
};

void TestIcon::resourceHoldsThePicture()
{
    const QImage image = windowIcon();
    QVERIFY2(!image.isNull(), "cannot load :/icons/fourplayers.png from the linked resources");
    QCOMPARE(image.size(), QSize(kWidth, kHeight));
    QVERIFY(!image.hasAlphaChannel());

    const QIcon icon(QStringLiteral(":/icons/fourplayers.png"));
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(QSize(kWidth, kHeight)).toImage().convertToFormat(QImage::Format_RGB32),
             image.convertToFormat(QImage::Format_RGB32));

    // A picture, not a blank: the four screens bring several colours.
    QSet<QRgb> colours;
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 8, "the icon is (nearly) one flat colour");
}

void TestIcon::icoHoldsTheSamePicture()
{
    const QByteArray ico = readSourceFile("fourplayers.ico");
    QCOMPARE(ico.size(), kIcoHeaderBytes + kImageBytes);

    // ICONDIR
    QCOMPARE(u16(ico, 0), 0);  // reserved
    QCOMPARE(u16(ico, 2), 1);  // type: icon
    QCOMPARE(u16(ico, 4), 1);  // one image
    // ICONDIRENTRY
    QCOMPARE(u8(ico, 6), kWidth);
    QCOMPARE(u8(ico, 7), kHeight);
    QCOMPARE(u8(ico, 8), 0);   // no palette
    QCOMPARE(u8(ico, 9), 0);   // reserved
    QCOMPARE(u16(ico, 10), 1); // planes
    QCOMPARE(u16(ico, 12), 24);
    QCOMPARE(u32(ico, 14), quint32(kImageBytes));
    QCOMPARE(u32(ico, 18), quint32(kIcoHeaderBytes));

    // BITMAPINFOHEADER: height doubled for the AND mask, no colour table.
    const qsizetype bmp = kIcoHeaderBytes;
    QCOMPARE(u32(ico, bmp + 0), 40u);
    QCOMPARE(u32(ico, bmp + 4), quint32(kWidth));
    QCOMPARE(u32(ico, bmp + 8), quint32(2 * kHeight));
    QCOMPARE(u16(ico, bmp + 12), 1);
    QCOMPARE(u16(ico, bmp + 14), 24);
    QCOMPARE(u32(ico, bmp + 16), 0u);  // BI_RGB
    QCOMPARE(u32(ico, bmp + 32), 0u);  // colours used

    // The executable's icon is the window's picture: rows bottom-up, BGR.
    const QImage image = windowIcon();
    QVERIFY(!image.isNull());
    const qsizetype xorStart = bmp + 40;
    for (int y = 0; y < kHeight; ++y) {
        const qsizetype row = xorStart + qsizetype(kHeight - 1 - y) * kXorStride;
        for (int x = 0; x < kWidth; ++x) {
            const qsizetype at = row + 3 * x;
            const QRgb ico_pixel = qRgb(u8(ico, at + 2), u8(ico, at + 1), u8(ico, at));
            if (ico_pixel != image.pixel(x, y))
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs from the window icon")
                                     .arg(x).arg(y)));
        }
    }

    // Every pixel opaque: the AND mask is all zero.
    const QByteArray mask = ico.mid(xorStart + qsizetype(kHeight) * kXorStride);
    QCOMPARE(mask.size(), qsizetype(kHeight) * kAndStride);
    QCOMPARE(mask.count('\0'), mask.size());
}

void TestIcon::windowsResourcesMatchTheIco()
{
    const QByteArray ico = readSourceFile("fourplayers.ico");
    const QByteArray icon = readSourceFile("icon30001.bin");
    const QByteArray group = readSourceFile("icongroup1.bin");
    QCOMPARE(icon.size(), kImageBytes);
    QVERIFY(icon == ico.mid(kIcoHeaderBytes));

    // GRPICONDIR + one GRPICONDIRENTRY: the ICONDIRENTRY's first 12 bytes,
    // then the icon's resource number in place of the file offset.
    QCOMPARE(group.size(), 6 + 14);
    QVERIFY(group.first(6) == ico.first(6));
    QVERIFY(group.mid(6, 12) == ico.mid(6, 12));
    QCOMPARE(u16(group, 18), 30001);
}

void TestIcon::themeIconCentresThePicture()
{
    const QImage theme(QStringLiteral(FOURPLAYERS_RESOURCES_DIR "/fourplayers-128.png"));
    QCOMPARE(theme.size(), QSize(128, 128));
    QVERIFY(theme.hasAlphaChannel());

    const QImage image = windowIcon();
    QVERIFY(!image.isNull());
    const QPoint offset((128 - kWidth) / 2, (128 - kHeight) / 2);
    const QImage argb = theme.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const QRect picture(offset, image.size());
            const QRgb pixel = argb.pixel(x, y);
            const bool ok = picture.contains(x, y)
                ? pixel == (image.pixel(x - offset.x(), y - offset.y()) | 0xff000000u)
                : qAlpha(pixel) == 0;
            if (!ok)
                QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) of the theme icon is wrong")
                                     .arg(x).arg(y)));
        }
    }
}

QTEST_MAIN(TestIcon)
#include "tst_icon.moc"
