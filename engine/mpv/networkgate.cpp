#include "engine/mpv/networkgate.h"

#include "engine/mpv/client.h"

#include <array>
#include <cctype>

namespace players {

namespace {

// mpv's protocols that read only what is on this machine: files, descriptors, memory, a series of
// pictures. Those that wrap another address (edl://, slice://, lavf://) may name a stream in it, and
// count as the network's.
constexpr std::array<QByteArrayView, 6> kLocalProtocols = {"file", "fd", "fdclose", "memory", "null", "mf"};

} // namespace

bool reachesNetwork(QByteArrayView address)
{
    const qsizetype separator = address.indexOf("://");
    if (separator <= 0)
        return false;
    const QByteArray protocol = address.first(separator).toByteArray().toLower();
    // A protocol's name, as mpv reads one; anything else before "://" is a path's folder.
    for (const char c : protocol)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' && c != '_')
            return false;
    for (const QByteArrayView local : kLocalProtocols)
        if (protocol == local)
            return false;
    return true;
}

void NetworkGate::install(Asked asked)
{
    if (m_asked || !asked)
        return;
    m_asked = std::move(asked);
    m_client.addHook("on_load", {Reply::LoadHook});
}

void NetworkGate::arrived(std::uint64_t id)
{
    // One hook at a time: mpv goes no further until it is answered.
    m_waiting = id;
    m_client.read("stream-open-filename", MPV_FORMAT_STRING, {Reply::StreamAddress});
}

void NetworkGate::addressRead(const QByteArray &address)
{
    if (!m_waiting)
        return;
    if (reachesNetwork(address)) {
        // Left waiting: the engine that may reach it opens the file anew.
        m_asked(address);
        return;
    }
    m_client.continueHook(*m_waiting);
    m_waiting.reset();
}

} // namespace players
