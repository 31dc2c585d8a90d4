#include "engine/mpvoptions.h"

#include "engine/soundoutput.h"
#include "engine/volume.h"

#include <QByteArrayList>
#include <QByteArrayView>

#include <algorithm>
#include <cmath>

namespace players {

namespace {

// Options that keep the engine to playing media: nothing from the user's mpv set-up, no scripts,
// no downloader, no key handling or on-screen UI of mpv's own (the pane draws its own controls).
constexpr std::pair<const char *, const char *> kLockedDownOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"input-default-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-media-keys", "no"},
    {"terminal", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"osd-level", "0"},
    {"vo", "libmpv"},
    {"idle", "yes"},
    // A pane keeps its file at the end, showing the last frame.
    {"keep-open", "yes"},
    // An audio file's own cover picture shows in its pane; no picture is looked for beside the file.
    {"audio-display", "embedded-first"},
    {"cover-art-auto", "no"},
    // mpv's software renderer cannot turn a picture (a phone's portrait video, stored turned, aborts
    // it): the engine turns the picture in its own filter chain, and mpv is told not to.
    {"video-rotate", "no"},
    // Each file opens its sound output anew, so a sound server that has come back is found again.
    {"gapless-audio", "no"},
    // A paused or seeking pane keeps its sound stream running, with silence: a stream that stopped
    // starts again at its own point of the sound server's rhythm, up to tens of milliseconds after
    // another pane's, and mpv holds the picture to it; a running one resumes as quickly as another.
    {"audio-stream-silence", "yes"},
    // Give up on a stream that never answers instead of opening for a minute.
    {"network-timeout", "10"},
    // Hand each frame over when it is due, not 50 ms early: the render call then never has to wait
    // for it on the GUI thread, where four panes take turns.
    {"video-timing-offset", "0"},
    // One decoder thread per pane until the engine sees what a file asks for: four panes already
    // decode side by side, one thread decodes 1080p several times faster than real time, and each
    // extra thread holds more frames in memory.
    {"vd-lavc-threads", "1"},
    // Behind time, skip frames at the decoder only: it then leaves out single frames before
    // spending any work on them. Dropping late frames at the output as well threw away frames
    // already decoded, so a pane that fell behind stayed behind and showed a fifth of them.
    {"framedrop", "decoder"},
    // With mpv's default scaler, shrinking each 1080p frame to a pane costs almost half as much as
    // decoding it; swscale's fast bilinear path costs about a quarter of that, at the price of some
    // aliasing on fine detail when shrinking a lot.
    {"sws-allow-zimg", "no"},
    {"sws-scaler", "fast-bilinear"},
    {"sws-fast", "yes"},
    // zimg is not used (above), but where it were, its default is a thread per core for each
    // picture converted: one keeps up with a pane's picture.
    {"zimg-threads", "1"},
};

// What each of the engine's libavfilter graphs is built with. Shrinking even a 4K60 picture to a
// pane with the fast bilinear scaler takes about 0.2 ms a frame on one core, cropping nothing, and
// the balance filter's work on two channels of sound less still: one thread, mpv's own playback
// thread, keeps any frame rate, where the default starts a thread per core in every graph, and
// libavfilter hands the graph's count to each scale filter's swscale, which starts as many again.
constexpr char kFilterGraphOptions[] = ":o=[threads=1]";

// Whether an entry of a filter list, less its "@label:", is mpv's libavfilter filter.
bool isLavfi(QByteArrayView entry)
{
    if (entry.startsWith('@')) {
        const qsizetype colon = entry.indexOf(':');
        entry = colon < 0 ? QByteArrayView() : entry.sliced(colon + 1);
    }
    return entry.startsWith("lavfi=");
}

QByteArray number(double value)
{
    return QByteArray::number(value, 'g', 10);
}

QByteArray yesNo(bool value)
{
    return value ? QByteArray("yes") : QByteArray("no");
}

} // namespace

QByteArray filterGraphsOnOneThread(const QByteArray &filters)
{
    // Entries are split at commas outside mpv's quotes, [...] and "...", where the graphs' own
    // commas stand.
    QByteArrayList entries;
    qsizetype begin = 0;
    char closing = 0;
    for (qsizetype i = 0; i < filters.size(); ++i) {
        const char c = filters.at(i);
        if (closing) {
            if (c == closing)
                closing = 0;
        } else if (c == '[' || c == '"') {
            closing = c == '[' ? ']' : '"';
        } else if (c == ',') {
            entries.append(filters.mid(begin, i - begin));
            begin = i + 1;
        }
    }
    if (!filters.isEmpty())
        entries.append(filters.mid(begin));
    for (QByteArray &entry : entries) {
        if (isLavfi(entry))
            entry += kFilterGraphOptions;
    }
    return entries.join(',');
}

EngineOptions mpvOptionsFor(const PaneSettings &s)
{
    EngineOptions options;
    for (const auto &[name, value] : kLockedDownOptions)
        options.append(qMakePair(QByteArray(name), QByteArray(value)));
    options.append(qMakePair(QByteArray("ao"), soundOutputs()));
    auto add = [&options](const char *name, const QByteArray &value) { options.append(qMakePair(QByteArray(name), value)); };

    add("volume", number(cubicVolumeFor(s.volume)));
    add("mute", yesNo(s.mute));
    add("speed", number(s.rate > 0 ? s.rate : 1.0));
    // PlayCount: 0 repeats for ever, n plays the file n times.
    add("loop-file", s.playCount <= 0 ? QByteArray("inf")
                     : s.playCount == 1 ? QByteArray("no")
                                        : QByteArray::number(s.playCount - 1));
    const double start = s.currentPosition >= 0 ? s.currentPosition : s.selectionStart;
    if (start >= 0)
        add("start", number(start));
    if (s.selectionEnd >= 0)
        add("end", number(s.selectionEnd));
    // Network media: wait for this many seconds of data before playing.
    add("cache-pause-initial", "yes");
    add("cache-pause-wait", number(s.bufferingTime));
    add("sid", s.showCaptioning ? QByteArray("auto") : QByteArray("no"));
    // A subtitle file beside the media, of the same name, is offered among its tracks; nothing is
    // searched for anywhere else.
    add("sub-auto", "exact");
    add("sub-file-paths", "");
    if (s.balance != 0) {
        // Balance attenuates the far channel, in hundredths of a decibel like the volume.
        const double left = s.balance > 0 ? std::pow(10.0, -std::min(s.balance, 10000) / 2000.0) : 1.0;
        const double right = s.balance < 0 ? std::pow(10.0, std::max(s.balance, -10000) / 2000.0) : 1.0;
        add("af", filterGraphsOnOneThread("lavfi=[pan=stereo|c0=" + number(left) + "*c0|c1=" + number(right) + "*c1]"));
    }
    add("video-unscaled", "no");
    return options;
}

} // namespace players
