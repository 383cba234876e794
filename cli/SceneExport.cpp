#include "SceneExport.h"
#include "raster/Rgb.h"

#include "BitmapObj.h"
#include "CircleObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "GraphKinds.h"
#include "LineObj.h"
#include "Pen.h"
#include "Picture.h"
#include "PngEncoder.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <utility>

namespace {
// Standard base64 with padding, as data: URIs take it.
std::string Base64(const std::string& bytes)
{
    static const char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                (two ? std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 : 0);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += two ? kDigits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

using i64 = std::int64_t;

std::string Num(i64 v)
{
    return std::to_string(v);
}

// The parts joined, each appended in turn. Not "[" + std::string: at -O3 GCC 12 warns
// (-Wrestrict) inside the insert that operator+ makes of it, where nothing overlaps.
std::string Cat(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (const std::string_view part : parts) {
        s += part;
    }
    return s;
}

std::string PointJson(const CPoint& p)
{
    return Cat({"[", Num(p.x), ", ", Num(p.y), "]"});
}

std::string RectJson(const CRect& r)
{
    return Cat({"[", Num(r.left), ", ", Num(r.top), ", ", Num(r.right), ", ", Num(r.bottom), "]"});
}

// The fields of each kind, after those every kind shares, one line each.
class CJsonFields final : public CGraphObjVisitor
{
public:
    CJsonFields(std::string& s, const std::string& indent) : m_s(s), m_indent(indent) {}

    void Visit(const CRectObj& obj) override { Field("rect", RectJson(obj.m_rect)); }
    void Visit(const CCircleObj& obj) override
    {
        Field("center", PointJson(obj.m_center));
        Field("radius", Num(obj.m_radius));
    }
    void Visit(const CLineObj& obj) override
    {
        Field("pt1", PointJson(obj.m_pt1));
        Field("pt2", PointJson(obj.m_pt2));
        Field("penStyle", Num(obj.m_penStyle));
    }
    void Visit(const CTriangObj& obj) override
    {
        Field("vertices", Cat({"[", PointJson(obj.m_vertex[0]), ", ", PointJson(obj.m_vertex[1]),
                               ", ", PointJson(obj.m_vertex[2]), "]"}));
    }
    void Visit(const CBitmapObj& obj) override
    {
        Field("rect", RectJson(obj.m_rect));
        CSize size;
        if (obj.GetPictureSize(size)) {
            Field("picture", "{\"width\": " + Num(size.cx) + ", \"height\": " + Num(size.cy) + "}");
        } else {
            Field("picture", "null");
        }
    }

private:
    void Field(const char* name, const std::string& value)
    {
        m_s += ",\n" + m_indent + "\"" + name + "\": " + value;
    }

    std::string& m_s;
    const std::string& m_indent;
};

// One object as a JSON object, its lines indented by indent.
std::string ObjectJson(const CGraphObj* pObj, const std::string& indent)
{
    if (pObj == nullptr) {
        return "null";
    }
    const std::string in = indent + "  ";
    std::string s = "{\n";
    s += in + "\"class\": \"" + pObj->GetRuntimeClass()->m_lpszClassName + "\",\n";
    s += in + "\"color\": " + Num(pObj->m_color) + ",\n";
    s += in + "\"reserved\": " + Num(pObj->m_reserved) + ",\n";
    s += in + "\"origin\": " + PointJson(pObj->m_origin);
    CJsonFields fields(s, in);
    pObj->Accept(fields);
    s += "\n" + indent + "}";
    return s;
}

// "#rrggbb" of a 0x00BBGGRR colour.
std::string SvgColor(COLORREF c)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

// A number with at most one decimal, which is all the half-pixel positions need.
std::string Half(i64 twice)
{
    std::string s = Num(twice / 2);
    if (twice % 2 != 0) {
        if (twice < 0 && twice / 2 == 0) {
            s = "-0";
        }
        s += ".5";
    }
    return s;
}

// A filled area without an outline covers one pixel less in width and height; nothing
// when that leaves no area.
bool NullPenBox(const CRect& r, i64& l, i64& t, i64& w, i64& h)
{
    l = std::min(r.left, r.right);
    t = std::min(r.top, r.bottom);
    w = i64(std::max(r.left, r.right)) - l - 1;
    h = i64(std::max(r.top, r.bottom)) - t - 1;
    return w > 0 && h > 0;
}

void SvgRect(std::string& out, const CRect& r, COLORREF color)
{
    i64 l, t, w, h;
    if (!NullPenBox(r, l, t, w, h)) {
        return;
    }
    out += "<rect x=\"" + Num(l) + "\" y=\"" + Num(t) + "\" width=\"" + Num(w) + "\" height=\"" +
           Num(h) + "\" fill=\"" + SvgColor(color) + "\"/>\n";
}

// What one export has encoded of decoded pictures: base64 PNGs by image and colour, so that
// a picture shown by many objects is tinted and encoded once.
using PngMemo = std::map<std::pair<std::uint64_t, COLORREF>, std::string>;

// Our own encoder, on this thread: a picture is small, and a lack of memory is thrown
// rather than printed by an image plug-in and left as an empty picture.
std::string Base64Png(const raster::Image& image)
{
    return Base64(CPngEncoder::Encode(image, 1));
}

void SvgImage(std::string& out, i64 x, i64 y, i64 w, i64 h, const std::string& png)
{
    out += "<image x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" width=\"" + Num(w) + "\" height=\"" +
           Num(h) +
           "\" preserveAspectRatio=\"none\" image-rendering=\"optimizeSpeed\" "
           "xlink:href=\"data:image/png;base64," +
           png + "\"/>\n";
}

void SvgPicture(std::string& out, const CBitmapObj* pObj, PngMemo& memo)
{
    CRect r;
    pObj->GetCurrentRect(r);
    SvgRect(out, r, pObj->m_color);
    const i64 w = i64(r.right) - r.left;
    const i64 h = i64(r.bottom) - r.top;
    if (w <= 0 || h <= 0) {
        return;
    }
    const raster::Rgb mask = raster::MakeRgb(GetRValue(pObj->m_color), GetGValue(pObj->m_color),
                                             GetBValue(pObj->m_color));
    if (pObj->m_picture != nullptr && !pObj->m_picture->IsDecoded()) {
        // A kept picture is not decoded whole: the part on the canvas is drawn at the size
        // it is shown, as a render draws it, over its colour, which gives the tint.
        const i64 left = std::max<i64>(r.left, 0);
        const i64 top = std::max<i64>(r.top, 0);
        const i64 right = std::min<i64>(r.left + w, CSceneExport::kCanvasSize);
        const i64 bottom = std::min<i64>(r.top + h, CSceneExport::kCanvasSize);
        if (right <= left || bottom <= top) {
            return;
        }
        raster::Image shown(int(right - left), int(bottom - top), raster::Image::Format_RGB32);
        if (shown.isNull()) {
            throw std::bad_alloc();
        }
        shown.fill(mask);
        {
            CDC dc(&shown);
            dc.SetViewportOrg(int(-left), int(-top));
            pObj->Draw(&dc, FALSE);
        }
        SvgImage(out, left, top, right - left, bottom - top, Base64Png(shown));
        return;
    }
    const raster::Image image = pObj->GetPictureImage();
    if (image.isNull()) {
        return;
    }
    auto known = memo.find({image.cacheKey(), pObj->m_color});
    if (known == memo.end()) {
        // The picture is combined with the fill by AND; over the fill that is the picture
        // ANDed with the colour.
        raster::Image tinted = image; // its own pixels once written to
        if (tinted.format() != raster::Image::Format_RGB32) {
            return;
        }
        for (int y = 0; y < tinted.height(); ++y) {
            auto* line = reinterpret_cast<raster::Rgb*>(tinted.scanLine(y));
            for (int x = 0; x < tinted.width(); ++x) {
                line[x] &= mask;
            }
        }
        known =
            memo.emplace(std::make_pair(image.cacheKey(), pObj->m_color), Base64Png(tinted)).first;
    }
    SvgImage(out, r.left, r.top, w, h, known->second);
}

void SvgCircle(std::string& out, const CCircleObj* pObj)
{
    const CPoint m = pObj->m_origin + pObj->m_center;
    const LONG rad = pObj->m_radius;
    const CRect square(WrapToLong(i64(m.x) - rad), WrapToLong(i64(m.y) - rad),
                       WrapToLong(i64(m.x) + rad), WrapToLong(i64(m.y) + rad));
    i64 l, t, w, h;
    if (!NullPenBox(square, l, t, w, h)) {
        return;
    }
    out += "<ellipse cx=\"" + Half(2 * l + w) + "\" cy=\"" + Half(2 * t + h) + "\" rx=\"" +
           Half(w) + "\" ry=\"" + Half(h) + "\" fill=\"" + SvgColor(pObj->m_color) + "\"/>\n";
}

void SvgLine(std::string& out, const CLineObj* pObj)
{
    const char* dash = nullptr;
    switch (pObj->m_penStyle) {
    case PS_NULL:
        return;
    case PS_DASH:
        dash = "18,6";
        break;
    case PS_DOT:
        dash = "3,3";
        break;
    case PS_DASHDOT:
        dash = "9,6,3,6";
        break;
    case PS_DASHDOTDOT:
        dash = "9,3,3,3,3,3";
        break;
    default: // solid, and any style the pen does not know
        break;
    }
    const CPoint a = pObj->m_origin + pObj->m_pt1;
    const CPoint b = pObj->m_origin + pObj->m_pt2;
    if (a == b) {
        return; // the end point is left out, so nothing remains
    }
    // Through the pixel centres, with flat ends: the end point itself is not covered.
    out += "<line x1=\"" + Half(2 * i64(a.x) + 1) + "\" y1=\"" + Half(2 * i64(a.y) + 1) +
           "\" x2=\"" + Half(2 * i64(b.x) + 1) + "\" y2=\"" + Half(2 * i64(b.y) + 1) +
           "\" stroke=\"" + SvgColor(pObj->m_color) + "\" stroke-width=\"1\"";
    if (dash != nullptr) {
        out += std::string(" stroke-dasharray=\"") + dash + "\"";
    }
    out += "/>\n";
}

void SvgTriangle(std::string& out, const CTriangObj* pObj)
{
    out += "<polygon points=\"";
    for (int i = 0; i < 3; ++i) {
        const CPoint v = pObj->m_origin + pObj->m_vertex[i];
        out += Cat({i ? " " : "", Num(v.x), ",", Num(v.y)});
    }
    out += "\" fill=\"" + SvgColor(pObj->m_color) + "\"/>\n";
}

// Each kind's SVG element, appended to out.
class CSvgElements final : public CGraphObjVisitor
{
public:
    CSvgElements(std::string& out, PngMemo& memo) : m_out(out), m_memo(memo) {}

    void Visit(const CRectObj& obj) override
    {
        CRect r;
        obj.GetCurrentRect(r);
        SvgRect(m_out, r, obj.m_color);
    }
    void Visit(const CCircleObj& obj) override { SvgCircle(m_out, &obj); }
    void Visit(const CLineObj& obj) override { SvgLine(m_out, &obj); }
    void Visit(const CTriangObj& obj) override { SvgTriangle(m_out, &obj); }
    void Visit(const CBitmapObj& obj) override { SvgPicture(m_out, &obj, m_memo); }

private:
    std::string& m_out;
    PngMemo& m_memo;
};
} // namespace

raster::Image CSceneExport::Render(const CDRAVEKDoc& doc, const CSize& clientSize,
                                   const CPoint& scroll, const CGraphObj* pSelection)
{
    // A canvas point is a client point plus the scroll position.
    const CPoint org(WrapToLong(-i64(scroll.x)), WrapToLong(-i64(scroll.y)));
    return doc.RenderScene(clientSize, org, pSelection);
}

void CSceneExport::WriteJson(const CDRAVEKDoc& doc, const TextSink& sink)
{
    std::string s = "{\n";
    s += "  \"prototypes\": {\n";
    s += "    \"circle\": " + ObjectJson(doc.m_protoCircle.get(), "    ") + ",\n";
    s += "    \"line\": " + ObjectJson(doc.m_protoLine.get(), "    ") + ",\n";
    s += "    \"rect\": " + ObjectJson(doc.m_protoRect.get(), "    ") + ",\n";
    s += "    \"triangle\": " + ObjectJson(doc.m_protoTriang.get(), "    ") + "\n";
    s += "  },\n";
    s += "  \"background\": " + Num(doc.m_background) + ",\n";
    s += "  \"objects\": [";
    bool first = true;
    for (const CGraphObj* pObj : doc.Stack()) {
        s += first ? "\n    " : ",\n    ";
        s += ObjectJson(pObj, "    ");
        first = false;
        if (s.size() >= kTextChunk) {
            sink(s);
            s.clear();
        }
    }
    s += first ? "]\n" : "\n  ]\n";
    s += "}\n";
    sink(s);
}

std::string CSceneExport::ToJson(const CDRAVEKDoc& doc)
{
    std::string json;
    WriteJson(doc, [&json](std::string_view text) { json += text; });
    return json;
}

void CSceneExport::WriteSvg(const CDRAVEKDoc& doc, const TextSink& sink)
{
    const std::string size = Num(kCanvasSize);
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"" +
           size + "\" height=\"" + size + "\" viewBox=\"0 0 " + size + " " + size +
           "\" shape-rendering=\"crispEdges\">\n";
    out += "<rect x=\"0\" y=\"0\" width=\"" + size + "\" height=\"" + size + "\" fill=\"" +
           SvgColor(doc.m_background) + "\"/>\n";
    PngMemo memo;
    CSvgElements elements(out, memo);
    for (const CGraphObj* pObj : doc.StackBottomUp()) {
        pObj->Accept(elements);
        if (out.size() >= kTextChunk) {
            sink(out);
            out.clear();
        }
    }
    out += "</svg>\n";
    sink(out);
}

std::string CSceneExport::ToSvg(const CDRAVEKDoc& doc)
{
    std::string svg;
    WriteSvg(doc, [&svg](std::string_view text) { svg.append(text); });
    return svg;
}
