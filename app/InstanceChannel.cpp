#include "InstanceChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtEndian>

#include <unistd.h>

namespace {
const char kAck = 'K';
const int kHeaderBytes = 4;
// Bounds every wait of a starting instance on the running one; it answers at once unless
// it is hung, and then the new start opens the drawing itself.
const int kTimeoutMs = 5000;
} // namespace

CInstanceChannel::CInstanceChannel(QObject* pParent)
    : CInstanceChannel(IsEnabled() ? DefaultSocketName() : QString(), pParent)
{
}

CInstanceChannel::CInstanceChannel(const QString& strSocketName, QObject* pParent)
    : QObject(pParent), m_strSocketName(strSocketName), m_pServer(new QLocalServer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
}

CInstanceChannel::~CInstanceChannel() = default;

QString CInstanceChannel::DefaultSocketName()
{
    // Qt makes sure the runtime directory belongs to the user and is closed to everyone
    // else; a name in /tmp could be taken or answered by another user.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        return QString();
    }
    return runtime + QString("/dravek-%1").arg(::getuid());
}

bool CInstanceChannel::IsEnabled()
{
    return !qEnvironmentVariableIsSet("DRAVEK_NO_SINGLE_INSTANCE");
}

bool CInstanceChannel::SendOpenRequest(const QString& absolutePath)
{
    if (!IsEnabled()) {
        return false;
    }
    return SendOpenRequest(absolutePath, DefaultSocketName());
}

bool CInstanceChannel::SendOpenRequest(const QString& absolutePath, const QString& strSocketName)
{
    const QByteArray payload = absolutePath.toUtf8();
    if (strSocketName.isEmpty() || payload.isEmpty() ||
        quint32(payload.size()) > kMaxRequestBytes) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(strSocketName);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return false;
    }
    QByteArray request(kHeaderBytes, '\0');
    qToBigEndian(quint32(payload.size()), request.data());
    request += payload;
    if (socket.write(request) != request.size()) {
        return false;
    }
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kTimeoutMs)) {
            return false;
        }
    }
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(kTimeoutMs)) {
        return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAck;
}

bool CInstanceChannel::Listen()
{
    if (m_strSocketName.isEmpty()) {
        return false;
    }
    if (m_pServer->isListening()) {
        return true;
    }
    // Two instances starting together must not both decide the socket is stale and
    // remove each other's.
    QLockFile lock(m_strSocketName + ".lock");
    if (!lock.tryLock(kTimeoutMs)) {
        return false;
    }
    // Asked first: listening with access options renames the new socket over any old one,
    // so a running instance would silently lose its name.
    if (IsAnswering(m_strSocketName)) {
        return false;
    }
    // Left behind by an instance that ended without closing it.
    QLocalServer::removeServer(m_strSocketName);
    return m_pServer->listen(m_strSocketName);
}

bool CInstanceChannel::IsListening() const
{
    return m_pServer->isListening();
}

bool CInstanceChannel::IsAnswering(const QString& strSocketName)
{
    QLocalSocket probe;
    probe.connectToServer(strSocketName);
    return probe.waitForConnected(kTimeoutMs);
}

void CInstanceChannel::OnNewConnection()
{
    while (QLocalSocket* pSocket = m_pServer->nextPendingConnection()) {
        connect(pSocket, &QLocalSocket::disconnected, pSocket, &QObject::deleteLater);
        connect(pSocket, &QLocalSocket::readyRead, this, [this, pSocket] { OnReadyRead(pSocket); });
        if (pSocket->bytesAvailable() > 0) {
            OnReadyRead(pSocket);
        }
    }
}

void CInstanceChannel::OnReadyRead(QLocalSocket* pSocket)
{
    if (pSocket->state() != QLocalSocket::ConnectedState) {
        return;
    }
    const auto reject = [pSocket] {
        pSocket->abort();
        pSocket->deleteLater();
    };
    // Nothing is taken out of the socket until the whole request is there, so it never
    // buffers more than one request and a little.
    if (pSocket->bytesAvailable() < kHeaderBytes) {
        return;
    }
    char header[kHeaderBytes];
    if (pSocket->peek(header, kHeaderBytes) != kHeaderBytes) {
        reject();
        return;
    }
    const quint32 nLength = qFromBigEndian<quint32>(header);
    if (nLength == 0 || nLength > kMaxRequestBytes) {
        reject();
        return;
    }
    const qint64 nTotal = kHeaderBytes + qint64(nLength);
    if (pSocket->bytesAvailable() < nTotal) {
        return;
    }
    if (pSocket->bytesAvailable() > nTotal) {
        reject();
        return;
    }
    const QByteArray payload = pSocket->readAll().mid(kHeaderBytes);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(payload);
    if (decoder.hasError() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        reject();
        return;
    }
    pSocket->putChar(kAck);
    pSocket->flush();
    pSocket->disconnectFromServer();
    emit openRequested(path);
}
