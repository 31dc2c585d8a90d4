#include "engine/mpv/scan.h"

#include <optional>
#include <utility>

namespace players {

Scan::Scan(Transport &transport, Calls calls)
    : m_transport(transport), m_calls(std::move(calls)), m_rewind([this] { rewindStep(); })
{
}

void Scan::start(double factor, Transport::ScanMoves moves)
{
    m_transport.scan(factor, moves);
    const bool byItself = moves == Transport::ScanMoves::ByItself;
    m_rewind.follow(byItself ? factor : 0.0);
    m_calls.speed(byItself ? factor : 0.0);
    m_calls.pauseDue();
    m_calls.shown();
}

double Scan::end()
{
    m_endedAhead = m_transport.playsAhead();
    const double factor = m_transport.endScan();
    if (factor == 0.0)
        return 0.0;
    m_calls.factorShown();
    m_rewind.follow(0.0);
    m_calls.speed(0.0);
    // A rewind steps while paused: back to playing if the user was.
    m_calls.pauseDue();
    return factor;
}

double Scan::finish()
{
    const double factor = end();
    if (factor == 0.0)
        return 0.0;
    m_calls.shown();
    return factor;
}

void Scan::goOn(double endedFactor)
{
    if (endedFactor > 0.0 && m_endedAhead && m_transport.isLoaded() && !m_transport.playsFromStart())
        m_calls.showFrameAt(m_calls.latest());
}

void Scan::rewindStep()
{
    if (const std::optional<double> to = Rewind::stepFrom(m_calls.latest(), m_transport.scanFactor())) {
        m_calls.seekTo(*to);
        return;
    }
    // At the start it stands, paused, whether the user played or paused before the rewind.
    m_transport.ask(Transport::Ask::Pause);
    end();
    m_calls.seekTo(0.0);
    m_calls.stoodAtStart();
}

} // namespace players
