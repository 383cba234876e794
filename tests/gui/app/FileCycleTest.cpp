// New, Open, Save, Save As, recent files, dropped files and the command line, with their
// failures as the user sees them.
#include "AppTestSupport.h"
#include "Archive.h"
#include "DRAVEKDoc.h"
#include "DRAVEKView.h"
#include "File.h"
#include "GraphObj.h"
#include "MainFrame.h"
#include "MemFile.h"
#include "Point.h"
#include "RecentFileList.h"
#include "resource.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty array, just as an empty file does. A test that
// compares contents before and after should first make sure that it read something, as
// FailedSaveKeepsTheOldFileAndTheModifiedFlag does.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

class FileCycleTest : public ::testing::Test
{
protected:
    // Each test begins with a running application that shows an empty, unmodified, untitled
    // drawing. The profile is cleared first, because the recent files are loaded from it.
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_dir.isValid());
        m_app = std::make_unique<CTestApp>();
        ASSERT_TRUE(m_app->InitInstance());
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    CDRAVEKDoc* Doc() const { return m_app->GetDocument(); }
    CMainFrame* Frame() const { return m_app->GetMainWnd(); }
    QString Title() const { return Frame()->windowTitle(); }
    int Objects() const { return int(Doc()->GetObjectCount()); }
    // The reference leads into m_messages, or to a static empty string when nothing was shown, so
    // it must not be kept across another message or a clear of the list.
    const QString& LastMessage() const
    {
        static const QString none;
        return m_app->m_messages.empty() ? none : m_app->m_messages.back().text;
    }
    // Copies the list in its own order, where index 0 is the file used last.
    QStringList RecentFiles() const
    {
        QStringList names;
        const CRecentFileList& list = *m_app->GetRecentFileList();
        for (int i = 0; i < list.GetCount(); ++i) {
            names.append(list[i]);
        }
        return names;
    }
    // Drags a file over the window and drops it there. Returns whether the window took
    // the drag.
    bool DropFile(const QString& path) { return DropFiles({path}); }
    // Sends the events in the order of a real drag: the drop follows only when the enter event was
    // accepted. sendEvent delivers at once, so the window's handlers have returned before this
    // does, and the mime data on the stack lives long enough for both events that point to it.
    bool DropFiles(const QStringList& paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths) {
            urls.append(QUrl::fromLocalFile(path));
        }
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(Frame(), &enter);
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Frame(), &drop);
        return true;
    }
    // Adds one rectangle through the tool's command and leaves the drawing modified. Whatever
    // replaces the drawing next will ask to save it, so the test must queue an answer first; with
    // none queued, CTestApp answers Cancel and the drawing stays.
    void AddShape()
    {
        ASSERT_TRUE(Frame()->OnCommand(ID_TOOL_RECT));
        ASSERT_TRUE(Doc()->IsModified());
    }

    // Declared before m_app and so destroyed after it: the folder is there for as long as the
    // application is.
    QTemporaryDir m_dir;
    std::unique_ptr<CTestApp> m_app;
};

TEST_F(FileCycleTest, OpenShowsTheDrawingUnmodifiedWithItsName)
{
    WriteDrawing(Path("three.dvk"), 3);
    // Makes the drawing modified, so that the open has to ask. IDNO below gives this shape up,
    // which is why three objects are expected later and not four.
    AddShape();
    m_app->m_fileNames.push_back(Path("three.dvk"));
    m_app->m_answers.push_back(IDNO);
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_OPEN));

    ASSERT_EQ(m_app->m_prompts.size(), 1u);
    EXPECT_TRUE(m_app->m_prompts[0].bOpen);
    EXPECT_EQ(m_app->m_prompts[0].filter, "DRAVEK Files (*.dvk)");
    EXPECT_EQ(m_app->m_messages.front().text, "Save changes to Untitled?");
    EXPECT_EQ(Objects(), 3);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Frame()->GetActiveView()->m_pSelection, nullptr);
    EXPECT_EQ(Title(), "three.dvk - DRAVEK");
    EXPECT_EQ(QString::fromStdString(Doc()->GetPathName()), Path("three.dvk"));
    // The commands' enabled state is refreshed in the idle update, which has to be called by hand
    // here because the test runs no event loop.
    Frame()->OnIdleUpdateCmdUI();
    EXPECT_FALSE(Frame()->GetCommandAction(ID_FILE_SAVE)->isEnabled());
    EXPECT_FALSE(Frame()->OnCommand(ID_FILE_SAVE)) << "Ctrl+S does nothing while unmodified";
    // Still the single prompt of the open: the refused save asked for no name.
    EXPECT_EQ(m_app->m_prompts.size(), 1u);
}

TEST_F(FileCycleTest, SaveAsAddsTheExtensionAndSaveReusesTheName)
{
    AddShape();
    m_app->m_fileNames.push_back(Path("drawing"));
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_SAVE)) << "Save of an untitled drawing asks a name";
    ASSERT_EQ(m_app->m_prompts.size(), 1u);
    EXPECT_FALSE(m_app->m_prompts[0].bOpen);
    EXPECT_EQ(m_app->m_prompts[0].defaultExt, "dvk");
    EXPECT_EQ(m_app->m_prompts[0].proposedName, "Untitled.dvk");
    EXPECT_TRUE(m_app->m_messages.empty()) << LastMessage().toStdString();
    EXPECT_TRUE(QFileInfo::exists(Path("drawing.dvk")));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Title(), "drawing.dvk - DRAVEK");
    EXPECT_EQ(RecentFiles(), QStringList{Path("drawing.dvk")});

    // A name with an extension of its own keeps it.
    m_app->m_fileNames.push_back(Path("copy.old"));
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_SAVE_AS));
    EXPECT_TRUE(QFileInfo::exists(Path("copy.old")));

    // Save writes to the current name without asking.
    AddShape();
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_SAVE));
    // The two prompts are those of the first Save and of Save As; this last Save added none.
    EXPECT_EQ(m_app->m_prompts.size(), 2u);
    EXPECT_FALSE(Doc()->IsModified());

    // What was saved opens again as it was.
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("copy.old")));
    // copy.old was written again after the second AddShape and so holds both shapes, while
    // drawing.dvk was last written when there was only one.
    EXPECT_EQ(Objects(), 2);
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("drawing.dvk")));
    EXPECT_EQ(Objects(), 1);
}

TEST_F(FileCycleTest, FileOfUnexpectedFormatLeavesANewUntitledDrawing)
{
    WriteDrawing(Path("good.dvk"), 2);
    WriteDrawing(Path("cut.dvk"), 2);
    // Cut inside the first class name.
    WriteBytes(Path("cut.dvk"), ReadBytes(Path("cut.dvk")).left(8));
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("good.dvk")));
    // Any colour but the default white will do: the check for 0xFFFFFF below then tells a new
    // drawing from the old one kept.
    Doc()->m_background = 0x0000FF;

    EXPECT_FALSE(OpenDocumentFile(*m_app, Path("cut.dvk")));
    EXPECT_TRUE(LastMessage().contains("Unexpected file format.")) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains(Path("cut.dvk")));
    EXPECT_EQ(Objects(), 0);
    EXPECT_NE(Doc()->m_protoRect, nullptr) << "a new drawing has its prototypes";
    EXPECT_EQ(Doc()->m_background, 0xFFFFFFu);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(Doc()->GetPathName().empty());
    EXPECT_EQ(Title(), "Untitled - DRAVEK");
    EXPECT_EQ(Frame()->GetActiveView()->m_pSelection, nullptr);
}

// The counterpart of the test before: when the file cannot even be opened, nothing of the shown
// drawing may change, while unexpected content in a file that did open leaves a new drawing.
TEST_F(FileCycleTest, FileThatCannotBeReadKeepsTheDrawingShown)
{
    WriteDrawing(Path("good.dvk"), 2);
    QDir(m_dir.path()).mkdir("folder.dvk");
    // An ordinary open of a FIFO for reading waits for a writer, and nobody writes to this one. A
    // program that simply opened it would hang here, so the case also shows that the kind of file
    // is looked at in time.
    ASSERT_EQ(mkfifo(Path("pipe.dvk").toLocal8Bit().constData(), 0600), 0);
    ASSERT_TRUE(QFile::link("/dev/null", Path("null.dvk")));
    WriteDrawing(Path("locked.dvk"), 1);
    QFile::setPermissions(Path("locked.dvk"), QFileDevice::WriteOwner);
    struct Case
    {
        const char* name;
        const char* message;
        bool needsNonRoot; // root reads any file
    };
    const Case cases[] = {
        {"missing.dvk", "was not found", false},
        {"folder.dvk", "is not a valid file name", false},
        {"pipe.dvk", "is a pipe or a device, not a file", false},
        {"null.dvk", "is a pipe or a device, not a file", false},
        {"locked.dvk", "was denied", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            continue;
        }
        // Answers the question about the drawing left modified by the case before. The first case
        // has no such drawing, so its answer stays in the queue and one too many is carried along
        // from then on; this makes no difference, since they are all IDNO.
        m_app->m_answers.push_back(IDNO);
        ASSERT_TRUE(OpenDocumentFile(*m_app, Path("good.dvk")));
        AddShape();
        m_app->m_answers.push_back(IDNO);
        m_app->m_messages.clear();
        EXPECT_FALSE(OpenDocumentFile(*m_app, Path(c.name)));
        ASSERT_EQ(m_app->m_messages.size(), 2u) << "the save question, then the failure";
        EXPECT_TRUE(LastMessage().contains(c.message)) << LastMessage().toStdString();
        EXPECT_TRUE(LastMessage().contains(Path(c.name)));
        // The two rectangles of good.dvk and the added one: answering No to the save question must
        // not drop the drawing before the new file has been read.
        EXPECT_EQ(Objects(), 3);
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Title(), "good.dvk - DRAVEK");
    }
}

// The drawing read replaces the one shown whole: nothing of the old one is left in the
// new, and an empty file (read as nothing) keeps the background shown.
TEST_F(FileCycleTest, OpenReplacesTheDrawingShownWithTheOneRead)
{
    WriteDrawing(Path("two.dvk"), 2);
    WriteBytes(Path("empty.dvk"), QByteArray());
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("two.dvk")));
    CDRAVEKView* pView = Frame()->GetActiveView();
    // Points at an object of the drawing that is about to be replaced. The view must have let go
    // of it after the open, or it would refer to an object that is no longer in its document.
    pView->m_pSelection = Doc()->GetTopObject();
    Doc()->m_background = 0x0000FF;
    m_app->m_answers.push_back(IDNO);
    AddShape();

    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("empty.dvk")));
    EXPECT_EQ(Objects(), 0);
    // A file without content brings no prototypes either, so this is null here, whereas a new
    // drawing has one.
    EXPECT_EQ(Doc()->m_protoRect, nullptr);
    EXPECT_EQ(Doc()->m_background, 0x0000FFu);
    EXPECT_FALSE(Doc()->IsModified());
    // Doc() is asked again after the open, so this holds only if the view refers to the document
    // that the application has now.
    EXPECT_EQ(pView->GetDocument(), Doc());
    EXPECT_EQ(pView->m_pSelection, nullptr);
    EXPECT_EQ(Title(), "empty.dvk - DRAVEK");

    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("two.dvk")));
    EXPECT_EQ(Objects(), 2);
    EXPECT_NE(Doc()->m_protoRect, nullptr);
    EXPECT_EQ(pView->GetDocument(), Doc());
    // Edits go to the drawing read.
    AddShape();
    EXPECT_EQ(Objects(), 3);
}

// A running instance is handed names that mean the same file in its own process.
TEST_F(FileCycleTest, RunningInstanceIsHandedOnlyNamesThatMeanTheSameThere)
{
    WriteDrawing(Path("a.dvk"), 1);
    ASSERT_TRUE(QFile::link(Path("a.dvk"), Path("link.dvk")));
    // Descriptor numbers belong to one process: the same /proc/self/fd path would name something
    // else, or nothing, in the running instance. Such a name has to be turned into the file's real
    // path before it is handed over.
    const int file = ::open(Path("a.dvk").toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    ASSERT_GE(file, 0);
    ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
    const QString canonical = QFileInfo(Path("a.dvk")).canonicalFilePath();
    struct Case
    {
        QString given;
        QString handed;
    };
    // An empty result means that the name cannot be handed over. A pipe has no path that another
    // process could open, and /proc/self/status describes whichever process reads it. A missing
    // file is still passed on under the name given.
    const Case cases[] = {
        {Path("a.dvk"), Path("a.dvk")},
        {Path("link.dvk"), Path("link.dvk")}, // a link of the user's is kept as named
        {Path("missing.dvk"), Path("missing.dvk")},
        {QString("/proc/self/fd/%1").arg(file), canonical},
        {QString("/dev/fd/%1").arg(file), canonical},
        {QString("/dev/fd/%1").arg(pipeFds[0]), QString()},
        {"/dev/null", QString()},
        {"/proc/self/status", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        EXPECT_EQ(CDRAVEKApp::PathForRunningInstance(c.given), c.handed);
    }
    ::close(file);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST_F(FileCycleTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag)
{
    WriteDrawing(Path("keep.dvk"), 1);
    const QByteArray before = ReadBytes(Path("keep.dvk"));
    ASSERT_FALSE(before.isEmpty());

    struct Case
    {
        const char* name;
        std::function<void()> fail;
        std::function<void()> restore;
        bool needsNonRoot;
        const char* reason; // the system's words in the message, when known
    };
    struct rlimit oldLimit = {};
    getrlimit(RLIMIT_FSIZE, &oldLimit);
    const Case cases[] = {
        // A full disk: no file may grow past a few bytes.
        {"file size limit",
         [&] {
             // Writing past the limit raises SIGXFSZ, which ends the process by default. With the
             // signal ignored the write fails with EFBIG instead, and its text, "File too large",
             // is what the message must contain.
             std::signal(SIGXFSZ, SIG_IGN);
             struct rlimit limit = oldLimit;
             // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit
             // again, so restore would otherwise fail.
             limit.rlim_cur = 16;
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [&] { setrlimit(RLIMIT_FSIZE, &oldLimit); }, false, "File too large"},
        {"read-only folder",
         [&] {
             // keep.dvk itself stays writable; only creating, renaming and removing entries in the
             // folder is barred. The failure expected here therefore rests on the save making a
             // new file beside the old one.
             QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
         },
         [&] {
             QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                     QFileDevice::ExeOwner);
         },
         true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && geteuid() == 0) {
            continue;
        }
        // Starts each case from the one object on disk. After the first case the drawing is still
        // modified, and the IDNO queued at the end of the loop answers the question this open
        // asks.
        ASSERT_TRUE(OpenDocumentFile(*m_app, Path("keep.dvk")));
        for (int i = 0; i < 5; ++i) {
            AddShape();
        }
        m_app->m_messages.clear();
        c.fail();
        // OnCommand's result is not enough: it can be true though the work failed, as for a recent
        // file that has gone away. A save counts only when the modified flag is cleared too.
        BOOL bSaved = Frame()->OnCommand(ID_FILE_SAVE) && !Doc()->IsModified();
        // Undone before the first check, because a failed ASSERT leaves the test at once. The
        // limit or the permissions would then stay in force for later tests and for the removal of
        // the folder.
        c.restore();
        EXPECT_FALSE(bSaved);
        EXPECT_TRUE(Doc()->IsModified());
        ASSERT_EQ(m_app->m_messages.size(), 1u);
        EXPECT_TRUE(LastMessage().contains("could not be saved")) << LastMessage().toStdString();
        if (c.reason != nullptr) {
            EXPECT_TRUE(LastMessage().contains(c.reason)) << LastMessage().toStdString();
        }
        EXPECT_EQ(ReadBytes(Path("keep.dvk")), before);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"keep.dvk"})
            << "no half-written file is left behind";
        // The object from the file and the five added ones.
        EXPECT_EQ(Objects(), 6);
        // The next open asks about the unsaved drawing.
        m_app->m_answers.push_back(IDNO);
    }
}

// A FIFO chosen as the file is written as a stream, never replaced by a regular file; one
// that nobody reads fails at once instead of leaving the window waiting for a reader.
TEST_F(FileCycleTest, SaveIntoAFifoWritesItInPlace)
{
    const QString fifo = Path("pipe.dvk");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    AddShape();
    AddShape();
    CMemFile expected;
    // Written to memory first, to have the exact bytes that must come through the FIFO later.
    Doc()->WriteToFile(&expected);
    const std::vector<BYTE>& bytes = expected.GetData();

    // No reader: an error, the drawing still modified, the FIFO still a FIFO.
    m_app->m_messages.clear();
    // No thread reads yet, so an ordinary open for writing would wait here for good. The call has
    // to come back with an error instead.
    EXPECT_FALSE(m_app->OnSaveDocument(fifo));
    EXPECT_TRUE(Doc()->IsModified());
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    EXPECT_TRUE(LastMessage().contains("could not be saved")) << LastMessage().toStdString();

    // A reader gets every byte. Until it has the FIFO open a save fails as above, so the
    // save is tried again until the reader is there.
    std::string received;
    // Opening the FIFO for reading waits until a writer opens it, so it needs a thread of its own.
    // That thread fills received, and the test looks at it only after join, so the two never touch
    // it at the same time.
    std::thread reader([&] {
        std::ifstream in(QFile::encodeName(fifo).toStdString(), std::ios::binary);
        received.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    BOOL bSaved = FALSE;
    // Gives up after 4000 tries with pauses of 5 ms, about 20 seconds. Each failed try adds a
    // message to m_messages, so the messages are not counted after this loop.
    for (int i = 0; i < 4000 && !bSaved; ++i) {
        bSaved = m_app->OnSaveDocument(fifo);
        if (!bSaved) {
            QTest::qWait(5);
        }
    }
    // The reader may still be waiting in its open, and join would then never return. Opening the
    // write end wakes it, and closing that end without writing gives it the end of the file.
    if (!bSaved) {
        // Let the reader go before failing.
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        ::close(fd);
    }
    reader.join();
    EXPECT_TRUE(bSaved);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(received, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    struct stat st = {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    // A save that renamed a finished file over this name would have left a regular file here.
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Saving through a symbolic link replaces the file it leads to and keeps the link; the new
// file keeps the old one's permissions. A link that leads back to itself is an error, not
// replaced by a file.
TEST_F(FileCycleTest, SaveFollowsLinksAndKeepsPermissions)
{
    const QByteArray target = QFile::encodeName(Path("target.dvk"));
    const QByteArray link = QFile::encodeName(Path("link.dvk"));
    WriteBytes(Path("target.dvk"), "old");
    // With the usual umask of 022 a new file would get 0644, so finding 0640 afterwards shows that
    // the mode was carried over from the old file.
    ASSERT_EQ(::chmod(target.constData(), 0640), 0);
    // The link holds a relative name, which counts from the link's own folder. A save that took
    // this text as a path from the working directory would write somewhere else.
    ASSERT_EQ(::symlink("target.dvk", link.constData()), 0);
    AddShape();
    CMemFile expected;
    Doc()->WriteToFile(&expected);
    const std::vector<BYTE>& bytes = expected.GetData();

    EXPECT_TRUE(m_app->OnSaveDocument(Path("link.dvk")));
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(ReadBytes(Path("target.dvk")),
              QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    struct stat st = {};
    // lstat looks at the link itself and stat at the file it leads to. Both are needed: the first
    // would show a link replaced by a file, the second gives the mode of the file written.
    ASSERT_EQ(::lstat(link.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(target.constData(), &st), 0);
    // The mask removes the file type from st_mode and leaves the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    const QByteArray loop = QFile::encodeName(Path("loop.dvk"));
    // The link names itself, so following it never arrives at a file, and the system gives up with
    // ELOOP.
    ASSERT_EQ(::symlink("loop.dvk", loop.constData()), 0);
    AddShape();
    m_app->m_messages.clear();
    EXPECT_FALSE(m_app->OnSaveDocument(Path("loop.dvk")));
    EXPECT_TRUE(Doc()->IsModified());
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    // Compared with strerror's text and not with fixed words, so that the check follows the
    // system's own wording.
    EXPECT_TRUE(LastMessage().contains(QString::fromLocal8Bit(std::strerror(ELOOP))))
        << LastMessage().toStdString();
    ASSERT_EQ(::lstat(loop.constData(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    // The three are target.dvk, link.dvk and loop.dvk. QDir::System is needed to list a link that
    // leads to no file, and QDir::Hidden would bring up a temporary file whose name begins with a
    // dot.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden).size(), 3)
        << "no temporary file is left behind";
}

TEST_F(FileCycleTest, EveryWayOutAsksToSaveChangesAndCancelKeepsTheDrawing)
{
    WriteDrawing(Path("other.dvk"), 4);
    // Put in the list without being opened, so that the recent file command has an entry while the
    // drawing shown stays untitled.
    m_app->GetRecentFileList()->Add(Path("other.dvk"));
    struct Way
    {
        const char* name;
        std::function<void()> run;
    };
    const Way ways[] = {
        {"New", [this] { Frame()->OnCommand(ID_FILE_NEW); }},
        {"Open",
         [this] {
             // The file is chosen before the save question comes, so this name is used up even
             // when the answer is Cancel. Were it left in the queue, the Yes case below would take
             // it as the name to save under.
             m_app->m_fileNames.push_back(Path("other.dvk"));
             Frame()->OnCommand(ID_FILE_OPEN);
         }},
        {"recent file", [this] { Frame()->OnCommand(ID_FILE_MRU_FILE1); }},
        {"Exit", [this] { Frame()->OnCommand(ID_APP_EXIT); }},
        {"window close", [this] { Frame()->close(); }},
        {"dropped file", [this] { EXPECT_TRUE(DropFile(Path("other.dvk"))); }},
    };
    // One shape serves all the ways: Cancel must leave the drawing as it is, so it is still
    // modified when the next way is tried.
    AddShape();
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        m_app->m_messages.clear();
        m_app->m_answers.push_back(IDCANCEL);
        way.run();
        ASSERT_EQ(m_app->m_messages.size(), 1u);
        EXPECT_EQ(m_app->m_messages[0].text, "Save changes to Untitled?");
        // The low four bits of nType hold the set of buttons. Flags for the icon and the default
        // button lie above them and are masked out.
        EXPECT_EQ(m_app->m_messages[0].nType & 0x000F, MB_YESNOCANCEL);
        EXPECT_EQ(Objects(), 1);
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_TRUE(Frame()->isVisible());
        EXPECT_EQ(RecentFiles(), QStringList{Path("other.dvk")}) << "cancel keeps the entry";
    }

    // No: the drawing is dropped; Yes: it is saved first, under a name asked for.
    m_app->m_answers.push_back(IDNO);
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(Objects(), 0);
    AddShape();
    m_app->m_answers.push_back(IDYES);
    m_app->m_fileNames.push_back(Path("saved.dvk"));
    // The dropped file, by its place in the table: moving the entries of ways changes what is run
    // here. Yes first saves the single shape to saved.dvk, then the four rectangles of other.dvk
    // are shown.
    ways[5].run();
    EXPECT_EQ(Objects(), 4);
    EXPECT_EQ(Title(), "other.dvk - DRAVEK");
    m_app->m_answers.clear();
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("saved.dvk")));
    EXPECT_EQ(Objects(), 1);

    // An unmodified drawing closes without a question.
    m_app->m_messages.clear();
    EXPECT_TRUE(Frame()->close());
    EXPECT_TRUE(m_app->m_messages.empty());
}

TEST_F(FileCycleTest, RecentFileList)
{
    const QString names[] = {"a.dvk", "b.dvk", "c.dvk", "d.dvk", "e&f.dvk"};
    for (const QString& name : names) {
        WriteDrawing(Path(name), 1);
        ASSERT_TRUE(OpenDocumentFile(*m_app, Path(name)));
    }
    ASSERT_TRUE(OpenDocumentFile(*m_app, Path("c.dvk"))) << "reopening moves it first";
    // Four entries are kept: after the fifth open the list is e&f, d, c, b, and a.dvk has dropped
    // out. Reopening c.dvk moves its entry to the front instead of adding a second one.
    const QStringList expected{Path("c.dvk"), Path("e&f.dvk"), Path("d.dvk"), Path("b.dvk")};
    EXPECT_EQ(RecentFiles(), expected);

    Frame()->UpdateRecentFileMenu();
    Frame()->OnIdleUpdateCmdUI();
    // Menus take a single "&" as the mnemonic mark, here before the number, so the one in the file
    // name has to be doubled to be shown.
    const char* const texts[] = {"&1 c.dvk", "&2 e&&f.dvk", "&3 d.dvk", "&4 b.dvk"};
    for (UINT i = 0; i < 4; ++i) {
        QAction* pAction = Frame()->GetCommandAction(ID_FILE_MRU_FILE1 + i);
        EXPECT_EQ(pAction->text(), texts[i]);
        EXPECT_TRUE(pAction->isVisible());
        EXPECT_TRUE(pAction->isEnabled());
        EXPECT_EQ(pAction->statusTip(), "Abre este arquivo");
    }

    // Choosing an entry opens it; one that has gone away is reported and dropped.
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_MRU_FILE1 + 3));
    EXPECT_EQ(Title(), "b.dvk - DRAVEK");
    // Opening b.dvk has moved it to the front, so the order is now b, c, e&f, d. The same command
    // number that opened b.dvk therefore stands for d.dvk in the next call.
    ASSERT_TRUE(QFile::remove(Path("d.dvk")));
    m_app->m_messages.clear();
    ASSERT_TRUE(Frame()->OnCommand(ID_FILE_MRU_FILE1 + 3));
    ASSERT_EQ(m_app->m_messages.size(), 1u);
    EXPECT_TRUE(LastMessage().contains(Path("d.dvk")));
    EXPECT_EQ(RecentFiles(), (QStringList{Path("b.dvk"), Path("c.dvk"), Path("e&f.dvk")}));
    EXPECT_EQ(Title(), "b.dvk - DRAVEK");
    Frame()->OnIdleUpdateCmdUI();
    // Three entries remain, so the fourth item has nothing to show and is hidden.
    EXPECT_FALSE(Frame()->GetCommandAction(ID_FILE_MRU_FILE1 + 3)->isVisible());

    // The list outlives the program.
    m_app.reset();
    // The first application is already gone, so the entries found by this one must come from the
    // stored profile.
    CTestApp next;
    ASSERT_TRUE(next.InitInstance());
    EXPECT_EQ(next.GetRecentFileList()->GetCount(), 3);
    EXPECT_EQ((*next.GetRecentFileList())[0], Path("b.dvk"));
}

TEST_F(FileCycleTest, EmptyRecentListShowsTheGrayedPlaceholder)
{
    Frame()->OnIdleUpdateCmdUI();
    // With no entries, the first item of the range stays visible to carry the placeholder text,
    // but it is disabled and OnCommand refuses it.
    QAction* pFirst = Frame()->GetCommandAction(ID_FILE_MRU_FILE1);
    EXPECT_EQ(pFirst->text(), "Arquivos Recentes");
    EXPECT_TRUE(pFirst->isVisible());
    EXPECT_FALSE(pFirst->isEnabled());
    EXPECT_FALSE(Frame()->OnCommand(ID_FILE_MRU_FILE1));
}

TEST_F(FileCycleTest, CommandLine)
{
    WriteDrawing(Path("start.dvk"), 2);
    // The length is given because the bytes include a zero; taken as a C string, the array would
    // end before it.
    WriteBytes(Path("bad.dvk"), QByteArray("\xFF\xFF\x01\x00", 4));
    struct Case
    {
        QStringList args;
        BOOL bStarts;
        QString title;
        int nObjects;
    };
    const Case cases[] = {
        {{"dravek"}, TRUE, "Untitled - DRAVEK", 0},
        {{"dravek", Path("start.dvk")}, TRUE, "start.dvk - DRAVEK", 2},
        {{"dravek", Path("missing.dvk")}, FALSE, "", 0},
        {{"dravek", Path("bad.dvk")}, FALSE, "", 0},
    };
    // Each case below runs an application of its own, so the fixture's is ended first.
    m_app.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        CTestApp app;
        // Replaces the arguments set by CTestApp's constructor. It has to happen before
        // InitInstance, which opens the file named there.
        app.m_argv = c.args;
        ASSERT_EQ(app.InitInstance(), c.bStarts);
        // After a refused start there is no drawing to examine, so the case ends once its one
        // message has been counted.
        if (!c.bStarts) {
            EXPECT_EQ(app.m_messages.size(), 1u) << "the failure is told before the end";
            continue;
        }
        EXPECT_TRUE(app.m_messages.empty());
        EXPECT_EQ(app.GetMainWnd()->windowTitle(), c.title);
        EXPECT_EQ(int(app.GetDocument()->GetObjectCount()), c.nObjects);
        EXPECT_FALSE(app.GetDocument()->IsModified());
    }
}

TEST_F(FileCycleTest, DroppedFileOpens)
{
    WriteDrawing(Path("dropped.dvk"), 3);
    // The drawing at the start is unmodified, so no question comes and no answer has to be queued.
    ASSERT_TRUE(DropFile(Path("dropped.dvk")));
    EXPECT_EQ(Objects(), 3);
    EXPECT_EQ(Title(), "dropped.dvk - DRAVEK");
}

TEST_F(FileCycleTest, SeveralDroppedFilesOpenInTurnUntilCancelled)
{
    WriteDrawing(Path("a.dvk"), 1);
    WriteDrawing(Path("b.dvk"), 2);
    WriteDrawing(Path("c.dvk"), 3);
    struct Case
    {
        const char* what;
        bool bModified;
        QStringList drop;
        std::vector<int> answers;
        // What is shown at the end and what was added to the recent files, most recent first.
        QString shown;
        QStringList recent;
        int nMessages;
    };
    // The three messages of the second case: missing.dvk asks about the modified drawing (No) and
    // then reports its failure, and b.dvk asks again (Cancel). c.dvk is not tried any more, and
    // the first drawing stays.
    const Case cases[] = {
        {"all open, the last stays",
         false,
         {"a.dvk", "b.dvk", "c.dvk"},
         {},
         "c.dvk",
         {"c.dvk", "b.dvk", "a.dvk"},
         0},
        // The missing file leaves the modified drawing, so the next one asks again.
        {"a failure goes on, Cancel stops the rest",
         true,
         {"missing.dvk", "b.dvk", "c.dvk"},
         {IDNO, IDCANCEL},
         "",
         {},
         3},
        {"Cancel at the first", true, {"a.dvk", "b.dvk"}, {IDCANCEL}, "", {}, 1},
        {"a failure in the middle",
         false,
         {"a.dvk", "missing.dvk", "c.dvk"},
         {},
         "c.dvk",
         {"c.dvk", "a.dvk"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case gets a cleared profile and a new application, so the recent files, the
        // messages and the queues hold only what its own drop caused.
        ClearProfile();
        m_app = std::make_unique<CTestApp>();
        ASSERT_TRUE(m_app->InitInstance());
        if (c.bModified) {
            AddShape();
        }
        m_app->m_answers.assign(c.answers.begin(), c.answers.end());
        QStringList paths;
        for (const QString& name : c.drop) {
            paths.append(Path(name));
        }
        ASSERT_TRUE(DropFiles(paths));
        // An answer left over would mean that a question expected by the case was never asked.
        EXPECT_TRUE(m_app->m_answers.empty());
        EXPECT_EQ(int(m_app->m_messages.size()), c.nMessages);
        EXPECT_EQ(QString::fromStdString(Doc()->GetPathName()),
                  c.shown.isEmpty() ? QString() : Path(c.shown));
        // With nothing opened the first drawing is still there and is modified only if the case
        // made it so; a file just opened is not modified.
        EXPECT_EQ(Doc()->IsModified(), c.shown.isEmpty() && c.bModified);
        QStringList recent;
        for (const QString& name : c.recent) {
            recent.append(Path(name));
        }
        EXPECT_EQ(RecentFiles(), recent);
    }
}

// Records the busy cursor whenever the drawing is read or written.
class CCursorDoc : public CDRAVEKDoc
{
public:
    // Reading and writing both pass through here, so one override sees the cursor of either. It is
    // recorded before the base class does the work; with no override cursor set Qt gives null,
    // which is stored as the arrow.
    void Serialize(CArchive& ar) override
    {
        const QCursor* pCursor = QGuiApplication::overrideCursor();
        m_shapes.push_back(pCursor != nullptr ? pCursor->shape() : Qt::ArrowCursor);
        CDRAVEKDoc::Serialize(ar);
    }
    std::vector<Qt::CursorShape> m_shapes;
};

class CCursorApp : public CTestApp
{
public:
    int DoMessageBox(const QString& text, UINT nType) override
    {
        // Once true it stays true, so a single message shown under the busy cursor is not hidden
        // by later ones.
        m_bCursorOverMessage = m_bCursorOverMessage || QGuiApplication::overrideCursor() != nullptr;
        return CTestApp::DoMessageBox(text, nType);
    }
    // The cast is valid only because CreateDocument below makes a CCursorDoc; a document made in
    // another way would break it.
    CCursorDoc* Doc() const { return static_cast<CCursorDoc*>(GetDocument()); }
    bool m_bCursorOverMessage = false;

protected:
    std::unique_ptr<CDRAVEKDoc> CreateDocument() override { return std::make_unique<CCursorDoc>(); }
};

TEST_F(FileCycleTest, ReadingAndWritingShowTheBusyCursorButNotOverMessages)
{
    WriteDrawing(Path("a.dvk"), 2);
    WriteBytes(Path("bad.dvk"), "not a drawing");
    CCursorApp app;
    app.m_argv = QStringList{"dravek", Path("a.dvk")};
    ASSERT_TRUE(app.InitInstance());
    // Exactly one entry is expected: the file is read once, under the wait cursor.
    EXPECT_EQ(app.Doc()->m_shapes, std::vector<Qt::CursorShape>{Qt::WaitCursor})
        << "the command line";
    struct Step
    {
        const char* what;
        std::function<void()> run;
    };
    // The order matters: Save As creates b.dvk, Save writes to that name again, and the drop opens
    // it. The handlers are called directly because the drawing is unmodified by then, and
    // OnCommand would refuse to run Save.
    const Step steps[] = {
        {"File Open",
         [&] {
             app.m_fileNames.push_back(Path("a.dvk"));
             app.OnFileOpen();
         }},
        {"Save As",
         [&] {
             app.m_fileNames.push_back(Path("b.dvk"));
             app.OnFileSaveAs();
         }},
        {"Save", [&] { app.OnFileSave(); }},
        {"drop", [&] { app.OpenDroppedFiles({Path("b.dvk")}); }},
        {"running-instance request", [&] { app.OnOpenRequest(Path("a.dvk")); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Forgets the earlier steps. Doc() is called again after the step, since an open may have
        // put another document in place of this one.
        app.Doc()->m_shapes.clear();
        step.run();
        EXPECT_EQ(app.Doc()->m_shapes, std::vector<Qt::CursorShape>{Qt::WaitCursor});
        // Each step has to remove the cursor it set, or the busy cursor would stay on after the
        // work is done.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_TRUE(app.m_messages.empty());

    // A failed read and a failed write tell the user with the normal cursor back.
    app.OpenDroppedFiles({Path("bad.dvk")});
    ASSERT_FALSE(app.m_messages.empty());
    // The folder does not exist, so the file cannot be created and the save must fail. Together
    // with the failed read of bad.dvk this makes the two messages counted below.
    app.m_fileNames.push_back(Path("no-such-folder/c.dvk"));
    app.OnFileSaveAs();
    EXPECT_EQ(app.m_messages.size(), 2u);
    EXPECT_FALSE(app.m_bCursorOverMessage);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
