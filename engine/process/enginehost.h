#pragma once

#include "engine/mpvengine.h"
#include "engine/process/pictureslots.h"

#include <QObject>

#include <memory>

namespace players {

class Channel;

// The engine's process: one MpvEngine, driven by the window over its socket. It makes the engine
// once it has the pane's settings, then shuts itself in (sandbox.h: local sockets alone, unless the
// window lets it reach the network for a stream; a file that goes on to one it asks the window
// about and goes no further), and from then on makes the
// window's calls, and sends the engine's reports and what its getters answer back, and its pictures
// through shared memory. It ends once the window's end of the socket has gone.
class EngineHost final : public QObject {
    Q_OBJECT

public:
    explicit EngineHost(int socket, QObject *parent = nullptr);
    ~EngineHost() override;

private:
    void received(const QByteArray &message, int descriptor);
    void setUp(QDataStream &in);
    // What the getters answer now, when it has changed, or always after a call.
    void sendQueries(bool always = false);
    void sendEvent(const EngineEvent &event);
    void sendPicture();
    void sendPictureAside();
    void plant(std::uint8_t fault);
    [[noreturn]] void end(int status);

    Channel *m_channel;
    std::unique_ptr<MpvEngine> m_engine;
    PictureWriter m_pictures;
    bool m_pictureWaiting = false; // a picture came while every slot was lent
    EngineQueries m_sent;
    bool m_sentAny = false;
    quint64 m_made = 0; // calls made
};

// The engine's process, from its main(): argv[1] is the window's process id, argv[2] the pane's number. Returns its exit status.
int runEngineHost(int argc, char **argv);

} // namespace players
