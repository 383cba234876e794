#pragma once
// A drawing with every kind of object, fields away from their defaults, a picture that is
// not the built-in one, and a changed prototype and background: what a save must keep.
#include "BitmapObj.h"
#include "CircleObj.h"
#include "DRAVEKDoc.h"
#include "LineObj.h"
#include "MemFile.h"
#include "Pen.h"
#include "QtImages.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <QColor>
#include <QImage>

#include <string>
#include <vector>

namespace rich {

// A 5 x 3 picture whose pixels all differ, so any mix-up of rows or channels shows.
inline QImage SamplePicture()
{
    QImage image(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(40 * x + 10, 100 * y + 20, 255 - 30 * x - 60 * y));
        }
    }
    return image;
}

// Fills a new drawing; picturePath is where the sample picture is written to be loaded.
// From the top down: line, picture, triangle, circle, rectangle.
inline void Fill(CDRAVEKDoc& doc, const std::string& picturePath)
{
    doc.OnNewDocument();
    doc.m_background = 0x00E0F0FF;
    doc.m_protoCircle->m_radius = 44;
    doc.m_protoRect->m_color = 0x00123456;

    const CPoint rectAt(10, 10);
    auto pRect = doc.Edit(static_cast<const CRectObj*>(doc.AddRect(&rectAt)));
    pRect->m_rect = CRect(0, 0, 300, 200);
    pRect->m_reserved = 0xDEADBEEF;

    const CPoint circleAt(100, 100);
    auto pCircle = doc.Edit(static_cast<const CCircleObj*>(doc.AddCircle(&circleAt)));
    pCircle->m_center = CPoint(50, 60);
    pCircle->m_radius = 50;
    pCircle->m_color = 0x00FF00FF;

    const CPoint triangAt(400, 380);
    auto pTriang = doc.Edit(static_cast<const CTriangObj*>(doc.AddTriangle(&triangAt)));
    pTriang->m_vertex[2] = CPoint(260, 90);
    pTriang->m_color = 0x00808000;

    const CPoint pictureAt(50, 500);
    auto pPicture = doc.Edit(static_cast<const CBitmapObj*>(doc.AddBitmap(&pictureAt)));
    SamplePicture().save(QString::fromStdString(picturePath), "BMP");
    pPicture->LoadPictureFile(picturePath.c_str());
    pPicture->m_rect = CRect(0, 0, 120, 90); // stretched: not the picture's own size
    pPicture->m_color = 0x00FFFF7F;

    const CPoint lineAt(300, 40);
    auto pLine = doc.Edit(static_cast<const CLineObj*>(doc.AddLine(&lineAt)));
    pLine->m_pt1 = CPoint(0, 150);
    pLine->m_pt2 = CPoint(200, 0);
    pLine->m_penStyle = PS_DASHDOT;
    pLine->m_color = 0x000000C0;
    pLine->m_reserved = 7;
}

// The bytes a save of doc writes.
inline std::vector<BYTE> Save(CDRAVEKDoc& doc)
{
    CMemFile file;
    doc.WriteToFile(&file);
    return file.GetData();
}

} // namespace rich
