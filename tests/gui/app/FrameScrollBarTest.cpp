// The canvas' scroll bars as the main window is resized across the sizes where they come
// and go: the same window size always shows the same bars, and a bar shows exactly when
// its direction cannot show the whole canvas.
#include "AppTestSupport.h"
#include "DRAVEKView.h"
#include "MainFrame.h"

#include <QScrollBar>

#include <utility>
#include <vector>

namespace {

class FrameScrollBarTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ClearProfile();
        ASSERT_TRUE(m_app.InitInstance());
        m_pFrame = m_app.GetMainWnd();
        m_pView = m_pFrame->GetActiveView();
    }

    // The bars shown, and the bars the view's present size calls for.
    std::pair<std::pair<bool, bool>, std::pair<bool, bool>> BarsAt(QSize frame, QSize from)
    {
        m_pFrame->resize(from);
        m_pFrame->resize(frame);
        const int bare[] = {m_pView->width() - 2 * m_pView->frameWidth(),
                            m_pView->height() - 2 * m_pView->frameWidth()};
        const int bw = m_pView->verticalScrollBar()->sizeHint().width();
        const int bh = m_pView->horizontalScrollBar()->sizeHint().height();
        bool needH = bare[0] < 1000;
        bool needV = bare[1] < 1000;
        needV = needV || (needH && bare[1] - bh < 1000);
        needH = needH || (needV && bare[0] - bw < 1000);
        return {{m_pView->horizontalScrollBar()->isVisible(),
                 m_pView->verticalScrollBar()->isVisible()},
                {needH, needV}};
    }

    CTestApp m_app;
    CMainFrame* m_pFrame = nullptr;
    CDRAVEKView* m_pView = nullptr;
};

TEST_F(FrameScrollBarTest, SameWindowSizeSameBarsFromEitherSide)
{
    std::vector<QSize> sizes;
    for (int w = 1040; w <= 1100; ++w) {
        sizes.emplace_back(w, 600);
    }
    for (int h = 1100; h <= 1150; ++h) {
        sizes.emplace_back(800, h);
    }
    for (int w = 1040; w <= 1080; w += 2) {
        for (int h = 1100; h <= 1150; h += 2) {
            sizes.emplace_back(w, h);
        }
    }
    bool bSawNone = false;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        const auto fromBelow = BarsAt(size, QSize(600, 450));
        const auto fromAbove = BarsAt(size, QSize(1300, 1300));
        EXPECT_EQ(fromBelow.first, fromBelow.second);
        EXPECT_EQ(fromAbove.first, fromBelow.first);
        bSawNone = bSawNone || (!fromBelow.first.first && !fromBelow.first.second);
    }
    // The bands reach sizes where the whole canvas shows.
    EXPECT_TRUE(bSawNone);
}

} // namespace
