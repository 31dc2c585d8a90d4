#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <functional>
#include <optional>

namespace players {

class MpvClient;

// Whether mpv, opening this address, may reach the network: an address of a protocol other than
// mpv's local ones ("file://", "fd://", "memory://", ...). A path with no protocol is a local file.
bool reachesNetwork(QByteArrayView address);

// For an engine whose process may not reach the network: in mpv's "on_load" hook, before each file
// or playlist entry is opened, the address is looked at. A local one goes on; a stream over the
// network is not opened at all: mpv is left waiting in the hook, and the owner told, to hand the
// file to an engine that may reach it. An engine without the gate opens every address itself.
class NetworkGate {
public:
    using Asked = std::function<void(const QByteArray &address)>;

    explicit NetworkGate(MpvClient &client) : m_client(client) {}

    // After mpv is initialized: from then on every file passes the gate.
    void install(Asked asked);
    bool isInstalled() const { return bool(m_asked); }

    // mpv waits in the hook with this id: the address it opens is read.
    void arrived(std::uint64_t id);
    // The address, as read (empty when it could not be): it goes on, or the owner is asked.
    void addressRead(const QByteArray &address);

private:
    MpvClient &m_client;
    Asked m_asked;
    std::optional<std::uint64_t> m_waiting; // the hook mpv waits in
};

} // namespace players
