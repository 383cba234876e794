/*
 * Builds drawing files byte by byte, reads them through CDRAVEKDoc::ReadFromFile, and checks
 * either the document that results or the cause of the CArchiveException. Bytes is the builder:
 * its chained calls append tags, records and counts, or shorten what was written, and Cases turns
 * such files into a table that ReadingRules walks. The later tests put whole pictures into a
 * drawing and compare how many pixels were decoded while loading with CPictureLoadBudget. The last
 * test reads each prefix of one rich file. Object and class references in the hand-made files are
 * index numbers, so adding or moving a record changes the numbers that later tags must use.
 */
#include "QtImages.h"
#include "RichDrawing.h"

#include "../graphics/BmpFixture.h"

#include "ArchiveException.h"
#include "BitmapObj.h"
#include "CircleObj.h"
#include "DC.h"
#include "DRAVEKDoc.h"
#include "LineObj.h"
#include "MemFile.h"
#include "Picture.h"
#include "PictureLoadBudget.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Drawing files built byte by byte.
struct Bytes
{
    std::vector<BYTE> b;

    // Appends the low byte first, as the archive stores numbers: 0x8005 becomes 05 80. The calls
    // return the object itself, so a file is written as one chain in stream order.
    Bytes& Word(WORD w)
    {
        b.push_back(BYTE(w));
        b.push_back(BYTE(w >> 8));
        return *this;
    }
    Bytes& DWord(DWORD d)
    {
        // The low word goes first, so 0x00FFFFFF is stored as FF FF FF 00.
        Word(WORD(d));
        return Word(WORD(d >> 16));
    }
    Bytes& Longs(std::initializer_list<LONG> values)
    {
        for (LONG v : values) {
            DWord(DWORD(v));
        }
        return *this;
    }
    // Writes the tag of a class met for the first time: 0xFFFF, the schema, the length of the name
    // and the name without a terminator. That is 6 bytes plus the name, 16 for CCircleObj. Later
    // objects of the class must use 0x8000 plus its index instead.
    Bytes& NewClass(const std::string& name, WORD schema = 1)
    {
        Word(0xFFFF).Word(schema).Word(WORD(name.size()));
        b.insert(b.end(), name.begin(), name.end());
        return *this;
    }
    Bytes& Raw(const std::vector<BYTE>& raw)
    {
        b.insert(b.end(), raw.begin(), raw.end());
        return *this;
    }
    // Drops the last n bytes. n must not exceed the size, or the unsigned subtraction wraps round
    // to a huge length.
    Bytes& Cut(size_t n)
    {
        b.resize(b.size() - n);
        return *this;
    }
    // Keeps the first n bytes. An n beyond the size would lengthen the file with zeros rather than
    // cut it.
    Bytes& Keep(size_t n)
    {
        b.resize(n);
        return *this;
    }

    // The records of the four default kinds, after their class tag.
    Bytes& Circle() { return Longs({0x00FFFF00, 0, 0, 0, 40, 40, 30}); }
    // Colour, a zero, the origin, the two end points and the pen style: nine longs, 36 bytes. The
    // other kinds share the first four longs and differ in what follows.
    Bytes& Line() { return Longs({0, 0, 0, 0, 20, 20, 120, 20, 0}); }
    Bytes& Rect() { return Longs({0x0000FF00, 0, 0, 0, 20, 20, 120, 120}); }
    Bytes& Triang() { return Longs({0x000000FF, 0, 0, 0, 20, 20, 20, 120, 120, 120}); }

    // The four default prototypes: classes 1, 3, 5, 7 and objects 2, 4, 6, 8.
    Bytes& Prototypes()
    {
        // A new class takes the next index, counted from 1, and the object after it takes the one
        // after that. So 0x8005 names class 5, CRectObj, while 0x0006 names object 6, the
        // rectangle prototype. The first index free after these four records is 9.
        NewClass("CCircleObj").Circle();
        NewClass("CLineObj").Line();
        NewClass("CRectObj").Rect();
        return NewClass("CTriangObj").Triang();
    }
};

// Set as the background before a read, so that a check can tell a background taken from the file
// from one left alone.
constexpr COLORREF kShownBefore = 0x00010203;
// Stands in Case::failure for a file that must open, where no exception cause applies.
constexpr int kOpens = -1;

std::vector<BYTE> PictureBytes()
{
    return CPicture::SaveToStream(ToImage(rich::SamplePicture()));
}

// Appends what follows a CBitmapObj class tag: colour, zero, origin, the rectangle (0, 0)-(5, 3),
// the byte count of the picture and its stream. The parameter is a copy, so the caller must assign
// the result back.
Bytes PictureRecord(Bytes bytes)
{
    const std::vector<BYTE> picture = PictureBytes();
    bytes.Longs({0x00FFFFFF, 0, 0, 0, 0, 0, 5, 3}).DWord(DWORD(picture.size())).Raw(picture);
    return bytes;
}

// The cases that use this hold a single object, so the topmost is also the bottommost one.
const CGraphObj* Head(const CDRAVEKDoc& doc)
{
    return doc.GetTopObject();
}

struct Case
{
    const char* name;
    std::vector<BYTE> bytes;
    int failure;    // kOpens, or the archive failure's cause
    bool roundTrip; // a save of what was read gives the same bytes
    // Runs after the round trip has been compared, and may therefore change the document. Null
    // when opening the file is all there is to check.
    std::function<void(CDRAVEKDoc&)> check;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // No round trip is asked here: a document without prototypes saves as 14 bytes, four null
    // words, the background and the count, as the case with four null prototypes shows.
    cases.push_back({"zero bytes", {}, kOpens, false, [](CDRAVEKDoc& doc) {
                         EXPECT_FALSE(doc.m_protoCircle || doc.m_protoLine || doc.m_protoRect ||
                                      doc.m_protoTriang);
                         EXPECT_TRUE(doc.GetObjectCount() == 0);
                         EXPECT_EQ(doc.m_background, kShownBefore);
                     }});

    // The third slot accepts a CBitmapObj as well as a CRectObj, and AddRect then yields a copy of
    // whichever kind is there, with its picture.
    Bytes pictureProto;
    pictureProto.NewClass("CCircleObj").Circle().NewClass("CLineObj").Line();
    pictureProto = PictureRecord(pictureProto.NewClass("CBitmapObj"));
    pictureProto.NewClass("CTriangObj").Triang().DWord(0x00FFFFFF).Word(0);
    cases.push_back({"picture object as the rectangle prototype", pictureProto.b, kOpens, true,
                     [](CDRAVEKDoc& doc) {
                         ASSERT_TRUE(doc.m_protoRect);
                         EXPECT_EQ(doc.m_protoRect->GetRuntimeClass(), RUNTIME_CLASS(CBitmapObj));
                         const CPoint at(300, 200);
                         const auto* pAdded = dynamic_cast<const CBitmapObj*>(doc.AddRect(&at));
                         ASSERT_NE(pAdded, nullptr);
                         EXPECT_EQ(pAdded->m_origin, at);
                         CSize size;
                         ASSERT_TRUE(pAdded->GetPictureSize(size));
                         EXPECT_EQ(size, CSize(5, 3));
                     }});

    // A null tag takes no index, so the rectangle class is number 3 here, not 5. The line in the
    // list is the first of its class in the file and needs a full class tag.
    Bytes nullLine;
    nullLine.NewClass("CCircleObj").Circle().Word(0).NewClass("CRectObj").Rect();
    nullLine.NewClass("CTriangObj").Triang().DWord(0x00FFFFFF).Word(1);
    nullLine.NewClass("CLineObj").Longs({0x00FF0000, 0, 1, 2, 3, 4, 5, 6, 2});
    cases.push_back({"null line prototype", nullLine.b, kOpens, true, [](CDRAVEKDoc& doc) {
                         EXPECT_FALSE(doc.m_protoLine);
                         ASSERT_EQ(doc.GetObjectCount(), 1);
                         const auto* pLine = dynamic_cast<const CLineObj*>(Head(doc));
                         ASSERT_NE(pLine, nullptr);
                         EXPECT_EQ(pLine->m_pt2, CPoint(5, 6));
                         EXPECT_EQ(pLine->m_penStyle, 2);
                         // Adding a line makes a default prototype first.
                         const CPoint at(9, 8);
                         const auto* pAdded = dynamic_cast<const CLineObj*>(doc.AddLine(&at));
                         ASSERT_NE(pAdded, nullptr);
                         ASSERT_TRUE(doc.m_protoLine);
                         EXPECT_EQ(pAdded->m_origin, at);
                         EXPECT_EQ(pAdded->m_pt1, CLineObj().m_pt1);
                         EXPECT_EQ(pAdded->m_pt2, CLineObj().m_pt2);
                     }});

    Bytes nullProtos;
    nullProtos.Word(0).Word(0).Word(0).Word(0).DWord(0x00C0FFEE).Word(0);
    cases.push_back({"four null prototypes", nullProtos.b, kOpens, true, [](CDRAVEKDoc& doc) {
                         EXPECT_FALSE(doc.m_protoCircle || doc.m_protoLine || doc.m_protoRect ||
                                      doc.m_protoTriang);
                         EXPECT_EQ(doc.m_background, 0x00C0FFEEu);
                     }});

    // The two words after the zero count are never reached by the reader. A save would not write
    // them, hence no round trip.
    Bytes extra;
    extra.Prototypes().DWord(0x00FFFFFF).Word(0).Word(0xBEEF).Word(0x1234);
    cases.push_back({"bytes after the list are ignored", extra.b, kOpens, false, nullptr});

    Bytes otherSchema;
    otherSchema.NewClass("CCircleObj", 7).Circle().NewClass("CLineObj", 0).Line();
    otherSchema.NewClass("CRectObj").Rect().NewClass("CTriangObj").Triang();
    otherSchema.DWord(0x00FFFFFF).Word(0);
    cases.push_back({"schema numbers are not compared", otherSchema.b, kOpens, false, nullptr});

    // 0x8001 refers back to class 1, CCircleObj. The record itself is well formed; it is refused
    // because a circle stands in the line's slot.
    Bytes lineAsCircle;
    lineAsCircle.NewClass("CCircleObj").Circle().Word(0x8001).Circle();
    cases.push_back({"line prototype stored as a circle", lineAsCircle.b,
                     CArchiveException::badClass, false, nullptr});

    // The third slot holds a triangle. Unlike a CBitmapObj, it is not accepted as the rectangle
    // prototype.
    Bytes rectAsPicture;
    rectAsPicture.NewClass("CCircleObj").Circle().NewClass("CLineObj").Line();
    rectAsPicture.NewClass("CTriangObj").Triang();
    cases.push_back({"rectangle prototype stored as a triangle", rectAsPicture.b,
                     CArchiveException::badClass, false, nullptr});

    Bytes unknown;
    unknown.NewClass("CFooObj").Circle();
    cases.push_back({"unknown class", unknown.b, CArchiveException::badClass, false, nullptr});

    Bytes caseDiffers;
    caseDiffers.NewClass("CCircleobj").Circle();
    cases.push_back({"class names compare exactly", caseDiffers.b, CArchiveException::badClass,
                     false, nullptr});

    // The whole file is 202 bytes: 196 for the prototypes, 4 for the background and 2 for the
    // count. Each cut below works on its own copy.
    Bytes newDrawing;
    newDrawing.Prototypes().DWord(0x00FFFFFF).Word(0);
    cases.push_back({"cut inside the list count", Bytes(newDrawing).Cut(1).b,
                     CArchiveException::endOfFile, false, nullptr});
    // Four bytes less removes the count and half of the background, leaving two of its four bytes.
    cases.push_back({"cut inside the background word", Bytes(newDrawing).Cut(4).b,
                     CArchiveException::endOfFile, false, nullptr});
    // Ten bytes are the 6 of the tag's header and the first 4 of the 10 letters in the name.
    cases.push_back({"cut inside a class name", Bytes(newDrawing).Keep(10).b,
                     CArchiveException::endOfFile, false, nullptr});
    // The circle's record is 28 bytes and 26 are kept, so two bytes of the last number, the
    // radius, are missing. Numbers read singly must be complete, unlike the raw blocks in the next
    // two cases.
    cases.push_back({"cut inside a radius word", Bytes(newDrawing).Keep(6 + 10 + 26).b,
                     CArchiveException::endOfFile, false, nullptr});

    // Cut(8) removes the 3 and the 4, the right and bottom edges. Origin and rectangle are read as
    // raw blocks that take what bytes there are, so a file that ends inside them still opens.
    Bytes cutRect;
    cutRect.Prototypes().DWord(0x00FFFFFF).Word(1).Word(0x8005);
    cutRect.Longs({0x000000FF, 0, 7, 8, 1, 2, 3, 4}).Cut(8);
    cases.push_back({"cut inside the bottommost rectangle's block", cutRect.b, kOpens, false,
                     [](CDRAVEKDoc& doc) {
                         ASSERT_EQ(doc.GetObjectCount(), 1);
                         const auto* pRect = dynamic_cast<const CRectObj*>(Head(doc));
                         ASSERT_NE(pRect, nullptr);
                         EXPECT_EQ(pRect->m_origin, CPoint(7, 8));
                         // Right and bottom keep the constructor's 120.
                         EXPECT_EQ(pRect->m_rect, CRect(1, 2, 120, 120));
                     }});

    // Only the final 6 is missing, the y of the last vertex. Its x is read as 5 and its y keeps
    // the constructor's 120.
    Bytes cutTriang;
    cutTriang.Prototypes().DWord(0x00FFFFFF).Word(1).Word(0x8007);
    cutTriang.Longs({0x000000FF, 0, 0, 0, 1, 2, 3, 4, 5, 6}).Cut(4);
    cases.push_back({"cut inside the bottommost triangle's last vertex", cutTriang.b, kOpens, false,
                     [](CDRAVEKDoc& doc) {
                         ASSERT_EQ(doc.GetObjectCount(), 1);
                         const auto* pTriang = dynamic_cast<const CTriangObj*>(Head(doc));
                         ASSERT_NE(pTriang, nullptr);
                         EXPECT_EQ(pTriang->m_vertex[1], CPoint(3, 4));
                         EXPECT_EQ(pTriang->m_vertex[2], CPoint(5, 120));
                     }});

    // Index 2 is the circle prototype just read, offered again for the line's slot.
    Bytes prototypeTwice;
    prototypeTwice.NewClass("CCircleObj").Circle().Word(0x0002);
    cases.push_back({"prototype that refers back to another", prototypeTwice.b,
                     CArchiveException::badClass, false, nullptr});

    // Object 6 is the rectangle prototype. A rectangle is a valid kind of list element, but the
    // list must not share an object with the prototypes.
    Bytes elementIsPrototype;
    elementIsPrototype.Prototypes().DWord(0x00FFFFFF).Word(1).Word(0x0006);
    cases.push_back({"list element that is a prototype", elementIsPrototype.b,
                     CArchiveException::badClass, false, nullptr});

    // The first element reuses class 5, so it adds no class and becomes object 9 itself. The
    // second tag refers to that same object, which cannot stand in the stack twice.
    Bytes elementTwice;
    elementTwice.Prototypes().DWord(0x00FFFFFF).Word(2).Word(0x8005).Rect().Word(0x0009);
    cases.push_back(
        {"the same element twice", elementTwice.b, CArchiveException::badClass, false, nullptr});

    // 0x0040 is index 64, while only 1 to 8 have been given out. This is a bad index rather than a
    // bad class.
    Bytes neverRead;
    neverRead.Prototypes().DWord(0x00FFFFFF).Word(1).Word(0x0040);
    cases.push_back({"reference to an object never read", neverRead.b, CArchiveException::badIndex,
                     false, nullptr});

    // Null is accepted for a prototype but not in the list, even after a good element.
    Bytes nullElement;
    nullElement.Prototypes().DWord(0x00FFFFFF).Word(2).Word(0x8005).Rect().Word(0);
    cases.push_back(
        {"null list element", nullElement.b, CArchiveException::badClass, false, nullptr});

    // A count of 0xFFFF means that the real one follows as a double word. The file states over
    // four billion elements and holds one, so reading must fail at the end of the data and the
    // count cannot be relied on for reserving memory.
    Bytes hugeCount;
    hugeCount.Prototypes().DWord(0x00FFFFFF).Word(0xFFFF).DWord(0xFFFFFFFF).Word(0x8005).Rect();
    cases.push_back(
        {"huge count in a short file", hugeCount.b, CArchiveException::endOfFile, false, nullptr});

    // The picture states 0xFFFFFFF0 bytes, far more than follow. The failure must be the end of
    // the file, not an attempt to allocate that much.
    Bytes hugePicture;
    hugePicture.Prototypes().DWord(0x00FFFFFF).Word(1).NewClass("CBitmapObj");
    hugePicture.Longs({0x00FFFFFF, 0, 0, 0, 0, 0, 5, 3}).DWord(0xFFFFFFF0).Raw(PictureBytes());
    cases.push_back({"picture count beyond the file", hugePicture.b, CArchiveException::endOfFile,
                     false, nullptr});
    return cases;
}

TEST(FileFormatTest, ReadingRules)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.name);
        CDRAVEKDoc doc;
        doc.OnNewDocument();
        // The document starts with a known background and set as modified, so the effects of the
        // read itself can be seen.
        doc.m_background = kShownBefore;
        doc.SetModifiedFlag(TRUE);
        CMemFile file(c.bytes.data(), c.bytes.size());
        if (c.failure == kOpens) {
            ASSERT_NO_THROW(doc.ReadFromFile(&file));
            EXPECT_FALSE(doc.IsModified());
            // The save is compared before the check runs, because some checks add objects to the
            // document.
            if (c.roundTrip) {
                EXPECT_EQ(rich::Save(doc), c.bytes);
            }
            if (c.check) {
                c.check(doc);
            }
            continue;
        }
        try {
            doc.ReadFromFile(&file);
            ADD_FAILURE() << "the file was accepted";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.failure);
        }
        // What was read before the failure is released again.
        EXPECT_FALSE(doc.m_protoCircle || doc.m_protoLine || doc.m_protoRect || doc.m_protoTriang);
        EXPECT_TRUE(doc.GetObjectCount() == 0);
    }
}

// A drawing of picture objects, one per picture (stream form), each on a 40 x 40 rectangle
// at (50 * (i % 20), 50 * (i / 20)).
std::vector<BYTE> PictureDrawing(const std::vector<std::vector<BYTE>>& pictures)
{
    Bytes file;
    file.Prototypes().DWord(0x00FFFFFF).Word(WORD(pictures.size()));
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The prototypes use up indices 1 to 8, so CBitmapObj becomes class 9 and later pictures
        // refer to it as 0x8009. The number depends on Prototypes being written first.
        i == 0 ? file.NewClass("CBitmapObj") : file.Word(0x8009);
        file.Longs({0x00FFFFFF, 0, LONG(50 * (i % 20)), LONG(50 * (i / 20)), 0, 0, 40, 40});
        file.DWord(DWORD(pictures[i].size())).Raw(pictures[i]);
    }
    return file.b;
}

// Lists the objects in stack order. The cast is unchecked, so the document must hold picture
// objects only, as one read from PictureDrawing does.
std::vector<const CBitmapObj*> PictureObjects(const CDRAVEKDoc& doc)
{
    std::vector<const CBitmapObj*> objects;
    for (const CGraphObj* obj : doc.Stack()) {
        objects.push_back(static_cast<const CBitmapObj*>(obj));
    }
    return objects;
}

bool Contains(const std::vector<BYTE>& haystack, const std::vector<BYTE>& needle)
{
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
           haystack.end();
}

// A different colour for each i. The channels stay within 0 to 255 up to i = 20; at 21 the red
// would be 262.
QRgb BandColour(size_t i)
{
    return qRgb(int(10 + 12 * i), int(200 - 9 * i), int(40 + 5 * i));
}

// Twenty distinct 1000 x 1000 run-length pictures (a coloured band across the middle,
// a few hundred bytes each) claim more pixels than a file of 7 KB may decode while it
// loads. The drawing opens all the same: the pictures over the budget are kept undecoded,
// drawn when shown, and stored as the bytes they came from.
TEST(FileFormatTest, PicturesBeyondTheBudgetAreKeptDrawnAndStoredUnchanged)
{
    std::vector<std::vector<BYTE>> pictures;
    for (size_t i = 0; i < 20; ++i) {
        pictures.push_back(
            bmpfixture::WrapStream(bmpfixture::MakeBandRle(1000, 1000, BandColour(i), 505, 16)));
    }
    const std::vector<BYTE> bytes = PictureDrawing(pictures);
    // Keeps the premise true: the budget follows from the file's size, and these pictures claim 20
    // million pixels between them.
    ASSERT_LT(bytes.size(), 8000u);

    CDRAVEKDoc doc;
    CMemFile file(bytes.data(), bytes.size());
    ASSERT_NO_THROW(doc.ReadFromFile(&file));
    const std::vector<const CBitmapObj*> objects = PictureObjects(doc);
    ASSERT_EQ(objects.size(), 20u);
    std::int64_t decodedPixels = 0;
    size_t kept = 0;
    for (const CBitmapObj* obj : objects) {
        ASSERT_NE(obj->m_picture, nullptr);
        // The size is known for an undecoded picture too, so it is checked before asking whether
        // the pixels exist.
        CSize size;
        ASSERT_TRUE(obj->GetPictureSize(size));
        EXPECT_EQ(size, CSize(1000, 1000));
        if (obj->m_picture->IsDecoded()) {
            decodedPixels += std::int64_t(size.cx) * size.cy;
        } else {
            ++kept;
            EXPECT_EQ(obj->GetDecodedImage(), nullptr);
        }
    }
    EXPECT_LE(decodedPixels, CPictureLoadBudget::ForFile(bytes.size()));
    // Without a picture left undecoded, the drawing and saving checks below would not cover that
    // path.
    EXPECT_GT(kept, 0u);

    // Every picture shows its band, the kept ones too: the rectangle's middle row samples
    // the picture's row 512, inside the band; its top row samples row 12, black.
    QImage canvas(1000, 100, QImage::Format_RGB32);
    {
        CQImageDC dc(&canvas);
        doc.DrawScene(&dc, nullptr);
    }
    for (size_t i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        // Twenty pictures fill one row of the drawing. A canvas row stands for 1000 / 40 = 25
        // picture rows and is sampled at its centre: row 20 gives 20.5 * 25 = 512.5, row 0 gives
        // 12.5. The band covers rows 505 to 520.
        EXPECT_EQ(canvas.pixel(int(50 * i + 20), 20), BandColour(i));
        EXPECT_EQ(canvas.pixel(int(50 * i + 20), 0), 0xFF000000u);
    }

    // Stored as they were read, kept or decoded, so the file saves back unchanged; read
    // back, every picture has the same pixels.
    CMemFile saved;
    doc.WriteToFile(&saved);
    const std::vector<BYTE> written = saved.GetData();
    for (size_t i = 0; i < 20; ++i) {
        // Names the picture that was altered, which the comparison of the whole files below would
        // not.
        EXPECT_TRUE(Contains(written, pictures[i])) << i;
    }
    EXPECT_EQ(written, bytes);
    CDRAVEKDoc again;
    CMemFile savedAgain(written.data(), written.size());
    ASSERT_NO_THROW(again.ReadFromFile(&savedAgain));
    const std::vector<const CBitmapObj*> reread = PictureObjects(again);
    ASSERT_EQ(reread.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
        // GetPictureImage also yields pixels for a picture kept undecoded, for which
        // GetDecodedImage returned null above.
        EXPECT_EQ(ToQImage(reread[i]->GetPictureImage()), ToQImage(objects[i]->GetPictureImage()))
            << i;
    }
}

// The same picture forty times is decoded once and counted once: no copy is kept undecoded.
TEST(FileFormatTest, IdenticalPicturesShareOneDecodedPicture)
{
    // The band starts at row 0 and is 1000 rows high, so the whole picture has the one colour.
    const std::vector<BYTE> picture =
        bmpfixture::WrapStream(bmpfixture::MakeBandRle(1000, 1000, BandColour(3), 0, 1000));
    const std::vector<BYTE> bytes = PictureDrawing(std::vector<std::vector<BYTE>>(40, picture));
    CDRAVEKDoc doc;
    CMemFile file(bytes.data(), bytes.size());
    ASSERT_NO_THROW(doc.ReadFromFile(&file));
    const std::vector<const CBitmapObj*> objects = PictureObjects(doc);
    ASSERT_EQ(objects.size(), 40u);
    for (const CBitmapObj* obj : objects) {
        // Compares the pointers, not the pixels: the forty objects must hold the very same
        // picture. Forty null pointers would pass as well, hence the null check after the loop.
        ASSERT_EQ(obj->m_picture, objects[0]->m_picture);
    }
    ASSERT_NE(objects[0]->m_picture, nullptr);
    EXPECT_TRUE(objects[0]->m_picture->IsDecoded());
    EXPECT_EQ(objects[0]->m_picture->GetImage().pixel(500, 500), BandColour(3));
}

// Pictures whose bitmaps declare 2048 x 2048 pixels and carry 48 bytes of them: the file
// opens, its pictures black beyond those bytes, and no more is decoded than the budget.
TEST(FileFormatTest, PicturesClaimingMorePixelsThanTheirDataOpen)
{
    // An uncompressed 24-bit bitmap with 54 bytes of headers. Its 48 data bytes make 16 pixels,
    // while a single row of 2048 would need 6144 bytes.
    const std::vector<BYTE> bmp = Bytes()
                                      .Word(0x4D42)
                                      .DWord(54 + 48)
                                      .DWord(0)
                                      .DWord(54)
                                      .Longs({40, 2048, 2048})
                                      .Word(1)
                                      .Word(24)
                                      .Longs({0, 48, 0, 0, 0, 0})
                                      .Raw(std::vector<BYTE>(48, 0x7F))
                                      .b;
    std::vector<std::vector<BYTE>> pictures;
    for (int i = 0; i < 8; ++i) {
        pictures.push_back(bmpfixture::WrapStream(bmp));
        // Without this byte the eight streams would be identical and share one picture, so only
        // one would count towards the budget.
        pictures.back().push_back(BYTE(i)); // distinct bytes, past the stated size
    }
    const std::vector<BYTE> bytes = PictureDrawing(pictures);
    CDRAVEKDoc doc;
    CMemFile file(bytes.data(), bytes.size());
    ASSERT_NO_THROW(doc.ReadFromFile(&file));
    std::int64_t decodedPixels = 0;
    for (const CBitmapObj* obj : PictureObjects(doc)) {
        ASSERT_NE(obj->m_picture, nullptr);
        if (obj->m_picture->IsDecoded()) {
            const raster::Image& image = obj->m_picture->GetImage();
            decodedPixels += std::int64_t(image.width()) * image.height();
            // A bitmap of positive height stores its bottom row first, so the 16 pixels present
            // are x = 0 to 15 of row 2047. Pixel 16 is the first without data.
            EXPECT_EQ(image.pixel(0, 2047), 0xFF7F7F7Fu);
            EXPECT_EQ(image.pixel(16, 2047), 0xFF000000u);
            EXPECT_EQ(image.pixel(1000, 1000), 0xFF000000u);
        }
    }
    // At least one picture must be decoded, or the pixel checks in the loop would have been
    // skipped for all eight.
    EXPECT_GT(decodedPixels, 0);
    EXPECT_LE(decodedPixels, CPictureLoadBudget::ForFile(bytes.size()));
}

TEST(FileFormatTest, EveryPrefixOfARichFileLoadsOrFailsCleanly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CDRAVEKDoc source;
    rich::Fill(source, dir.filePath("picture.bmp").toStdString());
    const std::vector<BYTE> bytes = rich::Save(source);

    int opened = 0;
    // Runs from the empty file to the complete one, both included. Each length gets a fresh
    // document, so nothing left by an earlier read can be taken for a result of this one.
    for (size_t n = 0; n <= bytes.size(); ++n) {
        CDRAVEKDoc doc;
        CMemFile file(bytes.data(), n);
        try {
            doc.ReadFromFile(&file);
            ++opened;
        } catch (const CArchiveException&) {
            EXPECT_TRUE(doc.GetObjectCount() == 0) << n;
            EXPECT_FALSE(doc.m_protoCircle) << n;
        }
    }
    // The empty file, cuts anywhere in the raw blocks that end the bottommost rectangle
    // (origin and rectangle, 24 bytes), and the whole file.
    EXPECT_EQ(opened, 1 + 24 + 1);
}

} // namespace
