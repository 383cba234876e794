#pragma once
#include "RectObj.h"
#include "Size.h"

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
// - picture-held: m_picture holds the bitmap and m_hBitmap points into it.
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

    static constexpr const char* kPictureFileFilter = "Bitmap Files (*.bmp)";
    static constexpr const char* kPictureFileExt = "bmp";
    static constexpr const char* kDefaultPicturePath = ":/res/images/picture138.bmp";

    // Takes the built-in picture and sizes the rectangle to it.
    void LoadDefaultPicture();
    // Sets m_rect to (0, 0, width, height) of the bitmap; nothing without one.
    void SizeToPicture();
    // Replaces the picture by a file's, asking the user when path is null, and sizes the
    // rectangle to it at the same origin. FALSE, with nothing changed, when cancelled or
    // when the file does not decode.
    BOOL LoadPictureFile(LPCTSTR path);

    // The image drawn, or null when there is no picture.
    const QImage* GetPictureImage() const;
    // The picture's pixel size; FALSE when there is no picture.
    BOOL GetPictureSize(CSize& size) const;

    void Draw(CDC* pDC, BOOL selected) const override;
    // A picture is not taken to cover anything, whatever its pixels.
    BOOL CoversRect(const CRect&) const override { return FALSE; }
    void Serialize(CArchive& ar) override;

private:
    // Lets go of the current picture, deleting the bitmap only when the object owns it.
    void ReleasePicture();
    void TakePicture(std::shared_ptr<CPicture> picture);

    std::unique_ptr<CBitmap> m_ownBitmap; // the built-in picture's bitmap
};
