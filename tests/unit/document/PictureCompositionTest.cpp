// A composition on several threads of a drawing whose large pictures a load kept: each
// picture is readied once however many objects and bands show it, none is decoded whole,
// no more pixels are read than the objects cover, and the pixels are those of a render
// from scratch on one thread. Decoded pictures shared by many objects are drawn by every
// thread at once, without taking turns, and give the same pixels.
#include "../graphics/BmpFixture.h"
#include "QtImages.h"

#include "BitmapObj.h"
#include "DRAVEKDoc.h"
#include "FullRender.h"
#include "Picture.h"
#include "PictureCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

TEST(PictureCompositionTest, KeptPicturesAreReadiedOnceAndReadOnlyWhereDrawn)
{
    std::vector<std::vector<BYTE>> pictures;
    for (int i = 0; i < 5; ++i) {
        // 4000 x 4000, a band of colour a few hundred rows tall: a few kilobytes each.
        pictures.push_back(bmpfixture::WrapStream(bmpfixture::MakeBandRle(
            4000, 4000, qRgb(40 * i, 200 - 30 * i, 90 + 20 * i), 500 * i, 300 + 100 * i)));
    }
    // Kept, as a load keeps pictures beyond its budget, and shown by 600 objects, each a
    // column one pixel wide, a small rectangle or a wide strip somewhere on the canvas.
    std::vector<std::shared_ptr<CPicture>> kept;
    for (const std::vector<BYTE>& bytes : pictures) {
        kept.push_back(CPicture::KeepStream(bytes.data(), bytes.size()));
        ASSERT_NE(kept.back(), nullptr);
    }
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    std::int64_t covered = 0; // the pixels of the canvas the objects cover
    for (int i = 0; i < 600; ++i) {
        auto obj = std::make_unique<CBitmapObj>();
        obj->m_picture = kept[size_t(i) % kept.size()];
        obj->m_color = RGB(255, 255 - i % 7 * 30, 255 - i % 5 * 40);
        obj->m_origin = CPoint((i * 37) % 990, (i * 71) % 950);
        const int w = i % 3 == 0 ? 1 : i % 3 == 1 ? 3 + i % 40 : 200 + i % 300;
        const int h = i % 3 == 0 ? 200 + i % 500 : 2 + i % 90;
        obj->m_rect = CRect(0, 0, w, h);
        covered +=
            std::int64_t(std::min(w, 1000 - obj->m_origin.x)) * std::min(h, 1000 - obj->m_origin.y);
        doc.AddAtBottom(std::move(obj));
    }

    const std::uint64_t decodes = CPictureCache::Instance().GetDecodeCount();
    CDRAVEKDoc::SetCompositionThreads(7);
    std::vector<QImage> renders;
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t before = CPicture::GetSampledPixels();
        renders.push_back(ToQImage(doc.RenderScene(CSize(1000, 1000), CPoint(0, 0), nullptr)));
        EXPECT_LE(CPicture::GetSampledPixels() - before, std::uint64_t(covered));
    }
    CDRAVEKDoc::SetCompositionThreads(0);
    for (const std::shared_ptr<CPicture>& picture : kept) {
        EXPECT_EQ(picture->GetPrepareCount(), 1u);
    }
    EXPECT_EQ(CPictureCache::Instance().GetDecodeCount(), decodes);

    const QImage expected = FullRender(doc, QSize(1000, 1000), CPoint(0, 0), nullptr);
    std::set<QRgb> colours; // the bands show, not only black
    for (int y = 0; y < 1000; y += 3) {
        for (int x = 0; x < 1000; x += 3) {
            colours.insert(expected.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 10u);
    for (const QImage& render : renders) {
        EXPECT_EQ(render, expected);
    }
}

TEST(PictureCompositionTest, SharedDecodedPicturesAreDrawnByEveryThreadAtOnce)
{
    std::vector<std::shared_ptr<const CPicture>> decoded;
    for (int i = 0; i < 3; ++i) {
        QImage image(64 + 16 * i, 48, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.setPixel(x, y, qRgb((x * 7 + i * 50) & 255, (y * 5) & 255, (x ^ y) & 255));
            }
        }
        decoded.push_back(CPicture::FromImage(ToImage(image)));
        ASSERT_NE(decoded.back(), nullptr);
    }
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    for (int i = 0; i < 900; ++i) {
        auto obj = std::make_unique<CBitmapObj>();
        obj->m_picture = decoded[size_t(i) % decoded.size()];
        obj->m_color = RGB(255, 255 - i % 5 * 40, 255 - i % 3 * 60);
        obj->m_origin = CPoint((i * 53) % 980, (i * 29) % 960);
        obj->m_rect = CRect(0, 0, 8 + i % 90, 6 + i % 70);
        doc.AddAtBottom(std::move(obj));
    }
    CDRAVEKDoc::SetCompositionThreads(7);
    CDRAVEKDoc::SetMinBandMicros(0);
    const QImage render = ToQImage(doc.RenderScene(CSize(1000, 1000), CPoint(0, 0), nullptr));
    CDRAVEKDoc::SetMinBandMicros(CDRAVEKDoc::kMinBandMicros);
    CDRAVEKDoc::SetCompositionThreads(0);
    EXPECT_EQ(render, FullRender(doc, QSize(1000, 1000), CPoint(0, 0), nullptr));
}
