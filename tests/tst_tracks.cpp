// What a file's track list, as mpv gives it, tells the pane: whether it has a picture to watch, its
// subtitles, how its picture is turned, and what its decoder has to keep up with. The lists are
// built here by hand, field by field, as mpv's nodes.
#include "engine/mpv/tracks.h"

#include <QtTest>

#include <deque>
#include <vector>

using players::SubtitleTrack;
using players::TrackSummary;
using players::VideoDemand;

using Track = QVariantMap; // a track's fields: text, flag (bool), integer (qlonglong) or number (double)
// Lets a whole track list travel as one test column: the _data tables store it and QFETCH reads it
// back by its meta type.
Q_DECLARE_METATYPE(QList<QVariantMap>)

namespace {

// An mpv node list of track maps, and all the storage its nodes point into.
class TrackListNode {
public:
    // Builds from the inside out: a track's keys and values first, then the map that points at
    // them, then the array over all the maps. Each pointer is taken only once the vector it points
    // into has stopped growing, since a vector that grows may move its storage.
    explicit TrackListNode(const QList<Track> &tracks)
    {
        m_maps.reserve(std::size_t(tracks.size()));
        for (const Track &track : tracks) {
            // The reference stays good while later tracks are added, because growing a deque at
            // its end leaves its elements where they are.
            Fields &fields = m_fields.emplace_back();
            // QVariantMap goes through its keys in sorted order, so a video track comes out as id,
            // selected, type, whatever order it was written in.
            for (auto it = track.begin(); it != track.end(); ++it) {
                fields.keys.push_back(text(it.key().toUtf8()));
                fields.values.push_back(valueOf(it.value()));
            }
            mpv_node_list &map = m_lists.emplace_back();
            // One count serves both arrays: the key at an index names the value at the same index,
            // so the two must be filled in step.
            map.num = int(fields.keys.size());
            map.keys = fields.keys.data();
            map.values = fields.values.data();
            mpv_node node{};
            node.format = MPV_FORMAT_NODE_MAP;
            node.u.list = &map;
            m_maps.push_back(node);
        }
        // Done after the loop, when m_maps has reached its full size. An mpv array has no keys, so
        // that pointer stays null from the initialiser.
        m_list.num = int(m_maps.size());
        m_list.values = m_maps.data();
        m_node.format = MPV_FORMAT_NODE_ARRAY;
        m_node.u.list = &m_list;
    }

    // The node points into this object's members, so the object has to outlive every use of it.
    // The tests keep it in a local variable until they return.
    const mpv_node &node() const { return m_node; }

private:
    struct Fields {
        std::vector<char *> keys;
        std::vector<mpv_node> values;
    };

    // Keeps the bytes in m_texts and returns their null-terminated buffer, which mpv's nodes only
    // point to. Without this store the pointer would outlive the temporary that toUtf8() returns.
    char *text(const QByteArray &bytes) { return m_texts.emplace_back(bytes).data(); }

    // The C++ type of the value picks mpv's format: true becomes a flag of 1, 90 or 90ll an
    // integer, 60.0 a double. Everything else goes as text, which is how rows give a field of the
    // wrong kind, such as an id of "7".
    mpv_node valueOf(const QVariant &value)
    {
        mpv_node node{};
        switch (value.typeId()) {
        case QMetaType::Bool:
            node.format = MPV_FORMAT_FLAG;
            node.u.flag = value.toBool() ? 1 : 0;
            break;
        case QMetaType::LongLong:
        case QMetaType::Int:
            node.format = MPV_FORMAT_INT64;
            node.u.int64 = value.toLongLong();
            break;
        case QMetaType::Double:
            node.format = MPV_FORMAT_DOUBLE;
            node.u.double_ = value.toDouble();
            break;
        default:
            node.format = MPV_FORMAT_STRING;
            node.u.string = text(value.toString().toUtf8());
            break;
        }
        return node;
    }

    // The three deques hold what other nodes point at. As vectors, they could move their elements
    // when a later track is added and leave earlier pointers dangling.
    std::deque<QByteArray> m_texts;
    std::deque<Fields> m_fields;
    std::deque<mpv_node_list> m_lists;
    // A vector, since mpv reads an array's values as one contiguous block.
    std::vector<mpv_node> m_maps;
    mpv_node_list m_list{};
    mpv_node m_node{};
};

// Selected unless told otherwise, unlike subtitleTrack, so a row with a plain video already has
// one that plays.
Track videoTrack(qlonglong id, bool selected = true)
{
    return {{"type", "video"}, {"id", id}, {"selected", selected}};
}

Track subtitleTrack(qlonglong id, const QString &language, bool selected = false)
{
    return {{"type", "sub"}, {"id", id}, {"lang", language}, {"selected", selected}};
}

// The subtitles as one line each, "id language title external": what the pane lists.
QStringList listed(const QList<SubtitleTrack> &subtitles)
{
    // A subtitle without a title leaves its place empty, so two spaces stand in the line: "2 eng
    // internal". The expected lines in the table rely on that.
    QStringList lines;
    for (const SubtitleTrack &sub : subtitles)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(sub.id)
                     .arg(sub.language, sub.title, sub.external ? "external" : "internal");
    return lines;
}

} // namespace

// Qt Test runs each test once per row of the _data slot that bears its name, so the two names must
// change together.
class TracksTest : public QObject {
    Q_OBJECT

private slots:
    void trackListToldToThePane_data();
    void trackListToldToThePane();
    void notAListTellsNothing();
    void rotationOfTheVideoThatPlays_data();
    void rotationOfTheVideoThatPlays();
    void decoderDemandOfTheFirstMovingPicture_data();
    void decoderDemandOfTheFirstMovingPicture();
    void pictureSizeUprightOfTheVideoThatPlays_data();
    void pictureSizeUprightOfTheVideoThatPlays();
};

void TracksTest::trackListToldToThePane_data()
{
    QTest::addColumn<QList<Track>>("tracks");
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("coverArt");
    QTest::addColumn<QStringList>("subtitles");
    // The id of the selected subtitle, not its place in the list; 0 when none is selected.
    QTest::addColumn<int>("shown");

    // Has the same id as videoTrack(1) in the rows below. mpv numbers the tracks of each type
    // separately, so this is no clash.
    const Track sound{{"type", "audio"}, {"id", 1ll}, {"selected", true}};
    QTest::newRow("nothing") << QList<Track>{} << false << false << QStringList{} << 0;
    QTest::newRow("sound alone") << QList<Track>{sound} << false << false << QStringList{} << 0;
    QTest::newRow("a video") << QList<Track>{videoTrack(1), sound} << true << false << QStringList{} << 0;
    // Cover art is a track of type video too; only the albumart flag sets it apart. It must count
    // as cover art and not as a video to watch.
    Track cover = videoTrack(1);
    cover.insert("albumart", true);
    QTest::newRow("sound with its cover art") << QList<Track>{sound, cover} << false << true << QStringList{} << 0;
    // Here the flag is present but false, so the value has to be read and not just the presence of
    // the key.
    Track notCover = videoTrack(2);
    notCover.insert("albumart", false);
    QTest::newRow("a picture not marked cover art is watched")
        << QList<Track>{notCover} << true << false << QStringList{} << 0;
    QTest::newRow("cover art beside a moving picture") << QList<Track>{cover, notCover} << true << true
                                                       << QStringList{} << 0;
    // Selected, with id 3 but second among the subtitles, so the expected 3 can only be its id.
    Track titled = subtitleTrack(3, "fra", true);
    titled.insert("title", "Français");
    Track external = subtitleTrack(4, "deu");
    external.insert("external", true);
    QTest::newRow("subtitles in order, the one shown by its id")
        << QList<Track>{videoTrack(1), subtitleTrack(2, "eng"), titled, external} << true << false
        << QStringList{"2 eng  internal", "3 fra Français internal", "4 deu  external"} << 3;
    QTest::newRow("subtitles, none shown") << QList<Track>{subtitleTrack(1, "eng"), subtitleTrack(2, "fra")}
                                           << false << false << QStringList{"1 eng  internal", "2 fra  internal"}
                                           << 0;
    // One track has no id, the other has it as text. "7" would convert to a number, yet a text
    // field does not count as an id, so only subtitle 5 is listed.
    Track noId{{"type", "sub"}, {"lang", "eng"}};
    Track textId{{"type", "sub"}, {"id", "7"}, {"lang", "eng"}};
    QTest::newRow("a subtitle without a numbered id is not listed")
        << QList<Track>{noId, textId, subtitleTrack(5, "ita")} << false << false << QStringList{"5 ita  internal"}
        << 0;
    // The insert replaces the boolean with text. The track is still listed, but "yes" does not
    // select it, so the shown id is 0 and not 6.
    Track flagAsText = subtitleTrack(6, "spa");
    flagAsText.insert("selected", "yes");
    QTest::newRow("a flag that is not a flag is not set") << QList<Track>{flagAsText} << false << false
                                                          << QStringList{"6 spa  internal"} << 0;
}

void TracksTest::trackListToldToThePane()
{
    QFETCH(QList<Track>, tracks);
    const TrackListNode list(tracks);
    const std::optional<TrackSummary> summary = players::tracksOf(list.node());
    // Ends the test on an empty result, before the lines below dereference it.
    QVERIFY(summary);
    QTEST(summary->video, "video");
    QTEST(summary->coverArt, "coverArt");
    QTEST(listed(summary->subtitles), "subtitles");
    QTEST(summary->shownSubtitle, "shown");
}

// A node that is no array must give each function's empty answer: no summary, no rotation and no
// codec. The text "video" is there to show that the content is not looked at.
void TracksTest::notAListTellsNothing()
{
    mpv_node text{};
    text.format = MPV_FORMAT_STRING;
    // mpv's field is a plain char pointer, so the literal's const has to be cast off. Nothing may
    // write through it.
    text.u.string = const_cast<char *>("video");
    QVERIFY(!players::tracksOf(text));
    QCOMPARE(players::rotationOf(text), 0);
    QCOMPARE(players::videoDemandOf(text).codec, QByteArray());
}

void TracksTest::rotationOfTheVideoThatPlays_data()
{
    QTest::addColumn<QList<Track>>("tracks");
    QTest::addColumn<int>("rotation");

    auto turned = [](qlonglong id, qlonglong degrees, bool selected) {
        Track track = videoTrack(id, selected);
        track.insert("demux-rotation", degrees);
        return track;
    };
    QTest::newRow("no video") << QList<Track>{subtitleTrack(1, "eng")} << 0;
    QTest::newRow("upright") << QList<Track>{videoTrack(1)} << 0;
    QTest::newRow("a phone's portrait video") << QList<Track>{turned(1, 90, true)} << 90;
    QTest::newRow("upside down") << QList<Track>{turned(1, 180, true)} << 180;
    // 265 / 90 is about 2.94, which rounds to 3 quarter turns, so 270.
    QTest::newRow("an odd angle goes to the nearest quarter turn") << QList<Track>{turned(1, 265, true)} << 270;
    // Selection goes before order: the first video says 90 but is not selected, so the second
    // one's 270 counts.
    QTest::newRow("the selected video, not the first") << QList<Track>{turned(1, 90, false), turned(2, 270, true)}
                                                       << 270;
    QTest::newRow("the first selected video") << QList<Track>{turned(1, 90, true), turned(2, 270, true)} << 90;
    QTest::newRow("none selected yet: the first") << QList<Track>{turned(1, 180, false), turned(2, 90, false)}
                                                  << 180;
    // Sent as an mpv string, so it counts as no angle at all, though the text would convert to 90.
    Track textAngle = videoTrack(1);
    textAngle.insert("demux-rotation", "90");
    QTest::newRow("an angle that is not a number") << QList<Track>{textAngle} << 0;
}

void TracksTest::rotationOfTheVideoThatPlays()
{
    QFETCH(QList<Track>, tracks);
    const TrackListNode list(tracks);
    QTEST(players::rotationOf(list.node()), "rotation");
    // The summary carries the rotation as well, and both ways of asking must agree for every row.
    QTEST(players::tracksOf(list.node())->rotation, "rotation");
}

void TracksTest::pictureSizeUprightOfTheVideoThatPlays_data()
{
    QTest::addColumn<QList<Track>>("tracks");
    QTest::addColumn<QSize>("size");
    auto sized = [](qlonglong id, qlonglong w, qlonglong h, qlonglong degrees, bool selected) {
        Track track = videoTrack(id, selected);
        track.insert("demux-w", w);
        track.insert("demux-h", h);
        track.insert("demux-rotation", degrees);
        return track;
    };
    // QSize() is Qt's invalid size, -1 by -1, and differs from QSize(0, 0). It stands for an
    // unknown size throughout this table.
    QTest::newRow("no video") << QList<Track>{subtitleTrack(1, "eng")} << QSize();
    QTest::newRow("upright") << QList<Track>{sized(1, 1920, 1080, 0, true)} << QSize(1920, 1080);
    QTest::newRow("a phone's, turned a quarter") << QList<Track>{sized(1, 1920, 1080, 90, true)} << QSize(1080, 1920);
    QTest::newRow("upside down") << QList<Track>{sized(1, 640, 360, 180, true)} << QSize(640, 360);
    // 270 degrees swaps the sides just as 90 does: 320x240 becomes 240x320.
    QTest::newRow("the selected video") << QList<Track>{sized(1, 640, 360, 0, false), sized(2, 320, 240, 270, true)}
                                        << QSize(240, 320);
    auto anamorphic = [&sized](qlonglong w, qlonglong h, double par, qlonglong degrees) {
        Track track = sized(1, w, h, degrees, true);
        track.insert("demux-par", par);
        return track;
    };
    // Wide pixels stretch the width: 720 * 64 / 45 = 1024, and the height stays 576.
    QTest::newRow("PAL 16:9, wide pixels") << QList<Track>{anamorphic(720, 576, 64.0 / 45.0, 0)} << QSize(1024, 576);
    // The stretch comes before the turn: 720x576 becomes 1024x576, then 576x1024. Turned first,
    // the wrong side would be stretched.
    QTest::newRow("wide pixels, turned a quarter") << QList<Track>{anamorphic(720, 576, 64.0 / 45.0, 90)}
                                                   << QSize(576, 1024);
    // Narrow pixels grow the height and leave the width alone: 360 / 0.75 = 480.
    QTest::newRow("narrow pixels") << QList<Track>{anamorphic(640, 360, 0.75, 0)} << QSize(640, 480);
    QTest::newRow("square pixels told") << QList<Track>{anamorphic(1920, 1080, 1.0, 0)} << QSize(1920, 1080);
    // An absurd pixel shape is ignored and the stored size stands, whereas an absurd size, further
    // down, gives no size at all.
    QTest::newRow("a shape past reason") << QList<Track>{anamorphic(640, 360, 1000.0, 0)} << QSize(640, 360);
    QTest::newRow("no size told") << QList<Track>{videoTrack(1)} << QSize();
    QTest::newRow("a size past reason") << QList<Track>{sized(1, 1 << 20, 1080, 0, true)} << QSize();
    QTest::newRow("no height") << QList<Track>{sized(1, 640, 0, 0, true)} << QSize();
}

void TracksTest::pictureSizeUprightOfTheVideoThatPlays()
{
    QFETCH(QList<Track>, tracks);
    const TrackListNode list(tracks);
    QTEST(players::pictureSizeOf(list.node()), "size");
    QTEST(players::tracksOf(list.node())->pictureSize, "size");
}

void TracksTest::decoderDemandOfTheFirstMovingPicture_data()
{
    QTest::addColumn<QList<Track>>("tracks");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("fps");

    auto video = [](const QString &codec, qlonglong width, qlonglong height, double fps) {
        Track track = videoTrack(1);
        track.insert("codec", codec);
        track.insert("demux-w", width);
        track.insert("demux-h", height);
        track.insert("demux-fps", fps);
        return track;
    };
    QTest::newRow("no video") << QList<Track>{subtitleTrack(1, "eng")} << QByteArray() << 0 << 0 << 0.0;
    QTest::newRow("4K60 HEVC") << QList<Track>{video("hevc", 3840, 2160, 60.0)} << QByteArray("hevc") << 3840
                               << 2160 << 60.0;
    // Selected and first in the list, yet a still picture asks nothing lasting of the decoder, so
    // the h264 track behind it is the one reported.
    Track cover = video("mjpeg", 600, 600, 0.0);
    cover.insert("albumart", true);
    QTest::newRow("cover art is passed over") << QList<Track>{cover, video("h264", 1920, 1080, 30.0)}
                                              << QByteArray("h264") << 1920 << 1080 << 30.0;
    // Both tracks are selected, and the first is taken even though the second is the heavier one
    // to decode.
    QTest::newRow("the first of two") << QList<Track>{video("h264", 1280, 720, 25.0), video("hevc", 3840, 2160, 60.0)}
                                      << QByteArray("h264") << 1280 << 720 << 25.0;
    // The width is held to 65536, the negative height to 0 and the rate to 1000. The bound must be
    // applied before narrowing to int: the low 32 bits of 1 << 40 are all zero, so narrowing first
    // would give 0.
    QTest::newRow("sizes past reason are kept within bounds")
        << QList<Track>{video("h264", 1ll << 40, -5, 1e9)} << QByteArray("h264") << (1 << 16) << 0 << 1000.0;
    QTest::newRow("heights past reason too")
        << QList<Track>{video("h264", -5, 1ll << 40, -1.0)} << QByteArray("h264") << 0 << (1 << 16) << 0.0;
    // The width is text and the codec is missing altogether, so each field of the answer keeps its
    // empty value.
    Track untold = videoTrack(1);
    untold.insert("demux-w", "1920");
    QTest::newRow("fields not told as numbers are not known") << QList<Track>{untold} << QByteArray() << 0 << 0
                                                             << 0.0;
}

void TracksTest::decoderDemandOfTheFirstMovingPicture()
{
    QFETCH(QList<Track>, tracks);
    const TrackListNode list(tracks);
    const VideoDemand demand = players::videoDemandOf(list.node());
    QTEST(demand.codec, "codec");
    QTEST(demand.width, "width");
    QTEST(demand.height, "height");
    QTEST(demand.framesPerSecond, "fps");
}

QTEST_GUILESS_MAIN(TracksTest)
#include "tst_tracks.moc"
