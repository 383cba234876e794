// dravek-cli thumbnail and --version, run as a file manager or a user runs them.
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "File.h"
#include "MemFile.h"
#include "QtImages.h"
#include "RectObj.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The drawing takes its background from this constant, but SetUp writes the block's red out again,
// so a change to kRed must be made there too.
const QColor kBackground(0, 128, 255);
const QColor kRed(255, 0, 0);

// Each test gets its own directory and a newly written in.dvk, so a test may overwrite that file
// without affecting the others.
class ThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // directory.
        ASSERT_TRUE(m_dir.isValid());
        // A coloured background with a red block over the left 0..499 of the canvas,
        // an edge that falls between thumbnail pixels at most sizes.
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        doc.m_background = RGB(kBackground.red(), kBackground.green(), kBackground.blue());
        // The add method returns a pointer to const; Edit gives the one through which fields can
        // be changed. The origin is set as well as the rectangle because the rectangle is relative
        // to it.
        auto rect = doc.Edit(static_cast<const CRectObj*>(doc.AddRect(nullptr)));
        rect->m_origin = CPoint(0, 0);
        rect->m_rect = CRect(0, 0, 500, 1000);
        rect->m_color = RGB(255, 0, 0);
        CMemFile file;
        doc.WriteToFile(&file);
        const std::vector<BYTE>& data = file.GetData();
        // Binary mode keeps the bytes as they are. The stream closes when SetUp returns, so the
        // file is complete before a test starts the tool.
        std::ofstream out(Path("in.dvk"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }

    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Runs the tool and waits for it. Each run's redirection truncates stdout.txt and stderr.txt,
    // so they hold the last run's text only and must be read before the next call.
    int Run(const std::vector<std::string>& args, std::string* out = nullptr) const
    {
        const std::string command = CliCommand(args, Path("stdout.txt"), Path("stderr.txt"));
        const int status = std::system(command.c_str());
        if (out != nullptr) {
            *out = ReadAll(Path("stdout.txt"));
        }
        // std::system gives a wait status, not the exit code itself. A command that did not end by
        // exiting becomes -1, which matches none of the codes the tests expect.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The directory and what is in it are removed when the fixture is destroyed, after each test.
    QTemporaryDir m_dir;
};

TEST_F(ThumbnailTest, WholeCanvasIsFittedIntoTheSizeAsked)
{
    struct Case
    {
        std::vector<std::string> options;
        int side;
    };
    // The canvas is 1000 by 1000, so the thumbnails are square and one side is enough. The first
    // row gives no option and so checks the default size.
    const Case cases[] = {
        {{}, 256},
        {{"-s", "128"}, 128},
        {{"--size", "999"}, 999},
        {{"-s", "1000"}, 1000},
        {{"-s", "1001"}, 1000}, // never enlarged
        {{"-s", "1"}, 1},
    };
    for (const Case& c : cases) {
        const std::string out = Path("thumb.png");
        // Removes the picture of the previous case, so that a run that writes nothing cannot pass
        // on an old file.
        std::remove(out.c_str());
        std::vector<std::string> args{"thumbnail"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.dvk"));
        args.push_back(out);
        ASSERT_EQ(Run(args), 0) << ReadAll(Path("stderr.txt"));
        const QImage image(QString::fromStdString(out));
        ASSERT_EQ(image.size(), QSize(c.side, c.side)) << c.side;
        // At side 1 both sample points below would be the same pixel, which also covers both
        // colours.
        if (c.side < 4) {
            continue;
        }
        // Inside the block and inside the background, away from the blended edge.
        EXPECT_EQ(image.pixelColor(c.side / 4, c.side / 2), kRed) << c.side;
        // At side 128 the samples are at x = 32 and x = 96, well to either side of the edge near
        // 64.
        EXPECT_EQ(image.pixelColor(c.side * 3 / 4, c.side / 2), kBackground) << c.side;
    }
}

TEST_F(ThumbnailTest, ScalingIsSmooth)
{
    // 1000 -> 300 puts the block's edge inside one pixel: a smooth filter blends it.
    ASSERT_EQ(Run({"thumbnail", "-s", "300", Path("in.dvk"), Path("thumb.png")}), 0);
    const QImage image(QString::fromStdString(Path("thumb.png")));
    ASSERT_EQ(image.width(), 300);
    bool blended = false;
    // The edge at 500 of 1000 lands near x = 150 of 300, so the search covers the columns around
    // it. One pixel that is neither plain colour is enough.
    for (int x = 140; x < 160; ++x) {
        const QColor c = image.pixelColor(x, 150);
        blended = blended || (c != kRed && c != kBackground);
    }
    EXPECT_TRUE(blended);
}

// Each thumbnail pixel is the mean colour of the canvas area it covers, rounded: checked
// against that mean worked out in floating point from the canvas that render writes,
// at sizes whose pixels cover whole, fractional and very large areas.
TEST_F(ThumbnailTest, EachPixelIsTheMeanOfTheAreaItCovers)
{
    CDRAVEKDoc doc;
    {
        // The inner scope ends the reading file object before the same path is opened for writing
        // further down.
        CFile file(Path("in.dvk"), CFile::modeRead);
        doc.ReadFromFile(&file);
    }
    // A disc adds edges of every slope to the block's straight one.
    auto circle = doc.Edit(static_cast<const CCircleObj*>(doc.AddCircle(nullptr)));
    // The disc spans x from 50 to 550 and y from 150 to 650, so it crosses the block's edge at 500
    // and lies over both colours.
    circle->m_origin = CPoint(300, 400);
    circle->m_center = CPoint(0, 0);
    circle->m_radius = 250;
    circle->m_color = RGB(0, 200, 0);
    {
        // Closed before the tool is started, since another process reads this file next.
        CFile file(Path("in.dvk"), CFile::modeCreate | CFile::modeWrite);
        doc.WriteToFile(&file);
        file.Close();
    }
    // The whole canvas as the tool renders it.
    ASSERT_EQ(Run({"render", Path("in.dvk"), Path("canvas.png")}), 0);
    const QImage canvas =
        QImage(QString::fromStdString(Path("canvas.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(canvas.size(), QSize(1000, 1000));
    // A thumbnail pixel is about 3.003 canvas pixels wide at side 333, exactly 4 at 250 and about
    // 142.86 at 7.
    for (int side : {333, 250, 7}) {
        SCOPED_TRACE(side);
        ASSERT_EQ(Run({"thumbnail", "-s", std::to_string(side), Path("in.dvk"), Path("t.png")}), 0);
        const QImage thumb =
            QImage(QString::fromStdString(Path("t.png"))).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(thumb.size(), QSize(side, side));
        const double scale = 1000.0 / side; // canvas pixels per thumbnail pixel
        double worst = 0;
        for (int ty = 0; ty < side; ++ty) {
            for (int tx = 0; tx < side; ++tx) {
                double sum[3] = {0, 0, 0};
                // The covered area in canvas coordinates. At side 7 the pixel tx = 1 reaches from
                // about 142.86 to 285.71.
                const double x0 = tx * scale, x1 = (tx + 1) * scale;
                const double y0 = ty * scale, y1 = (ty + 1) * scale;
                // Starts at the canvas row that holds y0. The test against 1000 keeps the loop
                // inside the canvas if rounding puts the last y1 slightly above it.
                for (int y = int(y0); y < 1000 && y < y1; ++y) {
                    // The part of this canvas row inside the area. At side 7 and ty = 1, row 142
                    // counts for about 0.143 and row 143 for 1. The width w works the same way,
                    // and w * h is the pixel's weight.
                    const double h = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                    for (int x = int(x0); x < 1000 && x < x1; ++x) {
                        const double w = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                        const QRgb p = canvas.pixel(x, y);
                        sum[0] += qRed(p) * w * h;
                        sum[1] += qGreen(p) * w * h;
                        sum[2] += qBlue(p) * w * h;
                    }
                }
                const QRgb got = thumb.pixel(tx, ty);
                const int channels[3] = {qRed(got), qGreen(got), qBlue(got)};
                for (int c = 0; c < 3; ++c) {
                    // The weights add up to scale * scale, so this quotient is the mean. The
                    // largest error over all pixels and the three channels is kept.
                    worst = std::max(worst, std::abs(channels[c] - sum[c] / (scale * scale)));
                }
            }
        }
        // Rounding to the nearest whole number moves a value by at most 0.5. The small extra
        // allows for floating-point error in the sums.
        EXPECT_LE(worst, 0.5 + 1e-6);
    }
}

TEST_F(ThumbnailTest, BadSizesAndForeignOptionsAreUsageErrors)
{
    // The sizes are zero, a negative number, digits followed by text, 16385 and an exponent form.
    // The last two rows are options that this command does not accept.
    const std::vector<std::vector<std::string>> cases = {
        {"-s", "0"},   {"-s", "-5"},        {"-s", "12x12"},   {"-s", "16385"},
        {"-s", "1e3"}, {"--scroll", "1,1"}, {"--select", "0"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> args{"thumbnail"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Path("in.dvk"));
        args.push_back(Path("bad.png"));
        EXPECT_EQ(Run(args), 2) << options.back();
        EXPECT_NE(ReadAll(Path("stderr.txt")).find("usage:"), std::string::npos);
        // Opening for reading does not create a file, so this shows that a refused command left no
        // output behind.
        EXPECT_FALSE(std::ifstream(Path("bad.png")).good()) << options.back();
    }
    // A missing argument is a usage error and gives 2. A well-formed command whose input file does
    // not exist gives 1.
    EXPECT_EQ(Run({"thumbnail", Path("in.dvk")}), 2);
    EXPECT_EQ(Run({"thumbnail", Path("missing.dvk"), Path("bad.png")}), 1);
}

TEST_F(ThumbnailTest, VersionIsTheProjectVersion)
{
    std::string out;
    EXPECT_EQ(Run({"--version"}, &out), 0);
    // The literals are joined at compile time and compared whole, so any extra text on standard
    // output fails the test.
    EXPECT_EQ(out, "dravek-cli " DRAVEK_VERSION "\n");
    EXPECT_EQ(Run({"--help"}, &out), 0);
    EXPECT_NE(out.find("thumbnail [-s SIZE] IN.dvk OUT.png"), std::string::npos);
}

} // namespace
