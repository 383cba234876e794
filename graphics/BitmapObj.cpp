#include "BitmapObj.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "Bitmap.h"
#include "DC.h"
#include "File.h"
#include "Picture.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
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

// The pictures one load has decoded, by their bytes, failures included: a drawing that
// shows the same picture many times decodes it and holds it once.
using DecodedPictures = std::unordered_map<std::string, std::shared_ptr<CPicture>>;
constexpr char kDecodedPicturesKey = 0;
} // namespace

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
        if (!Chooser()) {
            return FALSE;
        }
        std::optional<std::string> answer = Chooser()(kPictureFileFilter, kPictureFileExt);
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

const QImage* CBitmapObj::GetPictureImage() const
{
    if (m_hBitmap == nullptr || m_hBitmap->GetImage().isNull()) {
        return nullptr;
    }
    return &m_hBitmap->GetImage();
}

BOOL CBitmapObj::GetPictureSize(CSize& size) const
{
    BITMAP bm;
    if (m_hBitmap == nullptr || m_hBitmap->GetBitmap(&bm) == 0) {
        return FALSE;
    }
    size = CSize(bm.bmWidth, bm.bmHeight);
    return TRUE;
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
    }
    if (selected) {
        DrawHandles(pDC, r);
    }
}

void CBitmapObj::Serialize(CArchive& ar)
{
    CRectObj::Serialize(ar);
    if (ar.IsStoring()) {
        // A picture read from bytes in our own form writes them back as they were, which
        // is what encoding it would write.
        const std::vector<BYTE>* kept = nullptr;
        if (m_picture != nullptr && m_hBitmap == m_picture->GetBitmap()) {
            kept = m_picture->GetSourceStream();
        }
        std::vector<BYTE> encoded;
        if (kept == nullptr) {
            if (const QImage* image = GetPictureImage()) {
                encoded = CPicture::SaveToStream(*image);
            }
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
    std::string bytes(n, '\0');
    const UINT got = n == 0 ? 0 : ar.Read(bytes.data(), n);
    bytes.resize(got);
    DecodedPictures& decoded = ar.GetClassState<DecodedPictures>(&kDecodedPicturesKey);
    auto known = decoded.find(bytes);
    if (known == decoded.end()) {
        std::shared_ptr<CPicture> picture =
            CPicture::LoadFromStream(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size());
        known = decoded.emplace(std::move(bytes), std::move(picture)).first;
    }
    TakePicture(known->second);
}
