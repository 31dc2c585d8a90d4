/*
 * Carries whole messages over a packet socket from the event loop, without blocking. send() tries
 * the socket at once and queues what it cannot take; the write notifier then has writeWaiting()
 * empty the queue in order. The read notifier runs readAll(), which emits received() for each
 * packet until none is left. Any failure of the socket ends in lost(), which closes and then emits
 * closed(). A socket of -1 marks the channel as closed, and there is no locking, so calls belong
 * on the channel's own thread.
 */
#include "engine/process/channel.h"

#include <QPointer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace players {

namespace {

// Larger than any message: reports and commands are small, pictures never come this way.
constexpr qsizetype kLongestMessage = 1 << 20;

} // namespace

Channel::Channel(int socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    // Allocated once and reused for each read; a packet that doesn't fit ends the channel in
    // readAll().
    m_buffer.resize(kLongestMessage);
    m_reading = new QSocketNotifier(m_socket, QSocketNotifier::Read, this);
    connect(m_reading, &QSocketNotifier::activated, this, &Channel::readAll);
    m_writing = new QSocketNotifier(m_socket, QSocketNotifier::Write, this);
    // A socket with room counts as writable all the time, so this would fire without pause if left
    // on with nothing waiting.
    m_writing->setEnabled(false);
    connect(m_writing, &QSocketNotifier::activated, this, &Channel::writeWaiting);
}

Channel::~Channel()
{
    // The notifiers are children, deleted only after this body, so close() can still use them.
    // closed() is not emitted on this path.
    close();
}

void Channel::close()
{
    for (const Waiting &waiting : m_waiting)
        if (waiting.descriptor >= 0)
            ::close(waiting.descriptor);
    m_waiting.clear();
    if (m_socket < 0)
        return;
    // Off before the descriptor is closed: its number may be reused at once, and a notifier would
    // then watch a stranger's file.
    m_reading->setEnabled(false);
    m_writing->setEnabled(false);
    ::close(m_socket);
    m_socket = -1;
}

void Channel::send(const QByteArray &message, int descriptor)
{
    if (m_socket < 0)
        return;
    // With older messages waiting, a direct send would overtake them.
    if (m_waiting.empty() && sendNow(message, descriptor))
        return;
    // sendNow() also answers false after lost() has closed the channel; queueing then would keep a
    // descriptor nobody sends.
    if (m_socket < 0)
        return;
    // Duplicated because the caller may close its own as soon as send() returns.
    m_waiting.push_back({message, descriptor >= 0 ? ::fcntl(descriptor, F_DUPFD_CLOEXEC, 3) : -1});
    m_writing->setEnabled(true);
}

// True when sent; false when it has to wait, or the socket has failed.
bool Channel::sendNow(const QByteArray &message, int descriptor)
{
    iovec part{const_cast<char *>(message.constData()), size_t(message.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (descriptor >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr *c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        // Copied bytewise, since the data of a control message need not be aligned for an int.
        std::memcpy(CMSG_DATA(c), &descriptor, sizeof(int));
    }
    for (;;) {
        // A packet goes whole or not at all, so there is no partial count to keep. MSG_NOSIGNAL
        // turns a vanished peer into an error instead of a SIGPIPE that would end the process.
        if (::sendmsg(m_socket, &header, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            lost();
        return false;
    }
}

void Channel::writeWaiting()
{
    while (!m_waiting.empty() && m_socket >= 0) {
        Waiting &first = m_waiting.front();
        // After a false, `first` may be gone, as lost() clears the queue; it stays in front if the
        // socket is merely full.
        if (!sendNow(first.message, first.descriptor))
            return;
        if (first.descriptor >= 0)
            ::close(first.descriptor);
        m_waiting.pop_front();
    }
    if (m_socket >= 0)
        m_writing->setEnabled(false);
}

void Channel::readAll()
{
    // A slot on received() may close or delete this channel, so both are checked before each
    // round.
    QPointer<Channel> alive(this);
    while (alive && m_socket >= 0) {
        iovec part{m_buffer.data(), size_t(m_buffer.size())};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)] = {};
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        const ssize_t got = ::recvmsg(m_socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        int descriptor = -1;
        if (got > 0)
            for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                    // The length counts the header too: with a 16-byte header and 4-byte ints, a
                    // length of 20 means one descriptor.
                    const int count = int((c->cmsg_len - CMSG_LEN(0)) / sizeof(int));
                    for (int i = 0; i < count; ++i) {
                        int fd = -1;
                        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
                        if (descriptor < 0)
                            descriptor = fd;
                        else
                            ::close(fd); // one a message is all there ever is
                    }
                }
        // Zero means the other end has closed. A cut-off message can't be used, so it ends the
        // channel as well, and a descriptor that came along is closed here because no receiver
        // will get it.
        if (got <= 0 || (header.msg_flags & MSG_TRUNC)) {
            if (descriptor >= 0)
                ::close(descriptor);
            lost();
            return;
        }
        // Copies the bytes, as the next round overwrites the buffer.
        emit received(QByteArray(m_buffer.constData(), got), descriptor);
    }
}

void Channel::lost()
{
    if (m_socket < 0)
        return;
    // Closed first, so that slots on closed() find isOpen() false and a further lost() does
    // nothing.
    close();
    emit closed();
}

} // namespace players
