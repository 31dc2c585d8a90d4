#pragma once

#include <QByteArray>
#include <QObject>

#include <deque>

class QSocketNotifier;

namespace players {

// One end of the socket between the window and an engine's process: a packet per message, now and
// then with a descriptor. It never blocks: what the socket cannot take yet waits here, in order.
class Channel final : public QObject {
    Q_OBJECT

public:
    // Takes the socket (a SOCK_SEQPACKET end) and closes it when it goes.
    explicit Channel(int socket, QObject *parent = nullptr);
    ~Channel() override;
    Channel(const Channel &) = delete;
    Channel &operator=(const Channel &) = delete;

    // Sends the message, with a copy of `descriptor` when one is given.
    void send(const QByteArray &message, int descriptor = -1);
    bool isOpen() const { return m_socket >= 0; }
    // Closes the socket: the other end reads its end.
    void close();

signals:
    // descriptor: one that came with the message, the receiver's to close; -1 when none came.
    void received(const QByteArray &message, int descriptor);
    // The other end has gone, or the socket failed.
    void closed();

private:
    struct Waiting {
        QByteArray message;
        int descriptor = -1; // our own copy, closed once sent
    };

    void readAll();
    void writeWaiting();
    bool sendNow(const QByteArray &message, int descriptor);
    void lost();

    int m_socket = -1;
    QSocketNotifier *m_reading = nullptr;
    QSocketNotifier *m_writing = nullptr;
    std::deque<Waiting> m_waiting;
    QByteArray m_buffer;
};

} // namespace players
