/*
 * Turns the output in use into a note change, told once until newFile() forgets what was noted.
 */
#include "engine/mpv/soundfallback.h"
#include "engine/soundoutput.h"

namespace players {

SoundFallback::Note SoundFallback::outputIs(const QByteArray &current)
{
    m_lost = soundFellBack(m_outputs, current);
    if (m_lost == m_noted)
        return Note::Stays;
    m_noted = m_lost;
    return m_lost ? Note::Show : Note::Hide;
}

} // namespace players
