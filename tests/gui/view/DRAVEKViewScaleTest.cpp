// The canvas at display scales other than 1: every unit a square of whole device pixels,
// so one-unit lines are equally wide and handles square, and a press on any device pixel of
// a handle takes that handle while the pixel beside it does not.
//
// The scale is fixed when the application starts, so each scale runs in a child process of
// this test program.
#include "CanvasScale.h"
#include "FullRender.h"
#include "LineObj.h"
#include "QtImages.h"
#include "RectObj.h"
#include "ViewTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>

#include <cmath>
#include <string>

namespace viewtest {
namespace {

const char kChildVariable[] = "DRAVEK_SCALE_TEST_CHILD";

TEST(ScaleTest, CanvasIsExactInDevicePixelsAtEveryScale)
{
    if (qEnvironmentVariableIsSet(kChildVariable)) {
        GTEST_SKIP() << "runs the scales, not one of them";
    }
    for (const char* scale : {"1", "1.25", "1.5", "1.75", "2", "3"}) {
        SCOPED_TRACE(std::string("QT_SCALE_FACTOR=") + scale);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_SCALE_FACTOR", scale);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert(kChildVariable, "1");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ScaleChildTest.*", "--gtest_brief=1"});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
    }
}

class ScaleChildTest : public ViewFixture
{
protected:
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet(kChildVariable)) {
            GTEST_SKIP() << "run by ScaleTest at each scale";
        }
        ViewFixture::SetUp();
        // A marker at the canvas origin, twelve one-unit lines each way, and a rectangle.
        AddRect(CRect(0, 0, 6, 6), RGB(0, 0, 0));
        for (int i = 0; i < 12; ++i) {
            AddLine(CPoint(20 + 7 * i, 20), CPoint(20 + 7 * i, 100));
            AddLine(CPoint(110, 20 + 7 * i), CPoint(200, 20 + 7 * i));
        }
        m_rect = AddRect(CRect(60, 130, 160, 200), RGB(0, 255, 0));
        m_view.SetSelection(m_rect);
        m_view.resize(420, 330);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        m_ratio = Viewport()->devicePixelRatioF();
        m_unit = std::max(1, int(std::lround(m_ratio)));
    }

    const CGraphObj* AddRect(const CRect& r, COLORREF color)
    {
        auto obj = m_doc.Edit(static_cast<const CRectObj*>(m_doc.AddRect(nullptr)));
        obj->m_origin = CPoint(0, 0);
        obj->m_rect = r;
        obj->m_color = color;
        return obj.get();
    }
    void AddLine(CPoint a, CPoint b)
    {
        auto obj = m_doc.Edit(static_cast<const CLineObj*>(m_doc.AddLine(nullptr)));
        obj->m_origin = CPoint(0, 0);
        obj->m_pt1 = a;
        obj->m_pt2 = b;
        obj->m_color = RGB(0, 0, 0);
    }

    // The viewport as it paints itself, in device pixels.
    QImage Shown()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
        return Viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Where canvas unit (0, 0) begins in the viewport's device pixels, found from the
    // marker drawn there: the topmost, then leftmost black pixel.
    static QPoint FindOrigin(const QImage& shown)
    {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                if (shown.pixel(x, y) == qRgb(0, 0, 0)) {
                    return QPoint(x, y);
                }
            }
        }
        return QPoint(-1, -1);
    }

    // On screen the viewport begins where its offset in the window falls in device pixels,
    // rounded as the paint engine places widgets.
    QPoint ScreenOrigin()
    {
        const QPoint at = Viewport()->mapTo(m_view.window(), QPoint(0, 0));
        return QPoint(int(std::lround(at.x() * m_ratio)), int(std::lround(at.y() * m_ratio)));
    }

    // A press at the centre of a device pixel of the window, as a real pointer gives it.
    void PressDevicePixel(QPoint device)
    {
        const QPoint at = Viewport()->mapTo(m_view.window(), QPoint(0, 0));
        const QPoint screen = ScreenOrigin() + device;
        const QPointF local((screen.x() + 0.5) / m_ratio - at.x(),
                            (screen.y() + 0.5) / m_ratio - at.y());
        QMouseEvent press(QEvent::MouseButtonPress, local, Viewport()->mapToGlobal(local),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, Viewport()->mapToGlobal(local),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Viewport(), &release);
    }

    const CGraphObj* m_rect = nullptr;
    double m_ratio = 1;
    int m_unit = 1;
};

TEST_F(ScaleChildTest, EveryUnitIsASquareOfWholeDevicePixels)
{
    const QImage shown = Shown();
    if (qEnvironmentVariableIsSet("DRAVEK_SCALE_TEST_SAVE")) {
        shown.save(qEnvironmentVariable("DRAVEK_SCALE_TEST_SAVE"));
    }
    const QPoint origin = FindOrigin(shown);
    ASSERT_NE(origin, QPoint(-1, -1)) << "marker not found";
    const CRect client = m_view.GetClientRect();
    const QImage units = FullRender(m_doc, QSize(client.Width(), client.Height()),
                                    m_view.GetScrollPosition(), m_view.m_pSelection);
    // Every device pixel of the canvas shows the unit it lies in, up to the viewport's edge.
    EXPECT_EQ(origin, QPoint(0, 0));
    const int right = shown.width() - origin.x();
    const int bottom = shown.height() - origin.y();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < bottom; ++y) {
        for (int x = 0; x < right; ++x) {
            if (shown.pixel(origin.x() + x, origin.y() + y) !=
                units.pixel(x / m_unit, y / m_unit)) {
                if (wrong++ == 0) {
                    first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
    }
    EXPECT_EQ(wrong, 0) << "first at device " << first << ", unit " << m_unit;

    // The twelve lines each way are each m_unit device pixels wide.
    auto runs = [&](bool across, int at) {
        std::vector<int> widths;
        int run = 0;
        for (int i = 0; i < 210 * m_unit; ++i) {
            const QPoint p = across ? QPoint(origin.x() + i, origin.y() + at)
                                    : QPoint(origin.x() + at, origin.y() + i);
            if (shown.pixel(p) == qRgb(0, 0, 0)) {
                ++run;
            } else if (run > 0) {
                widths.push_back(run);
                run = 0;
            }
        }
        return widths;
    };
    EXPECT_EQ(runs(true, 60 * m_unit), std::vector<int>(12, m_unit));
    EXPECT_EQ(runs(false, 150 * m_unit), std::vector<int>(12, m_unit));
}

TEST_F(ScaleChildTest, APressOnAnyDevicePixelOfAHandleTakesIt)
{
    const QPoint origin = FindOrigin(Shown());
    ASSERT_EQ(origin, QPoint(0, 0)) << "marker not found where the canvas begins";
    // The top-left handle covers units 57..62 each way; the part above and left of the
    // rectangle is outside its body, so there only the handle can be hit.
    const int first = 57 * m_unit;
    const int past = 63 * m_unit;
    const int bodyX = 60 * m_unit;
    const int bodyY = 130 * m_unit;
    const int topY = 127 * m_unit;
    struct Case
    {
        const char* name;
        QPoint device; // from the canvas origin
        bool takes;
    };
    const Case cases[] = {
        {"handle's first row", {first, topY}, true},
        {"handle's first column", {first, topY + 2 * m_unit}, true},
        {"handle's last device pixel of its top-left quarter", {bodyX - 1, bodyY - 1}, true},
        {"row above the handle", {first, topY - 1}, false},
        {"column left of the handle", {first - 1, topY + m_unit}, false},
        {"past the handle's right edge, above the body", {past, bodyY - 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A press and release on a handle moves that corner to where it was pressed.
        {
            auto rect = m_doc.Edit(static_cast<const CRectObj*>(m_rect));
            rect->m_origin = CPoint(0, 0);
            rect->m_rect = CRect(60, 130, 160, 200);
        }
        m_view.SetSelection(m_rect);
        PressDevicePixel(origin + c.device);
        EXPECT_EQ(m_view.m_pSelection != nullptr, c.takes);
    }
}

TEST_F(ScaleChildTest, CursorsAreDrawnAtTheScreensScale)
{
    // The view's cursors are 32 pixels at scale 1 and grow with the scale, as the theme's do.
    for (const QCursor* cursor : {&m_view.m_hHandleCursor, &m_view.m_hObjectCursor}) {
        const QPixmap pixmap = cursor->pixmap();
        const int side = int(std::lround(32 * m_ratio));
        EXPECT_EQ(pixmap.size(), QSize(side, side));
        EXPECT_DOUBLE_EQ(pixmap.devicePixelRatio(), m_ratio);
    }
}

} // namespace
} // namespace viewtest
