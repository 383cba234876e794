// Tool bar images drawn at any display scale stay pixel art: enlarged by repeating pixels,
// with no colour the image does not have.
#include "PixelArtIconEngine.h"
#include "QtImages.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

#include <set>

namespace {

// Renders a small test image through an icon built on CPixelArtIconEngine and checks the result
// pixel by pixel at whole and fractional scales, then checks that the disabled look differs. A
// global environment creates the QApplication before the tests run and deletes it afterwards,
// since pixmaps need a living application object.
class QtApp : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // Static because QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "dravek-icon-test";
        static char* argv[] = {name, nullptr};
        m_app = new QApplication(argc, argv);
    }
    void TearDown() override { delete m_app; }

private:
    QApplication* m_app = nullptr;
};
::testing::Environment* const g_app = ::testing::AddGlobalTestEnvironment(new QtApp);

// A 16 x 16 image of four colours in a pattern with single-pixel detail.
QImage Art()
{
    QImage image(16, 16, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(0, 0, 0), qRgb(255, 255, 0), qRgb(128, 128, 0),
                            qRgb(255, 255, 255)};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Row 0 cycles through colours 0, 3, 2, 1, while row 1 is colour 1 throughout, so
            // neighbours differ across in some rows and down in others.
            image.setPixel(x, y, colours[(x * 3 + y * 5 + x * y) % 4]);
        }
    }
    return image;
}

TEST(PixelArtIconEngineTest, EnlargesByRepeatingPixelsAtEveryScale)
{
    const QImage art = Art();
    // The icon takes ownership of the engine.
    const QIcon icon(new CPixelArtIconEngine(art));
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const QImage shown =
            icon.pixmap(QSize(16, 16), scale).toImage().convertToFormat(QImage::Format_RGB32);
        const int side = int(std::lround(16 * scale));
        ASSERT_EQ(shown.size(), QSize(side, side));
        // Each device pixel shows the source pixel under its centre.
        int wrong = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // The centre x + 0.5 scaled back to the source, doubled to stay in whole numbers.
                // At scale 1.25 the side is 20: x = 2 gives 80 / 40 = 2 and x = 3 gives 112 / 40 =
                // 2, so source column 2 appears twice.
                const int sx = std::min(15, (2 * x + 1) * 16 / (2 * side));
                const int sy = std::min(15, (2 * y + 1) * 16 / (2 * side));
                // Counted rather than checked singly, so a bad scale gives one failure instead of
                // hundreds.
                wrong += shown.pixel(x, y) != art.pixel(sx, sy);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PixelArtIconEngineTest, DisabledLookComesFromTheStyle)
{
    const QIcon icon(new CPixelArtIconEngine(Art()));
    const QImage normal = icon.pixmap(QSize(16, 16), 2.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(16, 16), 2.0, QIcon::Disabled).toImage();
    // Equal sizes first, so that the difference below can only come from the pixels.
    ASSERT_EQ(disabled.size(), normal.size());
    EXPECT_NE(disabled.convertToFormat(QImage::Format_RGB32),
              normal.convertToFormat(QImage::Format_RGB32));
}

} // namespace
