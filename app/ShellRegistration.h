#pragma once
#include <QByteArray>
#include <QString>

#include <optional>

// Makes the drawing file type known to the user's desktop: a shared-mime-info package
// for *.dvk, a .desktop entry that opens drawings with the running executable, and the
// program and file type icons, all under $XDG_DATA_HOME. Files already up to date are
// left alone, so a normal start writes nothing and runs nothing.
class CShellRegistration
{
public:
    static constexpr const char* kMimeType = "application/x-dravek";

    // Registers for the current user at start-up. Skipped when DRAVEK_NO_SHELL_REGISTRATION
    // is set. FALSE when skipped or when anything could not be written; nothing is reported,
    // the program works the same without it.
    static bool RegisterShellFileTypes();

    // The shared-mime-info package of the drawing file type.
    static QByteArray MimeTypeXml();
    // The .desktop entry whose Exec key is strExec, already in the entry's own syntax.
    static QByteArray DesktopEntry(const QString& strExec);
    // strProgram as one argument of an Exec key; none when it holds a control character,
    // which an Exec key cannot carry.
    static std::optional<QString> QuoteExecArgument(const QString& strProgram);
};
