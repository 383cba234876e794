#include "BitmapObj.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "Bitmap.h"
#include "DC.h"
#include "File.h"
#include "GraphKinds.h"
#include "Picture.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

IMPLEMENT_SERIAL(CBitmapObj, CRectObj, 1 | VERSIONABLE_SCHEMA)

// The resources reach the program through static libraries, where nothing else refers to
// their initialiser; naming it here keeps the linker from dropping them, and registers
// them as soon as picture objects are part of the program. Q_INIT_RESOURCE must be used
// outside any namespace.
static bool InitResources()
{
    Q_INIT_RESOURCE(dravek_res);
    return true;
}
[[maybe_unused]] static const bool s_resourcesReady = InitResources();

namespace {
CBitmapObj::PictureFileChooser& Chooser()
{
    static CBitmapObj::PictureFileChooser s_chooser;
    return s_chooser;
}

// What one load has read of pictures: each picture by its bytes, failures included, so a
// drawing that shows the same picture many times decodes it and holds it once; and the
// pixels that decoding may still take.
struct PictureLoad
{
    struct Seen
    {
        CPicture::Bytes bytes; // the key's bytes, which the picture (if any) holds too
        std::shared_ptr<CPicture> picture;
    };
    std::unordered_map<std::string_view, Seen> pictures;
    std::int64_t pixelsLeft = 0;
    bool budgetSet = false;
};
constexpr char kPictureLoadKey = 0;

// Run-length coding packs 255 pixels into two bytes, a one-bit picture eight into one: a
// file whose pictures claim more per byte than this mostly claims pixels it does not hold.
constexpr std::int64_t kPicturePixelsPerFileByte = 128;
} // namespace

void CBitmapObj::SetLoadBudget(CArchive& ar, std::int64_t pixels)
{
    PictureLoad& load = ar.GetClassState<PictureLoad>(&kPictureLoadKey);
    load.pixelsLeft = pixels;
    load.budgetSet = true;
}

std::int64_t CBitmapObj::LoadBudget(std::uint64_t fileBytes)
{
    const std::uint64_t bytes = std::min<std::uint64_t>(fileBytes, kMaxLoadPixels);
    return std::min(kMaxLoadPixels,
                    CPicture::kMaxPixels + kPicturePixelsPerFileByte * std::int64_t(bytes));
}

CBitmapObj::CBitmapObj() : m_hBitmap(nullptr)
{
    m_color = RGB(255, 255, 255);
}

CBitmapObj::~CBitmapObj()
{
    ReleasePicture();
}

void CBitmapObj::SetPictureFileChooser(PictureFileChooser chooser)
{
    Chooser() = std::move(chooser);
}

std::optional<std::string> CBitmapObj::ChoosePictureFile()
{
    if (!Chooser()) {
        return std::nullopt;
    }
    return Chooser()(kPictureFileFilter, kPictureFileExt);
}

void CBitmapObj::ReleasePicture()
{
    // Only the built-in bitmap is ours; a held picture frees its own.
    if (m_hBitmap != nullptr && m_picture == nullptr) {
        m_ownBitmap.reset();
    }
    m_hBitmap = nullptr;
    m_picture.reset();
}

void CBitmapObj::TakePicture(std::shared_ptr<CPicture> picture)
{
    ReleasePicture();
    if (picture != nullptr) {
        m_picture = std::move(picture);
        m_hBitmap = m_picture->GetBitmap();
    }
}

void CBitmapObj::LoadDefaultPicture()
{
    ReleasePicture();
    QImage image(QString::fromLatin1(kDefaultPicturePath));
    auto bitmap = std::make_unique<CBitmap>();
    if (!image.isNull() && bitmap->Attach(image)) {
        m_ownBitmap = std::move(bitmap);
        m_hBitmap = m_ownBitmap.get();
    }
    SizeToPicture();
}

void CBitmapObj::SizeToPicture()
{
    BITMAP bm;
    if (m_hBitmap == nullptr || m_hBitmap->GetBitmap(&bm) == 0) {
        return;
    }
    m_rect.SetRect(0, 0, bm.bmWidth, bm.bmHeight);
}

BOOL CBitmapObj::LoadPictureFile(LPCTSTR path)
{
    std::string chosen;
    if (path == nullptr) {
        std::optional<std::string> answer = ChoosePictureFile();
        if (!answer) {
            return FALSE;
        }
        chosen = std::move(*answer);
        path = chosen.c_str();
    }
    // Decode first, so a file that fails leaves the current picture in place.
    std::unique_ptr<CPicture> picture = CPicture::LoadFromFile(path);
    if (picture == nullptr) {
        return FALSE;
    }
    TakePicture(std::move(picture));
    SizeToPicture();
    return TRUE;
}

QImage CBitmapObj::GetPictureImage() const
{
    if (m_hBitmap != nullptr) {
        return m_hBitmap->GetImage();
    }
    return m_picture != nullptr ? m_picture->AcquireImage() : QImage();
}

BOOL CBitmapObj::GetPictureSize(CSize& size) const
{
    BITMAP bm;
    if (m_hBitmap != nullptr) {
        if (m_hBitmap->GetBitmap(&bm) == 0) {
            return FALSE;
        }
        size = CSize(bm.bmWidth, bm.bmHeight);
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
    BITMAP bm;
    if (m_hBitmap != nullptr && m_hBitmap->GetBitmap(&bm) != 0) {
        // The picture's bitmap is shared by every object showing it and is selected into
        // a context to be copied, which only one context may do at a time: compositions
        // on several threads take turns here.
        static std::mutex s_pictureBlit;
        const std::lock_guard<std::mutex> lock(s_pictureBlit);
        CDC memDC;
        if (memDC.CreateCompatibleDC(pDC)) {
            CBitmap* pOldBitmap = memDC.SelectObject(m_hBitmap);
            if (pOldBitmap != nullptr) {
                pDC->StretchBlt(r.left, r.top, r.Width(), r.Height(), &memDC, 0, 0, bm.bmWidth,
                                bm.bmHeight, SRCAND);
                memDC.SelectObject(pOldBitmap);
            }
            memDC.DeleteDC();
        }
    } else if (m_picture != nullptr && !m_picture->IsDecoded()) {
        // Read from the picture's bytes, and only the pixels this blit shows: a kept picture
        // is never decoded whole to be drawn, however large it is or how often it is drawn.
        const CPicture& picture = *m_picture;
        const CSize size = picture.GetSize();
        pDC->StretchBlt(
            r.left, r.top, r.Width(), r.Height(),
            [&picture](const std::vector<int>& cols, const std::vector<int>& rows, QImage& patch) {
                return picture.Sample(cols, rows, patch);
            },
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
        // (the built-in picture, an image from another format) is encoded.
        const std::vector<BYTE>* kept = nullptr;
        if (m_picture != nullptr && m_hBitmap == m_picture->GetBitmap()) {
            kept = m_picture->GetSourceStream();
        }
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
    if (!load.budgetSet) {
        SetLoadBudget(ar, LoadBudget(std::uint64_t(bytes->size()) + ar.BytesRemaining()));
    }
    const std::string_view key(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto known = load.pictures.find(key);
    if (known == load.pictures.end()) {
        std::shared_ptr<CPicture> picture;
        CSize size;
        if (CPicture::GetStreamSize(bytes->data(), bytes->size(), size)) {
            const std::int64_t pixels = std::int64_t(size.cx) * size.cy;
            if (pixels <= load.pixelsLeft) {
                picture = CPicture::LoadFromStream(bytes);
                if (picture != nullptr) {
                    load.pixelsLeft -= pixels;
                }
            }
            // Over the budget, or no memory for it now: kept, to be drawn from its bytes.
            if (picture == nullptr) {
                picture = CPicture::KeepStream(bytes);
            }
        }
        known = load.pictures.emplace(key, PictureLoad::Seen{bytes, std::move(picture)}).first;
    }
    TakePicture(known->second.picture);
}
