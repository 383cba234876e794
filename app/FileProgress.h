#pragma once
#include "ModalRunner.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

// How far a long read or write of a drawing has got. Work that ends within the delay shows
// nothing; after it, a window-modal dialog over the main window names the file and fills a
// bar, and steps let events through a few times a second. That makes it one of our modal
// loops: requests that would replace the drawing wait until it closes, and the window takes
// no input. When the user cancels, the next step throws CCancelled and the caller abandons
// its work.
class CFileProgress
{
    Q_DECLARE_TR_FUNCTIONS(CFileProgress)

public:
    enum Action
    {
        opening,
        saving
    };
    // Thrown from Step once the user has cancelled. Not a CException: no failure handler
    // of the file cycle may take it for an error to report.
    struct CCancelled
    {
    };

    // total gives how much work there is in the units Step counts; it is asked only when
    // the dialog is about to show, so that a quick save does not pay for an estimate.
    CFileProgress(QWidget* pParent, Action action, const QString& path,
                  std::function<std::uint64_t()> total);
    ~CFileProgress();
    CFileProgress(const CFileProgress&) = delete;
    CFileProgress& operator=(const CFileProgress&) = delete;

    // nDone of the total is done. Until the delay has passed this reads the clock and no
    // more; call it no more often than every few thousand objects or so.
    void Step(std::uint64_t nDone);

    // How long work runs before its progress shows; tests shorten it.
    static void SetDelay(std::chrono::milliseconds delay);
    static std::chrono::milliseconds GetDelay();

private:
    void Show();

    QWidget* m_pParent;
    const Action m_action;
    const QString m_strPath;
    std::function<std::uint64_t()> m_total;
    std::uint64_t m_nTotal = 0;
    const std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_lastEvents;
    // While the dialog shows it counts as a modal loop.
    std::unique_ptr<QProgressDialog> m_pDialog;
    std::unique_ptr<CModalRunner::CShown> m_pShown;
    // The busy pointer that says the window works but Cancel may be clicked.
    bool m_bCursorSet = false;
    bool m_bCancelled = false;
};
