#pragma once
#include "Bitmap.h"
#include "Size.h"
#include "Types.h"

#include <QImage>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A decoded picture and the bitmap it is drawn from. Every picture is a bitmap: whatever
// the decoder yields is converted to RGB32, so no other kind of picture can arise.
//
// The stream form is the one the drawing files carry: the tag "lt\0\0", a DWORD byte
// count, then a complete BMP file.
//
// Decoding refuses any image whose declared size exceeds kMaxPixels before a pixel is
// allocated, so a small file cannot claim a huge image.
//
// Nothing here changes a picture's pixels once it is made, so one picture may be shown by
// many objects (see CBitmapObj::m_picture).
class CPicture
{
public:
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    // Decodes a file by its content, in any format the image decoder reads. Null when it
    // cannot be read or decoded.
    static std::unique_ptr<CPicture> LoadFromFile(const std::string& path);
    // Decodes the stream form. Bytes that do not begin with the tag are taken as a bare
    // BMP file. Null for no bytes, a count larger than the bytes present, or bytes that
    // do not decode as a BMP.
    static std::unique_ptr<CPicture> LoadFromStream(const BYTE* data, size_t n);
    // A picture over a copy of image; null for a null image.
    static std::unique_ptr<CPicture> FromImage(const QImage& image);

    // The stream form of image as a 24-bit bottom-up BMP. Empty for a null image or one too
    // large to be described by the format's 32-bit sizes.
    static std::vector<BYTE> SaveToStream(const QImage& image);
    std::vector<BYTE> SaveToStream() const { return SaveToStream(GetImage()); }
    // Whether the n bytes at data are exactly what SaveToStream(image) gives.
    static BOOL IsStreamOf(const QImage& image, const BYTE* data, size_t n);

    // The bytes this picture was decoded from, when they are exactly what SaveToStream
    // gives for its image now, so that storing it need not encode it again; else null.
    const std::vector<BYTE>* GetSourceStream() const;

    // The bitmap is owned by the picture and lives as long as it does.
    CBitmap* GetBitmap() { return &m_bitmap; }
    const QImage& GetImage() const { return m_bitmap.GetImage(); }
    CSize GetSize() const { return CSize(GetImage().width(), GetImage().height()); }

    // The largest image decoded: 64 MB of RGB32 pixels.
    static constexpr std::int64_t kMaxPixels = std::int64_t(4096) * 4096;
    static constexpr DWORD kStreamTag = 0x0000746C;

private:
    CPicture() = default;

    CBitmap m_bitmap;
    // Kept from LoadFromStream only when they were already in the form we write.
    std::vector<BYTE> m_sourceStream;
};
