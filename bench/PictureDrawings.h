#pragma once
// Drawings of many large pictures that hold almost no pixel data: each picture declares
// 4096 x 4096 one-bit pixels and carries a few dozen bytes of them, so a file of ~100 bytes
// a picture claims 16 M pixels a picture. Either every object has a picture of its own
// ("distinct": all but the first are over what a load decodes, and are kept) or all share
// one picture's bytes ("shared": decoded once while the file loads). The objects are
// one-pixel columns and small rectangles spread over the canvas.
#include "BitmapObj.h"
#include "DRAVEKDoc.h"
#include "MemFile.h"
#include "Picture.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace picturebench {
inline void Put(std::vector<BYTE>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(BYTE(v >> (8 * i)));
    }
}

// The stream form of picture i: a 4096 x 4096 one-bit BMP cut after 8 bytes of pixels.
inline std::vector<BYTE> CutPicture(std::uint32_t i)
{
    const std::uint32_t rowBytes = 4096 / 8;
    const std::uint32_t offset = 14 + 40 + 8;
    std::vector<BYTE> bmp = {'B', 'M'};
    Put(bmp, offset + rowBytes * 4096, 4);
    Put(bmp, 0, 4);
    Put(bmp, offset, 4);
    for (std::uint32_t v : {40u, 4096u, 4096u}) {
        Put(bmp, v, 4);
    }
    Put(bmp, 1, 2);
    Put(bmp, 1, 2);
    for (std::uint32_t v : {0u, rowBytes * 4096, 0u, 0u, 2u, 0u}) {
        Put(bmp, v, 4);
    }
    Put(bmp, 0x00FFFFFFu & (0x9E3779B9u * (i + 1)), 4); // a colour of its own
    Put(bmp, 0x00FFFFFF, 4);
    for (std::uint32_t b = 0; b < 8; ++b) {
        bmp.push_back(BYTE(0x55 ^ (b * 7 + i)));
    }
    std::vector<BYTE> stream;
    Put(stream, CPicture::kStreamTag, 4);
    Put(stream, std::uint32_t(bmp.size()), 4);
    stream.insert(stream.end(), bmp.begin(), bmp.end());
    return stream;
}

// The drawing's file bytes: n picture objects, distinct pictures or one shared.
inline std::vector<BYTE> PictureDrawing(int n, bool distinct)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    std::shared_ptr<CPicture> shared;
    for (int i = 0; i < n; ++i) {
        auto obj = std::make_unique<CBitmapObj>();
        const std::vector<BYTE> bytes = CutPicture(distinct ? std::uint32_t(i) : 0u);
        if (distinct || shared == nullptr) {
            shared = CPicture::KeepStream(bytes.data(), bytes.size());
        }
        obj->m_picture = shared;
        const int x = (i * 37) % 990;
        const int y = (i * 53) % 700;
        // Two in three are columns a pixel wide, the rest small rectangles.
        obj->m_origin = CPoint(x, y);
        obj->m_rect =
            i % 3 != 2 ? CRect(0, 0, 1, 100 + (i * 7) % 200) : CRect(0, 0, 4 + i % 13, 3 + i % 11);
        doc.AddAtBottom(std::move(obj));
    }
    CMemFile file;
    doc.WriteToFile(&file);
    return file.GetData();
}
} // namespace picturebench
