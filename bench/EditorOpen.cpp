// Opens a drawing through the editor's own open (what File Open and the command line run)
// in an offscreen window, and reports how long it took, what the process held before and
// after, and its peak: bench_EditorOpen IN.dvk.
#include "DRAVEKApp.h"
#include "DRAVEKDoc.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {
// What the editor shows in a message box is printed instead; nothing is registered.
class CBenchApp : public CDRAVEKApp
{
public:
    int DoMessageBox(const QString& text, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        return IDOK;
    }

protected:
    void EnableShellOpen() override {}
    void RegisterShellFileTypes() override {}
};

// Resident memory now, in megabytes.
double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double PeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IN.dvk\n", argv[0]);
        return 2;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The recent-file list the open adds to is kept apart from the user's.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    CBenchApp app;
    app.m_argv = QStringList{"dravek"};
    if (!app.InitInstance()) {
        return 1;
    }
    const double before = ResidentMb();
    const auto start = std::chrono::steady_clock::now();
    BOOL opened = FALSE;
    app.RunReplacementNow([&](const CDRAVEKApp::CTurn& turn) {
        opened = app.OnOpenDocument(turn, QString::fromLocal8Bit(argv[1]));
    });
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!opened) {
        return 1;
    }
    const double after = ResidentMb();
    const double peak = PeakMb();
    std::printf("objects %d open_ms %.1f rss_before_mb %.1f rss_open_mb %.1f peak_rss_mb %.1f "
                "peak_over_held %.3f\n",
                app.GetDocument()->GetObjectCount(), took.count() * 1000.0, before, after, peak,
                peak / after);
    return 0;
}
