#pragma once
#include "ModalLoop.h"

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// The one way the program runs a loop of its own over the event loop: a dialog, a popup
// menu, or a dialog shown while work lets events through. Each counts as a modal loop
// (CModalLoop) for as long as it runs, so that work which would replace the drawing waits
// for it; CModalLoop can be made nowhere else.
class CModalRunner
{
public:
    // Runs dialog to its end; returns its result code.
    static int Exec(QDialog& dialog);
    // Runs menu as a popup at a screen point; returns the action chosen, or null.
    static QAction* Exec(QMenu& menu, const QPoint& globalPos);

    // Shows a dialog (a progress dialog) that stays up while work goes on and lets events
    // through now and then; it counts as a modal loop until this is destroyed, which does
    // not touch the dialog: destroy the dialog first.
    class CShown
    {
    public:
        explicit CShown(QWidget& dialog);
        CShown(const CShown&) = delete;
        CShown& operator=(const CShown&) = delete;

        // Handles the events that are waiting, and returns.
        void LetEventsThrough();

    private:
        CModalLoop m_loop;
    };

    // A loop of ours runs, or one Qt knows of: a modal widget, a popup (the menu bar's own,
    // a dialog run some other way).
    static bool IsRunning();
};
