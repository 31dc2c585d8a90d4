#include "engine/process/remoteengine.h"

#include "engine/process/channel.h"
#include "engine/process/engineprocess.h"
#include "engine/process/wire.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

namespace players {

namespace {

// How often the window asks whether the process answers, and how long one that plays may be silent.
constexpr int kPingIntervalMs = 500;
constexpr qint64 kLongestSilenceMs = 2000;

double steadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A call that sets something the pane keeps (setVolume, setMuted, ...): a new process is given it again.
template <class Call>
constexpr bool sets()
{
    return std::string_view(Call::name).starts_with("set");
}

// The file a call opens, or nothing.
const QString *openedBy(const EngineCommand &command)
{
    if (const auto *open = std::get_if<calls::Open>(&command))
        return &open->argument;
    if (const auto *held = std::get_if<calls::OpenHeld>(&command))
        return &held->argument;
    return nullptr;
}

// Calls kept after an open for a process that may reach the network: a stream is asked for as it
// opens, long before as many calls as these.
constexpr std::size_t kLongestKept = 64;

} // namespace

RemoteEngine::RemoteEngine(QString program, int pane, const PaneSettings &settings, int cores, int panes,
                           EngineOptions extraOptions, QObject *parent)
    : PlaybackEngine(parent), m_program(std::move(program)), m_pane(pane), m_settings(settings), m_cores(cores), m_panes(panes),
      m_extraOptions(std::move(extraOptions))
{
    m_watch.setInterval(kPingIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &RemoteEngine::watch);
    start();
}

RemoteEngine::~RemoteEngine()
{
    // The picture's slot is given back to nobody; the process goes with its socket.
    m_picture = QImage();
    delete m_channel;
}

qint64 RemoteEngine::processId() const
{
    return m_process && m_process->isRunning() ? m_process->processId() : 0;
}

void RemoteEngine::start()
{
    m_lost = false;
    m_ready = false;
    m_holding = false;
    m_aside = QImage();
    m_sent = 0;
    m_answered = 0;
    m_settledOwed = false;
    m_process = std::make_unique<EngineProcess>(m_program, m_pane);
    if (!m_process->isRunning()) {
        const QString why = tr("it could not be started: %1").arg(m_process->error());
        m_process.reset();
        lose(why);
        return;
    }
    connect(m_process.get(), &EngineProcess::ended, this, &RemoteEngine::lose);
    m_channel = new Channel(m_process->takeSocket(), this);
    m_reader = std::make_unique<PictureReader>(m_channel);
    connect(m_channel, &Channel::received, this, &RemoteEngine::received);
    // Its socket closes as it ends; why comes with its end, once the kernel has it.
    connect(m_channel, &Channel::closed, this, [this] { m_watch.stop(); });
    m_channel->send(wire::message(wire::Kind::Setup, [this](QDataStream &out) {
        out << serializePaneSettings(m_settings) << qint32(m_cores) << qint32(m_panes) << m_extraOptions << m_network;
    }));
    for (const auto &[kind, command] : m_setters)
        send(command);
    m_sinceHeard.start();
    m_watch.start();
}

void RemoteEngine::send(const EngineCommand &command)
{
    if (!m_channel)
        return;
    ++m_sent;
    m_channel->send(wire::message(wire::Kind::Command, [&](QDataStream &out) { wire::writeVariant(out, command); }));
}

void RemoteEngine::sendKept(const EngineCommand &command)
{
    send(command);
    if (openedBy(command)) {
        m_sinceOpen.assign({command});
        m_openSent = m_sent;
        return;
    }
    // A setter is given to every new process anyway; a frame asked for is asked for again by count.
    const bool setter = std::visit(
        [](const auto &call) {
            using Call = std::decay_t<decltype(call)>;
            if constexpr (std::is_same_v<Call, std::monostate>)
                return false;
            else
                return sets<Call>();
        },
        command);
    if (!m_network && !m_sinceOpen.empty() && m_sinceOpen.size() < kLongestKept && !setter &&
        !std::holds_alternative<calls::GrabFrame>(command))
        m_sinceOpen.push_back(command);
}

void RemoteEngine::restart(bool network)
{
    leaveProcess();
    m_picture = QImage();
    emit frameChanged();
    m_network = network;
    start();
    if (m_lost)
        return;
    const std::vector<EngineCommand> again = std::move(m_sinceOpen);
    m_sinceOpen.clear();
    for (const EngineCommand &command : again)
        sendKept(command);
    for (int i = 0; i < m_grabsAwaited; ++i)
        send(calls::GrabFrame{});
}

void RemoteEngine::perform(const EngineCommand &command)
{
    std::visit(
        [this, &command](const auto &call) {
            using Call = std::decay_t<decltype(call)>;
            if constexpr (!std::is_same_v<Call, std::monostate>)
                if constexpr (sets<Call>())
                    m_setters[command.index()] = command;
        },
        command);
    if (std::holds_alternative<calls::GrabFrame>(command)) {
        // A player that stopped has no frame to give.
        if (m_lost) {
            QMetaObject::invokeMethod(this, [this] { emit frameGrabbed({}, position()); }, Qt::QueuedConnection);
            return;
        }
        ++m_grabsAwaited;
    }
    if (const auto *hold = std::get_if<calls::HoldPicture>(&command))
        holdHere(hold->argument);
    const QString *opened = openedBy(command);
    if (m_lost) {
        // A player that stopped starts again for the next file, or for Play with the file it had.
        const bool plays = std::holds_alternative<calls::Play>(command) || std::holds_alternative<calls::PlayHeld>(command);
        if (!opened && !plays)
            return;
        const QString file = opened ? *opened : fileName();
        m_network = m_streams.contains(file);
        m_sinceOpen.clear();
        start();
        if (m_lost)
            return;
        if (!opened && !file.isEmpty())
            sendKept(calls::Open{file});
    } else if (opened && m_streams.contains(*opened) != m_network) {
        // A file known to go on to a stream goes to a process that may reach the network at once;
        // any other file to one that may not.
        m_sinceOpen.clear();
        restart(!m_network);
        if (m_lost)
            return;
    }
    sendKept(command);
}

#ifdef FOURPLAYERS_FAULT_DOOR
void RemoteEngine::plantFault(Fault fault)
{
    if (m_channel)
        m_channel->send(wire::message(wire::Kind::Fault, [fault](QDataStream &out) { out << quint8(fault); }));
}
#endif

bool RemoteEngine::isSettled() const
{
    if (!m_queries.settled)
        return false;
    if (m_answered == m_sent)
        return true;
    m_settledOwed = true;
    return false;
}

std::optional<double> RemoteEngine::shownZeroAt() const
{
    return m_answered == m_sent ? m_queries.shownZeroAt : std::nullopt;
}

double RemoteEngine::playbackPosition() const
{
    return m_queries.positionAt(steadySeconds());
}

void RemoteEngine::received(const QByteArray &message, int descriptor)
{
    m_sinceHeard.start();
    QDataStream in(message);
    switch (wire::kindOf(in)) {
    case wire::Kind::Ready:
        m_ready = true;
        emit engineReady();
        break;
    case wire::Kind::Queries: {
        quint64 answered = 0;
        EngineQueries queries;
        in >> answered;
        wire::readFields(in, queries);
        if (in.status() != QDataStream::Ok)
            break;
        m_queries = queries;
        m_answered = std::min(answered, m_sent);
        // Whoever was told to wait for calls on their way hears, once they are made, that they
        // moved nothing; a move they began tells of its own end, as the engine's report. No other
        // call says anything: a catch-up or a trim is no seek of the user's, and those that follow
        // a pane's moves take settled() for one.
        if (m_answered == m_sent && std::exchange(m_settledOwed, false) && m_queries.settled)
            emit settled();
        break;
    }
    case wire::Kind::Picture:
        m_picture = m_reader->read(in, descriptor);
        descriptor = -1;
        break;
    case wire::Kind::PictureAside: {
        QImage aside = m_reader->read(in, descriptor);
        descriptor = -1;
        PictureRegion region;
        in >> region;
        if (m_holding && !aside.isNull() && in.status() == QDataStream::Ok) {
            m_aside = aside;
            m_asideRegion = region;
        }
        break;
    }
    case wire::Kind::Grabbed: {
        double seconds = 0.0;
        const QImage picture = PictureReader::readHandedOver(in, descriptor, seconds);
        descriptor = -1;
        m_grabsAwaited = std::max(0, m_grabsAwaited - 1);
        emit frameGrabbed(picture, seconds);
        break;
    }
    case wire::Kind::Event:
        if (const auto event = wire::readVariant<EngineEvent>(in))
            report(*event);
        break;
    case wire::Kind::LastWords: {
        QString words;
        in >> words;
        if (!words.isEmpty())
            lose(words);
        break;
    }
    case wire::Kind::WantsNetwork: {
        quint64 made = 0;
        in >> made;
        if (in.status() != QDataStream::Ok || m_network || m_sinceOpen.empty())
            break;
        // The file opened last goes on to a stream: it is opened again where the stream can be
        // reached. An earlier file that did (a newer one came meanwhile) leaves the process waiting
        // for it, and the newer one goes to a new process like this one.
        const bool latest = made >= m_openSent;
        if (latest)
            m_streams.insert(*openedBy(m_sinceOpen.front()));
        restart(latest);
        break;
    }
#ifdef FOURPLAYERS_FAULT_DOOR
    case wire::Kind::FaultAnswer: {
        QString answer;
        in >> answer;
        emit faultAnswered(answer);
        break;
    }
#endif
    default:
        break;
    }
    if (descriptor >= 0)
        ::close(descriptor);
}

void RemoteEngine::holdHere(bool hold)
{
    m_holding = hold;
    if (hold || m_aside.isNull()) {
        m_aside = QImage();
        return;
    }
    m_picture = std::exchange(m_aside, QImage());
    setShownRegion(m_asideRegion);
    emit frameChanged();
}

// A process that plays and says nothing for two seconds has hung: it is killed, and its pane told.
void RemoteEngine::watch()
{
    if (!m_channel || m_lost)
        return;
    if (m_ready && state() == PlaybackState::Playing && m_sinceHeard.elapsed() > kLongestSilenceMs) {
        m_process->kill();
        lose(tr("it stopped answering"));
        return;
    }
    m_channel->send(wire::message(wire::Kind::Ping, [this](QDataStream &out) { out << ++m_pings; }));
}

void RemoteEngine::leaveProcess()
{
    m_ready = false;
    m_watch.stop();
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->deleteLater();
        m_channel = nullptr;
    }
    if (m_process) {
        m_process->kill();
        m_process->disconnect(this);
        // Reaped once gone: the object waits for its end on its own.
        EngineProcess *process = m_process.release();
        connect(process, &EngineProcess::ended, process, &QObject::deleteLater);
        if (!process->isRunning())
            process->deleteLater();
        process->setParent(this);
    }
    m_reader.reset();
}

void RemoteEngine::lose(const QString &reason)
{
    if (m_lost)
        return;
    m_lost = true;
    leaveProcess();
    m_picture = QImage();
    m_aside = QImage();
    m_queries = EngineQueries{};
    m_sent = m_answered = 0;
    m_settledOwed = false;
    emit frameChanged();
    // Nothing of it plays on: a joint start waiting for it goes on without it.
    report(reports::ScanChanged{0.0});
    report(reports::Failed{reason, fileName(), true});
    emit readyToStart();
    // Whoever waits for a frame it asked for hears that there is none.
    for (; m_grabsAwaited > 0; --m_grabsAwaited)
        emit frameGrabbed({}, position());
}

} // namespace players
