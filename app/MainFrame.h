#pragma once
#include "CmdTarget.h"
#include "Types.h"

#include <QCoreApplication>
#include <QMainWindow>
#include <QString>

#include <map>

class CCmdUI;
class CDRAVEKApp;
class CDRAVEKDoc;
class CDRAVEKView;
class QAction;
class QMenu;
class QStatusBar;
class QToolBar;
struct CToolBarEntry;

// The main window: the menu bar, three dockable tool bars, a one-pane status bar and the
// canvas view. Every command number has one QAction, made from the resource tables and
// shared by menu, tool bar and keys. A triggered command goes to the view, the document,
// the frame and the application, in that order, until one of them handles it; update
// handlers set the actions' enabled and checked state before a menu opens and whenever
// the event loop goes idle. A command nobody handles is disabled.
class CMainFrame : public QMainWindow, public CCmdTarget
{
    // Its messages in a context of its own, not QMainWindow's.
    Q_DECLARE_TR_FUNCTIONS(CMainFrame)

public:
    explicit CMainFrame(CDRAVEKApp* pApp);
    ~CMainFrame() override;

    CDRAVEKView* GetActiveView() const { return m_pView; }
    CDRAVEKDoc* GetActiveDocument() const;
    // The action of a command number, or null when no resource offers it.
    QAction* GetCommandAction(UINT nID) const;

    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;
    // Runs the command nID through the routing when it is enabled now. Failures of the
    // document or the archive are reported here, as the framework's command handling does.
    BOOL OnCommand(UINT nID);
    // Brings every action's enabled and checked state up to date with the handlers.
    void OnIdleUpdateCmdUI();
    // "NAME - DRAVEK", from the document's title.
    void OnUpdateFrameTitle();
    // Shows the recent-file list in the File menu, or the grayed placeholder when empty.
    void UpdateRecentFileMenu();
    void DragAcceptFiles(BOOL bAccept = TRUE) { setAcceptDrops(bAccept); }
    // Closes the window without asking about unsaved changes again: the application's queue
    // has asked already, in its turn.
    void CloseAsked();
    // Moves a bar the user has floated into a window of its own with a caption and a close
    // box (CFloatingToolBarWindow).
    void FloatToolBar(QToolBar* pBar);

    void OnViewToolBar();
    void OnUpdateViewToolBar(CCmdUI* pCmdUI);
    void OnViewStatusBar();
    void OnUpdateViewStatusBar(CCmdUI* pCmdUI);
    void OnViewGraphBar();
    void OnUpdateViewGraphBar(CCmdUI* pCmdUI);
    void OnViewColorBar();
    void OnUpdateViewColorBar(CCmdUI* pCmdUI);

    // Owned by the frame as Qt children.
    QStatusBar* m_wndStatusBar = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndGraphBar = nullptr;
    QToolBar* m_wndColorBar = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // The frame has no tool bar context menu of its own.
    QMenu* createPopupMenu() override { return nullptr; }
    // Sees the end of a drag that left a tool bar floating.
    bool eventFilter(QObject* pWatched, QEvent* event) override;

private:
    void CreateActions();
    QAction* CreateAction(UINT nID, const char* pszMenuText);
    void CreateAccelerators();
    void CreateMenus();
    void CreateFileMenu(QMenu* pMenu);
    void CreateToolBars();
    QToolBar* CreateToolBar(UINT nID, const QString& title, Qt::ToolBarArea area);
    // Names the bar and its extension button for assistive technology.
    static void NameToolBar(QToolBar* pBar, const QString& name);
    void CreateStatusBar();
    void CreateView();
    void CreateIdleUpdate();
    // Toggles a bar's visibility, as the framework's bar commands do.
    void ToggleBar(QWidget* pBar);
    void ReportError(const QString& text);

    CDRAVEKApp* m_pApp;
    CDRAVEKView* m_pView = nullptr;
    std::map<UINT, QAction*> m_actions;
    // The side each tool bar was last docked on.
    std::map<QToolBar*, Qt::ToolBarArea> m_barAreas;
    QString m_strRecentPlaceholder;
    BOOL m_bInIdleUpdate = FALSE;
    BOOL m_bCloseAsked = FALSE; // inside CloseAsked
};
