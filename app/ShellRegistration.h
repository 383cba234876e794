#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

#include <QStringList>

// Makes the drawing file type known to the user's desktop: a shared-mime-info package
// for *.dvk, a .desktop entry that opens drawings with the running executable, and the
// program and file type icons, all under $XDG_DATA_HOME. Files already up to date are
// left alone, so a normal start writes nothing and runs nothing.
//
// When the program is installed (its desktop entry is in a system data directory) none
// of this is done for the user: the per-user copies an earlier start wrote would shadow
// the installed files and outlive an uninstall, so they are removed instead. A Flatpak is
// such an install: its entry is in /app/share, and Flatpak exports the files itself.
// Every name begins with the application id, as the installed ones do; what earlier
// versions wrote under other names is removed.
//
// Files are replaced by renaming a new file over them, never written through: a link put
// in their place is replaced, and what it pointed to is left alone. The desktop cache
// tools run in the background and are killed when they take too long.
class CShellRegistration
{
public:
    static constexpr const char* kMimeType = "application/x-dravek";
    // The key that marks a desktop entry as one this program wrote for the user.
    static constexpr const char* kPerUserKey = "X-DRAVEK-Per-User";
    // How long a cache tool may run.
    static constexpr int kHelperTimeoutMs = 5000;

    // Registers for the current user at start-up, or removes what it registered before
    // when the program is installed. Skipped when DRAVEK_NO_SHELL_REGISTRATION is set.
    // FALSE when skipped or when anything could not be written or removed; nothing is
    // reported, the program works the same without it. Returns without waiting for the
    // cache tools.
    static bool RegisterShellFileTypes();
    // Cache tools started and not finished yet.
    static int GetRunningHelperCount();

    // $XDG_DATA_HOME when absolute (a relative one is invalid and ignored), else
    // ~/.local/share; empty without a home.
    static QString DataHome();
    // The absolute entries of $XDG_DATA_DIRS, or /usr/local/share and /usr/share.
    static QStringList DataDirs();
    // The installed desktop entry in DataDirs(), or empty when there is none.
    static QString InstalledDesktopEntry();
    // The desktop entry's file name.
    static QString DesktopFileName();

    // The shared-mime-info package of the drawing file type.
    static QByteArray MimeTypeXml();
    // The .desktop entry whose Exec key is strExec, already in the entry's own syntax.
    static QByteArray DesktopEntry(const QString& strExec);
    // strProgram as one argument of an Exec key; none when it holds a control character,
    // which an Exec key cannot carry.
    static std::optional<QString> QuoteExecArgument(const QString& strProgram);
};
