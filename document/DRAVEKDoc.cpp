/*
 * Keeps a drawing: four prototypes, a background colour and a stack of owned objects whose list
 * head is the topmost, with an index of that stack for queries by place. Add, RemoveObject and the
 * moves update the index along with the list if it was current beforehand; otherwise it stays
 * stale until Index() rebuilds it. Objects are handed out as const and changed through a
 * CObjectEdit, which floats the object in the index while open and settles it on End. An optional
 * check compares the index with a plain walk of the stack.
 */
#include "DRAVEKDoc.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "BitmapObj.h"
#include "CircleObj.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "File.h"
#include "LineObj.h"
#include "PictureLoadBudget.h"
#include "RectObj.h"
#include "TriangObj.h"
#include "resource.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

namespace {
const std::array<CCmdEntry<CDRAVEKDoc>, 1> kCommands = {{
    {ID_FILE_SAVE, nullptr, &CDRAVEKDoc::OnUpdateFileSave},
}};

// The cast is unchecked, so nothing but a CGraphObj may enter m_objects: loading asks the archive
// for that class, and the adding methods take no other type.
CGraphObj* AsGraphObj(CObject* pOb)
{
    return static_cast<CGraphObj*>(pOb);
}

// Drawings are read and written in large blocks: a file of a million objects is some
// hundred megabytes.
constexpr int kFileBufferSize = 64 * 1024;

// An archive without a file still gives an exception, with an empty path.
[[noreturn]] void ThrowDamaged(CArchive& ar, int cause)
{
    CFile* pFile = ar.GetFile();
    throw CArchiveException(cause, pFile ? pFile->GetFilePath() : std::string());
}
} // namespace

// The prototypes start out null; OnNewDocument or Serialize fills them, and AddCopyOf makes one
// that is still missing.
CDRAVEKDoc::CDRAVEKDoc() : m_background(0xFFFFFF), m_objects(10), m_composer(*this) {}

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
        // DestroyContents has already detached and cleared the open edits, so this loop finds some
        // only when the branch above was skipped.
        edit->m_pDoc = nullptr;
        edit->m_pObj = nullptr;
    }
}

// If the base class refuses, prototypes and background are left untouched by the lines below.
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

// Shared by the destructor and DeleteContents. It tells no view, so both call NotifyDiscarding
// first, while pointers into the drawing are still good.
void CDRAVEKDoc::DestroyContents()
{
    m_protoCircle.reset();
    m_protoLine.reset();
    m_protoRect.reset();
    m_protoTriang.reset();
    // Makes IsLiveObject refuse pointers noted before this point, even if a later object is
    // allocated at the same address.
    ++m_nRemovalSerial;
    for (POSITION pos = m_objects.GetHeadPosition(); pos != nullptr;) {
        // GetNext moves pos on before the object dies. The list keeps dangling pointers until
        // RemoveAll below, so nothing may read it in between.
        delete AsGraphObj(m_objects.GetNext(pos));
    }
    m_objects.RemoveAll();
    m_index.Clear();
    // Taken after RemoveAll: the empty index matches the empty list and counts as current, so
    // Index() has nothing to rebuild.
    m_indexedChanges = m_objects.GetChangeCount();
    m_pChanging = nullptr;
    for (CObjectEdit* edit : m_openEdits) {
        edit->m_pDoc = nullptr;
        edit->m_pObj = nullptr;
    }
    m_openEdits.clear();
}

// Both directions must keep one order: circle, line, rectangle, triangle, background, then the
// object list. Swapping two items on one side alone makes existing drawings unreadable.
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
    CGraphObj::RegisterKinds(); // the archive makes each object by its stored class name
    // Pictures beyond what the file's budget decodes are kept undecoded until drawn, so
    // memory stays bounded however many pixels the pictures claim.
    CBitmapObj::SetLoadBudget(ar, CPictureLoadBudget::ForFile(ar.BytesRemaining()));
    // The static_cast relies on ReadObject being given the class to expect. Each prototype is
    // owned as soon as it is read, so when a later read throws, ReadFromFile's cleanup still finds
    // it.
    m_protoCircle.reset(static_cast<CCircleObj*>(ar.ReadObject(RUNTIME_CLASS(CCircleObj))));
    m_protoLine.reset(static_cast<CLineObj*>(ar.ReadObject(RUNTIME_CLASS(CLineObj))));
    m_protoRect.reset(static_cast<CRectObj*>(ar.ReadObject(RUNTIME_CLASS(CRectObj))));
    m_protoTriang.reset(static_cast<CTriangObj*>(ar.ReadObject(RUNTIME_CLASS(CTriangObj))));
    ar >> m_background;
    LoadObjectList(ar);
}

// Reads what m_objects.Serialize writes, a count and then the objects, but element by element so
// that a null one can be refused. Appending at the tail keeps the stored order. The index goes
// stale here and is left so.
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
        // Let go only once the list holds the pointer: if AddTail throws, pOb still frees the
        // object.
        pOb.release();
    }
}

// Replaces the drawing with the file's. On failure the document ends up empty rather than half
// read, and the exception goes on to the caller; the modified flag is cleared only on success.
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
    // Closed explicitly because the buffer may still hold the last bytes, and a failure to write
    // them should reach the caller as an exception.
    ar.Close();
}

// Brings the index up to date on demand, which is why a const query may rebuild it. Code that uses
// m_index directly must call this first or have asked IndexIsCurrent.
const CObjectIndex& CDRAVEKDoc::Index() const
{
    if (m_indexedChanges != m_objects.GetChangeCount()) {
        m_index.Rebuild(m_objects);
        // A rebuild files objects by their present geometry, but the one being dragged is still
        // moving, so it has to be floated again.
        if (m_pChanging != nullptr) {
            m_index.Float(m_pChanging);
        }
        m_indexedChanges = m_objects.GetChangeCount();
    }
    return m_index;
}

const CGraphObj* CDRAVEKDoc::AddOnTop(std::unique_ptr<CGraphObj> obj)
{
    return Add(std::move(obj), true);
}

const CGraphObj* CDRAVEKDoc::AddAtBottom(std::unique_ptr<CGraphObj> obj)
{
    return Add(std::move(obj), false);
}

// Takes ownership and returns the object for reading; a null obj changes nothing and returns null.
const CGraphObj* CDRAVEKDoc::Add(std::unique_ptr<CGraphObj> obj, bool onTop)
{
    if (!obj) {
        return nullptr;
    }
    // Asked before the list changes, since adding alters the change count and the index would then
    // look stale.
    const bool indexed = IndexIsCurrent();
    if (onTop) {
        m_objects.AddHead(obj.get());
    } else {
        m_objects.AddTail(obj.get());
    }
    if (indexed) {
        if (onTop) {
            m_index.AddTop(obj.get());
        } else {
            m_index.AddBottom(obj.get());
        }
        // Marks the index as matching the altered list. Without this the next query would rebuild
        // it in full.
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

// For adding many objects: the index is left stale, so a whole batch costs one rebuild at the next
// query instead of an index update per object. Later additions lie on top of earlier ones.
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

// GetPrev and GetNext are called for their effect on m_pos, which turns null past the last
// element; the element they return is dropped.
CDRAVEKDoc::CStackRange::iterator& CDRAVEKDoc::CStackRange::iterator::operator++()
{
    if (m_bUp) {
        m_pList->GetPrev(m_pos);
    } else {
        m_pList->GetNext(m_pos);
    }
    return *this;
}

// Going up starts at the tail, the bottommost object, and going down at the head.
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

// Searches the list for the address without looking into obj, so the cost grows with the stack.
// IsLiveObject also guards against an address that was used again.
BOOL CDRAVEKDoc::HasObject(const CGraphObj* obj) const
{
    return obj != nullptr && m_objects.Find(obj) != nullptr;
}

template <class T>
const CGraphObj* CDRAVEKDoc::AddCopyOf(std::unique_ptr<T>& prototype, const CPoint* point)
{
    // A drawing read without this prototype still offers the tool: it gets the default.
    if (!prototype) {
        // The default becomes part of the drawing: the next Serialize stores it like a prototype
        // that was read.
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

// Pictures have no prototype: each starts from the default picture, and a null point leaves its
// origin as it was.
const CGraphObj* CDRAVEKDoc::AddBitmap(const CPoint* point)
{
    auto obj = std::make_unique<CBitmapObj>();
    obj->LoadDefaultPicture();
    if (point != nullptr) {
        obj->m_origin = *point;
    }
    return AddOnTop(std::move(obj));
}

// The order matters: the object leaves the list, the index and the open edits while it is still
// alive, and is deleted last. A target that is not on the stack is ignored.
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
        // The extent must be read before the delete, while the check itself has to run after it,
        // on the final state.
        obj->GetBoundRect(extent);
    }
    delete obj;
    if (s_checkIndex) {
        CheckIndexAround(extent, extent);
    }
}

// The caller passes the serial it noted together with the pointer. Removing some other object also
// gives FALSE: noted at 4, one removal makes it 5, and the pointer is refused though its object
// may still exist. That is the price of not mistaking a new object at an old address.
BOOL CDRAVEKDoc::IsLiveObject(const CGraphObj* obj, std::uint64_t nRemovalSerial) const
{
    if (obj == nullptr || nRemovalSerial != m_nRemovalSerial) {
        return FALSE;
    }
    return m_objects.Find(obj) != nullptr;
}

// The object stays alive throughout, so open edits remain valid and the removal serial is not
// raised.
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
        // Read afresh rather than stepped by one, since the list was altered twice.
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
    // The test for an empty list comes first because GetHead needs an element.
    return !m_objects.IsEmpty() && m_objects.GetHead() == obj;
}

BOOL CDRAVEKDoc::IsBottom(const CGraphObj* obj) const
{
    return !m_objects.IsEmpty() && m_objects.GetTail() == obj;
}

// Gives the topmost object whose body is hit, the answer CheckIndexAround expects from its walk.
// It may rebuild the index first.
const CGraphObj* CDRAVEKDoc::ObjectAt(const CPoint& point) const
{
    return Index().ObjectAt(point);
}

// --- edits

CObjectEdit::CObjectEdit(CDRAVEKDoc* pDoc, CGraphObj* pObj, bool bDrag, const CRect& before)
    : m_pDoc(pDoc), m_pObj(pObj), m_bDrag(bDrag), m_before(before)
{
    // The document keeps this edit's address, to detach it when the object or the document goes.
    // An edit lacking either pointer is not registered.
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
        // The registered address must follow the move, or the document would later write into the
        // old edit. Replacing it in place allocates nothing, in keeping with noexcept.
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
        // Ends the edit held so far, or its object would stay afloat in the index. The self-test
        // above keeps a self-move from ending the very edit being moved.
        End();
        TakeFrom(other);
    }
    return *this;
}

// May be called repeatedly: the pointers are cleared, so a second call does nothing, as does one
// after the document or object has gone.
void CObjectEdit::End()
{
    if (m_pDoc != nullptr) {
        m_pDoc->EndEdit(*this);
    }
    m_pDoc = nullptr;
    m_pObj = nullptr;
}

// Opens an edit; a null target gives an empty one. A drag also records its object in m_pChanging,
// so that Index() floats it again after a rebuild, while a plain edit just floats it if the index
// is current and holds it.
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
    // The object decides first whether the point starts a drag. If it declines, no edit is opened
    // and the index is left alone.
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
        // Raised even when the index is stale, because the object may have changed either way.
        ++m_nGeometryGeneration;
        // The object a drag holds stays afloat until that drag ends.
        if (obj != m_pChanging && IndexIsCurrent()) {
            m_index.Update(obj);
        }
    }
    if (s_checkIndex) {
        CRect after;
        obj->GetBoundRect(after);
        // Both places are checked: an index that went wrong may still find the object where it
        // was, or miss it where it is now.
        CheckIndexAround(edit.m_before, after);
    }
}

// Called before obj is deleted, so that a later End does not reach freed memory. Registered edits
// have an object, so a null one marks exactly those detached in the first pass.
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
// Debug builds check without being asked. With NDEBUG the variable decides: unset, empty or
// exactly "0" means off, and other text, even "no", means on.
bool ReadIndexCheckSetting()
{
#ifndef NDEBUG
    return true;
#else
    const char* value = std::getenv("DRAVEK_CHECK_INDEX");
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
#endif
}

// Prints two numbers and aborts. They are a position, except for the number of objects, where x is
// the index's count and y the stack's.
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

// Compares the index with a walk of the stack at the places an object was and is, and aborts on a
// difference.
void CDRAVEKDoc::CheckIndexAround(const CRect& before, const CRect& after) const
{
    // Only an index that is kept up to date edit by edit can be wrong; a stale one is
    // rebuilt from the stack by its next query.
    if (!s_checkIndex || !IndexIsCurrent()) {
        return;
    }
    const int count = m_objects.GetCount();
    if (count > kCheckEveryChangeUpTo) {
        // The check walks the stack, so it grows rarer as the stack grows. At three times the
        // limit, ratio is 3 and one change in 9 is checked; below twice the limit, ratio is 1 and
        // none is skipped.
        const std::int64_t ratio = count / kCheckEveryChangeUpTo;
        if (++m_nUncheckedChanges < ratio * ratio) {
            return;
        }
    }
    m_nUncheckedChanges = 0;
    if (m_index.GetCount() != count) {
        IndexDisagrees("the number of objects", m_index.GetCount(), count);
    }
    // Copied from the top down, so a position in this vector is an object's depth, 0 being the
    // topmost.
    std::vector<const CGraphObj*> stack;
    stack.reserve(size_t(count));
    for (const CGraphObj* obj : Stack()) {
        stack.push_back(obj);
    }
    std::vector<const CGraphObj*> showing;
    for (const CRect& extent : {before, after}) {
        // The corners and the middle of the extent, where the changed object was or is.
        const std::int64_t l = extent.left, t = extent.top;
        // Right and bottom lie just outside the extent, hence the 1: from 10 to 20, r is 19 and mx
        // is 14. 64 bits keep the sums from overflowing at the ends of the LONG range.
        const std::int64_t r = std::int64_t(extent.right) - 1, b = std::int64_t(extent.bottom) - 1;
        const std::int64_t mx = (l + r) / 2, my = (t + b) / 2;
        const CPoint probes[] = {
            CPoint(ClampToLong(l), ClampToLong(t)), CPoint(ClampToLong(r), ClampToLong(t)),
            CPoint(ClampToLong(l), ClampToLong(b)), CPoint(ClampToLong(r), ClampToLong(b)),
            CPoint(ClampToLong(mx), ClampToLong(my))};
        for (const CPoint& p : probes) {
            const CGraphObj* walked = nullptr;
            for (const CGraphObj* obj : stack) {
                // The first hit from the top wins, and only on a body; a hit that lacks HIT_BODY
                // lets the walk go on.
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
        // Rounds down to a tile edge for negative values too, where plain division would round
        // towards zero. Were side 64, 70 would give 64 and -1 would give -64.
        const auto alignDown = [](std::int64_t v) {
            return v >= 0 ? v / side * side : -((-v + side - 1) / side) * side;
        };
        // The upper limit leaves room to add two sides without leaving the LONG range.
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
            // The list must run from the bottom up without repeats, so depths strictly fall: 5, 3,
            // 0 passes, 3, 3 does not. A depth equal to the stack's size means an object that is
            // not on the stack.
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
                    // What lies below a covering object cannot be seen in this tile, so it need
                    // not be listed. Surplus objects in showing are not reported here.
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
    // Index() is called for its refresh as well: from here on m_index is current and can be
    // changed directly.
    if (obj == nullptr || !Index().Contains(obj)) {
        return;
    }
    if (obj != m_pChanging) {
        ++m_nGeometryGeneration;
    }
    // Only one object is held as dragged. A previous one is settled at its present geometry before
    // the new one takes its place.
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
    // Cleared before Index() runs, or a rebuild there would float the object again.
    if (obj == m_pChanging) {
        m_pChanging = nullptr;
    }
    Index();
    m_index.Update(obj);
}

void CDRAVEKDoc::OnUpdateFileSave(CCmdUI* pCmdUI)
{
    // Save is offered only while there are changes to save.
    pCmdUI->Enable(IsModified());
}

BOOL CDRAVEKDoc::OnCmdMsg(UINT nID, CCmdUI* pCmdUI)
{
    return DispatchCmdMsg<CDRAVEKDoc>(this, std::span<const CCmdEntry<CDRAVEKDoc>>(kCommands), nID,
                                      pCmdUI);
}

raster::Image CDRAVEKDoc::RenderScene(const CSize& size, const CPoint& org,
                                      const CGraphObj* pSelection) const
{
    return m_composer.RenderScene(size, org, pSelection);
}
