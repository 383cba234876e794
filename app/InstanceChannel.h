#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The running instance's door for "open this drawing" requests from later starts.
//
// A request is one connection carrying a 32-bit big-endian length and that many bytes of
// UTF-8: the drawing's absolute path. The instance answers one acknowledgement byte and
// closes. The socket lives in the user's private runtime directory and only the user may
// connect, so no one else can hand the program a file or receive the user's paths.
class CInstanceChannel : public QObject
{
    Q_OBJECT

public:
    // Longest path accepted, in bytes of UTF-8.
    static constexpr quint32 kMaxRequestBytes = 64 * 1024;

    explicit CInstanceChannel(QObject* pParent = nullptr);
    // strSocketName: the socket's name or absolute path, for tests.
    CInstanceChannel(const QString& strSocketName, QObject* pParent);
    ~CInstanceChannel() override;

    // "dravek-<uid>" in the user's runtime directory; empty when there is none to use.
    static QString DefaultSocketName();
    // FALSE when DRAVEK_NO_SINGLE_INSTANCE is set.
    static bool IsEnabled();

    // Hands the drawing to a running instance. TRUE when one acknowledged it; the caller
    // then ends without opening anything.
    static bool SendOpenRequest(const QString& absolutePath);
    static bool SendOpenRequest(const QString& absolutePath, const QString& strSocketName);

    // Starts accepting requests. A socket left behind by an instance that died is replaced;
    // FALSE when disabled, when another instance is listening, or on any other failure.
    bool Listen();
    bool IsListening() const;
    const QString& GetSocketName() const { return m_strSocketName; }

signals:
    // A well-formed request arrived; absolutePath is absolute.
    void openRequested(const QString& absolutePath);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* pSocket);
    static bool IsAnswering(const QString& strSocketName);

    QString m_strSocketName;
    QLocalServer* m_pServer;
};
