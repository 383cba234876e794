// A paint that runs out of memory: the editor says so once, keeps the drawing and goes on
// working; the area is painted again once memory is back.
#include "AppTestSupport.h"
#include "DRAVEKView.h"
#include "FullRender.h"
#include "MainFrame.h"
#include "QtImages.h"
#include "resource.h"

#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <functional>
#include <new>

namespace {

// Paints go on while a message box is open: its modal loop delivers them.
class CPaintingApp : public CTestApp
{
public:
    int DoMessageBox(const QString& text, UINT nType) override
    {
        const int answer = CTestApp::DoMessageBox(text, nType);
        if (m_whileMessageShows) {
            m_whileMessageShows();
        }
        return answer;
    }

    std::function<void()> m_whileMessageShows;
};

class PaintFailureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
        m_pView = m_pFrame->GetActiveView();
        m_pDoc = m_app.GetDocument();
        for (UINT nID : {ID_TOOL_RECT, ID_TOOL_CIRCLE, ID_TOOL_TRIANGLE, ID_TOOL_LINE}) {
            ASSERT_TRUE(m_pFrame->OnCommand(nID));
        }
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pFrame));
        Flush();
    }

    void TearDown() override { CDRAVEKDoc::SetPieceHook({}); }

    static void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // A repaint that has to compose: a scroll there and back first, so that no pixels are
    // copied from what was composed before.
    void RepaintChanged(const QRect& area = QRect())
    {
        QScrollBar* bar = m_pView->verticalScrollBar();
        const int value = bar->value();
        bar->setValue(value == bar->maximum() ? value - 1 : value + 1);
        bar->setValue(value);
        if (area.isNull()) {
            m_pView->viewport()->repaint();
        } else {
            m_pView->viewport()->repaint(area);
        }
    }

    // Every composition fails as if no memory were left.
    static void FailPaints()
    {
        CDRAVEKDoc::SetPieceHook([](int) { throw std::bad_alloc(); });
    }

    // What the window shows now, painted through the view, against what it should show.
    bool ShowsTheDrawing() const
    {
        const QImage shown =
            m_pView->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = FullRender(*m_pDoc, m_pView->viewport()->size(),
                                           m_pView->GetScrollPosition(), m_pView->m_pSelection);
        return shown == expected;
    }

    CPaintingApp m_app;
    CMainFrame* m_pFrame = nullptr;
    CDRAVEKView* m_pView = nullptr;
    CDRAVEKDoc* m_pDoc = nullptr;
};

TEST_F(PaintFailureTest, OneMessageForARunOfFailuresAndTheDrawingIsKept)
{
    ASSERT_TRUE(ShowsTheDrawing());
    ASSERT_TRUE(m_pDoc->IsModified());
    const auto count = m_pDoc->GetObjectCount();
    const CGraphObj* const pSelection = m_pView->m_pSelection;
    ASSERT_NE(pSelection, nullptr);

    FailPaints();
    // Paints fail before the message, while it shows, and when it has been answered.
    m_app.m_whileMessageShows = [this] {
        for (int i = 0; i < 3; ++i) {
            RepaintChanged();
        }
    };
    for (int i = 0; i < 3; ++i) {
        RepaintChanged();
        RepaintChanged(QRect(10 * i, 10 * i, 40, 30));
    }
    Flush();
    m_pView->viewport()->update();
    Flush();
    ASSERT_EQ(m_app.m_messages.size(), size_t(1));
    EXPECT_EQ(m_app.m_messages[0].text, "Out of memory.");
    EXPECT_EQ(m_app.m_messages[0].nType, MB_OK | MB_ICONEXCLAMATION);
    EXPECT_TRUE(m_pDoc->IsModified());
    EXPECT_EQ(m_pDoc->GetObjectCount(), count);
    EXPECT_EQ(m_pView->m_pSelection, pSelection);

    // Memory is back: the window paints again and still takes commands.
    CDRAVEKDoc::SetPieceHook({});
    m_app.m_whileMessageShows = {};
    EXPECT_TRUE(ShowsTheDrawing());
    ASSERT_TRUE(m_pFrame->OnCommand(ID_TOOL_RECT));
    Flush();
    EXPECT_EQ(m_pDoc->GetObjectCount(), count + 1);
    EXPECT_TRUE(ShowsTheDrawing());
    EXPECT_EQ(m_app.m_messages.size(), size_t(1));

    // A later run of failures is a new one, and is said again.
    FailPaints();
    RepaintChanged();
    Flush();
    CDRAVEKDoc::SetPieceHook({});
    EXPECT_EQ(m_app.m_messages.size(), size_t(2));
    EXPECT_TRUE(ShowsTheDrawing());
}

TEST_F(PaintFailureTest, FailedAreaIsPaintedAgainAfterTheMessage)
{
    // Memory comes back while the message shows; the area that failed is painted once it
    // has been answered, with nothing else asking for a paint.
    FailPaints();
    int compositions = 0;
    m_app.m_whileMessageShows = [&compositions] {
        CDRAVEKDoc::SetPieceHook([&compositions](int) { ++compositions; });
    };
    RepaintChanged();
    EXPECT_EQ(compositions, 0);
    Flush();
    EXPECT_EQ(m_app.m_messages.size(), size_t(1));
    EXPECT_GT(compositions, 0);
    CDRAVEKDoc::SetPieceHook({});
    EXPECT_TRUE(ShowsTheDrawing());
}

} // namespace
