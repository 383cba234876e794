#pragma once
#include "RectObj.h"
#include "Size.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CBitmap;
class CPicture;
class QImage;

// A rectangle that shows a picture: filled in its colour, with the whole picture stretched
// over it and combined by AND, so the colour tints the picture. Geometry, handles and
// drags are the rectangle's.
//
// Three picture states:
// - none: m_hBitmap and m_picture null (a record whose picture did not decode);
// - built-in: m_hBitmap is the object's own bitmap, m_picture null;
// - picture-held: m_picture holds the bitmap and m_hBitmap points into it; or, for a
//   picture a load kept undecoded to spare memory (CPicture::IsDecoded false), m_picture
//   holds its bytes and m_hBitmap is null. Such a picture is drawn straight from its
//   bytes, reading only the pixels each blit shows.
// A picture read from bytes stores them unchanged, decoded or kept.
//
// While a drawing loads, the pictures of distinct picture bytes are decoded only as long
// as their pixels fit the archive's budget (SetLoadBudget); the rest are kept.
class CBitmapObj : public CRectObj
{
    DECLARE_SERIAL(CBitmapObj)

public:
    CBitmapObj();
    ~CBitmapObj() override;

    CBitmap* m_hBitmap; // the bitmap drawn; never owned through this pointer
    // Holds m_hBitmap when it came from a file or record. A counted reference: the picture
    // objects of one drawing that were read from the same picture bytes share one picture.
    std::shared_ptr<CPicture> m_picture;

    // Asks the user for a picture file: given the dialog's filter and default extension,
    // the chosen path, or nothing when cancelled.
    using PictureFileChooser =
        std::function<std::optional<std::string>(const char* filter, const char* defaultExt)>;
    // Installed by the application; without one, LoadPictureFile(nullptr) returns FALSE.
    static void SetPictureFileChooser(PictureFileChooser chooser);
    // Runs the installed chooser; nothing when cancelled or when none is installed. The
    // chooser's dialog runs the event loop: a caller that holds an object must check that
    // it still exists once this returns.
    static std::optional<std::string> ChoosePictureFile();

    static constexpr const char* kPictureFileFilter = "Bitmap Files (*.bmp)";
    static constexpr const char* kPictureFileExt = "bmp";
    static constexpr const char* kDefaultPicturePath = ":/res/images/picture138.bmp";

    // Takes the built-in picture and sizes the rectangle to it.
    void LoadDefaultPicture();
    // Sets m_rect to (0, 0, width, height) of the bitmap; nothing without one.
    void SizeToPicture();
    // Replaces the picture by a file's, asking the user when path is null, and sizes the
    // rectangle to it at the same origin. FALSE, with nothing changed, when cancelled or
    // when the file does not decode. With a null path the object must outlive the dialog;
    // the view asks through ChoosePictureFile and checks instead.
    BOOL LoadPictureFile(LPCTSTR path);

    // The whole image, or a null image when there is no picture; a kept picture is decoded
    // through the cache (drawing does not need this). A copy sharing the pixels, safe to
    // hold from any thread.
    QImage GetPictureImage() const;
    // The picture's pixel size, a kept picture's too; FALSE when there is no picture.
    BOOL GetPictureSize(CSize& size) const;

    // The decoded pixels the pictures read through ar may still take; those of a picture
    // whose bytes are new to ar are taken from it, and a picture that does not fit is kept
    // undecoded. Without a budget set, the first picture read sets LoadBudget of the bytes
    // then remaining.
    static void SetLoadBudget(CArchive& ar, std::int64_t pixels);
    // The budget for reading a file of this many bytes: one picture of the largest size,
    // more only in proportion to the file (no sound file packs more than 128 picture pixels
    // into a byte), and never beyond kMaxLoadPixels.
    static std::int64_t LoadBudget(std::uint64_t fileBytes);
    static constexpr std::int64_t kMaxLoadPixels = std::int64_t(4) * 4096 * 4096;

    void Draw(CDC* pDC, BOOL selected) const override;
    // A picture is not taken to cover anything, whatever its pixels.
    BOOL CoversRect(const CRect&) const override { return FALSE; }
    BOOL CanCover() const override { return FALSE; }
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;

private:
    // Lets go of the current picture, deleting the bitmap only when the object owns it.
    void ReleasePicture();
    void TakePicture(std::shared_ptr<CPicture> picture);

    std::unique_ptr<CBitmap> m_ownBitmap; // the built-in picture's bitmap
};
