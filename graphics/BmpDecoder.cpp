/*
 * Reads a BMP file held in memory and turns its pixels into opaque 32-bit values, either the whole
 * picture or just chosen rows and columns. ReadHeader comes first: it checks the headers and
 * records the size, coding, colours and a pointer to the caller's bytes, which must stay alive as
 * long as pixels are read. DecodeInto then paints everything, while Sample reads only what is
 * asked for. Run-length data has no fixed row positions, so IndexRows has to run between
 * ReadHeader and Sample, or sampling such a picture gives only black. Truncated pixel data is no
 * error: the pixels it does not reach are black.
 */
#include "BmpDecoder.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {
constexpr size_t kFileHeaderBytes = 14;
constexpr DWORD kCoreHeaderBytes = 12;
constexpr std::uint32_t kBlack = 0xFF000000u;

// An opaque pixel of the three channels, laid out as the bitmaps hold them.
constexpr std::uint32_t Rgb(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    return kBlack | ((red & 0xFFu) << 16) | ((green & 0xFFu) << 8) | (blue & 0xFFu);
}

enum : DWORD
{
    kBiRgb = 0,
    kBiRle8 = 1,
    kBiRle4 = 2,
    kBiBitFields = 3
};

// Built byte by byte, low byte first, so p needs no alignment and the host's byte order does not
// matter: 0x34 0x12 gives 0x1234.
WORD GetWord(const BYTE* p)
{
    return WORD(p[0] | (p[1] << 8));
}

DWORD GetDWord(const BYTE* p)
{
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more never passes
    // through the sign bit of an int.
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}

bool IsInfoHeaderSize(DWORD size)
{
    // 40: the info header; 52 and 56 add the colour masks; 64: OS/2's second header;
    // 108 and 124: the V4 and V5 headers.
    return size == 40 || size == 52 || size == 56 || size == 64 || size == 108 || size == 124;
}
} // namespace

// Resets the decoder, then fills it from the headers alone; no pixel is read. FALSE for data that
// is no BMP, for a coding not handled here and for a picture of more than maxPixels pixels, so a
// caller can refuse a size before allocating for it.
BOOL CBmpDecoder::ReadHeader(const BYTE* data, size_t n, std::int64_t maxPixels)
{
    *this = CBmpDecoder();
    // The 4 bytes past the file header are the size of the next header, read just below to tell
    // the header kinds apart.
    if (data == nullptr || n < kFileHeaderBytes + 4 || data[0] != 'B' || data[1] != 'M') {
        return FALSE;
    }
    const DWORD pixelOffset = GetDWord(data + 10);
    const DWORD headerBytes = GetDWord(data + kFileHeaderBytes);
    const BYTE* h = data + kFileHeaderBytes;

    std::int64_t width = 0;
    std::int64_t height = 0;
    DWORD compression = kBiRgb;
    DWORD coloursUsed = 0;
    size_t paletteEntryBytes = 4;
    size_t tableOffset = 0; // where the masks (40-byte header) or the colour table start
    if (headerBytes == kCoreHeaderBytes) {
        if (n < kFileHeaderBytes + kCoreHeaderBytes) {
            return FALSE;
        }
        // This header's sizes are unsigned 16-bit values, so its height cannot be negative and its
        // rows are always stored bottom-up.
        width = GetWord(h + 4);
        height = GetWord(h + 6);
        m_bpp = GetWord(h + 10);
        if (m_bpp != 1 && m_bpp != 4 && m_bpp != 8 && m_bpp != 24) {
            return FALSE;
        }
        paletteEntryBytes = 3;
        tableOffset = kFileHeaderBytes + kCoreHeaderBytes;
    } else if (IsInfoHeaderSize(headerBytes)) {
        if (n < kFileHeaderBytes + headerBytes) {
            return FALSE;
        }
        // Read as signed: a negative height marks rows stored from the top down.
        width = std::int32_t(GetDWord(h + 4));
        height = std::int32_t(GetDWord(h + 8));
        m_bpp = GetWord(h + 14);
        compression = GetDWord(h + 16);
        coloursUsed = GetDWord(h + 32);
        tableOffset = kFileHeaderBytes + headerBytes;
        switch (compression) {
        case kBiRgb:
            if (m_bpp != 1 && m_bpp != 4 && m_bpp != 8 && m_bpp != 16 && m_bpp != 24 &&
                m_bpp != 32) {
                return FALSE;
            }
            break;
        case kBiRle8:
            if (m_bpp != 8) {
                return FALSE;
            }
            break;
        case kBiRle4:
            if (m_bpp != 4) {
                return FALSE;
            }
            break;
        case kBiBitFields:
            // In OS/2's header this value means another coding altogether.
            if ((m_bpp != 16 && m_bpp != 32) || headerBytes == 64) {
                return FALSE;
            }
            break;
        default:
            return FALSE;
        }
    } else {
        return FALSE;
    }

    // Height is held in 64 bits, so negating the lowest 32-bit value does not overflow:
    // -2147483648 becomes 2147483648, which the range check below refuses.
    if (height < 0) {
        m_topDown = true;
        height = -height;
    }
    // The product is reached only once both sides are known to fit an int, so it stays below 2^62
    // and cannot overflow.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() ||
        height > std::numeric_limits<int>::max() || width * height > maxPixels) {
        return FALSE;
    }
    m_width = int(width);
    m_height = int(height);

    size_t headersEnd = tableOffset;
    if (m_bpp <= 8) {
        m_coding = compression == kBiRle8   ? Coding::Rle8
                   : compression == kBiRle4 ? Coding::Rle4
                                            : Coding::Palette;
        const std::uint32_t capacity = std::uint32_t(1) << m_bpp;
        // A count of zero or one too large for the depth means a full table: at 4 bits, 10 gives
        // 10 entries, but 0 or 300 gives 16.
        m_paletteSize = coloursUsed != 0 && coloursUsed < capacity ? coloursUsed : capacity;
        m_palette.fill(kBlack);
        // Entries the data does not hold stay black.
        for (std::uint32_t i = 0; i < m_paletteSize; ++i) {
            const size_t at = tableOffset + size_t(i) * paletteEntryBytes;
            // Only the three colour bytes must be present, so a last entry cut off before its
            // fourth byte still counts.
            if (at + 3 > n) {
                break;
            }
            m_palette[i] = Rgb(data[at + 2], data[at + 1], data[at]);
        }
        headersEnd = tableOffset + size_t(m_paletteSize) * paletteEntryBytes;
    } else {
        m_coding = Coding::Direct;
        if (compression == kBiBitFields) {
            // The masks follow a 40-byte header; the longer headers hold them.
            const size_t at = headerBytes == 40 ? tableOffset : kFileHeaderBytes + 40;
            // The masks start at byte 54 in both cases. A missing palette entry can stay black,
            // but without masks no pixel can be read, so this fails.
            if (at + 12 > n) {
                return FALSE;
            }
            SetMasks(GetDWord(data + at), GetDWord(data + at + 4), GetDWord(data + at + 8));
            // Here the masks lie after the header and push the earliest pixel position from 54 to
            // 66; a longer header has already counted them.
            if (headerBytes == 40) {
                headersEnd = tableOffset + 12;
            }
        } else if (m_bpp == 16) {
            // Five bits for each channel; the top bit of the word is ignored.
            SetMasks(0x7C00, 0x03E0, 0x001F);
        } else {
            SetMasks(0xFF0000, 0x00FF00, 0x0000FF);
        }
    }
    // An offset pointing back into the headers is not followed: the pixels come after them.
    m_pixelOffset = std::max<size_t>(pixelOffset, headersEnd);
    // Set only after every check has passed, since the reading methods take a non-null m_data to
    // mean there is a picture.
    m_data = data;
    m_size = n;
    return TRUE;
}

// Splits each mask into a shift and the largest value left after it: 0x07E0 gives shift 5 and
// maximum 63. A zero mask is handled apart, because countr_zero would return 32 and shifting a
// 32-bit value that far is undefined.
void CBmpDecoder::SetMasks(std::uint32_t red, std::uint32_t green, std::uint32_t blue)
{
    const std::uint32_t masks[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (masks[c] == 0) {
            m_channels[size_t(c)] = Channel();
            continue;
        }
        const int shift = std::countr_zero(masks[c]);
        m_channels[size_t(c)] = Channel{shift, masks[c] >> shift};
    }
}

// An index may exceed a shortened palette: with 10 entries at 4 bits, index 12 is still possible
// in the data and gives black.
std::uint32_t CBmpDecoder::Colour(std::uint32_t index) const
{
    return index < m_paletteSize ? m_palette[index] : kBlack;
}

std::uint32_t CBmpDecoder::Direct(std::uint32_t value) const
{
    int rgb[3] = {0, 0, 0};
    for (int c = 0; c < 3; ++c) {
        const Channel& ch = m_channels[size_t(c)];
        if (ch.max != 0) {
            // Scaled to the full range, so a channel's largest value is 255.
            const std::uint64_t v = (value >> ch.shift) & ch.max;
            // Adding half the maximum rounds to nearest: for a 5-bit channel, 16 gives (4080 + 15)
            // / 31 = 132 and 31 gives 255. The 64-bit type is needed because a mask may be up to
            // 32 bits wide.
            rgb[c] = int((v * 255 + ch.max / 2) / ch.max);
        }
    }
    return Rgb(rgb[0], rgb[1], rgb[2]);
}

// Paints the whole picture, top row first, into out; stride counts pixels, not bytes, and may
// exceed the width. True means the picture was painted, not that the data was complete.
bool CBmpDecoder::DecodeInto(std::uint32_t* out, size_t stride) const
{
    if (m_data == nullptr || out == nullptr || stride < size_t(m_width)) {
        return false;
    }
    // Black wherever the data does not reach.
    for (int y = 0; y < m_height; ++y) {
        std::fill(out + size_t(y) * stride, out + size_t(y) * stride + size_t(m_width), kBlack);
    }
    if (m_coding == Coding::Rle8 || m_coding == Coding::Rle4) {
        DecodeRle(out, stride);
    } else {
        DecodeRows(out, stride);
    }
    return true;
}

void CBmpDecoder::DecodeRows(std::uint32_t* image, size_t stride) const
{
    // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 120 bits, so (120 +
    // 31) / 32 * 4 = 16 bytes. 64 bits keep wide pictures from overflowing.
    const std::uint64_t rowBytes = (std::uint64_t(m_width) * std::uint64_t(m_bpp) + 31) / 32 * 4;
    for (int r = 0; r < m_height; ++r) {
        const std::uint64_t start = m_pixelOffset + std::uint64_t(r) * rowBytes;
        // Later rows start further on still, so none of them has data either.
        if (start >= m_size) {
            break;
        }
        // The last row present may be cut short; the loops below paint only the pixels whose bytes
        // are all there.
        const size_t avail = size_t(std::min<std::uint64_t>(rowBytes, m_size - start));
        const BYTE* in = m_data + start;
        std::uint32_t* out = image + size_t(m_topDown ? r : m_height - 1 - r) * stride;
        switch (m_bpp) {
        case 24:
            for (size_t x = 0; x < size_t(m_width) && x * 3 + 3 <= avail; ++x) {
                out[x] = Rgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
            }
            break;
        case 32:
            for (size_t x = 0; x < size_t(m_width) && x * 4 + 4 <= avail; ++x) {
                out[x] = Direct(GetDWord(in + x * 4));
            }
            break;
        case 16:
            for (size_t x = 0; x < size_t(m_width) && x * 2 + 2 <= avail; ++x) {
                out[x] = Direct(GetWord(in + x * 2));
            }
            break;
        default: {
            const int bpp = m_bpp;
            const std::uint32_t mask = (1u << bpp) - 1;
            for (size_t x = 0; x < size_t(m_width); ++x) {
                const size_t bit = x * size_t(bpp);
                if (bit / 8 >= avail) {
                    break;
                }
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 3 starts at bit 12,
                // which is byte 1 with shift 0, its low half.
                const int shift = 8 - bpp - int(bit % 8);
                out[x] = Colour((in[bit / 8] >> shift) & mask);
            }
            break;
        }
        }
    }
}

// Walks the run-length codes once from the start, painting as it goes. The codes can move the
// position outside the picture, so row and x are free to run past the edges and the two lambdas do
// the clipping.
void CBmpDecoder::DecodeRle(std::uint32_t* image, size_t stride) const
{
    const bool rle4 = m_coding == Coding::Rle4;
    size_t pos = m_pixelOffset;
    std::int64_t x = 0;
    std::int64_t row = 0; // rows counted in the order the file stores them
    std::uint32_t* line = nullptr;
    auto selectRow = [&]() {
        line = row < m_height ? image + size_t(m_topDown ? row : m_height - 1 - row) * stride
                              : nullptr;
    };
    auto put = [&](std::uint32_t index) {
        if (line != nullptr && x < m_width) {
            line[x] = Colour(index);
        }
        // x advances even when nothing is painted, so a run past the right edge is cut off there
        // rather than wrapped onto the next row.
        ++x;
    };
    selectRow();
    // Each step consumes at least two bytes, so the loop ends with the data.
    while (row < m_height && pos + 2 <= m_size) {
        const BYTE count = m_data[pos];
        const BYTE value = m_data[pos + 1];
        pos += 2;
        if (count > 0) {
            // A run: one index repeated, or for four bits two indices in turn.
            for (int i = 0; i < count; ++i) {
                // In a four-bit run the high half comes first: count 5 with value 0x3A paints 3,
                // A, 3, A, 3.
                put(rle4 ? (i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            }
            continue;
        }
        switch (value) {
        case 0: // end of line
            x = 0;
            ++row;
            selectRow();
            break;
        case 1: // end of bitmap
            return;
        case 2: // delta: move right and up (in file order) without painting
            if (pos + 2 > m_size) {
                return;
            }
            x += m_data[pos];
            row += m_data[pos + 1];
            pos += 2;
            selectRow();
            break;
        default: { // an absolute run of value pixels, padded to a whole word
            const size_t bytes = rle4 ? (size_t(value) + 1) / 2 : size_t(value);
            for (int i = 0; i < value; ++i) {
                const size_t at = pos + (rle4 ? size_t(i) / 2 : size_t(i));
                // Tested for each pixel, so a run the data cuts short still paints what is there.
                if (at >= m_size) {
                    return;
                }
                put(rle4 ? (i % 2 == 0 ? m_data[at] >> 4 : m_data[at] & 0x0F) : m_data[at]);
            }
            // An odd byte count is followed by one byte of padding: 5 four-bit pixels take 3 bytes
            // and pos moves 4. This may carry pos past the end, which the loop condition catches.
            pos += bytes + (bytes % 2);
            break;
        }
        }
    }
}

// One code of the run-length data at s, as DecodeRle reads it: paint(x, n, literal, value)
// is told of the n pixels from x that a run (literal null, value its byte) or an absolute
// run (literal its bytes, of which only the n the data holds) sets.
template <class Paint> void CBmpDecoder::RleStep(RleState& s, Paint&& paint) const
{
    // Sets done when the rows or the data run out, so callers can loop on it alone. Positions are
    // handed to paint unclipped, so paint must ignore what lies outside the picture.
    if (s.row >= m_height || s.pos + 2 > m_size) {
        s.done = true;
        return;
    }
    const bool rle4 = m_coding == Coding::Rle4;
    const BYTE count = m_data[s.pos];
    const BYTE value = m_data[s.pos + 1];
    s.pos += 2;
    if (count > 0) {
        paint(s.x, std::int64_t(count), static_cast<const BYTE*>(nullptr), value);
        s.x += count;
        return;
    }
    switch (value) {
    case 0:
        s.x = 0;
        ++s.row;
        return;
    case 1:
        s.done = true;
        return;
    case 2:
        if (s.pos + 2 > m_size) {
            s.done = true;
            return;
        }
        s.x += m_data[s.pos];
        s.row += m_data[s.pos + 1];
        s.pos += 2;
        return;
    default: {
        const size_t bytes = rle4 ? (size_t(value) + 1) / 2 : size_t(value);
        std::int64_t have = value;
        if (s.pos + bytes > m_size) {
            // Cannot wrap: the check on entry ensured that pos is at most m_size. With 2 bytes
            // left of a 7-pixel four-bit run, have becomes min(7, 4) = 4.
            const size_t left = m_size - s.pos;
            have =
                rle4 ? std::min<std::int64_t>(value, std::int64_t(left) * 2) : std::int64_t(left);
        }
        paint(s.x, have, m_data + s.pos, BYTE(0));
        if (have < value) {
            s.done = true; // the data ends inside the run
            return;
        }
        s.x += value;
        s.pos += bytes + (bytes % 2);
        return;
    }
    }
}

// Walks all the codes once without painting and saves the reading state for every block of
// kRleStride rows, so SampleRle can start near a row instead of at the beginning. Entry b is the
// state in which reading first reached row b * kRleStride or a later one. For other codings the
// index stays empty, as their rows can be located by arithmetic.
void CBmpDecoder::IndexRows()
{
    m_rleIndex.clear();
    if (m_data == nullptr || (m_coding != Coding::Rle8 && m_coding != Coding::Rle4)) {
        return;
    }
    RleState s;
    s.pos = m_pixelOffset;
    m_rleIndex.push_back(s);
    auto nothing = [](std::int64_t, std::int64_t, const BYTE*, BYTE) {};
    while (!s.done) {
        const std::int64_t row = s.row;
        RleStep(s, nothing);
        // A delta may pass over whole blocks: they start where it lands.
        while (s.row != row && !s.done && s.row < m_height &&
               std::int64_t(m_rleIndex.size()) * kRleStride <= s.row) {
            // With a stride of 16, say, a delta from row 10 to row 40 adds entries 1 and 2, both
            // holding row 40. SampleRle then sees that the rows between were passed over and
            // leaves them black.
            m_rleIndex.push_back(s);
        }
    }
}

// Reads the given columns of one row, counted in the order the file stores them. It writes only
// pixels the data holds, so the caller must have filled out with black; the columns must ascend
// and lie within the width.
void CBmpDecoder::SampleRow(std::int64_t fileRow, const std::vector<int>& cols,
                            std::uint32_t* out) const
{
    const std::uint64_t rowBytes = (std::uint64_t(m_width) * std::uint64_t(m_bpp) + 31) / 32 * 4;
    const std::uint64_t start = m_pixelOffset + std::uint64_t(fileRow) * rowBytes;
    if (start >= m_size) {
        return;
    }
    const std::uint64_t avail = std::min<std::uint64_t>(rowBytes, m_size - start);
    const BYTE* in = m_data + start;
    const size_t n = cols.size();
    // Columns ascend, so the first one past the data ends the row.
    switch (m_bpp) {
    case 24:
        for (size_t c = 0; c < n && std::uint64_t(cols[c]) * 3 + 3 <= avail; ++c) {
            const BYTE* p = in + size_t(cols[c]) * 3;
            out[c] = Rgb(p[2], p[1], p[0]);
        }
        break;
    case 32:
        for (size_t c = 0; c < n && std::uint64_t(cols[c]) * 4 + 4 <= avail; ++c) {
            out[c] = Direct(GetDWord(in + size_t(cols[c]) * 4));
        }
        break;
    case 16:
        for (size_t c = 0; c < n && std::uint64_t(cols[c]) * 2 + 2 <= avail; ++c) {
            out[c] = Direct(GetWord(in + size_t(cols[c]) * 2));
        }
        break;
    default: {
        const int bpp = m_bpp;
        const std::uint32_t mask = (1u << bpp) - 1;
        for (size_t c = 0; c < n; ++c) {
            const std::uint64_t bit = std::uint64_t(cols[c]) * std::uint64_t(bpp);
            if (bit / 8 >= avail) {
                break;
            }
            const int shift = 8 - bpp - int(bit % 8);
            out[c] = Colour((in[bit / 8] >> shift) & mask);
        }
        break;
    }
    }
}

// Serves all the rows in a single forward pass over the codes, which relies on rows and cols being
// in ascending order and on the index from IndexRows. The caller has already made out black.
void CBmpDecoder::SampleRle(const std::vector<int>& rows, const std::vector<int>& cols,
                            std::uint32_t* out, size_t stride) const
{
    const bool rle4 = m_coding == Coding::Rle4;
    const size_t n = cols.size();
    const size_t nRows = rows.size();
    RleState s;
    s.pos = m_pixelOffset;
    auto skip = [](std::int64_t, std::int64_t, const BYTE*, BYTE) {};
    // The rows in the order the file stores them, so one pass forward serves them all.
    for (size_t k = 0; k < nRows; ++k) {
        // In a bottom-up file the lowest row comes first: with height 10, rows 2, 5 and 7 are read
        // as 7, 5, 2, which are file rows 2, 4 and 7.
        const size_t r = m_topDown ? k : nRows - 1 - k;
        std::uint32_t* line = out + r * stride;
        const std::int64_t fileRow = m_topDown ? rows[r] : m_height - 1 - rows[r];
        if (k > 0) {
            const size_t before = m_topDown ? r - 1 : r + 1;
            // A repeated row has to be copied: the pass has already moved beyond its codes and
            // cannot go back.
            if (rows[before] == rows[r]) {
                const std::uint32_t* done = out + before * stride;
                std::copy(done, done + n, line);
                continue;
            }
        }
        const size_t block = size_t(fileRow / kRleStride);
        if (block >= m_rleIndex.size()) {
            break; // the data never reaches this row, nor any after it
        }
        // Jumps only forward; when the pass is already beyond the block's saved state, going back
        // would decode the same codes again.
        if (!s.done && m_rleIndex[block].pos > s.pos) {
            s = m_rleIndex[block];
        }
        while (!s.done && s.row < fileRow) {
            RleStep(s, skip);
        }
        // Kept across all the runs of the row: x never moves back within a row, so each column is
        // looked at once in order.
        size_t c = 0;
        auto paint = [&](std::int64_t x, std::int64_t count, const BYTE* literal, BYTE value) {
            while (c < n && cols[c] < x) {
                ++c; // passed over by a delta: black
            }
            for (; c < n && cols[c] < x + count; ++c) {
                const std::int64_t i = cols[c] - x;
                const BYTE b = literal != nullptr ? literal[rle4 ? i / 2 : i] : value;
                line[c] = Colour(rle4 ? (i % 2 == 0 ? b >> 4 : b & 0x0F) : b);
            }
        };
        // Ends with s at a later row or done. If a delta had already carried s beyond fileRow,
        // nothing runs here and the line stays black.
        while (!s.done && s.row == fileRow) {
            RleStep(s, paint);
        }
    }
}

// Writes the pixel at rows[r], cols[c] of the picture to out[r * stride + c], with rows counted
// from the top. Both lists must ascend, repeats allowed, and stay within the picture, since they
// are not checked here.
void CBmpDecoder::Sample(const std::vector<int>& rows, const std::vector<int>& cols,
                         std::uint32_t* out, size_t stride) const
{
    const size_t n = cols.size();
    for (size_t r = 0; r < rows.size(); ++r) {
        std::fill(out + r * stride, out + r * stride + n, kBlack);
    }
    if (m_data == nullptr || n == 0) {
        return;
    }
    if (m_coding == Coding::Rle8 || m_coding == Coding::Rle4) {
        SampleRle(rows, cols, out, stride);
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        std::uint32_t* line = out + r * stride;
        // Stretching a picture up repeats rows: for 0, 0, 1, 1 only two are decoded and the other
        // two copied from the line above.
        if (r > 0 && rows[r] == rows[r - 1]) {
            std::copy(line - stride, line - stride + n, line);
            continue;
        }
        SampleRow(m_topDown ? rows[r] : m_height - 1 - rows[r], cols, line);
    }
}
