// Opens arbitrary bytes as a drawing and paints what was read. A file may only ever be
// refused with an archive, file or memory failure; anything else is a fault.
#include "ArchiveException.h"
#include "BitmapObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "Exception.h"
#include "FileException.h"
#include "GraphObj.h"
#include "MemFile.h"
#include "raster/Image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
constexpr std::int64_t kReencodePixels = std::int64_t(1) << 18;

std::vector<BYTE> Save(CDRAVEKDoc& doc)
{
    CMemFile file;
    doc.WriteToFile(&file);
    return file.GetData();
}

void Load(CDRAVEKDoc& doc, const std::vector<BYTE>& bytes)
{
    CMemFile file(bytes.data(), bytes.size());
    doc.ReadFromFile(&file);
}

// The pixels of every picture in the stack and the prototypes.
std::int64_t PicturePixels(const CDRAVEKDoc& doc)
{
    std::int64_t pixels = 0;
    auto add = [&pixels](const CObject* pOb) {
        CSize size;
        const auto* pPicture = dynamic_cast<const CBitmapObj*>(pOb);
        if (pPicture != nullptr && pPicture->GetPictureSize(size)) {
            pixels += std::int64_t(size.cx) * size.cy;
        }
    };
    add(doc.m_protoRect.get());
    for (const CGraphObj* obj : doc.Stack()) {
        add(obj);
    }
    return pixels;
}

void Paint(const CDRAVEKDoc& doc, const CGraphObj* pSelection, CPoint scroll)
{
    raster::Image image(48, 40, raster::Image::Format_RGB32);
    CDC dc(&image);
    dc.SetViewportOrg(WrapToLong(-std::int64_t(scroll.x)), WrapToLong(-std::int64_t(scroll.y)));
    doc.DrawScene(&dc, pSelection);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    try {
        CDRAVEKDoc doc;
        CMemFile file(data, size);
        doc.ReadFromFile(&file);

        // The topmost object as the selection; also scrolled to where the objects are.
        const CGraphObj* pTop = doc.GetTopObject();
        Paint(doc, pTop, CPoint(0, 0));
        if (pTop != nullptr) {
            Paint(doc, nullptr, pTop->m_origin);
        }

        // Saving and copying re-encode every picture. For pictures of millions of pixels
        // that takes the instrumented build many seconds and adds no coverage, so such
        // drawings stop here.
        if (PicturePixels(doc) > kReencodePixels) {
            return 0;
        }

        // Whatever was read writes out and reads back to the same bytes.
        {
            const std::vector<BYTE> first = Save(doc);
            try {
                CDRAVEKDoc again;
                Load(again, first);
                if (Save(again) != first) {
                    std::abort();
                }
            } catch (const CException&) {
                std::abort(); // a drawing we wrote ourselves must open
            }
        }

        // Adding copies of the prototypes read from the file works.
        const CPoint at(3, 4);
        doc.AddCircle(&at);
        doc.AddLine(&at);
        doc.AddRect(&at);
        doc.AddTriangle(&at);
        Paint(doc, nullptr, CPoint(0, 0));
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    } catch (const CMemoryException&) {
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
