// dravek-cli thumbnail and --version, run as a file manager or a user runs them.
#include "DRAVEKDoc.h"
#include "MemFile.h"
#include "RectObj.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const QColor kBackground(0, 128, 255);
const QColor kRed(255, 0, 0);

class ThumbnailTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // A coloured background with a red block over the left 0..499 of the canvas,
        // an edge that falls between thumbnail pixels at most sizes.
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        doc.m_background = RGB(kBackground.red(), kBackground.green(), kBackground.blue());
        auto* rect = static_cast<CRectObj*>(doc.AddRect(nullptr));
        rect->m_origin = CPoint(0, 0);
        rect->m_rect = CRect(0, 0, 500, 1000);
        rect->m_color = RGB(255, 0, 0);
        CMemFile file;
        doc.WriteToFile(&file);
        const std::vector<BYTE>& data = file.GetData();
        std::ofstream out(Path("in.dvk"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    }

    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    int Run(const std::vector<std::string>& args, std::string* out = nullptr) const
    {
        std::string command = Quote(DRAVEK_BINARY_DIR "/cli/dravek-cli");
        for (const std::string& a : args) {
            command += " " + Quote(a);
        }
        command += " >" + Quote(Path("stdout.txt")) + " 2>" + Quote(Path("stderr.txt"));
        const int status = std::system(command.c_str());
        if (out != nullptr) {
            *out = ReadAll(Path("stdout.txt"));
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    QTemporaryDir m_dir;
};

TEST_F(ThumbnailTest, WholeCanvasIsFittedIntoTheSizeAsked)
{
    struct Case
    {
        std::vector<std::string> options;
        int side;
    };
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
        std::remove(out.c_str());
        std::vector<std::string> args{"thumbnail"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Path("in.dvk"));
        args.push_back(out);
        ASSERT_EQ(Run(args), 0) << ReadAll(Path("stderr.txt"));
        const QImage image(QString::fromStdString(out));
        ASSERT_EQ(image.size(), QSize(c.side, c.side)) << c.side;
        if (c.side < 4) {
            continue;
        }
        // Inside the block and inside the background, away from the blended edge.
        EXPECT_EQ(image.pixelColor(c.side / 4, c.side / 2), kRed) << c.side;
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
    for (int x = 140; x < 160; ++x) {
        const QColor c = image.pixelColor(x, 150);
        blended = blended || (c != kRed && c != kBackground);
    }
    EXPECT_TRUE(blended);
}

TEST_F(ThumbnailTest, BadSizesAndForeignOptionsAreUsageErrors)
{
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
        EXPECT_FALSE(std::ifstream(Path("bad.png")).good()) << options.back();
    }
    EXPECT_EQ(Run({"thumbnail", Path("in.dvk")}), 2);
    EXPECT_EQ(Run({"thumbnail", Path("missing.dvk"), Path("bad.png")}), 1);
}

TEST_F(ThumbnailTest, VersionIsTheProjectVersion)
{
    std::string out;
    EXPECT_EQ(Run({"--version"}, &out), 0);
    EXPECT_EQ(out, "dravek-cli " DRAVEK_VERSION "\n");
    EXPECT_EQ(Run({"--help"}, &out), 0);
    EXPECT_NE(out.find("thumbnail [-s SIZE] IN.dvk OUT.png"), std::string::npos);
}

} // namespace
