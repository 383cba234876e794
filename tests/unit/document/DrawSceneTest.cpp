#include "DC.h"
#include "DRAVEKDoc.h"
#include "RectObj.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr QRgb kUntouched = 0xFF0A0B0C; // the window's pixels before the scene is copied

QRgb ToRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// What a window of w x h, scrolled to scroll, shows after DrawScene.
QImage Render(const CDRAVEKDoc& doc, int w, int h, CPoint scroll, CGraphObj* pSelection)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kUntouched);
    CDC dc(&image);
    dc.SetViewportOrg(-scroll.x, -scroll.y);
    doc.DrawScene(&dc, pSelection);
    dc.DeleteDC();
    return image;
}

CRectObj* AddRect(CDRAVEKDoc& doc, CPoint origin, CRect rect, COLORREF color)
{
    auto* pRect = static_cast<CRectObj*>(doc.AddRect(&origin));
    pRect->m_rect = rect;
    pRect->m_color = color;
    doc.OnObjectChanged(pRect);
    return pRect;
}

constexpr COLORREF kRed = 0x000000FF;
constexpr COLORREF kBlue = 0x00FF0000;
constexpr COLORREF kGreen = 0x0000FF00;

class DrawSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_doc.OnNewDocument();
        m_doc.m_background = 0x00C8D8E8;
        // From the bottom: red (20, 20)-(120, 120), blue (70, 70)-(170, 170) over it, and a
        // green square apart from both.
        m_pRed = AddRect(m_doc, CPoint(0, 0), CRect(20, 20, 120, 120), kRed);
        m_pBlue = AddRect(m_doc, CPoint(50, 50), CRect(20, 20, 120, 120), kBlue);
        m_pGreen = AddRect(m_doc, CPoint(300, 300), CRect(0, 0, 50, 50), kGreen);
    }

    CDRAVEKDoc m_doc;
    CRectObj* m_pRed = nullptr;
    CRectObj* m_pBlue = nullptr;
    CRectObj* m_pGreen = nullptr;
};

TEST_F(DrawSceneTest, SelectionLowInTheStackIsDrawnAboveWithItsHandles)
{
    const QImage plain = Render(m_doc, 400, 400, CPoint(0, 0), nullptr);
    EXPECT_EQ(plain.pixel(100, 100), ToRgb(kBlue));
    EXPECT_EQ(plain.pixel(117, 117), ToRgb(kBlue));
    EXPECT_EQ(plain.pixel(30, 30), ToRgb(kRed));
    EXPECT_EQ(plain.pixel(310, 310), ToRgb(kGreen));

    const QImage selected = Render(m_doc, 400, 400, CPoint(0, 0), m_pRed);
    EXPECT_EQ(selected.pixel(100, 100), ToRgb(kRed));
    // The outline of the bottom-right handle at (120, 120): (117, 117)-(123, 123).
    EXPECT_EQ(selected.pixel(117, 117), qRgb(0, 0, 0));
    EXPECT_EQ(selected.pixel(122, 122), qRgb(0, 0, 0));
    EXPECT_EQ(selected.pixel(160, 160), ToRgb(kBlue));
    EXPECT_EQ(selected.pixel(310, 310), ToRgb(kGreen));
    // Drawing the selection on top does not restack it.
    EXPECT_TRUE(m_doc.IsBottom(m_pRed));
}

TEST_F(DrawSceneTest, SelectionThatLeftTheStackIsNotDrawn)
{
    CRectObj gone;
    gone.m_origin = CPoint(200, 0);
    gone.m_color = kRed;
    const QImage image = Render(m_doc, 400, 400, CPoint(0, 0), &gone);
    EXPECT_EQ(image, Render(m_doc, 400, 400, CPoint(0, 0), nullptr));
    EXPECT_EQ(image.pixel(250, 50), ToRgb(m_doc.m_background));
}

TEST(DrawSceneWindowTest, BackgroundFillsExactlyTheVisibleCanvas)
{
    struct Case
    {
        const char* name;
        int width;
        int height;
        CPoint scroll;
        bool withObject;
    };
    const Case cases[] = {
        {"empty stack", 1000, 1000, CPoint(0, 0), false},
        {"scrolled to the far corner", 300, 200, CPoint(850, 900), true},
        {"window larger than the canvas", 1200, 1100, CPoint(0, 0), true},
    };
    // A 10 x 10 rectangle at canvas (880, 920), filled 9 x 9 without its outline.
    const CRect objectOnCanvas(880, 920, 889, 929);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        doc.m_background = 0x00405060;
        if (c.withObject) {
            AddRect(doc, objectOnCanvas.TopLeft(), CRect(0, 0, 10, 10), kRed);
        }
        const QImage image = Render(doc, c.width, c.height, c.scroll, nullptr);
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const CPoint canvas(x + c.scroll.x, y + c.scroll.y);
                const bool onObject = c.withObject && objectOnCanvas.PtInRect(canvas);
                const QRgb expected = ToRgb(onObject ? kRed : doc.m_background);
                if (image.pixel(x, y) != expected && ++wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
