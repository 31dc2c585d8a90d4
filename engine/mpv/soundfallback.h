#pragma once

#include <QByteArray>

namespace players {

// Whether mpv fell back to silence from the sound outputs it was told to try, and whether the
// pane has been told so for this file.
class SoundFallback {
public:
    void setOutputs(const QByteArray &tried) { m_outputs = tried; }
    const QByteArray &outputs() const { return m_outputs; }
    // The output mpv uses now. Returns whether the pane is now to be told that there is no sound.
    bool outputIs(const QByteArray &current);
    // Silent for want of an output: a stopped file keeps that when played again, so the real
    // outputs are worth trying again.
    bool isLost() const { return m_lost; }
    // Another file: the pane is told again, once.
    void newFile() { m_noted = false; }

private:
    QByteArray m_outputs;
    bool m_lost = false;
    bool m_noted = false;
};

} // namespace players
