// Repainting part of the window: the view composes only the region being repainted, and
// shows there what a repaint of the whole window shows.
#include "DC.h"
#include "DrawingGenerator.h"
#include "ViewTestSupport.h"

#include <QImage>
#include <QRegion>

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
        CDC dc(&whole);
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

} // namespace
} // namespace viewtest
