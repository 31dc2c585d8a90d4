#include "soundalign/sounddecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace players::soundalign {

namespace {

// Nearer the start than this, the file is read from its beginning rather than sought: a seek in a
// file without an index (MP3, for one) lands on an estimated time, a read from the start never does.
constexpr double kReadFromStartWithin = 30.0;
// A file of bare frames with no index (MP3, ADTS AAC) is sought to an estimated place whose time is
// an estimate too: it is read from its beginning, up to this far in.
constexpr double kReadUnindexedFromStartWithin = 600.0;

bool indexed(const AVInputFormat *format)
{
    const QByteArray name(format ? format->name : "");
    return name != "mp3" && name != "aac";
}
constexpr int kReadBlock = 64 * 1024;
// However a file's times run, no more sound than this is kept while reading up to the span.
constexpr double kMostSecondsKept = 900.0;

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

int readFile(void *opaque, uint8_t *buffer, int size)
{
    const int fd = static_cast<FileDescriptor *>(opaque)->fd;
    const ssize_t n = ::read(fd, buffer, std::size_t(size));
    if (n < 0)
        return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : int(n);
}

int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    const int fd = static_cast<FileDescriptor *>(opaque)->fd;
    if (whence == AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// A demuxer that asks for another file or stream (a playlist, a list of files to join, a pattern of
// pictures) is refused it.
int refuseOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}

struct IoDeleter {
    void operator()(AVIOContext *io) const
    {
        if (!io)
            return;
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct FormatDeleter {
    void operator()(AVFormatContext *f) const { avformat_close_input(&f); }
};
struct CodecDeleter {
    void operator()(AVCodecContext *c) const { avcodec_free_context(&c); }
};
struct ResamplerDeleter {
    void operator()(SwrContext *s) const { swr_free(&s); }
};
struct PacketDeleter {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct FrameDeleter {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};

std::optional<SoundSpan> refused(QString *why, const QString &reason)
{
    if (why)
        *why = reason;
    return std::nullopt;
}

} // namespace

std::optional<SoundSpan> decodeSound(const QString &path, double from, double length, int rate, QString *why)
{
    if (rate <= 0 || length <= 0.0)
        return refused(why, QStringLiteral("nothing asked"));
    FileDescriptor file;
    file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file.fd < 0)
        return refused(why, QString::fromLocal8Bit(std::strerror(errno)));
    // Only a file that is all there: not a device, a pipe or a socket, which could read for ever.
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return refused(why, QStringLiteral("not a plain file"));

    auto *buffer = static_cast<unsigned char *>(av_malloc(kReadBlock));
    if (!buffer)
        return refused(why, QStringLiteral("out of memory"));
    std::unique_ptr<AVIOContext, IoDeleter> io(
        avio_alloc_context(buffer, kReadBlock, 0, &file, &readFile, nullptr, &seekFile));
    if (!io) {
        av_free(buffer);
        return refused(why, QStringLiteral("out of memory"));
    }
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return refused(why, QStringLiteral("out of memory"));
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &refuseOpen;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // On failure avformat_open_input frees the context it was given.
    const int opened = avformat_open_input(&raw, "", nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        return refused(why, QStringLiteral("not a media file"));
    std::unique_ptr<AVFormatContext, FormatDeleter> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return refused(why, QStringLiteral("not a media file"));

    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return refused(why, QStringLiteral("no sound"));
    AVStream *stream = format->streams[index];
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    std::unique_ptr<AVCodecContext, CodecDeleter> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
        return refused(why, QStringLiteral("no sound"));
    decoder->thread_count = 1;
    decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return refused(why, QStringLiteral("sound that cannot be decoded"));

    // The pane's time 0 is where the file begins, the earliest of its tracks.
    const double fileStart = format->start_time != AV_NOPTS_VALUE ? double(format->start_time) / AV_TIME_BASE : 0.0;
    const double timeBase = av_q2d(stream->time_base);
    from = std::max(from, 0.0);
    const double until = from + length;
    if (from > (indexed(format->iformat) ? kReadFromStartWithin : kReadUnindexedFromStartWithin)) {
        const auto target = int64_t(std::floor((from + fileStart - 1.0) / timeBase));
        av_seek_frame(format.get(), index, target, AVSEEK_FLAG_BACKWARD);
    }

    std::unique_ptr<SwrContext, ResamplerDeleter> resampler;
    std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!packet || !frame)
        return refused(why, QStringLiteral("out of memory"));
    SoundSpan span;
    span.rate = rate;
    bool started = false;
    std::vector<float> out;

    auto take = [&](AVFrame *f) -> bool { // false once the span is full
        const int64_t pts = f->best_effort_timestamp;
        if (!started) {
            if (pts == AV_NOPTS_VALUE)
                return true;
            span.start = double(pts) * timeBase - fileStart;
            started = true;
        }
        if (!resampler) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            SwrContext *s = nullptr;
            if (swr_alloc_set_opts2(&s, &mono, AV_SAMPLE_FMT_FLT, rate, &f->ch_layout, AVSampleFormat(f->format),
                                    f->sample_rate, 0, nullptr) < 0 ||
                swr_init(s) < 0) {
                swr_free(&s);
                return false;
            }
            resampler.reset(s);
        }
        const int room = swr_get_out_samples(resampler.get(), f->nb_samples);
        if (room <= 0)
            return true;
        out.resize(std::size_t(room));
        auto *target = reinterpret_cast<uint8_t *>(out.data());
        const int made = swr_convert(resampler.get(), &target, room, const_cast<const uint8_t **>(f->extended_data),
                                     f->nb_samples);
        if (made > 0)
            span.samples.insert(span.samples.end(), out.begin(), out.begin() + made);
        return span.start + span.seconds() < until && span.seconds() < kMostSecondsKept;
    };

    bool more = true;
    while (more && av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder.get(), packet.get()) >= 0) {
            while (more && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
                more = take(frame.get());
                av_frame_unref(frame.get());
            }
        }
        av_packet_unref(packet.get());
    }
    if (more && avcodec_send_packet(decoder.get(), nullptr) >= 0) {
        while (more && avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            more = take(frame.get());
            av_frame_unref(frame.get());
        }
    }

    // What came before `from` is left out; sound that begins later keeps its own start.
    if (span.start < from) {
        const auto skip = std::min(span.samples.size(), std::size_t(std::llround((from - span.start) * rate)));
        span.samples.erase(span.samples.begin(), span.samples.begin() + std::ptrdiff_t(skip));
        span.start += double(skip) / rate;
    }
    const auto keep = std::size_t(std::max(0.0, std::floor((until - span.start) * rate)));
    if (span.samples.size() > keep)
        span.samples.resize(keep);
    if (span.samples.empty())
        return refused(why, QStringLiteral("no sound there"));
    return span;
}

// The sound reader's entry, by a name of C's: the program finds it in the module it loads
// (soundreading.cpp), a test or a benchmark that links the reader in finds it in itself.
extern "C" __attribute__((visibility("default"))) void fourplayers_read_sound(const QString *path, double from,
                                                                             double length, int rate,
                                                                             std::optional<SoundSpan> *sound,
                                                                             QString *why)
{
    *sound = decodeSound(*path, from, length, rate, why);
}

} // namespace players::soundalign
