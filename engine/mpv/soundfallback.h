#pragma once

#include <QByteArray>

namespace players {

// Whether mpv fell back to silence from the sound outputs it was told to try, and whether the
// pane says so now.
class SoundFallback {
public:
    void setOutputs(const QByteArray &tried) { m_outputs = tried; }
    const QByteArray &outputs() const { return m_outputs; }
    // Whether the sound goes to a server or a device, which may stop taking it; not when silence
    // or a file was asked for.
    bool playsAloud() const { return !m_outputs.startsWith("null") && !m_outputs.startsWith("pcm"); }

    // What the pane's note is to do: say that there is no sound, or stop saying it.
    enum class Note { Stays, Show, Hide };
    // The output mpv uses now.
    Note outputIs(const QByteArray &current);
    // Silent for want of an output: the real outputs are worth trying again.
    bool isLost() const { return m_lost; }
    // Another file: its pane shows no note yet.
    void newFile() { m_noted = false; }

private:
    QByteArray m_outputs;
    bool m_lost = false;
    bool m_noted = false;
};

} // namespace players
