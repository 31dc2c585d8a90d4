/*
 * Two small servers on the loopback address, both driven by the test's own event loop, so they
 * take connections, answer and shut down only while it runs. The system picks each server's port,
 * and url() and the playlist pass it on. The timer started in each constructor closes the listener
 * and aborts the sockets still alive. One server stays silent; the other collects a request in
 * answer(), sends the clip from the byte asked for and hangs up.
 */
#include "stream.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <algorithm>

namespace testing {

SilentServer::SilentServer(int lifetimeMs, QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        // One newConnection may stand for several waiting clients, so the queue is drained until
        // it gives null.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            ++m_taken;
            m_sockets << socket;
        }
    });
    m_lifetime.setSingleShot(true);
    connect(&m_lifetime, &QTimer::timeout, this, [this] {
        m_server.close();
        for (const auto &socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
    });
    m_lifetime.start(lifetimeMs);
}

QString SilentServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(port());
}

int SilentServer::connectionsOpen() const
{
    int open = 0;
    for (const auto &socket : m_sockets)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++open;
    return open;
}

QString SilentServer::playlistIn(const QString &folder) const
{
    const QString path = QDir(folder).filePath(QStringLiteral("silent.m3u"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray text = QStringLiteral("#EXTM3U\n%1\n").arg(url()).toUtf8();
    return file.write(text) == text.size() ? path : QString();
}

ClipServer::ClipServer(const QString &clip, int lifetimeMs, QObject *parent) : QObject(parent)
{
    QFile file(clip);
    // A clip that cannot be read leaves m_clip empty, and answer() then sends a 200 with length 0.
    if (file.open(QIODevice::ReadOnly))
        m_clip = file.readAll();
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            m_sockets << socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
            // m_sockets holds QPointers, so a socket deleted here turns null there and the
            // shutdown loop passes over it.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    m_lifetime.setSingleShot(true);
    connect(&m_lifetime, &QTimer::timeout, this, [this] {
        m_server.close();
        for (const auto &socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
    });
    m_lifetime.start(lifetimeMs);
}

QString ClipServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1/clip.mkv").arg(m_server.serverPort());
}

QString ClipServer::playlistIn(const QString &folder) const
{
    const QString path = QDir(folder).filePath(QStringLiteral("stream.m3u"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    const QByteArray text = QStringLiteral("#EXTM3U\n%1\n").arg(url()).toUtf8();
    return file.write(text) == text.size() ? path : QString();
}

// A request may arrive in pieces, with a readyRead for each: peek leaves them in the socket's
// buffer until the blank line that ends the headers is there.
void ClipServer::answer(QTcpSocket *socket)
{
    // The request whole, then one answer, and the connection ends with it.
    if (!socket->peek(65536).contains("\r\n\r\n"))
        return;
    const QByteArray request = socket->readAll();
    qint64 from = 0;
    // The number starts after the 13 characters of "range: bytes=" and ends at the dash, so
    // "Range: bytes=200-" gives 200. With no digits before the dash it reads as 0.
    for (const QByteArray &line : request.split('\n')) {
        const QByteArray field = line.trimmed();
        if (field.toLower().startsWith("range: bytes="))
            from = field.mid(13, field.indexOf('-') - 13).toLongLong();
    }
    from = std::clamp<qint64>(from, 0, m_clip.size());
    const qint64 size = m_clip.size();
    // For a 1000-byte clip and a start of 200: status 206, length 800, range 200-999/1000.
    QByteArray header = from > 0 ? QByteArray("HTTP/1.1 206 Partial Content\r\n") : QByteArray("HTTP/1.1 200 OK\r\n");
    header += "Content-Type: video/x-matroska\r\nAccept-Ranges: bytes\r\nConnection: close\r\n";
    header += "Content-Length: " + QByteArray::number(size - from) + "\r\n";
    if (from > 0)
        header += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(size - 1) + '/' +
                  QByteArray::number(size) + "\r\n";
    header += "\r\n";
    ++m_served;
    socket->write(header);
    socket->write(m_clip.mid(from));
    // Bytes still waiting to be written are sent before the connection closes.
    socket->disconnectFromHost();
}

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing
