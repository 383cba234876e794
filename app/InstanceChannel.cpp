#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {
const char kAck = 'K';
const int kHeaderBytes = 4;
// Set in the path's length when an activation token follows the path.
const quint32 kTokenFollows = 0x80000000u;
// The longest request: the path and the token with their lengths.
const qint64 kMaxRequestTotal = 2 * kHeaderBytes + qint64(CInstanceChannel::kMaxRequestBytes) +
                                qint64(CInstanceChannel::kMaxTokenBytes);
// Bounds every wait of a starting instance on the running one; it answers at once unless
// it is hung, and then the new start opens the drawing itself.
const int kTimeoutMs = 5000;
// How often a listening instance makes sure it can still be reached.
const int kWatchMs = 2000;
// Longer display names are hashed, to keep the socket path within what a socket takes.
const int kMaxDisplayIdChars = 40;

// path is an absolute, real directory (no link) of this user that no one else may enter.
bool IsPrivateDirectory(const QString& path)
{
    if (!QDir::isAbsolutePath(path)) {
        return false;
    }
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// A Flatpak application id: two or more dot-separated parts of letters, digits, '_' and '-',
// none beginning with a digit; so nothing that climbs out of the folder it names.
bool IsAppId(const QString& id)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$"));
    return id.size() <= 255 && pattern.match(id).hasMatch();
}
} // namespace

CInstanceChannel::CInstanceChannel(QObject* pParent)
    : CInstanceChannel(IsEnabled() ? DefaultSocketName() : QString(), pParent)
{
}

CInstanceChannel::CInstanceChannel(const QString& strSocketName, QObject* pParent)
    : QObject(pParent), m_strSocketName(strSocketName), m_pServer(new QLocalServer(this)),
      m_pWatchTimer(new QTimer(this))
{
    m_pServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_pServer, &QLocalServer::newConnection, this, &CInstanceChannel::OnNewConnection);
    m_pWatchTimer->setInterval(kWatchMs);
    connect(m_pWatchTimer, &QTimer::timeout, this, [this] { EnsureListening(); });
}

CInstanceChannel::~CInstanceChannel() = default;

QString CInstanceChannel::DefaultSocketName()
{
    const QString dir = RuntimeDirectory();
    if (dir.isEmpty()) {
        return QString();
    }
    return dir + QString("/dravek-%1-%2").arg(::getuid()).arg(DisplayId());
}

QString CInstanceChannel::RuntimeDirectory()
{
    // A name in a directory others can write could be taken or answered by another user.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Inside a Flatpak sandbox every instance has a runtime folder of its own, but for
    // app/<id>, which Flatpak shares between all instances of the app (and makes 0700).
    const QString flatpakId = qEnvironmentVariable("FLATPAK_ID");
    if (IsAppId(flatpakId) && QDir::isAbsolutePath(runtime)) {
        const QString shared = QDir::cleanPath(runtime) + "/app/" + flatpakId;
        if (IsPrivateDirectory(shared)) {
            return shared;
        }
    }
    if (IsPrivateDirectory(runtime)) {
        return runtime;
    }
    const QString fallback = QDir::tempPath() + QString("/dravek-%1").arg(::getuid());
    if (QDir::isAbsolutePath(fallback) &&
        ::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST) {
        return QString();
    }
    return IsPrivateDirectory(fallback) ? fallback : QString();
}

QString CInstanceChannel::DisplayId()
{
    QString display = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qEnvironmentVariable("DISPLAY");
        // ":0" and ":0.1" are screens of one display.
        static const QRegularExpression screen(QStringLiteral("^(.*:\\d+)\\.\\d+$"));
        const QRegularExpressionMatch match = screen.match(display);
        if (match.hasMatch()) {
            display = match.captured(1);
        }
    }
    if (display.isEmpty()) {
        return QStringLiteral("nodisplay");
    }
    QString id;
    for (const QChar c : display) {
        const bool bPlain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                            (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        id += bPlain ? c : QChar('_');
    }
    if (id.size() > kMaxDisplayIdChars) {
        // Two long names must not meet because they share a beginning.
        const QByteArray hash =
            QCryptographicHash::hash(display.toUtf8(), QCryptographicHash::Sha256);
        id = id.left(kMaxDisplayIdChars - 17) + "-" + QString::fromLatin1(hash.toHex().left(16));
    }
    return id;
}

bool CInstanceChannel::IsEnabled()
{
    return !qEnvironmentVariableIsSet("DRAVEK_NO_SINGLE_INSTANCE");
}

bool CInstanceChannel::SendOpenRequest(const QString& absolutePath)
{
    return SendOpenRequestWithToken(absolutePath, QString());
}

bool CInstanceChannel::SendOpenRequestWithToken(const QString& absolutePath,
                                                const QString& activationToken)
{
    if (!IsEnabled()) {
        return false;
    }
    return SendOpenRequest(absolutePath, DefaultSocketName(), activationToken);
}

bool CInstanceChannel::SendOpenRequest(const QString& absolutePath, const QString& strSocketName,
                                       const QString& activationToken)
{
    const QByteArray request = EncodeRequest(absolutePath, activationToken);
    if (strSocketName.isEmpty() || request.isEmpty()) {
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(strSocketName);
    if (!socket.waitForConnected(kTimeoutMs)) {
        return false;
    }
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

QString CInstanceChannel::StartupActivationToken(bool bX11)
{
    return ChooseActivationToken(qEnvironmentVariable("XDG_ACTIVATION_TOKEN"),
                                 qEnvironmentVariable("DESKTOP_STARTUP_ID"), bX11);
}

QString CInstanceChannel::ChooseActivationToken(const QString& waylandToken, const QString& x11Id,
                                                bool bX11)
{
    // The one for the window system this start shows on, which the running instance shares.
    const QString& first = bX11 ? x11Id : waylandToken;
    const QString& second = bX11 ? waylandToken : x11Id;
    return IsValidToken(first) ? first : IsValidToken(second) ? second : QString();
}

void CInstanceChannel::ForgetStartupActivationToken()
{
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

bool CInstanceChannel::IsValidToken(const QString& token)
{
    if (token.isEmpty() || quint32(token.size()) > kMaxTokenBytes) {
        return false;
    }
    return std::all_of(token.begin(), token.end(),
                       [](QChar c) { return c.unicode() > 0x20 && c.unicode() < 0x7F; });
}

QByteArray CInstanceChannel::EncodeRequest(const QString& absolutePath,
                                           const QString& activationToken)
{
    const QByteArray path = absolutePath.toUtf8();
    if (path.isEmpty() || quint32(path.size()) > kMaxRequestBytes) {
        return QByteArray();
    }
    const bool bToken = IsValidToken(activationToken);
    QByteArray request(kHeaderBytes, '\0');
    qToBigEndian(quint32(path.size()) | (bToken ? kTokenFollows : 0u), request.data());
    request += path;
    if (bToken) {
        const QByteArray token = activationToken.toLatin1();
        QByteArray header(kHeaderBytes, '\0');
        qToBigEndian(quint32(token.size()), header.data());
        request += header + token;
    }
    return request;
}

CInstanceChannel::Decoded CInstanceChannel::DecodeRequest(const QByteArray& bytes, QString* pPath,
                                                          QString* pToken)
{
    if (bytes.size() < kHeaderBytes) {
        return Decoded::Incomplete;
    }
    const quint32 nHeader = qFromBigEndian<quint32>(bytes.constData());
    const bool bToken = (nHeader & kTokenFollows) != 0;
    const quint32 nPathLength = nHeader & ~kTokenFollows;
    if (nPathLength == 0 || nPathLength > kMaxRequestBytes) {
        return Decoded::Malformed;
    }
    const qint64 nPathEnd = kHeaderBytes + qint64(nPathLength);
    qint64 nTotal = nPathEnd;
    if (bToken) {
        if (bytes.size() < nPathEnd + kHeaderBytes) {
            return Decoded::Incomplete;
        }
        const quint32 nTokenLength = qFromBigEndian<quint32>(bytes.constData() + nPathEnd);
        if (nTokenLength == 0 || nTokenLength > kMaxTokenBytes) {
            return Decoded::Malformed;
        }
        nTotal = nPathEnd + kHeaderBytes + qint64(nTokenLength);
    }
    if (bytes.size() < nTotal) {
        return Decoded::Incomplete;
    }
    if (bytes.size() > nTotal) {
        return Decoded::Malformed;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(bytes.mid(kHeaderBytes, nPathLength));
    if (decoder.hasError() || path.contains(QChar(0)) || !QDir::isAbsolutePath(path)) {
        return Decoded::Malformed;
    }
    QString token;
    if (bToken) {
        token = QString::fromLatin1(bytes.mid(nPathEnd + kHeaderBytes));
        if (!IsValidToken(token)) {
            return Decoded::Malformed;
        }
    }
    *pPath = path;
    *pToken = token;
    return Decoded::Complete;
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
    if (!m_pServer->listen(m_strSocketName)) {
        return false;
    }
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(m_pServer->fullServerName()).constData(), &st) == 0) {
        m_nSocketDevice = quint64(st.st_dev);
        m_nSocketInode = quint64(st.st_ino);
    }
    m_pWatchTimer->start();
    return true;
}

bool CInstanceChannel::IsOwnSocketFile() const
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(m_pServer->fullServerName()).constData(), &st) == 0 &&
           S_ISSOCK(st.st_mode) && quint64(st.st_dev) == m_nSocketDevice &&
           quint64(st.st_ino) == m_nSocketInode;
}

bool CInstanceChannel::EnsureListening()
{
    if (m_strSocketName.isEmpty()) {
        return false;
    }
    if (m_pServer->isListening()) {
        if (IsOwnSocketFile()) {
            return true;
        }
        // Closing removes whatever file has the name: one made since belongs to another
        // instance, which now takes the requests.
        struct stat st
        {
        };
        if (::lstat(QFile::encodeName(m_pServer->fullServerName()).constData(), &st) == 0) {
            return false;
        }
        m_pServer->close();
    }
    return Listen();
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
        if (m_nClients >= kMaxPendingClients) {
            pSocket->abort();
            pSocket->deleteLater();
            continue;
        }
        ++m_nClients;
        connect(pSocket, &QObject::destroyed, this, [this] { --m_nClients; });
        // A client that keeps its connection without finishing its request is dropped.
        QTimer::singleShot(m_nClientTimeoutMs, pSocket, [pSocket] {
            pSocket->abort();
            pSocket->deleteLater();
        });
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
    const QByteArray bytes = pSocket->peek(kMaxRequestTotal + 1);
    QString path;
    QString token;
    switch (DecodeRequest(bytes, &path, &token)) {
    case Decoded::Incomplete:
        return;
    case Decoded::Malformed:
        reject();
        return;
    case Decoded::Complete:
        break;
    }
    pSocket->readAll();
    pSocket->putChar(kAck);
    pSocket->flush();
    pSocket->disconnectFromServer();
    emit openRequested(path, token);
}
