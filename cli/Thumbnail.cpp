#include "Thumbnail.h"

#include "SceneExport.h"

QImage CThumbnail::Render(const CDRAVEKDoc& doc, int nSize)
{
    const int side = CSceneExport::kCanvasSize;
    QImage canvas = CSceneExport::Render(doc, CSize(side, side), CPoint(0, 0), nullptr);
    if (canvas.isNull() || nSize >= side) {
        return canvas;
    }
    return canvas.scaled(nSize, nSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
