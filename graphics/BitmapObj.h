#pragma once
#include "RectObj.h"
#include "Size.h"

#include <cstdint>
#include <memory>

class CPicture;
#include "raster/Image.h"

// A rectangle that shows a picture: filled in its colour, with the whole picture stretched
// over it and combined by AND, so the colour tints the picture. Geometry, handles and
// drags are the rectangle's.
//
// The picture is m_picture, shared and never changed once made, so that objects, copies
// and composition threads may all hold and draw it at once without a lock:
// - null: no picture (a record whose picture did not decode);
// - a decoded picture: the built-in picture (one for the whole process, without bytes of
//   its own), a file's, or a record's;
// - a kept picture (CPicture::IsDecoded false): one a load kept undecoded to spare memory,
//   holding only its bytes, drawn straight from them, reading only the pixels each blit
//   shows.
// A picture read from bytes stores them unchanged, decoded or kept.
//
// While a drawing loads, the pictures of distinct picture bytes are decoded only as long
// as their pixels fit the archive's budget (SetLoadBudget, CPictureLoadBudget); the rest
// are kept.
class CBitmapObj : public CRectObj
{
    DECLARE_SERIAL(CBitmapObj)

public:
    CBitmapObj();
    ~CBitmapObj() override;

    // The picture shown; see the class comment. A counted reference: the picture objects
    // of one drawing that were read from the same picture bytes share one picture.
    std::shared_ptr<const CPicture> m_picture;

    static constexpr const char* kPictureFileFilter = "Bitmap Files (*.bmp)";
    static constexpr const char* kPictureFileExt = "bmp";

    // Takes the built-in picture and sizes the rectangle to it.
    void LoadDefaultPicture();
    // Sets m_rect to (0, 0, width, height) of a decoded picture; nothing without one.
    void SizeToPicture();
    // Replaces the picture by picture and sizes the rectangle to it at the same origin.
    // FALSE, with nothing changed, for no picture.
    BOOL SetPicture(std::shared_ptr<const CPicture> picture);
    // SetPicture with the BMP file at path (CPicture::LoadFromFile). FALSE, with nothing
    // changed, for a null path or a file that is no BMP or does not decode. The editor
    // reads other formats itself and hands the picture to SetPicture.
    BOOL LoadPictureFile(LPCTSTR path);

    // The whole image, or a null image when there is no picture; a kept picture is decoded
    // through the cache (drawing does not need this). A copy sharing the pixels, safe to
    // hold from any thread.
    raster::Image GetPictureImage() const;
    // The decoded picture's image, living as long as the picture; null when there is no
    // picture or it is kept undecoded.
    const raster::Image* GetDecodedImage() const;
    // The picture's pixel size, a kept picture's too; FALSE when there is no picture.
    BOOL GetPictureSize(CSize& size) const;

    // The decoded pixels the pictures read through ar may still take; those of a picture
    // whose bytes are new to ar are taken from it, and a picture that does not fit is kept
    // undecoded. Without a budget set, the first picture read sets
    // CPictureLoadBudget::ForFile of the bytes then remaining.
    static void SetLoadBudget(CArchive& ar, std::int64_t pixels);

    void Draw(CDC* pDC, BOOL selected) const override;
    // A picture is not taken to cover anything, whatever its pixels.
    BOOL CoversRect(const CRect&) const override { return FALSE; }
    BOOL CanCover(LONG) const override { return FALSE; }
    void Accept(CGraphObjVisitor& visitor) const override;
    void Serialize(CArchive& ar) override;
};
