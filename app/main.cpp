#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "InstanceChannel.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace {
// The name a running instance is given for path, empty when there is none. A name under
// /dev or /proc (standard input, a process substitution's /dev/fd/N) means something else
// in another process: it is handed over as the regular file it leads to, or not at all,
// and this process then opens it, or tells why it cannot.
QString PathToHandOver(const QString& path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    if (!absolute.startsWith("/dev/") && !absolute.startsWith("/proc/")) {
        return absolute;
    }
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || !QFileInfo(target).isFile() || target.startsWith("/dev/") ||
        target.startsWith("/proc/")) {
        return QString();
    }
    return target;
}
} // namespace

int main(int argc, char* argv[])
{
    std::signal(SIGXFSZ, SIG_IGN); // a size limit fails a save as a full disk does
    QApplication application(argc, argv);
    QGuiApplication::setDesktopFileName("org.dravek.Dravek");
    CQtTranslations::Install();
    CDRAVEKApp theApp;

    // A start that carries a print verb, or that only hands its drawing to a running
    // instance, ends here without a window.
    CCommandLineInfo cmdInfo;
    cmdInfo.ParseCommandLine(theApp.m_argv);
    if (cmdInfo.IsPrintCommand()) {
        std::fputs("dravek: printing is not supported\n", stderr);
        return 1;
    }
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        const QString path = PathToHandOver(cmdInfo.m_strFileName);
        if (!path.isEmpty() && CInstanceChannel::SendOpenRequest(path)) {
            return 0;
        }
    }

    if (!theApp.InitInstance()) {
        return 1;
    }
    return application.exec();
}
