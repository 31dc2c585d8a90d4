#pragma once

#include "soundalign/alignjob.h"

#include <QAction>
#include <QFutureWatcher>
#include <QObject>

#include <array>
#include <memory>

namespace players {

class PaneLink;
class PlayerPane;

// "Align the others to this pane by sound", one item in each pane's menu. The panes' sound round
// their places is read aside (never from the playing engines) and compared on a worker thread;
// back on the GUI thread each other pane whose sound matches clearly gets the link's offset that
// puts it beside this one, and is linked. A pane whose sound does not match, or that has none,
// keeps its offset, and its picture says why.
class SoundAligner final : public QObject {
    Q_OBJECT

public:
    SoundAligner(const std::array<PlayerPane *, 4> &panes, PaneLink &link, QObject *parent = nullptr);
    ~SoundAligner() override;

    // Aligns the other panes that hold a file to pane number; nothing while one is under way.
    void alignTo(int number);
    bool isBusy() const { return m_busy; }
    QAction &action(int number) { return *m_actions.at(std::size_t(number - 1)); }

signals:
    // The panes have their new offsets and notes.
    void finished();

private:
    void refresh();
    void apply(const soundalign::AlignSource &reference, const std::vector<soundalign::AlignSource> &asked,
               const soundalign::AlignOutcome &outcome);
    PlayerPane &pane(int number) const { return *m_panes.at(std::size_t(number - 1)); }

    std::array<PlayerPane *, 4> m_panes;
    PaneLink &m_link;
    std::array<std::unique_ptr<QAction>, 4> m_actions;
    QFutureWatcher<soundalign::AlignOutcome> m_watcher;
    bool m_busy = false;
};

} // namespace players
