#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "InstanceChannel.h"
#include "QtTranslations.h"

#include <QApplication>

#include <csignal>
#include <cstdio>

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
        const QString path = CDRAVEKApp::PathForRunningInstance(cmdInfo.m_strFileName);
        if (!path.isEmpty() && CInstanceChannel::SendOpenRequest(path)) {
            return 0;
        }
    }

    if (!theApp.InitInstance()) {
        return 1;
    }
    return application.exec();
}
