#pragma once
#include "Bitmap.h"
#include "Size.h"
#include "Types.h"

#include "raster/Image.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBmpDecoder;

// A picture and the bitmap it is drawn from. Every picture is a bitmap: whatever the
// decoder yields is converted to RGB32, so no other kind of picture can arise.
//
// The stream form is the one the drawing files carry: the tag "lt\0\0", a DWORD byte
// count, then a complete BMP file. BMP files are read by our own decoder (CBmpDecoder),
// which refuses any image whose declared size exceeds kMaxPixels before a pixel is
// allocated and never lets a pixel come from memory the data did not write.
//
// A picture read from bytes (a drawing's record, a .bmp file) holds them, shared and never
// copied again, and writes them back as they were: a resave changes nothing, so a bare BMP
// read from a record stays bare and bytes past the stated size stay too. Only a picture
// without such bytes is encoded, as a 24-bit BMP.
//
// A picture is either decoded, holding its bitmap, or kept: it holds only its bytes (to
// spare memory while a drawing loads). A kept picture is drawn straight from its bytes,
// reading only the pixels a blit samples (Sample); the headers are read and run-length
// rows noted once, on first use, by whichever thread gets there first while the others
// wait. Callers that want a kept picture's whole image get it through the process-wide
// CPictureCache (AcquireImage); drawing never does.
//
// Nothing here changes a picture's pixels once it is made, so one picture may be shown by
// many objects (see CBitmapObj::m_picture).
class CPicture
{
public:
    using Bytes = std::shared_ptr<const std::vector<BYTE>>;

    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;
    ~CPicture();

    // Reads a BMP file (known by its content, "BM") with our decoder. Null when the file
    // cannot be read, is not a BMP file, or does not decode. Its bytes are kept to be
    // written back, in the stream form. Files of other formats are the editor's to decode
    // (with the toolkit's image readers) and to hand over as pixels (FromPixels).
    static std::unique_ptr<CPicture> LoadFromFile(const std::string& path);
    // The same for the n bytes of a BMP file already read, of which at most kMaxFileBytes
    // are taken. Null unless they begin as a BMP file (IsBmpFile) and decode.
    static std::unique_ptr<CPicture> LoadFromBmpFile(const BYTE* data, size_t n);
    // Whether the n bytes begin as a BMP file does, so that LoadFromBmpFile is the reader.
    static bool IsBmpFile(const BYTE* data, size_t n);
    // A picture of pixels already decoded: height rows of width pixels 0xAARRGGBB (alpha
    // is ignored: pictures are opaque), row y at pixels + y * stride. It holds the bytes
    // SaveToStream gives for the same pixels (our 24-bit form) and is decoded from them,
    // as a BMP file is. Null for no pixels, more than kMaxPixels of them, or no memory.
    static std::unique_ptr<CPicture> FromPixels(int width, int height, const std::uint32_t* pixels,
                                                size_t stride);
    // Decodes the stream form. Bytes that do not begin with the tag are taken as a bare
    // BMP file. Null for no bytes, a count larger than the bytes present, or bytes that
    // do not decode as a BMP. The picture holds the bytes given (a copy of data, or bytes
    // itself) to write them back.
    static std::unique_ptr<CPicture> LoadFromStream(const BYTE* data, size_t n);
    static std::unique_ptr<CPicture> LoadFromStream(Bytes bytes);
    // A kept picture over the bytes, for bytes LoadFromStream would decode; else null.
    // Nothing is decoded yet.
    static std::unique_ptr<CPicture> KeepStream(const BYTE* data, size_t n);
    static std::unique_ptr<CPicture> KeepStream(Bytes bytes);
    // The size of the picture the bytes would decode to, read from their headers alone;
    // FALSE when LoadFromStream would give none.
    static BOOL GetStreamSize(const BYTE* data, size_t n, CSize& size);
    // A picture over a copy of image; null for a null image. It has no bytes of its own.
    static std::unique_ptr<CPicture> FromImage(const raster::Image& image);

    // The stream form of image as a 24-bit bottom-up BMP. Empty for a null image or one too
    // large to be described by the format's 32-bit sizes.
    static std::vector<BYTE> SaveToStream(const raster::Image& image);
    // The same for pixels laid out as FromPixels takes them; empty for no pixels.
    static std::vector<BYTE> SaveToStream(int width, int height, const std::uint32_t* pixels,
                                          size_t stride);
    // The bytes to store: those it was read from (GetSourceStream), else the stream form
    // of its image.
    std::vector<BYTE> SaveToStream() const;
    // Whether the n bytes at data are exactly what SaveToStream(image) gives.
    static BOOL IsStreamOf(const raster::Image& image, const BYTE* data, size_t n);

    // The bytes to store for this picture instead of encoding it: those it was read from,
    // as long as a decoded picture's bitmap still holds what they decode to (it is checked
    // again after anything painted into it); else null.
    const std::vector<BYTE>* GetSourceStream() const;

    BOOL IsDecoded() const { return !m_kept; }
    // The bitmap of a decoded picture, owned by it and living as long as it does; null for
    // a kept picture.
    CBitmap* GetBitmap() { return m_kept ? nullptr : &m_bitmap; }
    // A decoded picture's image; a null image for a kept one.
    const raster::Image& GetImage() const { return m_bitmap.GetImage(); }
    // The whole image, from any thread: a decoded picture's, or a kept picture's from the
    // cache, decoded again when the cache no longer holds it. A copy sharing the pixels,
    // valid for as long as it is held.
    raster::Image AcquireImage() const;
    CSize GetSize() const;

    // The pixels of a kept picture that a blit samples, read from its bytes (see
    // CDC::Sampler): patch gets pixel (cols[c], rows[r]) at (c, r). From any thread. FALSE
    // for a decoded picture or when its bytes cannot be readied (no memory).
    bool Sample(const std::vector<int>& cols, const std::vector<int>& rows,
                raster::Image& patch) const;
    // How many times the bytes were readied for sampling: never more than once.
    std::uint64_t GetPrepareCount() const { return m_prepares.load(); }
    // The pixels all kept pictures of this process have sampled, for tests and benchmarks.
    static std::uint64_t GetSampledPixels();

    // The largest image decoded: 64 MB of RGB32 pixels.
    static constexpr std::int64_t kMaxPixels = std::int64_t(4096) * 4096;
    static constexpr DWORD kStreamTag = 0x0000746C;
    // Reading a BMP file stops here: no BMP within the pixel limit needs more bytes.
    static constexpr std::int64_t kMaxFileBytes = kMaxPixels * 4 + (std::int64_t(1) << 20);

private:
    CPicture();

    // The bytes' decoder, readied on first use; null when they cannot be.
    const CBmpDecoder* Prepared() const;
    // Whether the bitmap holds exactly what the bytes decode to.
    bool BitmapShowsSource() const;

    CBitmap m_bitmap;
    Bytes m_source; // the stream form as read; null for a picture made from an image
    bool m_kept = false;
    CSize m_keptSize;
    std::uint64_t m_cacheKey = 0; // a kept picture's key in CPictureCache

    mutable std::once_flag m_prepareOnce;
    mutable std::unique_ptr<CBmpDecoder> m_prepared;
    mutable std::atomic<std::uint64_t> m_prepares{0};
    // The image (by cache key) last found to hold what the bytes decode to, and whether it did.
    mutable std::mutex m_checkMutex;
    mutable std::uint64_t m_checkedImage = 0;
    mutable bool m_checkedSame = false;
};
