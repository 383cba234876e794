#include "../document/RichDrawing.h"
#include "../graphics/BmpFixture.h"
#include "QtImages.h"

#include "BitmapObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "DrawingGenerator.h"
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

#include "CliTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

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

std::string ReadFd(int fd)
{
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, size_t(n));
    }
}

// The file type stat reports for path: S_IFREG, S_IFCHR, S_IFIFO...; 0 when it is missing.
mode_t TypeOf(const std::string& path)
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

// Reads a FIFO on its own thread while the tool writes it. Its read end is open before
// the tool runs, so that the tool's open finds a reader; a tool that never writes, or
// replaces the FIFO, leaves the reader with nothing instead of a hang.
class CFifoReader
{
public:
    explicit CFifoReader(const std::string& path)
    {
        m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(m_fd, 0);
        EXPECT_EQ(::pipe2(m_wake, O_CLOEXEC), 0);
        m_thread = std::thread([this] { Read(); });
    }
    CFifoReader(const CFifoReader&) = delete;
    CFifoReader& operator=(const CFifoReader&) = delete;
    ~CFifoReader()
    {
        Finish();
        ::close(m_fd);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
    }

    // What arrived; called once the writer has ended.
    std::string Finish()
    {
        if (m_thread.joinable()) {
            EXPECT_EQ(::write(m_wake[1], "x", 1), 1);
            m_thread.join();
        }
        return m_bytes;
    }

private:
    void Read()
    {
        bool bDraining = false;
        char buffer[65536];
        for (;;) {
            if (!bDraining) {
                pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return;
                }
                bDraining = fds[1].revents != 0;
            }
            const ssize_t n = ::read(m_fd, buffer, sizeof(buffer));
            if (n > 0) {
                m_bytes.append(buffer, size_t(n));
            } else if (n == 0 || (errno == EAGAIN && bDraining)) {
                return; // the writer has gone, or never came
            } else if (errno != EAGAIN && errno != EINTR) {
                return;
            }
        }
    }

    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    std::string m_bytes;
    std::thread m_thread;
};

// How the tool's standard output is connected in a run.
enum class Stdout
{
    File,       // stdout.txt in the test folder
    Pipe,       // a pipe the test reads
    ClosedPipe, // a pipe whose reader has gone
    DevFull,    // /dev/full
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
        const std::string command =
            env + " " + CliCommand(args, Path("stdout.txt"), Path("stderr.txt"));
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = ReadAll(Path("stdout.txt"));
        r.err = ReadAll(Path("stderr.txt"));
        return r;
    }

    // Runs the tool as its own process with standard output connected as to says and a
    // file size limit of fsize bytes. Standard error is always a pipe, out of the limit's
    // reach. The signals the tool must deal with itself are reset to their defaults.
    Result Spawn(const std::vector<std::string>& args, Stdout to,
                 rlim_t fsize = RLIM_INFINITY) const
    {
        std::vector<std::string> all = {DRAVEK_BINARY_DIR "/cli/dravek-cli"};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        struct rlimit limit = {};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = std::min(fsize, limit.rlim_max);

        int errPipe[2] = {-1, -1};
        int outPipe[2] = {-1, -1};
        int outFd = -1;
        EXPECT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
        switch (to) {
        case Stdout::File:
            outFd =
                ::open(Path("stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            break;
        case Stdout::Pipe:
        case Stdout::ClosedPipe:
            EXPECT_EQ(::pipe2(outPipe, O_CLOEXEC), 0);
            outFd = outPipe[1];
            if (to == Stdout::ClosedPipe) {
                ::close(outPipe[0]);
                outPipe[0] = -1;
            }
            break;
        case Stdout::DevFull:
            outFd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
            break;
        }
        EXPECT_GE(outFd, 0);

        const std::string folder = m_dir.path().toStdString();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // In the test folder, so that a "-" taken for a file name lands there.
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(126);
            }
            std::signal(SIGPIPE, SIG_DFL);
            std::signal(SIGXFSZ, SIG_DFL);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::dup2(outFd, STDOUT_FILENO);
            ::dup2(errPipe[1], STDERR_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(outFd);
        ::close(errPipe[1]);
        Result r;
        std::thread outReader;
        if (outPipe[0] >= 0) {
            outReader = std::thread([&] { r.out = ReadFd(outPipe[0]); });
        }
        r.err = ReadFd(errPipe[0]);
        if (outReader.joinable()) {
            outReader.join();
            ::close(outPipe[0]);
        }
        ::close(errPipe[0]);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // A death by a signal is a failure of its own, never exit status 1.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        if (to == Stdout::File) {
            r.out = ReadAll(Path("stdout.txt"));
        }
        return r;
    }

    // A character device like the one at system, made in the test folder when we may make
    // device nodes: a fault that renamed over it would otherwise replace the system's node.
    // Without that right, nothing can replace the system's node either.
    std::string Device(const std::string& name, const std::string& system) const
    {
        struct stat st = {};
        if (::geteuid() == 0 && ::stat(system.c_str(), &st) == 0 &&
            ::mknod(Path(name).c_str(), S_IFCHR | 0666, st.st_rdev) == 0) {
            const int fd = ::open(Path(name).c_str(), O_WRONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
                return Path(name);
            }
            ::unlink(Path(name).c_str());
        }
        return system;
    }

    // The arguments that make command write its output to target.
    std::vector<std::string> WriteTo(const std::string& command, const std::string& target) const
    {
        if (command == "new") {
            return {"new", target};
        }
        return {command, Path("rich.dvk"), target};
    }

    QStringList Entries() const
    {
        return QDir(m_dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    static inline const char* const kWriters[] = {"render", "svg", "dump", "new", "resave"};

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
    for (const CGraphObj* obj : doc.Stack()) {
        images.push_back(ToQImage(static_cast<const CBitmapObj*>(obj)->GetPictureImage()));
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
        for (const CGraphObj* obj : doc.Stack()) {
            kept += !static_cast<const CBitmapObj*>(obj)->m_picture->IsDecoded();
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

// SVG of pictures kept undecoded embeds each at the size it is drawn, with the pixels a
// render shows there; a decoded picture is still embedded whole.
TEST_F(CliTest, SvgEmbedsKeptPicturesAtTheirDrawnSize)
{
    std::vector<std::vector<BYTE>> pictures;
    for (int i = 0; i < 12; ++i) {
        // 3000 x 3000: the first fits what loading decodes, the second no longer does. The
        // middle row of a 40 x 40 rectangle samples row 1537, inside the band.
        pictures.push_back(bmpfixture::WrapStream(
            bmpfixture::MakeBandRle(3000, 3000, qRgb(20 * i, 250 - 20 * i, 9), 1530, 20)));
    }
    WriteAll(Path("kept.dvk"), PictureDrawing(pictures));
    ASSERT_EQ(Run({"render", Path("kept.dvk"), Path("kept.png")}).code, 0);
    const Result r = Run({"svg", Path("kept.dvk"), Path("kept.svg")});
    ASSERT_EQ(r.code, 0) << r.err;
    const QImage render =
        QImage(QString::fromStdString(Path("kept.png"))).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(render.isNull());

    QFile svg(QString::fromStdString(Path("kept.svg")));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&svg);
    std::vector<QImage> images;
    std::vector<QRect> places;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement ||
            xml.name() != QStringLiteral("image")) {
            continue;
        }
        const QXmlStreamAttributes a = xml.attributes();
        places.emplace_back(a.value("x").toInt(), a.value("y").toInt(), a.value("width").toInt(),
                            a.value("height").toInt());
        const QString href = a.value("http://www.w3.org/1999/xlink", "href").toString();
        ASSERT_TRUE(href.startsWith("data:image/png;base64,"));
        images.push_back(
            QImage::fromData(
                QByteArray::fromBase64(href.mid(int(qstrlen("data:image/png;base64,"))).toLatin1()),
                "PNG")
                .convertToFormat(QImage::Format_RGB32));
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    ASSERT_EQ(images.size(), pictures.size());
    // Painted bottom-up: the last object in the list, the first picture of the file, is
    // decoded while the file loads, and the rest are over the budget.
    size_t whole = 0;
    for (size_t k = 0; k < images.size(); ++k) {
        SCOPED_TRACE(k);
        const size_t i = images.size() - 1 - k;
        EXPECT_EQ(places[k], QRect(int(50 * i), 0, 40, 40));
        if (images[k].size() == QSize(3000, 3000)) {
            ++whole;
            continue;
        }
        ASSERT_EQ(images[k].size(), QSize(40, 40));
        EXPECT_EQ(images[k], render.copy(places[k]));
        EXPECT_EQ(images[k].pixel(20, 20), qRgb(20 * int(i), 250 - 20 * int(i), 9));
    }
    EXPECT_EQ(whole, 1u);
}

// Pictures of every form resave to the bytes they were read from, and a second resave
// writes what the first did: nothing is re-encoded, grown or lost.
TEST_F(CliTest, ResaveWritesBackEveryPictureAsRead)
{
    using namespace bmpfixture;
    auto cut = [](std::vector<BYTE> bmp, size_t keep) {
        bmp.resize(keep);
        return bmp;
    };
    std::vector<BYTE> direct16;
    PutHeaders(direct16, 5, 3, 16, 0, 24);
    for (int i = 0; i < 24; ++i) {
        direct16.push_back(BYTE(37 * i + 1));
    }
    std::vector<BYTE> direct32;
    PutHeaders(direct32, 3, -4, 32, 0, 48); // top-down
    for (int i = 0; i < 48; ++i) {
        direct32.push_back(BYTE(11 * i + 5));
    }
    std::vector<BYTE> rle4;
    PutHeaders(rle4, 6, 2, 4, 2, 12, 2);
    rle4.insert(rle4.end(), {0, 0, 0, 0, 0xFF, 0x80, 0x10, 0});
    rle4.insert(rle4.end(), {6, 0x01, 0, 0, 0, 3, 0x10, 0x10, 0, 1});
    std::vector<BYTE> tagged24 = WrapStream(MakeBmp(MakePattern(24, 6, 5), 24));
    tagged24.push_back(0xEE); // past the stated size
    struct Case
    {
        const char* name;
        std::vector<BYTE> picture;
    };
    const Case cases[] = {
        {"1 bit", WrapStream(MakeBmp(MakePattern(1, 9, 4), 1))},
        {"4 bits", WrapStream(MakeBmp(MakePattern(4, 7, 3), 4))},
        {"8 bits top-down", WrapStream(MakeBmp(MakePattern(8, 13, 7), 8, true))},
        {"16 bits", WrapStream(direct16)},
        {"24 bits with a resolution", WrapStream(MakeBmp(MakePattern(24), 24))}, // 72 dpi
        {"24 bits in our own form", CPicture::SaveToStream(ToImage(MakePattern(24, 5, 4)))},
        {"32 bits top-down", WrapStream(direct32)},
        {"RLE8", WrapStream(MakeBandRle(40, 30, qRgb(9, 8, 7), 5, 6))},
        {"RLE4", WrapStream(rle4)},
        {"cut short", WrapStream(cut(MakeBmp(MakePattern(24, 32, 24), 24), 54 + 2 * 96 + 5))},
        {"bytes past the stated size", tagged24},
        {"bare BMP without the tag", MakeBmp(MakePattern(8, 6, 6), 8)},
        {"a kept picture", WrapStream(MakeBandRle(4000, 4000, qRgb(1, 2, 3), 100, 2))},
        {"another kept picture", WrapStream(MakeBandRle(4000, 4000, qRgb(3, 2, 1), 200, 2))},
    };
    std::vector<std::vector<BYTE>> pictures;
    for (const Case& c : cases) {
        pictures.push_back(c.picture);
    }
    pictures.push_back(cases[1].picture); // shared bytes stay shared
    const std::vector<BYTE> drawing = PictureDrawing(pictures);
    WriteAll(Path("forms.dvk"), drawing);
    {
        CDRAVEKDoc doc;
        CMemFile file(drawing.data(), drawing.size());
        doc.ReadFromFile(&file);
        int kept = 0;
        for (const CGraphObj* pOb : doc.Stack()) {
            const auto* obj = static_cast<const CBitmapObj*>(pOb);
            ASSERT_NE(obj->m_picture, nullptr);
            kept += !obj->m_picture->IsDecoded();
        }
        ASSERT_GT(kept, 0);
    }
    Result r = Run({"resave", Path("forms.dvk"), Path("once.dvk")});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"resave", Path("once.dvk"), Path("twice.dvk")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string once = ReadAll(Path("once.dvk"));
    const std::string input(drawing.begin(), drawing.end());
    EXPECT_EQ(once.size(), input.size());
    EXPECT_TRUE(once == input);
    EXPECT_TRUE(ReadAll(Path("twice.dvk")) == once);
    // Each picture's bytes, in case the whole file differs.
    for (const Case& c : cases) {
        EXPECT_NE(once.find(std::string(c.picture.begin(), c.picture.end())), std::string::npos)
            << c.name;
    }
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
        // A window whose canvas coordinates pass the 32-bit range, composed whole.
        {{"--scroll", "2147483000,-300", "--size", "1000x700"},
         1000,
         700,
         CPoint(2147483000, -300),
         -1},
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

        const CGraphObj* pSelection = nullptr;
        int i = 0;
        for (const CGraphObj* obj : doc.Stack()) {
            if (i++ == c.select) {
                pSelection = obj;
                break;
            }
        }
        QImage expected(c.width, c.height, QImage::Format_RGB32);
        CQImageDC dc(&expected);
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
        {"dump", in, out, out},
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

TEST_F(CliTest, EveryKindOfTargetGetsTheWholeOutput)
{
    const std::string devNull = Device("null", "/dev/null");
    for (const char* command : kWriters) {
        SCOPED_TRACE(command);
        const Result ref = Spawn(WriteTo(command, Path("ref.out")), Stdout::File);
        ASSERT_EQ(ref.code, 0) << ref.err;
        const std::string expected = ReadAll(Path("ref.out"));
        ASSERT_FALSE(expected.empty());

        struct Target
        {
            const char* kind;
            std::function<std::string()> prepare; // the path to write
            Stdout to;
            std::function<std::string(const Result&)> received;
            mode_t type; // what the path is afterwards
        };
        std::unique_ptr<CFifoReader> reader;
        const Target targets[] = {
            {"existing file",
             [&] {
                 WriteAll(Path("old.out"), {'o', 'l', 'd'});
                 return Path("old.out");
             },
             Stdout::File, [&](const Result&) { return ReadAll(Path("old.out")); }, S_IFREG},
            {"standard output to a pipe", [] { return std::string("-"); }, Stdout::Pipe,
             [](const Result& r) { return r.out; }, 0},
            {"standard output to a file", [] { return std::string("-"); }, Stdout::File,
             [](const Result& r) { return r.out; }, 0},
            {"null device", [&] { return devNull; }, Stdout::File,
             [&](const Result&) { return expected; }, S_IFCHR},
            {"FIFO with a reader",
             [&] {
                 ::unlink(Path("fifo").c_str());
                 EXPECT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
                 reader = std::make_unique<CFifoReader>(Path("fifo"));
                 return Path("fifo");
             },
             Stdout::File, [&](const Result&) { return reader->Finish(); }, S_IFIFO},
        };
        for (const Target& t : targets) {
            SCOPED_TRACE(t.kind);
            const std::string path = t.prepare();
            const Result r = Spawn(WriteTo(command, path), t.to);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_TRUE(t.received(r) == expected);
            if (t.type != 0) {
                EXPECT_EQ(TypeOf(path), t.type);
            }
            if (t.to == Stdout::File && path != "-") {
                EXPECT_EQ(r.out, "");
            }
        }
    }
}

TEST_F(CliTest, FailedWritesSayWhyAndKeepTheOldFile)
{
    const std::string devFull = Device("full", "/dev/full");
    const bool root = ::geteuid() == 0;
    WriteAll(Path("old.out"), {'o', 'l', 'd'});
    WriteAll(Path("stdout.txt"), {});
    ASSERT_TRUE(QDir().mkdir(QString::fromStdString(Path("ro"))));
    WriteAll(Path("ro/old.out"), {'o', 'l', 'd'});
    QFile::setPermissions(QString::fromStdString(Path("ro")),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    struct Case
    {
        const char* kind;
        std::string target; // "-" for standard output; dump then takes no output argument
        Stdout to;
        rlim_t fsize;
        std::string message; // the whole stderr line after "dravek-cli: "
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"full device", devFull, Stdout::File, RLIM_INFINITY,
         "cannot write " + devFull + ": No space left on device", false},
        {"standard output to a full device", "-", Stdout::DevFull, RLIM_INFINITY,
         "cannot write standard output: No space left on device", false},
        {"standard output to a closed pipe", "-", Stdout::ClosedPipe, RLIM_INFINITY,
         "cannot write standard output: Broken pipe", false},
        // Every output is larger than the limit; the first write is cut short at it.
        {"size limit over an existing file", Path("old.out"), Stdout::File, 100,
         "cannot write " + Path("old.out") + ": File too large", false},
        {"standard output to a file under a size limit", "-", Stdout::File, 100,
         "cannot write standard output: File too large", false},
        {"read-only folder", Path("ro/old.out"), Stdout::File, RLIM_INFINITY,
         "cannot write " + Path("ro/old.out") + ": access denied", true},
    };
    for (const char* command : kWriters) {
        SCOPED_TRACE(command);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.kind);
            if (c.needsNonRoot && root) {
                continue;
            }
            const QStringList before = Entries();
            std::vector<std::string> args = WriteTo(command, c.target);
            if (c.target == "-" && args[0] == "dump") {
                args.pop_back();
            }
            const Result r = Spawn(args, c.to, c.fsize);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_EQ(r.err, "dravek-cli: " + c.message + "\n");
            EXPECT_EQ(ReadAll(Path("old.out")), "old");
            EXPECT_EQ(ReadAll(Path("ro/old.out")), "old");
            EXPECT_EQ(Entries().join(" ").toStdString(), before.join(" ").toStdString());
            if (c.target != "-") {
                EXPECT_EQ(TypeOf(c.target), mode_t(c.target == devFull ? S_IFCHR : S_IFREG));
            }
        }
    }
    // The help goes to standard output too.
    const Result help = Spawn({"--help"}, Stdout::DevFull);
    EXPECT_EQ(help.code, 1);
    EXPECT_EQ(help.err, "dravek-cli: cannot write standard output: No space left on device\n");
    QFile::setPermissions(QString::fromStdString(Path("ro")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(CliTest, SizeLimitAtTheOutputSize)
{
    // A new drawing is 202 bytes: a limit of exactly that lets it through, one less not.
    struct Case
    {
        rlim_t fsize;
        int code;
    };
    const Case cases[] = {{202, 0}, {201, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fsize);
        WriteAll(Path("t.dvk"), {'o', 'l', 'd'});
        const Result r = Spawn({"new", Path("t.dvk")}, Stdout::File, c.fsize);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(ReadAll(Path("t.dvk")).size(), c.code == 0 ? 202u : 3u);
        EXPECT_EQ(Entries().filter("t.dvk").size(), 1) << Entries().join(" ").toStdString();
    }
}

// An output that is the input file itself, by its own name or through a link, is refused
// before anything is read or written; resave rewrites the drawing in its place instead,
// reading all of it first and replacing the file (same permissions, any link kept) only
// once the new one is complete.
TEST_F(CliTest, OutputThatIsTheInputIsRefusedButResaveRewritesIt)
{
    const std::string rich(m_richBytes.begin(), m_richBytes.end());
    WriteAll(Path("stdout.txt"), {});
    struct Way
    {
        const char* name;
        std::function<std::string(const std::string&)> make; // the output naming input
        bool link;                                           // the output is a symbolic link
    };
    const Way ways[] = {
        {"same path", [](const std::string& in) { return in; }, false},
        {"symbolic link",
         [&](const std::string& in) {
             EXPECT_EQ(::symlink(in.c_str(), Path("sym.out").c_str()), 0);
             return Path("sym.out");
         },
         true},
        {"symbolic link to a symbolic link",
         [&](const std::string& in) {
             EXPECT_EQ(::symlink(in.c_str(), Path("sym1.out").c_str()), 0);
             EXPECT_EQ(::symlink("sym1.out", Path("sym2.out").c_str()), 0);
             return Path("sym2.out");
         },
         true},
        {"hard link",
         [&](const std::string& in) {
             EXPECT_EQ(::link(in.c_str(), Path("hard.out").c_str()), 0);
             return Path("hard.out");
         },
         false},
    };
    const char* const commands[] = {"render", "svg", "dump", "thumbnail", "resave"};
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        for (const Way& way : ways) {
            SCOPED_TRACE(way.name);
            for (const char* name : {"in.dvk", "sym.out", "sym1.out", "sym2.out", "hard.out"}) {
                ::unlink(Path(name).c_str());
            }
            const std::string in = Path("in.dvk");
            WriteAll(in, m_richBytes);
            ASSERT_EQ(::chmod(in.c_str(), 0604), 0);
            struct stat before = {};
            ASSERT_EQ(::stat(in.c_str(), &before), 0);
            const std::string out = way.make(in);
            const QStringList entries = Entries();

            const Result r = Spawn({command, in, out}, Stdout::File);
            struct stat after = {};
            ASSERT_EQ(::stat(out.c_str(), &after), 0);
            struct stat outLink = {};
            ASSERT_EQ(::lstat(out.c_str(), &outLink), 0);
            EXPECT_EQ(S_ISLNK(outLink.st_mode), way.link);
            EXPECT_EQ(ReadAll(in), rich);
            EXPECT_EQ(ReadAll(out), rich);
            EXPECT_EQ(Entries().join(" ").toStdString(), entries.join(" ").toStdString());
            if (std::string(command) == "resave") {
                EXPECT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_NE(after.st_ino, before.st_ino) << "a new file in the old one's place";
                EXPECT_EQ(after.st_mode & 07777, 0604u);
            } else {
                EXPECT_EQ(r.code, 1);
                EXPECT_EQ(r.err, "dravek-cli: cannot write " + out + ": the output is the input\n");
                EXPECT_EQ(after.st_ino, before.st_ino);
            }
        }
    }
    // Standard output that is the input file: the run's own stdout.txt given as the input.
    const Result r = Spawn({"dump", Path("stdout.txt")}, Stdout::File);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "dravek-cli: cannot write standard output: the output is the input\n");
    EXPECT_EQ(r.out, "");
}

// An empty output name, and a symbolic link that leads back to itself, are each one line
// naming the output: nothing is created, and the links stay as they were.
TEST_F(CliTest, EmptyNamesAndLinkLoopsAreReportedNotReplaced)
{
    ASSERT_EQ(::symlink("loop2", Path("loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", Path("loop2").c_str()), 0);
    ASSERT_EQ(::symlink("self", Path("self").c_str()), 0);
    WriteAll(Path("stdout.txt"), {});
    struct Case
    {
        std::string target;
        std::string message;
    };
    const Case cases[] = {
        {"", "cannot write \"\": the name is empty"},
        {Path("loop1"), "cannot write " + Path("loop1") + ": " + std::strerror(ELOOP)},
        {Path("self"), "cannot write " + Path("self") + ": " + std::strerror(ELOOP)},
    };
    std::vector<std::string> commands(std::begin(kWriters), std::end(kWriters));
    commands.push_back("thumbnail");
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.target);
            const QStringList before = Entries();
            const Result r = Spawn(WriteTo(command, c.target), Stdout::File);
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "dravek-cli: " + c.message + "\n");
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(Entries().join(" ").toStdString(), before.join(" ").toStdString());
            for (const char* link : {"loop1", "loop2", "self"}) {
                EXPECT_EQ(TypeOf(Path(link)), mode_t(0)) << link << " still loops";
                struct stat st = {};
                EXPECT_EQ(::lstat(Path(link).c_str(), &st), 0);
                EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
            }
        }
    }
}

// AddressSanitizer and ThreadSanitizer reserve terabytes of address space up front, so
// a process limit on it cannot be used under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitUsable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kAddressSpaceLimitUsable = false;
#else
constexpr bool kAddressSpaceLimitUsable = true;
#endif
#else
constexpr bool kAddressSpaceLimitUsable = true;
#endif

// With its address space limited, the tool runs out of memory wherever the limit falls:
// loading, composing on several threads, encoding, writing. Every run either succeeds or
// says so in one line and exits 1; none ends by a signal.
TEST_F(CliTest, OutOfMemoryIsOneLineAndExitOne)
{
    if (!kAddressSpaceLimitUsable) {
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit allows";
    }
    CDRAVEKDoc doc;
    CDrawingGenerator(7).Fill(doc, 20000);
    WriteAll(Path("many.dvk"), rich::Save(doc));
    const std::string in = Path("many.dvk");
    const auto limited = [&](long long kb, const std::vector<std::string>& args) {
        return Run(args, "ulimit -v " + std::to_string(kb) + ";");
    };
    // The least address space a small render needs, to the megabyte: the tool's libraries,
    // the drawing and its index.
    long long lo = 0;
    long long hi = 4 * 1024 * 1024;
    ASSERT_EQ(limited(hi, {"render", in, Path("small.png"), "--size", "64x64"}).code, 0);
    while (hi - lo > 1024) {
        const long long mid = (lo + hi) / 2;
        (limited(mid, {"render", in, Path("small.png"), "--size", "64x64"}).code == 0 ? hi : lo) =
            mid;
    }
    // From there up, until a render of 4000 x 4000 (64 MB for the image alone) fits.
    const std::string renderFailed = "dravek-cli: cannot render " + in + ": out of memory\n";
    int renderFailures = 0;
    int successes = 0;
    for (long long kb = hi; kb < hi + 400 * 1024 && successes < 2; kb += 12 * 1024) {
        SCOPED_TRACE("limit " + std::to_string(kb) + " KB");
        const Result r = limited(kb, {"render", in, Path("big.png"), "--size", "4000x4000"});
        if (r.code == 0) {
            ++successes;
            EXPECT_EQ(QImage(QString::fromStdString(Path("big.png"))).size(), QSize(4000, 4000));
            continue;
        }
        EXPECT_EQ(r.code, 1);
        if (r.err != renderFailed) {
            EXPECT_EQ(r.err, "dravek-cli: cannot read " + in + ": out of memory\n");
        }
        renderFailures += r.err == renderFailed;
        EXPECT_FALSE(Exists(Path("big.png")));
    }
    EXPECT_GT(renderFailures, 0);
    EXPECT_GT(successes, 0);
    // The other commands that make an image or a text of the drawing say the same. A text
    // goes out in pieces as it is made, so just above what loading needs it may well fit.
    const struct
    {
        std::vector<std::string> args;
        std::string said;
        bool mustFail; // the output alone takes more than is left
    } others[] = {
        {{"thumbnail", "-s", "900", in, Path("t.png")}, "cannot render " + in, true},
        {{"svg", in, Path("s.svg")}, "cannot export " + in, false},
        {{"dump", in, Path("d.json")}, "cannot dump " + in, false},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.args[0]);
        // Just above what loading needs; the output takes more than is left.
        bool failed = false;
        for (long long kb = hi; kb < hi + 64 * 1024 && !failed; kb += 1024) {
            const Result r = limited(kb, c.args);
            EXPECT_TRUE(r.code == 0 || r.code == 1) << r.code;
            if (r.code == 1 && r.err.find("cannot read") == std::string::npos) {
                EXPECT_EQ(r.err, "dravek-cli: " + c.said + ": out of memory\n");
                failed = true;
            }
        }
        EXPECT_TRUE(failed || !c.mustFail);
    }
}

} // namespace

namespace {
// Runs a line of bash in folder (for process substitution), with the tool as $T; the
// tool's standard output and error land in the result.
Result RunBash(const std::string& folder, const std::string& line)
{
    const std::string out = folder + "/bash-out.txt";
    const std::string err = folder + "/bash-err.txt";
    const std::string command = "cd " + Quote(folder) +
                                " && T=" + Quote(DRAVEK_BINARY_DIR "/cli/dravek-cli") +
                                " bash -c " + Quote(line) + " >" + Quote(out) + " 2>" + Quote(err);
    const int status = std::system(command.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadAll(out);
    r.err = ReadAll(err);
    return r;
}
} // namespace

// Every command that reads a drawing reads it from a pipe, a FIFO, a process
// substitution (/dev/fd/N) or standard input ("-") exactly as from the file; an empty
// stream is an empty drawing, as an empty file is.
TEST_F(CliTest, DrawingsAreReadFromStreamsAsFromFiles)
{
    WriteAll(Path("empty.dvk"), {});
    ASSERT_EQ(::mkfifo(Path("in.fifo").c_str(), 0600), 0);
    struct Source
    {
        const char* kind;
        std::string line; // IN stands for the drawing file, ARG for the input argument
        std::string arg;
    };
    const Source sources[] = {
        {"pipe to -", "cat IN | $T ARGS", "-"},
        {"file redirected to -", "$T ARGS < IN", "-"},
        {"pipe as /dev/stdin", "cat IN | $T ARGS", "/dev/stdin"},
        {"process substitution", "$T ARGS", "<(cat IN)"},
        {"FIFO", "{ cat IN > in.fifo & } ; $T ARGS", "in.fifo"},
    };
    const char* const readers[] = {"render", "dump", "svg", "thumbnail", "resave"};
    for (const char* drawing : {"rich.dvk", "empty.dvk"}) {
        for (const char* command : readers) {
            SCOPED_TRACE(std::string(command) + " " + drawing);
            const Result ref = Run({command, Path(drawing), Path("ref.out")});
            ASSERT_EQ(ref.code, 0) << ref.err;
            const std::string expected = ReadAll(Path("ref.out"));
            ASSERT_FALSE(expected.empty());
            for (const Source& s : sources) {
                SCOPED_TRACE(s.kind);
                ::unlink(Path("got.out").c_str());
                std::string line = s.line;
                line.replace(line.find("ARGS"), 4, std::string(command) + " " + s.arg + " got.out");
                line.replace(line.find("IN"), 2, drawing);
                const Result r = RunBash(m_dir.path().toStdString(), line);
                EXPECT_EQ(r.code, 0) << r.err;
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(ReadAll(Path("got.out")) == expected);
            }
        }
    }
    // A writer that is still waiting for the FIFO to be opened would hang on.
    ::close(::open(Path("in.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

TEST_F(CliTest, DamagedStreamsFailWithOneLine)
{
    ASSERT_EQ(::mkfifo(Path("in.fifo").c_str(), 0600), 0);
    const std::string cut(m_richBytes.begin(), m_richBytes.begin() + 100);
    WriteAll(Path("cut.dvk"), std::vector<BYTE>(cut.begin(), cut.end()));
    struct Case
    {
        std::string line;
        std::string message; // the whole of standard error
    };
    const Case cases[] = {
        {"cat cut.dvk | $T render - out.png",
         "dravek-cli: cannot read standard input: unexpected file format\n"},
        {"cat bad.dvk | $T dump -", "dravek-cli: cannot read standard input: unexpected file "
                                    "format\n"},
        {"{ cat cut.dvk > in.fifo & } ; $T resave in.fifo out.png",
         "dravek-cli: cannot read in.fifo: unexpected file format\n"},
        {"$T svg <(cat bad.dvk) out.png", ""}, // named /dev/fd/N
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result r = RunBash(m_dir.path().toStdString(), c.line);
        EXPECT_EQ(r.code, 1);
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, c.message);
        } else {
            EXPECT_EQ(r.err.rfind("dravek-cli: cannot read /dev/fd/", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(": unexpected file format\n"), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        }
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(Exists(Path("out.png")));
    }
    ::close(::open(Path("in.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}
