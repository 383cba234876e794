// Pictures read from a drawing: the objects of one load that carry the same picture bytes
// share one decoded picture, and storing writes back the bytes it was read from, whatever
// their form, unless its pixels were changed since.
#include "Archive.h"
#include "Bitmap.h"
#include "BitmapObj.h"
#include "BmpFixture.h"
#include "Brush.h"
#include "DC.h"
#include "MemFile.h"
#include "Picture.h"
#include "QtImages.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {
using namespace bmpfixture;

// The bytes of consecutive picture objects as one archive stores them: the class once,
// then a record each (colour, reserved word, origin, rectangle, picture bytes).
std::vector<BYTE> PictureRecords(const std::vector<std::vector<BYTE>>& pictures)
{
    std::vector<BYTE> out;
    for (size_t i = 0; i < pictures.size(); ++i) {
        if (i == 0) {
            PutLE(out, 0xFFFF, 2);
            PutLE(out, 1, 2);
            PutLE(out, 10, 2);
            for (char c : std::string("CBitmapObj")) {
                out.push_back(BYTE(c));
            }
        } else {
            PutLE(out, 0x8001, 2);
        }
        PutLE(out, 0xFFFFFF, 4);
        PutLE(out, 0, 4);
        PutLE(out, 10 * i, 4);
        PutLE(out, 20, 4);
        for (int edge : {0, 0, 40, 30}) {
            PutLE(out, std::uint32_t(edge), 4);
        }
        PutLE(out, pictures[i].size(), 4);
        out.insert(out.end(), pictures[i].begin(), pictures[i].end());
    }
    return out;
}

std::vector<std::unique_ptr<CBitmapObj>> LoadAll(const std::vector<BYTE>& bytes, size_t count)
{
    CGraphObj::RegisterKinds();
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::vector<std::unique_ptr<CBitmapObj>> objects;
    for (size_t i = 0; i < count; ++i) {
        objects.emplace_back(static_cast<CBitmapObj*>(ar.ReadObject(RUNTIME_CLASS(CBitmapObj))));
    }
    return objects;
}

// The picture bytes that storing obj writes.
std::vector<BYTE> StoredPicture(CBitmapObj& obj)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&obj);
        ar.Close();
    }
    const std::vector<BYTE>& data = file.GetData();
    const size_t at = 6 + 10 + 32; // class description, then the rectangle's record
    EXPECT_GE(data.size(), at + 4);
    const DWORD n = DWORD(data[at]) | DWORD(data[at + 1]) << 8 | DWORD(data[at + 2]) << 16 |
                    DWORD(data[at + 3]) << 24;
    EXPECT_EQ(data.size(), at + 4 + n);
    return std::vector<BYTE>(data.begin() + at + 4, data.end());
}

QImage RandomImage(std::mt19937& rng, int maxSide)
{
    QImage image(int(rng() % maxSide) + 1, int(rng() % maxSide) + 1, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
        }
    }
    return image;
}

TEST(PictureSharingTest, ObjectsWithTheSamePictureBytesShareOnePicture)
{
    const std::vector<BYTE> a = CPicture::SaveToStream(ToImage(MakePattern(24, 9, 4)));
    const std::vector<BYTE> b = WrapStream(MakeBmp(MakePattern(8, 6, 5), 8));
    const std::vector<BYTE> c = CPicture::SaveToStream(ToImage(MakePattern(24, 9, 5)));
    const std::vector<BYTE> broken = {0x6C, 0x74, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 'B', 'M', 0};
    const std::vector<std::vector<BYTE>> pictures = {a, b, a, c, broken, b, a, broken};
    auto objects = LoadAll(PictureRecords(pictures), pictures.size());

    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t j = 0; j < pictures.size(); ++j) {
            SCOPED_TRACE(std::to_string(i) + " and " + std::to_string(j));
            const bool same = pictures[i] == pictures[j];
            if (pictures[i] == broken || pictures[j] == broken) {
                continue;
            }
            EXPECT_EQ(objects[i]->m_picture == objects[j]->m_picture, same);
            EXPECT_EQ(objects[i]->GetDecodedImage() == objects[j]->GetDecodedImage(), same);
        }
    }
    EXPECT_EQ(objects[4]->m_picture, nullptr);
    EXPECT_EQ(objects[7]->GetDecodedImage(), nullptr);

    // Drawing a shared picture neither copies it nor changes what is stored.
    QImage target(60, 80, QImage::Format_RGB32);
    target.fill(Qt::white);
    CQImageDC dc(&target);
    const std::uint32_t* pixels = objects[0]->m_picture->GetImage().constBits();
    objects[0]->Draw(&dc, TRUE);
    objects[2]->Draw(&dc, FALSE);
    EXPECT_EQ(objects[2]->m_picture->GetImage().constBits(), pixels);
    EXPECT_EQ(StoredPicture(*objects[2]), a);
    EXPECT_NE(objects[2]->m_picture->GetSourceStream(), nullptr);

    // Each keeps its picture when another takes a new one.
    objects[0].reset();
    EXPECT_EQ(StoredPicture(*objects[6]), a);
}

// Whatever form the bytes were read in, storing writes them back as they were; they are
// our own encoding only for the first cases.
TEST(PictureSharingTest, StoringWritesBackTheBytesRead)
{
    std::vector<BYTE> padded = CPicture::SaveToStream(ToImage(MakePattern(24, 5, 3)));
    padded.back() = 0x7F; // a row's padding byte, which we always write as zero
    std::vector<BYTE> trailing = CPicture::SaveToStream(ToImage(MakePattern(24, 4, 2)));
    trailing.push_back(0xEE); // past the stated size
    std::vector<BYTE> bare = CPicture::SaveToStream(ToImage(MakePattern(24, 3, 3)));
    bare.erase(bare.begin(), bare.begin() + 8); // no tag
    struct Case
    {
        const char* name;
        std::vector<BYTE> bytes;
        bool ours;
    };
    const Case cases[] = {
        {"our form", CPicture::SaveToStream(ToImage(MakePattern(24, 13, 7))), true},
        {"our form, one pixel", CPicture::SaveToStream(ToImage(MakePattern(24, 1, 1))), true},
        {"our form, rows needing no padding",
         CPicture::SaveToStream(ToImage(MakePattern(24, 4, 3))), true},
        {"padding not zero", padded, false},
        {"bytes after the stated size", trailing, false},
        {"bare BMP", bare, false},
        {"24 bits top-down", WrapStream(MakeBmp(MakePattern(24), 24, true)), false},
        {"24 bits with a resolution", WrapStream(MakeBmp(MakePattern(24), 24)), false},
        {"8 bits", WrapStream(MakeBmp(MakePattern(8), 8)), false},
        {"1 bit", WrapStream(MakeBmp(MakePattern(1), 1)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto objects = LoadAll(PictureRecords({c.bytes}), 1);
        ASSERT_NE(objects[0]->m_picture, nullptr);
        const std::vector<BYTE> encoded =
            CPicture::SaveToStream(ToImage(objects[0]->GetPictureImage()));
        EXPECT_EQ(StoredPicture(*objects[0]), c.bytes);
        EXPECT_EQ(encoded == c.bytes, c.ours);
        ASSERT_NE(objects[0]->m_picture->GetSourceStream(), nullptr);
        EXPECT_EQ(*objects[0]->m_picture->GetSourceStream(), c.bytes);
    }
}

// Painted over after it was read (before any object shares it: an object's picture is
// never changed), a picture no longer writes back the bytes it was read from.
TEST(PictureSharingTest, PixelsChangedAfterLoadingAreEncodedAgain)
{
    const std::vector<BYTE> bytes = CPicture::SaveToStream(ToImage(MakePattern(24, 8, 6)));
    std::unique_ptr<CPicture> picture = CPicture::LoadFromStream(bytes.data(), bytes.size());
    ASSERT_NE(picture, nullptr);
    {
        CDC memDC;
        memDC.CreateCompatibleDC(nullptr);
        CBitmap* pOld = memDC.SelectObject(picture->GetBitmap());
        ASSERT_NE(pOld, nullptr);
        CBrush red(RGB(255, 0, 0));
        memDC.FillRect(CRect(2, 1, 5, 3), &red);
        memDC.SelectObject(pOld);
    }
    CBitmapObj obj;
    obj.m_picture = std::move(picture);
    const std::vector<BYTE> stored = StoredPicture(obj);
    EXPECT_NE(stored, bytes);
    EXPECT_EQ(stored, CPicture::SaveToStream(ToImage(obj.GetPictureImage())));
    EXPECT_EQ(obj.m_picture->GetSourceStream(), nullptr);
}

// Random pictures in our form, some with one byte changed anywhere: every record that
// decodes stores the bytes it was read from, our encoding or not.
TEST(PictureSharingTest, RandomStreamsStoreTheBytesRead)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::vector<BYTE> bytes = CPicture::SaveToStream(ToImage(RandomImage(rng, 9)));
        if (round % 3 != 0) {
            bytes[rng() % bytes.size()] ^= BYTE(1u << (rng() % 8));
        }
        auto objects = LoadAll(PictureRecords({bytes}), 1);
        const QImage image = ToQImage(objects[0]->GetPictureImage());
        if (image.isNull()) {
            continue; // a change that leaves no BMP
        }
        const std::vector<BYTE> encoded = CPicture::SaveToStream(ToImage(image));
        EXPECT_EQ(StoredPicture(*objects[0]), bytes);
        EXPECT_NE(objects[0]->m_picture->GetSourceStream(), nullptr);
        EXPECT_EQ(CPicture::IsStreamOf(ToImage(image), bytes.data(), bytes.size()),
                  encoded == bytes);
    }
}

// The records read through one archive with a budget set before the first.
std::vector<std::unique_ptr<CBitmapObj>> LoadAllWithBudget(const std::vector<BYTE>& bytes,
                                                           size_t count, std::int64_t budget)
{
    CGraphObj::RegisterKinds();
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CBitmapObj::SetLoadBudget(ar, budget);
    std::vector<std::unique_ptr<CBitmapObj>> objects;
    for (size_t i = 0; i < count; ++i) {
        objects.emplace_back(static_cast<CBitmapObj*>(ar.ReadObject(RUNTIME_CLASS(CBitmapObj))));
    }
    return objects;
}

// A picture is decoded while it fits what remains of the budget, to the pixel; one that
// does not is kept undecoded, draws the same and stores its bytes as they were. Bytes seen
// before share their picture and take nothing more.
TEST(PictureSharingTest, LoadBudgetDecidesWhichPicturesAreDecoded)
{
    const std::vector<BYTE> a = WrapStream(MakeBmp(MakePattern(8, 9, 4), 8)); // 36 pixels
    const std::vector<BYTE> b = WrapStream(MakeBmp(MakePattern(4, 6, 6), 4)); // 36 pixels
    const std::vector<BYTE> broken = {'n', 'o', 'p', 'e'};
    struct Case
    {
        const char* name;
        std::int64_t budget;
        std::vector<std::vector<BYTE>> pictures;
        std::vector<bool> decoded;
    };
    const Case cases[] = {
        {"exactly the budget", 36, {a}, {true}},
        {"one pixel over", 35, {a}, {false}},
        {"the same bytes again take nothing", 72, {a, a, b}, {true, true, true}},
        {"a share of a decoded picture is decoded", 71, {a, b, a}, {true, false, true}},
        {"too little left after the first", 40, {b, broken, a}, {true, false, false}},
        {"nothing to decode", 0, {a, b}, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto objects = LoadAllWithBudget(PictureRecords(c.pictures), c.pictures.size(), c.budget);
        for (size_t i = 0; i < c.pictures.size(); ++i) {
            SCOPED_TRACE(i);
            CBitmapObj& obj = *objects[i];
            if (c.pictures[i] == broken) {
                EXPECT_EQ(obj.m_picture, nullptr);
                continue;
            }
            ASSERT_NE(obj.m_picture, nullptr);
            EXPECT_EQ(bool(obj.m_picture->IsDecoded()), bool(c.decoded[i]));
            EXPECT_EQ(obj.GetDecodedImage() != nullptr, bool(c.decoded[i]));
            CSize size;
            ASSERT_TRUE(obj.GetPictureSize(size));
            EXPECT_EQ(std::int64_t(size.cx) * size.cy, 36);

            // Drawn and stored: decoded or kept, a picture writes back its own bytes.
            std::unique_ptr<CPicture> reference =
                CPicture::LoadFromStream(c.pictures[i].data(), c.pictures[i].size());
            ASSERT_NE(reference, nullptr);
            EXPECT_EQ(ToQImage(obj.GetPictureImage()), ToQImage(reference->GetImage()));
            QImage target(60, 60, QImage::Format_RGB32);
            target.fill(Qt::white);
            QImage expected = ToQImage(target);
            {
                CQImageDC dc(&target);
                obj.Draw(&dc, TRUE);
                CBitmapObj decoded;
                decoded.m_origin = obj.m_origin;
                decoded.m_rect = obj.m_rect;
                decoded.m_picture = std::move(reference);
                CQImageDC expectedDc(&expected);
                decoded.Draw(&expectedDc, TRUE);
            }
            EXPECT_EQ(target, expected);
            EXPECT_EQ(StoredPicture(obj), c.pictures[i]);
        }
    }
}

} // namespace
