/*
 * Exercises the drawing document through creating, adding, restacking, hit testing, emptying,
 * saving and reopening. Objects are compared in two ways: by address, to show which object sits
 * where in the stack, and by their serialised bytes, to show that their contents agree. The
 * document owns both its prototypes and its stacked objects; the pointers the tests hold are
 * borrowed and are changed through Edit. A probe view attached to the document records what is
 * still alive when it is told to let go. Most tests call OnNewDocument first, because it supplies
 * the default prototypes and background.
 */
#include "QtImages.h"
#include "RichDrawing.h"

#include "Archive.h"
#include "ArchiveException.h"
#include "BitmapObj.h"
#include "CircleObj.h"
#include "CmdUI.h"
#include "DRAVEKDoc.h"
#include "LineObj.h"
#include "MemFile.h"
#include "RectObj.h"
#include "TriangObj.h"
#include "View.h"
#include "resource.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lists the objects from top to bottom, so that a whole order can be compared at once. The
// pointers are borrowed and are good only while the document still holds the objects.
std::vector<const CGraphObj*> Stack(const CDRAVEKDoc& doc)
{
    std::vector<const CGraphObj*> objects;
    for (const CGraphObj* obj : doc.Stack()) {
        objects.push_back(obj);
    }
    return objects;
}

// The record an object writes, class tag included.
std::vector<BYTE> Record(const CGraphObj& obj)
{
    // A new archive for each call means the class tag is written in full each time. Records from
    // separate calls can therefore be compared byte for byte.
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(&obj);
    // The archive buffers what it writes; closing it moves the rest into the file before the bytes
    // are taken.
    ar.Close();
    return file.GetData();
}

// Asks the document for the state of Save through a command update. The two checks show that a
// handler answered and set the state, so the returned value is not just the initial one.
BOOL SaveEnabled(CDRAVEKDoc& doc)
{
    CCmdUI ui(ID_FILE_SAVE);
    EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_SAVE, &ui));
    EXPECT_TRUE(ui.m_bEnableChanged);
    return ui.m_bEnabled;
}

// A view that holds a selection in the drawing, and checks when it is told to let go that
// the drawing it points into is still whole.
class CProbeView : public CView
{
public:
    // Takes its counts while the document is emptying itself, then drops the selection, since the
    // object it points to is about to be destroyed.
    void OnDocumentDiscarding() override
    {
        ++m_nDiscards;
        // The cast relies on the view being attached to a CDRAVEKDoc and to no other kind of
        // document.
        auto* pDoc = static_cast<CDRAVEKDoc*>(m_pDocument);
        m_protosAtDiscard = (pDoc->m_protoCircle ? 1 : 0) + (pDoc->m_protoLine ? 1 : 0) +
                            (pDoc->m_protoRect ? 1 : 0) + (pDoc->m_protoTriang ? 1 : 0);
        m_objectsAtDiscard = pDoc->GetObjectCount();
        if (m_pSelection != nullptr) {
            // Still alive: reading it must give what it was.
            m_selectionColorAtDiscard = m_pSelection->m_color;
        }
        m_pSelection = nullptr;
    }
    // Ordinary updates are ignored, so the recorded values change only on a discard.
    void OnUpdate(CView*, long, CObject*) override {}

    // Borrowed from the document, which may destroy the object once the discard call has returned.
    const CGraphObj* m_pSelection = nullptr;
    int m_nDiscards = 0;
    // Starts at -1, which no real count can be, so a call that never came cannot look like an
    // empty document.
    int m_protosAtDiscard = -1;
    int m_objectsAtDiscard = -1;
    COLORREF m_selectionColorAtDiscard = 0;
};

TEST(DocumentTest, NewDrawingHasDefaultPrototypesWhiteBackgroundAndNothingToSave)
{
    CDRAVEKDoc doc;
    // The background and the modified flag are set to other values first, so the checks below show
    // that OnNewDocument resets them.
    doc.m_background = 0x000000FF;
    doc.SetModifiedFlag(TRUE);
    ASSERT_TRUE(doc.OnNewDocument());

    ASSERT_TRUE(doc.m_protoCircle && doc.m_protoLine && doc.m_protoRect && doc.m_protoTriang);
    EXPECT_EQ(doc.m_protoRect->GetRuntimeClass(), RUNTIME_CLASS(CRectObj));
    // The records hold the contents but not the address, so equal bytes mean that the prototype
    // has the values of a default-constructed object.
    EXPECT_EQ(Record(*doc.m_protoCircle), Record(CCircleObj()));
    EXPECT_EQ(Record(*doc.m_protoLine), Record(CLineObj()));
    EXPECT_EQ(Record(*doc.m_protoRect), Record(CRectObj()));
    EXPECT_EQ(Record(*doc.m_protoTriang), Record(CTriangObj()));
    EXPECT_EQ(doc.m_background, 0x00FFFFFFu);
    EXPECT_TRUE(doc.GetObjectCount() == 0);
    EXPECT_FALSE(SaveEnabled(doc));

    doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(SaveEnabled(doc));
    // Only the update handler is the document's; Save itself and other commands are not.
    EXPECT_FALSE(doc.OnCmdMsg(ID_FILE_SAVE, nullptr));
    // An update request for another command must be reported as not handled, even though a command
    // UI object is supplied.
    CCmdUI other(ID_FILE_OPEN);
    EXPECT_FALSE(doc.OnCmdMsg(ID_FILE_OPEN, &other));
}

TEST(DocumentTest, NewDrawingSavedAtOnceIsTheKnownBytes)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const std::vector<BYTE> bytes = rich::Save(doc);

    std::vector<BYTE> expected;
    // Values go low byte first, and dword sends its low word first: 0x00FFFF00 becomes 00 FF FF
    // 00.
    auto word = [&](WORD w) {
        expected.push_back(BYTE(w));
        expected.push_back(BYTE(w >> 8));
    };
    auto dword = [&](DWORD d) {
        word(WORD(d));
        word(WORD(d >> 16));
    };
    // The first object of a class in an archive carries the tag 0xFFFF, a schema number, the
    // length of the name and the name without a terminator. CLineObj thus takes 6 + 8 = 14 bytes.
    auto newClass = [&](const std::string& name) {
        word(0xFFFF);
        word(1);
        word(WORD(name.size()));
        expected.insert(expected.end(), name.begin(), name.end());
    };
    auto longs = [&](std::initializer_list<LONG> values) {
        for (LONG v : values) {
            dword(DWORD(v));
        }
    };
    // The prototypes come in a fixed order: circle, line, rectangle, triangle. Changing that order
    // or a default value changes the file and fails this test.
    newClass("CCircleObj");
    longs({0x00FFFF00, 0, 0, 0, 40, 40, 30});
    newClass("CLineObj");
    // The pen style is taken from a default line instead of being written as a number, so this one
    // value follows the class.
    longs({0, 0, 0, 0, 20, 20, 120, 20, CLineObj().m_penStyle});
    newClass("CRectObj");
    longs({0x0000FF00, 0, 0, 0, 20, 20, 120, 120});
    newClass("CTriangObj");
    longs({0x000000FF, 0, 0, 0, 20, 20, 20, 120, 120, 120});
    dword(0x00FFFFFF);
    // The drawing has no objects, so a single zero word is all that follows the background.
    word(0);

    // Four class headers take 24 bytes and their names 36, the 34 long values 136, the background
    // 4 and the last word 2: 202 in all. Checking the size first gives a shorter message than two
    // differing byte lists.
    ASSERT_EQ(bytes.size(), 202u);
    EXPECT_EQ(bytes, expected);
}

TEST(DocumentTest, DeleteContentsEmptiesOnceAndThenChangesNothing)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const CPoint at(5, 5);
    doc.AddRect(&at);
    doc.AddLine(&at);
    doc.m_background = 0x00345678;

    // The second pass starts with a document that is already empty, with null prototypes and no
    // objects.
    for (int run = 0; run < 2; ++run) {
        doc.DeleteContents();
        EXPECT_FALSE(doc.m_protoCircle || doc.m_protoLine || doc.m_protoRect || doc.m_protoTriang);
        EXPECT_TRUE(doc.GetObjectCount() == 0);
        EXPECT_EQ(doc.m_background, 0x00345678u); // the background is not contents
    }
}

TEST(DocumentTest, ViewsAreToldWhileEverythingIsStillAlive)
{
    CDRAVEKDoc doc;
    CProbeView view;
    // Attaching the view sets the m_pDocument that the probe reads, so this must come before
    // anything is discarded.
    doc.AddView(&view);
    doc.OnNewDocument();
    const CPoint at(10, 10);
    doc.AddCircle(&at);
    view.m_pSelection = doc.AddRect(&at);
    doc.Edit(view.m_pSelection)->m_color = 0x00ABCDEF;
    // Set back to zero so that calls made during the set-up are not counted.
    view.m_nDiscards = 0;

    doc.DeleteContents();
    EXPECT_EQ(view.m_nDiscards, 1);
    // The four prototypes and both added objects must still be there during the call. Had the
    // document destroyed anything first, one of these numbers would be lower.
    EXPECT_EQ(view.m_protosAtDiscard, 4);
    EXPECT_EQ(view.m_objectsAtDiscard, 2);
    EXPECT_EQ(view.m_selectionColorAtDiscard, 0x00ABCDEFu);
    EXPECT_EQ(view.m_pSelection, nullptr);

    // A failed read empties the document twice, telling the view each time.
    doc.OnNewDocument();
    view.m_pSelection = doc.AddLine(&at);
    view.m_nDiscards = 0;
    // A new-class tag, schema 1 and the three-letter name CXY, which belongs to no class the
    // archive can create, so the reading throws.
    const BYTE garbage[] = {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'X', 'Y'};
    CMemFile file(garbage, sizeof garbage);
    EXPECT_THROW(doc.ReadFromFile(&file), CArchiveException);
    EXPECT_EQ(view.m_nDiscards, 2);
    EXPECT_EQ(view.m_pSelection, nullptr);
    // The view is declared after the document and so destroyed before it. Detaching it keeps the
    // document from being left with a pointer to a dead view.
    doc.RemoveView(&view);
}

TEST(DocumentTest, AddedShapesAreCopiesOfThePrototypeAtThePointOnTop)
{
    using AddFn = const CGraphObj* (CDRAVEKDoc::*)(const CPoint*);
    struct Case
    {
        const char* name;
        AddFn add;
        // A plain function pointer is enough because the lambdas capture nothing. It is needed at
        // all because the four prototypes are members of different types.
        CGraphObj* (*proto)(CDRAVEKDoc&);
    };
    const Case cases[] = {
        {"line", &CDRAVEKDoc::AddLine,
         [](CDRAVEKDoc& d) -> CGraphObj* { return d.m_protoLine.get(); }},
        {"circle", &CDRAVEKDoc::AddCircle,
         [](CDRAVEKDoc& d) -> CGraphObj* { return d.m_protoCircle.get(); }},
        {"triangle", &CDRAVEKDoc::AddTriangle,
         [](CDRAVEKDoc& d) -> CGraphObj* { return d.m_protoTriang.get(); }},
        {"rect", &CDRAVEKDoc::AddRect,
         [](CDRAVEKDoc& d) -> CGraphObj* { return d.m_protoRect.get(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withPrototype : {true, false}) {
            CDRAVEKDoc doc;
            doc.OnNewDocument();
            if (!withPrototype) {
                // A drawing read from a file may lack the prototype: one is made.
                doc.DeleteContents();
            }
            const CPoint first(300, 200);
            const CGraphObj* pFirst = (doc.*c.add)(&first);
            const CPoint second(7, 9);
            const CGraphObj* pSecond = (doc.*c.add)(&second);

            // Fetched only after both additions: in the run without prototypes it does not exist
            // until the first addition makes it.
            CGraphObj* pProto = c.proto(doc);
            ASSERT_NE(pProto, nullptr);
            ASSERT_NE(pFirst, nullptr);
            // The added object must be separate from the prototype, or moving it would change
            // later additions.
            EXPECT_NE(pFirst, pProto);
            EXPECT_EQ(pFirst->GetRuntimeClass(), pProto->GetRuntimeClass());
            EXPECT_EQ(pFirst->m_origin, first);
            EXPECT_EQ(pSecond->m_origin, second);
            // The second object was added last, so it comes first in the list.
            EXPECT_EQ(Stack(doc), (std::vector<const CGraphObj*>{pSecond, pFirst}));
            // Apart from the origin the copy is the prototype, record for record.
            doc.Edit(pFirst)->m_origin = pProto->m_origin;
            EXPECT_EQ(Record(*pFirst), Record(*pProto));
            // Neither adding nor editing through Edit sets the modified flag, so whoever makes the
            // change has to do it.
            EXPECT_FALSE(doc.IsModified());
        }
    }

    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const CPoint at(300, 200);
    auto pLine = doc.Edit(static_cast<const CLineObj*>(doc.AddLine(&at)));
    // The end points are relative to the origin, so adding the line at (300, 200) leaves them at
    // the prototype's values.
    EXPECT_EQ(pLine->m_pt1, CPoint(20, 20));
    EXPECT_EQ(pLine->m_pt2, CPoint(120, 20));
}

TEST(DocumentTest, AddedPictureShowsTheBuiltInPictureAtThePoint)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const CPoint at(300, 200);
    // The cast gives null both for no object and for an object of another class, so the next check
    // covers the two.
    const auto* pPicture = dynamic_cast<const CBitmapObj*>(doc.AddBitmap(&at));
    ASSERT_NE(pPicture, nullptr);
    EXPECT_EQ(pPicture->m_origin, at);
    // Position and size are kept apart: the point goes into the origin, and the rectangle starts
    // at zero with the picture's 32 by 32 size.
    EXPECT_EQ(pPicture->m_rect, CRect(0, 0, 32, 32));
    CSize size;
    ASSERT_TRUE(pPicture->GetPictureSize(size));
    EXPECT_EQ(size, CSize(32, 32));
    EXPECT_TRUE(doc.IsTop(pPicture));
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocumentTest, RemoveObjectDestroysOnlyWhatTheStackHolds)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    const CPoint at(0, 0);
    const CGraphObj* pA = doc.AddRect(&at);
    const CGraphObj* pB = doc.AddCircle(&at);

    // pA is destroyed by this call and must not be read afterwards; only pB is compared from here
    // on.
    doc.RemoveObject(pA);
    EXPECT_EQ(Stack(doc), std::vector<const CGraphObj*>{pB});
    doc.RemoveObject(nullptr);
    EXPECT_EQ(Stack(doc), std::vector<const CGraphObj*>{pB});

    // A prototype is not in the stack: it stays the document's and stays alive.
    doc.RemoveObject(doc.m_protoRect.get());
    // Asserted before the pointer is followed. The record comparison then shows that its contents
    // were left alone too.
    ASSERT_TRUE(doc.m_protoRect);
    EXPECT_EQ(Record(*doc.m_protoRect), Record(CRectObj()));
    EXPECT_EQ(Stack(doc), std::vector<const CGraphObj*>{pB});

    doc.RemoveObject(pB);
    EXPECT_TRUE(doc.GetObjectCount() == 0);
    EXPECT_FALSE(doc.IsModified());
}

TEST(DocumentTest, RestackingMovesOnlyTheObjectAndIgnoresStrangers)
{
    enum Op
    {
        Top,
        Bottom
    };
    struct Case
    {
        Op op;
        int which; // 0-2: the stack's A, B, C from the top; 3: an object outside; 4: none
        const char* expected;
    };
    // Each string is the order from the top after one move from ABC. Moving the top object to the
    // bottom gives BCA: the other two keep their order.
    const Case cases[] = {
        {Top, 0, "ABC"},    {Top, 1, "BAC"},    {Top, 2, "CAB"}, {Bottom, 2, "ABC"},
        {Bottom, 1, "ACB"}, {Bottom, 0, "BCA"}, {Top, 3, "ABC"}, {Bottom, 3, "ABC"},
        {Top, 4, "ABC"},    {Bottom, 4, "ABC"},
    };
    for (const Case& c : cases) {
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        const CPoint at(0, 0);
        // Added in reverse, because each new object lands on top: C, then B, then A gives ABC.
        const CGraphObj* pC = doc.AddRect(&at);
        const CGraphObj* pB = doc.AddRect(&at);
        const CGraphObj* pA = doc.AddRect(&at);
        CRectObj outsider;
        // The index is the case's which. The outsider is a local object that was never added, and
        // the last entry is null; both must leave the order as it was.
        const CGraphObj* targets[] = {pA, pB, pC, &outsider, nullptr};
        SCOPED_TRACE(std::string(c.op == Top ? "top " : "bottom ") + std::to_string(c.which));

        if (c.op == Top) {
            doc.MoveToTop(targets[c.which]);
        } else {
            doc.MoveToBottom(targets[c.which]);
        }
        std::string order;
        for (const CGraphObj* p : Stack(doc)) {
            // Objects are told apart by address, as the three rectangles are otherwise alike. An
            // unknown pointer shows as '?', which no expected order contains.
            order += p == pA ? 'A' : p == pB ? 'B' : p == pC ? 'C' : '?';
        }
        EXPECT_EQ(order, c.expected);
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST(DocumentTest, TopAndBottomTests)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    CRectObj outsider;
    // With an empty stack there is no top or bottom, so any object, and null too, must get false.
    EXPECT_FALSE(doc.IsTop(&outsider));
    EXPECT_FALSE(doc.IsBottom(&outsider));
    EXPECT_FALSE(doc.IsTop(nullptr));
    EXPECT_FALSE(doc.IsBottom(nullptr));

    const CPoint at(0, 0);
    const CGraphObj* pOnly = doc.AddRect(&at);
    // A single object is at both ends at once.
    EXPECT_TRUE(doc.IsTop(pOnly));
    EXPECT_TRUE(doc.IsBottom(pOnly));

    const CGraphObj* pMiddle = doc.AddRect(&at);
    const CGraphObj* pTop = doc.AddRect(&at);
    EXPECT_TRUE(doc.IsTop(pTop));
    EXPECT_FALSE(doc.IsBottom(pTop));
    EXPECT_FALSE(doc.IsTop(pMiddle));
    EXPECT_FALSE(doc.IsBottom(pMiddle));
    // The first object stays at the bottom as others are added above it, and is no longer the top.
    EXPECT_TRUE(doc.IsBottom(pOnly));
    EXPECT_FALSE(doc.IsTop(pOnly));
    EXPECT_FALSE(doc.IsTop(&outsider));
}

TEST(DocumentTest, ObjectAtFindsTheTopmostBodyAndIgnoresHandles)
{
    CDRAVEKDoc doc;
    doc.OnNewDocument();
    // Two rectangles (20, 20)-(120, 120) relative to their origins, overlapping.
    const CPoint lowAt(0, 0);
    // The upper rectangle's body thus runs from (70, 70) to (170, 170), and the two bodies share
    // the square from 70 to 120.
    const CPoint highAt(50, 50);
    const CGraphObj* pLow = doc.AddRect(&lowAt);
    const CGraphObj* pHigh = doc.AddRect(&highAt);

    struct Case
    {
        CPoint point;
        const CGraphObj* expected;
    };
    // Handles reach slightly outside a body, and the points are chosen by that. At (68, 68) the
    // upper body has not begun, so the lower one is found; (121, 20) is one past the lower body's
    // right side at 120.
    const Case cases[] = {
        {CPoint(100, 100), pHigh},   // in both
        {CPoint(30, 30), pLow},      // only in the lower one
        {CPoint(160, 160), pHigh},   // only in the upper one
        {CPoint(68, 68), pLow},      // on the upper one's handle, in the lower one's body
        {CPoint(121, 20), nullptr},  // on the lower one's top-right handle only
        {CPoint(171, 171), nullptr}, // on the upper one's bottom-right handle only
        {CPoint(500, 500), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        EXPECT_EQ(doc.ObjectAt(c.point), c.expected);
    }
    // Restacking changes the answer for a point in both bodies, so the search follows the current
    // order and not the order of adding.
    doc.MoveToTop(pLow);
    EXPECT_EQ(doc.ObjectAt(CPoint(100, 100)), pLow);
}

TEST(DocumentTest, SaveAndReopenKeepsEverything)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDRAVEKDoc doc;
    rich::Fill(doc, dir.filePath("picture.bmp").toStdString());
    const std::vector<BYTE> saved = rich::Save(doc);

    CDRAVEKDoc reopened;
    // Set beforehand so that the check after reading shows that the flag was cleared.
    reopened.SetModifiedFlag(TRUE);
    // The file reads from the bytes of saved, which must stay alive and unchanged until the
    // reading is done.
    CMemFile file(saved.data(), saved.size());
    reopened.ReadFromFile(&file);
    EXPECT_FALSE(reopened.IsModified());

    // Writing it again gives the same bytes: every field of every object and prototype,
    // the background and the picture came back.
    EXPECT_EQ(rich::Save(reopened), saved);

    const std::vector<const CGraphObj*> before = Stack(doc);
    const std::vector<const CGraphObj*> after = Stack(reopened);
    // Asserted first because the loop indexes both lists by the length of one.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i]->GetRuntimeClass(), before[i]->GetRuntimeClass()) << i;
        EXPECT_EQ(Record(*after[i]), Record(*before[i])) << i;
    }
    // These literals have to agree with the values rich::Fill gives the drawing; a change there
    // must be repeated here.
    EXPECT_EQ(reopened.m_background, 0x00E0F0FFu);
    EXPECT_EQ(reopened.m_protoCircle->m_radius, 44);
    EXPECT_EQ(reopened.m_protoRect->m_color, 0x00123456u);

    // Index 1 is the object second from the top, where the filled drawing has its picture. The
    // cast gives null if that order changes.
    const auto* pPicture = dynamic_cast<const CBitmapObj*>(after[1]);
    ASSERT_NE(pPicture, nullptr);
    EXPECT_EQ(pPicture->m_rect, CRect(0, 0, 120, 90));
    const QImage image = ToQImage(pPicture->GetPictureImage());
    ASSERT_FALSE(image.isNull());
    // Both images are converted to one format, so a difference in how the pixels are stored does
    // not count as a difference in the picture.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
              rich::SamplePicture().convertToFormat(QImage::Format_RGB32));
}

} // namespace
