/*
 * Holds a CModalLoop around each nested Qt loop, by scope for exec() and by object lifetime for
 * CShown.
 */
#include "ModalRunner.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>

int CModalRunner::Exec(QDialog& dialog)
{
    CModalLoop loop;
    return dialog.exec();
}

QAction* CModalRunner::Exec(QMenu& menu, const QPoint& globalPos)
{
    CModalLoop loop;
    return menu.exec(globalPos);
}

CModalRunner::CShown::CShown(QWidget& dialog)
{
    // m_loop is constructed before this body, so the loop already counts when the dialog appears.
    dialog.show();
}

void CModalRunner::CShown::LetEventsThrough()
{
    // Handlers run inside this call, so program state may have changed when it returns.
    QCoreApplication::processEvents();
}

bool CModalRunner::IsRunning()
{
    return CModalLoop::IsRunning() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}
