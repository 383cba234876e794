#include "DRAVEKApp.h"

#include "AboutDialog.h"
#include "ArchiveException.h"
#include "BitmapObj.h"
#include "CmdUI.h"
#include "CommandLineInfo.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "DialogFlags.h"
#include "Exception.h"
#include "File.h"
#include "FileException.h"
#include "FileProgress.h"
#include "FrameworkTexts.h"
#include "InstanceChannel.h"
#include "MainFrame.h"
#include "MemFile.h"
#include "ModalRunner.h"
#include "Picture.h"
#include "ProgressFile.h"
#include "QtTranslations.h"
#include "RecentFileList.h"
#include "SafeFile.h"
#include "ShellRegistration.h"
#include "Strings.h"
#include "WaitCursor.h"
#include "X11Activation.h"
#include "resource.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>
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
const std::array<CCmdEntry<CDRAVEKApp>, 6> kCommands = {{
    {ID_APP_ABOUT, &CDRAVEKApp::OnAppAbout, nullptr},
    {ID_FILE_NEW, &CDRAVEKApp::OnFileNew, nullptr},
    {ID_FILE_OPEN, &CDRAVEKApp::OnFileOpen, nullptr},
    {ID_FILE_SAVE, &CDRAVEKApp::OnFileSave, nullptr},
    {ID_FILE_SAVE_AS, &CDRAVEKApp::OnFileSaveAs, nullptr},
    {ID_APP_EXIT, &CDRAVEKApp::OnAppExit, nullptr},
}};

const char* const kUntitled = QT_TRANSLATE_NOOP("CDRAVEKApp", "Untitled");
const int kMaxMRU = 4;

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
        return CDRAVEKApp::tr("%1 was not found.").arg(path);
    case CFileException::accessDenied:
        return CDRAVEKApp::tr("Access to %1 was denied.").arg(path);
    case CFileException::badPath:
        return CDRAVEKApp::tr("%1 is not a valid file name.").arg(path);
    case CFileException::sharingViolation:
    case CFileException::lockViolation:
        return CDRAVEKApp::tr("%1 is in use by another program.").arg(path);
    case CFileException::tooManyOpenFiles:
        return CDRAVEKApp::tr("Too many files are open to open %1.").arg(path);
    case CFileException::diskFull:
        return CDRAVEKApp::tr("The disk is full while writing %1.").arg(path);
    case CFileException::hardIO:
        return CDRAVEKApp::tr("An input/output error occurred while reading %1.").arg(path);
    default:
        return CDRAVEKApp::tr("An unexpected error occurred while reading %1.").arg(path);
    }
}

// Qt's detail view starts with column widths measured on sample texts ("10/29/81 02:02PM"),
// which cut a date with its century or a longer translation. Each column but the name is
// sized to what it shows, again whenever the folder's entries change.
void FitFileDialogColumns(QFileDialog& dialog)
{
    auto* pTree = dialog.findChild<QTreeView*>();
    auto* pModel = dialog.findChild<QFileSystemModel*>();
    if (pTree == nullptr || pModel == nullptr) {
        return; // the desktop's own dialog
    }
    // Entries and their details arrive in batches: one fit after each burst.
    auto* pFit = new QTimer(&dialog);
    pFit->setSingleShot(true);
    pFit->setInterval(0);
    QObject::connect(pFit, &QTimer::timeout, pTree, [pTree] {
        QHeaderView* pHeader = pTree->header();
        int nOthers = 0;
        for (int nColumn = 1; nColumn < pHeader->count(); ++nColumn) {
            pTree->resizeColumnToContents(nColumn);
            nOthers += pHeader->isSectionHidden(nColumn) ? 0 : pHeader->sectionSize(nColumn);
        }
        // The name takes the room that is left, so the rest shows without scrolling, but
        // never less than its own entries need.
        const QAbstractItemView* pView = pTree;
        const int nNameFits = std::max(pView->sizeHintForColumn(0), pHeader->sectionSizeHint(0));
        pHeader->resizeSection(0, std::max(nNameFits, pTree->viewport()->width() - nOthers));
    });
    const auto fitLater = [pFit] { pFit->start(); };
    QObject::connect(pModel, &QFileSystemModel::rowsInserted, pFit, fitLater);
    QObject::connect(pModel, &QFileSystemModel::dataChanged, pFit, fitLater);
    QObject::connect(pModel, &QFileSystemModel::directoryLoaded, pFit, fitLater);
    QObject::connect(pModel, &QFileSystemModel::layoutChanged, pFit, fitLater);
}
} // namespace

CDRAVEKApp::CDRAVEKApp()
    : m_argv(QCoreApplication::arguments()),
      m_strAppName(ResString(LoadResString(AFX_IDS_APP_TITLE)))
{
    InitResources();
    QCoreApplication::setApplicationName(m_strAppName);
    // Replacing the drawing under a drag would lose it: the drag is committed first, and
    // the work then asks to save it as usual.
    m_pReplacements = std::make_unique<CReplacementQueue>([this] { return IsDragInProgress(); });
}

CDRAVEKApp::~CDRAVEKApp()
{
    m_pReplacements.reset();
    CDRAVEKView::SetPictureFileChooser({});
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
    m_pMainWnd->GetActiveView()->m_onDragEnded = [this] { m_pReplacements->ServeSoon(); };

    EnableShellOpen();

    CDRAVEKView::SetPictureFileChooser([this](const char* filter, const char* defaultExt) {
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
    // Nothing runs before the window exists, so the first drawing has its turn at once;
    // what arrives while it is read waits for the event loop.
    BOOL bStarted = FALSE;
    const bool bRan = RunReplacementNow([&](const CTurn& turn) {
        if (cmdInfo.m_nShellCommand != CCommandLineInfo::FileOpen) {
            bStarted = NewDocument(turn);
            return;
        }
        // A later start may have handed over a drawing while the failure was reported: it
        // was told the drawing was taken, so the window shows and opens it rather than
        // ending with it unopened.
        bStarted = OnOpenDocument(turn, cmdInfo.m_strFileName) ||
                   (HasPendingReplacements() && NewDocument(turn));
    });
    if (!bRan || !bStarted) {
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
                     [this](const QString& path, const QString& activationToken) {
                         OnOpenRequest(path, activationToken);
                     });
}

void CDRAVEKApp::OnOpenRequest(const QString& path, const QString& activationToken)
{
    QueueReplacement([this, path, activationToken](const CTurn& turn) {
        BringWindowForward(activationToken);
        OpenDocumentFile(turn, path);
    });
}

void CDRAVEKApp::BringWindowForward(const QString& activationToken)
{
    // A minimized window raised and activated stays minimized on X11, and the user sees
    // nothing of the drawing handed over.
    const Qt::WindowStates state = m_pMainWnd->windowState();
    if (state & Qt::WindowMinimized) {
        m_pMainWnd->setWindowState(state & ~Qt::WindowMinimized);
    }
    m_pMainWnd->show();
    m_pMainWnd->raise();
    // A Wayland compositor lets a window come forward only for the token of the start that
    // asked; Qt's Wayland plugin takes it from the environment when activating, and spends
    // it. It is never left for programs started from here. On X11 the start-up id tags the
    // activation and then ends that start's launch feedback.
    const QString platform = QGuiApplication::platformName();
    const bool bToken = CInstanceChannel::IsValidToken(activationToken);
    if (bToken && platform.startsWith(QLatin1String("wayland"))) {
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    }
    const bool bX11Id = bToken && platform == QLatin1String("xcb") &&
                        CX11Activation::PrepareActivation(m_pMainWnd.get(), activationToken);
    m_pMainWnd->activateWindow();
    qunsetenv("XDG_ACTIVATION_TOKEN");
    if (bX11Id) {
        CX11Activation::CompleteStartup(activationToken);
    }
}

void CDRAVEKApp::OpenDroppedFiles(const QStringList& paths)
{
    QueueReplacement([this, paths](const CTurn& turn) {
        for (const QString& path : paths) {
            if (!SaveModified(turn)) {
                break;
            }
            OnOpenDocument(turn, path);
        }
    });
}

BOOL CDRAVEKApp::OnFrameClosing()
{
    BOOL bClose = FALSE;
    if (RunReplacementNow([&](const CTurn& turn) { bClose = SaveModified(turn); })) {
        return bClose;
    }
    if (!m_bCloseQueued) {
        m_bCloseQueued = true;
        QueueReplacement([this](const CTurn& turn) {
            m_bCloseQueued = false;
            if (SaveModified(turn)) {
                m_pMainWnd->CloseAsked();
            }
        });
    }
    return FALSE;
}

QString CDRAVEKApp::PathForRunningInstance(const QString& path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    auto isSystemName = [](const QString& name) {
        return name.startsWith("/dev/") || name.startsWith("/proc/");
    };
    if (!isSystemName(absolute)) {
        return absolute;
    }
    const QString target = info.canonicalFilePath();
    if (target.isEmpty() || isSystemName(target) || !QFileInfo(target).isFile()) {
        return QString();
    }
    return target;
}

bool CDRAVEKApp::IsDragInProgress() const
{
    const CDRAVEKView* pView = m_pMainWnd ? m_pMainWnd->GetActiveView() : nullptr;
    return pView != nullptr && pView->IsDragInProgress();
}

void CDRAVEKApp::QueueReplacement(CReplacementQueue::Work work)
{
    m_pReplacements->Queue(std::move(work));
}

bool CDRAVEKApp::RunReplacementNow(const CReplacementQueue::Work& work)
{
    return m_pReplacements->RunNow(work);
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
    CModalRunner::Exec(aboutDlg);
}

void CDRAVEKApp::OnFileNew()
{
    QueueReplacement([this](const CTurn& turn) {
        if (SaveModified(turn)) {
            NewDocument(turn);
        }
    });
}

void CDRAVEKApp::OnFileOpen()
{
    QueueReplacement([this](const CTurn& turn) {
        std::optional<QString> path =
            DoPromptFileName(TRUE, DrawingFilter(), DrawingExt(), QString());
        if (path) {
            m_strLastFolder = QFileInfo(*path).absolutePath();
            OpenDocumentFile(turn, *path);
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
    // The program ends with its last window.
    QueueReplacement([this](const CTurn& turn) {
        if (m_pMainWnd && SaveModified(turn)) {
            m_pMainWnd->CloseAsked();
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
    QueueReplacement([this, path](const CTurn& turn) {
        if (!SaveModified(turn)) {
            return;
        }
        // A file that can no longer be opened leaves the list.
        if (!OnOpenDocument(turn, path)) {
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

BOOL CDRAVEKApp::SaveModified(const CTurn&)
{
    if (!m_pDocument || !m_pDocument->IsModified()) {
        return TRUE;
    }
    QString name = QString::fromStdString(m_pDocument->GetPathName());
    if (name.isEmpty()) {
        name = QString::fromStdString(m_pDocument->GetTitle());
    }
    switch (
        DoMessageBox(tr("Save changes to %1?").arg(name), MB_YESNOCANCEL | MB_ICONEXCLAMATION)) {
    case IDYES:
        return DoFileSave();
    case IDNO:
        return TRUE;
    default:
        return FALSE;
    }
}

BOOL CDRAVEKApp::OpenDocumentFile(const CTurn& turn, const QString& path)
{
    if (!SaveModified(turn)) {
        return FALSE;
    }
    return OnOpenDocument(turn, path);
}

BOOL CDRAVEKApp::NewDocument(const CTurn&)
{
    if (!m_pDocument->OnNewDocument()) {
        return FALSE;
    }
    SetPathName(QString());
    m_pMainWnd->GetActiveView()->OnInitialUpdate();
    return TRUE;
}

BOOL CDRAVEKApp::OnOpenDocument(const CTurn& turn, const QString& path)
{
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    // The file is read straight from the disk into a document of its own, which takes the
    // place of the one shown only once all of it has been read: a file that cannot be
    // read leaves the drawing shown as it was, and opening holds no copy of the file.
    std::unique_ptr<CDRAVEKDoc> pNewDoc;
    // The busy cursor goes with the reading's scope, before any message about it shows.
    try {
        CWaitCursor wait;
        // A FIFO without a writer must not hold the window up while it waits for one.
        CFile file;
        CFileException error;
        if (!file.Open(fullPath.toStdString(), CFile::modeRead | CFile::modeNoBlock, &error)) {
            throw error;
        }
        if (!file.IsStream()) {
            pNewDoc = CreateDocument();
            // An empty file is read as nothing at all: the background stays the one shown.
            pNewDoc->m_background = m_pDocument->m_background;
            CFileProgress progress(m_pMainWnd.get(), CFileProgress::opening, fullPath,
                                   [&file] { return file.GetLength(); });
            CProgressFile counted(file, progress);
            pNewDoc->ReadFromFile(&counted);
        }
    } catch (const CFileProgress::CCancelled&) {
        // The user stopped the read: the drawing shown stays, and there is nothing to say.
        return FALSE;
    } catch (const CFileException& e) {
        DoMessageBox(FileExceptionText(e, fullPath), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    } catch (const CArchiveException&) {
        pNewDoc.reset();
        ReportOpenFailure(fullPath, tr("Unexpected file format."));
        NewDocument(turn);
        return FALSE;
    } catch (const CMemoryException&) {
        pNewDoc.reset();
        ReportOpenFailure(fullPath, tr("There is not enough memory to read it."));
        NewDocument(turn);
        return FALSE;
    } catch (const std::bad_alloc&) {
        pNewDoc.reset();
        ReportOpenFailure(fullPath, tr("There is not enough memory to read it."));
        NewDocument(turn);
        return FALSE;
    } catch (const CException& e) {
        pNewDoc.reset();
        ReportOpenFailure(fullPath, CFrameworkTexts::ExceptionReason(e));
        NewDocument(turn);
        return FALSE;
    }
    if (!pNewDoc) {
        // A pipe or a device gives its bytes once, as they come, and might never end; the
        // window would wait for it, and another instance handed its name would read
        // something else. Only drawings stored in files are opened.
        DoMessageBox(
            tr("%1 is a pipe or a device, not a file: drawings are opened from files only.")
                .arg(fullPath),
            MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }

    // The view lets go of the old drawing before it is destroyed.
    CDRAVEKView* pView = m_pMainWnd->GetActiveView();
    pView->SetDocument(pNewDoc.get());
    std::unique_ptr<CDRAVEKDoc> pOldDoc = std::exchange(m_pDocument, std::move(pNewDoc));
    pOldDoc->DeleteContents();
    pOldDoc.reset();
    SetPathName(fullPath);
    pView->OnInitialUpdate();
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

namespace {
// About how many bytes doc takes in a file, for the bar of a long save: the fixed part of
// each record and the bytes of each picture, which dwarf the rest, measured on the first
// objects only. Visiting every object would cost a tenth of the save itself.
std::uint64_t EstimateFileBytes(const CDRAVEKDoc& doc)
{
    constexpr std::uint64_t kRecordBytes = 40;
    constexpr int kSample = 65536;
    std::uint64_t nBytes = 0;
    int nSeen = 0;
    for (const CGraphObj* pOb : doc.Stack()) {
        if (nSeen++ == kSample) {
            --nSeen;
            break;
        }
        nBytes += kRecordBytes;
        if (pOb->GetRuntimeClass() != RUNTIME_CLASS(CBitmapObj)) {
            continue;
        }
        const auto* pBitmap = static_cast<const CBitmapObj*>(pOb);
        const std::vector<BYTE>* pKept =
            pBitmap->m_picture != nullptr ? pBitmap->m_picture->GetSourceStream() : nullptr;
        CSize size;
        if (pKept != nullptr) {
            nBytes += pKept->size();
        } else if (pBitmap->GetPictureSize(size)) {
            // Encoded as 24-bit rows padded to four bytes.
            nBytes += 54 + std::uint64_t((std::int64_t(size.cx) * 3 + 3) / 4 * 4) *
                               std::uint64_t(std::max<LONG>(size.cy, 0));
        }
    }
    const int nCount = doc.GetObjectCount();
    return nSeen == 0 ? 0 : nBytes / std::uint64_t(nSeen) * std::uint64_t(nCount);
}
} // namespace

BOOL CDRAVEKApp::OnSaveDocument(const QString& path)
{
    // The drawing goes straight to the file through the archive's buffer. The old file is
    // replaced only once the new one is on the disk in full; a failure anywhere leaves it
    // as it was and no temporary file behind. A device or FIFO is written in place, and a
    // FIFO that nobody reads is an error rather than a window that waits for a reader.
    QString error;
    try {
        CWaitCursor wait;
        CSafeFile file;
        file.Create(QFile::encodeName(path).toStdString(), CSafeFile::failWithoutReader);
        {
            const CDRAVEKDoc& doc = *m_pDocument;
            CFileProgress progress(m_pMainWnd.get(), CFileProgress::saving, path,
                                   [&doc] { return EstimateFileBytes(doc); });
            CProgressFile counted(file, progress);
            m_pDocument->WriteToFile(&counted);
            // The sync of a large file takes a while too: the dialog stays up over it.
            file.Commit();
        }
    } catch (const CFileProgress::CCancelled&) {
        // A cancelled save is dropped before it replaces anything: the old file stays as
        // it was and the drawing stays modified.
        return FALSE;
    } catch (const CMemoryException&) {
        DoMessageBox(tr("There is not enough memory to save %1.").arg(path),
                     MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    } catch (const CFileException& e) {
        error = CQtTranslations::SystemReason(e.m_lOsError);
    } catch (const CException& e) {
        error = CFrameworkTexts::ExceptionReason(e);
    }
    if (!error.isNull()) {
        DoMessageBox(tr("%1 could not be saved: %2.").arg(path, error), MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pDocument->SetModifiedFlag(FALSE);
    return TRUE;
}

void CDRAVEKApp::SetPathName(const QString& path)
{
    m_pDocument->SetPathName(path.toStdString());
    if (path.isEmpty()) {
        m_pDocument->SetTitle(tr(kUntitled).toStdString());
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
    // The box is sized to its text: nothing to minimize or maximize.
    box.setWindowFlags(kFixedDialogFlags);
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
    switch (CModalRunner::Exec(box)) {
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
    QFileDialog dialog(m_pMainWnd.get(), bOpenFileDialog ? tr("Open") : tr("Save As"));
    dialog.setAcceptMode(bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(bOpenFileDialog ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    QStringList filters{filter};
    if (bOpenFileDialog) {
        filters.append(tr("All Files (*)"));
    }
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(defaultExt);
    dialog.setDirectory(GetFileDialogFolder());
    if (!proposedName.isEmpty()) {
        dialog.selectFile(proposedName);
    }
    FitFileDialogColumns(dialog);
    if (CModalRunner::Exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().first();
}
