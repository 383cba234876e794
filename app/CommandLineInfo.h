#pragma once
#include <QString>
#include <QStringList>

// What the command line asks for at start-up: a new drawing, the drawing it names, or one
// of the shell's print verbs, "/p FILE" and "/pt FILE PRINTER DRIVER PORT".
class CCommandLineInfo
{
public:
    enum ShellCommand
    {
        FileNew,
        FileOpen,
        FilePrint,
        FilePrintTo,
    };

    // args as QCoreApplication::arguments() gives them, the program first.
    void ParseCommandLine(const QStringList& args);
    bool IsPrintCommand() const
    {
        return m_nShellCommand == FilePrint || m_nShellCommand == FilePrintTo;
    }

    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
    // Only /pt names them.
    QString m_strPrinterName;
    QString m_strDriverName;
    QString m_strPortName;

private:
    void ParseParam(const QString& param);
};
