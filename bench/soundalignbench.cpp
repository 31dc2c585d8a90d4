// Aligning panes by sound: clips of one sound track at known offsets (from -2 s to +2 s, in many
// encodes, one 25/24 as fast with its pitch raised and one with it kept, one 24/25 and one
// 1001/1000 as fast) aligned to a reference, as the pane's menu item does it, 30 s of sound round
// the place. Each case is timed beside a plain read of the same two stretches of sound (the decode
// alone), in alternation, round by round.
//
//   fourplayers_soundalignbench [--rounds N] [--media DIR]

#include "soundalign/alignjob.h"
#include "soundclips.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

using namespace players::soundalign;

namespace {

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 3;
    QString media;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds"))
            rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--media"))
            media = args[i + 1];
    }
    QTemporaryDir temporary;
    if (media.isEmpty())
        media = temporary.path();
    if (!QFile::exists(QDir(media).filePath(QLatin1String(soundclips::kReference)))) {
        std::printf("making the clips in %s\n", qPrintable(media));
        if (const QString error = soundclips::makeClips(media); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }
    const QDir dir(media);
    const AlignSource reference{1, dir.filePath(QLatin1String(soundclips::kReference)), soundclips::kReferenceAt, 40.0};

    struct Figures {
        std::vector<double> align, decode;
        SoundMatch match;
    };
    std::map<std::string, Figures> figures;
    std::vector<double> allFour, allFourDecode;
    const auto &clips = soundclips::clips();
    for (int round = 0; round < rounds; ++round) {
        for (const soundclips::Clip &c : clips) {
            const AlignSource other{2, dir.filePath(QLatin1String(c.file)), soundclips::kReferenceAt, 40.0};
            Figures &f = figures[c.name];
            QElapsedTimer t;
            t.start();
            const AlignOutcome outcome = alignBySound(reference, {other});
            f.align.push_back(seconds(t));
            f.match = outcome.results.front().match;
            t.restart();
            for (const AlignSource &s : {reference, other})
                decodeSound(s.path, windowStart(s.at, s.duration), kWindowSeconds, kSampleRate);
            f.decode.push_back(seconds(t));
        }
        // The menu item with four panes: three others at once.
        std::vector<AlignSource> three;
        for (int i = 0; i < 3; ++i)
            three.push_back({i + 2, dir.filePath(QLatin1String(clips[std::size_t(i)].file)), soundclips::kReferenceAt, 40.0});
        QElapsedTimer t;
        t.start();
        alignBySound(reference, three);
        allFour.push_back(seconds(t));
        t.restart();
        decodeSound(reference.path, windowStart(reference.at, 40.0), kWindowSeconds, kSampleRate);
        for (const AlignSource &s : three)
            decodeSound(s.path, windowStart(s.at, s.duration), kWindowSeconds, kSampleRate);
        allFourDecode.push_back(seconds(t));
    }

    std::printf("\n%-38s %9s %9s %8s %7s %6s %6s %9s %9s %6s %s\n", "case", "made s", "found s", "error ms", "clock",
                "corr", "clear", "align ms", "decode ms", "ratio", "verdict");
    int within = 0, related = 0;
    double slowest = 0.0;
    for (const soundclips::Clip &c : clips) {
        const Figures &f = figures[c.name];
        const char *verdict = f.match.verdict == SoundMatch::Verdict::Found     ? "found"
                              : f.match.verdict == SoundMatch::Verdict::Unclear ? "unclear"
                                                                                : "no sound";
        const double align = median(f.align), decode = median(f.decode);
        slowest = std::max(slowest, align);
        if (c.related) {
            const double error = (f.match.offset - c.offset()) * 1000.0;
            ++related;
            // The clock found: how many of its seconds go by for each of the reference's, which is the
            // time scale its pane is given. Right when it is the one the clip was made at.
            const bool clockRight = std::abs(f.match.scale * c.speed - 1.0) < 1e-9;
            within += f.match.verdict == SoundMatch::Verdict::Found && std::abs(error) <= c.knownWithin * 1000.0 &&
                      clockRight;
            std::printf("%-38s %+9.4f %+9.4f %8.2f %7.4f %6.2f %6.2f %9.1f %9.1f %6.2f %s%s\n", c.name, c.offset(),
                        f.match.offset, error, f.match.scale, f.match.correlation, f.match.clearness, align * 1000.0,
                        decode * 1000.0, align / decode, verdict, clockRight ? "" : ", clock wrong");
        } else {
            std::printf("%-38s %9s %9s %8s %7s %6.2f %6.2f %9.1f %9.1f %6.2f %s\n", c.name, "-", "-", "-", "-", f.match.correlation,
                        f.match.clearness, align * 1000.0, decode * 1000.0, decode > 0 ? align / decode : 0.0, verdict);
        }
    }
    std::printf("%-38s %9s %9s %8s %7s %6s %6s %9.1f %9.1f %6.2f\n", "three others at once (four panes)", "", "", "", "", "", "",
                median(allFour) * 1000.0, median(allFourDecode) * 1000.0, median(allFour) / median(allFourDecode));
    std::printf("\nRESULT within=%d/%d slowest_pair_ms=%.1f four_panes_ms=%.1f rounds=%d (medians)\n", within, related,
                slowest * 1000.0, median(allFour) * 1000.0, rounds);
    return within == related ? 0 : 2;
}
