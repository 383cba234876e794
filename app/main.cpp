#include "CommandLineInfo.h"
#include "DRAVEKApp.h"
#include "Exception.h"
#include "InstanceChannel.h"
#include "QtTranslations.h"

#include <QApplication>
#include <QFileInfo>
#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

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

constexpr int kPoolStartMs = 2000;
constexpr int kPoolThreads = 4;
constexpr uint kPoolStackBytes = 1024 * 1024;

// Qt paints large areas (ours and its own widgets') through its global thread pool and waits
// for the pieces. A pool thread that cannot be started later, when memory runs short, never
// runs its piece and the window would hang; so the pool's threads are started now, while
// there is memory, and kept. The wait is bounded: a start already short of memory goes on.
void KeepPaintThreadsStarted()
{
    QThreadPool* pPool = QThreadPool::globalInstance();
    pPool->setExpiryTimeout(-1);
    // A few, on small stacks: they only fill and blend rows of the window's pixels.
    pPool->setMaxThreadCount(std::min(pPool->maxThreadCount(), kPoolThreads));
    pPool->setStackSize(kPoolStackBytes);
    const int nThreads = pPool->maxThreadCount();
    // Shared with the tasks, which may outlive this function when a thread starts late.
    auto pStarted = std::make_shared<QSemaphore>();
    auto pRelease = std::make_shared<QSemaphore>();
    for (int i = 0; i < nThreads; ++i) {
        // Each holds its thread until all have one, so that none is reused for the next.
        pPool->start([pStarted, pRelease] {
            pStarted->release();
            pRelease->acquire();
        });
    }
    pStarted->tryAcquire(nThreads, kPoolStartMs);
    pRelease->release(nThreads);
}

int Run(int argc, char* argv[])
{
    if (const int nExit = AnswerInfoOption(argc, argv); nExit >= 0) {
        return std::fflush(stdout) == 0 ? nExit : 1;
    }
    std::signal(SIGXFSZ, SIG_IGN); // a size limit fails a save as a full disk does
    // Taken before Qt's X11 connection takes its start-up id for a window of ours.
    const QString waylandToken = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    const QString x11Id = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    QApplication application(argc, argv);
    KeepPaintThreadsStarted();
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
} // namespace

int main(int argc, char* argv[])
{
    // A failure before the event loop runs (no memory for the window or the first drawing)
    // ends the start with a word, rather than by an exception leaving main, which aborts.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("dravek: out of memory\n", stderr);
    } catch (const CMemoryException&) {
        std::fputs("dravek: out of memory\n", stderr);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dravek: %s\n", e.what());
    }
    return 1;
}
