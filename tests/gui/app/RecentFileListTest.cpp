// The recent files' menu texts: bare names, and enough of the path where names collide.
#include "RecentFileList.h"
#include "AppTestSupport.h"
#include "MainFrame.h"
#include "resource.h"

#include <QAction>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString U8(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(RecentFileListTest, CollidingNamesShowTheFoldersThatTellThemApart)
{
    struct Case
    {
        std::vector<const char*> paths; // newest first
        std::vector<const char*> texts;
    };
    const Case cases[] = {
        {{"/home/u/f1.dvk", "/home/u/f2.dvk"}, {"&1 f1.dvk", "&2 f2.dvk"}},
        {{"/x/a/f1.dvk", "/x/b/f1.dvk"}, {"&1 …/a/f1.dvk", "&2 …/b/f1.dvk"}},
        // Only the colliding entries grow; each by as little as it needs.
        {{"/x/a/f1.dvk", "/y/a/f1.dvk", "/y/b/f1.dvk", "/y/a/f2.dvk"},
         {"&1 …/x/a/f1.dvk", "&2 …/y/a/f1.dvk", "&3 …/b/f1.dvk", "&4 f2.dvk"}},
        // One path ending the other: the shorter is shown whole.
        {{"/a/f1.dvk", "/b/a/f1.dvk"}, {"&1 /a/f1.dvk", "&2 …/b/a/f1.dvk"}},
        {{"/f1.dvk", "/a/f1.dvk"}, {"&1 /f1.dvk", "&2 …/a/f1.dvk"}},
        // Names are case-sensitive here, and '&' stays text.
        {{"/a/F1.dvk", "/b/f1.dvk"}, {"&1 F1.dvk", "&2 f1.dvk"}},
        {{"/a&b/e&f.dvk", "/c/e&f.dvk"}, {"&1 …/a&&b/e&&f.dvk", "&2 …/c/e&&f.dvk"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.front());
        CRecentFileList list("DRAVEK test", "RecentFileListTest", 4);
        for (auto it = c.paths.rbegin(); it != c.paths.rend(); ++it) {
            list.Add(U8(*it));
        }
        ASSERT_EQ(list.GetCount(), int(c.texts.size()));
        for (int i = 0; i < list.GetCount(); ++i) {
            EXPECT_EQ(list.GetMenuText(i), U8(c.texts[size_t(i)])) << i;
        }
    }
}

TEST(RecentFileListTest, FileMenuShowsTheTellingNamesWithTheSamePrompt)
{
    ClearProfile();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* folder : {"a", "b"}) {
        ASSERT_TRUE(QDir(dir.path()).mkpath(folder));
    }
    CTestApp app;
    ASSERT_TRUE(app.InitInstance());
    // Saved twice under the same name in two folders.
    for (const char* folder : {"a", "b"}) {
        app.m_fileNames.push_back(dir.filePath(QString(folder) + "/f1.dvk"));
        ASSERT_TRUE(app.GetMainWnd()->OnCommand(ID_FILE_SAVE_AS));
    }
    CMainFrame* pFrame = app.GetMainWnd();
    pFrame->UpdateRecentFileMenu();
    const char* const texts[] = {"&1 …/b/f1.dvk", "&2 …/a/f1.dvk"};
    for (UINT i = 0; i < 2; ++i) {
        QAction* pAction = pFrame->GetCommandAction(ID_FILE_MRU_FILE1 + i);
        EXPECT_EQ(pAction->text(), U8(texts[i]));
        EXPECT_EQ(pAction->statusTip(), "Abre este arquivo");
    }
}

} // namespace
