#pragma once
#include "Size.h"
#include "Types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Reads Windows BMP files: the 12-byte OS/2 core header and the 40-byte info header with
// its longer successors (52, 56, 64, 108, 124 bytes); 1, 4 and 8 bits through a colour
// table, 16, 24 and 32 bits direct or by bit fields, and 4- and 8-bit run-length coding;
// rows bottom-up or top-down.
//
// The headers are checked, and the declared size held against the caller's limit, before
// anything is allocated. Every read of the data is bounded by the bytes given. The image
// starts black and only what the data actually delivers is written, so pixel data that
// ends early, runs that skip pixels and palette indices beyond the table all give black,
// the same on every run.
//
// Pictures here are opaque bitmaps combined with the canvas by AND, so a 32-bit pixel's
// fourth byte and an alpha mask are ignored: every decoded pixel is opaque.
class CBmpDecoder
{
public:
    // Reads the headers of the n bytes at data (which stay the caller's and must outlive
    // Decode). FALSE when they are not a BMP read here, or declare an image of no pixels
    // or of more than maxPixels.
    BOOL ReadHeader(const BYTE* data, size_t n, std::int64_t maxPixels);

    CSize GetSize() const { return CSize(m_width, m_height); }

    // Writes the image after a successful ReadHeader into out, pixels 0xFFRRGGBB row by
    // row from the top, stride pixels apart: GetSize().cy rows of at least GetSize().cx
    // pixels, every one of them written. FALSE, writing nothing, before a ReadHeader that
    // succeeded.
    bool DecodeInto(std::uint32_t* out, size_t stride) const;

    // Readies Sample after a successful ReadHeader. Rows without compression are found by
    // arithmetic; for run-length data one scan of the bytes notes where the data stands at
    // every kRleStride-th row, so a row is reached again from at most that many rows
    // before it. Throws std::bad_alloc when there is no memory for the notes.
    void IndexRows();

    // The pixels Decode would give where rows (counted from the top) cross cols, written
    // row by row into out, stride pixels apart. Both lists are non-decreasing and within
    // the image. Reads only the rows asked for, and of run-length data the runs up to
    // them; safe from several threads at once once IndexRows is done.
    void Sample(const std::vector<int>& rows, const std::vector<int>& cols, std::uint32_t* out,
                size_t stride) const;

    static constexpr std::int64_t kRleStride = 16;

private:
    enum class Coding
    {
        Palette, // 1, 4, 8 bits uncompressed
        Direct,  // 16, 24, 32 bits, by the masks (24 bits by bytes)
        Rle8,
        Rle4
    };

    struct Channel
    {
        int shift = 0;
        std::uint32_t max = 0; // the mask shifted down; 0 for an absent channel
    };

    // Where run-length decoding stands: the next code at pos, the pixel x of the row row
    // (in the order the file stores rows); done once the data or the image has ended.
    struct RleState
    {
        size_t pos = 0;
        std::int64_t x = 0;
        std::int64_t row = 0;
        bool done = false;
    };
    template <class Paint> void RleStep(RleState& s, Paint&& paint) const;
    void SampleRow(std::int64_t fileRow, const std::vector<int>& cols, std::uint32_t* out) const;
    void SampleRle(const std::vector<int>& rows, const std::vector<int>& cols, std::uint32_t* out,
                   size_t stride) const;

    void DecodeRows(std::uint32_t* out, size_t stride) const;
    void DecodeRle(std::uint32_t* out, size_t stride) const;
    std::uint32_t Colour(std::uint32_t index) const;
    std::uint32_t Direct(std::uint32_t value) const;
    void SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue);

    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_topDown = false;
    int m_bpp = 0;
    Coding m_coding = Coding::Palette;
    size_t m_pixelOffset = 0;
    std::array<std::uint32_t, 256> m_palette{};
    std::uint32_t m_paletteSize = 0;
    std::array<Channel, 3> m_channels{}; // red, green, blue
    // For run-length data after IndexRows: entry b is the first state of the scan on a row
    // at or beyond b * kRleStride. Rows of blocks past the end were never reached.
    std::vector<RleState> m_rleIndex;
};
