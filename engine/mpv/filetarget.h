#pragma once

#include <QByteArray>
#include <QString>

namespace players {

// What mpv is given to open for the name of a file: its absolute path, so that a name like "-" or
// "proto://..." is a file here, never the standard input or a protocol; or, where it is not to be
// opened at all, why.
struct FileTarget {
    QByteArray path;  // empty where refused
    QString refusal; // empty where opened
};
FileTarget fileTargetFor(const QString &name);

// Playlists opened in a row without any media among them: a playlist that lists itself, or two
// that list each other, would go on for ever.
class PlaylistHops {
public:
    static constexpr int kMost = 100;

    // A playlist led to another entry: false once there have been too many in a row.
    bool hop() { return ++m_hops <= kMost; }
    // A file with media, or another file given.
    void reset() { m_hops = 0; }

private:
    int m_hops = 0;
};

} // namespace players
