#include "BitmapObj.h"
#include "BmpDecoder.h"
#include "BuiltInPictureBytes.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "Bitmap.h"
#include "DC.h"
#include "File.h"
#include "GraphKinds.h"
#include "Picture.h"
#include "PictureLoadBudget.h"

#include "raster/Image.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

IMPLEMENT_SERIAL(CBitmapObj, CRectObj, 1 | VERSIONABLE_SCHEMA)

namespace {
// What one load has read of pictures: each picture by its bytes, failures included, so a
// drawing that shows the same picture many times decodes it and holds it once; and the
// pixels that decoding may still take.
struct PictureLoad
{
    struct Seen
    {
        CPicture::Bytes bytes; // the key's bytes, which the picture (if any) holds too
        std::shared_ptr<const CPicture> picture;
    };
    std::unordered_map<std::string_view, Seen> pictures;
    CPictureLoadBudget budget;
};
constexpr char kPictureLoadKey = 0;

// The built-in picture, decoded once for every object that shows it; null when the
// resource cannot be read.
std::shared_ptr<const CPicture> BuiltInPicture()
{
    static const std::shared_ptr<const CPicture> s_picture = []() -> std::unique_ptr<CPicture> {
        // Read by our decoder like any BMP file; the picture keeps only its pixels, so it is
        // stored in our 24-bit form, as it always was.
        const std::unique_ptr<CPicture> read =
            CPicture::LoadFromBmpFile(kBuiltInPictureBytes, size_t(kBuiltInPictureSize));
        return read != nullptr ? CPicture::FromImage(read->GetImage()) : nullptr;
    }();
    return s_picture;
}
} // namespace

void CBitmapObj::SetLoadBudget(CArchive& ar, std::int64_t pixels)
{
    ar.GetClassState<PictureLoad>(&kPictureLoadKey).budget.Set(pixels);
}

CBitmapObj::CBitmapObj()
{
    m_color = RGB(255, 255, 255);
}

CBitmapObj::~CBitmapObj() = default;

void CBitmapObj::LoadDefaultPicture()
{
    m_picture = BuiltInPicture();
    SizeToPicture();
}

const raster::Image* CBitmapObj::GetDecodedImage() const
{
    if (m_picture == nullptr || !m_picture->IsDecoded() || m_picture->GetImage().isNull()) {
        return nullptr;
    }
    return &m_picture->GetImage();
}

void CBitmapObj::SizeToPicture()
{
    if (const raster::Image* image = GetDecodedImage()) {
        m_rect.SetRect(0, 0, image->width(), image->height());
    }
}

BOOL CBitmapObj::LoadPictureFile(LPCTSTR path)
{
    if (path == nullptr) {
        return FALSE;
    }
    // Decode first, so a file that fails leaves the current picture in place.
    return SetPicture(CPicture::LoadFromFile(path));
}

BOOL CBitmapObj::SetPicture(std::shared_ptr<const CPicture> picture)
{
    if (picture == nullptr) {
        return FALSE;
    }
    m_picture = std::move(picture);
    SizeToPicture();
    return TRUE;
}

raster::Image CBitmapObj::GetPictureImage() const
{
    if (const raster::Image* image = GetDecodedImage()) {
        return *image;
    }
    return m_picture != nullptr && !m_picture->IsDecoded() ? m_picture->AcquireImage()
                                                           : raster::Image();
}

BOOL CBitmapObj::GetPictureSize(CSize& size) const
{
    if (const raster::Image* image = GetDecodedImage()) {
        size = CSize(image->width(), image->height());
        return TRUE;
    }
    if (m_picture != nullptr && !m_picture->IsDecoded()) {
        size = m_picture->GetSize();
        return TRUE;
    }
    return FALSE;
}

void CBitmapObj::Draw(CDC* pDC, BOOL selected) const
{
    CRectObj::Draw(pDC, FALSE);
    CRect r;
    GetCurrentRect(r);
    if (const raster::Image* image = GetDecodedImage()) {
        // Only read, never selected into a context: every thread composing a part of the
        // scene may copy the same shared picture at once.
        pDC->StretchBlt(r.left, r.top, r.Width(), r.Height(), *image, 0, 0, image->width(),
                        image->height(), SRCAND);
    } else if (m_picture != nullptr && !m_picture->IsDecoded()) {
        // Read from the picture's bytes, and only the pixels this blit shows: a kept picture
        // is never decoded whole to be drawn, however large it is or how often it is drawn.
        const CPicture& picture = *m_picture;
        const CSize size = picture.GetSize();
        pDC->StretchBlt(
            r.left, r.top, r.Width(), r.Height(),
            [&picture](const std::vector<int>& cols, const std::vector<int>& rows,
                       raster::Image& patch) { return picture.Sample(cols, rows, patch); },
            size.cx, size.cy, SRCAND);
    }
    if (selected) {
        DrawHandles(pDC, r);
    }
}

void CBitmapObj::Accept(CGraphObjVisitor& visitor) const
{
    visitor.Visit(*this);
}

void CBitmapObj::Serialize(CArchive& ar)
{
    CRectObj::Serialize(ar);
    if (ar.IsStoring()) {
        // A picture read from bytes writes them back as they were; only one without them
        // (the built-in picture) is encoded.
        const std::vector<BYTE>* kept =
            m_picture != nullptr ? m_picture->GetSourceStream() : nullptr;
        std::vector<BYTE> encoded;
        if (kept == nullptr) {
            encoded = CPicture::SaveToStream(GetPictureImage());
        }
        const std::vector<BYTE>& bytes = kept != nullptr ? *kept : encoded;
        ar << DWORD(bytes.size());
        if (!bytes.empty()) {
            ar.Write(bytes.data(), UINT(bytes.size()));
        }
        return;
    }

    DWORD n = 0;
    ar >> n;
    // A count beyond the data left is a damaged file; refuse it before allocating.
    if (n > ar.BytesRemaining()) {
        throw CArchiveException(CArchiveException::endOfFile,
                                ar.GetFile() ? ar.GetFile()->GetFilePath() : std::string());
    }
    // Read once into memory the picture then shares; nothing copies it again.
    auto read = std::make_shared<std::vector<BYTE>>(n);
    const UINT got = n == 0 ? 0 : ar.Read(read->data(), n);
    read->resize(got);
    const CPicture::Bytes bytes = std::move(read);
    PictureLoad& load = ar.GetClassState<PictureLoad>(&kPictureLoadKey);
    if (!load.budget.IsSet()) {
        load.budget.Set(
            CPictureLoadBudget::ForFile(std::uint64_t(bytes->size()) + ar.BytesRemaining()));
    }
    const std::string_view key(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto known = load.pictures.find(key);
    if (known == load.pictures.end()) {
        std::shared_ptr<const CPicture> picture;
        CSize size;
        if (CPicture::GetStreamSize(bytes->data(), bytes->size(), size)) {
            const std::int64_t pixels = std::int64_t(size.cx) * size.cy;
            if (load.budget.Fits(pixels)) {
                picture = CPicture::LoadFromStream(bytes);
                if (picture != nullptr) {
                    load.budget.Take(pixels);
                }
            }
            // Over the budget, or no memory for it now: kept, to be drawn from its bytes.
            if (picture == nullptr) {
                picture = CPicture::KeepStream(bytes);
            }
        }
        known = load.pictures.emplace(key, PictureLoad::Seen{bytes, std::move(picture)}).first;
    }
    m_picture = known->second.picture;
}
