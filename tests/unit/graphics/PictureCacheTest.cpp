// Pictures kept undecoded: their whole images are decoded when asked for through the
// process-wide cache, which stays within its bound, re-decodes what it dropped, and serves
// several threads at once; drawn, they are read from their bytes, readied once however
// many threads draw them at once.
#include "PictureCache.h"
#include "Archive.h"
#include "BitmapObj.h"
#include "BmpFixture.h"
#include "DC.h"
#include "MemFile.h"
#include "Picture.h"
#include "QtImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

using namespace bmpfixture;

namespace {
QRgb Colour(int i)
{
    return qRgb(20 * i, 255 - 20 * i, 3 * i);
}

class PictureCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_limit = Cache().GetLimit();
        for (int i = 0; i < 6; ++i) {
            // 100 x 100, the band over rows 40 to 59.
            const std::vector<BYTE> bytes = WrapStream(MakeBandRle(100, 100, Colour(i), 40, 20));
            m_pictures.push_back(CPicture::KeepStream(bytes.data(), bytes.size()));
            ASSERT_NE(m_pictures.back(), nullptr);
        }
    }
    void TearDown() override { Cache().SetLimit(m_limit); }

    static CPictureCache& Cache() { return CPictureCache::Instance(); }

    template <class Image> static bool Shows(const Image& pixels, int i)
    {
        const QImage image = ToQImage(pixels);
        return image.size() == QSize(100, 100) && image.pixel(50, 50) == Colour(i) &&
               image.pixel(50, 39) == 0xFF000000u && image.pixel(99, 59) == Colour(i);
    }

    std::int64_t m_limit = 0;
    std::vector<std::unique_ptr<CPicture>> m_pictures;
};
} // namespace

TEST_F(PictureCacheTest, KeptPictureKnowsItsSizeAndStoresItsBytes)
{
    const std::vector<BYTE> bytes = WrapStream(MakeBandRle(300, 200, Colour(1), 0, 2));
    CSize size;
    ASSERT_TRUE(CPicture::GetStreamSize(bytes.data(), bytes.size(), size));
    EXPECT_EQ(size, CSize(300, 200));
    std::unique_ptr<CPicture> kept = CPicture::KeepStream(bytes.data(), bytes.size());
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->IsDecoded());
    EXPECT_EQ(kept->GetBitmap(), nullptr);
    EXPECT_EQ(kept->GetSize(), CSize(300, 200));
    EXPECT_EQ(kept->SaveToStream(), bytes);
    ASSERT_NE(kept->GetSourceStream(), nullptr);
    EXPECT_EQ(*kept->GetSourceStream(), bytes);
    // What it draws is what decoding the bytes gives.
    std::unique_ptr<CPicture> decoded = CPicture::LoadFromStream(bytes.data(), bytes.size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(ToQImage(kept->AcquireImage()), ToQImage(decoded->GetImage()));

    // Bytes that would not decode are not kept either.
    const std::vector<BYTE> notBmp = {'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'};
    EXPECT_EQ(CPicture::KeepStream(notBmp.data(), notBmp.size()), nullptr);
    EXPECT_FALSE(CPicture::GetStreamSize(notBmp.data(), notBmp.size(), size));
}

TEST_F(PictureCacheTest, StaysWithinItsBoundAndDecodesAgainWhatItDropped)
{
    Cache().SetLimit(3 * 100 * 100); // room for three of the six
    const std::uint64_t before = Cache().GetDecodeCount();
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(Shows(m_pictures[size_t(i)]->AcquireImage(), i)) << i;
        EXPECT_LE(Cache().GetHeldPixels(), Cache().GetLimit());
    }
    EXPECT_EQ(Cache().GetDecodeCount() - before, 6u);
    // The three drawn last are held; the first was dropped and is decoded again.
    EXPECT_TRUE(Shows(m_pictures[5]->AcquireImage(), 5));
    EXPECT_TRUE(Shows(m_pictures[3]->AcquireImage(), 3));
    EXPECT_EQ(Cache().GetDecodeCount() - before, 6u);
    EXPECT_TRUE(Shows(m_pictures[0]->AcquireImage(), 0));
    EXPECT_EQ(Cache().GetDecodeCount() - before, 7u);
    // Picture 4 was the least recently drawn when 0 came back.
    EXPECT_TRUE(Shows(m_pictures[5]->AcquireImage(), 5));
    EXPECT_EQ(Cache().GetDecodeCount() - before, 7u);
    EXPECT_TRUE(Shows(m_pictures[4]->AcquireImage(), 4));
    EXPECT_EQ(Cache().GetDecodeCount() - before, 8u);

    // An image handed out stays whole when the cache lets go of it, and a picture that is
    // destroyed takes its pixels out of the cache.
    const QImage held = ToQImage(m_pictures[4]->AcquireImage());
    Cache().SetLimit(0);
    EXPECT_EQ(Cache().GetHeldPixels(), 0);
    EXPECT_TRUE(Shows(held, 4));
    Cache().SetLimit(m_limit);
    const std::int64_t heldBefore = Cache().GetHeldPixels();
    m_pictures[2]->AcquireImage();
    EXPECT_EQ(Cache().GetHeldPixels(), heldBefore + 100 * 100);
    m_pictures[2].reset();
    EXPECT_EQ(Cache().GetHeldPixels(), heldBefore);
}

// Run under the sanitizers: threads drawing the same and different pictures while the
// cache keeps dropping them each get whole, correct images.
TEST_F(PictureCacheTest, ServesSeveralThreadsAtOnce)
{
    Cache().SetLimit(2 * 100 * 100);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([this, t, &wrong]() {
            for (int round = 0; round < 200; ++round) {
                const int i = (t + round * (t % 3 + 1)) % 6;
                const QImage image = ToQImage(m_pictures[size_t(i)]->AcquireImage());
                if (!Shows(image, i)) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(Cache().GetHeldPixels(), 2 * 100 * 100);
}

// Threads drawing one picture object kept undecoded, each into its own image, while the
// cache holds nothing, all draw what one thread alone draws, without the cache.
TEST_F(PictureCacheTest, ThreadsDrawOneKeptPictureObjectAtOnce)
{
    const std::vector<BYTE> picture = WrapStream(MakeBandRle(100, 100, Colour(2), 40, 20));
    std::vector<BYTE> record;
    for (std::uint32_t v : {0xFFFFFFu, 0u, 5u, 5u, 0u, 0u, 50u, 60u}) {
        PutLE(record, v, 4);
    }
    PutLE(record, picture.size(), 4);
    record.insert(record.end(), picture.begin(), picture.end());
    CBitmapObj obj;
    {
        CMemFile file(record.data(), record.size());
        CArchive ar(&file, CArchive::load);
        CBitmapObj::SetLoadBudget(ar, 0);
        obj.Serialize(ar);
    }
    ASSERT_NE(obj.m_picture, nullptr);
    ASSERT_FALSE(obj.m_picture->IsDecoded());

    auto render = [&obj]() {
        QImage image(70, 70, QImage::Format_RGB32);
        image.fill(Qt::white);
        CQImageDC dc(&image);
        obj.Draw(&dc, FALSE);
        return image;
    };
    const QImage expected = ToQImage(render());
    EXPECT_EQ(expected.pixel(30, 35), Colour(2));
    EXPECT_EQ(expected.pixel(30, 10), 0xFF000000u);

    Cache().SetLimit(1); // nothing stays, should anything ask it
    const std::uint64_t decodes = Cache().GetDecodeCount();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&]() {
            for (int round = 0; round < 30; ++round) {
                if (render() != expected) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(Cache().GetDecodeCount(), decodes);
    EXPECT_EQ(obj.m_picture->GetPrepareCount(), 1u);
}

// Threads that start together on pictures none has drawn yet, each drawing bands of one
// image as a composition does, race to ready each picture: each is readied once, the others
// wait for it, and every band shows what one thread drawing alone shows.
TEST_F(PictureCacheTest, ThreadsStartingTogetherReadyEachPictureOnce)
{
    for (std::unique_ptr<CPicture>& picture : m_pictures) {
        ASSERT_EQ(picture->GetPrepareCount(), 0u);
    }
    auto drawBand = [this](QImage& image, int top, int bottom) {
        CQImageDC dc(&image);
        dc.IntersectClipRect(0, top, image.width(), bottom);
        for (size_t i = 0; i < m_pictures.size(); ++i) {
            const CPicture& picture = *m_pictures[i];
            dc.StretchBlt(
                int(i) * 30, 0, 27, 120,
                [&picture](const std::vector<int>& cols, const std::vector<int>& rows,
                           raster::Image& patch) { return picture.Sample(cols, rows, patch); },
                100, 100, SRCAND);
        }
    };
    const std::uint64_t decodes = Cache().GetDecodeCount();
    QImage white(180, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    // Each thread paints its own image, as each composition band has its own.
    std::vector<QImage> bands(8, white);
    for (QImage& band : bands) {
        band.detach();
    }
    std::atomic<int> waiting{8};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t]() {
            --waiting;
            while (waiting.load() > 0) {
                std::this_thread::yield();
            }
            drawBand(bands[size_t(t)], 15 * t, 15 * (t + 1));
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    QImage image = ToQImage(white);
    for (int t = 0; t < 8; ++t) {
        for (int y = 15 * t; y < 15 * (t + 1); ++y) {
            std::memcpy(image.scanLine(y), bands[size_t(t)].constScanLine(y),
                        size_t(image.bytesPerLine()));
        }
    }
    for (const std::unique_ptr<CPicture>& picture : m_pictures) {
        EXPECT_EQ(picture->GetPrepareCount(), 1u);
    }
    EXPECT_EQ(Cache().GetDecodeCount(), decodes);
    QImage alone = ToQImage(white);
    drawBand(alone, 0, 120);
    EXPECT_EQ(image, alone);
    EXPECT_EQ(image.pixel(5, 60), Colour(0));
    EXPECT_EQ(image.pixel(155, 60), Colour(5));
}
