#include "MainFrame.h"

#include "Accelerators.h"
#include "ActionAccessibility.h"
#include "CmdUI.h"
#include "DRAVEKApp.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "Exception.h"
#include "FloatingToolBarWindow.h"
#include "FrameworkTexts.h"
#include "MainMenu.h"
#include "MenuStyle.h"
#include "PixelArtIconEngine.h"
#include "RecentFileList.h"
#include "Strings.h"
#include "Toolbars.h"
#include "resource.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <array>
#include <new>

namespace {
const std::array<CCmdEntry<CMainFrame>, 4> kCommands = {{
    {ID_VIEW_TOOLBAR, &CMainFrame::OnViewToolBar, &CMainFrame::OnUpdateViewToolBar},
    {ID_VIEW_STATUS_BAR, &CMainFrame::OnViewStatusBar, &CMainFrame::OnUpdateViewStatusBar},
    {ID_VIEW_GRAPHBAR, &CMainFrame::OnViewGraphBar, &CMainFrame::OnUpdateViewGraphBar},
    {ID_VIEW_COLORBAR, &CMainFrame::OnViewColorBar, &CMainFrame::OnUpdateViewColorBar},
}};

// What assistive technology calls the canvas.
const QString kCanvasName = QString::fromUtf8("Área de desenho");

QString ResString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Qt::Key VirtualKeyToQt(WORD key)
{
    switch (key) {
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_INSERT:
        return Qt::Key_Insert;
    case VK_DELETE:
        return Qt::Key_Delete;
    case VK_F6:
        return Qt::Key_F6;
    default:
        // Letters and digits have the same codes in both.
        return Qt::Key(key);
    }
}

QKeySequence AccelToKeySequence(const CAccelEntry& accel)
{
    Qt::KeyboardModifiers modifiers;
    if (accel.fVirt & FCONTROL) {
        modifiers |= Qt::ControlModifier;
    }
    if (accel.fVirt & FSHIFT) {
        modifiers |= Qt::ShiftModifier;
    }
    if (accel.fVirt & FALT) {
        modifiers |= Qt::AltModifier;
    }
    return QKeySequence(QKeyCombination(modifiers, VirtualKeyToQt(accel.key)));
}

BOOL IsVisibleBar(const QWidget* pBar, const QWidget* pFrame)
{
    // Visible as part of the frame, docked or floating, whether or not the frame itself is
    // on the screen yet.
    return pBar->isVisibleTo(pFrame);
}
} // namespace

CMainFrame::CMainFrame(CDRAVEKApp* pApp) : m_pApp(pApp)
{
    CActionAccessibility::InstallMenuItemNames();
    CreateActions();
    CreateAccelerators();
    CreateMenus();
    CreateToolBars();
    CreateStatusBar();
    CreateView();
    CreateIdleUpdate();

    QIcon icon;
    icon.addFile(":/res/images/icon128.png", QSize(32, 32));
    icon.addFile(":/res/images/icon128-16.png", QSize(16, 16));
    setWindowIcon(icon);
    resize(800, 600);
    OnUpdateFrameTitle();
}

CMainFrame::~CMainFrame() = default;

CDRAVEKDoc* CMainFrame::GetActiveDocument() const
{
    return m_pView != nullptr ? m_pView->GetDocument() : nullptr;
}

QAction* CMainFrame::GetCommandAction(UINT nID) const
{
    auto it = m_actions.find(nID);
    return it != m_actions.end() ? it->second : nullptr;
}

void CMainFrame::CreateActions()
{
    for (const CMenuPopupEntry& popup : GetMainMenu()) {
        for (const CMenuItemEntry& item : popup.items) {
            if (item.nID != ID_SEPARATOR) {
                CreateAction(item.nID, item.pszText);
            }
        }
    }
    for (const CToolBarEntry& bar : GetToolBars()) {
        for (UINT nID : bar.buttons) {
            if (nID != ID_SEPARATOR) {
                CreateAction(nID, nullptr);
            }
        }
    }
    for (const CAccelEntry& accel : GetAcceleratorTable()) {
        CreateAction(accel.cmd, nullptr);
    }
    for (UINT nID = ID_FILE_MRU_FILE1; nID <= ID_FILE_MRU_FILE4; ++nID) {
        CreateAction(nID, nullptr);
    }
}

QAction* CMainFrame::CreateAction(UINT nID, const char* pszMenuText)
{
    if (QAction* pAction = GetCommandAction(nID)) {
        return pAction;
    }
    QAction* pAction = new QAction(this);
    pAction->setData(nID);
    // The text after a tab is the shortcut column of a menu, as it stands in the resource.
    QString tip = ResString(GetCommandToolTip(nID));
    QString prompt = ResString(GetCommandPrompt(nID));
    pAction->setText(pszMenuText != nullptr ? QString::fromUtf8(pszMenuText)
                                            : (tip.isEmpty() ? prompt : tip));
    pAction->setStatusTip(prompt);
    if (!tip.isEmpty()) {
        pAction->setToolTip(tip);
    }
    CActionAccessibility::SetAccessibleName(pAction, tip);
    pAction->setIconVisibleInMenu(false);
    connect(pAction, &QAction::triggered, this, [this, nID] { OnCommand(nID); });
    // Keys work wherever the focus is inside the frame.
    addAction(pAction);
    m_actions.emplace(nID, pAction);
    return pAction;
}

void CMainFrame::CreateAccelerators()
{
    std::map<UINT, QList<QKeySequence>> keys;
    for (const CAccelEntry& accel : GetAcceleratorTable()) {
        keys[accel.cmd].append(AccelToKeySequence(accel));
    }
    for (const auto& [nID, sequences] : keys) {
        GetCommandAction(nID)->setShortcuts(sequences);
    }
}

void CMainFrame::CreateMenus()
{
    for (const CMenuPopupEntry& popup : GetMainMenu()) {
        QMenu* pMenu = menuBar()->addMenu(QString::fromUtf8(popup.pszTitle));
        CMenuStyle::Apply(pMenu);
        connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::OnIdleUpdateCmdUI);
        for (const CMenuItemEntry& item : popup.items) {
            if (item.nID == ID_SEPARATOR) {
                pMenu->addSeparator();
                continue;
            }
            QAction* pAction = GetCommandAction(item.nID);
            pAction->setEnabled((item.nFlags & MF_GRAYED) == 0);
            pMenu->addAction(pAction);
            // The recent files follow the first slot, which stands in for them while the
            // list is empty.
            if (item.nID == ID_FILE_MRU_FILE1) {
                m_strRecentPlaceholder = pAction->text();
                for (UINT nID = ID_FILE_MRU_FILE1 + 1; nID <= ID_FILE_MRU_FILE4; ++nID) {
                    pMenu->addAction(GetCommandAction(nID));
                }
                connect(pMenu, &QMenu::aboutToShow, this, &CMainFrame::UpdateRecentFileMenu);
            }
        }
    }
    UpdateRecentFileMenu();
}

void CMainFrame::CreateToolBars()
{
    m_wndToolBar = CreateToolBar(IDR_MAINFRAME, QString(), Qt::TopToolBarArea);
    m_wndGraphBar =
        CreateToolBar(IDR_GRAPHBAR, QString::fromUtf8("Ferramentas Gráficas"), Qt::LeftToolBarArea);
    m_wndColorBar = CreateToolBar(IDR_COLORBAR, "Cores", Qt::BottomToolBarArea);
    // The standard bar has no caption when it floats; it is read by its View menu item.
    NameToolBar(m_wndToolBar,
                CActionAccessibility::PlainMenuText(GetCommandAction(ID_VIEW_TOOLBAR)->text()));
    NameToolBar(m_wndGraphBar, m_wndGraphBar->windowTitle());
    NameToolBar(m_wndColorBar, m_wndColorBar->windowTitle());
}

void CMainFrame::NameToolBar(QToolBar* pBar, const QString& name)
{
    pBar->setAccessibleName(name);
    // The button that shows the buttons a short bar has no room for.
    if (auto* pExtension = pBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        pExtension->setAccessibleName(QString::fromUtf8("%1: mais botões").arg(name));
    }
}

QToolBar* CMainFrame::CreateToolBar(UINT nID, const QString& title, Qt::ToolBarArea area)
{
    const CToolBarEntry* pEntry = FindToolBar(nID);
    QToolBar* pBar = new QToolBar(title, this);
    pBar->setObjectName(QString("ToolBar%1").arg(nID));
    pBar->setMovable(true);
    pBar->setFloatable(true);
    pBar->setAllowedAreas(Qt::AllToolBarAreas);
    pBar->setIconSize(QSize(pEntry->cxButton, pEntry->cyButton));
    QPixmap strip(pEntry->pszImage);
    int nImage = 0;
    for (UINT nButton : pEntry->buttons) {
        if (nButton == ID_SEPARATOR) {
            pBar->addSeparator();
            continue;
        }
        QAction* pAction = GetCommandAction(nButton);
        pAction->setIcon(QIcon(new CPixelArtIconEngine(
            strip.copy(nImage * pEntry->cxButton, 0, pEntry->cxButton, pEntry->cyButton)
                .toImage())));
        pBar->addAction(pAction);
        ++nImage;
    }
    addToolBar(area, pBar);
    m_barAreas[pBar] = area;
    // Qt leaves a floated bar a bare window; once the drag that floated it ends, it moves
    // into a window of our own.
    pBar->installEventFilter(this);
    return pBar;
}

bool CMainFrame::eventFilter(QObject* pWatched, QEvent* event)
{
    auto* pBar = qobject_cast<QToolBar*>(pWatched);
    if (pBar != nullptr && event->type() == QEvent::MouseButtonPress && !pBar->isFloating() &&
        toolBarArea(pBar) != Qt::NoToolBarArea) {
        // Where a drag that floats the bar takes it from.
        m_barAreas[pBar] = toolBarArea(pBar);
    }
    if (pBar != nullptr && event->type() == QEvent::MouseButtonRelease && pBar->isFloating()) {
        // After the bar itself has handled the release, which may dock it instead.
        QTimer::singleShot(0, this, [this, pBar] {
            if (pBar->isFloating() && pBar->parentWidget() == this) {
                FloatToolBar(pBar);
            }
        });
    }
    return QMainWindow::eventFilter(pWatched, event);
}

void CMainFrame::FloatToolBar(QToolBar* pBar)
{
    if (CFloatingToolBarWindow::Of(pBar) != nullptr) {
        return;
    }
    if (toolBarArea(pBar) != Qt::NoToolBarArea && !pBar->isFloating()) {
        m_barAreas[pBar] = toolBarArea(pBar);
    }
    auto* pWindow = new CFloatingToolBarWindow(this, pBar, m_barAreas[pBar]);
    pWindow->m_onDocked = [this, pBar] {
        m_barAreas[pBar] = toolBarArea(pBar);
        OnIdleUpdateCmdUI();
    };
    OnIdleUpdateCmdUI();
}

void CMainFrame::CreateStatusBar()
{
    m_wndStatusBar = new QStatusBar(this);
    setStatusBar(m_wndStatusBar);
    // One pane: the prompt of the item under the mouse, or the idle text.
    const QString idle = ResString(LoadResString(AFX_IDS_IDLEMESSAGE));
    connect(m_wndStatusBar, &QStatusBar::messageChanged, this, [this, idle](const QString& text) {
        if (text.isEmpty()) {
            m_wndStatusBar->showMessage(idle);
        }
    });
    m_wndStatusBar->showMessage(idle);
}

void CMainFrame::CreateView()
{
    m_pView = new CDRAVEKView(this);
    m_pView->setAccessibleName(kCanvasName);
    m_pView->viewport()->setAccessibleName(kCanvasName);
    // The context menu's commands take the same way as the menu's.
    m_pView->m_routeCmd = [this](UINT nID, CCmdUI* pCmdUI) {
        return pCmdUI != nullptr ? OnCmdMsg(nID, pCmdUI) : OnCommand(nID);
    };
    // A paint that found no memory is told as a command's failure is; the drawing is kept.
    m_pView->m_reportOutOfMemory = [this] { ReportError("Out of memory."); };
    setCentralWidget(m_pView);
    m_pView->setFocus();
}

void CMainFrame::CreateIdleUpdate()
{
    // The event loop is about to wait: the moment the framework updates its command
    // items. Setting an unchanged state posts nothing, so this settles at once.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &CMainFrame::OnIdleUpdateCmdUI);
}

BOOL CMainFrame::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (m_pView != nullptr && m_pView->OnCmdMsg(nID, pCmdUI)) {
        return TRUE;
    }
    if (CDRAVEKDoc* pDoc = GetActiveDocument(); pDoc != nullptr && pDoc->OnCmdMsg(nID, pCmdUI)) {
        return TRUE;
    }
    if (DispatchCmdMsg<CMainFrame>(this, kCommands, nID, pCmdUI)) {
        return TRUE;
    }
    return m_pApp != nullptr && m_pApp->OnCmdMsg(nID, pCmdUI);
}

BOOL CMainFrame::OnCommand(UINT nID)
{
    // A disabled command is not run, whatever its state on the screen says.
    CCmdUI state(nID);
    if (!OnCmdMsg(nID, &state) || (state.m_bEnableChanged && !state.m_bEnabled)) {
        return FALSE;
    }
    BOOL bHandled = FALSE;
    try {
        bHandled = OnCmdMsg(nID, nullptr);
    } catch (const CMemoryException&) {
        ReportError(tr("Out of memory."));
    } catch (const std::bad_alloc&) {
        ReportError(tr("Out of memory."));
    } catch (const CException& e) {
        ReportError(tr("The command failed: %1.").arg(CFrameworkTexts::ExceptionReason(e)));
    }
    OnIdleUpdateCmdUI();
    return bHandled;
}

void CMainFrame::ReportError(const QString& text)
{
    if (m_pApp != nullptr) {
        m_pApp->DoMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

void CMainFrame::OnIdleUpdateCmdUI()
{
    if (m_bInIdleUpdate) {
        return;
    }
    m_bInIdleUpdate = TRUE;
    for (const auto& [nID, pAction] : m_actions) {
        CCmdUI state(nID);
        BOOL bHandled = OnCmdMsg(nID, &state);
        // Known and not disabled by its update handler: enabled.
        pAction->setEnabled(bHandled && (!state.m_bEnableChanged || state.m_bEnabled));
        if (state.m_bCheckChanged) {
            pAction->setCheckable(true);
            pAction->setChecked(state.m_nCheck != 0);
        }
    }
    m_bInIdleUpdate = FALSE;
}

void CMainFrame::OnUpdateFrameTitle()
{
    CDRAVEKDoc* pDoc = GetActiveDocument();
    QString title = ResString(GetDocString(CDocString::windowTitle));
    if (pDoc != nullptr && !pDoc->GetTitle().empty()) {
        title = QString::fromStdString(pDoc->GetTitle()) + " - " + title;
    }
    setWindowTitle(title);
}

void CMainFrame::UpdateRecentFileMenu()
{
    const CRecentFileList* pList = m_pApp != nullptr ? m_pApp->GetRecentFileList() : nullptr;
    int nCount = pList != nullptr ? pList->GetCount() : 0;
    for (UINT nID = ID_FILE_MRU_FILE1; nID <= ID_FILE_MRU_FILE4; ++nID) {
        int nIndex = int(nID - ID_FILE_MRU_FILE1);
        QAction* pAction = GetCommandAction(nID);
        if (nIndex < nCount) {
            pAction->setText(pList->GetMenuText(nIndex));
            pAction->setVisible(true);
        } else if (nIndex == 0) {
            pAction->setText(m_strRecentPlaceholder);
            pAction->setVisible(true);
        } else {
            pAction->setVisible(false);
        }
    }
}

void CMainFrame::ToggleBar(QWidget* pBar)
{
    const bool bShow = !IsVisibleBar(pBar, this);
    // A floating bar is shown and hidden with its window.
    auto* pToolBar = qobject_cast<QToolBar*>(pBar);
    if (CFloatingToolBarWindow* pWindow =
            pToolBar != nullptr ? CFloatingToolBarWindow::Of(pToolBar) : nullptr) {
        pBar->setVisible(true);
        pWindow->setVisible(bShow);
        return;
    }
    pBar->setVisible(bShow);
}

void CMainFrame::OnViewToolBar()
{
    ToggleBar(m_wndToolBar);
}

void CMainFrame::OnUpdateViewToolBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(IsVisibleBar(m_wndToolBar, this));
}

void CMainFrame::OnViewStatusBar()
{
    ToggleBar(m_wndStatusBar);
}

void CMainFrame::OnUpdateViewStatusBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(IsVisibleBar(m_wndStatusBar, this));
}

void CMainFrame::OnViewGraphBar()
{
    ToggleBar(m_wndGraphBar);
}

void CMainFrame::OnUpdateViewGraphBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(IsVisibleBar(m_wndGraphBar, this));
}

void CMainFrame::OnViewColorBar()
{
    ToggleBar(m_wndColorBar);
}

void CMainFrame::OnUpdateViewColorBar(CCmdUI* pCmdUI)
{
    pCmdUI->SetCheck(IsVisibleBar(m_wndColorBar, this));
}

void CMainFrame::CloseAsked()
{
    m_bCloseAsked = TRUE;
    close();
    m_bCloseAsked = FALSE;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // The question about unsaved changes goes through the application's queue like
    // everything else that ends the drawing, never from inside a dialog or a drag.
    if (m_pApp != nullptr && !m_bCloseAsked && !m_pApp->OnFrameClosing()) {
        event->ignore();
        return;
    }
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* pData = event->mimeData();
    if (!pData->hasUrls()) {
        return;
    }
    for (const QUrl& url : pData->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
        }
    }
    if (paths.isEmpty() || m_pApp == nullptr) {
        return;
    }
    event->acceptProposedAction();
    activateWindow();
    // Each file is opened in turn, like File Open; the last one stays.
    m_pApp->OpenDroppedFiles(paths);
}
