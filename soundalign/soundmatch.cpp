#include "soundalign/soundmatch.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace players::soundalign {

namespace {

constexpr double kFineHop = 0.001;   // seconds of sound in one step of the fine outline
constexpr int kCoarseSteps = 10;     // fine steps in one coarse step
constexpr double kFineReach = 0.03;  // the fine search, either side of the coarse place
constexpr double kSampleReach = 0.003; // the search of the samples, either side of the fine place
constexpr double kSampleAgreement = 0.5; // the samples count when they correlate at least this well
constexpr double kSilence = 1e-4;    // a stretch quieter than this (RMS, -80 dB) holds no sound
constexpr double kOutlineFloor = 1e-5; // the outline's floor under its loudest step (-50 dB)

// Mean energy of each fine step of a span.
std::vector<double> energies(const SoundSpan &span)
{
    const auto per = std::max<std::size_t>(1, std::size_t(std::lround(kFineHop * span.rate)));
    std::vector<double> out(span.samples.size() / per);
    for (std::size_t k = 0; k < out.size(); ++k) {
        double sum = 0.0;
        for (std::size_t n = k * per; n < (k + 1) * per; ++n)
            sum += double(span.samples[n]) * span.samples[n];
        out[k] = sum / double(per);
    }
    return out;
}

// Values read at positions 0, step, 2 step... between the given ones.
template <typename T>
std::vector<T> stretched(const std::vector<T> &in, double step)
{
    if (in.empty())
        return {};
    std::vector<T> out;
    out.reserve(std::size_t(double(in.size()) / step) + 1);
    for (double at = 0.0; at <= double(in.size() - 1); at = double(out.size()) * step) {
        const auto i = std::size_t(at);
        const double f = at - double(i);
        const T next = i + 1 < in.size() ? in[i + 1] : in[i];
        out.push_back(T(in[i] * (1.0 - f) + next * f));
    }
    return out;
}

std::vector<double> summed(const std::vector<double> &in, int steps)
{
    std::vector<double> out(in.size() / std::size_t(steps));
    for (std::size_t k = 0; k < out.size(); ++k)
        out[k] = std::accumulate(in.begin() + std::ptrdiff_t(k * steps), in.begin() + std::ptrdiff_t((k + 1) * steps), 0.0);
    return out;
}

// The loudness in decibels, less its average over `width` steps round each: what rises and falls.
std::vector<double> outline(const std::vector<double> &energy, int width)
{
    const double loudest = energy.empty() ? 0.0 : *std::max_element(energy.begin(), energy.end());
    const double floor = std::max(loudest * kOutlineFloor, 1e-12);
    std::vector<double> level(energy.size());
    std::transform(energy.begin(), energy.end(), level.begin(), [floor](double e) { return 10.0 * std::log10(e + floor); });
    std::vector<double> prefix(level.size() + 1, 0.0);
    std::partial_sum(level.begin(), level.end(), prefix.begin() + 1);
    std::vector<double> out(level.size());
    const auto n = std::ptrdiff_t(level.size());
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, i - width / 2);
        const std::ptrdiff_t b = std::min(n, i + width / 2 + 1);
        out[std::size_t(i)] = level[std::size_t(i)] - (prefix[std::size_t(b)] - prefix[std::size_t(a)]) / double(b - a);
    }
    return out;
}

// Pearson's correlation of x[i] with y[i + lag] over where both exist; -2 where they overlap by
// fewer than `least` values.
template <typename T>
double correlationAt(const std::vector<T> &x, const std::vector<T> &y, std::ptrdiff_t lag, std::ptrdiff_t least,
                     bool centred)
{
    const std::ptrdiff_t from = std::max<std::ptrdiff_t>(0, -lag);
    const std::ptrdiff_t to = std::min<std::ptrdiff_t>(std::ptrdiff_t(x.size()), std::ptrdiff_t(y.size()) - lag);
    if (to - from < std::max<std::ptrdiff_t>(least, 2))
        return -2.0;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::ptrdiff_t i = from; i < to; ++i) {
        const double a = x[std::size_t(i)];
        const double b = y[std::size_t(i + lag)];
        sx += a;
        sy += b;
        sxx += a * a;
        syy += b * b;
        sxy += a * b;
    }
    const double n = double(to - from);
    if (centred) {
        sxy -= sx * sy / n;
        sxx -= sx * sx / n;
        syy -= sy * sy / n;
    }
    if (sxx <= 0.0 || syy <= 0.0)
        return 0.0;
    return sxy / std::sqrt(sxx * syy);
}

struct Peak {
    double lag = 0.0; // fractional, from the values either side
    double value = -2.0;
};

// The best lag from `from` to `to`, refined between its neighbours by a parabola.
template <typename T>
Peak bestLag(const std::vector<T> &x, const std::vector<T> &y, std::ptrdiff_t from, std::ptrdiff_t to,
             std::ptrdiff_t least, bool centred, std::vector<double> *all = nullptr)
{
    std::vector<double> r;
    r.reserve(std::size_t(std::max<std::ptrdiff_t>(0, to - from + 1)));
    for (std::ptrdiff_t lag = from; lag <= to; ++lag)
        r.push_back(correlationAt(x, y, lag, least, centred));
    Peak peak;
    if (r.empty())
        return peak;
    const auto best = std::size_t(std::max_element(r.begin(), r.end()) - r.begin());
    peak.value = r[best];
    peak.lag = double(from) + double(best);
    if (best > 0 && best + 1 < r.size() && r[best - 1] > -2.0 && r[best + 1] > -2.0) {
        const double a = r[best - 1], b = r[best], c = r[best + 1];
        const double bend = a - 2.0 * b + c;
        if (bend < 0.0)
            peak.lag += 0.5 * (a - c) / bend;
    }
    if (all)
        *all = std::move(r);
    return peak;
}

double loudness(const SoundSpan &span)
{
    double sum = 0.0;
    for (float s : span.samples)
        sum += double(s) * s;
    return span.samples.empty() ? 0.0 : std::sqrt(sum / double(span.samples.size()));
}

} // namespace

bool holdsSound(const SoundSpan &span)
{
    return span.rate > 0 && loudness(span) >= kSilence;
}

SoundMatch matchSound(const SoundSpan &reference, double at, const SoundSpan &other)
{
    SoundMatch match;
    if (reference.rate != other.rate || !holdsSound(reference) || !holdsSound(other))
        return match;
    match.verdict = SoundMatch::Verdict::Unclear;

    const std::vector<double> referenceEnergy = energies(reference);
    const std::vector<double> otherEnergy = energies(other);
    const std::vector<double> referenceCoarse = outline(summed(referenceEnergy, kCoarseSteps), 50);
    const double coarseHop = kFineHop * kCoarseSteps;

    // Coarse: every clock, every overlap.
    double bestScale = 1.0;
    Peak best;
    std::vector<double> bestAll;
    std::ptrdiff_t bestFrom = 0;
    for (double scale : kScales) {
        const std::vector<double> otherCoarse = outline(summed(stretched(otherEnergy, scale), kCoarseSteps), 50);
        const auto n = std::ptrdiff_t(referenceCoarse.size());
        const auto m = std::ptrdiff_t(otherCoarse.size());
        const auto least = std::ptrdiff_t(std::ceil(kLeastOverlap * double(std::min(n, m))));
        std::vector<double> all;
        const Peak peak = bestLag(referenceCoarse, otherCoarse, least - n, m - least, least, true, &all);
        if (peak.value > best.value) {
            best = peak;
            bestScale = scale;
            bestAll = std::move(all);
            bestFrom = least - n;
        }
    }
    if (best.value <= -2.0)
        return match;
    // The next best place apart from the best one, at the same clock.
    double second = -1.0;
    const auto apart = std::ptrdiff_t(std::ceil(kApartSeconds / coarseHop));
    for (std::size_t i = 0; i < bestAll.size(); ++i)
        if (std::abs(std::ptrdiff_t(i) + bestFrom - std::lround(best.lag)) > apart)
            second = std::max(second, bestAll[i]);
    match.scale = bestScale;
    match.correlation = best.value;
    match.clearness = best.value - second;

    // Fine: the outlines in 1 ms steps near the coarse place.
    const std::vector<double> referenceFine = outline(referenceEnergy, 50);
    const std::vector<double> otherFine = outline(stretched(otherEnergy, bestScale), 50);
    const auto centre = std::lround(best.lag * kCoarseSteps);
    const auto reach = std::lround(kFineReach / kFineHop);
    const auto least = std::ptrdiff_t(kLeastOverlap * double(std::min(referenceFine.size(), otherFine.size())));
    const Peak fine = bestLag(referenceFine, otherFine, centre - reach, centre + reach, least, true);
    double lagSeconds = (fine.value > -2.0 ? fine.lag : double(centre)) * kFineHop;

    // The samples themselves, where they agree (a different encode keeps the waveform; a clip sped up
    // with its pitch kept does not).
    const std::vector<float> otherSamples = stretched(other.samples, bestScale);
    const auto sampleCentre = std::lround(lagSeconds * reference.rate);
    const auto sampleReach = std::lround(kSampleReach * reference.rate);
    const auto sampleLeast = std::ptrdiff_t(kLeastOverlap * double(std::min(reference.samples.size(), otherSamples.size())));
    const Peak samples = bestLag(reference.samples, otherSamples, sampleCentre - sampleReach,
                                 sampleCentre + sampleReach, sampleLeast, false);
    if (samples.value >= kSampleAgreement && std::abs(samples.lag - double(sampleCentre)) < double(sampleReach))
        lagSeconds = samples.lag / reference.rate;

    // The other's time of the reference's time r: other.start + scale * (r - reference.start + lag).
    const double otherAt = other.start + bestScale * (at - reference.start + lagSeconds);
    match.offset = otherAt - at;
    if (match.correlation >= kClearCorrelation && match.clearness >= kClearMargin)
        match.verdict = SoundMatch::Verdict::Found;
    return match;
}

} // namespace players::soundalign
