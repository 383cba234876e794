#pragma once
// Shared by the application's GUI tests: the QApplication with a private home and profile,
// and an application whose message boxes and file dialogs are answered by the test.
#include "DRAVEKApp.h"
#include "DRAVEKDoc.h"
#include "File.h"
#include "Point.h"
#include "RectObj.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class CQtTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Settings and dialogs never touch the real profile.
        m_home = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_home->isValid());
        const QByteArray home = m_home->path().toLocal8Bit();
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", home + "/.config");
        qputenv("XDG_DATA_HOME", home + "/.local/share");
        qputenv("XDG_CACHE_HOME", home + "/.cache");
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           m_home->path() + "/.config");
        static int argc = 1;
        static char name[] = "dravek-test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }

    void TearDown() override
    {
        m_app.reset();
        m_home.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QApplication> m_app;
};

inline ::testing::Environment* const g_qtTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new CQtTestEnvironment);

// The application with its dialogs answered from queues. A question with no answer
// queued is cancelled; every message shown is kept.
class CTestApp : public CDRAVEKApp
{
public:
    struct Message
    {
        QString text;
        UINT nType;
    };
    struct FilePrompt
    {
        BOOL bOpen;
        QString filter;
        QString defaultExt;
        QString proposedName;
    };

    CTestApp() { m_argv = QStringList{"dravek"}; }

    int DoMessageBox(const QString& text, UINT nType) override
    {
        m_messages.push_back({text, nType});
        if ((nType & 0x000F) != MB_YESNOCANCEL) {
            return IDOK;
        }
        if (m_answers.empty()) {
            return IDCANCEL;
        }
        int answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    std::optional<QString> DoPromptFileName(BOOL bOpen, const QString& filter,
                                            const QString& defaultExt,
                                            const QString& proposedName) override
    {
        m_prompts.push_back({bOpen, filter, defaultExt, proposedName});
        if (m_fileNames.empty()) {
            return std::nullopt;
        }
        // A cancel and a name apart: GCC 12 takes a copied std::optional<QString> for
        // maybe-uninitialized when it is empty.
        std::optional<QString>& queued = m_fileNames.front();
        if (!queued) {
            m_fileNames.pop_front();
            return std::nullopt;
        }
        QString name = std::move(*queued);
        m_fileNames.pop_front();
        return name;
    }

    std::vector<Message> m_messages;
    std::deque<int> m_answers;
    std::vector<FilePrompt> m_prompts;
    std::deque<std::optional<QString>> m_fileNames;
};

// The replacing entry points, run in a turn of the application's queue, which the test
// expects to be free so that they run at once.
template <class Fn> BOOL InReplacementTurn(CDRAVEKApp& app, Fn fn)
{
    BOOL bResult = FALSE;
    const bool bRan =
        app.RunReplacementNow([&](const CDRAVEKApp::CTurn& turn) { bResult = fn(turn); });
    EXPECT_TRUE(bRan) << "the replacement queue was blocked";
    return bResult;
}

inline BOOL OpenDocumentFile(CDRAVEKApp& app, const QString& path)
{
    return InReplacementTurn(
        app, [&](const CDRAVEKApp::CTurn& turn) { return app.OpenDocumentFile(turn, path); });
}

inline BOOL OnOpenDocument(CDRAVEKApp& app, const QString& path)
{
    return InReplacementTurn(
        app, [&](const CDRAVEKApp::CTurn& turn) { return app.OnOpenDocument(turn, path); });
}

inline BOOL NewDocument(CDRAVEKApp& app)
{
    return InReplacementTurn(app,
                             [&](const CDRAVEKApp::CTurn& turn) { return app.NewDocument(turn); });
}

// Forgets the recent files of earlier tests.
inline void ClearProfile()
{
    QSettings("Local AppWizard-Generated Applications", "DRAVEK").clear();
}

// Writes a drawing of nRects rectangles, the first at the origin.
inline void WriteDrawing(const QString& path, int nRects)
{
    CDRAVEKDoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    // Copies of the prototype, as the tool adds them, but without indexing each one.
    for (int i = 0; i < nRects; ++i) {
        CPoint pt(10 * i, 20 * i);
        doc.AddUnindexed(std::unique_ptr<CGraphObj>(doc.m_protoRect->CloneObject(&pt)));
    }
    CFile file(path.toStdString(), CFile::modeCreate | CFile::modeWrite);
    doc.WriteToFile(&file);
    file.Close();
}
