// Long opens and saves show their progress over the window, which takes no input meanwhile;
// cancelling leaves the drawing and the file as they were, and requests wait for the end.
// The delay before the dialog shows is set to nothing, so a drawing of a few megabytes is
// long enough.
#include "FileProgress.h"
#include "AppTestSupport.h"
#include "DRAVEKView.h"
#include "GraphObj.h"
#include "MainFrame.h"
#include "MemFile.h"
#include "ProgressFile.h"
#include "QtTranslations.h"
#include "RecentFileList.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <functional>
#include <string>

namespace {

using namespace std::chrono_literals;

// Generous bound on waits for the event loop; never a measure of speed.
const int kWaitMs = 20000;
// Rectangles enough for a file of several steps.
const int kBigRects = 100000;

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the progress dialogs that show, however briefly.
class CShowCounter : public QObject
{
public:
    CShowCounter() { qApp->installEventFilter(this); }
    ~CShowCounter() override { qApp->removeEventFilter(this); }
    int m_nShown = 0;

protected:
    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Show && qobject_cast<QProgressDialog*>(pObject) != nullptr) {
            ++m_nShown;
        }
        return false;
    }
};

// What the dialog showed when it was first looked at.
struct Seen
{
    bool bSeen = false;
    QString label;
    QString cancelText;
    bool bWindowModal = false;
    QWidget* pParent = nullptr;
};

class FileProgressTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pDir = new QTemporaryDir;
        ASSERT_TRUE(s_pDir->isValid());
        WriteDrawing(s_pDir->filePath("big.dvk"), kBigRects);
    }
    static void TearDownTestSuite()
    {
        delete s_pDir;
        s_pDir = nullptr;
    }

    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_GT(QFileInfo(BigPath()).size(), qint64(2 * CProgressFile::kStepBytes));
        m_savedDelay = CFileProgress::GetDelay();
        CFileProgress::SetDelay(0ms);
        m_app = std::make_unique<CTestApp>();
        ASSERT_TRUE(m_app->InitInstance());
        WriteDrawing(Path("small.dvk"), 2);
    }

    void TearDown() override
    {
        m_app.reset();
        CFileProgress::SetDelay(m_savedDelay);
    }

    static QString BigPath() { return s_pDir->filePath("big.dvk"); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    CDRAVEKDoc* Doc() const { return m_app->GetDocument(); }
    CMainFrame* Frame() const { return m_app->GetMainWnd(); }
    CDRAVEKView* View() const { return Frame()->GetActiveView(); }
    QString PathName() const { return QString::fromStdString(Doc()->GetPathName()); }

    // Runs inside with the progress dialog once it shows, then clicks its Cancel button
    // when bCancel; what it showed goes to *pSeen.
    static void WhileProgressShows(Seen* pSeen, bool bCancel, std::function<void()> inside = {})
    {
        QTimer::singleShot(0, [pSeen, bCancel, inside] {
            auto* pDialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (pDialog == nullptr || !pDialog->isVisible()) {
                return;
            }
            pSeen->bSeen = true;
            pSeen->label = pDialog->findChild<QLabel*>()->text();
            auto* pCancel = pDialog->findChild<QPushButton*>();
            pSeen->cancelText = pCancel != nullptr ? pCancel->text() : QString();
            pSeen->bWindowModal = pDialog->windowModality() == Qt::WindowModal;
            pSeen->pParent = pDialog->parentWidget();
            if (inside) {
                inside();
            }
            if (bCancel && pCancel != nullptr) {
                QTest::mouseClick(pCancel, Qt::LeftButton);
            }
        });
    }

    // Drags the object under from (a point of the canvas's viewport) by offset, as the
    // user would: through the window, where a modal dialog blocks what it blocks.
    void Drag(QPoint from, QPoint offset)
    {
        QWindow* pWindow = Frame()->windowHandle();
        const QPoint start = View()->viewport()->mapTo(Frame(), from);
        QTest::mousePress(pWindow, Qt::LeftButton, {}, start);
        QTest::mouseMove(pWindow, start + offset / 2);
        QTest::mouseMove(pWindow, start + offset);
        QTest::mouseRelease(pWindow, Qt::LeftButton, {}, start + offset);
    }

    static QTemporaryDir* s_pDir;
    QTemporaryDir m_dir;
    std::chrono::milliseconds m_savedDelay{};
    std::unique_ptr<CTestApp> m_app;
};

QTemporaryDir* FileProgressTest::s_pDir = nullptr;

TEST_F(FileProgressTest, CancelledOpenLeavesTheDrawingShownAsItWas)
{
    // A drawing of its own, modified and with something selected.
    CFileProgress::SetDelay(1h);
    ASSERT_TRUE(OnOpenDocument(*m_app, Path("small.dvk")));
    CFileProgress::SetDelay(0ms);
    CDRAVEKDoc* pDoc = Doc();
    const CPoint at(300, 300);
    const CGraphObj* pAdded = pDoc->AddRect(&at);
    pDoc->SetModifiedFlag(TRUE);
    View()->SetSelection(pAdded);
    const QString title = Frame()->windowTitle();
    const QStringList recent = {(*m_app->GetRecentFileList())[0]};
    const CPoint origin = pAdded->m_origin;
    CRect bounds;
    pAdded->GetBoundRect(bounds);
    const CPoint inside =
        CPoint((bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2) -
        View()->GetScrollPosition();
    const QPoint press(inside.x, inside.y);

    Seen seen;
    WhileProgressShows(&seen, true, [&] {
        // The window takes no input: this drag would move the selected object.
        Drag(press, QPoint(40, 30));
        // Paints go to the drawing shown, never the half-read one.
        EXPECT_EQ(View()->GetDocument(), pDoc);
        View()->viewport()->repaint();
    });
    EXPECT_FALSE(OnOpenDocument(*m_app, BigPath()));

    ASSERT_TRUE(seen.bSeen);
    EXPECT_EQ(seen.label, QString("Opening big.dvk…"));
    EXPECT_EQ(seen.cancelText, QString("Cancel"));
    EXPECT_TRUE(seen.bWindowModal);
    EXPECT_EQ(seen.pParent, Frame());
    // No error box, no dialog left, and everything as it was.
    EXPECT_TRUE(m_app->m_messages.empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(Doc(), pDoc);
    EXPECT_EQ(View()->GetDocument(), pDoc);
    EXPECT_EQ(PathName(), Path("small.dvk"));
    EXPECT_EQ(Frame()->windowTitle(), title);
    EXPECT_TRUE(pDoc->IsModified());
    EXPECT_EQ(int(pDoc->GetObjectCount()), 3);
    EXPECT_EQ(View()->m_pSelection, pAdded);
    EXPECT_EQ(pAdded->m_origin, origin);
    EXPECT_EQ(m_app->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_app->GetRecentFileList())[0], recent[0]);

    // The same drag once the dialog is gone does move it, so the one above was blocked.
    Drag(press, QPoint(40, 30));
    EXPECT_NE(pAdded->m_origin, origin);
}

TEST_F(FileProgressTest, RequestsDuringTheProgressWaitForItsEnd)
{
    Seen seen;
    CDRAVEKDoc* pBefore = Doc();
    WhileProgressShows(&seen, false, [&] {
        m_app->OnOpenRequest(Path("small.dvk"));
        m_app->OnFileNew();
        EXPECT_TRUE(m_app->HasPendingReplacements());
        EXPECT_EQ(Doc(), pBefore);
        EXPECT_EQ(PathName(), QString());
    });
    ASSERT_TRUE(OnOpenDocument(*m_app, BigPath()));
    ASSERT_TRUE(seen.bSeen);
    // The open ran to its end first.
    EXPECT_EQ(PathName(), BigPath());
    EXPECT_EQ(int(Doc()->GetObjectCount()), kBigRects);
    EXPECT_TRUE(m_app->HasPendingReplacements());

    // Then the requests, in the order they came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_app->HasPendingReplacements(); }, kWaitMs));
    EXPECT_TRUE(m_app->m_messages.empty());
    EXPECT_EQ(PathName(), QString());
    EXPECT_EQ(int(Doc()->GetObjectCount()), 0);
    ASSERT_GE(m_app->GetRecentFileList()->GetCount(), 2);
    EXPECT_EQ((*m_app->GetRecentFileList())[0], Path("small.dvk"));
}

TEST_F(FileProgressTest, QuickWorkShowsNothing)
{
    struct Case
    {
        const char* what;
        bool bBig;
        std::chrono::milliseconds delay;
    };
    // Shorter than one step, and over before the delay.
    const Case cases[] = {{"small file", false, 0ms}, {"big file", true, 1h}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.bBig ? BigPath() : Path("small.dvk");
        CFileProgress::SetDelay(c.delay);
        CShowCounter shows;
        ASSERT_TRUE(OnOpenDocument(*m_app, path));
        EXPECT_EQ(int(Doc()->GetObjectCount()), c.bBig ? kBigRects : 2);
        Doc()->SetModifiedFlag(TRUE);
        ASSERT_TRUE(m_app->OnSaveDocument(Path("copy.dvk")));
        EXPECT_EQ(ReadBytes(Path("copy.dvk")), ReadBytes(path));
        EXPECT_EQ(shows.m_nShown, 0);
    }
    EXPECT_TRUE(m_app->m_messages.empty());
}

TEST_F(FileProgressTest, SaveShowsItsProgressAndACancelledOneReplacesNothing)
{
    CFileProgress::SetDelay(1h);
    ASSERT_TRUE(OnOpenDocument(*m_app, BigPath()));
    const QString path = Path("drawing.dvk");
    ASSERT_TRUE(QFile::copy(Path("small.dvk"), path));
    const QByteArray old = ReadBytes(path);
    CFileProgress::SetDelay(0ms);

    const CPoint at(0, 0);
    Doc()->AddRect(&at);
    Doc()->SetModifiedFlag(TRUE);
    Seen seen;
    WhileProgressShows(&seen, true);
    EXPECT_FALSE(m_app->OnSaveDocument(path));
    ASSERT_TRUE(seen.bSeen);
    EXPECT_EQ(seen.label, QString("Saving drawing.dvk…"));
    EXPECT_EQ(seen.pParent, Frame());
    EXPECT_TRUE(m_app->m_messages.empty());
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_TRUE(Doc()->IsModified());
    // Nor is a temporary file left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList({"drawing.dvk", "small.dvk"}));

    // Left to run, the dialog shows and the file gets every byte of the drawing.
    Seen seenToEnd;
    WhileProgressShows(&seenToEnd, false);
    ASSERT_TRUE(m_app->OnSaveDocument(path));
    EXPECT_TRUE(seenToEnd.bSeen);
    EXPECT_FALSE(Doc()->IsModified());
    CMemFile expected;
    Doc()->WriteToFile(&expected);
    const QByteArray written = ReadBytes(path);
    ASSERT_EQ(std::uint64_t(written.size()), expected.GetLength());
    std::string bytes(written.size(), '\0');
    expected.Seek(0, CFile::begin);
    expected.Read(bytes.data(), UINT(bytes.size()));
    EXPECT_EQ(written.toStdString(), bytes);
}

TEST_F(FileProgressTest, PortugueseLocaleGetsPortugueseTexts)
{
    const bool bQtTranslated = CQtTranslations::Install(QLocale("pt_BR"));
    Seen seen;
    WhileProgressShows(&seen, true);
    EXPECT_FALSE(OnOpenDocument(*m_app, BigPath()));
    CQtTranslations::Remove();
    ASSERT_TRUE(seen.bSeen);
    EXPECT_EQ(seen.label, QString("Abrindo big.dvk…"));
    if (bQtTranslated) {
        EXPECT_EQ(seen.cancelText, QString("Cancelar"));
    }
}

} // namespace
