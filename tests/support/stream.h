#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace testing {

// A TCP server on 127.0.0.1 that takes every connection and never says a word: a stream that never
// answers. It shuts itself after lifetimeMs so that nothing outlives the test.
class SilentServer final : public QObject {
    Q_OBJECT

public:
    explicit SilentServer(int lifetimeMs, QObject *parent = nullptr);
    quint16 port() const { return m_server.serverPort(); }
    // An address of a clip on it.
    QString url() const;
    int connectionsTaken() const { return m_taken; }
    // Connections still open from the other end.
    int connectionsOpen() const;
    // Writes silent.m3u into the folder, a playlist of one clip on this server, and returns its
    // path; empty when it could not be written.
    QString playlistIn(const QString &folder) const;

private:
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
    QTimer m_lifetime;
    int m_taken = 0;
};

// A web server on 127.0.0.1 that serves one clip, as a stream from the web is served: the whole
// file, or from a byte on (a "Range" asked for). It shuts itself after lifetimeMs.
class ClipServer final : public QObject {
    Q_OBJECT

public:
    ClipServer(const QString &clip, int lifetimeMs, QObject *parent = nullptr);
    // The clip's address on it.
    QString url() const;
    int requestsServed() const { return m_served; }
    // Writes stream.m3u into the folder, a playlist of the clip on this server, and returns its
    // path; empty when it could not be written.
    QString playlistIn(const QString &folder) const;

private:
    void answer(QTcpSocket *socket);

    QTcpServer m_server;
    QByteArray m_clip;
    QList<QPointer<QTcpSocket>> m_sockets;
    QTimer m_lifetime;
    int m_served = 0;
};

// A port on 127.0.0.1 with nothing listening: connecting to it is refused.
quint16 refusedPort();

} // namespace testing
