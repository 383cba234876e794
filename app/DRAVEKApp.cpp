#include "DRAVEKApp.h"

#include "AboutDialog.h"
#include "ArchiveException.h"
#include "BitmapObj.h"
#include "CmdUI.h"
#include "CommandLineInfo.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "Exception.h"
#include "FdWriter.h"
#include "File.h"
#include "FileException.h"
#include "InstanceChannel.h"
#include "MainFrame.h"
#include "MemFile.h"
#include "ModalLoop.h"
#include "RecentFileList.h"
#include "ShellRegistration.h"
#include "Strings.h"
#include "WaitCursor.h"
#include "resource.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>
#include <QTimer>

#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The resource initialiser lives in a static library: name it so that it is linked in.
static void InitResources()
{
    Q_INIT_RESOURCE(dravek_res);
}

namespace {
// Writes data into an existing device or FIFO as a stream. A FIFO that nobody reads is an
// error (ENXIO) rather than a window that waits for a reader forever.
int WriteInPlace(const QByteArray& nativePath, const std::vector<BYTE>& data)
{
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    int nError = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
    if (nError == 0) {
        nError = CFdWriter::WriteAll(fd, data.data(), data.size());
    }
    if (nError == 0) {
        nError = CFdWriter::SyncStream(fd);
    }
    const int nCloseError = CFdWriter::CloseChecked(fd);
    return nError != 0 ? nError : nCloseError;
}

const std::array<CCmdEntry<CDRAVEKApp>, 6> kCommands = {{
    {ID_APP_ABOUT, &CDRAVEKApp::OnAppAbout, nullptr},
    {ID_FILE_NEW, &CDRAVEKApp::OnFileNew, nullptr},
    {ID_FILE_OPEN, &CDRAVEKApp::OnFileOpen, nullptr},
    {ID_FILE_SAVE, &CDRAVEKApp::OnFileSave, nullptr},
    {ID_FILE_SAVE_AS, &CDRAVEKApp::OnFileSaveAs, nullptr},
    {ID_APP_EXIT, &CDRAVEKApp::OnAppExit, nullptr},
}};

const char* const kUntitled = "Untitled";
const int kMaxMRU = 4;
// How soon the queue looks again while a modal loop we did not start blocks it.
const int kModalPollMs = 100;
// The application told when modal loops end.
const CDRAVEKApp* g_pModalLoopListener = nullptr;

QString ResString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString DrawingFilter()
{
    return ResString(GetDocString(CDocString::filterName));
}

// ".dvk" without its dot.
QString DrawingExt()
{
    return ResString(GetDocString(CDocString::filterExt)).mid(1);
}

QString FileExceptionText(const CFileException& e, const QString& path)
{
    switch (e.m_cause) {
    case CFileException::fileNotFound:
        return QString("%1 was not found.").arg(path);
    case CFileException::accessDenied:
        return QString("Access to %1 was denied.").arg(path);
    case CFileException::badPath:
        return QString("%1 is not a valid file name.").arg(path);
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
        return QString("%1 is in use by another program.").arg(path);
    case CFileException::tooManyOpenFiles:
        return QString("Too many files are open to open %1.").arg(path);
    case CFileException::diskFull:
        return QString("The disk is full while writing %1.").arg(path);
    case CFileException::hardIO:
        return QString("An input/output error occurred while reading %1.").arg(path);
    default:
        return QString("An unexpected error occurred while reading %1.").arg(path);
    }
}

// Reads the whole file into memory, so that nothing is changed before it has been read.
// Throws CFileException, CMemoryException.
void ReadWholeFile(const QString& path, CMemFile& memFile)
{
    CFile file(path.toStdString(), CFile::modeRead);
    std::vector<BYTE> buffer(64 * 1024);
    for (;;) {
        UINT nRead = file.Read(buffer.data(), UINT(buffer.size()));
        if (nRead == 0) {
            break;
        }
        memFile.Write(buffer.data(), nRead);
    }
    memFile.Seek(0, CFile::begin);
}
} // namespace

CDRAVEKApp::CDRAVEKApp()
    : m_argv(QCoreApplication::arguments()),
      m_strAppName(ResString(LoadResString(AFX_IDS_APP_TITLE)))
{
    InitResources();
    QCoreApplication::setApplicationName(m_strAppName);
    m_pServeTimer = std::make_unique<QTimer>();
    m_pServeTimer->setSingleShot(true);
    QObject::connect(m_pServeTimer.get(), &QTimer::timeout, [this] { ServePendingReplacements(); });
    g_pModalLoopListener = this;
    CModalLoop::SetOnLastEnded([this] {
        if (!m_pendingReplacements.empty()) {
            m_pServeTimer->start(0);
        }
    });
}

CDRAVEKApp::~CDRAVEKApp()
{
    // A newer application may have put in its own.
    if (g_pModalLoopListener == this) {
        CModalLoop::SetOnLastEnded({});
        g_pModalLoopListener = nullptr;
    }
    m_pServeTimer.reset();
    m_pendingReplacements.clear();
    CBitmapObj::SetPictureFileChooser({});
    // The frame and its view go first: the view lets go of the document.
    m_pMainWnd.reset();
    if (m_pDocument) {
        m_pDocument->DeleteContents();
    }
}

BOOL CDRAVEKApp::InitInstance()
{
    // Dialog controls already have the platform's look; there are no hosted controls.
    SetRegistryKey("Local AppWizard-Generated Applications");
    LoadStdProfileSettings(kMaxMRU);

    // The one document template: a drawing in a main frame with a canvas view.
    m_pDocument = CreateDocument();
    m_pMainWnd = std::make_unique<CMainFrame>(this);
    m_pMainWnd->GetActiveView()->SetDocument(m_pDocument.get());

    EnableShellOpen();

    CBitmapObj::SetPictureFileChooser([this](const char* filter, const char* defaultExt) {
        std::optional<QString> path = DoPromptFileName(TRUE, QString::fromUtf8(filter),
                                                       QString::fromUtf8(defaultExt), QString());
        return path ? std::optional<std::string>(path->toStdString()) : std::nullopt;
    });

    CCommandLineInfo cmdInfo;
    cmdInfo.ParseCommandLine(m_argv);
    // Nothing here prints: a print request ends the program without showing a drawing.
    if (cmdInfo.IsPrintCommand()) {
        return FALSE;
    }
    if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
        if (!OnOpenDocument(cmdInfo.m_strFileName)) {
            return FALSE;
        }
    } else if (!NewDocument()) {
        return FALSE;
    }

    m_pMainWnd->show();
    m_pMainWnd->DragAcceptFiles(TRUE);
    // Once the window is up: the desktop learning about the file type is no reason to wait.
    QTimer::singleShot(0, m_pMainWnd.get(), [this] { RegisterShellFileTypes(); });
    return TRUE;
}

std::unique_ptr<CDRAVEKDoc> CDRAVEKApp::CreateDocument()
{
    return std::make_unique<CDRAVEKDoc>();
}

void CDRAVEKApp::EnableShellOpen()
{
    // A later start with a drawing hands it over here (main); it is opened like File Open.
    auto* pChannel = new CInstanceChannel(m_pMainWnd.get());
    if (!pChannel->Listen()) {
        delete pChannel;
        return;
    }
    QObject::connect(pChannel, &CInstanceChannel::openRequested, m_pMainWnd.get(),
                     [this](const QString& path) { OnOpenRequest(path); });
}

void CDRAVEKApp::OnOpenRequest(const QString& path)
{
    QueueReplacement([this, path] {
        m_pMainWnd->raise();
        m_pMainWnd->activateWindow();
        OpenDocumentFile(path);
    });
}

void CDRAVEKApp::OpenDroppedFiles(const QStringList& paths)
{
    QueueReplacement([this, paths] {
        for (const QString& path : paths) {
            if (!SaveModified()) {
                break;
            }
            OnOpenDocument(path);
        }
    });
}

bool CDRAVEKApp::IsModalLoopRunning()
{
    return CModalLoop::IsRunning() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

void CDRAVEKApp::QueueReplacement(std::function<void()> fn)
{
    m_pendingReplacements.push_back(std::move(fn));
    ServePendingReplacements();
}

void CDRAVEKApp::ServePendingReplacements()
{
    // A request that arrives while one is served waits for it: it is taken in turn below.
    if (m_bServingReplacements) {
        return;
    }
    m_bServingReplacements = true;
    while (!m_pendingReplacements.empty()) {
        if (IsModalLoopRunning()) {
            // Our own loops start the timer when they end; others are looked at again.
            m_pServeTimer->start(kModalPollMs);
            break;
        }
        std::function<void()> fn = std::move(m_pendingReplacements.front());
        m_pendingReplacements.pop_front();
        fn();
    }
    m_bServingReplacements = false;
}

void CDRAVEKApp::RegisterShellFileTypes()
{
    // Failures are silent: the program works the same without the desktop knowing it.
    CShellRegistration::RegisterShellFileTypes();
}

void CDRAVEKApp::LoadStdProfileSettings(int nMaxMRU)
{
    m_pRecentFileList = std::make_unique<CRecentFileList>(m_strRegistryKey, m_strAppName, nMaxMRU);
    m_pRecentFileList->ReadList();
}

BOOL CDRAVEKApp::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    if (nID >= ID_FILE_MRU_FILE1 && nID < ID_FILE_MRU_FILE1 + kMaxMRU) {
        if (pCmdUI != nullptr) {
            OnUpdateRecentFileMenu(pCmdUI);
        } else {
            OnOpenRecentFile(nID);
        }
        return TRUE;
    }
    return DispatchCmdMsg<CDRAVEKApp>(this, kCommands, nID, pCmdUI);
}

void CDRAVEKApp::OnAppAbout()
{
    CAboutDialog aboutDlg(m_pMainWnd.get());
    CModalLoop modal;
    aboutDlg.exec();
}

void CDRAVEKApp::OnFileNew()
{
    QueueReplacement([this] {
        if (SaveModified()) {
            NewDocument();
        }
    });
}

void CDRAVEKApp::OnFileOpen()
{
    QueueReplacement([this] {
        std::optional<QString> path =
            DoPromptFileName(TRUE, DrawingFilter(), DrawingExt(), QString());
        if (path) {
            m_strLastFolder = QFileInfo(*path).absolutePath();
            OpenDocumentFile(*path);
        }
    });
}

void CDRAVEKApp::OnFileSave()
{
    DoFileSave();
}

void CDRAVEKApp::OnFileSaveAs()
{
    DoSave(QString());
}

void CDRAVEKApp::OnAppExit()
{
    // Closing the frame asks about unsaved changes; the program ends with its last window.
    QueueReplacement([this] {
        if (m_pMainWnd) {
            m_pMainWnd->close();
        }
    });
}

void CDRAVEKApp::OnOpenRecentFile(UINT nID)
{
    int nIndex = int(nID - ID_FILE_MRU_FILE1);
    if (!m_pRecentFileList || nIndex >= m_pRecentFileList->GetCount()) {
        return;
    }
    const QString path = (*m_pRecentFileList)[nIndex];
    QueueReplacement([this, path] {
        if (!SaveModified()) {
            return;
        }
        // A file that can no longer be opened leaves the list.
        if (!OnOpenDocument(path)) {
            m_pRecentFileList->Remove(path);
            m_pMainWnd->UpdateRecentFileMenu();
        }
    });
}

void CDRAVEKApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    int nIndex = int(pCmdUI->m_nID - ID_FILE_MRU_FILE1);
    pCmdUI->Enable(m_pRecentFileList && nIndex < m_pRecentFileList->GetCount());
}

BOOL CDRAVEKApp::SaveModified()
{
    if (!m_pDocument || !m_pDocument->IsModified()) {
        return TRUE;
    }
    QString name = QString::fromStdString(m_pDocument->GetPathName());
    if (name.isEmpty()) {
        name = QString::fromStdString(m_pDocument->GetTitle());
    }
    switch (DoMessageBox(QString("Save changes to %1?").arg(name),
                         MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDRAVEKApp::OpenDocumentFile(const QString& path)
{
    if (!SaveModified()) {
        return FALSE;
    }
    return OnOpenDocument(path);
}

BOOL CDRAVEKApp::NewDocument()
{
    if (!m_pDocument->OnNewDocument()) {
        return FALSE;
    }
    SetPathName(QString());
    m_pMainWnd->GetActiveView()->OnInitialUpdate();
    return TRUE;
}

BOOL CDRAVEKApp::OnOpenDocument(const QString& path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // The file is read before the drawing shown is touched: one that cannot be read
    // leaves that drawing as it was.
    // A pipe or a device is no drawing, and reading one might never end.
    QFileInfo info(fullPath);
    if (info.exists() && !info.isFile()) {
        DoMessageBox(FileExceptionText(CFileException(CFileException::badPath), fullPath),
                     MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The busy cursor goes with each step's scope, before any message about it shows.
    CMemFile memFile;
    try {
        CWaitCursor wait;
        ReadWholeFile(fullPath, memFile);
    } catch (const CFileException& e) {
        DoMessageBox(FileExceptionText(e, fullPath), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    } catch (const CMemoryException&) {
        ReportOpenFailure(fullPath, "There is not enough memory to read it.");
        return FALSE;
    } catch (const std::bad_alloc&) {
        ReportOpenFailure(fullPath, "There is not enough memory to read it.");
        return FALSE;
    }

    try {
        CWaitCursor wait;
        m_pDocument->ReadFromFile(&memFile);
    } catch (const CArchiveException&) {
        ReportOpenFailure(fullPath, "Unexpected file format.");
        NewDocument();
        return FALSE;
    } catch (const CMemoryException&) {
        ReportOpenFailure(fullPath, "There is not enough memory to read it.");
        NewDocument();
        return FALSE;
    } catch (const std::bad_alloc&) {
        // The containers of the stack and its index say so in the standard way.
        ReportOpenFailure(fullPath, "There is not enough memory to read it.");
        NewDocument();
        return FALSE;
    } catch (const CException& e) {
        ReportOpenFailure(fullPath, QString::fromUtf8(e.what()));
        NewDocument();
        return FALSE;
    }
    SetPathName(fullPath);
    m_pMainWnd->GetActiveView()->OnInitialUpdate();
    return TRUE;
}

void CDRAVEKApp::ReportOpenFailure(const QString& path, const QString& reason)
{
    DoMessageBox(QString("%1\n%2").arg(path, reason), MB_OK | MB_ICONEXCLAMATION);
}

BOOL CDRAVEKApp::DoFileSave()
{
    const QString path = QString::fromStdString(m_pDocument->GetPathName());
    // A read-only file is not replaced behind the user's back: ask for another name.
    QFileInfo info(path);
    if (path.isEmpty() || (info.exists() && !info.isWritable())) {
        return DoSave(QString());
    }
    return DoSave(path);
}

BOOL CDRAVEKApp::DoSave(const QString& path)
{
    QString newName = path;
    if (newName.isEmpty()) {
        QString proposed = QString::fromStdString(m_pDocument->GetPathName());
        if (proposed.isEmpty()) {
            proposed = QString::fromStdString(m_pDocument->GetTitle()) + "." + DrawingExt();
        }
        std::optional<QString> chosen =
            DoPromptFileName(FALSE, DrawingFilter(), DrawingExt(), proposed);
        if (!chosen || chosen->isEmpty()) {
            return FALSE;
        }
        newName = *chosen;
        m_strLastFolder = QFileInfo(newName).absolutePath();
        if (QFileInfo(newName).suffix().isEmpty()) {
            newName += "." + DrawingExt();
        }
    }
    if (!OnSaveDocument(newName)) {
        return FALSE;
    }
    SetPathName(QFileInfo(newName).absoluteFilePath());
    return TRUE;
}

BOOL CDRAVEKApp::OnSaveDocument(const QString& path)
{
    CMemFile memFile;
    try {
        CWaitCursor wait;
        m_pDocument->WriteToFile(&memFile);
    } catch (const CMemoryException&) {
        DoMessageBox(QString("There is not enough memory to save %1.").arg(path),
                     MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    } catch (const CException& e) {
        DoMessageBox(QString("%1 could not be saved: %2.").arg(path, QString::fromUtf8(e.what())),
                     MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

    // The old file is replaced only once the new one is on the disk in full; a failure
    // anywhere leaves it as it was. QSaveFile alone would commit a short file when its
    // buffer fails to flush (a full disk), and says "Unknown error" for a write cut short,
    // so the bytes go straight to its descriptor and each write and the sync are checked.
    // A device or FIFO is written in place: renaming over it would replace the node.
    const std::vector<BYTE>& data = memFile.GetData();
    QString error;
    bool bFailed = true;
    {
        CWaitCursor wait;
        struct stat st = {};
        const QByteArray nativePath = QFile::encodeName(path);
        if (::stat(nativePath.constData(), &st) == 0 && !S_ISREG(st.st_mode) &&
            !S_ISDIR(st.st_mode)) {
            const int nError = WriteInPlace(nativePath, data);
            bFailed = nError != 0;
            error = QString::fromLocal8Bit(std::strerror(nError));
        } else {
            QSaveFile file(path);
            int nWriteError = 0;
            if (file.open(QIODevice::WriteOnly)) {
                nWriteError = CFdWriter::WriteAll(file.handle(), data.data(), data.size());
                if (nWriteError == 0 && ::fsync(file.handle()) != 0) {
                    nWriteError = errno;
                }
            }
            if (!file.isOpen()) {
                error = file.errorString();
            } else if (nWriteError != 0) {
                error = QString::fromLocal8Bit(std::strerror(nWriteError));
                file.cancelWriting();
            } else if (!file.commit()) {
                error = file.errorString();
            } else {
                bFailed = false;
            }
        }
    }
    if (bFailed) {
        DoMessageBox(QString("%1 could not be saved: %2.").arg(path, error),
                     MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pDocument->SetModifiedFlag(FALSE);
    return TRUE;
}

void CDRAVEKApp::SetPathName(const QString& path)
{
    m_pDocument->SetPathName(path.toStdString());
    if (path.isEmpty()) {
        m_pDocument->SetTitle(kUntitled);
    } else {
        m_pDocument->SetTitle(QFileInfo(path).fileName().toStdString());
        m_strLastFolder = QFileInfo(path).absolutePath();
        m_pRecentFileList->Add(path);
        m_pMainWnd->UpdateRecentFileMenu();
    }
    m_pMainWnd->OnUpdateFrameTitle();
}

int CDRAVEKApp::DoMessageBox(const QString& text, UINT nType)
{
    QMessageBox box(m_pMainWnd.get());
    box.setWindowTitle(m_strAppName);
    // File names are shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setIcon((nType & MB_ICONEXCLAMATION) ? QMessageBox::Warning : QMessageBox::NoIcon);
    if ((nType & 0x000F) == MB_YESNOCANCEL) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    int nAnswer = 0;
    {
        CModalLoop modal;
        nAnswer = box.exec();
    }
    switch (nAnswer) {
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        return IDOK;
    }
}

QString CDRAVEKApp::GetFileDialogFolder() const
{
    const QString path =
        m_pDocument ? QString::fromStdString(m_pDocument->GetPathName()) : QString();
    if (!path.isEmpty()) {
        return QFileInfo(path).absolutePath();
    }
    return !m_strLastFolder.isEmpty() ? m_strLastFolder : QDir::currentPath();
}

std::optional<QString> CDRAVEKApp::DoPromptFileName(BOOL bOpenFileDialog, const QString& filter,
                                                    const QString& defaultExt,
                                                    const QString& proposedName)
{
    QFileDialog dialog(m_pMainWnd.get(), bOpenFileDialog ? "Open" : "Save As");
    dialog.setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters{filter};
    if (bOpenFileDialog) {
        filters.append("All Files (*)");
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultExt);
    dialog.setDirectory(GetFileDialogFolder());
    if (!proposedName.isEmpty()) {
        dialog.selectFile(proposedName);
    }
    int nResult = 0;
    {
        CModalLoop modal;
        nResult = dialog.exec();
    }
    if (nResult != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}
