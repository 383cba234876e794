#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "InstanceChannel.h"
#include "QtTranslations.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {
const char kUsage[] = "usage: dravek [drawing.dvk]\n"
                      "       dravek --help | --version\n"
                      "\n"
                      "Opens the drawing, or a new one; when an editor of yours already runs on\n"
                      "this display, the drawing is handed to it.\n";

// Answered before Qt starts: QApplication needs a display and aborts without one, and
// neither answer needs a window.
int AnswerInfoOption(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("dravek " DRAVEK_VERSION "\n", stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }
    return -1;
}
} // namespace

int main(int argc, char* argv[])
{
    if (const int nExit = AnswerInfoOption(argc, argv); nExit >= 0) {
        return std::fflush(stdout) == 0 ? nExit : 1;
    }
    std::signal(SIGXFSZ, SIG_IGN); // a size limit fails a save as a full disk does
    // Taken before Qt's X11 connection takes its start-up id for a window of ours.
    const QString waylandToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString x11Id = qEnvironmentVariable("DESKTOP_STARTUP_ID");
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
    // The running instance's window comes forward with this start's token; the token is
    // then spent. When no instance takes the drawing, it is left for our own window.
    const QString activationToken = CInstanceChannel::ChooseActivationToken(
        waylandToken, x11Id, QGuiApplication::platformName() == QLatin1String("xcb"));
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        const QString path = CDRAVEKApp::PathForRunningInstance(cmdInfo.m_strFileName);
        if (!path.isEmpty() && CInstanceChannel::SendOpenRequestWithToken(path, activationToken)) {
            CInstanceChannel::ForgetStartupActivationToken();
            return 0;
        }
    }

    if (!theApp.InitInstance()) {
        return 1;
    }
    return application.exec();
}
