#pragma once
#include "Document.h"
#include "ObList.h"
#include "ObjectIndex.h"
#include "Point.h"
#include "Rect.h"
#include "SceneComposer.h"
#include "Size.h"
#include "Types.h"
#include "raster/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class CArchive;
class CBitmap;
class CBitmapObj;
class CCircleObj;
class CCmdUI;
class CDC;
class CFile;
class CGraphObj;
class CLineObj;
class CRectObj;
class CTriangObj;

class CDRAVEKDoc;

// One change to an object of a document's stack, from the object's first change to its
// last: while it lasts the index looks for the object everywhere, and when it ends the
// index reads where the object now is. Made by CDRAVEKDoc::Edit (a change made at once)
// and CDRAVEKDoc::BeginDrag (a drag, step by step over many events); the document hands
// out its objects read-only, so this is the only way to change one. Empty when made for
// no object, and once ended or moved from; an edit whose object left the stack, or whose
// document emptied, ends without touching either.
class CObjectEdit
{
public:
    CObjectEdit() = default;
    CObjectEdit(CObjectEdit&& other) noexcept;
    CObjectEdit& operator=(CObjectEdit&& other) noexcept;
    CObjectEdit(const CObjectEdit&) = delete;
    CObjectEdit& operator=(const CObjectEdit&) = delete;
    ~CObjectEdit() { End(); }

    explicit operator bool() const { return m_pObj != nullptr; }
    // Ends the edit now rather than when it goes out of scope.
    void End();

protected:
    CGraphObj* Object() const { return m_pObj; }

private:
    friend class CDRAVEKDoc;
    CObjectEdit(CDRAVEKDoc* pDoc, CGraphObj* pObj, bool bDrag, const CRect& before);
    // Takes other's place in the document's list of open edits.
    void TakeFrom(CObjectEdit& other) noexcept;

    CDRAVEKDoc* m_pDoc = nullptr;
    CGraphObj* m_pObj = nullptr;
    bool m_bDrag = false;
    CRect m_before; // the extent when the edit began, for the checks of the index
};

// The same, typed as the object that was given.
template <class T> class CEdit : public CObjectEdit
{
public:
    CEdit() = default;
    T* operator->() const { return static_cast<T*>(Object()); }
    T& operator*() const { return *static_cast<T*>(Object()); }
    T* get() const { return static_cast<T*>(Object()); }

private:
    friend class CDRAVEKDoc;
    explicit CEdit(CObjectEdit&& edit) : CObjectEdit(std::move(edit)) {}
};

// The drawing as data: one prototype per shape kind that is added by copying, the canvas
// background colour and the stack of objects. The document owns every graphic object in
// it; views hold plain pointers into the stack and are told before any of them is
// destroyed (CView::OnDocumentDiscarding).
//
// The stack's head is the topmost object: drawn last, found first. Every element is a
// graphic object, occurs once and is never a prototype. The stack is the document's own:
// its objects are read through Stack() and the queries, and changed only through an edit
// (Edit, BeginDrag), so that the index always knows where each of them is. In debug
// builds, and wherever DRAVEK_CHECK_INDEX is set in the environment (every test), each
// change of the stack is followed by a comparison of the index with a walk of the stack
// around what changed, and a disagreement ends the process.
//
// Failures are the archive's, file's and memory exceptions; nothing here catches them
// for good.
class CDRAVEKDoc : public CDocument
{
public:
    CDRAVEKDoc();
    ~CDRAVEKDoc() override;

    BOOL OnNewDocument() override;
    // Tells the views, then destroys the prototypes and every object. The background is
    // kept. Running it on an empty document changes nothing.
    void DeleteContents() override;
    void Serialize(CArchive& ar) override;

    // Empties the document and reads a drawing from pFile. On failure the document is
    // emptied again and the exception passed on; on success the modified flag is cleared.
    void ReadFromFile(CFile* pFile);
    // Writes the drawing to pFile through a storing archive.
    void WriteToFile(CFile* pFile);

    // Each adds a copy of the kind's prototype on top, placed at *point when given, and
    // returns it. A missing prototype is first made with the kind's defaults.
    const CGraphObj* AddLine(const CPoint* point);
    const CGraphObj* AddCircle(const CPoint* point);
    const CGraphObj* AddTriangle(const CPoint* point);
    const CGraphObj* AddRect(const CPoint* point);
    // Adds a new picture object showing the built-in picture.
    const CGraphObj* AddBitmap(const CPoint* point);
    // Puts obj, made and shaped by the caller, on top of the stack or beneath everything;
    // the document owns it from then on.
    template <class T> const T* AddOnTop(std::unique_ptr<T> obj)
    {
        return static_cast<const T*>(AddOnTop(std::unique_ptr<CGraphObj>(std::move(obj))));
    }
    const CGraphObj* AddOnTop(std::unique_ptr<CGraphObj> obj);
    template <class T> const T* AddAtBottom(std::unique_ptr<T> obj)
    {
        return static_cast<const T*>(AddAtBottom(std::unique_ptr<CGraphObj>(std::move(obj))));
    }
    const CGraphObj* AddAtBottom(std::unique_ptr<CGraphObj> obj);
    // Puts obj on top without indexing it: the next query indexes the whole stack, as after
    // a load. For building large drawings, where one build beats many additions.
    void AddUnindexed(std::unique_ptr<CGraphObj> obj);

    // Unlinks obj from the stack and destroys it. Only an object of the stack is
    // destroyed: anything else is not the document's to free.
    void RemoveObject(const CGraphObj* obj);
    void MoveToTop(const CGraphObj* obj);
    void MoveToBottom(const CGraphObj* obj);
    BOOL IsTop(const CGraphObj* obj) const;
    BOOL IsBottom(const CGraphObj* obj) const;
    // The topmost object whose body contains point, or null.
    const CGraphObj* ObjectAt(const CPoint& point) const;

    // The stack read-only, top first (or bottom first), for range-for.
    class CStackRange
    {
    public:
        class iterator
        {
        public:
            const CGraphObj* operator*() const;
            iterator& operator++();
            bool operator==(const iterator& other) const { return m_pos == other.m_pos; }

        private:
            friend class CStackRange;
            iterator(const CObList* pList, POSITION pos, bool bUp)
                : m_pList(pList), m_pos(pos), m_bUp(bUp)
            {
            }
            const CObList* m_pList;
            POSITION m_pos;
            bool m_bUp;
        };
        iterator begin() const;
        iterator end() const { return iterator(m_pList, nullptr, m_bUp); }

    private:
        friend class CDRAVEKDoc;
        CStackRange(const CObList* pList, bool bUp) : m_pList(pList), m_bUp(bUp) {}
        const CObList* m_pList;
        bool m_bUp;
    };
    CStackRange Stack() const { return CStackRange(&m_objects, false); }
    CStackRange StackBottomUp() const { return CStackRange(&m_objects, true); }
    int GetObjectCount() const { return m_objects.GetCount(); }
    // The topmost and bottommost objects, null for an empty stack.
    const CGraphObj* GetTopObject() const;
    const CGraphObj* GetBottomObject() const;
    // Whether obj is in the stack (a walk of it).
    BOOL HasObject(const CGraphObj* obj) const;
    // Moves on with every addition to or removal from the stack and every restacking.
    std::uint64_t GetStackChangeCount() const { return m_objects.GetChangeCount(); }

    // A change to obj made at once, with its writable object: for example
    // `doc.Edit(obj)->m_origin += offset;` or, for several changes, an edit kept in a
    // local. Works on any object; one not in the stack is changed as it is.
    template <class T> CEdit<T> Edit(const T* obj) { return CEdit<T>(EditObject(obj, false)); }
    // Begins a drag of obj at point (CGraphObj::BeginDrag): an open edit while the object
    // took the drag, an empty one when it did not. The caller moves it with DragTo and
    // ends it with EndDrag, then ends the edit. One drag at a time; edits of other objects
    // may come and go meanwhile.
    CEdit<CGraphObj> BeginDrag(const CGraphObj* obj, const CPoint& point, BOOL allowHandles);

    // Moves on each time objects of the stack are destroyed (a removal, emptying the
    // document). A pointer held across a modal loop names the same live object only while
    // this has not moved: a freed address may come back for a new object.
    std::uint64_t GetRemovalSerial() const { return m_nRemovalSerial; }
    // TRUE when obj is in the stack and nothing was destroyed since nRemovalSerial was taken.
    BOOL IsLiveObject(const CGraphObj* obj, std::uint64_t nRemovalSerial) const;
    // The index of the stack, brought up to date first when the stack was added to
    // without it (a load, AddUnindexed).
    const CObjectIndex& Index() const;
    // Turns the comparison of the index with the stack after each change on or off (see
    // the class comment for its default).
    static void SetIndexChecks(bool on) { s_checkIndex = on; }

    // The scene as a window shows it: see CSceneComposer, which composes it.
    BOOL DrawScene(CDC* pDC, const CGraphObj* pSelection) const
    {
        return m_composer.DrawScene(pDC, pSelection);
    }
    BOOL ShowKeptScene(CDC* pDC) const { return m_composer.ShowKeptScene(pDC); }
    const raster::Image* KeptSceneImage(const CSize& client, const CPoint& org) const
    {
        return m_composer.KeptSceneImage(client, org);
    }
    std::uint64_t GetKeptSceneEpoch() const { return m_composer.GetKeptSceneEpoch(); }
    BOOL ScrollKeptScene(const CPoint& from, const CPoint& to) const
    {
        return m_composer.ScrollKeptScene(from, to);
    }
    CSize GetKeptSceneSize() const { return m_composer.GetKeptSceneSize(); }
    static std::uint64_t GetComposedPixels() { return CSceneComposer::GetComposedPixels(); }
    raster::Image RenderScene(const CSize& size, const CPoint& org,
                              const CGraphObj* pSelection) const;
    static void SetCompositionThreads(int threads)
    {
        CSceneComposer::SetCompositionThreads(threads);
    }
    static int CompositionThreads() { return CSceneComposer::CompositionThreads(); }
    static constexpr int kDefaultMaxThreads = CSceneComposer::kDefaultMaxThreads;
    static void SetPieceHook(std::function<void(int piece)> hook)
    {
        CSceneComposer::SetPieceHook(std::move(hook));
    }
    static void SetMinBandMicros(double micros) { CSceneComposer::SetMinBandMicros(micros); }
    static constexpr double kMinBandMicros = CSceneComposer::kMinBandMicros;

    void OnUpdateFileSave(CCmdUI* pCmdUI);
    BOOL OnCmdMsg(UINT nID, CCmdUI* pCmdUI) override;

    std::unique_ptr<CCircleObj> m_protoCircle;
    std::unique_ptr<CLineObj> m_protoLine;
    std::unique_ptr<CRectObj> m_protoRect; // may hold a picture object read from a file
    std::unique_ptr<CTriangObj> m_protoTriang;
    COLORREF m_background;

private:
    friend class CObjectEdit;
    CObList m_objects; // of CGraphObj*, owned; head = topmost
    // A copy of the prototype on top, placed at *point; a missing prototype is made first.
    template <class T>
    const CGraphObj* AddCopyOf(std::unique_ptr<T>& prototype, const CPoint* point);
    // AddOnTop and AddAtBottom: the new object at one end of the stack.
    const CGraphObj* Add(std::unique_ptr<CGraphObj> obj, bool onTop);
    // Appends the stored elements.
    void LoadObjectList(CArchive& ar);
    void DestroyContents();
    // Whether the index describes the stack as it is (else the next query rebuilds it).
    bool IndexIsCurrent() const { return m_indexedChanges == m_objects.GetChangeCount(); }

    // The edits. A drag's object, from OnObjectChanging to OnObjectChanged, is looked for
    // everywhere by the index, since its extent is not known. A change made at once floats
    // the object likewise and has the index read it again at its end.
    CObjectEdit EditObject(const CGraphObj* obj, bool bDrag);
    void EndEdit(CObjectEdit& edit);
    void OnObjectChanging(CGraphObj* obj);
    void OnObjectChanged(CGraphObj* obj);
    // Edits still open, told when their object leaves the stack or the document empties.
    std::vector<CObjectEdit*> m_openEdits;
    void ForgetEditsOf(const CGraphObj* obj);

    // The comparison of the index with a walk of the stack after each change, around the
    // extents the changed object had before and has now; see the class comment.
    void CheckIndexAround(const CRect& before, const CRect& after) const;
    static bool s_checkIndex;
    // Every change is checked while the stack holds at most this many objects. A check
    // walks the stack a few times, so beyond that only one change in (count / this)^2 is:
    // a drawing of 100,000 objects built one addition at a time then spends about as
    // long in checks as one of this size, instead of hours.
    static constexpr int kCheckEveryChangeUpTo = 2048;
    mutable int m_nUncheckedChanges = 0;

    std::uint64_t m_nRemovalSerial = 0;
    mutable CObjectIndex m_index;
    mutable std::uint64_t m_indexedChanges = 0; // the list's change count the index matches
    CGraphObj* m_pChanging = nullptr;           // the object a drag holds
    // Moves on whenever an object's geometry is reported changing or changed.
    std::uint64_t m_nGeometryGeneration = 0;

    // Composes the scene for DrawScene, ShowKeptScene and RenderScene; reads the above.
    friend class CSceneComposer;
    CSceneComposer m_composer;
};
