#include "FileProgress.h"

#include "DialogFlags.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>

#include <algorithm>

namespace {
std::chrono::milliseconds g_delay{500};
// How often the dialog is repainted and events let through: smooth to the eye, and few
// enough that a long load spends next to nothing on them.
constexpr std::chrono::milliseconds kEventInterval{50};
// The bar's resolution: finer would not show and could overflow an int for large files.
constexpr int kBarSteps = 1000;
} // namespace

CFileProgress::CFileProgress(QWidget* pParent, Action action, const QString& path,
                             std::function<std::uint64_t()> total)
    : m_pParent(pParent), m_action(action), m_strPath(path), m_total(std::move(total)),
      m_start(std::chrono::steady_clock::now())
{
}

CFileProgress::~CFileProgress()
{
    if (m_bCursorSet) {
        QGuiApplication::restoreOverrideCursor();
    }
    // The dialog goes before the loop ends: work that waited for it may then replace the
    // drawing.
    m_pDialog.reset();
    m_pShown.reset();
}

void CFileProgress::SetDelay(std::chrono::milliseconds delay)
{
    g_delay = delay;
}

std::chrono::milliseconds CFileProgress::GetDelay()
{
    return g_delay;
}

void CFileProgress::Step(std::uint64_t nDone)
{
    // Once cancelled, whatever still writes on the way out (an archive flushing as it is
    // destroyed) is stopped at once, without running the event loop again.
    if (m_bCancelled) {
        throw CCancelled();
    }
    const auto now = std::chrono::steady_clock::now();
    if (!m_pDialog) {
        if (now - m_start < g_delay) {
            return;
        }
        Show();
    } else if (now - m_lastEvents < kEventInterval) {
        return;
    }
    m_lastEvents = now;
    const std::uint64_t nTotal = std::max<std::uint64_t>(m_nTotal, 1);
    int nValue = int(double(std::min(nDone, nTotal)) / double(nTotal) * kBarSteps);
    // A save's total is an estimate, and the file is still to be synced after its last
    // byte: its bar stops just short of the end.
    if (m_action == saving) {
        nValue = std::min(nValue, kBarSteps - 1);
    }
    m_pDialog->setValue(nValue);
    m_pShown->LetEventsThrough();
    if (m_pDialog->wasCanceled()) {
        m_bCancelled = true;
        throw CCancelled();
    }
}

void CFileProgress::Show()
{
    m_nTotal = m_total ? m_total() : 0;
    m_pDialog = std::make_unique<QProgressDialog>(m_pParent, kFixedDialogFlags);
    m_pDialog->setWindowTitle(QCoreApplication::applicationName());
    m_pDialog->setWindowModality(Qt::WindowModal);
    // A file's name is shown as it is, never as markup.
    auto* pLabel = new QLabel(m_pDialog.get());
    pLabel->setTextFormat(Qt::PlainText);
    m_pDialog->setLabel(pLabel);
    const QString name = QFileInfo(m_strPath).fileName();
    m_pDialog->setLabelText(m_action == opening ? tr("Opening %1…").arg(name)
                                                : tr("Saving %1…").arg(name));
    // The dialog is shown and closed here, not by the values it is given.
    m_pDialog->setAutoReset(false);
    m_pDialog->setAutoClose(false);
    m_pDialog->setMinimumDuration(0);
    m_pDialog->setRange(0, kBarSteps);
    m_pDialog->setValue(0);
    m_pShown = std::make_unique<CModalRunner::CShown>(*m_pDialog);
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    m_bCursorSet = true;
}
