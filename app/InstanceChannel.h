#pragma once
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QTimer;

// The running instance's door for "open this drawing" requests from later starts.
//
// A request is one connection carrying a 32-bit big-endian length and that many bytes of
// UTF-8: the drawing's absolute path. When the length's top bit is set, the path is
// followed by the starting program's activation token, with a length of its own: what the
// desktop handed that start so that a window may come forward for it. The token is a short
// run of printable ASCII; it is only ever given back to the window system. The instance
// answers one acknowledgement byte and closes. The socket lives in the user's private runtime
// directory and only the user may connect, so no one else can hand the program a file or receive
// the user's paths. Its name carries the user and the display, so that a start on another display
// gets a window of its own there.
//
// A client that has not sent its whole request in a few seconds is dropped, and only a
// few are served at once, so idle connections cannot use up the descriptors. If the
// server stops (Qt closes it when accepting fails) or its socket goes, it listens again.
class CInstanceChannel : public QObject
{
    Q_OBJECT

public:
    // Longest path accepted, in bytes of UTF-8.
    static constexpr quint32 kMaxRequestBytes = 64 * 1024;
    // Longest activation token accepted, in bytes.
    static constexpr quint32 kMaxTokenBytes = 512;
    // Clients served at once; more are hung up on at once.
    static constexpr int kMaxPendingClients = 16;
    // How long a client may take to send its request.
    static constexpr int kClientTimeoutMs = 3000;

    explicit CInstanceChannel(QObject* pParent = nullptr);
    // strSocketName: the socket's name or absolute path, for tests.
    CInstanceChannel(const QString& strSocketName, QObject* pParent);
    ~CInstanceChannel() override;

    // "dravek-<uid>-<display>" in RuntimeDirectory(); empty when there is none to use.
    static QString DefaultSocketName();
    // Inside Flatpak (FLATPAK_ID set to an application id) "$XDG_RUNTIME_DIR/app/$FLATPAK_ID",
    // the one runtime folder all instances of the app share, when it is such a directory as
    // below; else XDG_RUNTIME_DIR when it is an absolute path to a real directory of the
    // user's, closed to everyone else; otherwise "dravek-<uid>" in the temporary directory,
    // made so, and empty when that exists and is not such a directory.
    static QString RuntimeDirectory();
    // The display or session the program shows on: WAYLAND_DISPLAY, else DISPLAY without
    // its screen number, else "nodisplay"; only letters, digits, '.', '_' and '-'.
    static QString DisplayId();
    // FALSE when DRAVEK_NO_SINGLE_INSTANCE is set.
    static bool IsEnabled();

    // Hands the drawing to a running instance, with activationToken when it is a valid
    // token (anything else is left out). TRUE when one acknowledged it; the caller then ends
    // without opening anything.
    static bool SendOpenRequest(const QString& absolutePath);
    static bool SendOpenRequestWithToken(const QString& absolutePath,
                                         const QString& activationToken);
    static bool SendOpenRequest(const QString& absolutePath, const QString& strSocketName,
                                const QString& activationToken = QString());

    // The activation token the desktop gave this start: XDG_ACTIVATION_TOKEN (Wayland), else
    // DESKTOP_STARTUP_ID (X11), the X11 one first when bX11; empty when there is none or it
    // is no valid token. Read them before the QApplication exists, which takes the X11 one
    // for its own window.
    static QString StartupActivationToken(bool bX11 = false);
    static QString ChooseActivationToken(const QString& waylandToken, const QString& x11Id,
                                         bool bX11);
    // Unsets both variables: a token handed over is spent, and nothing started from here
    // may use it again.
    static void ForgetStartupActivationToken();
    // Up to kMaxTokenBytes of printable ASCII, no space.
    static bool IsValidToken(const QString& token);

    // The bytes of a request; empty when path cannot be sent. An invalid token is left out.
    static QByteArray EncodeRequest(const QString& absolutePath, const QString& activationToken);
    enum class Decoded
    {
        Incomplete, // a well-formed beginning: more bytes are to come
        Malformed,
        Complete,
    };
    // Reads one request from all the bytes received so far; path and token are set when
    // Complete. Bytes after the request make it Malformed.
    static Decoded DecodeRequest(const QByteArray& bytes, QString* pPath, QString* pToken);

    // Starts accepting requests. A socket left behind by an instance that died is replaced;
    // FALSE when disabled, when another instance is listening, or on any other failure.
    bool Listen();
    bool IsListening() const;
    const QString& GetSocketName() const { return m_strSocketName; }
    // Listens again when the server has stopped or its socket file is gone; leaves a socket
    // that another instance now answers on alone. Runs every few seconds once listening.
    bool EnsureListening();
    // For tests: how long a client may take, in place of kClientTimeoutMs.
    void SetClientTimeout(int nMs) { m_nClientTimeoutMs = nMs; }
    int GetClientCount() const { return m_nClients; }

signals:
    // A well-formed request arrived; absolutePath is absolute, activationToken empty or a
    // valid token.
    void openRequested(const QString& absolutePath, const QString& activationToken);

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* pSocket);
    static bool IsAnswering(const QString& strSocketName);
    // The socket file at our name is the one this server made.
    bool IsOwnSocketFile() const;

    QString m_strSocketName;
    QLocalServer* m_pServer;
    QTimer* m_pWatchTimer;
    int m_nClients = 0;
    int m_nClientTimeoutMs = kClientTimeoutMs;
    // The device and inode of the socket file made by the last listen.
    quint64 m_nSocketDevice = 0;
    quint64 m_nSocketInode = 0;
};
