// Writes the sample drawing of samples/: every kind of object in several colours on a white
// canvas, stacked so that each stays visible. Run: dravek_sample_drawing OUT.dvk
#include "BitmapObj.h"
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "LineObj.h"
#include "MemFile.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <cstdio>
#include <fstream>

// Builds the drawing in memory, object by object from the bottom of the stack up, serialises it to
// a memory file and only then opens the output. Returns 0 on success, 1 when writing fails and 2
// for a wrong argument count.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: dravek_sample_drawing OUT.dvk\n", stderr);
        return 2;
    }
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    doc.m_background = RGB(255, 255, 255);

    // The static_cast is unchecked, so its type must match the Add call it wraps.
    auto sky = doc.Edit(static_cast<const CRectObj*>(doc.AddRect(nullptr)));
    sky->m_origin = CPoint(100, 100);
    sky->m_rect = CRect(0, 0, 300, 200);
    sky->m_color = RGB(0, 0, 255);

    // Geometry is given relative to m_origin: the centre lands at (700, 300), so radius 90 spans x
    // 610 to 790, clear of the sky's right edge at 400.
    auto sun = doc.Edit(static_cast<const CCircleObj*>(doc.AddCircle(nullptr)));
    sun->m_origin = CPoint(600, 200);
    sun->m_center = CPoint(100, 100);
    sun->m_radius = 90;
    sun->m_color = RGB(255, 255, 0);

    auto hill = doc.Edit(static_cast<const CTriangObj*>(doc.AddTriangle(nullptr)));
    hill->m_origin = CPoint(150, 500);
    hill->m_vertex[0] = CPoint(0, 300);
    hill->m_vertex[1] = CPoint(200, 0);
    hill->m_vertex[2] = CPoint(400, 300);
    hill->m_color = RGB(0, 255, 0);

    auto ground = doc.Edit(static_cast<const CLineObj*>(doc.AddLine(nullptr)));
    ground->m_origin = CPoint(50, 820);
    ground->m_pt1 = CPoint(0, 0);
    ground->m_pt2 = CPoint(900, 0);
    ground->m_color = RGB(255, 0, 0);

    auto door = doc.Edit(static_cast<const CRectObj*>(doc.AddRect(nullptr)));
    door->m_origin = CPoint(700, 600);
    door->m_rect = CRect(0, 0, 150, 200);
    door->m_color = RGB(255, 0, 255);

    const CPoint picture(460, 460);
    doc.AddBitmap(&picture);

    CMemFile file;
    doc.WriteToFile(&file);
    const std::vector<BYTE>& data = file.GetData();
    // Truncates an existing file, which is why the data is complete before this point.
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    out.close();
    // Tested after close, which flushes the buffer, so a failed open, write or final flush all end
    // up here.
    if (!out) {
        std::fprintf(stderr, "dravek_sample_drawing: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
