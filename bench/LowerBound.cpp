// A lower bound on the work of `dravek-cli render IN.dvk OUT.png`, to measure it against:
//   bench_LowerBound IN.dvk OUT.png [WxH]
// One thread, no Qt, nothing culled: it reads the drawing's objects from the file, fills a
// 32-bit image of the render size (1000 x 1000 unless given) with the background, paints
// every object's spans in stacking order, bottom first, and writes the PNG with zlib at
// level 1 (rows unfiltered).
//
// The coverage is only near the program's, which is fine for a bound on the work but not
// for comparing pixels: circles and ellipses are filled one span per row from a square root;
// lines are a plain Bresenham walk, dashes drawn solid and the end point left out;
// rectangles and picture objects are their fill (pictures not drawn); triangles are filled
// through pixel centres row by row. Outlines, handles and selection are not drawn.
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
using i64 = std::int64_t;

enum Kind
{
    kNone,
    kRect,
    kCircle,
    kLine,
    kTriangle,
    kPicture
};

struct Object
{
    Kind kind = kNone;
    std::uint32_t color = 0; // 0x00BBGGRR
    i64 v[8] = {};           // geometry in canvas units, by kind
    int penStyle = 0;
};

struct Reader
{
    const unsigned char* p;
    const unsigned char* end;
    bool failed = false;

    bool Has(std::size_t n)
    {
        if (std::size_t(end - p) < n) {
            failed = true;
        }
        return !failed;
    }
    std::uint32_t Word16()
    {
        if (!Has(2)) {
            return 0;
        }
        const std::uint32_t w = p[0] | (p[1] << 8);
        p += 2;
        return w;
    }
    std::uint32_t Word32()
    {
        if (!Has(4)) {
            return 0;
        }
        const std::uint32_t w = p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24);
        p += 4;
        return w;
    }
    i64 Int32() { return i64(std::int32_t(Word32())); }
};

// Class numbers and object numbers share one counter; classOf[n] is the kind of class n.
struct Archive
{
    Reader in;
    std::vector<Kind> classOf; // by number; kNone for objects and unused numbers
    std::uint32_t next = 1;

    bool ReadObject(Object& obj)
    {
        std::uint32_t w = in.Word16();
        std::uint32_t t = w == 0x7FFF ? in.Word32() : ((w & 0x8000) << 16) | (w & 0x7FFF);
        if (in.failed || (t & 0x80000000u) == 0) {
            return false; // null or a reference back: nothing to draw
        }
        Kind kind = kNone;
        if (w == 0xFFFF) {
            in.Word16(); // schema
            const std::uint32_t len = in.Word16();
            if (!in.Has(len)) {
                return false;
            }
            const char* name = reinterpret_cast<const char*>(in.p);
            auto is = [&](const char* s) {
                return std::strlen(s) == len && std::memcmp(name, s, len) == 0;
            };
            kind = is("CRectObj")     ? kRect
                   : is("CCircleObj") ? kCircle
                   : is("CLineObj")   ? kLine
                   : is("CTriangObj") ? kTriangle
                   : is("CBitmapObj") ? kPicture
                                      : kNone;
            in.p += len;
            classOf.resize(next + 1, kNone);
            classOf[next++] = kind;
        } else {
            const std::uint32_t c = t & 0x7FFFFFFFu;
            kind = c < classOf.size() ? classOf[c] : kNone;
        }
        if (kind == kNone) {
            return false;
        }
        ++next; // the object's own number
        obj.kind = kind;
        obj.color = in.Word32();
        in.Word32(); // reserved
        const i64 ox = in.Int32();
        const i64 oy = in.Int32();
        const int points = kind == kCircle ? 1 : kind == kTriangle ? 3 : 2;
        for (int i = 0; i < points; ++i) {
            obj.v[2 * i] = ox + in.Int32();
            obj.v[2 * i + 1] = oy + in.Int32();
        }
        if (kind == kCircle) {
            obj.v[2] = in.Int32(); // radius
        } else if (kind == kLine) {
            obj.penStyle = int(in.Word32());
        } else if (kind == kPicture) {
            const std::uint32_t n = in.Word32();
            if (in.Has(n)) {
                in.p += n;
            }
        }
        return !in.failed;
    }
};

struct Image
{
    int w, h;
    std::vector<std::uint32_t> px; // 0x00RRGGBB

    void Span(i64 y, i64 x0, i64 x1, std::uint32_t c) // [x0, x1]
    {
        if (y < 0 || y >= h) {
            return;
        }
        x0 = std::max<i64>(x0, 0);
        x1 = std::min<i64>(x1, w - 1);
        if (x0 <= x1) {
            std::uint32_t* row = &px[std::size_t(y) * std::size_t(w)];
            std::fill(row + x0, row + x1 + 1, c);
        }
    }
};

std::uint32_t ToPixel(std::uint32_t colorref)
{
    return ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// The ellipse inscribed in (l, t)-(r, b): one span per row from a square root.
void FillEllipse(Image& img, i64 l, i64 t, i64 r, i64 b, std::uint32_t c)
{
    const double rx = double(r - l) / 2;
    const double ry = double(b - t) / 2;
    if (rx <= 0 || ry <= 0) {
        return;
    }
    const double cx = double(l) + rx;
    const double cy = double(t) + ry;
    for (i64 y = std::max<i64>(t, 0); y < std::min<i64>(b, img.h); ++y) {
        const double ny = (double(y) + 0.5 - cy) / ry;
        const double half = rx * std::sqrt(std::max(0.0, 1 - ny * ny));
        img.Span(y, i64(std::floor(cx - half + 0.5)), i64(std::ceil(cx + half - 0.5)) - 1, c);
    }
}

// Bresenham from (x0, y0) towards (x1, y1), the end point left out.
void StepLine(Image& img, i64 x0, i64 y0, i64 x1, i64 y1, std::uint32_t c)
{
    const i64 dx = std::llabs(x1 - x0);
    const i64 dy = -std::llabs(y1 - y0);
    const i64 sx = x0 < x1 ? 1 : -1;
    const i64 sy = y0 < y1 ? 1 : -1;
    i64 err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (x0 >= 0 && x0 < img.w && y0 >= 0 && y0 < img.h) {
            img.px[std::size_t(y0) * std::size_t(img.w) + std::size_t(x0)] = c;
        }
        const i64 e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The pixel centres inside the triangle, row by row.
void FillTriangle(Image& img, const i64* v, std::uint32_t c)
{
    const i64 top = std::max<i64>(std::min({v[1], v[3], v[5]}), 0);
    const i64 bottom = std::min<i64>(std::max({v[1], v[3], v[5]}), img.h);
    for (i64 y = top; y < bottom; ++y) {
        const double yc = double(y) + 0.5;
        double lo = 1e300;
        double hi = -1e300;
        for (int e = 0; e < 3; ++e) {
            const double ax = double(v[2 * e]);
            const double ay = double(v[2 * e + 1]);
            const double bx = double(v[(2 * e + 2) % 6]);
            const double by = double(v[(2 * e + 3) % 6]);
            if ((ay <= yc) != (by <= yc)) {
                const double x = ax + (yc - ay) * (bx - ax) / (by - ay);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
        }
        if (lo <= hi) {
            img.Span(y, i64(std::ceil(lo - 0.5)), i64(std::floor(hi - 0.5)), c);
        }
    }
}

void Paint(Image& img, const Object& o)
{
    const std::uint32_t c = ToPixel(o.color);
    const i64* v = o.v;
    switch (o.kind) {
    case kRect:
    case kPicture: {
        // Without a pen the fill is one pixel smaller each way: right - 2 is the last column.
        const i64 left = std::min(v[0], v[2]);
        const i64 last = std::max(v[0], v[2]) - 2;
        for (i64 y = std::min(v[1], v[3]); y < std::max(v[1], v[3]) - 1; ++y) {
            img.Span(y, left, last, c);
        }
        break;
    }
    case kCircle:
        FillEllipse(img, v[0] - v[2], v[1] - v[2], v[0] + v[2] - 1, v[1] + v[2] - 1, c);
        break;
    case kLine:
        if (o.penStyle != 5) { // the null pen draws nothing
            StepLine(img, v[0], v[1], v[2], v[3], c);
        }
        break;
    case kTriangle:
        FillTriangle(img, v, c);
        break;
    case kNone:
        break;
    }
}

void PutChunk(std::FILE* f, const char* type, const unsigned char* data, std::uint32_t n)
{
    unsigned char head[8] = {
        static_cast<unsigned char>(n >> 24), static_cast<unsigned char>(n >> 16),
        static_cast<unsigned char>(n >> 8),  static_cast<unsigned char>(n),
        static_cast<unsigned char>(type[0]), static_cast<unsigned char>(type[1]),
        static_cast<unsigned char>(type[2]), static_cast<unsigned char>(type[3])};
    uLong crc = crc32(0, head + 4, 4);
    crc = crc32(crc, data, n);
    const unsigned char tail[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    std::fwrite(head, 1, 8, f);
    std::fwrite(data, 1, n, f);
    std::fwrite(tail, 1, 4, f);
}

bool WritePng(const Image& img, const char* path)
{
    // Each row: filter byte 0, then RGB.
    const std::size_t rowBytes = std::size_t(img.w) * 3 + 1;
    std::vector<unsigned char> raw(rowBytes * std::size_t(img.h));
    for (int y = 0; y < img.h; ++y) {
        unsigned char* out = &raw[rowBytes * std::size_t(y)];
        *out++ = 0;
        const std::uint32_t* row = &img.px[std::size_t(y) * std::size_t(img.w)];
        for (int x = 0; x < img.w; ++x) {
            *out++ = static_cast<unsigned char>(row[x] >> 16);
            *out++ = static_cast<unsigned char>(row[x] >> 8);
            *out++ = static_cast<unsigned char>(row[x]);
        }
    }
    uLongf packed = compressBound(uLong(raw.size()));
    std::vector<unsigned char> z(packed);
    if (compress2(z.data(), &packed, raw.data(), uLong(raw.size()), 1) != Z_OK) {
        return false;
    }
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        return false;
    }
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    std::fwrite(signature, 1, 8, f);
    const std::uint32_t w = std::uint32_t(img.w);
    const std::uint32_t h = std::uint32_t(img.h);
    const unsigned char ihdr[13] = {static_cast<unsigned char>(w >> 24),
                                    static_cast<unsigned char>(w >> 16),
                                    static_cast<unsigned char>(w >> 8),
                                    static_cast<unsigned char>(w),
                                    static_cast<unsigned char>(h >> 24),
                                    static_cast<unsigned char>(h >> 16),
                                    static_cast<unsigned char>(h >> 8),
                                    static_cast<unsigned char>(h),
                                    8,
                                    2,
                                    0,
                                    0,
                                    0};
    PutChunk(f, "IHDR", ihdr, 13);
    PutChunk(f, "IDAT", z.data(), std::uint32_t(packed));
    PutChunk(f, "IEND", nullptr, 0);
    return std::fclose(f) == 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s IN.dvk OUT.png [WxH]\n", argv[0]);
        return 2;
    }
    int w = 1000;
    int h = 1000;
    if (argc == 4 &&
        (std::sscanf(argv[3], "%dx%d", &w, &h) != 2 || w < 1 || h < 1 || w > 16384 || h > 16384)) {
        std::fprintf(stderr, "%s: size wants WxH\n", argv[0]);
        return 2;
    }
    std::FILE* f = std::fopen(argv[1], "rb");
    if (f == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    unsigned char chunk[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(f);

    Archive ar{Reader{bytes.data(), bytes.data() + bytes.size()}, {}, 1};
    for (int i = 0; i < 4; ++i) {
        Object prototype;
        ar.ReadObject(prototype);
    }
    const std::uint32_t background = ar.in.Word32();
    std::uint32_t count = ar.in.Word16();
    if (count == 0xFFFF) {
        count = ar.in.Word32();
    }
    std::vector<Object> objects;
    objects.reserve(count);
    for (std::uint32_t i = 0; i < count && !ar.in.failed; ++i) {
        Object obj;
        if (ar.ReadObject(obj)) {
            objects.push_back(obj);
        }
    }
    if (ar.in.failed) {
        std::fprintf(stderr, "%s: %s is cut short or not a drawing\n", argv[0], argv[1]);
        return 1;
    }

    Image img{w, h,
              std::vector<std::uint32_t>(std::size_t(w) * std::size_t(h), ToPixel(background))};
    // The list runs from the top down.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        Paint(img, *it);
    }
    if (!WritePng(img, argv[2])) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
