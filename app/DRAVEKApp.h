#pragma once
#include "CmdTarget.h"
#include "ReplacementQueue.h"
#include "Types.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CCmdUI;
class CDRAVEKDoc;
class CMainFrame;
class CRecentFileList;

// Message box styles and answers.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_ICONEXCLAMATION = 0x0030;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The application: start-up, the one document with its frame and view, and the file
// cycle (New, Open, Save, Save As, recent files, Exit). There is one drawing at a time;
// New and Open reuse the document, frame and view. Every way of replacing or closing a
// modified drawing asks SaveModified first.
//
// The document only throws; what the user is told about a failure is decided here.
//
// Modal loops (dialogs, message boxes, popup menus) run the event loop, so a request from
// a later start or a drop may arrive inside one, or while the user drags an object. Everything
// that replaces or closes the drawing goes through one queue (CReplacementQueue) that is
// served in order, only while no modal loop runs and no drag is in progress; what replaces
// the drawing or asks to save it first takes the queue's turn, so it runs nowhere else.
class CDRAVEKApp : public CCmdTarget
{
    // The framework's messages are translated in this context.
    Q_DECLARE_TR_FUNCTIONS(CDRAVEKApp)

public:
    // Construct after the QApplication.
    CDRAVEKApp();
    ~CDRAVEKApp() override;

    // Creates the document, frame and view, and acts on the command line (m_argv). FALSE
    // when the program should end at once: the drawing named on the command line could not
    // be opened.
    virtual BOOL InitInstance();

    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    void OnAppAbout();
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFileSaveAs();
    void OnAppExit();
    void OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

    using CTurn = CReplacementQueue::CTurn;
    // Runs work in the queue's turn now when nothing blocks it, else later in order.
    void QueueReplacement(CReplacementQueue::Work work);
    // Runs work in the queue's turn now and TRUE; FALSE, running nothing, when it would
    // have to wait for a modal loop, a drag or work queued before it.
    bool RunReplacementNow(const CReplacementQueue::Work& work);

    // Asks whether to save a modified drawing; FALSE when the user cancels or the save
    // fails, and the caller must then leave the drawing alone.
    BOOL SaveModified(const CTurn& turn);
    // Asks to save the drawing shown, then opens path. FALSE when cancelled or failed.
    BOOL OpenDocumentFile(const CTurn& turn, const QString& path);
    // Reads path into the document. A file that cannot be read leaves the drawing shown
    // before; a file of the wrong format leaves a new, empty, untitled drawing. A long read
    // shows its progress; cancelling it leaves the drawing shown, and FALSE, unreported.
    BOOL OnOpenDocument(const CTurn& turn, const QString& path);
    // Writes the drawing to path without touching the file there until the whole drawing
    // has been written; a failed save leaves the old file and the modified flag. A long
    // save shows its progress; cancelling it is a failure that is not reported.
    BOOL OnSaveDocument(const QString& path);
    // Saves under the current name, or asks for one when there is none or the file is
    // read-only.
    BOOL DoFileSave();
    // Saves under path, or under a name the user chooses when path is empty.
    BOOL DoSave(const QString& path);
    // An empty, untitled drawing.
    BOOL NewDocument(const CTurn& turn);
    // Opens each file like File Open, in turn: the last stays open; a file that fails is
    // reported and the rest go on; cancelling the question about unsaved changes stops them.
    void OpenDroppedFiles(const QStringList& paths);
    // A running instance was asked to open path: brings the window forward (with the
    // asking start's activation token, when it sent one) and opens it like File Open.
    void OnOpenRequest(const QString& path, const QString& activationToken = QString());
    // TRUE while replacing work waits for a modal loop or a drag to end.
    bool HasPendingReplacements() const { return m_pReplacements->HasPending(); }
    // The frame is asked to close. The question about unsaved changes is asked in the
    // queue's turn: now when nothing blocks it, and then TRUE when the frame may close;
    // else FALSE, and once the turn comes the frame closes if the user agrees.
    BOOL OnFrameClosing();
    // The name a running instance is handed for a drawing named on the command line, empty
    // when there is none. A name under /dev or /proc (standard input, a process
    // substitution's /dev/fd/N) means something else in another process: it is handed over
    // as the regular file it leads to, or not at all, so that this process opens it or says
    // why it cannot.
    static QString PathForRunningInstance(const QString& path);
    // The user is dragging an object on the canvas.
    bool IsDragInProgress() const;
    // Restores the window when minimized (keeping it maximized when it was), raises it and
    // asks the window system to activate it, spending activationToken under Wayland.
    void BringWindowForward(const QString& activationToken);

    CDRAVEKDoc* GetDocument() const { return m_pDocument.get(); }
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // Shows a message in a box captioned with the application's name; returns the answer.
    virtual int DoMessageBox(const QString& text, UINT nType);
    // Where the file dialogs start: the current drawing's folder, else the folder last used
    // in this session, else the working directory.
    QString GetFileDialogFolder() const;
    // Asks for a file to open or a name to save under, starting in GetFileDialogFolder();
    // nothing when cancelled.
    virtual std::optional<QString> DoPromptFileName(BOOL bOpenFileDialog, const QString& filter,
                                                    const QString& defaultExt,
                                                    const QString& proposedName);

    // The command line, the program first.
    QStringList m_argv;
    const QString m_strAppName;
    QString m_strRegistryKey;

protected:
    // The document of the one template.
    virtual std::unique_ptr<CDRAVEKDoc> CreateDocument();
    // Shell integration: a running instance accepts requests to open a drawing; once the
    // window shows, the drawing file type is made known to the desktop.
    virtual void EnableShellOpen();
    virtual void RegisterShellFileTypes();

private:
    void SetRegistryKey(const QString& key) { m_strRegistryKey = key; }
    void LoadStdProfileSettings(int nMaxMRU);
    // After New, Open or Save As: the document's name, the recent files and the title.
    void SetPathName(const QString& path);
    void ReportOpenFailure(const QString& path, const QString& reason);

    // The folder of the drawing last opened, saved or chosen in a file dialog.
    QString m_strLastFolder;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<CDRAVEKDoc> m_pDocument;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<CReplacementQueue> m_pReplacements;
    // A close of the frame waits in the queue: later closes add no second question.
    bool m_bCloseQueued = false;
};
