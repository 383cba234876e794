// Repainting part of the window: the view composes only the region being repainted, and
// shows there what a repaint of the whole window shows.
#include "DC.h"
#include "DrawingGenerator.h"
#include "FullRender.h"
#include "QtImages.h"
#include "ViewTestSupport.h"

#include <QImage>
#include <QPixmap>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <string>

namespace viewtest {
namespace {

constexpr QRgb kUnpainted = 0xFF0C0B0A;

class PartialPaintTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        CDrawingGenerator(31).Fill(m_doc, 600);
        m_view.OnInitialUpdate();
        m_view.ScrollTo(230, 410);
        ASSERT_EQ(m_view.GetScrollPosition(), CPoint(230, 410));
    }

    // What a paint of region shows, on a window that showed nothing before.
    QImage PaintRegion(const QRegion& region)
    {
        QImage image(Viewport()->size(), QImage::Format_RGB32);
        image.fill(kUnpainted);
        // Rendering places the region's bounding box at the offset given.
        Viewport()->render(&image, region.boundingRect().topLeft(), region, QWidget::DrawChildren);
        return image;
    }
};

TEST_F(PartialPaintTest, RegionShowsWhatAWholeRepaintShows)
{
    // The scene as the document renders it for this window and scroll position.
    QImage whole(Viewport()->size(), QImage::Format_RGB32);
    {
        CQImageDC dc(&whole);
        const CPoint scroll = m_view.GetScrollPosition();
        dc.SetViewportOrg(-scroll.x, -scroll.y);
        m_doc.DrawScene(&dc, nullptr);
    }
    EXPECT_EQ(PaintRegion(QRegion(Viewport()->rect())), whole);
    const struct
    {
        const char* name;
        QRegion region;
    } cases[] = {
        {"inside", QRegion(40, 30, 120, 90)},
        {"across the right edge", QRegion(350, 100, 200, 50)},
        {"two apart", QRegion(10, 10, 30, 30).united(QRegion(300, 200, 60, 70))},
        {"one pixel", QRegion(200, 150, 1, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage shown = PaintRegion(c.region);
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                const QRgb want = c.region.contains(QPoint(x, y)) ? whole.pixel(x, y) : kUnpainted;
                wrong += shown.pixel(x, y) != want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Scrolling moves the pixels on screen and resizing keeps them: the window, repainted only
// where Qt asks, must still show what a render from scratch shows, through random line and
// page steps in both directions, jumps, resizes by a few pixels and drags.
class ScrollRepaintTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        ViewFixture::SetUp();
        m_gen.Fill(m_doc, 1500);
        m_view.OnInitialUpdate();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        Flush();
    }

    void Flush()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // What the screen shows in the viewport now.
    QImage Shown()
    {
        Flush();
        const QPoint at = Viewport()->mapTo(m_view.window(), QPoint(0, 0));
        const QPixmap grabbed = m_view.window()->windowHandle()->screen()->grabWindow(
            m_view.window()->winId(), at.x(), at.y(), Viewport()->width(), Viewport()->height());
        return grabbed.toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::string Check()
    {
        const QImage shown = Shown();
        const QImage expected =
            FullRender(m_doc, Viewport()->size(), m_view.GetScrollPosition(), m_view.m_pSelection);
        if (shown.size() != expected.size()) {
            return "sizes differ";
        }
        int wrong = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                wrong += shown.pixel(x, y) != expected.pixel(x, y);
            }
        }
        return wrong == 0 ? std::string() : std::to_string(wrong) + " pixels differ";
    }

    // Grows the window by 10 units each way: it shows a fresh render, and no more was
    // composed than the pixels it gained.
    void GrowComposingOnlyTheGain()
    {
        const QSize before = Viewport()->size();
        const std::uint64_t composed = CDRAVEKDoc::GetComposedPixels();
        m_view.resize(m_view.width() + 10, m_view.height() + 10);
        ASSERT_EQ(Check(), "") << "after growing";
        const QSize after = Viewport()->size();
        const std::uint64_t gained = std::uint64_t(after.width()) * after.height() -
                                     std::uint64_t(before.width()) * before.height();
        EXPECT_LE(CDRAVEKDoc::GetComposedPixels() - composed, gained)
            << "composed more than the window gained";
    }

    CDrawingGenerator m_gen{41};
};

TEST_F(ScrollRepaintTest, ScrolledAndResizedWindowShowsAFreshRender)
{
    ASSERT_EQ(Check(), "") << "first paint";
    QScrollBar* bars[] = {m_view.horizontalScrollBar(), m_view.verticalScrollBar()};
    const QAbstractSlider::SliderAction steps[] = {
        QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
        QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub};
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        switch (m_gen.Uniform(0, 5)) {
        case 0:
        case 1:
            bars[m_gen.Uniform(0, 1)]->triggerAction(steps[m_gen.Uniform(0, 3)]);
            break;
        case 2: // both directions before the next paint
            bars[0]->triggerAction(steps[m_gen.Uniform(0, 3)]);
            bars[1]->triggerAction(steps[m_gen.Uniform(0, 3)]);
            break;
        case 3:
            m_view.ScrollTo(m_gen.Uniform(0, 1000), m_gen.Uniform(0, 1000));
            break;
        case 4:
            m_view.resize(std::clamp(m_view.width() + m_gen.Uniform(-10, 10), 150, 700),
                          std::clamp(m_view.height() + m_gen.Uniform(-10, 10), 150, 700));
            break;
        default: {
            // A drag of whatever lies under a random point, then a scroll before the paint.
            const QPoint p(m_gen.Uniform(5, Viewport()->width() - 5),
                           m_gen.Uniform(5, Viewport()->height() - 5));
            Press(p);
            Move(p + QPoint(m_gen.Uniform(-30, 30), m_gen.Uniform(-30, 30)));
            Flush();
            Release(p + QPoint(m_gen.Uniform(-30, 30), m_gen.Uniform(-30, 30)));
            bars[m_gen.Uniform(0, 1)]->triggerAction(steps[m_gen.Uniform(0, 3)]);
            break;
        }
        }
        ASSERT_EQ(Check(), "");
    }
}

// A window that only lost its pixels (a resize repaints all of it here, as on X11) shows them
// again from what was composed before, composing only what it gained and what changed.
TEST_F(ScrollRepaintTest, ResizeComposesOnlyWhatItGained)
{
    // A background no new bitmap starts with, so that pixels never composed show.
    m_view.SetSelection(nullptr);
    m_view.ApplyColor(RGB(128, 128, 128));
    ASSERT_EQ(Check(), "") << "first paint";
    ASSERT_NO_FATAL_FAILURE(GrowComposingOnlyTheGain());
    // Smaller, painted at that size, then larger again: what lay beyond was not kept.
    m_view.resize(m_view.width() - 30, m_view.height() - 30);
    ASSERT_EQ(Check(), "") << "smaller";
    m_view.resize(m_view.width() + 30, m_view.height() + 30);
    EXPECT_EQ(Check(), "") << "larger again";

    // A change waiting to be painted is composed, whatever else is copied.
    const CGraphObj* obj = m_doc.ObjectAt(m_view.GetScrollPosition() + CPoint(40, 40));
    if (obj != nullptr) {
        m_view.SetSelection(obj);
        m_view.ApplyColor(obj->m_color == RGB(255, 0, 0) ? RGB(0, 0, 255) : RGB(255, 0, 0));
    }
    m_view.resize(m_view.width() - 10, m_view.height() - 10);
    EXPECT_EQ(Check(), "") << "after a change and a resize";
}

// A scroll moves the kept pixels with the window's: a resize after it composes only what
// the window gained, not the whole window again.
TEST_F(ScrollRepaintTest, ResizeAfterAScrollComposesOnlyWhatItGained)
{
    m_view.SetSelection(nullptr);
    m_view.ApplyColor(RGB(128, 128, 128));
    ASSERT_EQ(Check(), "") << "first paint";
    QScrollBar* bars[] = {m_view.verticalScrollBar(), m_view.horizontalScrollBar()};
    for (QScrollBar* bar : bars) {
        for (auto action :
             {QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepAdd,
              QAbstractSlider::SliderSingleStepSub}) {
            bar->triggerAction(action);
            ASSERT_EQ(Check(), "") << "after a scroll";
            ASSERT_NO_FATAL_FAILURE(GrowComposingOnlyTheGain());
            m_view.resize(m_view.width() - 10, m_view.height() - 10);
            ASSERT_EQ(Check(), "") << "after shrinking";
        }
    }
}

// A long drag through the view, with the window scrolled and resized, the dragged object
// recoloured and restacked and the background changed between moves: each frame must show
// what a render from scratch shows, over a typical drawing and one where nothing hides
// anything.
TEST_F(ScrollRepaintTest, FramesOfALongDragShowAFreshRender)
{
    QScrollBar* bars[] = {m_view.horizontalScrollBar(), m_view.verticalScrollBar()};
    for (bool unoccluded : {false, true}) {
        SCOPED_TRACE(unoccluded ? "circles and lines" : "typical");
        if (unoccluded) {
            m_gen.FillUnoccluded(m_doc, 3000);
            m_view.OnUpdate(nullptr, 0, nullptr);
        }
        ASSERT_EQ(Check(), "") << "first paint";
        for (int drag = 0; drag < 3; ++drag) {
            SCOPED_TRACE("drag " + std::to_string(drag));
            QPoint p;
            for (int attempt = 0; attempt < 50; ++attempt) {
                p = QPoint(m_gen.Uniform(40, Viewport()->width() - 40),
                           m_gen.Uniform(40, Viewport()->height() - 40));
                if (m_doc.ObjectAt(m_view.ClientToCanvas(CPoint(p.x(), p.y()))) != nullptr) {
                    break;
                }
            }
            Press(p);
            ASSERT_NE(m_view.m_pSelection, nullptr);
            ASSERT_EQ(Check(), "") << "after the press";
            for (int m = 0; m < 25; ++m) {
                SCOPED_TRACE("move " + std::to_string(m));
                p += QPoint(m_gen.Uniform(-6, 6), m_gen.Uniform(-6, 6));
                Move(p);
                switch (m_gen.Uniform(0, 9)) {
                case 0:
                    bars[m_gen.Uniform(0, 1)]->triggerAction(
                        m_gen.Uniform(0, 1) == 0 ? QAbstractSlider::SliderSingleStepAdd
                                                 : QAbstractSlider::SliderSingleStepSub);
                    break;
                case 1:
                    m_view.resize(std::clamp(m_view.width() + m_gen.Uniform(-10, 10), 150, 700),
                                  std::clamp(m_view.height() + m_gen.Uniform(-10, 10), 150, 700));
                    break;
                case 2:
                    m_view.OnColorBlue();
                    break;
                case 3:
                    m_view.OnObjBottom();
                    break;
                case 4:
                    m_doc.m_background = m_gen.RandomColor();
                    Viewport()->update();
                    break;
                default:
                    break;
                }
                ASSERT_EQ(Check(), "");
            }
            Release(p);
            ASSERT_EQ(Check(), "") << "after the release";
        }
    }
}

} // namespace
} // namespace viewtest
