// Where the Open and Save As dialogs start: the drawing's folder, else the folder used last
// in the session, else the working directory.
#include "AppTestSupport.h"
#include "DRAVEKDoc.h"
#include "MainFrame.h"
#include "Point.h"
#include "resource.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QTimer>

#include <vector>

namespace {

// Records where each dialog would have started.
class CFolderApp : public CTestApp
{
public:
    std::optional<QString> DoPromptFileName(BOOL bOpen, const QString& filter,
                                            const QString& defaultExt,
                                            const QString& proposedName) override
    {
        m_folders.push_back(GetFileDialogFolder());
        return CTestApp::DoPromptFileName(bOpen, filter, defaultExt, proposedName);
    }
    // The real dialog, closed as soon as it shows; the folder it showed.
    QString RealDialogFolder(BOOL bOpen, const QString& proposedName)
    {
        QString shown;
        QTimer::singleShot(0, [&shown] {
            if (auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                shown = pDialog->directory().absolutePath();
                pDialog->reject();
            }
        });
        EXPECT_FALSE(
            CDRAVEKApp::DoPromptFileName(bOpen, "DRAVEK Files (*.dvk)", "dvk", proposedName));
        return shown;
    }

    std::vector<QString> m_folders;
};

class FileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("a"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("b"));
        ASSERT_TRUE(m_app.InitInstance());
    }

    QString Folder(const char* name) const
    {
        return QFileInfo(m_dir.filePath(name)).absoluteFilePath();
    }

    // Runs command nID; the folder its dialog started in.
    QString DialogFolderOf(UINT nID)
    {
        m_app.m_folders.clear();
        m_app.GetMainWnd()->OnCommand(nID);
        EXPECT_EQ(m_app.m_folders.size(), 1u);
        return m_app.m_folders.empty() ? QString() : m_app.m_folders.back();
    }

    QTemporaryDir m_dir;
    CFolderApp m_app;
};

TEST_F(FileDialogTest, DialogsStartInTheDrawingsFolderElseTheLastOneUsed)
{
    // Nothing used yet: the working directory, as the real dialog shows.
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), QDir::currentPath());
    EXPECT_EQ(m_app.RealDialogFolder(TRUE, QString()), QDir::currentPath());

    // Saved into a: the drawing's folder.
    const CPoint at(10, 10);
    m_app.GetDocument()->AddRect(&at);
    m_app.m_fileNames.push_back(Folder("a") + "/one.dvk");
    EXPECT_EQ(DialogFolderOf(ID_FILE_SAVE_AS), QDir::currentPath());
    ASSERT_EQ(QString::fromStdString(m_app.GetDocument()->GetPathName()), Folder("a") + "/one.dvk");
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), Folder("a"));
    EXPECT_EQ(DialogFolderOf(ID_FILE_SAVE_AS), Folder("a"));
    EXPECT_EQ(m_app.RealDialogFolder(TRUE, QString()), Folder("a"));

    // A new drawing has no folder: the one used last.
    ASSERT_TRUE(m_app.GetMainWnd()->OnCommand(ID_FILE_NEW));
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), Folder("a"));
    EXPECT_EQ(m_app.RealDialogFolder(FALSE, "Untitled.dvk"), Folder("a"));

    // A file chosen in b that cannot be opened still makes b the folder used last.
    m_app.m_fileNames.push_back(Folder("b") + "/missing.dvk");
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), Folder("a"));
    ASSERT_TRUE(m_app.GetDocument()->GetPathName().empty());
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), Folder("b"));
    EXPECT_EQ(m_app.RealDialogFolder(FALSE, "Untitled.dvk"), Folder("b"));

    // Opening a drawing by other ways (here the recent list) moves to its folder.
    ASSERT_TRUE(m_app.GetMainWnd()->OnCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(DialogFolderOf(ID_FILE_OPEN), Folder("a"));
}

} // namespace
