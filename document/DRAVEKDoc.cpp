#include "DRAVEKDoc.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "Bitmap.h"
#include "BitmapObj.h"
#include "Brush.h"
#include "CircleObj.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "File.h"
#include "LineObj.h"
#include "Picture.h"
#include "RectObj.h"
#include "TriangObj.h"
#include "resource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace {
const std::array<CCmdEntry<CDRAVEKDoc>, 1> kCommands = {{
    {ID_FILE_SAVE, nullptr, &CDRAVEKDoc::OnUpdateFileSave},
}};

CGraphObj* AsGraphObj(CObject* pOb)
{
    return static_cast<CGraphObj*>(pOb);
}

// No sound file packs more picture pixels into a byte than run-length coding does (255
// pixels in two bytes); a one-bit picture holds eight.
constexpr std::int64_t kPicturePixelsPerFileByte = 128;

[[noreturn]] void ThrowDamaged(CArchive& ar, int cause)
{
    CFile* pFile = ar.GetFile();
    throw CArchiveException(cause, pFile ? pFile->GetFilePath() : std::string());
}

// The picture pixels a load of what remains in ar may produce: one picture of the largest
// size, and beyond that only in proportion to the file.
std::int64_t PictureBudget(CArchive& ar)
{
    const std::uint64_t bytes = std::min<std::uint64_t>(ar.BytesRemaining(), 1ull << 40);
    return CPicture::kMaxPixels + kPicturePixelsPerFileByte * std::int64_t(bytes);
}

// A small file whose pictures claim huge images with next to no pixel data is refused as
// damaged, however tolerant the image decoder is, so memory stays in proportion to it.
void AccountPicture(CArchive& ar, const CObject* pOb, std::int64_t& pixelsLeft)
{
    const auto* pPicture = dynamic_cast<const CBitmapObj*>(pOb);
    CSize size;
    if (pPicture == nullptr || !pPicture->GetPictureSize(size)) {
        return;
    }
    pixelsLeft -= std::int64_t(size.cx) * size.cy;
    if (pixelsLeft < 0) {
        ThrowDamaged(ar, CArchiveException::endOfFile);
    }
}
} // namespace

CDRAVEKDoc::CDRAVEKDoc() : m_background(0xFFFFFF), m_objects(10) {}

CDRAVEKDoc::~CDRAVEKDoc()
{
    // The framework empties a document before it destroys it; one destroyed without that
    // still must not leak its objects.
    if (m_protoCircle || m_protoLine || m_protoRect || m_protoTriang || !m_objects.IsEmpty()) {
        NotifyDiscarding();
        DestroyContents();
    }
}

BOOL CDRAVEKDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument()) {
        return FALSE;
    }
    m_protoCircle = std::make_unique<CCircleObj>();
    m_protoLine = std::make_unique<CLineObj>();
    m_protoRect = std::make_unique<CRectObj>();
    m_protoTriang = std::make_unique<CTriangObj>();
    m_background = 0xFFFFFF;
    return TRUE;
}

void CDRAVEKDoc::DeleteContents()
{
    // Views drop their pointers into the drawing while every object is still alive.
    NotifyDiscarding();
    DestroyContents();
    CDocument::DeleteContents();
}

void CDRAVEKDoc::DestroyContents()
{
    m_protoCircle.reset();
    m_protoLine.reset();
    m_protoRect.reset();
    m_protoTriang.reset();
    for (POSITION pos = m_objects.GetHeadPosition(); pos != nullptr;) {
        delete AsGraphObj(m_objects.GetNext(pos));
    }
    m_objects.RemoveAll();
}

void CDRAVEKDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteObject(m_protoCircle.get());
        ar.WriteObject(m_protoLine.get());
        ar.WriteObject(m_protoRect.get());
        ar.WriteObject(m_protoTriang.get());
        ar << DWORD(m_background);
        m_objects.Serialize(ar);
        return;
    }
    // Every object of a drawing is stored once. A reference back to one already read
    // (a list element that is also a prototype, or the same element twice) would leave
    // it owned twice, so such a file is refused like one with a bad class.
    ar.SetAllowBackReferences(FALSE);
    std::int64_t pixelsLeft = PictureBudget(ar);
    m_protoCircle.reset(static_cast<CCircleObj*>(ar.ReadObject(RUNTIME_CLASS(CCircleObj))));
    m_protoLine.reset(static_cast<CLineObj*>(ar.ReadObject(RUNTIME_CLASS(CLineObj))));
    m_protoRect.reset(static_cast<CRectObj*>(ar.ReadObject(RUNTIME_CLASS(CRectObj))));
    AccountPicture(ar, m_protoRect.get(), pixelsLeft);
    m_protoTriang.reset(static_cast<CTriangObj*>(ar.ReadObject(RUNTIME_CLASS(CTriangObj))));
    ar >> m_background;
    LoadObjectList(ar, pixelsLeft);
}

void CDRAVEKDoc::LoadObjectList(CArchive& ar, std::int64_t& pixelsLeft)
{
    // The count only bounds the loop: each element has to be read from the data, so a
    // huge count in a short file ends at the file's end, not in a huge allocation.
    DWORD nCount = ar.ReadCount();
    for (; nCount > 0; --nCount) {
        std::unique_ptr<CObject> pOb(ar.ReadObject(RUNTIME_CLASS(CGraphObj)));
        if (!pOb) {
            ThrowDamaged(ar, CArchiveException::badClass); // the stack never holds none
        }
        AccountPicture(ar, pOb.get(), pixelsLeft);
        m_objects.AddTail(pOb.get());
        pOb.release();
    }
}

void CDRAVEKDoc::ReadFromFile(CFile* pFile)
{
    DeleteContents();
    try {
        // An empty file is an empty drawing: nothing is read.
        if (pFile->GetLength() != 0) {
            CArchive ar(pFile, CArchive::load);
            Serialize(ar);
            ar.Close();
        }
    } catch (...) {
        DeleteContents();
        throw;
    }
    SetModifiedFlag(FALSE);
}

void CDRAVEKDoc::WriteToFile(CFile* pFile)
{
    CArchive ar(pFile, CArchive::store);
    Serialize(ar);
    ar.Close();
}

CGraphObj* CDRAVEKDoc::AddOnTop(std::unique_ptr<CGraphObj> obj)
{
    m_objects.AddHead(obj.get());
    return obj.release();
}

CGraphObj* CDRAVEKDoc::AddLine(const CPoint* point)
{
    if (!m_protoLine) {
        m_protoLine = std::make_unique<CLineObj>();
    }
    return AddOnTop(std::unique_ptr<CGraphObj>(m_protoLine->CloneObject(point)));
}

CGraphObj* CDRAVEKDoc::AddCircle(const CPoint* point)
{
    if (!m_protoCircle) {
        m_protoCircle = std::make_unique<CCircleObj>();
    }
    return AddOnTop(std::unique_ptr<CGraphObj>(m_protoCircle->CloneObject(point)));
}

CGraphObj* CDRAVEKDoc::AddTriangle(const CPoint* point)
{
    if (!m_protoTriang) {
        m_protoTriang = std::make_unique<CTriangObj>();
    }
    return AddOnTop(std::unique_ptr<CGraphObj>(m_protoTriang->CloneObject(point)));
}

CGraphObj* CDRAVEKDoc::AddRect(const CPoint* point)
{
    if (!m_protoRect) {
        m_protoRect = std::make_unique<CRectObj>();
    }
    return AddOnTop(std::unique_ptr<CGraphObj>(m_protoRect->CloneObject(point)));
}

CGraphObj* CDRAVEKDoc::AddBitmap(const CPoint* point)
{
    auto obj = std::make_unique<CBitmapObj>();
    obj->LoadDefaultPicture();
    if (point != nullptr) {
        obj->m_origin = *point;
    }
    return AddOnTop(std::move(obj));
}

void CDRAVEKDoc::RemoveObject(CGraphObj* obj)
{
    if (obj == nullptr) {
        return;
    }
    POSITION pos = m_objects.Find(obj);
    if (pos == nullptr) {
        return;
    }
    m_objects.RemoveAt(pos);
    delete obj;
}

void CDRAVEKDoc::MoveToTop(CGraphObj* obj)
{
    POSITION pos = m_objects.Find(obj);
    if (pos == nullptr) {
        return;
    }
    m_objects.RemoveAt(pos);
    m_objects.AddHead(obj);
}

void CDRAVEKDoc::MoveToBottom(CGraphObj* obj)
{
    POSITION pos = m_objects.Find(obj);
    if (pos == nullptr) {
        return;
    }
    m_objects.RemoveAt(pos);
    m_objects.AddTail(obj);
}

BOOL CDRAVEKDoc::IsTop(CGraphObj* obj) const
{
    return !m_objects.IsEmpty() && m_objects.GetHead() == obj;
}

BOOL CDRAVEKDoc::IsBottom(CGraphObj* obj) const
{
    return !m_objects.IsEmpty() && m_objects.GetTail() == obj;
}

CGraphObj* CDRAVEKDoc::ObjectAt(const CPoint& point) const
{
    for (POSITION pos = m_objects.GetHeadPosition(); pos != nullptr;) {
        CGraphObj* obj = AsGraphObj(m_objects.GetNext(pos));
        if (obj->HitTest(point) & HIT_BODY) {
            return obj;
        }
    }
    return nullptr;
}

void CDRAVEKDoc::DrawScene(CDC* pDC, CGraphObj* pSelection) const
{
    // Declared in reverse order of release: brush, then bitmap, then memory context.
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CRect client = pDC->GetClientRect();

    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    CBitmap* pOldBitmap = dcMem.SelectObject(&bitmap);

    dcMem.SetViewportOrg(pDC->GetViewportOrg());
    // With the same origin on both contexts this is the visible part of the canvas.
    CRect visible = client;
    dcMem.DPtoLP(&visible);

    CBrush brush(m_background);
    dcMem.FillRect(visible, &brush);

    BOOL selectionFound = FALSE;
    for (POSITION pos = m_objects.GetTailPosition(); pos != nullptr;) {
        CGraphObj* obj = AsGraphObj(m_objects.GetPrev(pos));
        if (obj == pSelection) {
            selectionFound = TRUE;
            continue;
        }
        obj->Draw(&dcMem, FALSE);
    }
    // The selection is drawn above everything, wherever it stands in the stack; one that
    // has left the stack is not drawn at all.
    if (pSelection != nullptr && selectionFound) {
        pSelection->Draw(&dcMem, TRUE);
    }

    pDC->BitBlt(visible.left, visible.top, visible.Width(), visible.Height(), &dcMem, visible.left,
                visible.top, SRCCOPY);
    dcMem.SelectObject(pOldBitmap);
}

void CDRAVEKDoc::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsModified());
}

BOOL CDRAVEKDoc::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    return DispatchCmdMsg<CDRAVEKDoc>(this, std::span<const CCmdEntry<CDRAVEKDoc>>(kCommands), nID,
                                      pCmdUI);
}
