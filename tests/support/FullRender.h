#pragma once
// The plain meaning of what a view must show, shared by the repaint tests.
#include "Bitmap.h"
#include "Brush.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "GraphObj.h"
#include "QtImages.h"

#include <QImage>

#include <cstdint>

constexpr QRgb kStale = 0xFF123456; // what a window shows before its first paint

// The scene rendered from scratch, every object, unclipped, into a new off-screen bitmap
// of the window's size that is then copied whole: the plain meaning of what DrawScene
// must show.
inline QImage FullRender(const CDRAVEKDoc& doc, const QSize& size, CPoint scroll,
                         const CGraphObj* pSel)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kStale);
    CQImageDC dc(&image);
    dc.SetViewportOrg(WrapToLong(-std::int64_t(scroll.x)), WrapToLong(-std::int64_t(scroll.y)));
    CDC dcMem;
    dcMem.CreateCompatibleDC(&dc);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&dc, size.width(), size.height());
    CBitmap* pOld = dcMem.SelectObject(&bitmap);
    dcMem.SetViewportOrg(dc.GetViewportOrg());
    CRect visible(0, 0, size.width(), size.height());
    dcMem.DPtoLP(&visible);
    CBrush brush(doc.m_background);
    dcMem.FillRect(visible, &brush);
    BOOL found = FALSE;
    for (const CGraphObj* obj : doc.StackBottomUp()) {
        if (obj == pSel) {
            found = TRUE;
        } else {
            obj->Draw(&dcMem, FALSE);
        }
    }
    if (pSel != nullptr && found) {
        pSel->Draw(&dcMem, TRUE);
    }
    dc.BitBlt(visible.left, visible.top, visible.Width(), visible.Height(), &dcMem, visible.left,
              visible.top, SRCCOPY);
    dcMem.SelectObject(pOld);
    return image;
}
