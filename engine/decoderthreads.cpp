#include "engine/decoderthreads.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace players {

namespace {

// How much harder than H.264 a codec is to decode in software, per pixel.
double codecCost(const QByteArray &codec)
{
    if (codec == "hevc" || codec == "av1")
        return 2.0;
    if (codec == "vp9")
        return 1.5;
    return 1.0;
}

// One thread decodes 1080p30 H.264 several times faster than real time, but a 4K60 H.264 clip of
// 40 Mbit/s took it 13 s per 10 s: leave each thread room to spare, about half of what it can do.
constexpr double kLoadPerThread = 2.0;
constexpr int kMaxThreads = 16; // libavcodec's own limit for frame threads
constexpr int kThreadsPerCore = 2;
// Enough to ride over the playback thread's turns; each is a full-size picture (12 MB at 4K).
constexpr int kFramesAhead = 4;

} // namespace

int decoderThreadsWanted(const VideoDemand &demand)
{
    if (demand.width <= 0 || demand.height <= 0)
        return 1;
    const double fps = demand.framesPerSecond > 0 ? demand.framesPerSecond : 30.0;
    const double load = double(demand.width) * demand.height * fps / (1920.0 * 1080.0 * 30.0) * codecCost(demand.codec);
    return std::clamp(int(std::ceil(load / kLoadPerThread - 1e-9)), 1, kMaxThreads);
}

bool skipsLoopFilter(const VideoDemand &demand, int threads, QSize shown)
{
    if (shown.isEmpty() || demand.width <= 0 || demand.height <= 0)
        return false;
    const bool shrunk = shown.width() * 4 <= demand.width && shown.height() * 4 <= demand.height;
    return shrunk && threads < decoderThreadsWanted(demand);
}

namespace {

bool h264ShortOfThreads(const VideoDemand &demand, int threads)
{
    return demand.codec == "h264" && threads < decoderThreadsWanted(demand);
}

} // namespace

int framesDecodedAhead(const VideoDemand &demand, int threads)
{
    return h264ShortOfThreads(demand, threads) ? kFramesAhead : 0;
}

QByteArray framesDroppedWhenLate(const VideoDemand &demand, int threads)
{
    return h264ShortOfThreads(demand, threads) ? QByteArray("bidir") : QByteArray("nonref");
}

DecoderThreadShare::DecoderThreadShare(int cores) : m_cores(std::max(1, cores)) {}

void DecoderThreadShare::opening(const void *pane)
{
    m_wanted[pane] = 0;
}

int DecoderThreadShare::choose(const void *pane, int wanted)
{
    m_wanted[pane] = std::max(1, wanted);
    // Fill from the smallest demand up: a pane that wants less than its share leaves the rest to
    // the others.
    std::vector<std::pair<int, const void *>> demands;
    for (const auto &[who, want] : m_wanted)
        demands.emplace_back(want > 0 ? want : INT_MAX, who);
    std::sort(demands.begin(), demands.end());
    // Frame threads wait on each other's reference frames much of the time: two threads to a core
    // keep the cores busy where one to a core left a 4K HEVC pane short. That holds while the panes
    // that want more than one thread have more than a core each. With a core each or less they
    // cannot keep up whatever the count, and one thread to a core then decodes more frames in time,
    // dropped fewer in a row, in less memory (four 4K60 panes on 4 cores: 69-91 % of the frames
    // shown against 49-88 %).
    const auto heavy = std::count_if(demands.begin(), demands.end(), [](const auto &d) { return d.first > 1; });
    int left = (m_cores > heavy ? kThreadsPerCore : 1) * m_cores;
    int panesLeft = int(demands.size());
    for (const auto &[want, who] : demands) {
        const int given = std::min(want, std::max(1, left / panesLeft));
        if (who == pane)
            return given;
        left = std::max(0, left - given);
        --panesLeft;
    }
    return 1;
}

void DecoderThreadShare::leave(const void *pane)
{
    m_wanted.erase(pane);
}

} // namespace players
