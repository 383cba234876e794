#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
#include "FullRender.h"
#include "MemFile.h"
#include "QtImages.h"
#include "RectObj.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr QRgb kUntouched = 0xFF0A0B0C; // the window's pixels before the scene is copied

QRgb ToRgb(COLORREF c)
{
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
}

// What a window of w x h, scrolled to scroll, shows after DrawScene.
QImage Render(const CDRAVEKDoc& doc, int w, int h, CPoint scroll, const CGraphObj* pSelection)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(kUntouched);
    CQImageDC dc(&image);
    dc.SetViewportOrg(-scroll.x, -scroll.y);
    doc.DrawScene(&dc, pSelection);
    dc.DeleteDC();
    return image;
}

const CRectObj* AddRect(CDRAVEKDoc& doc, CPoint origin, CRect rect, COLORREF color)
{
    auto pRect = doc.Edit(static_cast<const CRectObj*>(doc.AddRect(&origin)));
    pRect->m_rect = rect;
    pRect->m_color = color;
    return pRect.get();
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
    const CRectObj* m_pRed = nullptr;
    const CRectObj* m_pBlue = nullptr;
    const CRectObj* m_pGreen = nullptr;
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

// The bytes a save of doc writes.
std::vector<BYTE> Saved(CDRAVEKDoc& doc)
{
    CMemFile file;
    doc.WriteToFile(&file);
    return file.GetData();
}

// Fails one piece of a composition with std::bad_alloc, on the calling thread or on a
// helper. Each thread's first piece waits (a bounded while) until both the caller and a
// helper hold one, so that the chosen side surely has a piece to fail.
class CPieceFault
{
public:
    explicit CPieceFault(bool onCaller) : m_onCaller(onCaller) {}

    void operator()(int)
    {
        const bool caller = std::this_thread::get_id() == m_caller;
        (caller ? m_callerIn : m_helperIn) = true;
        for (int i = 0; i < 1000000 && !(m_callerIn.load() && m_helperIn.load()); ++i) {
            std::this_thread::yield();
        }
        if (caller == m_onCaller && !m_thrown.exchange(true)) {
            throw std::bad_alloc();
        }
    }

    bool HelperRan() const { return m_helperIn.load(); }
    bool Thrown() const { return m_thrown.load(); }

private:
    const bool m_onCaller;
    const std::thread::id m_caller = std::this_thread::get_id();
    std::atomic<bool> m_callerIn{false};
    std::atomic<bool> m_helperIn{false};
    std::atomic<bool> m_thrown{false};
};

// A composition that runs out of memory on any of its threads fails the paint on the
// calling thread and nothing else: the document is as it was and the next paint shows the
// drawing.
TEST(DrawSceneFailureTest, LackOfMemoryInAnyBandFailsOnlyThatPaint)
{
    CDRAVEKDoc doc;
    CDrawingGenerator(41).Fill(doc, 3000);
    doc.SetModifiedFlag(TRUE);
    const std::vector<BYTE> before = Saved(doc);
    const int count = int(doc.GetObjectCount());
    const QSize size(700, 600);
    const QImage expected = FullRender(doc, size, CPoint(0, 0), nullptr);
    CDRAVEKDoc::SetCompositionThreads(4);
    CDRAVEKDoc::SetMinBandMicros(0);
    for (const bool onCaller : {true, false}) {
        SCOPED_TRACE(onCaller ? "the caller's share fails" : "a helper fails");
        auto fault = std::make_shared<CPieceFault>(onCaller);
        CDRAVEKDoc::SetPieceHook([fault](int piece) { (*fault)(piece); });
        QImage screen(size, QImage::Format_RGB32);
        screen.fill(kStale);
        bool threw = false;
        try {
            CQImageDC dc(&screen);
            doc.DrawScene(&dc, nullptr);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        CDRAVEKDoc::SetPieceHook({});
        EXPECT_TRUE(fault->HelperRan()); // the composition went to several threads
        EXPECT_TRUE(fault->Thrown());
        EXPECT_TRUE(threw);
        EXPECT_EQ(int(doc.GetObjectCount()), count);
        EXPECT_TRUE(doc.IsModified());
        EXPECT_EQ(Saved(doc), before);
        // The failed paint copied nothing; the next one shows the drawing.
        EXPECT_EQ(screen.pixel(0, 0), kStale);
        {
            CQImageDC dc(&screen);
            doc.DrawScene(&dc, nullptr);
        }
        EXPECT_EQ(screen, expected);
    }
    CDRAVEKDoc::SetCompositionThreads(0);
    CDRAVEKDoc::SetMinBandMicros(CDRAVEKDoc::kMinBandMicros);
}

// Threads are taken for the work an area holds, not for its size: a large window over a
// few objects is composed in one piece on the calling thread, a crowded one in bands.
TEST(DrawSceneBandsTest, OnlyWorkEnoughForSeveralThreadsIsSplit)
{
    const struct
    {
        int objects;
        bool split;
    } cases[] = {{0, false}, {100, false}, {20000, true}};
    CDRAVEKDoc::SetCompositionThreads(8);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.objects) + " objects");
        CDRAVEKDoc doc;
        CDrawingGenerator(5).Fill(doc, c.objects);
        std::atomic<int> pieces{0};
        CDRAVEKDoc::SetPieceHook([&pieces](int) { ++pieces; });
        QImage screen(1000, 1000, QImage::Format_RGB32);
        {
            CQImageDC dc(&screen);
            doc.DrawScene(&dc, nullptr);
        }
        CDRAVEKDoc::SetPieceHook({});
        EXPECT_EQ(pieces.load() > 1, c.split) << pieces.load();
        EXPECT_EQ(screen, FullRender(doc, screen.size(), CPoint(0, 0), nullptr));
    }
    CDRAVEKDoc::SetCompositionThreads(0);
}

} // namespace
