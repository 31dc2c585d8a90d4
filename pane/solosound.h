#pragma once

#include <QList>
#include <QObject>

#include <optional>

namespace players {

// Solo sound for a window's panes: one pane heard, the others muted, until the same pane's solo
// again, or another pane's, gives every pane back its own mute. The window owns one; each pane asks
// it what its sound is, and keeps only its user's own mute choice.
class SoloSound final : public QObject {
    Q_OBJECT

public:
    // The panes, by number, in the order they are told of a change.
    explicit SoloSound(QList<int> panes, QObject *parent = nullptr);

    // The pane whose sound alone is heard; 0 when there is no solo.
    int soloed() const { return m_soloed; }
    bool isSoloed(int pane) const { return pane != 0 && pane == m_soloed; }
    // What the solo makes of that pane's sound: muted (true) or heard (false); nothing where the
    // pane's own mute holds, as it does with no solo, and once the user has set it during one.
    std::optional<bool> mutes(int pane) const;

    // Solo in that pane; again in the same pane ends it.
    void toggle(int pane);
    // The user set that pane's mute: the choice stands, for the rest of the solo and after it.
    void release(int pane);

signals:
    // What the solo makes of that pane's sound may have changed: the pane hears it again.
    void changed(int pane);

private:
    void end();

    QList<int> m_panes;
    int m_soloed = 0;
    QList<int> m_decided; // the panes whose sound the solo decides
};

} // namespace players
