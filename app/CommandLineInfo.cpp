#include "CommandLineInfo.h"

void CCommandLineInfo::ParseCommandLine(const QStringList& args)
{
    m_nShellCommand = FileNew;
    m_strFileName.clear();
    m_strPrinterName.clear();
    m_strDriverName.clear();
    m_strPortName.clear();
    // Qt has already taken its own options out. Only the two print flags are flags: any
    // other word, even one that starts with a slash, is a path.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        if (arg.compare("/p", Qt::CaseInsensitive) == 0) {
            m_nShellCommand = FilePrint;
        } else if (arg.compare("/pt", Qt::CaseInsensitive) == 0) {
            m_nShellCommand = FilePrintTo;
        } else {
            ParseParam(arg);
        }
    }
    if (m_nShellCommand == FileNew && !m_strFileName.isEmpty()) {
        m_nShellCommand = FileOpen;
    }
}

void CCommandLineInfo::ParseParam(const QString& param)
{
    // The first word names the drawing; /pt takes the next three as the printer; the rest
    // is ignored.
    if (param.isEmpty()) {
        return;
    }
    if (m_strFileName.isEmpty()) {
        m_strFileName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPrinterName.isEmpty()) {
        m_strPrinterName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strDriverName.isEmpty()) {
        m_strDriverName = param;
    } else if (m_nShellCommand == FilePrintTo && m_strPortName.isEmpty()) {
        m_strPortName = param;
    }
}
