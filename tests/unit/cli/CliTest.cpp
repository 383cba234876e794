#include "../document/RichDrawing.h"
#include "../graphics/BmpFixture.h"

#include "BitmapObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "File.h"
#include "MemFile.h"
#include "Picture.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A new drawing whose list holds one picture object per picture (stream form), each on a
// 40 x 40 rectangle at (50 * i, 0).
std::vector<BYTE> PictureDrawing(const std::vector<std::vector<BYTE>>& pictures)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    std::vector<BYTE> out = rich::Save(doc);
    out.resize(out.size() - 2); // the empty list's count
    bmpfixture::PutLE(out, pictures.size(), 2);
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (i == 0) {
            bmpfixture::PutLE(out, 0xFFFF, 2);
            bmpfixture::PutLE(out, 1, 2);
            bmpfixture::PutLE(out, 10, 2);
            for (char c : std::string("CBitmapObj")) {
                out.push_back(BYTE(c));
            }
        } else {
            bmpfixture::PutLE(out, 0x8009, 2);
        }
        for (std::uint32_t v : {0xFFFFFFu, 0u, std::uint32_t(50 * i), 0u, 0u, 0u, 40u, 40u}) {
            bmpfixture::PutLE(out, v, 4);
        }
        bmpfixture::PutLE(out, pictures[i].size(), 4);
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

bool Exists(const std::string& path)
{
    return QFileInfo::exists(QString::fromStdString(path));
}

struct Result
{
    int code = -1;
    std::string out;
    std::string err;
};

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The rich drawing, with its triangle prototype missing so that dump shows a null.
        CDRAVEKDoc doc;
        rich::Fill(doc, Path("picture.bmp"));
        doc.m_protoTriang.reset();
        m_richBytes = rich::Save(doc);
        WriteAll(Path("rich.dvk"), m_richBytes);
        WriteAll(Path("bad.dvk"), {0xFF, 0xFF, 0x01, 0x00, 0x07, 0x00, 'C', 'F', 'o', 'o', 'O', 'b',
                                   'j', 0, 0, 0, 0});
    }

    std::string Path(const std::string& name) const
    {
        return m_dir.filePath(QString::fromStdString(name)).toStdString();
    }

    // Runs the tool, with the environment assignments in env before it.
    Result Run(const std::vector<std::string>& args, const std::string& env = "") const
    {
        std::string command = env + " " + Quote(DRAVEK_BINARY_DIR "/cli/dravek-cli");
        for (const std::string& a : args) {
            command += " " + Quote(a);
        }
        command += " >" + Quote(Path("stdout.txt")) + " 2>" + Quote(Path("stderr.txt"));
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(Path("stdout.txt"));
        r.err = ReadAll(Path("stderr.txt"));
        return r;
    }

    QTemporaryDir m_dir;
    std::vector<BYTE> m_richBytes;
};

TEST_F(CliTest, NewWritesTheNewDrawing)
{
    const Result r = Run({"new", Path("new.dvk")});
    ASSERT_EQ(r.code, 0) << r.err;
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const std::vector<BYTE> expected = rich::Save(doc);
    const std::string written = ReadAll(Path("new.dvk"));
    EXPECT_EQ(written.size(), 202u);
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
}

TEST_F(CliTest, ResaveWritesWhatSaveWrites)
{
    const Result r = Run({"resave", Path("rich.dvk"), Path("again.dvk")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadAll(Path("again.dvk")), std::string(m_richBytes.begin(), m_richBytes.end()));
}

// Pictures whose pixel data ends early, in several forms: the pixels the data does not
// reach are black, so the same drawing resaves to the same bytes whatever the allocator
// hands out.
TEST_F(CliTest, ResaveOfCutPicturesDoesNotDependOnMemory)
{
    using namespace bmpfixture;
    const QImage pattern = MakePattern(24, 32, 24);
    auto cut = [](std::vector<BYTE> bmp, size_t keep) {
        bmp.resize(keep);
        return bmp;
    };
    std::vector<BYTE> rle;
    PutHeaders(rle, 64, 64, 8, 2, 4, 1);
    rle.insert(rle.end(), {0, 0, 0, 0, 0x20, 0x40, 0x60, 0});
    rle.insert(rle.end(), {9, 1}); // one run, then the data ends
    const std::vector<std::vector<BYTE>> pictures = {
        WrapStream(cut(MakeBmp(pattern, 24, true), 54 + 3 * 96 + 7)),
        WrapStream(cut(MakeBmp(pattern, 24), 54 + 2 * 96)),
        WrapStream(cut(MakeBmp(MakePattern(8, 32, 24), 8), 54 + 1024 + 40)),
        WrapStream(rle),
        WrapStream(MakeBandRle(200, 300, qRgb(1, 2, 3), 10, 3)),
    };
    WriteAll(Path("cut.dvk"), PictureDrawing(pictures));
    std::string written[2];
    const char* perturb[2] = {"MALLOC_PERTURB_=85", "MALLOC_PERTURB_=170"};
    for (int i = 0; i < 2; ++i) {
        const std::string out = Path("cut-" + std::to_string(i) + ".dvk");
        const Result r = Run({"resave", Path("cut.dvk"), out}, perturb[i]);
        ASSERT_EQ(r.code, 0) << r.err;
        written[i] = ReadAll(out);
    }
    ASSERT_FALSE(written[0].empty());
    EXPECT_EQ(written[0], written[1]);
    {
        // Nor does it depend on the drawing read before it in the same process.
        CDRAVEKDoc doc;
        CFile rich(Path("rich.dvk"), CFile::modeRead);
        doc.ReadFromFile(&rich);
        CFile cutFile(Path("cut.dvk"), CFile::modeRead);
        doc.ReadFromFile(&cutFile);
        CMemFile saved;
        doc.WriteToFile(&saved);
        EXPECT_EQ(std::string(saved.GetData().begin(), saved.GetData().end()), written[0]);
    }

    // What was written holds the delivered pixels and black for the rest.
    CDRAVEKDoc doc;
    CMemFile file(reinterpret_cast<const BYTE*>(written[0].data()), written[0].size());
    doc.ReadFromFile(&file);
    std::vector<QImage> images;
    for (POSITION pos = doc.m_objects.GetHeadPosition(); pos != nullptr;) {
        images.push_back(static_cast<CBitmapObj*>(doc.m_objects.GetNext(pos))->GetPictureImage());
    }
    ASSERT_EQ(images.size(), pictures.size());
    for (const QImage& image : images) {
        ASSERT_FALSE(image.isNull());
    }
    // Top-down: three rows and two pixels (seven bytes) from the top.
    EXPECT_EQ(images[0].pixel(31, 2), pattern.pixel(31, 2));
    EXPECT_EQ(images[0].pixel(1, 3), pattern.pixel(1, 3));
    EXPECT_EQ(images[0].pixel(2, 3), 0xFF000000u);
    EXPECT_EQ(images[0].pixel(5, 20), 0xFF000000u);
    // Bottom-up: two rows from the bottom.
    EXPECT_EQ(images[1].pixel(7, 22), pattern.pixel(7, 22));
    EXPECT_EQ(images[1].pixel(7, 21), 0xFF000000u);
    EXPECT_EQ(images[3].pixel(8, 63), qRgb(0x60, 0x40, 0x20));
    EXPECT_EQ(images[3].pixel(9, 63), 0xFF000000u);
    EXPECT_EQ(images[3].pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(images[4].pixel(199, 11), qRgb(1, 2, 3));
    EXPECT_EQ(images[4].pixel(199, 13), 0xFF000000u);
}

// Pictures a load keeps undecoded (their pixels beyond what a file this small may decode
// while it loads) still show in a render and in SVG.
TEST_F(CliTest, RenderAndSvgShowPicturesKeptUndecoded)
{
    std::vector<std::vector<BYTE>> pictures;
    for (int i = 0; i < 20; ++i) {
        pictures.push_back(bmpfixture::WrapStream(
            bmpfixture::MakeBandRle(1000, 1000, qRgb(10 * i, 255 - 10 * i, 7), 505, 16)));
    }
    const std::vector<BYTE> drawing = PictureDrawing(pictures);
    WriteAll(Path("big.dvk"), drawing);
    {
        // Not all of them fit what loading decodes.
        CDRAVEKDoc doc;
        CMemFile file(drawing.data(), drawing.size());
        doc.ReadFromFile(&file);
        int kept = 0;
        for (POSITION pos = doc.m_objects.GetHeadPosition(); pos != nullptr;) {
            kept += !static_cast<CBitmapObj*>(doc.m_objects.GetNext(pos))->m_picture->IsDecoded();
        }
        ASSERT_GT(kept, 0);
    }

    Result r = Run({"render", Path("big.dvk"), Path("big.png")});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage png =
        QImage(QString::fromStdString(Path("big.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(png.isNull());
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(png.pixel(50 * i + 20, 20), qRgb(10 * i, 255 - 10 * i, 7)) << i;
    }

    r = Run({"svg", Path("big.dvk"), Path("big.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string svg = ReadAll(Path("big.svg"));
    size_t images = 0;
    for (size_t at = svg.find("<image "); at != std::string::npos;
         at = svg.find("<image ", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 20u);
}

TEST_F(CliTest, DumpDescribesPrototypesBackgroundAndObjectsTopFirst)
{
    const Result r = Run({"dump", Path("rich.dvk")});
    ASSERT_EQ(r.code, 0) << r.err;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    const QJsonObject root = json.object();

    const QJsonObject protos = root["prototypes"].toObject();
    EXPECT_EQ(protos["circle"]["class"].toString(), "CCircleObj");
    EXPECT_EQ(protos["circle"]["radius"].toInt(), 44);
    EXPECT_EQ(protos["circle"]["center"].toArray(), (QJsonArray{40, 40}));
    EXPECT_EQ(protos["line"]["class"].toString(), "CLineObj");
    EXPECT_EQ(protos["rect"]["color"].toInteger(), 0x00123456);
    EXPECT_EQ(protos["rect"]["rect"].toArray(), (QJsonArray{20, 20, 120, 120}));
    EXPECT_TRUE(protos["triangle"].isNull());
    EXPECT_EQ(root["background"].toInteger(), 0x00E0F0FF);

    const QJsonArray objects = root["objects"].toArray();
    ASSERT_EQ(objects.size(), 5);
    const QJsonObject line = objects[0].toObject();
    EXPECT_EQ(line["class"].toString(), "CLineObj");
    EXPECT_EQ(line["origin"].toArray(), (QJsonArray{300, 40}));
    EXPECT_EQ(line["pt1"].toArray(), (QJsonArray{0, 150}));
    EXPECT_EQ(line["pt2"].toArray(), (QJsonArray{200, 0}));
    EXPECT_EQ(line["penStyle"].toInt(), 3);
    EXPECT_EQ(line["reserved"].toInteger(), 7);
    EXPECT_EQ(line["color"].toInteger(), 0xC0);

    const QJsonObject picture = objects[1].toObject();
    EXPECT_EQ(picture["class"].toString(), "CBitmapObj");
    EXPECT_EQ(picture["rect"].toArray(), (QJsonArray{0, 0, 120, 90}));
    EXPECT_EQ(picture["picture"]["width"].toInt(), 5);
    EXPECT_EQ(picture["picture"]["height"].toInt(), 3);

    const QJsonObject triangle = objects[2].toObject();
    EXPECT_EQ(triangle["class"].toString(), "CTriangObj");
    EXPECT_EQ(triangle["vertices"].toArray(),
              (QJsonArray{QJsonArray{20, 20}, QJsonArray{20, 120}, QJsonArray{260, 90}}));

    const QJsonObject circle = objects[3].toObject();
    EXPECT_EQ(circle["class"].toString(), "CCircleObj");
    EXPECT_EQ(circle["center"].toArray(), (QJsonArray{50, 60}));
    EXPECT_EQ(circle["radius"].toInt(), 50);

    const QJsonObject rect = objects[4].toObject();
    EXPECT_EQ(rect["class"].toString(), "CRectObj");
    EXPECT_EQ(rect["reserved"].toInteger(), 0xDEADBEEF);
    EXPECT_EQ(rect["rect"].toArray(), (QJsonArray{0, 0, 300, 200}));
}

TEST_F(CliTest, RenderIsWhatTheWindowShows)
{
    struct Case
    {
        std::vector<std::string> options;
        int width;
        int height;
        CPoint scroll;
        int select; // -1: none
    };
    const Case cases[] = {
        {{}, 1000, 1000, CPoint(0, 0), -1},
        {{"--size", "300x200", "--scroll", "40,380", "--select", "2"},
         300,
         200,
         CPoint(40, 380),
         2},
        {{"--select", "4", "--scroll=-20,-10", "--size=640x480"}, 640, 480, CPoint(-20, -10), 4},
    };
    CDRAVEKDoc doc;
    CFile file(Path("rich.dvk"), CFile::modeRead);
    doc.ReadFromFile(&file);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<std::string> args = {"render", Path("rich.dvk"), Path("out.png")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << r.err;

        CGraphObj* pSelection = nullptr;
        POSITION pos = doc.m_objects.GetHeadPosition();
        for (int i = 0; i <= c.select; ++i) {
            pSelection = static_cast<CGraphObj*>(doc.m_objects.GetNext(pos));
        }
        QImage expected(c.width, c.height, QImage::Format_RGB32);
        CDC dc(&expected);
        dc.SetViewportOrg(-c.scroll.x, -c.scroll.y);
        doc.DrawScene(&dc, pSelection);
        dc.DeleteDC();

        const QImage rendered(QString::fromStdString(Path("out.png")), "PNG");
        ASSERT_FALSE(rendered.isNull());
        EXPECT_EQ(rendered.convertToFormat(QImage::Format_RGB32), expected);
    }
}

TEST_F(CliTest, SvgIsWellFormedAndPaintsTheObjectsBottomUp)
{
    const Result r = Run({"svg", Path("rich.dvk"), Path("out.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    QFile svg(QString::fromStdString(Path("out.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);

    std::vector<std::string> shapes;
    QString dashes;
    QByteArray png;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString name = xml.name().toString();
        if (name == "svg") {
            EXPECT_EQ(xml.attributes().value("width"), QStringLiteral("1000"));
            continue;
        }
        shapes.push_back(name.toStdString());
        if (name == "line") {
            dashes = xml.attributes().value("stroke-dasharray").toString();
        }
        if (name == "image") {
            const QString href =
                xml.attributes().value("http://www.w3.org/1999/xlink", "href").toString();
            ASSERT_TRUE(href.startsWith("data:image/png;base64,"));
            png =
                QByteArray::fromBase64(href.mid(int(qstrlen("data:image/png;base64,"))).toLatin1());
        }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Background, then rectangle, circle, triangle, picture (its fill and its image), line.
    EXPECT_EQ(shapes, (std::vector<std::string>{"rect", "rect", "ellipse", "polygon", "rect",
                                                "image", "line"}));
    EXPECT_EQ(dashes, "9,6,3,6");

    // The picture carries its tint: each pixel ANDed with the colour 0x00FFFF7F.
    const QImage embedded = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage sample = rich::SamplePicture();
    ASSERT_EQ(embedded.size(), sample.size());
    for (int y = 0; y < sample.height(); ++y) {
        for (int x = 0; x < sample.width(); ++x) {
            EXPECT_EQ(embedded.pixel(x, y), sample.pixel(x, y) & qRgb(0x7F, 0xFF, 0xFF));
        }
    }
}

TEST_F(CliTest, FailuresNameTheFileAndLeaveNoOutput)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string cause;
        std::string named;
        std::string output; // must not exist afterwards
    };
    const Case cases[] = {
        {{"dump", Path("missing.dvk")}, "not found", "missing.dvk", ""},
        {{"render", Path("missing.dvk"), Path("a.png")}, "not found", "missing.dvk", "a.png"},
        {{"render", Path("bad.dvk"), Path("b.png")}, "unexpected file format", "bad.dvk", "b.png"},
        {{"svg", Path("bad.dvk"), Path("c.svg")}, "unexpected file format", "bad.dvk", "c.svg"},
        {{"resave", Path("bad.dvk"), Path("d.dvk")}, "unexpected file format", "bad.dvk", "d.dvk"},
        {{"dump", m_dir.path().toStdString()}, "is a directory", m_dir.path().toStdString(), ""},
        {{"new", Path("no/such/folder/e.dvk")}, "not found", "e.dvk", "no/such/folder/e.dvk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        if (!c.output.empty()) {
            EXPECT_FALSE(Exists(Path(c.output)));
        }
    }

    // A failed run leaves an existing output as it was.
    WriteAll(Path("keep.svg"), {'k', 'e', 'e', 'p'});
    EXPECT_EQ(Run({"svg", Path("bad.dvk"), Path("keep.svg")}).code, 1);
    EXPECT_EQ(ReadAll(Path("keep.svg")), "keep");
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter("keep.svg").size(), 1) << left.join(" ").toStdString();
}

TEST_F(CliTest, UsageErrorsPrintTheUsage)
{
    const std::string in = Path("rich.dvk");
    const std::string out = Path("u.png");
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate", in},
        {"dump"},
        {"dump", in, out},
        {"new"},
        {"render", in},
        {"render", in, out, "--size", "0x5"},
        {"render", in, out, "--size", "wide"},
        {"render", in, out, "--size", "100000x100000"},
        {"render", in, out, "--scroll", "1"},
        {"render", in, out, "--scroll", "1,99999999999"},
        {"render", in, out, "--select", "first"},
        {"render", in, out, "--select", "5"}, // the drawing has five objects
        {"render", in, out, "--bogus"},
        {"dump", in, "--size", "10x10"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string trace;
        for (const std::string& a : args) {
            trace += a + " ";
        }
        SCOPED_TRACE(trace);
        const Result r = Run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("usage:"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(out));
    }
}

} // namespace
