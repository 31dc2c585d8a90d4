#include "stream.h"

#include <QDir>
#include <QFile>

namespace testing {

SilentServer::SilentServer(int lifetimeMs, QObject *parent) : QObject(parent)
{
    m_server.listen(QHostAddress::LocalHost);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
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

quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace testing
