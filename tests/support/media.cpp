/*
 * Supplies media paths, silent engines and pixel readings for tests that look at a playing pane.
 */
#include "media.h"

#include <QDir>
#include <QWidget>

namespace testing {

QString mediaPath(const QString &name)
{
    return QDir(QStringLiteral(TEST_MEDIA_DIR)).filePath(name);
}

players::EngineFactory quietMpvEngines(players::EngineOptions extra)
{
    // The null audio output goes ahead of the caller's own options in the list.
    extra.prepend({"ao", "null"});
    return players::mpvEngineFactory(std::move(extra));
}

QImage grabPixels(QWidget &widget)
{
    // The fixed 32-bit format lets shareOfColour read whole lines as QRgb.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QImage videoPixels(QWidget &pane)
{
    auto *video = pane.findChild<QWidget *>(QStringLiteral("video"));
    // Without a "video" child the result is a null image, for which shareOfColour gives 0.
    return video ? grabPixels(*video) : QImage();
}

double shareOfColour(const QImage &image, QColor colour, int tolerance)
{
    if (image.isNull())
        return 0.0;
    qint64 matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = line[x];
            // With a tolerance of 40, a wanted channel of 255 accepts 215 and above.
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance &&
                std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++matching;
        }
    }
    return double(matching) / (double(image.width()) * image.height());
}

} // namespace testing
