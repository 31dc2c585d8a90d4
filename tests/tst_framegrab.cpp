// The picture in mpv's answer to a screenshot, built here by hand as mpv's map node: taken as it
// is when whole, refused when any part of it is missing or past reason.
#include "engine/mpv/framegrab.h"

#include <mpv/client.h>

#include <QtTest>

#include <vector>

namespace {

struct Answer {
    std::int64_t w = 4, h = 3, stride = 16;
    QByteArray format = "bgr0";
    int bytes = 48; // of pixel data
    bool withData = true;
};

// Builds the node and calls the function on it while its storage lives.
QImage pictureOf(const Answer &answer)
{
    QByteArray pixels(answer.bytes, '\0');
    for (int i = 0; i + 3 < pixels.size(); i += 4) {
        pixels[i] = char(i); // blue grows along the rows
        pixels[i + 1] = 0;
        pixels[i + 2] = char(200);
    }
    mpv_byte_array data{pixels.data(), std::size_t(pixels.size())};
    QByteArray format = answer.format;
    std::vector<char *> keys{const_cast<char *>("w"), const_cast<char *>("h"), const_cast<char *>("stride"),
                             const_cast<char *>("format")};
    std::vector<mpv_node> values(4);
    values[0].format = values[1].format = values[2].format = MPV_FORMAT_INT64;
    values[0].u.int64 = answer.w;
    values[1].u.int64 = answer.h;
    values[2].u.int64 = answer.stride;
    values[3].format = MPV_FORMAT_STRING;
    values[3].u.string = format.data();
    if (answer.withData) {
        keys.push_back(const_cast<char *>("data"));
        mpv_node node{};
        node.format = MPV_FORMAT_BYTE_ARRAY;
        node.u.ba = &data;
        values.push_back(node);
    }
    mpv_node_list list{int(keys.size()), values.data(), keys.data()};
    mpv_node map{};
    map.format = MPV_FORMAT_NODE_MAP;
    map.u.list = &list;
    return players::pictureOfScreenshot(map);
}

} // namespace

class FrameGrabTest : public QObject {
    Q_OBJECT

private slots:
    void wholeAnswerIsThePicture();
    void brokenAnswerIsNoPicture_data();
    void brokenAnswerIsNoPicture();
};

void FrameGrabTest::wholeAnswerIsThePicture()
{
    const QImage picture = pictureOf({});
    QCOMPARE(picture.size(), QSize(4, 3));
    QCOMPARE(picture.pixel(0, 0), qRgb(200, 0, 0));
    QCOMPARE(picture.pixel(1, 0), qRgb(200, 0, 4));
    QCOMPARE(picture.pixel(0, 1), qRgb(200, 0, 16));
    // A stride wider than the row: the rest of each row is left out.
    Answer wide;
    wide.stride = 20;
    wide.bytes = 60;
    QCOMPARE(pictureOf(wide).pixel(0, 1), qRgb(200, 0, 20));
}

void FrameGrabTest::brokenAnswerIsNoPicture_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("no width") << 0;
    QTest::newRow("no height") << 1;
    QTest::newRow("a width past reason") << 2;
    QTest::newRow("a height past reason") << 3;
    QTest::newRow("rows shorter than the width") << 4;
    QTest::newRow("another format") << 5;
    QTest::newRow("fewer bytes than the rows") << 6;
    QTest::newRow("no data") << 7;
}

void FrameGrabTest::brokenAnswerIsNoPicture()
{
    QFETCH(int, which);
    Answer answer;
    switch (which) {
    case 0: answer.w = 0; break;
    case 1: answer.h = 0; break;
    case 2: answer.w = (1 << 16) + 1; answer.stride = answer.w * 4; break;
    case 3: answer.h = (1 << 16) + 1; break;
    case 4: answer.stride = 12; break;
    case 5: answer.format = "rgba"; break;
    case 6: answer.bytes = 47; break;
    case 7: answer.withData = false; break;
    }
    QVERIFY(pictureOf(answer).isNull());
}

QTEST_APPLESS_MAIN(FrameGrabTest)
#include "tst_framegrab.moc"
