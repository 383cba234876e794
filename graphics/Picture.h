#pragma once
#include "Bitmap.h"
#include "Size.h"
#include "Types.h"

#include <QImage>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// A picture and the bitmap it is drawn from. Every picture is a bitmap: whatever the
// decoder yields is converted to RGB32, so no other kind of picture can arise.
//
// The stream form is the one the drawing files carry: the tag "lt\0\0", a DWORD byte
// count, then a complete BMP file. BMP files are read by our own decoder (CBmpDecoder),
// which refuses any image whose declared size exceeds kMaxPixels before a pixel is
// allocated and never lets a pixel come from memory the data did not write.
//
// A picture is either decoded, holding its bitmap, or kept: it holds only the stream bytes
// it came from (to spare memory while a drawing loads), and is decoded through the
// process-wide CPictureCache each time it is drawn and the cache no longer holds it.
//
// Nothing here changes a picture's pixels once it is made, so one picture may be shown by
// many objects (see CBitmapObj::m_picture).
class CPicture
{
public:
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    ~CPicture();

    // Decodes a file by its content: a BMP file by our decoder, anything else in any format
    // Qt's image readers know. Null when it cannot be read or decoded.
    static std::unique_ptr<CPicture> LoadFromFile(const std::string& path);
    // Decodes the stream form. Bytes that do not begin with the tag are taken as a bare
    // BMP file. Null for no bytes, a count larger than the bytes present, or bytes that
    // do not decode as a BMP.
    static std::unique_ptr<CPicture> LoadFromStream(const BYTE* data, size_t n);
    // A kept picture over a copy of the bytes, for bytes LoadFromStream would decode; else
    // null. Nothing is decoded yet.
    static std::unique_ptr<CPicture> KeepStream(const BYTE* data, size_t n);
    // The size of the picture the bytes would decode to, read from their headers alone;
    // FALSE when LoadFromStream would give none.
    static BOOL GetStreamSize(const BYTE* data, size_t n, CSize& size);
    // A picture over a copy of image; null for a null image.
    static std::unique_ptr<CPicture> FromImage(const QImage& image);

    // The stream form of image as a 24-bit bottom-up BMP. Empty for a null image or one too
    // large to be described by the format's 32-bit sizes.
    static std::vector<BYTE> SaveToStream(const QImage& image);
    // A kept picture's own bytes; else the stream form of its image.
    std::vector<BYTE> SaveToStream() const;
    // Whether the n bytes at data are exactly what SaveToStream(image) gives.
    static BOOL IsStreamOf(const QImage& image, const BYTE* data, size_t n);

    // The bytes to store for this picture instead of encoding it: a kept picture's bytes,
    // or those a decoded picture came from when they are exactly what SaveToStream gives
    // for its image now; else null.
    const std::vector<BYTE>* GetSourceStream() const;

    BOOL IsDecoded() const { return !m_kept; }
    // The bitmap of a decoded picture, owned by it and living as long as it does; null for
    // a kept picture.
    CBitmap* GetBitmap() { return m_kept ? nullptr : &m_bitmap; }
    // A decoded picture's image; a null image for a kept one.
    const QImage& GetImage() const { return m_bitmap.GetImage(); }
    // The pixels to draw, from any thread: a decoded picture's image, or a kept picture's
    // from the cache, decoded again when the cache no longer holds it. A copy sharing the
    // pixels, valid for as long as it is held.
    QImage AcquireImage() const;
    CSize GetSize() const;

    // The largest image decoded: 64 MB of RGB32 pixels.
    static constexpr std::int64_t kMaxPixels = std::int64_t(4096) * 4096;
    static constexpr DWORD kStreamTag = 0x0000746C;

private:
    CPicture() = default;

    CBitmap m_bitmap;
    // From LoadFromStream only when they were already in the form we write; a kept
    // picture's bytes always.
    std::vector<BYTE> m_sourceStream;
    bool m_kept = false;
    CSize m_keptSize;
    std::uint64_t m_cacheKey = 0; // a kept picture's key in CPictureCache
};
