#include "engine/process/enginehost.h"

#include "engine/process/channel.h"
#include "engine/process/faults.h"
#include "engine/process/sandbox.h"
#include "engine/process/wire.h"
#include "engine/soundoutput.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <thread>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace players {

namespace {

// The socket to the window, where the window put it.
constexpr int kWindowSocket = 3;

// The window reads why from the exit status alone: saying it would take memory.
void outOfMemory()
{
    ::_exit(kOutOfMemoryStatus);
}

} // namespace

EngineHost::EngineHost(int socket, QObject *parent) : QObject(parent), m_channel(new Channel(socket, this))
{
    connect(m_channel, &Channel::received, this, &EngineHost::received);
    // The window has gone: nothing is left to play for. Ends at once, without tearing mpv down.
    connect(m_channel, &Channel::closed, this, [this] { end(0); });
}

EngineHost::~EngineHost() = default;

void EngineHost::end(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

void EngineHost::received(const QByteArray &message, int descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor); // the window hands none over
    QDataStream in(message);
    switch (wire::kindOf(in)) {
    case wire::Kind::Setup:
        if (!m_engine)
            setUp(in);
        return;
    case wire::Kind::Command:
        if (m_engine) {
            if (const auto command = wire::readVariant<EngineCommand>(in))
                m_engine->perform(*command);
            ++m_made;
            sendQueries(true);
        }
        return;
    case wire::Kind::Ping: {
        quint32 number = 0;
        in >> number;
        m_channel->send(wire::message(wire::Kind::Pong, [number](QDataStream &out) { out << number; }));
        return;
    }
    case wire::Kind::PictureDone: {
        qint32 slot = -1;
        in >> slot;
        m_pictures.givenBack(slot);
        if (std::exchange(m_pictureWaiting, false))
            sendPicture();
        return;
    }
    case wire::Kind::Fault: {
        quint8 fault = 0;
        in >> fault;
        plant(fault);
        return;
    }
    default:
        return;
    }
}

void EngineHost::setUp(QDataStream &in)
{
    QByteArray block;
    qint32 cores = 1;
    qint32 panes = 1;
    QList<QPair<QByteArray, QByteArray>> options;
    bool network = false;
    in >> block >> cores >> panes >> options >> network;
    QString failure;
    try {
        const PaneSettings settings = parsePaneSettings(block);
        // The cores are the window's, shared with the other panes' processes: as many panes as the
        // window has are counted as wanting their share.
        auto threads = std::make_shared<DecoderThreadShare>(std::max(1, int(cores)));
        static const int others[8] = {};
        for (int i = 1; i < std::min(int(panes), 8); ++i)
            threads->opening(&others[i]);
        m_engine = std::make_unique<MpvEngine>(settings, options, threads);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (m_engine && !network) {
        // A stream it is kept from is the window's to give to a process that may reach it.
        m_engine->askBeforeNetwork([this](const QByteArray &) {
            m_channel->send(wire::message(wire::Kind::WantsNetwork, [this](QDataStream &out) { out << m_made; }));
        });
    }
    if (m_engine) {
        failure = enterSandbox(network ? SandboxNetwork::Streams : SandboxNetwork::LocalOnly);
        if (!failure.isEmpty())
            m_engine.reset(); // never plays outside it
    }
    if (!m_engine) {
        m_channel->send(wire::message(wire::Kind::LastWords, [&](QDataStream &out) { out << failure; }));
        end(1);
    }
    connect(m_engine.get(), &PlaybackEngine::reported, this, [this](const EngineEvent &event) {
        // What the getters answer goes first, so that they answer with it when the report comes;
        // a new picture comes with its own report, once it is in a slot.
        sendQueries();
        if (std::holds_alternative<reports::FrameChanged>(event)) {
            sendPicture();
        } else if (const auto *grabbed = std::get_if<reports::FrameGrabbed>(&event)) {
            const PictureWriter::Sent sent = PictureWriter::handOver(grabbed->picture, grabbed->seconds);
            m_channel->send(sent.message, sent.descriptor);
            if (sent.descriptor >= 0)
                ::close(sent.descriptor);
        } else {
            sendEvent(event);
        }
    });
    // Before the move it ends is told settled: the window has it when the panes' hold ends.
    connect(m_engine.get(), &MpvEngine::drawnAside, this, &EngineHost::sendPictureAside);
    m_channel->send(wire::message(wire::Kind::Ready));
    sendQueries();
    // Whatever changed what the getters answer (a new time told, a pause, a move settled, a start's
    // own clock measured), the window hears it before this process waits again: it answers as the
    // engine does, never a frame late.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] { sendQueries(); });
}

void EngineHost::sendQueries(bool always)
{
    const EngineQueries now = m_engine->queries();
    if (!always && m_sentAny && now == m_sent)
        return;
    m_sent = now;
    m_sentAny = true;
    m_channel->send(wire::message(wire::Kind::Queries, [&](QDataStream &out) {
        out << m_made;
        wire::writeFields(out, now);
    }));
}

void EngineHost::sendEvent(const EngineEvent &event)
{
    m_channel->send(wire::message(wire::Kind::Event, [&](QDataStream &out) { wire::writeVariant(out, event); }));
}

// The picture, then its report: the window paints what it has when the report comes. While every
// slot is lent, the picture shown latest goes once one comes back.
void EngineHost::sendPicture()
{
    const auto sent = m_pictures.write(m_engine->frame());
    if (!sent) {
        m_pictureWaiting = true;
        return;
    }
    m_channel->send(sent->message, sent->descriptor);
    sendEvent(reports::FrameChanged{m_engine->shownRegion()});
}

// With every slot lent, none goes: the window then shows the frame once the hold has ended here.
void EngineHost::sendPictureAside()
{
    const auto sent = m_pictures.write(m_engine->frameAside(), wire::Kind::PictureAside);
    if (!sent)
        return;
    QByteArray message = sent->message;
    QDataStream out(&message, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_4);
    out << m_engine->regionAside();
    m_channel->send(message, sent->descriptor);
}

void EngineHost::plant(std::uint8_t fault)
{
#ifdef FOURPLAYERS_FAULT_DOOR
    auto answer = [this](const QString &text) {
        m_channel->send(wire::message(wire::Kind::FaultAnswer, [&](QDataStream &out) { out << text; }));
    };
    auto refusal = [](int result) {
        return result < 0 ? QStringLiteral("refused: %1").arg(QString::fromLocal8Bit(strerror(errno)))
                          : QStringLiteral("allowed");
    };
    switch (Fault(fault)) {
    case Fault::Abort:
        std::abort();
    case Fault::Segfault:
        std::raise(SIGSEGV);
        return;
    case Fault::Hang:
        for (;;)
            ::pause();
    case Fault::Allocate: {
        // Not the machine's memory: a limit just above what the process holds, as a machine's runs out.
        rlimit limit{};
        ::getrlimit(RLIMIT_DATA, &limit);
        limit.rlim_cur = 1536u << 20;
        ::setrlimit(RLIMIT_DATA, &limit);
        // On a thread of its own, as a decoder's would run out: this one goes on answering the
        // window meanwhile, however long a loaded machine takes to hand the memory over.
        std::thread([] {
            for (;;) {
                auto *block = new char[16 << 20];
                std::memset(block, 1, 16 << 20);
            }
        }).detach();
        return;
    }
    case Fault::RunProgram: {
        char *const arguments[] = {const_cast<char *>("/bin/true"), nullptr};
        answer(refusal(::execv("/bin/true", arguments)));
        return;
    }
    case Fault::OpenNetworkSocket: {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        answer(refusal(s));
        if (s >= 0)
            ::close(s);
        return;
    }
    case Fault::CreateFile: {
        const int f = ::open("/tmp/fourplayers-sandbox-probe", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        answer(refusal(f));
        if (f >= 0)
            ::close(f);
        return;
    }
    }
#else
    Q_UNUSED(fault);
#endif
}

int runEngineHost(int argc, char **argv)
{
    // Blocks of 256 KiB and more (a decoder's pictures, plane by plane) are mapped each on its own
    // and go back to the kernel as soon as they are freed. glibc would otherwise raise that bound
    // to the largest block freed so far and from then on keep pictures in its heaps, where what the
    // opening of a file and its first pictures freed stayed resident: about 10 MiB an engine. A
    // decoder's pictures come from its own pool and are mapped once each, so this costs no time.
    ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Goes with the window, even when the window is killed; and a window that went before this line
    // is seen here.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc < 2 || ::getppid() != ::atoi(argv[1]))
        return 1;
    if (::fcntl(kWindowSocket, F_GETFD) < 0)
        return 1;
    ::fcntl(kWindowSocket, F_SETFD, FD_CLOEXEC);
    // When memory runs out, the kernel ends an engine before the window.
    if (const int f = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); f >= 0) {
        (void)!::write(f, "1000", 4);
        ::close(f);
    }
    std::set_new_handler(outOfMemory);
    quietenSoundLibraries();
    int noArguments = 1;
    QCoreApplication application(noArguments, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv needs it
    EngineHost host(kWindowSocket);
    return application.exec();
}

} // namespace players
