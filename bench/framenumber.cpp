#include "framenumber.h"

#include <algorithm>
#include <cstdlib>

namespace framenumber {

namespace {

constexpr int kMinWidth = 48;  // narrower runs are not a picture: a button, a bit of text
constexpr int kMinHeight = 24;
constexpr int kEdgeSlack = 3;  // scaling blurs a picture's edges by a pixel or two
constexpr int kEdgeGap = 4;    // and the edges between its bars

// Yellow, blue, or a blend of the two where a scaled bar meets the next: red and green alike, and
// blue making up what red lacks. Greys of the window are far brighter or darker.
bool isBarColour(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return std::abs(r - g) < 48 && std::abs(r + b - 255) < 72;
}

bool isPure(QRgb pixel)
{
    const int r = qRed(pixel), b = qBlue(pixel);
    return (r > 180 && b < 80) || (r < 80 && b > 180);
}

struct Run {
    int left;
    int right; // exclusive
};

QList<Run> runsIn(const QImage &image, int y)
{
    QList<Run> runs;
    const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
    const int width = image.width();
    int x = 0;
    while (x < width) {
        if (!isBarColour(line[x])) {
            ++x;
            continue;
        }
        const int left = x;
        int right = x; // exclusive end of the last bar-coloured pixel
        int pure = 0;
        // Where two bars meet, chroma subsampling and scaling leave a pixel or two of other colours.
        while (x < width && x - right <= kEdgeGap) {
            if (isBarColour(line[x])) {
                pure += isPure(line[x]) ? 1 : 0;
                right = x + 1;
            }
            ++x;
        }
        x = right;
        if (right - left >= kMinWidth && pure * 2 >= right - left)
            runs.append({left, right});
    }
    return runs;
}

bool near(int a, int b)
{
    return std::abs(a - b) <= kEdgeSlack;
}

} // namespace

QStringList ffmpegArguments(const QString &output, int framesPerSecond, double seconds, int keyframeEvery,
                            int firstNumber)
{
    // The number is drawn on a picture one pixel per bar (geq's N is the frame number, X the bar)
    // and blown up without smoothing, so that each bar is one flat colour.
    constexpr int kNumbers = 1 << kFrameBits;
    const int first = (firstNumber % kNumbers + kNumbers) % kNumbers;
    const QString bit = QStringLiteral("mod(floor((N+%1)/pow(2\\,X))\\,2)").arg(first);
    const QString video = QStringLiteral("color=c=black:s=%1x2:r=%2:d=%3,format=gbrp,"
                                         "geq=r=255*%4:g=255*%4:b=255*(1-%4),"
                                         "scale=384:288:flags=neighbor,setsar=1")
                              .arg(kFrameBits)
                              .arg(framesPerSecond)
                              .arg(seconds)
                              .arg(bit);
    const QString tone = QStringLiteral("sine=f=440:r=48000:d=%1").arg(seconds);
    QStringList keyframes{QStringLiteral("-g"), QString::number(keyframeEvery > 0 ? keyframeEvery : framesPerSecond)};
    // Sparse keyframes and no others: the encoder would add one at what it takes for a cut.
    if (keyframeEvery > framesPerSecond)
        keyframes << QStringLiteral("-sc_threshold") << QStringLiteral("0");
    return QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), video,
                       QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), tone,
                       QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                       QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}
           + keyframes
           + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-ac"), QStringLiteral("2"),
                         QStringLiteral("-shortest"), output};
}

QList<QRect> findPictures(const QImage &source)
{
    const QImage image = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    struct Open {
        QRect rect;
        int lastRow;
    };
    QList<Open> open;
    QList<QRect> found;
    const auto closeFinished = [&](int y) {
        for (qsizetype i = open.size() - 1; i >= 0; --i) {
            if (open.at(i).lastRow < y - 1) {
                if (open.at(i).rect.height() >= kMinHeight)
                    found.append(open.at(i).rect);
                open.removeAt(i);
            }
        }
    };
    for (int y = 0; y < image.height(); ++y) {
        for (const Run &run : runsIn(image, y)) {
            auto same = std::find_if(open.begin(), open.end(), [&](const Open &o) {
                return near(o.rect.left(), run.left) && near(o.rect.right() + 1, run.right);
            });
            if (same != open.end()) {
                same->rect.setBottom(y);
                same->lastRow = y;
            } else {
                open.append({QRect(QPoint(run.left, y), QPoint(run.right - 1, y)), y});
            }
        }
        closeFinished(y);
    }
    closeFinished(image.height() + 1);
    std::sort(found.begin(), found.end(), [](const QRect &a, const QRect &b) {
        // Pictures side by side may begin a row or two apart.
        if (std::abs(a.top() - b.top()) > kMinHeight)
            return a.top() < b.top();
        return a.left() < b.left();
    });
    return found;
}

int readNumber(const QImage &image, const QRect &picture)
{
    if (picture.width() < kFrameBits * 3 || picture.height() < 3)
        return -1;
    int number = 0;
    for (int bit = 0; bit < kFrameBits; ++bit) {
        const int x = picture.left() + (2 * bit + 1) * picture.width() / (2 * kFrameBits);
        int yellow = 0, blue = 0;
        for (int y = picture.top() + picture.height() / 4; y <= picture.bottom() - picture.height() / 4; ++y) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) > 160 && qGreen(pixel) > 160 && qBlue(pixel) < 96)
                ++yellow;
            else if (qBlue(pixel) > 160 && qRed(pixel) < 96 && qGreen(pixel) < 96)
                ++blue;
        }
        // A bar is one colour from top to bottom; anything else is not a numbered picture.
        if (yellow > 0 && blue > 0)
            return -1;
        if (yellow == 0 && blue == 0)
            return -1;
        if (yellow > 0)
            number |= 1 << bit;
    }
    return number;
}

QList<int> readAll(const QImage &source)
{
    const QImage image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    QList<int> numbers;
    for (const QRect &picture : findPictures(image))
        numbers.append(readNumber(image, picture));
    return numbers;
}

} // namespace framenumber
