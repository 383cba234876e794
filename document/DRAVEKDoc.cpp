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
#include "RectObj.h"
#include "TriangObj.h"
#include "resource.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <system_error>
#include <thread>
#include <vector>

namespace {
const std::array<CCmdEntry<CDRAVEKDoc>, 1> kCommands = {{
    {ID_FILE_SAVE, nullptr, &CDRAVEKDoc::OnUpdateFileSave},
}};

CGraphObj* AsGraphObj(CObject* pOb)
{
    return static_cast<CGraphObj*>(pOb);
}

// Drawings are read and written in large blocks: a file of a million objects is some
// hundred megabytes.
constexpr int kFileBufferSize = 64 * 1024;

[[noreturn]] void ThrowDamaged(CArchive& ar, int cause)
{
    CFile* pFile = ar.GetFile();
    throw CArchiveException(cause, pFile ? pFile->GetFilePath() : std::string());
}

// A device rectangle in the logical units of a context with this viewport origin; false
// when those do not fit in 32 bits.
bool ToLogical(const CRect& device, const CPoint& org, CRect& logical)
{
    const std::int64_t edges[4] = {
        std::int64_t(device.left) - org.x, std::int64_t(device.top) - org.y,
        std::int64_t(device.right) - org.x, std::int64_t(device.bottom) - org.y};
    for (std::int64_t v : edges) {
        if (v < INT32_MIN || v > INT32_MAX) {
            return false;
        }
    }
    logical = CRect(LONG(edges[0]), LONG(edges[1]), LONG(edges[2]), LONG(edges[3]));
    return true;
}

// The part of pDC's window its clip box asks for, in device units; false when nothing of
// the window may be painted. The logical clip box converts back exactly, since device
// coordinates are small.
bool ClipBoxOnDevice(CDC* pDC, CRect& deviceArea)
{
    CRect clipBox;
    if (pDC->GetClipBox(&clipBox) != SIMPLEREGION) {
        return false;
    }
    const CPoint org = pDC->GetViewportOrg();
    deviceArea = CRect(WrapToLong(std::int64_t(clipBox.left) + org.x),
                       WrapToLong(std::int64_t(clipBox.top) + org.y),
                       WrapToLong(std::int64_t(clipBox.right) + org.x),
                       WrapToLong(std::int64_t(clipBox.bottom) + org.y));
    return deviceArea.IntersectRect(deviceArea, pDC->GetClientRect()) != FALSE;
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
    // Edits that outlive the document end without it.
    for (CObjectEdit* edit : m_openEdits) {
        edit->m_pDoc = nullptr;
        edit->m_pObj = nullptr;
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
    ++m_nRemovalSerial;
    for (POSITION pos = m_objects.GetHeadPosition(); pos != nullptr;) {
        delete AsGraphObj(m_objects.GetNext(pos));
    }
    m_objects.RemoveAll();
    m_index.Clear();
    m_indexedChanges = m_objects.GetChangeCount();
    m_pChanging = nullptr;
    for (CObjectEdit* edit : m_openEdits) {
        edit->m_pDoc = nullptr;
        edit->m_pObj = nullptr;
    }
    m_openEdits.clear();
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
    // Pictures beyond what the file's budget decodes are kept undecoded until drawn, so
    // memory stays bounded however many pixels the pictures claim.
    CBitmapObj::SetLoadBudget(ar, CBitmapObj::LoadBudget(ar.BytesRemaining()));
    m_protoCircle.reset(static_cast<CCircleObj*>(ar.ReadObject(RUNTIME_CLASS(CCircleObj))));
    m_protoLine.reset(static_cast<CLineObj*>(ar.ReadObject(RUNTIME_CLASS(CLineObj))));
    m_protoRect.reset(static_cast<CRectObj*>(ar.ReadObject(RUNTIME_CLASS(CRectObj))));
    m_protoTriang.reset(static_cast<CTriangObj*>(ar.ReadObject(RUNTIME_CLASS(CTriangObj))));
    ar >> m_background;
    LoadObjectList(ar);
}

void CDRAVEKDoc::LoadObjectList(CArchive& ar)
{
    // The count only bounds the loop: each element has to be read from the data, so a
    // huge count in a short file ends at the file's end, not in a huge allocation.
    DWORD nCount = ar.ReadCount();
    for (; nCount > 0; --nCount) {
        std::unique_ptr<CObject> pOb(ar.ReadObject(RUNTIME_CLASS(CGraphObj)));
        if (!pOb) {
            ThrowDamaged(ar, CArchiveException::badClass); // the stack never holds none
        }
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
            CArchive ar(pFile, CArchive::load, kFileBufferSize);
            Serialize(ar);
            ar.Close();
        }
        // The index is built by the first query: resaving or exporting a drawing needs none.
    } catch (...) {
        DeleteContents();
        throw;
    }
    SetModifiedFlag(FALSE);
}

void CDRAVEKDoc::WriteToFile(CFile* pFile)
{
    CArchive ar(pFile, CArchive::store, kFileBufferSize);
    Serialize(ar);
    ar.Close();
}

const CObjectIndex& CDRAVEKDoc::Index() const
{
    if (m_indexedChanges != m_objects.GetChangeCount()) {
        m_index.Rebuild(m_objects);
        if (m_pChanging != nullptr) {
            m_index.Float(m_pChanging);
        }
        m_indexedChanges = m_objects.GetChangeCount();
    }
    return m_index;
}

const CGraphObj* CDRAVEKDoc::AddOnTop(std::unique_ptr<CGraphObj> obj)
{
    if (!obj) {
        return nullptr;
    }
    const bool indexed = IndexIsCurrent();
    m_objects.AddHead(obj.get());
    if (indexed) {
        m_index.AddTop(obj.get());
        m_indexedChanges = m_objects.GetChangeCount();
    }
    CGraphObj* added = obj.release();
    if (s_checkIndex) {
        CRect extent;
        added->GetBoundRect(extent);
        CheckIndexAround(extent, extent);
    }
    return added;
}

const CGraphObj* CDRAVEKDoc::AddAtBottom(std::unique_ptr<CGraphObj> obj)
{
    if (!obj) {
        return nullptr;
    }
    const bool indexed = IndexIsCurrent();
    m_objects.AddTail(obj.get());
    if (indexed) {
        m_index.AddBottom(obj.get());
        m_indexedChanges = m_objects.GetChangeCount();
    }
    CGraphObj* added = obj.release();
    if (s_checkIndex) {
        CRect extent;
        added->GetBoundRect(extent);
        CheckIndexAround(extent, extent);
    }
    return added;
}

void CDRAVEKDoc::AddUnindexed(std::unique_ptr<CGraphObj> obj)
{
    if (obj) {
        m_objects.AddHead(obj.release());
    }
}

const CGraphObj* CDRAVEKDoc::CStackRange::iterator::operator*() const
{
    return static_cast<const CGraphObj*>(m_pList->GetAt(m_pos));
}

CDRAVEKDoc::CStackRange::iterator& CDRAVEKDoc::CStackRange::iterator::operator++()
{
    if (m_bUp) {
        m_pList->GetPrev(m_pos);
    } else {
        m_pList->GetNext(m_pos);
    }
    return *this;
}

CDRAVEKDoc::CStackRange::iterator CDRAVEKDoc::CStackRange::begin() const
{
    return iterator(m_pList, m_bUp ? m_pList->GetTailPosition() : m_pList->GetHeadPosition(),
                    m_bUp);
}

const CGraphObj* CDRAVEKDoc::GetTopObject() const
{
    return m_objects.IsEmpty() ? nullptr : AsGraphObj(m_objects.GetHead());
}

const CGraphObj* CDRAVEKDoc::GetBottomObject() const
{
    return m_objects.IsEmpty() ? nullptr : AsGraphObj(m_objects.GetTail());
}

BOOL CDRAVEKDoc::HasObject(const CGraphObj* obj) const
{
    return obj != nullptr && m_objects.Find(obj) != nullptr;
}

template <class T>
const CGraphObj* CDRAVEKDoc::AddCopyOf(std::unique_ptr<T>& prototype, const CPoint* point)
{
    // A drawing read without this prototype still offers the tool: it gets the default.
    if (!prototype) {
        prototype = std::make_unique<T>();
    }
    return AddOnTop(std::unique_ptr<CGraphObj>(prototype->CloneObject(point)));
}

const CGraphObj* CDRAVEKDoc::AddLine(const CPoint* point)
{
    return AddCopyOf(m_protoLine, point);
}

const CGraphObj* CDRAVEKDoc::AddCircle(const CPoint* point)
{
    return AddCopyOf(m_protoCircle, point);
}

const CGraphObj* CDRAVEKDoc::AddTriangle(const CPoint* point)
{
    return AddCopyOf(m_protoTriang, point);
}

const CGraphObj* CDRAVEKDoc::AddRect(const CPoint* point)
{
    return AddCopyOf(m_protoRect, point);
}

const CGraphObj* CDRAVEKDoc::AddBitmap(const CPoint* point)
{
    auto obj = std::make_unique<CBitmapObj>();
    obj->LoadDefaultPicture();
    if (point != nullptr) {
        obj->m_origin = *point;
    }
    return AddOnTop(std::move(obj));
}

void CDRAVEKDoc::RemoveObject(const CGraphObj* target)
{
    if (target == nullptr) {
        return;
    }
    POSITION pos = m_objects.Find(target);
    if (pos == nullptr) {
        return;
    }
    CGraphObj* obj = AsGraphObj(m_objects.GetAt(pos));
    const bool indexed = IndexIsCurrent();
    m_objects.RemoveAt(pos);
    ++m_nRemovalSerial;
    if (indexed) {
        m_index.Remove(obj);
        m_indexedChanges = m_objects.GetChangeCount();
    }
    if (obj == m_pChanging) {
        m_pChanging = nullptr;
    }
    ForgetEditsOf(obj);
    CRect extent;
    if (s_checkIndex) {
        obj->GetBoundRect(extent);
    }
    delete obj;
    if (s_checkIndex) {
        CheckIndexAround(extent, extent);
    }
}

BOOL CDRAVEKDoc::IsLiveObject(const CGraphObj* obj, std::uint64_t nRemovalSerial) const
{
    if (obj == nullptr || nRemovalSerial != m_nRemovalSerial) {
        return FALSE;
    }
    return m_objects.Find(obj) != nullptr;
}

void CDRAVEKDoc::MoveToTop(const CGraphObj* target)
{
    POSITION pos = m_objects.Find(target);
    if (pos == nullptr) {
        return;
    }
    CGraphObj* obj = AsGraphObj(m_objects.GetAt(pos));
    const bool indexed = IndexIsCurrent();
    m_objects.RemoveAt(pos);
    m_objects.AddHead(obj);
    if (indexed) {
        m_index.MoveToTop(obj);
        m_indexedChanges = m_objects.GetChangeCount();
    }
    if (s_checkIndex) {
        CRect extent;
        obj->GetBoundRect(extent);
        CheckIndexAround(extent, extent);
    }
}

void CDRAVEKDoc::MoveToBottom(const CGraphObj* target)
{
    POSITION pos = m_objects.Find(target);
    if (pos == nullptr) {
        return;
    }
    CGraphObj* obj = AsGraphObj(m_objects.GetAt(pos));
    const bool indexed = IndexIsCurrent();
    m_objects.RemoveAt(pos);
    m_objects.AddTail(obj);
    if (indexed) {
        m_index.MoveToBottom(obj);
        m_indexedChanges = m_objects.GetChangeCount();
    }
    if (s_checkIndex) {
        CRect extent;
        obj->GetBoundRect(extent);
        CheckIndexAround(extent, extent);
    }
}

BOOL CDRAVEKDoc::IsTop(const CGraphObj* obj) const
{
    return !m_objects.IsEmpty() && m_objects.GetHead() == obj;
}

BOOL CDRAVEKDoc::IsBottom(const CGraphObj* obj) const
{
    return !m_objects.IsEmpty() && m_objects.GetTail() == obj;
}

const CGraphObj* CDRAVEKDoc::ObjectAt(const CPoint& point) const
{
    return Index().ObjectAt(point);
}

// --- edits

CObjectEdit::CObjectEdit(CDRAVEKDoc* pDoc, CGraphObj* pObj, bool bDrag, const CRect& before)
    : m_pDoc(pDoc), m_pObj(pObj), m_bDrag(bDrag), m_before(before)
{
    if (m_pDoc != nullptr && m_pObj != nullptr) {
        m_pDoc->m_openEdits.push_back(this);
    }
}

void CObjectEdit::TakeFrom(CObjectEdit& other) noexcept
{
    m_pDoc = std::exchange(other.m_pDoc, nullptr);
    m_pObj = std::exchange(other.m_pObj, nullptr);
    m_bDrag = other.m_bDrag;
    m_before = other.m_before;
    if (m_pDoc != nullptr) {
        std::replace(m_pDoc->m_openEdits.begin(), m_pDoc->m_openEdits.end(), &other, this);
    }
}

CObjectEdit::CObjectEdit(CObjectEdit&& other) noexcept
{
    TakeFrom(other);
}

CObjectEdit& CObjectEdit::operator=(CObjectEdit&& other) noexcept
{
    if (this != &other) {
        End();
        TakeFrom(other);
    }
    return *this;
}

void CObjectEdit::End()
{
    if (m_pDoc != nullptr) {
        m_pDoc->EndEdit(*this);
    }
    m_pDoc = nullptr;
    m_pObj = nullptr;
}

CObjectEdit CDRAVEKDoc::EditObject(const CGraphObj* target, bool bDrag)
{
    if (target == nullptr) {
        return CObjectEdit();
    }
    // The document's own object: it hands them out read-only so that they change here.
    auto* obj = const_cast<CGraphObj*>(target);
    CRect before;
    if (s_checkIndex) {
        obj->GetBoundRect(before);
    }
    if (bDrag) {
        OnObjectChanging(obj);
    } else if (obj != m_pChanging && IndexIsCurrent() && m_index.Contains(obj)) {
        // Looked for everywhere until the edit ends, whatever its geometry is meanwhile.
        ++m_nGeometryGeneration;
        m_index.Float(obj);
    }
    return CObjectEdit(this, obj, bDrag, before);
}

CEdit<CGraphObj> CDRAVEKDoc::BeginDrag(const CGraphObj* target, const CPoint& point,
                                       BOOL allowHandles)
{
    if (target == nullptr || !const_cast<CGraphObj*>(target)->BeginDrag(point, allowHandles)) {
        return CEdit<CGraphObj>();
    }
    return CEdit<CGraphObj>(EditObject(target, true));
}

void CDRAVEKDoc::EndEdit(CObjectEdit& edit)
{
    m_openEdits.erase(std::remove(m_openEdits.begin(), m_openEdits.end(), &edit),
                      m_openEdits.end());
    CGraphObj* obj = edit.m_pObj;
    if (obj == nullptr) {
        return;
    }
    if (edit.m_bDrag) {
        OnObjectChanged(obj);
    } else {
        ++m_nGeometryGeneration;
        // The object a drag holds stays afloat until that drag ends.
        if (obj != m_pChanging && IndexIsCurrent()) {
            m_index.Update(obj);
        }
    }
    if (s_checkIndex) {
        CRect after;
        obj->GetBoundRect(after);
        CheckIndexAround(edit.m_before, after);
    }
}

void CDRAVEKDoc::ForgetEditsOf(const CGraphObj* obj)
{
    for (CObjectEdit* edit : m_openEdits) {
        if (edit->m_pObj == obj) {
            edit->m_pDoc = nullptr;
            edit->m_pObj = nullptr;
        }
    }
    m_openEdits.erase(std::remove_if(m_openEdits.begin(), m_openEdits.end(),
                                     [](const CObjectEdit* e) { return e->m_pObj == nullptr; }),
                      m_openEdits.end());
}

// --- the check of the index

namespace {
bool ReadIndexCheckSetting()
{
#ifndef NDEBUG
    return true;
#else
    const char* value = std::getenv("DRAVEK_CHECK_INDEX");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
#endif
}

[[noreturn]] void IndexDisagrees(const char* what, std::int64_t x, std::int64_t y)
{
    std::fprintf(stderr, "the index of the stack disagrees with a walk of it: %s at %lld, %lld\n",
                 what, static_cast<long long>(x), static_cast<long long>(y));
    std::abort();
}

LONG ClampToLong(std::int64_t v)
{
    return LONG(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}
} // namespace

bool CDRAVEKDoc::s_checkIndex = ReadIndexCheckSetting();

void CDRAVEKDoc::CheckIndexAround(const CRect& before, const CRect& after) const
{
    // Only an index that is kept up to date edit by edit can be wrong; a stale one is
    // rebuilt from the stack by its next query.
    if (!s_checkIndex || !IndexIsCurrent()) {
        return;
    }
    const int count = m_objects.GetCount();
    if (count > kCheckEveryChangeUpTo && ++m_nUncheckedChanges < count / kCheckEveryChangeUpTo) {
        return;
    }
    m_nUncheckedChanges = 0;
    if (m_index.GetCount() != count) {
        IndexDisagrees("the number of objects", m_index.GetCount(), count);
    }
    std::vector<const CGraphObj*> stack;
    stack.reserve(size_t(count));
    for (const CGraphObj* obj : Stack()) {
        stack.push_back(obj);
    }
    std::vector<const CGraphObj*> showing;
    for (const CRect& extent : {before, after}) {
        // The corners and the middle of the extent, where the changed object was or is.
        const std::int64_t l = extent.left, t = extent.top;
        const std::int64_t r = std::int64_t(extent.right) - 1, b = std::int64_t(extent.bottom) - 1;
        const std::int64_t mx = (l + r) / 2, my = (t + b) / 2;
        const CPoint probes[] = {
            CPoint(ClampToLong(l), ClampToLong(t)), CPoint(ClampToLong(r), ClampToLong(t)),
            CPoint(ClampToLong(l), ClampToLong(b)), CPoint(ClampToLong(r), ClampToLong(b)),
            CPoint(ClampToLong(mx), ClampToLong(my))};
        for (const CPoint& p : probes) {
            const CGraphObj* walked = nullptr;
            for (const CGraphObj* obj : stack) {
                if (CObjectIndex::MayReach(*obj, p) && (obj->HitTest(p) & HIT_BODY)) {
                    walked = obj;
                    break;
                }
            }
            if (m_index.ObjectAt(p) != walked) {
                IndexDisagrees("ObjectAt", p.x, p.y);
            }
        }
        // What a paint of two tiles each way about the middle draws: in each tile, every
        // object that reaches it down to the topmost that covers it, in stacking order.
        constexpr std::int64_t side = CObjectIndex::kTileSide;
        const auto alignDown = [](std::int64_t v) {
            return v >= 0 ? v / side * side : -((-v + side - 1) / side) * side;
        };
        const std::int64_t x0 = std::clamp<std::int64_t>(alignDown(mx) - side, INT32_MIN,
                                                         std::int64_t(INT32_MAX) - 2 * side);
        const std::int64_t y0 = std::clamp<std::int64_t>(alignDown(my) - side, INT32_MIN,
                                                         std::int64_t(INT32_MAX) - 2 * side);
        const CRect area(LONG(x0), LONG(y0), LONG(x0 + 2 * side), LONG(y0 + 2 * side));
        m_index.ObjectsShowingIn(area, nullptr, showing);
        size_t last = 0;
        for (size_t i = 0; i < showing.size(); ++i) {
            const size_t depth =
                size_t(std::find(stack.begin(), stack.end(), showing[i]) - stack.begin());
            if (depth == stack.size() || (i > 0 && depth >= last)) {
                IndexDisagrees("ObjectsShowingIn, order", area.left, area.top);
            }
            last = depth;
        }
        for (std::int64_t y = area.top; y < area.bottom; y += side) {
            for (std::int64_t x = area.left; x < area.right; x += side) {
                const CRect tile(LONG(x), LONG(y), LONG(x + side), LONG(y + side));
                for (const CGraphObj* obj : stack) {
                    if (CObjectIndex::MissesArea(*obj, tile)) {
                        continue;
                    }
                    if (std::find(showing.begin(), showing.end(), obj) == showing.end()) {
                        IndexDisagrees("ObjectsShowingIn, an object left out", x, y);
                    }
                    if (obj->CoversRect(tile)) {
                        break;
                    }
                }
            }
        }
    }
}

void CDRAVEKDoc::OnObjectChanging(CGraphObj* obj)
{
    if (obj == nullptr || !Index().Contains(obj)) {
        return;
    }
    if (obj != m_pChanging) {
        ++m_nGeometryGeneration;
    }
    if (m_pChanging != nullptr && m_pChanging != obj) {
        m_index.Update(m_pChanging);
    }
    m_pChanging = obj;
    m_index.Float(obj);
}

void CDRAVEKDoc::OnObjectChanged(CGraphObj* obj)
{
    if (obj == nullptr) {
        return;
    }
    ++m_nGeometryGeneration;
    if (obj == m_pChanging) {
        m_pChanging = nullptr;
    }
    Index();
    m_index.Update(obj);
}

CBitmap* CDRAVEKDoc::SceneBitmap(const CSize& size) const
{
    if (!m_pSceneBitmap || m_sceneBitmapSize != size) {
        auto bitmap = std::make_unique<CBitmap>();
        // A size the bitmap cannot take leaves it uncreated, as a fresh one would be.
        bitmap->CreateCompatibleBitmap(nullptr, size.cx, size.cy);
        // A window that changes size keeps its top-left pixels: so does the bitmap, so that
        // they need not be composed again.
        QImage& image = bitmap->GetImage();
        const QImage* old = m_pSceneBitmap ? &m_pSceneBitmap->GetImage() : nullptr;
        if (old != nullptr && !old->isNull() && !image.isNull() &&
            old->format() == image.format()) {
            const int rows = std::min(old->height(), image.height());
            const size_t bytes = size_t(std::min(old->width(), image.width())) * 4;
            for (int y = 0; y < rows; ++y) {
                std::memcpy(image.scanLine(y), old->constScanLine(y), bytes);
            }
        } else {
            ++m_nKeptSceneEpoch;
        }
        m_pSceneBitmap = std::move(bitmap);
        m_sceneBitmapSize = size;
    }
    return m_pSceneBitmap.get();
}

CDRAVEKDoc::CKeptScene CDRAVEKDoc::KeptSceneNow(const CPoint& org,
                                                const CGraphObj* pSelection) const
{
    return CKeptScene{org, pSelection, m_objects.GetChangeCount(), m_nRemovalSerial, m_background};
}

BOOL CDRAVEKDoc::ShowKeptScene(CDC* pDC) const
{
    const CRect client = pDC->GetClientRect();
    CRect deviceArea;
    if (!ClipBoxOnDevice(pDC, deviceArea)) {
        return TRUE; // nothing of the window is to be painted
    }
    const CPoint org = pDC->GetViewportOrg();
    if (!m_pSceneBitmap || !(KeptSceneNow(org, m_keptScene.pSelection) == m_keptScene)) {
        return FALSE;
    }
    // A window that changed size: the bitmap takes the new size, keeping its top-left
    // pixels; one that could not keep them says so by its epoch.
    const std::uint64_t nEpoch = m_nKeptSceneEpoch;
    const CBitmap* pBitmap = SceneBitmap(client.Size());
    if (pBitmap->GetImage().isNull() || m_nKeptSceneEpoch != nEpoch) {
        return FALSE;
    }
    CRect area;
    if (!ToLogical(deviceArea, org, area)) {
        return FALSE;
    }
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOldBitmap = dcMem.SelectObject(m_pSceneBitmap.get());
    dcMem.SetViewportOrg(org);
    pDC->BitBlt(area.left, area.top, area.Width(), area.Height(), &dcMem, area.left, area.top,
                SRCCOPY);
    dcMem.SelectObject(pOldBitmap);
    return TRUE;
}

BOOL CDRAVEKDoc::DrawScene(CDC* pDC, const CGraphObj* pSelection) const
{
    const CRect client = pDC->GetClientRect();
    CRect deviceArea;
    if (!ClipBoxOnDevice(pDC, deviceArea)) {
        return TRUE; // nothing of the window is to be painted
    }
    const CPoint org = pDC->GetViewportOrg();
    // The same area in logical units, unless the scroll position carries it past the
    // 32-bit range; then the whole window is composed as it always was.
    CRect area;
    const BOOL clipped = ToLogical(deviceArea, org, area);
    if (!clipped) {
        area = client;
        pDC->DPtoLP(&area);
    }

    // Declared in reverse order of release: a fresh bitmap, then the memory context. The
    // kept bitmap stays with the document.
    CBitmap freshBitmap;
    CBitmap* pBitmap = &freshBitmap;
    if (clipped) {
        pBitmap = SceneBitmap(client.Size());
        const CKeptScene now = KeptSceneNow(org, pSelection);
        if (!(now == m_keptScene)) {
            m_keptScene = now;
            ++m_nKeptSceneEpoch;
        }
    } else {
        // What is copied here is not all refilled, so it must start as a new bitmap does.
        freshBitmap.CreateCompatibleBitmap(pDC, client.Width(), client.Height());
    }
    CDC dcMem;
    dcMem.CreateCompatibleDC(pDC);
    CBitmap* pOldBitmap = dcMem.SelectObject(pBitmap);
    dcMem.SetViewportOrg(org);
    // A frame of a drag: what lies beneath the selection is copied from the kept scene.
    const bool dragging = pSelection != nullptr && pSelection == m_pChanging;
    if (clipped && dragging && PrepareUnder(client.Size(), org, deviceArea, pSelection)) {
        const QImage& under = m_pUnderBitmap->GetImage();
        QImage& scene = pBitmap->GetImage();
        const size_t rowBytes = size_t(deviceArea.Width()) * 4;
        for (int y = deviceArea.top; y < deviceArea.bottom; ++y) {
            std::memcpy(scene.scanLine(y) + std::ptrdiff_t(deviceArea.left) * 4,
                        under.constScanLine(y) + std::ptrdiff_t(deviceArea.left) * 4, rowBytes);
        }
        dcMem.IntersectClipRect(area);
        if (Index().Contains(pSelection)) {
            pSelection->Draw(&dcMem, TRUE);
        }
    } else {
        if (!dragging) {
            DropUnder();
        }
        Compose(dcMem, pBitmap->GetImage(), area, clipped, pSelection);
    }
    pDC->BitBlt(area.left, area.top, area.Width(), area.Height(), &dcMem, area.left, area.top,
                SRCCOPY);
    dcMem.SelectObject(pOldBitmap);
    return clipped;
}

void CDRAVEKDoc::DropUnder() const
{
    m_pUnderBitmap.reset();
    m_underTiles.clear();
    m_underKey = SUnderKey();
}

bool CDRAVEKDoc::PrepareUnder(const CSize& size, const CPoint& org, const CRect& deviceArea,
                              const CGraphObj* pSelection) const
{
    const QImage* scene = m_pSceneBitmap ? &m_pSceneBitmap->GetImage() : nullptr;
    if (scene == nullptr || scene->isNull() || scene->depth() != 32) {
        return false;
    }
    const SUnderKey key{m_objects.GetChangeCount(),
                        m_nRemovalSerial,
                        m_nGeometryGeneration,
                        m_background,
                        pSelection,
                        org,
                        size};
    if (!m_pUnderBitmap || key != m_underKey) {
        if (!m_pUnderBitmap || m_underKey.size != size) {
            auto bitmap = std::make_unique<CBitmap>();
            if (!bitmap->CreateCompatibleBitmap(nullptr, size.cx, size.cy) ||
                bitmap->GetImage().format() != scene->format()) {
                DropUnder();
                return false;
            }
            m_pUnderBitmap = std::move(bitmap);
        }
        m_underKey = key;
        m_underTilesAcross = (size.cx + kUnderTileSide - 1) / kUnderTileSide;
        const int down = (size.cy + kUnderTileSide - 1) / kUnderTileSide;
        m_underTiles.assign(size_t(m_underTilesAcross) * size_t(down), 0);
    }
    // The tiles the area reaches that are still to be composed, as one rectangle of tiles:
    // composing a tile again gives the pixels it already holds.
    const int tx0 = deviceArea.left / kUnderTileSide;
    const int tx1 = (deviceArea.right - 1) / kUnderTileSide;
    const int ty0 = deviceArea.top / kUnderTileSide;
    const int ty1 = (deviceArea.bottom - 1) / kUnderTileSide;
    CRect missing(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int ty = ty0; ty <= ty1; ++ty) {
        for (int tx = tx0; tx <= tx1; ++tx) {
            if (m_underTiles[size_t(ty) * size_t(m_underTilesAcross) + size_t(tx)] == 0) {
                missing.left = std::min<LONG>(missing.left, tx);
                missing.top = std::min<LONG>(missing.top, ty);
                missing.right = std::max<LONG>(missing.right, tx + 1);
                missing.bottom = std::max<LONG>(missing.bottom, ty + 1);
            }
        }
    }
    if (missing.left > missing.right) {
        return true;
    }
    CRect device(missing.left * kUnderTileSide, missing.top * kUnderTileSide,
                 missing.right * kUnderTileSide, missing.bottom * kUnderTileSide);
    device.IntersectRect(device, CRect(0, 0, size.cx, size.cy));
    CRect logical;
    if (!ToLogical(device, org, logical)) {
        return false;
    }
    QImage& under = m_pUnderBitmap->GetImage();
    CDC dc(&under);
    dc.SetViewportOrg(org);
    ComposeStack(dc, under, logical, pSelection);
    dc.DeleteDC();
    for (LONG ty = missing.top; ty < missing.bottom; ++ty) {
        for (LONG tx = missing.left; tx < missing.right; ++tx) {
            m_underTiles[size_t(ty) * size_t(m_underTilesAcross) + size_t(tx)] = 1;
        }
    }
    return true;
}

QImage CDRAVEKDoc::RenderScene(const CSize& size, const CPoint& org,
                               const CGraphObj* pSelection) const
{
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(nullptr, size.cx, size.cy)) {
        return {};
    }
    const CRect client(0, 0, size.cx, size.cy);
    CRect area;
    const BOOL clipped = ToLogical(client, org, area);
    CDC dcMem;
    dcMem.CreateCompatibleDC(nullptr);
    CBitmap* pOldBitmap = dcMem.SelectObject(&bitmap);
    dcMem.SetViewportOrg(org);
    if (!clipped) {
        area = client;
        dcMem.DPtoLP(&area);
    }
    Compose(dcMem, bitmap.GetImage(), area, clipped, pSelection);
    dcMem.SelectObject(pOldBitmap);
    dcMem.DeleteDC();
    // The bitmap goes before the image is returned, which then holds the only reference.
    return bitmap.GetImage();
}

namespace {
std::atomic<std::uint64_t> g_composedPixels{0};
} // namespace

std::uint64_t CDRAVEKDoc::GetComposedPixels()
{
    return g_composedPixels.load();
}

void CDRAVEKDoc::Compose(CDC& dcMem, QImage& scene, const CRect& area, BOOL clipped,
                         const CGraphObj* pSelection) const
{
    g_composedPixels += std::uint64_t(std::int64_t(area.Width()) * area.Height());
    BOOL selectionFound = FALSE;
    if (clipped) {
        ComposeStack(dcMem, scene, area, pSelection);
        selectionFound = pSelection != nullptr && Index().Contains(pSelection);
    } else {
        CBrush brush(m_background);
        if (s_pieceHook) {
            s_pieceHook(0);
        }
        dcMem.FillRect(area, &brush);
        for (POSITION pos = m_objects.GetTailPosition(); pos != nullptr;) {
            CGraphObj* obj = AsGraphObj(m_objects.GetPrev(pos));
            if (obj == pSelection) {
                selectionFound = TRUE;
                continue;
            }
            obj->Draw(&dcMem, FALSE);
        }
    }
    // The selection is drawn above everything, wherever it stands in the stack; one that
    // has left the stack is not drawn at all. It is never passed over: its handles are
    // drawn where its geometry puts them, which an extent that wrapped does not cover.
    if (pSelection != nullptr && selectionFound) {
        pSelection->Draw(&dcMem, TRUE);
    }
}

void CDRAVEKDoc::ComposeStack(CDC& dcMem, QImage& scene, const CRect& area,
                              const CGraphObj* pSelection) const
{
    dcMem.IntersectClipRect(area);
    // Only what can show in the area: the objects that reach it, and of those in each
    // part of it only the ones above the topmost that covers that part. Over a crowded
    // drawing most objects lie beneath others and are never drawn.
    const CObjectIndex& index = Index();
    // A bitmap the window's size could not be made for is left to paint nothing, as
    // the memory context does.
    const int bands = scene.isNull() ? 1 : BandsFor(area);
    if (bands <= 1) {
        if (s_pieceHook) {
            s_pieceHook(0);
        }
        std::vector<const CGraphObj*> showing;
        index.ObjectsShowingIn(area, pSelection, showing);
        CBrush brush(m_background);
        dcMem.FillRect(area, &brush);
        for (const CGraphObj* obj : showing) {
            obj->Draw(&dcMem, FALSE);
        }
    } else {
        ComposeBands(scene, dcMem.GetViewportOrg(), area, bands, pSelection);
    }
}

int CDRAVEKDoc::s_compositionThreads = 0;
std::function<void(int piece)> CDRAVEKDoc::s_pieceHook;
double CDRAVEKDoc::s_minBandMicros = CDRAVEKDoc::kMinBandMicros;

void CDRAVEKDoc::SetMinBandMicros(double micros)
{
    s_minBandMicros = std::max(0.0, micros);
}

void CDRAVEKDoc::SetPieceHook(std::function<void(int piece)> hook)
{
    s_pieceHook = std::move(hook);
}

void CDRAVEKDoc::SetCompositionThreads(int threads)
{
    s_compositionThreads = std::max(0, threads);
}

int CDRAVEKDoc::CompositionThreads()
{
    if (s_compositionThreads > 0) {
        return s_compositionThreads;
    }
    return std::clamp(QThread::idealThreadCount(), 1, kDefaultMaxThreads);
}

double CDRAVEKDoc::CompositionMicros(const CRect& area) const
{
    const std::int64_t pixels = std::int64_t(area.Width()) * area.Height();
    double micros = double(pixels) / kPixelsPerMicro;
    // Each grid cell the area reaches: its objects (and the list every query checks), as
    // many as can show, weighted by the part of the cell the area covers.
    constexpr std::int64_t side = CObjectIndex::kCellSide;
    const auto cellOf = [](std::int64_t v) {
        return v >= 0 ? v / side : -((-v + side - 1) / side);
    };
    const std::int64_t cx0 = cellOf(area.left);
    const std::int64_t cx1 = cellOf(std::int64_t(area.right) - 1);
    const std::int64_t cy0 = cellOf(area.top);
    const std::int64_t cy1 = cellOf(std::int64_t(area.bottom) - 1);
    for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
        const std::int64_t top = cy * side;
        const std::int64_t y0 = std::max<std::int64_t>(area.top, top);
        const std::int64_t y1 = std::min<std::int64_t>(area.bottom, top + side);
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const std::int64_t left = cx * side;
            const std::int64_t x0 = std::max<std::int64_t>(area.left, left);
            const std::int64_t x1 = std::min<std::int64_t>(area.right, left + side);
            // The part of the area in this cell: it lies in the one cell, so the index
            // counts that cell's objects.
            const CRect part(static_cast<LONG>(x0), static_cast<LONG>(y0), static_cast<LONG>(x1),
                             static_cast<LONG>(y1));
            // An object reaches a thin part of a cell (a strip a scroll brings in) about as
            // often as a whole cell: it is itself some dozens of units across.
            const double reachX = std::min(1.0, double(x1 - x0 + kObjectReach) / double(side));
            const double reachY = std::min(1.0, double(y1 - y0 + kObjectReach) / double(side));
            const std::int64_t entries = std::min(m_index.EntriesIn(part), kEntriesThatShow);
            micros += double(entries) * kMicrosPerEntry * reachX * reachY;
        }
    }
    return micros;
}

int CDRAVEKDoc::BandsFor(const CRect& area) const
{
    // Little work is done sooner on one thread than handed out.
    const int threads = CompositionThreads();
    if (threads <= 1 || m_index.GetCount() < 2 || area.IsRectEmpty()) {
        return 1;
    }
    const double micros = CompositionMicros(area);
    const std::int64_t byWork = s_minBandMicros > 0 && micros < threads * s_minBandMicros
                                    ? std::int64_t(micros / s_minBandMicros)
                                    : threads;
    // Pieces are cut across the longer side of the area.
    const std::int64_t byRows = std::max(area.Height(), area.Width()) / kMinBandRows;
    return int(std::max<std::int64_t>(1, std::min<std::int64_t>({threads, byWork, byRows})));
}

void CDRAVEKDoc::ComposeBands(QImage& scene, const CPoint& org, const CRect& area, int bands,
                              const CGraphObj* pSelection) const
{
    // Each piece, whole rows or whole columns of the index's tiles across the area, is
    // composed through its own context on an image over that part of the scene, so no two
    // threads touch the same pixels or the same context; the index is only read. Within a
    // piece every object is drawn in stacking order, as on one thread; a piece is the same
    // translation of the canvas as the whole bitmap, so it gets the same pixels. An area
    // wider than tall (the strip a scroll or a resize brings in) is cut into columns, so
    // that it too is shared out. There are more pieces than threads, so that one crowded
    // piece does not hold up the rest.
    const CObjectIndex& index = m_index;
    uchar* bits = scene.bits(); // detached here, before any thread writes
    const qsizetype bpl = scene.bytesPerLine();
    const QImage::Format format = scene.format();
    constexpr int kPixelBytes = 4;
    const bool columns = area.Width() > area.Height();
    constexpr std::int64_t side = CObjectIndex::kTileSide;
    const auto alignDown = [](std::int64_t v) {
        return (v >= 0 ? v / side : -((-v + side - 1) / side)) * side;
    };
    const std::int64_t from = columns ? area.left : area.top;
    const std::int64_t to = columns ? area.right : area.bottom;
    const std::int64_t first = alignDown(from);
    const std::int64_t tiles = (to - first + side - 1) / side;
    // Two pieces a thread when there are tiles enough: each costs a context of its own.
    const std::int64_t tilesPerPiece = std::max<std::int64_t>(1, tiles / (2 * bands));
    const std::int64_t pieceSide = side * tilesPerPiece;
    const int pieces = int((tiles + tilesPerPiece - 1) / tilesPerPiece);
    std::atomic<int> next{0};
    const std::function<void()> work = [&] {
        CBrush brush(m_background);
        std::vector<const CGraphObj*> showing;
        for (int piece = next++; piece < pieces; piece = next++) {
            // A piece that fails ends the composition: no piece is handed out after it.
            try {
                if (s_pieceHook) {
                    s_pieceHook(piece);
                }
                const LONG lo = LONG(std::max<std::int64_t>(from, first + pieceSide * piece));
                const LONG hi = LONG(std::min<std::int64_t>(to, first + pieceSide * (piece + 1)));
                const CRect logical = columns ? CRect(lo, area.top, hi, area.bottom)
                                              : CRect(area.left, lo, area.right, hi);
                // The piece's image begins at its first row, and for a column at its first
                // column; the rest of each row lies beyond its width.
                const int top = int(std::int64_t(logical.top) + org.y);
                const int left = columns ? int(std::int64_t(logical.left) + org.x) : 0;
                const int width = columns ? logical.Width() : scene.width();
                QImage part(bits + bpl * top + kPixelBytes * left, width, logical.Height(), bpl,
                            format);
                CDC dc(&part);
                dc.SetViewportOrg(org.x - left, org.y - top);
                dc.IntersectClipRect(logical);
                dc.FillRect(logical, &brush);
                index.ObjectsShowingIn(logical, pSelection, showing);
                for (const CGraphObj* obj : showing) {
                    obj->Draw(&dc, FALSE);
                }
                dc.DeleteDC();
            } catch (...) {
                next = pieces;
                throw;
            }
        }
    };
    CompositionWorkers().Run(bands, work);
}

CWorkers& CDRAVEKDoc::CompositionWorkers()
{
    static CWorkers s_workers(std::max(QThread::idealThreadCount(), kDefaultMaxThreads) - 1);
    return s_workers;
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
