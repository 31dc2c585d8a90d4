// The pane's stored settings as the options its engine starts with: one row per setting and value.
#include "engine/mpvoptions.h"

#include <QtTest>

#include <functional>

using players::PaneSettings;

namespace {

using Change = std::function<void(PaneSettings &)>;

// The value mpv ends up with: the last one given for the name; null when none is.
QByteArray optionValue(const players::EngineOptions &options, const QByteArray &name)
{
    // The value starts null and stays null when no entry has the name, so a caller can tell a
    // missing option from one that was given.
    QByteArray value;
    // The loop goes on after a match, because a later entry has to override an earlier one: with
    // speed given as 1 and then as 2, the result is 2.
    for (const auto &[each, given] : options)
        if (each == name)
            value = given;
    return value;
}

} // namespace

// Registers the std::function with Qt's meta types, which addColumn and QFETCH need for a column
// of it. The macro has to stand outside the unnamed namespace, after the alias is known.
Q_DECLARE_METATYPE(Change)

class MpvOptionsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests, but a slot ending in _data fills the rows for the
    // slot of the same name, so the two have to be renamed together.
    void settingGivesItsOption_data();
    void settingGivesItsOption();
    void volumeFollowsTheCubicCurve_data();
    void volumeFollowsTheCubicCurve();
    void engineIsLockedDownWhateverTheSettings();
    void eachFilterGraphRunsOnOneThread_data();
    void eachFilterGraphRunsOnOneThread();
};

void MpvOptionsTest::settingGivesItsOption_data()
{
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("value"); // null: the option is not given at all

    // A null value pointer becomes a null QByteArray, which stands for "option absent"; the test
    // checks that apart from the text.
    auto row = [](const char *name, Change change, const char *option, const char *value) {
        QTest::newRow(name) << change << QByteArray(option) << (value ? QByteArray(value) : QByteArray());
    };
    row("sound on", [](PaneSettings &s) { s.mute = false; }, "mute", "no");
    row("muted", [](PaneSettings &s) { s.mute = true; }, "mute", "yes");
    row("rate 1", [](PaneSettings &s) { s.rate = 1.0; }, "speed", "1");
    row("rate 2.5", [](PaneSettings &s) { s.rate = 2.5; }, "speed", "2.5");
    // Zero and negative rates are not passed on: this row and the next expect the speed to fall
    // back to 1.
    row("rate 0 plays at normal speed", [](PaneSettings &s) { s.rate = 0.0; }, "speed", "1");
    row("negative rate plays at normal speed", [](PaneSettings &s) { s.rate = -2.0; }, "speed", "1");
    row("play once", [](PaneSettings &s) { s.playCount = 1; }, "loop-file", "no");
    // The setting counts plays, mpv's option counts the repeats after the first: 3 plays are 1
    // play and 2 repeats, so the value is 2. A single play becomes "no" and a count of 0 becomes
    // "inf".
    row("play three times", [](PaneSettings &s) { s.playCount = 3; }, "loop-file", "2");
    row("play twice", [](PaneSettings &s) { s.playCount = 2; }, "loop-file", "1");
    row("play for ever", [](PaneSettings &s) { s.playCount = 0; }, "loop-file", "inf");
    // With both set, the position wins over the selection: 5.5 is given, not 2.
    row("start at the position", [](PaneSettings &s) { s.currentPosition = 5.5; s.selectionStart = 2; }, "start", "5.5");
    row("start at the selection",
        [](PaneSettings &s) { s.currentPosition = -1; s.selectionStart = 2; }, "start", "2");
    // Zero is a real start and must be passed on; below zero means unset. A test for "greater than
    // zero" in the code would break this row.
    row("start at 0", [](PaneSettings &s) { s.currentPosition = 0; s.selectionStart = -1; }, "start", "0");
    row("no start given", [](PaneSettings &s) { s.currentPosition = -1; s.selectionStart = -1; }, "start", nullptr);
    row("end of the selection", [](PaneSettings &s) { s.selectionEnd = 8.25; }, "end", "8.25");
    row("no end given", [](PaneSettings &s) { s.selectionEnd = -1; }, "end", nullptr);
    row("buffering 5 s", [](PaneSettings &s) { s.bufferingTime = 5; }, "cache-pause-wait", "5");
    // Without it mpv starts network media at once and waits only when its cache runs dry.
    row("buffering before the first play", [](PaneSettings &s) { s.bufferingTime = 5; }, "cache-pause-initial", "yes");
    row("captions hidden", [](PaneSettings &s) { s.showCaptioning = false; }, "sid", "no");
    // Hidden, a subtitle file beside the media is still offered in the pane's menu.
    row("captions hidden, their file still listed", [](PaneSettings &s) { s.showCaptioning = false; }, "sub-auto", "exact");
    row("captions shown", [](PaneSettings &s) { s.showCaptioning = true; }, "sid", "auto");
    row("captions shown, with their file", [](PaneSettings &s) { s.showCaptioning = true; }, "sub-auto", "exact");
    // Centred, both gains would be 1, so no filter is given at all.
    row("balance centred", [](PaneSettings &s) { s.balance = 0; }, "af", nullptr);
    // 20 dB down is a tenth of the amplitude; the filter's graph runs on one thread.
    row("balance right", [](PaneSettings &s) { s.balance = 2000; }, "af", "lavfi=[pan=stereo|c0=0.1*c0|c1=1*c1]:o=[threads=1]");
    // The sign picks the channel that is turned down: a negative balance lowers c1, a positive one
    // c0, while the other keeps its gain of 1. Here 2000 hundredths of a dB are 20 dB, and
    // 10^(-20/20) = 0.1.
    row("balance left", [](PaneSettings &s) { s.balance = -2000; }, "af", "lavfi=[pan=stereo|c0=1*c0|c1=0.1*c1]:o=[threads=1]");
    // 300 dB is held to 100 dB: 10^(-100/20) = 1e-05. The far channel therefore keeps a tiny gain
    // rather than none.
    row("balance far right, clamped", [](PaneSettings &s) { s.balance = 30000; },
        "af", "lavfi=[pan=stereo|c0=1e-05*c0|c1=1*c1]:o=[threads=1]");
    row("balance far left, clamped", [](PaneSettings &s) { s.balance = -30000; },
        "af", "lavfi=[pan=stereo|c0=1*c0|c1=1e-05*c1]:o=[threads=1]");
    // The change does nothing, so this row tests the default settings as they are.
    row("picture fitted to the pane", [](PaneSettings &) {}, "video-unscaled", "no");
}

void MpvOptionsTest::settingGivesItsOption()
{
    QFETCH(Change, change);
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, value);
    // Each row starts from fresh defaults, so what it finds comes from its own change and the
    // defaults alone.
    PaneSettings settings = players::defaultPaneSettings();
    change(settings);
    const QByteArray given = optionValue(players::mpvOptionsFor(settings), option);
    // QCOMPARE takes a null and an empty QByteArray as equal, so whether the option is given at
    // all needs this check of its own.
    QCOMPARE(given.isNull(), value.isNull());
    QCOMPARE(given, value);
}

void MpvOptionsTest::volumeFollowsTheCubicCurve_data()
{
    QTest::addColumn<int>("hundredthsDb");
    QTest::addColumn<double>("volume");
    // gain = (volume / 100)^3, so volume = 100 * 10^(dB / 60).
    QTest::newRow("full") << 0 << 100.0;
    // -32.4 dB gives 100 * 10^(-32.4 / 60) = 100 * 10^-0.54 = 28.84.
    QTest::newRow("starting level") << -3240 << 28.84;
    QTest::newRow("-6 dB") << -600 << 79.43;
    QTest::newRow("-60 dB") << -6000 << 10.0;
}

void MpvOptionsTest::volumeFollowsTheCubicCurve()
{
    QFETCH(int, hundredthsDb);
    QFETCH(double, volume);
    PaneSettings settings = players::defaultPaneSettings();
    settings.volume = hundredthsDb;
    const QByteArray given = optionValue(players::mpvOptionsFor(settings), "volume");
    bool ok = false;
    const double value = given.toDouble(&ok);
    QVERIFY2(ok, given.constData());
    // The expected values are rounded to two decimals, hence the margin of 0.01.
    QVERIFY2(std::abs(value - volume) < 0.01, given.constData());
}

void MpvOptionsTest::engineIsLockedDownWhateverTheSettings()
{
    // Nothing of the user's own mpv set-up, no scripts, downloads or mpv key handling; a file that
    // ends keeps its last frame; the engine waits idle between files and draws only for the pane.
    const std::pair<const char *, const char *> wanted[] = {
        {"config", "no"},       {"load-scripts", "no"},
        {"ytdl", "no"},         {"osc", "no"},
        {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"},
        {"terminal", "no"},     {"load-auto-profiles", "no"},
        {"keep-open", "yes"},   {"idle", "yes"},
        {"vo", "libmpv"},       {"audio-display", "embedded-first"},
        {"cover-art-auto", "no"}, {"sub-file-paths", ""},
    };
    // A second set of settings, changed in several fields at once, shows that the fixed options do
    // not hang on them.
    PaneSettings other = players::defaultPaneSettings();
    other.mute = true;
    other.rate = 3;
    other.showCaptioning = true;
    other.balance = 500;
    for (const PaneSettings &settings : {players::defaultPaneSettings(), other}) {
        const players::EngineOptions options = players::mpvOptionsFor(settings);
        for (const auto &[name, value] : wanted)
            QCOMPARE(optionValue(options, name), QByteArray(value));
    }
}

void MpvOptionsTest::eachFilterGraphRunsOnOneThread_data()
{
    QTest::addColumn<QByteArray>("filters");
    QTest::addColumn<QByteArray>("given");
    // Nothing in, nothing out: no thread option is made up where there is no filter.
    QTest::newRow("none") << QByteArray() << QByteArray();
    QTest::newRow("one graph")
        << QByteArray("lavfi=[scale=w=281:h=249:flags=fast_bilinear]")
        << QByteArray("lavfi=[scale=w=281:h=249:flags=fast_bilinear]:o=[threads=1]");
    // The graph's own commas, within mpv's quotes, do not part filters.
    QTest::newRow("a graph of two filters")
        << QByteArray("lavfi=[crop=w='min(iw,281)':h='min(ih,249)',scale=w=iw/2:h=ih/2]")
        << QByteArray("lavfi=[crop=w='min(iw,281)':h='min(ih,249)',scale=w=iw/2:h=ih/2]:o=[threads=1]");
    QTest::newRow("two graphs, quoted both ways")
        << QByteArray("lavfi=[transpose=1],lavfi=\"crop=100:100,scale=50:50\"")
        << QByteArray("lavfi=[transpose=1]:o=[threads=1],lavfi=\"crop=100:100,scale=50:50\":o=[threads=1]");
    // Only the lavfi entry gains the thread option, even behind a label such as "@pan:"; the other
    // filters and the commas between them come through unchanged.
    QTest::newRow("mpv's own filters left alone")
        << QByteArray("@trim:scaletempo2,format=fmt=yuv420p,@pan:lavfi=[pan=stereo|c0=c0|c1=c1]")
        << QByteArray("@trim:scaletempo2,format=fmt=yuv420p,@pan:lavfi=[pan=stereo|c0=c0|c1=c1]:o=[threads=1]");
}

void MpvOptionsTest::eachFilterGraphRunsOnOneThread()
{
    QFETCH(QByteArray, filters);
    QFETCH(QByteArray, given);
    QCOMPARE(players::filterGraphsOnOneThread(filters), given);
}

// No application object is made, as the tests just compare values; a test needing one would call
// for another main macro. The .moc include below is needed because the Q_OBJECT class is defined
// in this source file.
QTEST_APPLESS_MAIN(MpvOptionsTest)
#include "tst_mpvoptions.moc"
