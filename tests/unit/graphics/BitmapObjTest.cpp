/*
 * Checks a picture-bearing rectangle object from four sides: how it draws, how it is dragged, what
 * it reads and writes in an archive, and how it takes a picture from a file. Objects are rendered
 * into a small image, or sent through an in-memory archive, and the result is compared with pixels
 * from Qt's own BMP reader or with records built by hand. The drawing tests share one rule: the
 * fill stops one column and row short, so the comparisons either use a white background or leave
 * that edge out. Tests share no state, since the fixture is rebuilt for each.
 */
#include "BitmapObj.h"
#include "Archive.h"
#include "ArchiveException.h"
#include "BmpFixture.h"
#include "BuiltInPictureBytes.h"
#include "DC.h"
#include "MemFile.h"
#include "Picture.h"
#include "QtImages.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

using namespace bmpfixture;

namespace {
// The three channels differ and none is 0 or 255, so a pixel left alone can be told from white or
// black, and an AND with it leaves a recognisable mark.
constexpr QRgb kBackground = 0xFF8040C0u;

QImage Render(const CGraphObj& obj, BOOL selected = FALSE, int w = 120, int h = 120,
              QRgb background = kBackground)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(background);
    {
        // The context lives in its own block so that it is gone before the image is returned and
        // read.
        CQImageDC dc(&image);
        obj.Draw(&dc, selected);
    }
    return image;
}

// Bytes that cannot be read give a null image, which the fixture's SetUp turns into a failure
// before any pixel is compared.
QImage ResourceImage()
{
    // Read by the toolkit's own BMP reader, apart from ours.
    return QImage::fromData(kBuiltInPictureBytes, int(kBuiltInPictureSize), "BMP")
        .convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(QRgb c)
{
    // Images carry an alpha byte and masks do not, so both sides of a comparison go through here:
    // 0xFF8040C0 becomes 0x8040C0.
    return c & 0xFFFFFFu;
}

// COLORREF 0x00BBGGRR as a QRgb mask.
QRgb ColorMask(COLORREF c)
{
    // qRgb puts 0xFF in the alpha byte, which has to go before the value serves as a mask.
    // RGB(255, 0, 0) is 0x0000FF as a COLORREF and comes out as 0xFF0000.
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)) & 0xFFFFFFu;
}

// Serialize is called directly, without WriteObject, so the result starts at the colour with no
// class information before it. The same layout comes from Record, which lets the two be compared
// byte for byte.
std::vector<BYTE> Store(CBitmapObj& obj)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        obj.Serialize(ar);
        // Closed before the file's data is taken, so that nothing the archive still holds back is
        // missing from the result.
        ar.Close();
    }
    return file.GetData();
}

// The bytes of a record: base, rectangle, then N and the picture bytes as given.
std::vector<BYTE> Record(COLORREF color, const CPoint& origin, const CRect& rect,
                         const std::vector<BYTE>& picture, DWORD count)
{
    // The fields land at fixed offsets: colour at 0, a zero at 4, origin at 8, rectangle at 16,
    // count at 32 and picture bytes from 36. Tests that take a stored record apart rely on the
    // last two. The count is a separate argument so that it can disagree with the bytes that
    // follow.
    std::vector<BYTE> out;
    PutLE(out, color, 4);
    PutLE(out, 0, 4);
    PutLE(out, std::uint32_t(origin.x), 4);
    PutLE(out, std::uint32_t(origin.y), 4);
    for (LONG v : {rect.left, rect.top, rect.right, rect.bottom}) {
        PutLE(out, std::uint32_t(v), 4);
    }
    PutLE(out, count, 4);
    out.insert(out.end(), picture.begin(), picture.end());
    return out;
}

// The honest form, whose count is the size of the picture. An empty picture gives a count of 0 and
// a record of 36 bytes.
std::vector<BYTE> Record(COLORREF color, const CPoint& origin, const CRect& rect,
                         const std::vector<BYTE>& picture)
{
    return Record(color, origin, rect, picture, DWORD(picture.size()));
}

// Follows a record in the same archive. Its four bytes all differ, so a load that stops one byte
// early or late reads back another value or runs out of data.
constexpr DWORD kSentinel = 0x5EA1ED01;

std::vector<BYTE> WithSentinel(std::vector<BYTE> bytes)
{
    PutLE(bytes, kSentinel, 4);
    return bytes;
}

// Loads over whatever obj already holds, so a used object can be passed to see its old picture
// replaced. An exception from Serialize goes on to the caller. With pNext, the value after the
// record is read from the same archive, which shows where the load stopped.
void LoadInto(CBitmapObj& obj, const std::vector<BYTE>& bytes, DWORD* pNext = nullptr)
{
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    obj.Serialize(ar);
    if (pNext != nullptr) {
        ar >> *pNext;
    }
}

// Each test gets its own temporary directory, removed with the fixture, so files of the same name
// in different tests never meet.
class BitmapObjTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so tests can use the directory and
    // the reference picture without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_resource = ResourceImage();
        ASSERT_FALSE(m_resource.isNull());
    }

    std::string WriteFixture(const char* name, const std::vector<BYTE>& bytes)
    {
        const std::string path = m_dir.filePath(name).toStdString();
        WriteFile(path, bytes);
        return path;
    }

    QTemporaryDir m_dir;
    // The built-in picture as Qt reads it, the reference for what objects should show.
    QImage m_resource;
};
} // namespace

TEST_F(BitmapObjTest, BuiltInPictureIsOur32By32SixteenColourBmp)
{
    const QByteArray bytes(reinterpret_cast<const char*>(kBuiltInPictureBytes),
                           qsizetype(kBuiltInPictureSize));
    // A BMP starts with a 14-byte file header and a 40-byte info header. Stopping here on shorter
    // data keeps the reads below, up to offset 29, inside the array.
    ASSERT_GE(bytes.size(), 54);
    // Reads a little-endian 16-bit value. The cast to BYTE comes first because a signed char of
    // 0x80 or more would spread its sign over the upper bits. Width and height are four bytes
    // wide, but the low two are enough for 32.
    auto word = [&bytes](int at) { return int(BYTE(bytes[at])) | int(BYTE(bytes[at + 1])) << 8; };
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(word(18), 32); // width
    EXPECT_EQ(word(22), 32); // height
    EXPECT_EQ(word(28), 4);  // bits per pixel

    std::set<QRgb> colours;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            colours.insert(Rgb(m_resource.pixel(x, y)));
        }
    }
    EXPECT_GE(colours.size(), 3u); // a picture, not a blank square
    // Four bits per pixel can name no more than 16 palette entries.
    EXPECT_LE(colours.size(), 16u);
}

TEST_F(BitmapObjTest, NewObjectIsAWhiteRectangleWithoutPicture)
{
    CBitmapObj obj;
    EXPECT_EQ(obj.m_rect, CRect(20, 20, 120, 120));
    EXPECT_EQ(obj.m_color, COLORREF(0xFFFFFF));
    EXPECT_EQ(obj.GetDecodedImage(), nullptr);
    EXPECT_EQ(obj.m_picture, nullptr);
    EXPECT_TRUE(obj.GetPictureImage().isNull());
    CSize size(7, 7);
    EXPECT_FALSE(obj.GetPictureSize(size));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CRectObj)));
    EXPECT_TRUE(obj.IsKindOf(RUNTIME_CLASS(CBitmapObj)));
    // Registered before the lookup, which goes by name and not by type. The 10 is the length of
    // "CBitmapObj".
    CGraphObj::RegisterKinds();
    EXPECT_EQ(CRuntimeClass::FromName("CBitmapObj", 10), RUNTIME_CLASS(CBitmapObj));
}

TEST_F(BitmapObjTest, DefaultPictureSizesTheRectangleAndDrawsUnchanged)
{
    CBitmapObj obj;
    obj.m_origin = CPoint(10, 20);
    obj.LoadDefaultPicture();
    EXPECT_EQ(obj.m_rect, CRect(0, 0, 32, 32));
    EXPECT_EQ(obj.m_origin, CPoint(10, 20));
    EXPECT_EQ(obj.m_color, COLORREF(0xFFFFFF));
    ASSERT_NE(obj.GetDecodedImage(), nullptr);
    // The built-in picture has no bytes of its own and is shared by every object showing it.
    EXPECT_EQ(obj.m_picture->GetSourceStream(), nullptr);
    CBitmapObj other;
    other.LoadDefaultPicture();
    EXPECT_EQ(other.m_picture, obj.m_picture);
    CSize size;
    ASSERT_TRUE(obj.GetPictureSize(size));
    EXPECT_EQ(size, CSize(32, 32));
    ASSERT_FALSE(obj.GetPictureImage().isNull());
    EXPECT_TRUE(SameRgb(obj.GetPictureImage(), m_resource));
    // Our decoder's reading of the resource is Qt's, to the last bit of every pixel, so the
    // bytes it stores are what they always were.
    const QImage qtRead = ToQImage(m_resource); // Qt's reading, as RGB32
    ASSERT_EQ(obj.GetDecodedImage()->format(), raster::Image::Format_RGB32);
    // Row by row, since the two images may have different strides. Each row is 32 pixels of 4
    // bytes, so 128 bytes are compared, alpha included.
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(std::memcmp(obj.GetDecodedImage()->constScanLine(y), qtRead.constScanLine(y),
                              32 * sizeof(QRgb)),
                  0)
            << y;
    }
    EXPECT_EQ(CPicture::SaveToStream(ToImage(*obj.GetDecodedImage())),
              CPicture::SaveToStream(ToImage(qtRead)));

    // On the white canvas the whole picture shows as it is, its last column and row too.
    const QImage drawn = ToQImage(Render(obj, FALSE, 60, 60, 0xFFFFFFFFu));
    EXPECT_TRUE(SameRgb(drawn.copy(10, 20, 32, 32), m_resource));
    // The picture covers x 10 to 41 and y 20 to 51. These two points lie just outside it, one to
    // the left and one past the bottom-right corner.
    EXPECT_EQ(Rgb(drawn.pixel(9, 20)), 0xFFFFFFu);
    EXPECT_EQ(Rgb(drawn.pixel(42, 52)), 0xFFFFFFu);
}

TEST_F(BitmapObjTest, ColourTintsThePictureByAnd)
{
    // Pure channels keep or clear whole bytes. The last colour has mixed bits, which tells an AND
    // from a multiplication: a pixel of 0xC0C0C0 under it becomes 0x00C000, while scaling would
    // leave something in every channel.
    const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 0), RGB(0, 255, 255),
                                RGB(0x0F, 0xF0, 0x3C)};
    for (COLORREF colour : colours) {
        SCOPED_TRACE(testing::Message() << std::hex << colour);
        CBitmapObj obj;
        obj.LoadDefaultPicture();
        obj.m_color = colour;
        const QImage drawn = ToQImage(Render(obj));
        const QRgb mask = ColorMask(colour);
        // The fill without an outline leaves out the last column and row, where the
        // picture is combined with what lay beneath instead.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                // The rectangle is 32 wide, but its fill reaches only 0 to 30. At x = 31 the
                // picture is therefore ANDed with kBackground, whatever the object's colour.
                const QRgb under = (x < 31 && y < 31) ? mask : Rgb(kBackground);
                ASSERT_EQ(Rgb(drawn.pixel(x, y)), Rgb(m_resource.pixel(x, y)) & under)
                    << x << "," << y;
            }
        }
        // A literal mask for red, so that this case does not depend on ColorMask having the
        // channel order right.
        if (colour == RGB(255, 0, 0)) {
            EXPECT_EQ(Rgb(drawn.pixel(5, 5)), Rgb(m_resource.pixel(5, 5)) & 0xFF0000u);
        }
    }
}

TEST_F(BitmapObjTest, HandleDragScalesThePictureAndBodyDragMovesIt)
{
    CBitmapObj obj;
    obj.LoadDefaultPicture();
    ASSERT_TRUE(obj.BeginDrag(CPoint(32, 32), TRUE)); // bottom-right handle
    EXPECT_EQ(obj.m_dragMode, 5);
    // Moving the corner from (32, 32) to (64, 96) doubles the width and triples the height, and
    // the top-left corner stays at (0, 0).
    ASSERT_TRUE(obj.EndDrag(CPoint(64, 96), TRUE, nullptr));
    EXPECT_EQ(obj.m_rect, CRect(0, 0, 64, 96));
    EXPECT_EQ(ToQImage(obj.GetPictureImage()).size(), QSize(32, 32)); // the picture itself stays

    const QImage scaled = ToQImage(Render(obj));
    // Stops one short of 64 and 96 to leave out the edge that the fill does not reach. Each
    // picture pixel becomes a block 2 wide and 3 high, so drawn pixel (5, 7) comes from picture
    // pixel (2, 2).
    for (int y = 0; y < 95; ++y) {
        for (int x = 0; x < 63; ++x) {
            ASSERT_EQ(Rgb(scaled.pixel(x, y)), Rgb(m_resource.pixel(x / 2, y / 3)))
                << x << "," << y;
        }
    }

    CBitmapObj moved;
    moved.LoadDefaultPicture();
    // Well inside the rectangle, away from its handles. The drag of (20, 35) goes into the origin,
    // and the rectangle, which is relative to it, keeps its numbers.
    ASSERT_TRUE(moved.BeginDrag(CPoint(10, 10), TRUE));
    EXPECT_EQ(moved.m_dragMode, 9);
    ASSERT_TRUE(moved.EndDrag(CPoint(30, 45), TRUE, nullptr));
    EXPECT_EQ(moved.m_origin, CPoint(20, 35));
    EXPECT_EQ(moved.m_rect, CRect(0, 0, 32, 32));
    // 31 and not 32, because the last column and row are mixed with the background colour here.
    EXPECT_TRUE(SameRgb(Render(moved).copy(20, 35, 31, 31), m_resource.copy(0, 0, 31, 31)));
}

TEST_F(BitmapObjTest, SelectedObjectDrawsHandlesOverThePicture)
{
    CBitmapObj obj;
    obj.m_origin = CPoint(20, 20);
    obj.LoadDefaultPicture();
    const QImage plain = ToQImage(Render(obj, FALSE));
    const QImage selected = ToQImage(Render(obj, TRUE));
    // The top-left handle's outline runs from (17, 17) to (22, 22).
    EXPECT_EQ(Rgb(plain.pixel(17, 17)), Rgb(kBackground));
    EXPECT_EQ(Rgb(selected.pixel(17, 17)), 0u);
    // A point inside the picture and clear of that handle must not change with the selection.
    EXPECT_EQ(Rgb(selected.pixel(30, 30)), Rgb(plain.pixel(30, 30)));
}

TEST_F(BitmapObjTest, StoredRecordCarriesTaggedBmpAndLoadsBackTheSame)
{
    CBitmapObj obj;
    obj.m_origin = CPoint(5, 7);
    obj.m_reserved = 0xA5A5A5A5;
    obj.LoadDefaultPicture();
    obj.m_color = RGB(0, 255, 255);
    // Set after the picture is loaded, since LoadDefaultPicture sizes the rectangle to the picture
    // and would undo it.
    obj.m_rect = CRect(0, 0, 64, 40); // stretched, unlike the picture

    const std::vector<BYTE> bytes = Store(obj);
    // Fixed fields, the 8 bytes before the picture and the BMP headers. With less than this the
    // reads at 32 to 45 would leave the vector.
    ASSERT_GE(bytes.size(), 36u + 8u + 54u);
    const DWORD n =
        DWORD(bytes[32]) | DWORD(bytes[33]) << 8 | DWORD(bytes[34]) << 16 | DWORD(bytes[35]) << 24;
    ASSERT_EQ(bytes.size(), 36u + n);
    const std::vector<BYTE> head(bytes.begin() + 36, bytes.begin() + 46);
    // Four fixed tag bytes, then the little-endian size of what follows them, then the BMP itself.
    // The size is n - 8 = 3126, or 0x0C36, so its upper two bytes are 0.
    const std::vector<BYTE> expectedHead = {
        0x6C, 0x74, 0x00, 0x00, BYTE((n - 8) & 0xFF), BYTE(((n - 8) >> 8) & 0xFF), 0, 0, 'B', 'M'};
    EXPECT_EQ(head, expectedHead);
    // 32 pixels of 3 bytes make 96, already a multiple of 4, so the rows have no padding and n is
    // 3134.
    EXPECT_EQ(n, 8u + 54u + 32u * 96u); // 24-bit rows of 96 bytes

    CBitmapObj loaded;
    DWORD next = 0;
    LoadInto(loaded, WithSentinel(bytes), &next);
    EXPECT_EQ(next, kSentinel);
    EXPECT_EQ(loaded.m_origin, CPoint(5, 7));
    EXPECT_EQ(loaded.m_rect, CRect(0, 0, 64, 40)); // loading does not size to the picture
    EXPECT_EQ(loaded.m_color, RGB(0, 255, 255));
    EXPECT_EQ(loaded.m_reserved, 0xA5A5A5A5u);
    EXPECT_NE(loaded.m_picture, nullptr); // picture-held
    EXPECT_EQ(loaded.m_dragMode, 0);
    EXPECT_EQ(Render(loaded), Render(obj));
    // The loaded picture came from bytes and the first from the built-in resource, yet storing
    // either must give the same record.
    EXPECT_EQ(Store(loaded), bytes);
}

TEST_F(BitmapObjTest, ArchiveCreatesPictureObjectsByName)
{
    CBitmapObj obj;
    obj.LoadDefaultPicture();
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&obj);
        ar.Close();
    }
    // Writing left the position at the end, so reading has to start over from the beginning.
    file.Seek(0, CFile::begin);
    CGraphObj::RegisterKinds();
    CArchive ar(&file, CArchive::load);
    // The caller asks for the base class and gets the derived one that was written. The unique_ptr
    // takes ownership of the new object.
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CRectObj)));
    ASSERT_NE(read, nullptr);
    ASSERT_TRUE(read->IsKindOf(RUNTIME_CLASS(CBitmapObj)));
    const auto& loaded = static_cast<const CBitmapObj&>(*read);
    EXPECT_EQ(loaded.m_rect, CRect(0, 0, 32, 32));
    EXPECT_EQ(Render(loaded), Render(obj));
}

TEST_F(BitmapObjTest, RecordWithBareBmpLoads)
{
    const QImage pattern = ToQImage(MakePattern(8));
    CBitmapObj obj;
    // The picture bytes start at the BMP itself, without the 8 bytes that Store puts before one.
    LoadInto(obj,
             Record(RGB(255, 255, 255), CPoint(3, 4), CRect(0, 0, 26, 14), MakeBmp(pattern, 8)));
    ASSERT_FALSE(obj.GetPictureImage().isNull());
    EXPECT_TRUE(SameRgb(obj.GetPictureImage(), pattern));
    EXPECT_EQ(obj.m_rect, CRect(0, 0, 26, 14));
    const QImage drawn = ToQImage(Render(obj));
    // The rectangle shows the pattern at two drawn pixels for each of its own, so pattern pixel
    // (5, 3) starts at (13, 10) once the origin (3, 4) is added.
    EXPECT_EQ(Rgb(drawn.pixel(3 + 2 * 5, 4 + 2 * 3)), Rgb(pattern.pixel(5, 3)));
}

TEST_F(BitmapObjTest, RecordWithoutUsablePictureLoadsAsPlainRectangle)
{
    std::vector<BYTE> overstated = WrapStream(MakeBmp(MakePattern(4), 4));
    overstated[4] = BYTE(overstated[4] + 1); // states one byte more than follows
    struct Case
    {
        const char* name;
        std::vector<BYTE> picture;
    };
    const Case cases[] = {
        {"no bytes", {}},
        {"not an image", {'g', 'a', 'r', 'b', 'a', 'g', 'e'}},
        {"tagged size beyond the bytes", overstated},
        {"tagged PNG-like bytes", WrapStream({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})},
    };
    const COLORREF colour = RGB(0x30, 0x60, 0x90);
    const CRect rect(0, 0, 50, 30);
    CRectObj plain;
    plain.m_origin = CPoint(10, 10);
    plain.m_rect = rect;
    plain.m_color = colour;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading over an object that already shows a picture must drop the old one, not keep it
        // because the new bytes are useless.
        for (bool hadPicture : {false, true}) {
            CBitmapObj obj;
            if (hadPicture) {
                obj.LoadDefaultPicture();
            }
            DWORD next = 0;
            LoadInto(obj, WithSentinel(Record(colour, CPoint(10, 10), rect, c.picture)), &next);
            // The stated number of bytes is consumed even when they do not decode, so the next
            // record is found where it should be.
            EXPECT_EQ(next, kSentinel);
            EXPECT_EQ(obj.GetDecodedImage(), nullptr);
            EXPECT_EQ(obj.m_picture, nullptr);
            EXPECT_TRUE(obj.GetPictureImage().isNull());
            EXPECT_EQ(obj.m_rect, rect);
            // Drawn selected, so the handles are compared with the plain rectangle's as well as
            // the fill.
            EXPECT_EQ(Render(obj, TRUE), Render(plain, TRUE));
            // Without a picture it stores an empty count, so the records after it stay readable.
            const std::vector<BYTE> stored = Store(obj);
            // The bytes that did not decode are not kept: the seven of "garbage" come back as a
            // count of 0 with nothing after it.
            EXPECT_EQ(stored, Record(colour, CPoint(10, 10), rect, {}));
        }
    }
}

TEST_F(BitmapObjTest, CountBeyondTheDataIsADamagedFile)
{
    const std::vector<BYTE> picture = WrapStream(MakeBmp(MakePattern(1), 1));
    // Nearly 4 GB would be allocated if the count were trusted.
    for (DWORD count : {DWORD(0xFFFFFFF0u), DWORD(picture.size() + 1)}) {
        SCOPED_TRACE(count);
        CBitmapObj obj;
        obj.LoadDefaultPicture();
        // No sentinel is added here, since its bytes would make up for the one that is missing.
        const std::vector<BYTE> bytes = Record(0, CPoint(), CRect(), picture, count);
        try {
            LoadInto(obj, bytes);
            ADD_FAILURE() << "no exception";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
        }
    }
}

TEST_F(BitmapObjTest, LoadPictureFileSizesToTheFileAtTheSameOrigin)
{
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE(bpp);
        // At 21 pixels a row needs padding at every depth: 3 bytes grow to 4, 11 to 12, 21 to 24
        // and 63 to 64. A reader that ignores the padding would slant the picture.
        const QImage pattern = ToQImage(MakePattern(bpp, 21, 9));
        const std::string path =
            WriteFixture(("fixture" + std::to_string(bpp) + ".bmp").c_str(), MakeBmp(pattern, bpp));
        CBitmapObj obj;
        // An earlier picture and a rectangle of another size, so that both have to be replaced by
        // the load.
        obj.LoadDefaultPicture();
        obj.m_origin = CPoint(50, 60);
        obj.m_rect = CRect(0, 0, 200, 100);
        ASSERT_TRUE(obj.LoadPictureFile(path.c_str()));
        EXPECT_EQ(obj.m_rect, CRect(0, 0, 21, 9));
        EXPECT_EQ(obj.m_origin, CPoint(50, 60));
        EXPECT_NE(obj.m_picture, nullptr); // picture-held
        ASSERT_FALSE(obj.GetPictureImage().isNull());
        EXPECT_TRUE(SameRgb(obj.GetPictureImage(), pattern));
        // One column and one row less than the 21 by 9 picture, leaving out the edge mixed with
        // the background.
        EXPECT_TRUE(
            SameRgb(Render(obj, FALSE, 100, 100).copy(50, 60, 20, 8), pattern.copy(0, 0, 20, 8)));
    }
}

// A .bmp file's bytes are what the object then stores, tagged as a drawing carries them
// (files of other formats are the editor's: gui_PictureFileTest).
TEST_F(BitmapObjTest, PictureFromAFileStoresThatFile)
{
    const QImage pattern = ToQImage(MakePattern(8, 7, 5));
    struct Case
    {
        const char* name;
        std::vector<BYTE> file;
    };
    // Encoding the picture anew as 24-bit would lose the first file's palette form, and writing
    // rows bottom-up would lose the second's order. Either would show in the stored bytes.
    const Case cases[] = {
        {"8 bits", MakeBmp(pattern, 8)},
        {"24 bits top-down", MakeBmp(pattern, 24, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteFixture("picture.bmp", c.file);
        CBitmapObj obj;
        ASSERT_TRUE(obj.LoadPictureFile(path.c_str()));
        Render(obj); // drawing it changes nothing stored
        const std::vector<BYTE> stored = Store(obj);
        // The picture bytes follow the 36 bytes of fixed fields and count.
        const std::vector<BYTE> picture(stored.begin() + 36, stored.end());
        EXPECT_EQ(picture, WrapStream(c.file));
    }
}

// Asking the user is the view's: without a path nothing is asked and nothing changes.
TEST_F(BitmapObjTest, LoadPictureFileWithoutAPathChangesNothing)
{
    CBitmapObj obj;
    obj.LoadDefaultPicture();
    obj.m_rect = CRect(0, 0, 90, 70);
    // Compares identity, not looks: an equal picture loaded again would fail. Holding a share also
    // keeps the old picture alive, so a new one cannot turn up at the same address.
    const std::shared_ptr<const CPicture> before = obj.m_picture;
    EXPECT_FALSE(obj.LoadPictureFile(nullptr));
    EXPECT_EQ(obj.m_picture, before);
    EXPECT_EQ(obj.m_rect, CRect(0, 0, 90, 70));
}

TEST_F(BitmapObjTest, FileThatDoesNotDecodeKeepsThePicture)
{
    const std::string text = WriteFixture("notes.bmp", {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm'});
    // Its header declares ten thousand million pixels, so it has to be refused and not allocated.
    const std::string huge = WriteFixture("huge.bmp", MakeDeclaredBmp(100000, 100000));
    const std::string held = WriteFixture("held.bmp", MakeBmp(MakePattern(24), 24));
    const std::string missing = m_dir.filePath("missing.bmp").toStdString();

    for (bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "picture-held" : "built-in");
        CBitmapObj obj;
        obj.LoadDefaultPicture();
        if (fromFile) {
            ASSERT_TRUE(obj.LoadPictureFile(held.c_str()));
        }
        // Set after loading, which sizes the rectangle, and unlike either picture's size, so a
        // failed load that resized it would be noticed.
        obj.m_rect = CRect(0, 0, 40, 50);
        const QImage drawn = ToQImage(Render(obj));
        // Plain pointers, valid as long as obj keeps its picture. A failed load must leave the
        // very same objects in place.
        const raster::Image* bitmap = obj.GetDecodedImage();
        const CPicture* picture = obj.m_picture.get();
        for (const std::string& path : {text, huge, missing, std::string()}) {
            EXPECT_FALSE(obj.LoadPictureFile(path.c_str())) << path;
            EXPECT_EQ(obj.GetDecodedImage(), bitmap);
            EXPECT_EQ(obj.m_picture.get(), picture);
            EXPECT_EQ(obj.m_rect, CRect(0, 0, 40, 50));
        }
        EXPECT_EQ(Render(obj), drawn);
    }
}

TEST_F(BitmapObjTest, EveryPictureStateIsGivenUpCleanly)
{
    // Run under the sanitizers: each transition and each destruction must free the
    // bitmap exactly once.
    const std::string path = WriteFixture("state.bmp", MakeBmp(MakePattern(8), 8));
    const std::vector<BYTE> noPicture = Record(0, CPoint(), CRect(0, 0, 8, 8), {});
    const std::vector<BYTE> withPicture =
        Record(0, CPoint(), CRect(0, 0, 8, 8), WrapStream(MakeBmp(MakePattern(1), 1)));

    // First, one object is destroyed in each of the three states, without passing through another.
    auto none = std::make_unique<CBitmapObj>();
    auto builtIn = std::make_unique<CBitmapObj>();
    builtIn->LoadDefaultPicture();
    auto held = std::make_unique<CBitmapObj>();
    ASSERT_TRUE(held->LoadPictureFile(path.c_str()));
    none.reset();
    builtIn.reset();
    held.reset();

    // Then one object goes through the states in turn. The step from built-in to none is taken in
    // RecordWithoutUsablePictureLoadsAsPlainRectangle.
    CBitmapObj obj;
    obj.LoadDefaultPicture();                       // none -> built-in
    ASSERT_TRUE(obj.LoadPictureFile(path.c_str())); // built-in -> picture-held
    ASSERT_TRUE(obj.LoadPictureFile(path.c_str())); // picture-held -> picture-held
    LoadInto(obj, noPicture);                       // picture-held -> none
    EXPECT_TRUE(obj.GetPictureImage().isNull());
    LoadInto(obj, withPicture); // none -> picture-held
    EXPECT_NE(obj.m_picture, nullptr);
    obj.LoadDefaultPicture(); // picture-held -> built-in
    ASSERT_NE(obj.m_picture, nullptr);
    // A null source stream is what tells the built-in picture from one that was read from bytes,
    // as both leave m_picture set.
    EXPECT_EQ(obj.m_picture->GetSourceStream(), nullptr);
    EXPECT_NE(obj.GetDecodedImage(), nullptr);
    LoadInto(obj, withPicture); // built-in -> picture-held
    EXPECT_NE(obj.m_picture, nullptr);
    Render(obj); // drawing only reads the picture; destruction follows
}
