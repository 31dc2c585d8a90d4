#include "soundalign/soundaligner.h"

#include "link/linktiming.h"
#include "link/panelink.h"
#include "pane/frametime.h"
#include "pane/playerpane.h"

#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace players {

using soundalign::AlignOutcome;
using soundalign::AlignSource;
using soundalign::SoundMatch;

namespace {

QString paneName(int number)
{
    return SoundAligner::tr("Player %1").arg(number);
}

// A time scale as the pane's menu lists it, where it is one of those.
double listedScale(double ratio)
{
    for (const frametime::TimeScale &entry : frametime::kTimeScales)
        if (std::abs(entry.ratio - ratio) < 1e-9 * entry.ratio)
            return entry.ratio;
    return ratio;
}

QString scaleName(double ratio)
{
    for (const frametime::TimeScale &entry : frametime::kTimeScales)
        if (entry.ratio == ratio)
            return PlayerPane::tr(entry.name);
    return QString::number(ratio, 'f', 4);
}

// A note for a pane whose sound runs faster or slower than the reference's: how much, and the time
// scale that holds it beside the reference from then on.
QString clockWords(double scale, double timeScale)
{
    if (std::abs(scale - 1.0) < 1e-9)
        return {};
    const double percent = (1.0 / scale - 1.0) * 100.0; // the other plays the sound this much faster
    const QString words = percent > 0 ? SoundAligner::tr("; its sound runs %1 % faster").arg(percent, 0, 'f', 1)
                                      : SoundAligner::tr("; its sound runs %1 % slower").arg(-percent, 0, 'f', 1);
    return words + SoundAligner::tr(", time scale %1").arg(scaleName(timeScale));
}

} // namespace

SoundAligner::SoundAligner(const std::array<PlayerPane *, 4> &panes, PaneLink &link, QObject *parent)
    : QObject(parent), m_panes(panes), m_link(link)
{
    for (PlayerPane *p : m_panes) {
        const int number = p->number();
        auto &action = m_actions.at(std::size_t(number - 1));
        action = std::make_unique<QAction>(tr("Align the others to this pane by sound"));
        action->setObjectName(QStringLiteral("alignBySound"));
        connect(action.get(), &QAction::triggered, this, [this, number] { alignTo(number); });
        p->setSoundAlignAction(action.get());
        connect(&p->engine(), &PlaybackEngine::stateChanged, this, &SoundAligner::refresh);
    }
    refresh();
}

// A comparison under way finishes on its own and is dropped: it holds copies, not panes.
SoundAligner::~SoundAligner() = default;

// Each pane's item is there to use while it holds a file, another pane does too, and no
// comparison is under way.
void SoundAligner::refresh()
{
    int holding = 0;
    for (PlayerPane *p : m_panes)
        holding += holdsMedia(p->engine().state()) ? 1 : 0;
    for (PlayerPane *p : m_panes)
        action(p->number()).setEnabled(!m_busy && holding > 1 && holdsMedia(p->engine().state()));
}

void SoundAligner::alignTo(int number)
{
    if (m_busy || !holdsMedia(pane(number).engine().state()))
        return;
    auto sourceOf = [](PlayerPane &p) {
        const PlaybackEngine &e = p.engine();
        return AlignSource{p.number(), e.fileName(), e.playbackPosition(), e.duration()};
    };
    const AlignSource reference = sourceOf(pane(number));
    std::vector<AlignSource> others;
    for (PlayerPane *p : m_panes)
        if (p->number() != number && holdsMedia(p->engine().state()))
            others.push_back(sourceOf(*p));
    if (others.empty())
        return;
    m_busy = true;
    refresh();
    m_watcher.disconnect(this);
    connect(&m_watcher, &QFutureWatcher<AlignOutcome>::finished, this, [this, reference, others] {
        m_busy = false;
        apply(reference, others, m_watcher.result());
        refresh();
        emit finished();
    });
    m_watcher.setFuture(QtConcurrent::run(&soundalign::alignBySound, reference, others));
}

void SoundAligner::apply(const AlignSource &compared, const std::vector<AlignSource> &asked,
                         const AlignOutcome &outcome)
{
    const int number = compared.number;
    const QString &path = compared.path;
    PlayerPane &reference = pane(number);
    // A file opened meanwhile was not the one compared.
    auto stillHolds = [this](int n, const QString &file) {
        const PlaybackEngine &e = pane(n).engine();
        return holdsMedia(e.state()) && e.fileName() == file;
    };
    if (!stillHolds(number, path))
        return;
    if (!outcome.referenceHasSound) {
        reference.showNote(tr("No sound here to align the others by"));
        return;
    }
    bool linkedHere = false;
    for (std::size_t i = 0; i < outcome.results.size() && i < asked.size(); ++i) {
        const int other = outcome.results[i].number;
        const SoundMatch &match = outcome.results[i].match;
        if (!stillHolds(other, asked[i].path))
            continue;
        PlayerPane &p = pane(other);
        switch (match.verdict) {
        case SoundMatch::Verdict::Found: {
            if (!std::exchange(linkedHere, true))
                m_link.setOffset(number, m_link.offset(number));
            // The other plays the reference's place `at` at at + match.offset, and runs match.scale
            // seconds of its clip for each of the reference's: its time scale is that times the
            // reference's, and its offset what puts that place on the reference's common time.
            const double at = compared.at;
            const double timeScale = listedScale(reference.timeScale() * match.scale);
            const double common = link::commonTimeOf(at, m_link.offset(number), reference.timeScale());
            m_link.setOffset(other, at + match.offset - common * timeScale, timeScale);
            p.showNote(tr("Aligned to %1 by sound%2").arg(paneName(number), clockWords(match.scale, timeScale)));
            break;
        }
        case SoundMatch::Verdict::Unclear:
            p.showNote(tr("Sound unlike %1's here: offset left as it was").arg(paneName(number)));
            break;
        case SoundMatch::Verdict::NoSound:
            p.showNote(tr("No sound to align by: offset left as it was"));
            break;
        }
    }
}

} // namespace players
