#include "DC.h"

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
using i64 = std::int64_t;
using Extent = CDC::Extent;

// How far beyond the painted area geometry handed to QPainter may reach. Edges clamped to
// it and the strokes of the widest pen along it stay out of sight, and the painter never
// sees coordinates it cannot handle.
constexpr i64 kSafeMargin = 4096;
constexpr int kMaxPenWidth = 1024;

// The old platform's one-pixel dash patterns: on, off, on, off... in pixels.
constexpr int kDash[] = {18, 6};
constexpr int kDot[] = {3, 3};
constexpr int kDashDot[] = {9, 6, 3, 6};
constexpr int kDashDotDot[] = {9, 3, 3, 3, 3, 3};

struct PenInfo
{
    bool visible = true;  // false for PS_NULL
    bool cosmetic = true; // one pixel wide
    int width = 1;
    QRgb color = 0;
    const int* dash = nullptr; // null: solid
    int dashCount = 0;
    int dashLength = 0;
    // The colour of the gaps between dashes, which an opaque background paints.
    bool gapsPainted = false;
    QRgb gapColor = 0;
};

QRgb ToRgb(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

template <std::size_t N> void SetDash(PenInfo& pen, const int (&runs)[N])
{
    pen.dash = runs;
    pen.dashCount = int(N);
    pen.dashLength = 0;
    for (int run : runs) {
        pen.dashLength += run;
    }
}

PenInfo MakePenInfo(int style, int width, COLORREF color, int bkMode, COLORREF bkColor)
{
    PenInfo pen;
    pen.gapsPainted = bkMode == OPAQUE;
    pen.gapColor = ToRgb(bkColor);
    pen.visible = style != PS_NULL;
    pen.cosmetic = width <= 1;
    pen.width = pen.cosmetic ? 1 : std::min(width, kMaxPenWidth);
    pen.color = ToRgb(color);
    if (pen.cosmetic) {
        switch (style) {
        case PS_DASH:
            SetDash(pen, kDash);
            break;
        case PS_DOT:
            SetDash(pen, kDot);
            break;
        case PS_DASHDOT:
            SetDash(pen, kDashDot);
            break;
        case PS_DASHDOTDOT:
            SetDash(pen, kDashDotDot);
            break;
        default:
            break; // solid, and so is any style we do not know
        }
    }
    return pen;
}

// Wide pens are the only ones QPainter strokes; they are solid, with round ends and joins.
QPen MakeWidePen(const PenInfo& pen)
{
    return QPen(QBrush(QColor(pen.color)), pen.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

bool IsEmpty(const Extent& e)
{
    return e.right <= e.left || e.bottom <= e.top;
}

Extent Intersect(const Extent& a, const Extent& b)
{
    Extent r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
    return IsEmpty(r) ? Extent() : r;
}

bool Intersects(const Extent& a, const Extent& b)
{
    return !IsEmpty(Intersect(a, b));
}

Extent Inflate(const Extent& e, i64 d)
{
    return Extent{e.left - d, e.top - d, e.right + d, e.bottom + d};
}

// Only for extents already cut down to the device.
QRect ToQRect(const Extent& e)
{
    return QRect(int(e.left), int(e.top), int(e.right - e.left), int(e.bottom - e.top));
}

// Where a call's pixels go. Image and memory contexts write solid spans straight into
// their image's rows: QPainter's cost per call outweighs the short spans drawn here. Both
// ways give the same pixels, as an own painter has no transform, its clip is the paint
// area that every span is cut to, and the colours are opaque.
class Surface
{
public:
    // image: the one the context's own painter paints, or null to fill through the painter.
    Surface(QPainter& painter, const QImage* image) : m_painter(painter)
    {
        if (image != nullptr) {
            // constBits: the image must not detach from the buffer the painter holds.
            m_bits = const_cast<uchar*>(image->constBits());
            m_stride = image->bytesPerLine();
        }
    }

    QPainter& Painter() const { return m_painter; }
    bool IsDirect() const { return m_bits != nullptr; }
    // Direct surfaces only; y lies in the paint area.
    QRgb* Row(i64 y) const { return reinterpret_cast<QRgb*>(m_bits + y * m_stride); }

    // e lies inside the paint area and is not empty.
    void FillRect(const Extent& e, QRgb color) const
    {
        if (m_bits == nullptr) {
            m_painter.fillRect(ToQRect(e), QColor(color));
            return;
        }
        for (i64 y = e.top; y < e.bottom; ++y) {
            QRgb* row = Row(y);
            std::fill(row + e.left, row + e.right, color);
        }
    }

private:
    QPainter& m_painter;
    uchar* m_bits = nullptr;
    i64 m_stride = 0;
};

void Fill(const Surface& surface, const Extent& e, const Extent& area, QRgb color)
{
    const Extent visible = Intersect(e, area);
    if (!IsEmpty(visible)) {
        surface.FillRect(visible, color);
    }
}

// Rounds down; d > 0.
i64 FloorDiv(__int128 a, __int128 d)
{
    __int128 q = a / d;
    if (a % d < 0) {
        --q;
    }
    return i64(q);
}

// The minor coordinate offsets floor((2 i dMinor + n) / 2n) of the steps i of a line of n
// steps: the pixel nearest the true line, halves rounded up. One exact division at the
// start, then additions whose remainder stays below 4n; lines too long for that in 64 bits
// divide at every step (never those between device points, under 2^33 steps).
class MinorSteps
{
public:
    MinorSteps(i64 i, i64 dMinor, i64 n) : m_i(i), m_dMinor(dMinor), m_n(n)
    {
        m_exact = n >= kLongest;
        Seed();
        if (!m_exact) {
            // |dMinor| <= n, so the quotient is -1, 0 or 1.
            m_stepQ = FloorDiv(2 * dMinor, 2 * n);
            m_stepR = 2 * dMinor - m_stepQ * 2 * n;
        }
    }

    i64 Offset() const { return m_q; }

    void Next()
    {
        ++m_i;
        if (m_exact) {
            Seed();
            return;
        }
        m_q += m_stepQ;
        m_r += m_stepR;
        if (m_r >= 2 * m_n) {
            m_r -= 2 * m_n;
            ++m_q;
        }
    }

private:
    static constexpr i64 kLongest = i64(1) << 60;

    void Seed()
    {
        const __int128 num = __int128(2) * m_i * m_dMinor + m_n;
        const __int128 den = __int128(2) * m_n;
        m_q = FloorDiv(num, den);
        if (!m_exact) {
            m_r = i64(num - __int128(m_q) * den);
        }
    }

    i64 m_i;
    i64 m_dMinor;
    i64 m_n;
    bool m_exact = false;
    i64 m_q = 0;
    i64 m_r = 0;
    i64 m_stepQ = 0;
    i64 m_stepR = 0;
};

// Follows a pen's dash pattern a pixel at a time from the given step of the outline, in
// place of a division per pixel.
class DashSteps
{
public:
    DashSteps(const PenInfo& pen, i64 step) : m_pen(pen)
    {
        if (pen.dash == nullptr) {
            return;
        }
        i64 pos = step % pen.dashLength;
        while (pos >= pen.dash[m_index]) {
            pos -= pen.dash[m_index];
            ++m_index;
        }
        m_left = pen.dash[m_index] - pos;
    }

    // Even runs are dashes, odd ones gaps; a solid pen stays on the first.
    bool On() const { return m_index % 2 == 0; }

    void Next()
    {
        if (m_pen.dash != nullptr && --m_left == 0) {
            m_index = (m_index + 1) % m_pen.dashCount;
            m_left = m_pen.dash[m_index];
        }
    }

private:
    const PenInfo& m_pen;
    int m_index = 0;
    i64 m_left = 0; // pixels left in the current run
};

// Plots the one-pixel line from (x0, y0) towards (x1, y1), leaving out (x1, y1), where it
// falls inside area. phase is the dash position of the first pixel; it advances by the
// number of pixels of the line, so outlines continue their pattern round the corners.
//
// Done here rather than by QPainter: its cosmetic lines leave out whichever end comes last
// in its own order, not always the end point, and this way huge coordinates cost only the
// pixels that can be seen.
void CosmeticLine(const Surface& surface, const PenInfo& pen, i64 x0, i64 y0, i64 x1, i64 y1,
                  const Extent& area, i64& phase)
{
    const i64 dx = x1 - x0;
    const i64 dy = y1 - y0;
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const i64 n = std::max(std::abs(dx), std::abs(dy));
    const i64 startPhase = phase;
    phase += n;
    if (n == 0 || IsEmpty(area)) {
        return;
    }
    const i64 major0 = xMajor ? x0 : y0;
    const i64 minor0 = xMajor ? y0 : x0;
    const i64 dMinor = xMajor ? dy : dx;
    const i64 step = (xMajor ? dx : dy) > 0 ? 1 : -1;
    const i64 lo = xMajor ? area.left : area.top;
    const i64 hi = xMajor ? area.right : area.bottom;
    const i64 minorLo = xMajor ? area.top : area.left;
    const i64 minorHi = xMajor ? area.bottom : area.right;

    // Only the steps whose major coordinate lies in the area.
    i64 first = 0;
    i64 last = 0; // exclusive
    if (step > 0) {
        first = std::max<i64>(0, lo - major0);
        last = std::min(n, hi - major0);
    } else {
        first = std::max<i64>(0, major0 - hi + 1);
        last = std::min(n, major0 - lo + 1);
    }
    if (first >= last) {
        return;
    }

    // Hands plot each step in view: its coordinates and colour, null where nothing shows.
    auto walk = [&](auto&& plot) {
        MinorSteps minorSteps(first, dMinor, n);
        DashSteps dash(pen, startPhase + first);
        for (i64 i = first; i < last; ++i, minorSteps.Next(), dash.Next()) {
            const i64 minor = minor0 + minorSteps.Offset();
            const i64 major = major0 + step * i;
            const QRgb* color = nullptr;
            if (minor >= minorLo && minor < minorHi) {
                if (dash.On()) {
                    color = &pen.color;
                } else if (pen.gapsPainted) {
                    color = &pen.gapColor;
                }
            }
            plot(major, minor, color);
        }
    };

    if (surface.IsDirect()) {
        walk([&](i64 major, i64 minor, const QRgb* color) {
            if (color != nullptr) {
                surface.Row(xMajor ? minor : major)[xMajor ? major : minor] = *color;
            }
        });
        return;
    }

    // Through the painter, pixels of one colour in a row along the major axis go as one.
    bool inRun = false;
    const QRgb* runColor = nullptr;
    i64 runMinor = 0;
    i64 runStart = 0;
    i64 runEnd = 0;
    auto flush = [&] {
        if (!inRun) {
            return;
        }
        const i64 a = std::min(runStart, runEnd);
        const i64 b = std::max(runStart, runEnd) + 1;
        surface.FillRect(xMajor ? Extent{a, runMinor, b, runMinor + 1}
                                : Extent{runMinor, a, runMinor + 1, b},
                         *runColor);
        inRun = false;
    };
    walk([&](i64 major, i64 minor, const QRgb* color) {
        if (color != nullptr && inRun && color == runColor && minor == runMinor &&
            major == runEnd + step) {
            runEnd = major;
            return;
        }
        flush();
        if (color != nullptr) {
            inRun = true;
            runColor = color;
            runMinor = minor;
            runStart = major;
            runEnd = major;
        }
    });
    flush();
}

// Rounded to an integer as i64(std::floor(v)) and i64(std::ceil(v)) are, for finite v
// within the 64-bit range, without a call into the maths library.
i64 FloorToInt(double v)
{
    const i64 t = i64(v);
    return double(t) > v ? t - 1 : t;
}

i64 CeilToInt(double v)
{
    const i64 t = i64(v);
    return double(t) < v ? t + 1 : t;
}

// The pixels of a row whose centres lie inside the ellipse inscribed in the box
// (x0, y0)-(x1, y1), as the inclusive columns [left, right].
bool EllipseSpan(double x0, double y0, double x1, double y1, i64 row, i64& left, i64& right)
{
    const double rx = (x1 - x0) / 2;
    const double ry = (y1 - y0) / 2;
    if (rx <= 0 || ry <= 0) {
        return false;
    }
    const double ny = (double(row) + 0.5 - (y0 + ry)) / ry;
    if (ny <= -1 || ny >= 1) {
        return false;
    }
    const double half = rx * std::sqrt(1 - ny * ny);
    const double cx = x0 + rx;
    left = FloorToInt(cx - half - 0.5) + 1;
    right = CeilToInt(cx + half - 0.5) - 1;
    return left <= right;
}

struct Box
{
    double x0, y0, x1, y1;
};

// Scan-converts an ellipse, only the rows within area. region is the box whose inscribed
// ellipse holds the pixel centres covered. With a one-pixel pen the outline is the edge of
// that region (the covered pixels with an uncovered side neighbour: a thin, closed,
// symmetric curve), the rest is filled with the brush; a wider pen paints the ring between
// region and region shrunk by its width. Without a pen the region is filled.
void ScanEllipse(const Surface& surface, const Extent& area, const Box& region,
                 const QRgb* penColor, int penWidth, const QRgb* brushColor)
{
    const i64 rowFrom = std::max(area.top, FloorToInt(region.y0));
    const i64 rowTo = std::min(area.bottom, CeilToInt(region.y1));
    auto fill = [&](i64 row, i64 left, i64 right, const QRgb* color) {
        if (color != nullptr && left <= right) {
            Fill(surface, Extent{left, row, right + 1, row + 1}, area, *color);
        }
    };
    struct Span
    {
        bool any = false;
        i64 left = 0;
        i64 right = -1;
    };
    auto spanOf = [](const Box& box, i64 row) {
        Span s;
        s.any = EllipseSpan(box.x0, box.y0, box.x1, box.y1, row, s.left, s.right);
        return s;
    };
    const Box inner{region.x0 + penWidth, region.y0 + penWidth, region.x1 - penWidth,
                    region.y1 - penWidth};
    // A one-pixel outline needs the rows above and below; a wider one the inner ellipse.
    const bool neighbours = penColor != nullptr && penWidth == 1;
    const bool ring = penColor != nullptr && penWidth != 1;
    // A batch of rows has its spans worked out before it is filled, away from the fills'
    // branches, so that the square roots of successive rows overlap.
    constexpr i64 kBatch = 64;
    Span outer[kBatch + 2]; // from row - 1 to row + count
    Span inside[kBatch];
    for (i64 from = rowFrom; from < rowTo; from += kBatch) {
        const i64 count = std::min(rowTo - from, kBatch);
        if (neighbours) {
            for (i64 k = 0; k < count + 2; ++k) {
                outer[k] = spanOf(region, from - 1 + k);
            }
        } else {
            for (i64 k = 0; k < count; ++k) {
                outer[k + 1] = spanOf(region, from + k);
            }
        }
        if (ring) {
            for (i64 k = 0; k < count; ++k) {
                inside[k] = spanOf(inner, from + k);
            }
        }
        for (i64 k = 0; k < count; ++k) {
            const i64 row = from + k;
            const Span& cur = outer[k + 1];
            if (!cur.any) {
                continue;
            }
            if (penColor == nullptr) {
                fill(row, cur.left, cur.right, brushColor);
                continue;
            }
            Span in;
            if (neighbours) {
                // Inside: neither at the row's ends nor above or below an uncovered pixel.
                const Span& up = outer[k];
                const Span& down = outer[k + 2];
                if (up.any && down.any) {
                    in.left = std::max({cur.left + 1, up.left, down.left});
                    in.right = std::min({cur.right - 1, up.right, down.right});
                    in.any = in.left <= in.right;
                }
            } else {
                in = inside[k];
            }
            if (!in.any) {
                fill(row, cur.left, cur.right, penColor);
                continue;
            }
            fill(row, cur.left, in.left - 1, penColor);
            fill(row, in.right + 1, cur.right, penColor);
            fill(row, in.left, in.right, brushColor);
        }
    }
}

struct PointD
{
    double x, y;
};

// Sutherland-Hodgman against a rectangle. The result agrees with the polygon everywhere
// inside the window, for the even-odd fill too; the extra edges it adds run along the
// window's border, which lies beyond the device.
std::vector<PointD> ClipPolygon(std::vector<PointD> pts, const Extent& window)
{
    const double bounds[4] = {double(window.left), double(window.top), double(window.right),
                              double(window.bottom)};
    for (int edge = 0; edge < 4 && !pts.empty(); ++edge) {
        auto inside = [&](const PointD& p) {
            switch (edge) {
            case 0:
                return p.x >= bounds[0];
            case 1:
                return p.y >= bounds[1];
            case 2:
                return p.x <= bounds[2];
            default:
                return p.y <= bounds[3];
            }
        };
        auto cross = [&](const PointD& a, const PointD& b) {
            if (edge % 2 == 0) {
                const double x = bounds[edge];
                const double t = (x - a.x) / (b.x - a.x);
                return PointD{x, a.y + t * (b.y - a.y)};
            }
            const double y = bounds[edge];
            const double t = (y - a.y) / (b.y - a.y);
            return PointD{a.x + t * (b.x - a.x), y};
        };
        std::vector<PointD> out;
        out.reserve(pts.size() + 4);
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const PointD& cur = pts[i];
            const PointD& prev = pts[(i + pts.size() - 1) % pts.size()];
            const bool curIn = inside(cur);
            if (curIn != inside(prev)) {
                out.push_back(cross(prev, cur));
            }
            if (curIn) {
                out.push_back(cur);
            }
        }
        pts = std::move(out);
    }
    return pts;
}

// Liang-Barsky: cuts the segment down to the window; false when nothing of it is left.
bool ClipSegment(PointD& a, PointD& b, const Extent& window)
{
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - double(window.left), double(window.right) - a.x,
                         a.y - double(window.top), double(window.bottom) - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    const PointD start = a;
    a = PointD{start.x + t0 * dx, start.y + t0 * dy};
    b = PointD{start.x + t1 * dx, start.y + t1 * dy};
    return true;
}

bool IsInside(i64 x, i64 y, const Extent& e)
{
    return x >= e.left && x <= e.right && y >= e.top && y <= e.bottom;
}
} // namespace

CDC::CDC()
{
    InitSelection();
}

CDC::CDC(QImage* target)
{
    InitSelection();
    if (target == nullptr || target->isNull() ||
        (target->format() != QImage::Format_RGB32 &&
         target->format() != QImage::Format_ARGB32_Premultiplied)) {
        return;
    }
    m_kind = Kind::Image;
    m_pTarget = target;
    m_clientRect = CRect(0, 0, target->width(), target->height());
    BeginOwnPainter(target);
}

CDC::CDC(QPainter* painter, const CRect& clientRect)
{
    InitSelection();
    if (painter == nullptr || !painter->isActive()) {
        return;
    }
    m_kind = Kind::Painter;
    m_pPainter = painter;
    m_clientRect = clientRect;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
}

CDC::~CDC()
{
    DeleteDC();
}

void CDC::InitSelection()
{
    m_pPen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    m_pBrush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    m_penStyle = m_pPen->GetStyle();
    m_penWidth = m_pPen->GetWidth();
    m_penColor = m_pPen->GetColor();
    m_brushHollow = m_pBrush->IsHollow();
    m_brushColor = m_pBrush->GetColor();
}

BOOL CDC::CreateCompatibleDC(CDC* pDC)
{
    if (m_kind != Kind::None) {
        return FALSE;
    }
    auto placeholder = std::make_unique<CBitmap>();
    if (!placeholder->CreateCompatibleBitmap(nullptr, 1, 1)) {
        return FALSE;
    }
    m_kind = Kind::Memory;
    m_clientRect = pDC != nullptr ? pDC->GetClientRect() : CRect();
    m_clientFromBitmap = pDC == nullptr;
    m_placeholder = std::move(placeholder);
    m_pBitmap = m_placeholder.get();
    m_pBitmap->AddSelection(this);
    BeginOwnPainter(&m_pBitmap->GetImage());
    return TRUE;
}

BOOL CDC::DeleteDC()
{
    const BOOL hadSurface = m_kind != Kind::None;
    if (m_kind == Kind::Painter) {
        if (m_pPainter != nullptr && m_pPainter->isActive()) {
            m_pPainter->restore();
        }
        m_pPainter = nullptr;
    } else {
        EndOwnPainter();
    }
    m_pPen->RemoveSelection(this);
    m_pBrush->RemoveSelection(this);
    if (m_pBitmap != nullptr) {
        m_pBitmap->RemoveSelection(this);
        m_pBitmap = nullptr;
    }
    m_placeholder.reset();
    InitSelection();
    m_kind = Kind::None;
    m_pTarget = nullptr;
    m_clientRect = CRect();
    m_clientFromBitmap = FALSE;
    m_currentPos = CPoint();
    m_viewportOrg = CPoint();
    m_hasClip = FALSE;
    m_clip = Extent();
    return hadSurface;
}

void CDC::BeginOwnPainter(QImage* pImage)
{
    m_ownPainter = std::make_unique<QPainter>();
    if (!m_ownPainter->begin(pImage)) {
        m_ownPainter.reset();
        m_pPainter = nullptr;
        return;
    }
    m_pPainter = m_ownPainter.get();
    m_paintedBits = pImage->constBits();
    m_pPainter->setRenderHint(QPainter::Antialiasing, false);
    m_pPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    ApplyClip();
}

void CDC::EndOwnPainter()
{
    if (m_ownPainter) {
        if (m_ownPainter->isActive()) {
            m_ownPainter->end();
        }
        m_ownPainter.reset();
        m_pPainter = nullptr;
        m_paintedBits = nullptr;
    }
}

void CDC::ApplyClip()
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr || !m_hasClip) {
        return;
    }
    // Intersecting keeps a borrowed painter's own clip (the region being repainted).
    painter->setClipRect(ToQRect(Intersect(m_clip, DeviceBounds())), Qt::IntersectClip);
}

QPainter* CDC::ActivePainter() const
{
    return m_pPainter != nullptr && m_pPainter->isActive() ? m_pPainter : nullptr;
}

const QImage* CDC::DirectImage() const
{
    const QImage* image = SourceImage();
    // The painter keeps the buffer it began on: an image shared since, or given another
    // buffer, goes through the painter.
    if (image == nullptr || m_ownPainter == nullptr || m_pPainter != m_ownPainter.get() ||
        !m_pPainter->isActive() || m_pPainter->device() != image || !image->isDetached() ||
        image->constBits() != m_paintedBits) {
        return nullptr;
    }
    const QImage::Format format = image->format();
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied
               ? image
               : nullptr;
}

const QImage* CDC::SourceImage() const
{
    switch (m_kind) {
    case Kind::Image:
        return m_pTarget;
    case Kind::Memory:
        return m_pBitmap != nullptr ? &m_pBitmap->GetImage() : nullptr;
    default:
        return nullptr;
    }
}

CDC::Extent CDC::DeviceBounds() const
{
    switch (m_kind) {
    case Kind::Image:
        return Extent{0, 0, m_pTarget->width(), m_pTarget->height()};
    case Kind::Memory: {
        const QImage& image = m_pBitmap->GetImage();
        return Extent{0, 0, image.width(), image.height()};
    }
    case Kind::Painter: {
        // Whichever is larger of the window given and the device painted.
        Extent bounds;
        if (m_pPainter != nullptr && m_pPainter->device() != nullptr) {
            bounds = Extent{0, 0, m_pPainter->device()->width(), m_pPainter->device()->height()};
        }
        const Extent client{m_clientRect.left, m_clientRect.top, m_clientRect.right,
                            m_clientRect.bottom};
        if (IsEmpty(bounds)) {
            return IsEmpty(client) ? Extent() : client;
        }
        if (!IsEmpty(client)) {
            bounds = Extent{std::min(bounds.left, client.left), std::min(bounds.top, client.top),
                            std::max(bounds.right, client.right),
                            std::max(bounds.bottom, client.bottom)};
        }
        return bounds;
    }
    case Kind::None:
        break;
    }
    return Extent();
}

CDC::Extent CDC::PaintArea() const
{
    const Extent bounds = DeviceBounds();
    return m_hasClip ? Intersect(bounds, m_clip) : bounds;
}

void CDC::OnGdiObjectDestroyed(CGdiObject* pObject)
{
    // Keep painting with what was read at selection; only the pointer given back changes.
    if (pObject == m_pPen) {
        m_pPen = static_cast<CPen*>(GetStockObject(BLACK_PEN));
    }
    if (pObject == m_pBrush) {
        m_pBrush = static_cast<CBrush*>(GetStockObject(WHITE_BRUSH));
    }
    if (pObject == m_pBitmap) {
        EndOwnPainter();
        m_pBitmap = m_placeholder.get();
        if (m_pBitmap != nullptr) {
            m_pBitmap->AddSelection(this);
            BeginOwnPainter(&m_pBitmap->GetImage());
        }
    }
}

CPen* CDC::SelectObject(CPen* pPen)
{
    if (pPen == nullptr || !pPen->IsCreated()) {
        return nullptr;
    }
    CPen* pOld = m_pPen;
    if (pOld != pPen) {
        pOld->RemoveSelection(this);
        pPen->AddSelection(this);
    }
    m_pPen = pPen;
    m_penStyle = pPen->GetStyle();
    m_penWidth = pPen->GetWidth();
    m_penColor = pPen->GetColor();
    return pOld;
}

CBrush* CDC::SelectObject(CBrush* pBrush)
{
    if (pBrush == nullptr || !pBrush->IsCreated()) {
        return nullptr;
    }
    CBrush* pOld = m_pBrush;
    if (pOld != pBrush) {
        pOld->RemoveSelection(this);
        pBrush->AddSelection(this);
    }
    m_pBrush = pBrush;
    m_brushHollow = pBrush->IsHollow();
    m_brushColor = pBrush->GetColor();
    return pOld;
}

CBitmap* CDC::SelectObject(CBitmap* pBitmap)
{
    if (m_kind != Kind::Memory || pBitmap == nullptr || !pBitmap->IsCreated() ||
        pBitmap->GetImage().isNull()) {
        return nullptr;
    }
    if (pBitmap == m_pBitmap) {
        return pBitmap;
    }
    // A bitmap is painted by one context at a time.
    if (pBitmap->IsSelected()) {
        return nullptr;
    }
    CBitmap* pOld = m_pBitmap;
    EndOwnPainter();
    pOld->RemoveSelection(this);
    pBitmap->AddSelection(this);
    m_pBitmap = pBitmap;
    BeginOwnPainter(&pBitmap->GetImage());
    return pOld;
}

CGdiObject* CDC::SelectObject(CGdiObject* pObject)
{
    if (auto* pPen = dynamic_cast<CPen*>(pObject)) {
        return SelectObject(pPen);
    }
    if (auto* pBrush = dynamic_cast<CBrush*>(pObject)) {
        return SelectObject(pBrush);
    }
    if (auto* pBitmap = dynamic_cast<CBitmap*>(pObject)) {
        return SelectObject(pBitmap);
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int nIndex)
{
    return SelectObject(GetStockObject(nIndex));
}

BOOL CDC::Rectangle(int x1, int y1, int x2, int y2)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr) {
        return FALSE;
    }
    i64 l = ToDeviceX(std::min(x1, x2));
    i64 r = ToDeviceX(std::max(x1, x2));
    i64 t = ToDeviceY(std::min(y1, y2));
    i64 b = ToDeviceY(std::max(y1, y2));
    const Extent area = PaintArea();
    const PenInfo pen = MakePenInfo(m_penStyle, m_penWidth, m_penColor, m_bkMode, m_bkColor);
    const i64 reach = pen.visible && !pen.cosmetic ? pen.width : 0;
    if (r == l || b == t || !Intersects(Inflate(Extent{l, t, r, b}, reach), area)) {
        return TRUE;
    }
    // Edges far outside move in to just beyond the area; the device shows the same.
    const Extent safe = Inflate(area, kSafeMargin);
    l = std::clamp(l, safe.left, safe.right);
    r = std::clamp(r, safe.left, safe.right);
    t = std::clamp(t, safe.top, safe.bottom);
    b = std::clamp(b, safe.top, safe.bottom);

    const Surface surface(*painter, DirectImage());
    if (!m_brushHollow) {
        // Without a pen the fill is one pixel smaller each way; with one, the outline
        // takes the outermost pixels.
        const Extent inside =
            pen.visible ? Extent{l + 1, t + 1, r - 1, b - 1} : Extent{l, t, r - 1, b - 1};
        Fill(surface, inside, area, ToRgb(m_brushColor));
    }
    if (!pen.visible) {
        return TRUE;
    }
    if (pen.cosmetic && pen.dash == nullptr) {
        Fill(surface, Extent{l, t, r, t + 1}, area, pen.color);
        Fill(surface, Extent{l, b - 1, r, b}, area, pen.color);
        Fill(surface, Extent{l, t, l + 1, b}, area, pen.color);
        Fill(surface, Extent{r - 1, t, r, b}, area, pen.color);
    } else if (pen.cosmetic) {
        i64 phase = 0;
        CosmeticLine(surface, pen, l, t, r - 1, t, area, phase);
        CosmeticLine(surface, pen, r - 1, t, r - 1, b - 1, area, phase);
        CosmeticLine(surface, pen, r - 1, b - 1, l, b - 1, area, phase);
        CosmeticLine(surface, pen, l, b - 1, l, t, area, phase);
        if (r - l == 1 && b - t == 1) {
            Fill(surface, Extent{l, t, r, b}, area, pen.color);
        }
    } else {
        painter->setPen(MakeWidePen(pen));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(
            QRectF(double(l) + 0.5, double(t) + 0.5, double(r - l - 1), double(b - t - 1)));
    }
    return TRUE;
}

BOOL CDC::Rectangle(const CRect& rect)
{
    return Rectangle(rect.left, rect.top, rect.right, rect.bottom);
}

BOOL CDC::Ellipse(int x1, int y1, int x2, int y2)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr) {
        return FALSE;
    }
    const i64 l = ToDeviceX(std::min(x1, x2));
    const i64 r = ToDeviceX(std::max(x1, x2));
    const i64 t = ToDeviceY(std::min(y1, y2));
    const i64 b = ToDeviceY(std::max(y1, y2));
    const Extent area = PaintArea();
    const PenInfo pen = MakePenInfo(m_penStyle, m_penWidth, m_penColor, m_bkMode, m_bkColor);
    const i64 reach = pen.visible && !pen.cosmetic ? pen.width : 0;
    if (r == l || b == t || !Intersects(Inflate(Extent{l, t, r, b}, reach), area)) {
        return TRUE;
    }
    // Scan-converted here: QPainter's aliased ellipses are not symmetric, and this way
    // huge ones cost only the rows that can be seen. Dashed outlines are drawn solid.
    const Surface surface(*painter, DirectImage());
    const QRgb brushColor = ToRgb(m_brushColor);
    const QRgb* pBrushColor = m_brushHollow ? nullptr : &brushColor;
    if (!pen.visible) {
        // One pixel less each way: the region spans l..r-2.
        const Box box{double(l), double(t), double(r - 1), double(b - 1)};
        ScanEllipse(surface, area, box, nullptr, 1, pBrushColor);
        return TRUE;
    }
    const double grow = double((pen.width - 1) / 2);
    const Box box{double(l) - grow, double(t) - grow, double(r) + grow, double(b) + grow};
    ScanEllipse(surface, area, box, &pen.color, pen.width, pBrushColor);
    return TRUE;
}

BOOL CDC::Ellipse(const CRect& rect)
{
    return Ellipse(rect.left, rect.top, rect.right, rect.bottom);
}

BOOL CDC::Polygon(const CPoint* pPoints, int nCount)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr || pPoints == nullptr || nCount < 2) {
        return FALSE;
    }
    std::vector<i64> xs(static_cast<std::size_t>(nCount));
    std::vector<i64> ys(static_cast<std::size_t>(nCount));
    Extent bounds{ToDeviceX(pPoints[0].x), ToDeviceY(pPoints[0].y), ToDeviceX(pPoints[0].x),
                  ToDeviceY(pPoints[0].y)};
    for (int i = 0; i < nCount; ++i) {
        xs[i] = ToDeviceX(pPoints[i].x);
        ys[i] = ToDeviceY(pPoints[i].y);
        bounds = Extent{std::min(bounds.left, xs[i]), std::min(bounds.top, ys[i]),
                        std::max(bounds.right, xs[i]), std::max(bounds.bottom, ys[i])};
    }
    const Extent area = PaintArea();
    const PenInfo pen = MakePenInfo(m_penStyle, m_penWidth, m_penColor, m_bkMode, m_bkColor);
    const i64 reach = pen.visible && !pen.cosmetic ? pen.width : 0;
    bounds.right += 1; // the outline may cover the rightmost and bottommost vertices
    bounds.bottom += 1;
    if (!Intersects(Inflate(bounds, reach), area)) {
        return TRUE;
    }
    const Extent safe = Inflate(area, kSafeMargin);
    bool fits = true;
    for (int i = 0; i < nCount && fits; ++i) {
        fits = IsInside(xs[i], ys[i], safe);
    }
    QPolygonF shape;
    if (fits) {
        for (int i = 0; i < nCount; ++i) {
            shape.append(QPointF(double(xs[i]), double(ys[i])));
        }
    } else {
        std::vector<PointD> pts;
        for (int i = 0; i < nCount; ++i) {
            pts.push_back(PointD{double(xs[i]), double(ys[i])});
        }
        for (const PointD& p : ClipPolygon(std::move(pts), safe)) {
            shape.append(QPointF(p.x, p.y));
        }
    }
    if (!m_brushHollow && shape.size() >= 3) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(ToRgb(m_brushColor)));
        painter->drawPolygon(shape, Qt::OddEvenFill);
    }
    if (!pen.visible) {
        return TRUE;
    }
    if (pen.cosmetic) {
        const Surface surface(*painter, DirectImage());
        i64 phase = 0;
        for (int i = 0; i < nCount; ++i) {
            const int j = (i + 1) % nCount;
            CosmeticLine(surface, pen, xs[i], ys[i], xs[j], ys[j], area, phase);
        }
    } else if (shape.size() >= 2) {
        painter->setPen(MakeWidePen(pen));
        painter->setBrush(Qt::NoBrush);
        painter->drawPolygon(shape);
    }
    return TRUE;
}

int CDC::SetBkMode(int nBkMode)
{
    const int old = m_bkMode;
    m_bkMode = nBkMode == TRANSPARENT ? TRANSPARENT : OPAQUE;
    return old;
}

COLORREF CDC::SetBkColor(COLORREF crColor)
{
    const COLORREF old = m_bkColor;
    m_bkColor = crColor;
    return old;
}

CPoint CDC::MoveTo(int x, int y)
{
    const CPoint old = m_currentPos;
    m_currentPos = CPoint(x, y);
    return old;
}

BOOL CDC::LineTo(int x, int y)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr) {
        return FALSE;
    }
    const CPoint from = m_currentPos;
    m_currentPos = CPoint(x, y);
    const PenInfo pen = MakePenInfo(m_penStyle, m_penWidth, m_penColor, m_bkMode, m_bkColor);
    const Extent area = PaintArea();
    if (!pen.visible || IsEmpty(area)) {
        return TRUE;
    }
    const i64 x0 = ToDeviceX(from.x);
    const i64 y0 = ToDeviceY(from.y);
    const i64 x1 = ToDeviceX(x);
    const i64 y1 = ToDeviceY(y);
    if (pen.cosmetic) {
        i64 phase = 0;
        CosmeticLine(Surface(*painter, DirectImage()), pen, x0, y0, x1, y1, area, phase);
        return TRUE;
    }
    // Wide pens go through the painter, cut down to just beyond the area.
    PointD a{double(x0) + 0.5, double(y0) + 0.5};
    PointD b{double(x1) + 0.5, double(y1) + 0.5};
    if (ClipSegment(a, b, Inflate(area, kSafeMargin))) {
        painter->setPen(MakeWidePen(pen));
        painter->drawLine(QLineF(a.x, a.y, b.x, b.y));
    }
    return TRUE;
}

void CDC::FillRect(const CRect& rect, CBrush* pBrush)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr || pBrush == nullptr || !pBrush->IsCreated() || pBrush->IsHollow()) {
        return;
    }
    const Extent e{ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right),
                   ToDeviceY(rect.bottom)};
    Fill(Surface(*painter, DirectImage()), e, PaintArea(), ToRgb(pBrush->GetColor()));
}

BOOL CDC::BitBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                 DWORD dwRop)
{
    return Blit(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nWidth, nHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, CDC* pSrcDC, int xSrc, int ySrc,
                     int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    return Blit(x, y, nWidth, nHeight, pSrcDC, xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::StretchBlt(int x, int y, int nWidth, int nHeight, const QImage& source, int xSrc,
                     int ySrc, int nSrcWidth, int nSrcHeight, DWORD dwRop)
{
    if (source.format() != QImage::Format_RGB32 &&
        source.format() != QImage::Format_ARGB32_Premultiplied) {
        return FALSE;
    }
    return Blit(x, y, nWidth, nHeight, &source, xSrc, ySrc, nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::Blit(i64 x, i64 y, i64 nWidth, i64 nHeight, CDC* pSrcDC, i64 xSrc, i64 ySrc,
               i64 nSrcWidth, i64 nSrcHeight, DWORD dwRop)
{
    if (pSrcDC == nullptr) {
        return FALSE;
    }
    return Blit(x, y, nWidth, nHeight, pSrcDC->SourceImage(), pSrcDC->ToDeviceX(xSrc),
                pSrcDC->ToDeviceY(ySrc), nSrcWidth, nSrcHeight, dwRop);
}

BOOL CDC::Blit(i64 x, i64 y, i64 nWidth, i64 nHeight, const QImage* source, i64 sx0, i64 sy0,
               i64 nSrcWidth, i64 nSrcHeight, DWORD dwRop)
{
    QPainter* painter = ActivePainter();
    if (painter == nullptr || source == nullptr || source->isNull()) {
        return FALSE;
    }
    QPainter::CompositionMode mode = QPainter::CompositionMode_Source;
    switch (dwRop) {
    case SRCCOPY:
        mode = QPainter::CompositionMode_Source;
        break;
    case SRCAND:
        mode = QPainter::RasterOp_SourceAndDestination;
        break;
    case SRCPAINT:
        mode = QPainter::RasterOp_SourceOrDestination;
        break;
    case SRCINVERT:
        mode = QPainter::RasterOp_SourceXorDestination;
        break;
    default:
        return FALSE;
    }
    if (nWidth < 0 || nHeight < 0 || nSrcWidth < 0 || nSrcHeight < 0) {
        return FALSE;
    }
    if (nWidth == 0 || nHeight == 0 || nSrcWidth == 0 || nSrcHeight == 0) {
        return TRUE;
    }
    const i64 dx0 = ToDeviceX(x);
    const i64 dy0 = ToDeviceY(y);
    const Extent visible = Intersect(Extent{dx0, dy0, dx0 + nWidth, dy0 + nHeight}, PaintArea());
    if (IsEmpty(visible)) {
        return TRUE;
    }

    // Nearest neighbour: destination pixel i samples the source pixel under its centre.
    // Only the visible pixels are mapped, and those whose sample lies outside the source
    // image are left alone; the mapping is monotonic, so the rest is one rectangle.
    auto mapAxis = [](i64 from, i64 to, i64 origin, i64 n, i64 srcOrigin, i64 srcN, i64 limit,
                      i64& firstOut, std::vector<int>& samples) {
        for (i64 d = from; d < to; ++d) {
            const i64 i = d - origin;
            const i64 s = srcOrigin + i64((__int128(2) * i + 1) * srcN / (__int128(2) * n));
            if (s >= 0 && s < limit) {
                if (samples.empty()) {
                    firstOut = d;
                }
                samples.push_back(int(s));
            } else if (!samples.empty()) {
                break;
            }
        }
    };
    i64 firstX = 0;
    i64 firstY = 0;
    std::vector<int> cols;
    std::vector<int> rows;
    mapAxis(visible.left, visible.right, dx0, nWidth, sx0, nSrcWidth, source->width(), firstX,
            cols);
    mapAxis(visible.top, visible.bottom, dy0, nHeight, sy0, nSrcHeight, source->height(), firstY,
            rows);
    if (cols.empty() || rows.empty()) {
        return TRUE;
    }
    // Built apart from the source first, so a context may blit from itself.
    QImage patch(int(cols.size()), int(rows.size()), source->format());
    if (patch.isNull()) {
        return FALSE;
    }
    for (int r = 0; r < int(rows.size()); ++r) {
        const auto* in = reinterpret_cast<const QRgb*>(source->constScanLine(rows[r]));
        auto* out = reinterpret_cast<QRgb*>(patch.scanLine(r));
        for (int c = 0; c < int(cols.size()); ++c) {
            out[c] = in[cols[c]];
        }
    }
    painter->setCompositionMode(mode);
    painter->drawImage(QPoint(int(firstX), int(firstY)), patch);
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    return TRUE;
}

CPoint CDC::SetViewportOrg(int x, int y)
{
    const CPoint old = m_viewportOrg;
    m_viewportOrg = CPoint(x, y);
    return old;
}

void CDC::DPtoLP(CPoint* pPoints, int nCount) const
{
    for (int i = 0; pPoints != nullptr && i < nCount; ++i) {
        pPoints[i].x = WrapToLong(i64(pPoints[i].x) - m_viewportOrg.x);
        pPoints[i].y = WrapToLong(i64(pPoints[i].y) - m_viewportOrg.y);
    }
}

void CDC::DPtoLP(CRect* pRect) const
{
    if (pRect != nullptr) {
        CPoint corners[2] = {pRect->TopLeft(), pRect->BottomRight()};
        DPtoLP(corners, 2);
        *pRect = CRect(corners[0], corners[1]);
    }
}

void CDC::LPtoDP(CPoint* pPoints, int nCount) const
{
    for (int i = 0; pPoints != nullptr && i < nCount; ++i) {
        pPoints[i].x = WrapToLong(ToDeviceX(pPoints[i].x));
        pPoints[i].y = WrapToLong(ToDeviceY(pPoints[i].y));
    }
}

void CDC::LPtoDP(CRect* pRect) const
{
    if (pRect != nullptr) {
        CPoint corners[2] = {pRect->TopLeft(), pRect->BottomRight()};
        LPtoDP(corners, 2);
        *pRect = CRect(corners[0], corners[1]);
    }
}

CRect CDC::GetClientRect() const
{
    if (m_kind == Kind::Memory && m_clientFromBitmap) {
        const QImage& image = m_pBitmap->GetImage();
        return CRect(0, 0, image.width(), image.height());
    }
    return m_clientRect;
}

int CDC::IntersectClipRect(const CRect& rect)
{
    if (m_kind == Kind::None) {
        return RGN_ERROR;
    }
    Extent e{ToDeviceX(rect.left), ToDeviceY(rect.top), ToDeviceX(rect.right),
             ToDeviceY(rect.bottom)};
    if (IsEmpty(e)) {
        e = Extent();
    }
    m_clip = m_hasClip ? Intersect(m_clip, e) : e;
    m_hasClip = TRUE;
    ApplyClip();
    return IsEmpty(PaintArea()) ? NULLREGION : SIMPLEREGION;
}

int CDC::GetClipBox(CRect* pRect) const
{
    if (m_kind == Kind::None) {
        return RGN_ERROR;
    }
    const Extent area = PaintArea();
    const bool empty = IsEmpty(area);
    if (pRect != nullptr) {
        *pRect = empty ? CRect()
                       : CRect(WrapToLong(area.left - m_viewportOrg.x),
                               WrapToLong(area.top - m_viewportOrg.y),
                               WrapToLong(area.right - m_viewportOrg.x),
                               WrapToLong(area.bottom - m_viewportOrg.y));
    }
    return empty ? NULLREGION : SIMPLEREGION;
}
