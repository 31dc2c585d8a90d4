/*
 * Holds one soloed pane and the list of panes it still overrules; both are updated before
 * changed() goes out, so a listener that calls mutes() reads the new state.
 */
#include "pane/solosound.h"

namespace players {

SoloSound::SoloSound(QList<int> panes, QObject *parent) : QObject(parent), m_panes(std::move(panes)) {}

std::optional<bool> SoloSound::mutes(int pane) const
{
    if (!m_decided.contains(pane))
        return std::nullopt;
    return pane != m_soloed;
}

void SoloSound::toggle(int pane)
{
    // Read before end(), which sets m_soloed to 0: otherwise a second toggle of the same pane
    // would start the solo anew.
    const bool again = isSoloed(pane);
    end();
    if (again || !m_panes.contains(pane))
        return;
    m_soloed = pane;
    m_decided = m_panes;
    for (int each : m_panes)
        emit changed(each);
}

void SoloSound::release(int pane)
{
    m_decided.removeAll(pane);
}

void SoloSound::end()
{
    if (m_soloed == 0)
        return;
    // Each pane the solo still decides hears its own mute again.
    const QList<int> decided = std::exchange(m_decided, {});
    m_soloed = 0;
    for (int each : m_panes)
        if (decided.contains(each))
            emit changed(each);
}

} // namespace players
