// The scroll bars: which show at a given size (whatever the sizes before it), how big their
// thumbs are, and how far a page, a line and a key move the canvas.
#include "ViewTestSupport.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace viewtest {
namespace {

constexpr int kCanvas = 1000;

class ScrollBarTest : public ViewFixture
{
protected:
    QScrollBar* HBar() { return m_view.horizontalScrollBar(); }
    QScrollBar* VBar() { return m_view.verticalScrollBar(); }
    // The view's size at which the canvas just fits in one direction with no bar there.
    int FitSize() { return kCanvas + 2 * m_view.frameWidth(); }
    int BarWidth() { return VBar()->sizeHint().width(); }
    int BarHeight() { return HBar()->sizeHint().height(); }

    // Checks the bars at the view's present size against the rule, from the widget's size
    // alone, and that each range, page and line follow the part left visible.
    void ExpectBars(bool expectH, bool expectV)
    {
        EXPECT_EQ(HBar()->isVisible(), expectH);
        EXPECT_EQ(VBar()->isVisible(), expectV);
        const QSize visible(m_view.width() - 2 * m_view.frameWidth() - (expectV ? BarWidth() : 0),
                            m_view.height() - 2 * m_view.frameWidth() -
                                (expectH ? BarHeight() : 0));
        EXPECT_EQ(Viewport()->size(), visible);
        EXPECT_EQ(HBar()->maximum(), std::max(0, kCanvas - visible.width()));
        EXPECT_EQ(VBar()->maximum(), std::max(0, kCanvas - visible.height()));
        EXPECT_EQ(HBar()->pageStep(), visible.width());
        EXPECT_EQ(VBar()->pageStep(), visible.height());
        EXPECT_EQ(HBar()->singleStep(), 10);
        EXPECT_EQ(VBar()->singleStep(), 10);
    }

    // The thumb's length over the track's, as the style lays the bar out.
    double ThumbFraction(QScrollBar* pBar)
    {
        QStyleOptionSlider opt;
        opt.initFrom(pBar);
        opt.orientation = pBar->orientation();
        opt.minimum = pBar->minimum();
        opt.maximum = pBar->maximum();
        opt.sliderPosition = pBar->sliderPosition();
        opt.sliderValue = pBar->value();
        opt.singleStep = pBar->singleStep();
        opt.pageStep = pBar->pageStep();
        opt.subControls = QStyle::SC_All;
        const QRect groove = pBar->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                           QStyle::SC_ScrollBarGroove, pBar);
        const QRect slider = pBar->style()->subControlRect(QStyle::CC_ScrollBar, &opt,
                                                           QStyle::SC_ScrollBarSlider, pBar);
        return pBar->orientation() == Qt::Horizontal ? double(slider.width()) / groove.width()
                                                     : double(slider.height()) / groove.height();
    }
};

TEST_F(ScrollBarTest, BarsShowExactlyWhenTheCanvasCannotShowWhicheverSizeCameBefore)
{
    const int fit = FitSize();
    const int bw = BarWidth();
    const int bh = BarHeight();
    const int roomy = fit + std::max(bw, bh) + 50;
    struct Case
    {
        int width, height;
        bool h, v;
    };
    const Case cases[] = {
        // Each direction alone, one pixel either side of fitting.
        {fit - 1, roomy, true, false},
        {fit, roomy, false, false},
        {fit + 1, roomy, false, false},
        {roomy, fit - 1, false, true},
        {roomy, fit, false, false},
        {roomy, fit + 1, false, false},
        // One bar takes the room the other direction needed.
        {fit + bw - 1, fit - 1, true, true},
        {fit + bw, fit - 1, false, true},
        {fit + bw + 1, fit - 1, false, true},
        {fit - 1, fit + bh - 1, true, true},
        {fit - 1, fit + bh, true, false},
        {fit - 1, fit + bh + 1, true, false},
        {fit, fit, false, false},
        {fit - 1, fit - 1, true, true},
        {400, 300, true, true},
    };
    // Smaller and larger in both directions, and larger in one only.
    const QSize before[] = {{300, 300}, {1400, 1400}, {300, 1400}, {1400, 300}};
    for (const Case& c : cases) {
        for (const QSize& from : before) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " from "
                                            << from.width() << " x " << from.height());
            m_view.resize(from);
            m_view.resize(c.width, c.height);
            ExpectBars(c.h, c.v);
        }
    }
}

TEST_F(ScrollBarTest, ThumbsShowTheVisiblePartWhileAPageStillMovesAHundred)
{
    m_view.resize(740, 600);
    const QSize visible = Viewport()->size();
    ASSERT_TRUE(HBar()->isVisible());
    ASSERT_TRUE(VBar()->isVisible());
    // Within a pixel of the track either way.
    EXPECT_NEAR(ThumbFraction(HBar()), visible.width() / 1000.0, 2.0 / HBar()->width());
    EXPECT_NEAR(ThumbFraction(VBar()), visible.height() / 1000.0, 2.0 / VBar()->height());

    QScrollBar* h = HBar();
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h->value(), 100);
    h->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(h->value(), 110);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(h->value(), 10);
    h->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(h->value(), 0);
    h->triggerAction(QAbstractSlider::SliderPageStepSub);
    EXPECT_EQ(h->value(), 0);
    // The last page stops at the end of the canvas.
    h->setValue(h->maximum() - 30);
    h->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(h->value(), h->maximum());
    EXPECT_EQ(m_view.GetScrollPosition().x, kCanvas - visible.width());

    // A click on the track past the thumb, and the page keys.
    QScrollBar* v = VBar();
    const QPoint track(v->width() / 2, v->height() - 2 * v->width());
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, track);
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, track);
    EXPECT_EQ(v->value(), 100);
    QTest::keyClick(&m_view, Qt::Key_PageDown);
    EXPECT_EQ(v->value(), 200);
    QTest::keyClick(&m_view, Qt::Key_PageUp);
    EXPECT_EQ(v->value(), 100);
    EXPECT_EQ(m_view.GetScrollPosition(), CPoint(h->maximum(), 100));

    // One notch of the wheel: three lines, or a page with Ctrl or Shift.
    const struct
    {
        Qt::KeyboardModifiers modifiers;
        int moved;
    } notches[] = {{Qt::NoModifier, 30}, {Qt::ControlModifier, 100}, {Qt::ShiftModifier, 100}};
    for (const auto& notch : notches) {
        SCOPED_TRACE(int(notch.modifiers));
        v->setValue(100);
        const QPointF at(50, 50);
        QWheelEvent wheel(at, Viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          notch.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Viewport(), &wheel);
        EXPECT_EQ(v->value(), 100 + notch.moved);
        EXPECT_EQ(v->pageStep(), visible.height());
    }
}

} // namespace
} // namespace viewtest
