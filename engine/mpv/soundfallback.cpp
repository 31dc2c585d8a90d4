#include "engine/mpv/soundfallback.h"
#include "engine/soundoutput.h"

#include <utility>

namespace players {

bool SoundFallback::outputIs(const QByteArray &current)
{
    m_lost = soundFellBack(m_outputs, current);
    return m_lost && !std::exchange(m_noted, true);
}

} // namespace players
