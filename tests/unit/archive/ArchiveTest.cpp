#include "Archive.h"
#include "ArchiveException.h"
#include "File.h"
#include "FileException.h"
#include "MemFile.h"
#include "ObList.h"
#include "StreamFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Small serializable classes, so that the archive is tested without any drawing code.
// CTestObj counts its live instances, so that a failed load can be checked for leaks
// even without the leak checker.
class CTestObj : public CObject
{
    DECLARE_SERIAL(CTestObj)
public:
    CTestObj() { ++s_live; }
    explicit CTestObj(DWORD value) : m_value(value) { ++s_live; }
    ~CTestObj() override { --s_live; }

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_value;
        } else {
            ar >> m_value;
            m_loadedSchema = ar.GetObjectSchema();
        }
    }

    DWORD m_value = 0;
    UINT m_loadedSchema = 0;
    static int s_live;
};
int CTestObj::s_live = 0;
IMPLEMENT_SERIAL(CTestObj, CObject, 1 | VERSIONABLE_SCHEMA)

class CTestDerived : public CTestObj
{
    DECLARE_SERIAL(CTestDerived)
public:
    CTestDerived() = default;
    CTestDerived(DWORD value, WORD extra) : CTestObj(value), m_extra(extra) {}

    void Serialize(CArchive& ar) override
    {
        CTestObj::Serialize(ar);
        if (ar.IsStoring()) {
            ar << m_extra;
        } else {
            ar >> m_extra;
        }
    }

    WORD m_extra = 0;
};
IMPLEMENT_SERIAL(CTestDerived, CTestObj, 1 | VERSIONABLE_SCHEMA)

// No data of its own; unrelated to CTestObj.
class CTestOther : public CObject
{
    DECLARE_SERIAL(CTestOther)
public:
    CTestOther() = default;
};
IMPLEMENT_SERIAL(CTestOther, CObject, 1 | VERSIONABLE_SCHEMA)

// Not versionable: only its own schema number is accepted.
class CTestStrict : public CObject
{
    DECLARE_SERIAL(CTestStrict)
public:
    CTestStrict() = default;
};
IMPLEMENT_SERIAL(CTestStrict, CObject, 2)

// Owns a child it reads in the middle of its own record.
class CTestOwner : public CObject
{
    DECLARE_SERIAL(CTestOwner)
public:
    CTestOwner() = default;

    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring()) {
            ar << m_before;
            ar.WriteObject(m_pChild.get());
            ar << m_after;
        } else {
            ar >> m_before;
            m_pChild.reset(static_cast<CTestObj*>(ar.ReadObject(RUNTIME_CLASS(CTestObj))));
            ar >> m_after;
        }
    }

    DWORD m_before = 0;
    std::unique_ptr<CTestObj> m_pChild;
    DWORD m_after = 0;
};
IMPLEMENT_SERIAL(CTestOwner, CObject, 1 | VERSIONABLE_SCHEMA)

// Names at the stored-name limit: 63 bytes are read, 64 are refused.
class CTestName63xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx : public CObject
{
    DECLARE_SERIAL(CTestName63xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)
};
IMPLEMENT_SERIAL(CTestName63xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx, CObject, 1)
class CTestName64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx : public CObject
{
    DECLARE_SERIAL(CTestName64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)
};
IMPLEMENT_SERIAL(CTestName64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx, CObject, 1)

namespace {

// The archive finds these by their stored names, once registered as a library registers
// its classes (the 64-byte name too, so that only its length refuses it).
const bool kRegistered = [] {
    for (const CRuntimeClass* pClass :
         {RUNTIME_CLASS(CTestObj), RUNTIME_CLASS(CTestDerived), RUNTIME_CLASS(CTestOther),
          RUNTIME_CLASS(CTestStrict), RUNTIME_CLASS(CTestOwner),
          RUNTIME_CLASS(CTestName63xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx),
          RUNTIME_CLASS(CTestName64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)}) {
        CRuntimeClass::Register(pClass);
    }
    return true;
}();

using Bytes = std::vector<BYTE>;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
Bytes W(WORD w)
{
    return {BYTE(w), BYTE(w >> 8)};
}
Bytes D(DWORD d)
{
    return {BYTE(d), BYTE(d >> 8), BYTE(d >> 16), BYTE(d >> 24)};
}
Bytes Str(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}
// A class description: the new-class tag, the schema, the name's length and the name.
Bytes NewClass(const std::string& name, WORD schema = 1)
{
    return W(0xFFFF) + W(schema) + W(WORD(name.size())) + Str(name);
}

template <class F> Bytes Store(F&& write, int bufSize = 4096)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store, bufSize);
    write(ar);
    ar.Close();
    return file.GetData();
}

template <class F> void Load(const Bytes& data, F&& read, int bufSize = 4096)
{
    CMemFile file(data.data(), data.size());
    CArchive ar(&file, CArchive::load, bufSize);
    read(ar);
}

constexpr int kNoException = -1;

// The archive cause f fails with, or kNoException.
template <class F> int ArchiveCause(F&& f)
{
    try {
        f();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return kNoException;
}

// What a load returned: every reference in order, each new object owned once.
struct Loaded
{
    std::vector<CObject*> refs;
    std::vector<std::unique_ptr<CObject>> owned;
    std::set<CObject*> seen;

    void Add(CObject* p)
    {
        refs.push_back(p);
        if (p != nullptr && seen.insert(p).second) {
            owned.emplace_back(p);
        }
    }
};

DWORD ValueOf(const CObject* p)
{
    return static_cast<const CTestObj*>(p)->m_value;
}

class ArchiveTest : public testing::Test
{
protected:
    void SetUp() override { m_liveAtStart = CTestObj::s_live; }
    void TearDown() override { EXPECT_EQ(CTestObj::s_live, m_liveAtStart) << "objects leaked"; }
    int m_liveAtStart = 0;
};

TEST_F(ArchiveTest, WordsAreLittleEndianAndFailPastTheEnd)
{
    Bytes data = Store([](CArchive& ar) {
        ar << DWORD(0x11223344);
        ar << LONG(-2);
        ar << WORD(0xABCD);
        EXPECT_EQ(ar.BytesRemaining(), 0u);
    });
    EXPECT_EQ(data, D(0x11223344) + D(0xFFFFFFFE) + W(0xABCD));

    Load(data, [](CArchive& ar) {
        DWORD dw = 0;
        LONG l = 0;
        WORD w = 0;
        EXPECT_EQ(ar.BytesRemaining(), 10u);
        ar >> dw;
        EXPECT_EQ(ar.BytesRemaining(), 6u);
        ar >> l >> w;
        EXPECT_EQ(ar.BytesRemaining(), 0u);
        EXPECT_EQ(dw, 0x11223344u);
        EXPECT_EQ(l, -2);
        EXPECT_EQ(w, 0xABCD);
    });

    // The data ends inside a DWORD, or before it.
    for (const Bytes& cut : {Bytes{1, 2, 3}, Bytes{}}) {
        EXPECT_EQ(ArchiveCause([&] {
                      Load(cut, [](CArchive& ar) {
                          DWORD dw;
                          ar >> dw;
                      });
                  }),
                  CArchiveException::endOfFile);
    }
    EXPECT_EQ(ArchiveCause([&] { Load(Bytes{7}, [](CArchive& ar) { ar.ReadWord(); }); }),
              CArchiveException::endOfFile);
}

TEST_F(ArchiveTest, CountsUseAWordBelow0xFFFFAndAnEscapedDWordFrom0xFFFF)
{
    struct Case
    {
        DWORD count;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, W(0)},
        {1, W(1)},
        {0xFFFE, W(0xFFFE)},
        {0xFFFF, W(0xFFFF) + D(0xFFFF)},
        {0x10000, W(0xFFFF) + D(0x10000)},
        {0xFFFFFFFF, W(0xFFFF) + D(0xFFFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes);
        Load(c.bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
    // The escape promises a DWORD that is not there.
    EXPECT_EQ(ArchiveCause([] {
                  Load(W(0xFFFF) + Bytes{1, 0}, [](CArchive& ar) { ar.ReadCount(); });
              }),
              CArchiveException::endOfFile);
}

// At the end of the data a raw read delivers what there is, without failing, and the bytes
// not delivered keep their previous values.
TEST_F(ArchiveTest, ShortRawReadsKeepTheBytesNotDelivered)
{
    Load(Bytes{1, 2, 3}, [](CArchive& ar) {
        BYTE buf[8];
        std::memset(buf, 0xAA, sizeof buf);
        EXPECT_EQ(ar.Read(buf, sizeof buf), 3u);
        const BYTE expected[8] = {1, 2, 3, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
        EXPECT_EQ(std::memcmp(buf, expected, sizeof buf), 0);
        EXPECT_EQ(ar.Read(buf, sizeof buf), 0u);
    });

    // Five bytes for a point: all of x, the low byte of y.
    Load(D(0xFFFFFFF6) + Bytes{0x34}, [](CArchive& ar) {
        CPoint pt(7, 0x12345678);
        ar.ReadPoint(pt);
        EXPECT_EQ(pt, CPoint(-10, 0x12345634));
    });

    // Six bytes for a rectangle: left, the low half of top; right and bottom untouched.
    Load(D(100) + Bytes{0xFF, 0xFF}, [](CArchive& ar) {
        CRect rc(20, 0x00010002, 120, 130);
        ar.ReadRect(rc);
        EXPECT_EQ(rc, CRect(100, 0x0001FFFF, 120, 130));
    });
}

// Reads and writes that cross the buffer's refills give the same bytes as one pass.
TEST_F(ArchiveTest, SmallBufferRefillsKeepTheStreamIntact)
{
    Bytes data;
    for (int i = 0; i < 1000; ++i) {
        data.push_back(BYTE(i * 7 + (i >> 3)));
    }
    Bytes stored = Store([&](CArchive& ar) { ar.Write(data.data(), UINT(data.size())); }, 128);
    EXPECT_EQ(stored, data);

    // Raw blocks of growing size put the following words across every buffer boundary.
    Load(
        data,
        [&](CArchive& ar) {
            size_t pos = 0;
            UINT rawSize = 1;
            while (pos + 6 + rawSize <= data.size()) {
                EXPECT_EQ(ar.ReadWord(), WORD(data[pos] | data[pos + 1] << 8)) << pos;
                EXPECT_EQ(ar.ReadDWord(), DWORD(data[pos + 2]) | DWORD(data[pos + 3]) << 8 |
                                              DWORD(data[pos + 4]) << 16 |
                                              DWORD(data[pos + 5]) << 24)
                    << pos;
                BYTE raw[200];
                ASSERT_EQ(ar.Read(raw, rawSize), rawSize);
                EXPECT_EQ(std::memcmp(raw, data.data() + pos + 6, rawSize), 0) << pos;
                pos += 6 + rawSize;
                rawSize = rawSize % 150 + 7;
            }
            BYTE rest[200];
            EXPECT_EQ(ar.Read(rest, sizeof rest), data.size() - pos);
            EXPECT_EQ(std::memcmp(rest, data.data() + pos, data.size() - pos), 0);
        },
        128);
}

TEST_F(ArchiveTest, ArchiveRefusesTheWrongDirection)
{
    EXPECT_EQ(ArchiveCause([] { Load(Bytes{}, [](CArchive& ar) { ar << DWORD(1); }); }),
              CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCause([] { Load(Bytes{}, [](CArchive& ar) { ar.WriteObject(nullptr); }); }),
              CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCause([] { Store([](CArchive& ar) { ar.ReadWord(); }); }),
              CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([] { Store([](CArchive& ar) { ar.ReadObject(nullptr); }); }),
              CArchiveException::writeOnly);
}

// Each case writes a sequence of references and reads it back: the bytes are exact, and
// the same source object read twice is the same loaded object.
TEST_F(ArchiveTest, WriteObjectBytesAndTheirReadBack)
{
    CTestObj a(0x11223344);
    CTestObj b(5);
    CTestDerived d(6, 0x0102);
    CTestOther o;

    struct Case
    {
        const char* name;
        std::vector<const CObject*> writes;
        Bytes bytes;
    };
    const Bytes aData = NewClass("CTestObj") + D(0x11223344);
    const Case cases[] = {
        {"null", {nullptr}, W(0)},
        {"new class", {&a}, aData},
        // Class 1, object 2; the second object of the class takes 3.
        {"old class", {&a, &b}, aData + W(0x8001) + D(5)},
        {"back reference", {&a, &a}, aData + W(0x0002)},
        {"null does not take a number",
         {nullptr, &a, nullptr, &b, &a},
         W(0) + aData + W(0) + W(0x8001) + D(5) + W(0x0002)},
        {"derived class is its own class",
         {&a, &d, &b, &d},
         aData + NewClass("CTestDerived") + D(6) + W(0x0102) + W(0x8001) + D(5) + W(0x0004)},
        {"empty record", {&o, &o, &a}, NewClass("CTestOther") + W(0x0002) + aData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stored = Store([&](CArchive& ar) {
            for (const CObject* p : c.writes) {
                ar.WriteObject(p);
            }
        });
        EXPECT_EQ(stored, c.bytes);

        Loaded loaded;
        Load(stored, [&](CArchive& ar) {
            for (size_t i = 0; i < c.writes.size(); ++i) {
                loaded.Add(ar.ReadObject(nullptr));
            }
            BYTE extra;
            EXPECT_EQ(ar.Read(&extra, 1), 0u) << "all bytes consumed";
        });
        for (size_t i = 0; i < c.writes.size(); ++i) {
            const CObject* src = c.writes[i];
            CObject* got = loaded.refs[i];
            if (src == nullptr) {
                EXPECT_EQ(got, nullptr) << i;
                continue;
            }
            ASSERT_NE(got, nullptr) << i;
            EXPECT_NE(got, src);
            EXPECT_EQ(got->GetRuntimeClass(), src->GetRuntimeClass()) << i;
            if (src->IsKindOf(RUNTIME_CLASS(CTestObj))) {
                EXPECT_EQ(ValueOf(got), ValueOf(src)) << i;
            }
            for (size_t j = 0; j < i; ++j) {
                EXPECT_EQ(src == c.writes[j], got == loaded.refs[j]) << i << " vs " << j;
            }
        }
        const auto* pD = dynamic_cast<const CTestDerived*>(loaded.refs.back());
        if (pD != nullptr) {
            EXPECT_EQ(pD->m_extra, 0x0102);
        }
    }
}

// Each storing archive numbers objects on its own: what one wrote before, or writes at the
// same time, never turns a first write in another into a back-reference, nor the other
// way round. Each case is a sequence of (archive, object) writes over archives that are
// open together; every archive's bytes must be those of the same writes alone.
TEST_F(ArchiveTest, OverlappingArchivesNumberTheirObjectsApart)
{
    CTestObj a(1);
    CTestObj b(2);
    CTestObj c(3);
    struct Step
    {
        int archive;
        const CObject* pOb;
    };
    struct Case
    {
        const char* name;
        int archives;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one after the other", 1, {{0, &a}, {0, &b}, {0, &a}}},
        {"interleaved",
         2,
         {{0, &a}, {1, &a}, {1, &b}, {0, &a}, {0, &b}, {1, &a}, {1, &c}, {0, &c}, {1, &b}}},
        {"three at once",
         3,
         {{2, &b}, {0, &a}, {1, &a}, {2, &a}, {1, &a}, {0, &b}, {2, &b}, {0, &a}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Twice, so that stamps left by the first round's archives are met by the second's.
        for (int round = 0; round < 2; ++round) {
            std::vector<std::unique_ptr<CMemFile>> files;
            std::vector<std::unique_ptr<CArchive>> archives;
            for (int i = 0; i < k.archives; ++i) {
                files.push_back(std::make_unique<CMemFile>());
                archives.push_back(std::make_unique<CArchive>(files.back().get(), CArchive::store));
            }
            for (const Step& step : k.steps) {
                archives[size_t(step.archive)]->WriteObject(step.pOb);
            }
            for (int i = 0; i < k.archives; ++i) {
                SCOPED_TRACE(i);
                archives[size_t(i)]->Close();
                const Bytes alone = Store([&](CArchive& ar) {
                    for (const Step& step : k.steps) {
                        if (step.archive == i) {
                            ar.WriteObject(step.pOb);
                        }
                    }
                });
                EXPECT_EQ(files[size_t(i)]->GetData(), alone);
            }
        }
    }
}

// Archives on several threads storing the same objects at once: whichever of them stamps
// the objects, each writes what it would write alone.
TEST_F(ArchiveTest, ArchivesOnSeveralThreadsNumberTheirObjectsApart)
{
    std::vector<std::unique_ptr<CTestObj>> objects;
    for (DWORD i = 0; i < 500; ++i) {
        objects.push_back(std::make_unique<CTestObj>(i));
    }
    const auto write = [&](CArchive& ar) {
        for (int pass = 0; pass < 2; ++pass) { // the second pass is all back-references
            for (const auto& pOb : objects) {
                ar.WriteObject(pOb.get());
            }
        }
    };
    const Bytes alone = Store(write);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                mismatches[t] += Store(write) != alone;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches, std::vector<int>(mismatches.size(), 0));
}

// Past 0x7FFE numbers, back-references and class tags are escaped: WORD 0x7FFF, then the
// number (or 0x80000000 | class number) as a DWORD.
TEST_F(ArchiveTest, LargeNumbersUseTheEscapedForms)
{
    // Class CTestObj is number 1, its objects 2 to 0x8001.
    const DWORD kCount = 0x8000;
    std::vector<std::unique_ptr<CTestObj>> objs;
    for (DWORD i = 0; i < kCount; ++i) {
        objs.push_back(std::make_unique<CTestObj>(i));
    }
    CTestDerived d1(1, 2);
    CTestDerived d2(3, 4);
    CTestObj last(0xCAFE);

    std::vector<const CObject*> tail = {
        objs[0x7FFC].get(), // number 0x7FFE: the last plain back-reference
        objs[0x7FFD].get(), // number 0x7FFF: the first escaped one
        &d1,                // class 0x8002, object 0x8003
        &d2,                // escaped class tag, object 0x8004
        &last,              // CTestObj's own tag is still small
        &d1,
        objs[0].get(),
    };
    Bytes stored = Store([&](CArchive& ar) {
        for (const auto& p : objs) {
            ar.WriteObject(p.get());
        }
        for (const CObject* p : tail) {
            ar.WriteObject(p);
        }
    });

    const Bytes expectedTail = W(0x7FFE) + W(0x7FFF) + D(0x7FFF) + NewClass("CTestDerived") + D(1) +
                               W(2) + W(0x7FFF) + D(0x80008002) + D(3) + W(4) + W(0x8001) +
                               D(0xCAFE) + W(0x7FFF) + D(0x8003) + W(0x0002);
    const size_t headSize = (6 + 8 + 4) + (kCount - 1) * (2 + 4);
    ASSERT_EQ(stored.size(), headSize + expectedTail.size());
    EXPECT_EQ(Bytes(stored.begin() + long(headSize), stored.end()), expectedTail);
    EXPECT_EQ(Bytes(stored.begin() + 18, stored.begin() + 24), W(0x8001) + D(1));

    Loaded loaded;
    Load(stored, [&](CArchive& ar) {
        for (size_t i = 0; i < kCount + tail.size(); ++i) {
            loaded.Add(ar.ReadObject(nullptr));
        }
    });
    ASSERT_EQ(loaded.owned.size(), kCount + 3);
    const CObject* const* t = loaded.refs.data() + kCount;
    EXPECT_EQ(t[0], loaded.refs[0x7FFC]);
    EXPECT_EQ(t[1], loaded.refs[0x7FFD]);
    ASSERT_EQ(t[2]->GetRuntimeClass(), RUNTIME_CLASS(CTestDerived));
    ASSERT_EQ(t[3]->GetRuntimeClass(), RUNTIME_CLASS(CTestDerived));
    EXPECT_EQ(static_cast<const CTestDerived*>(t[3])->m_extra, 4);
    ASSERT_EQ(t[4]->GetRuntimeClass(), RUNTIME_CLASS(CTestObj));
    EXPECT_EQ(ValueOf(t[4]), 0xCAFEu);
    EXPECT_EQ(t[5], t[2]);
    EXPECT_EQ(t[6], loaded.refs[0]);
    EXPECT_EQ(ValueOf(loaded.refs[kCount - 1]), kCount - 1);
}

// Class number 0x7FFF cannot be a WORD tag: 0x8000 | 0x7FFF is the new-class tag.
TEST_F(ArchiveTest, ClassNumber0x7FFFIsEscaped)
{
    // Class 1 and objects 2 to 0x7FFE; then class 0x7FFF and object 0x8000.
    std::vector<std::unique_ptr<CTestObj>> objs;
    for (DWORD i = 0; i < 0x7FFD; ++i) {
        objs.push_back(std::make_unique<CTestObj>(i));
    }
    CTestDerived d1(1, 2);
    CTestDerived d2(3, 4);
    Bytes stored = Store([&](CArchive& ar) {
        for (const auto& p : objs) {
            ar.WriteObject(p.get());
        }
        ar.WriteObject(&d1);
        ar.WriteObject(&d2);
    });
    const Bytes expectedTail =
        NewClass("CTestDerived") + D(1) + W(2) + W(0x7FFF) + D(0x80007FFF) + D(3) + W(4);
    ASSERT_GT(stored.size(), expectedTail.size());
    EXPECT_EQ(Bytes(stored.end() - long(expectedTail.size()), stored.end()), expectedTail);

    Loaded loaded;
    Load(stored, [&](CArchive& ar) {
        for (size_t i = 0; i < objs.size() + 2; ++i) {
            loaded.Add(ar.ReadObject(nullptr));
        }
    });
    const CObject* second = loaded.refs.back();
    ASSERT_EQ(second->GetRuntimeClass(), RUNTIME_CLASS(CTestDerived));
    EXPECT_EQ(static_cast<const CTestDerived*>(second)->m_extra, 4);
}

// A reader accepts the escaped forms for any number, not only for large ones.
TEST_F(ArchiveTest, EscapedFormsAreReadForSmallNumbersToo)
{
    const Bytes data = NewClass("CTestObj") + D(7) + W(0x7FFF) + D(0x80000001) + D(8) + W(0x7FFF) +
                       D(2) + W(0x7FFF) + D(3);
    Loaded loaded;
    Load(data, [&](CArchive& ar) {
        for (int i = 0; i < 4; ++i) {
            loaded.Add(ar.ReadObject(RUNTIME_CLASS(CTestObj)));
        }
    });
    ASSERT_EQ(loaded.owned.size(), 2u);
    EXPECT_EQ(ValueOf(loaded.refs[0]), 7u);
    EXPECT_EQ(ValueOf(loaded.refs[1]), 8u);
    EXPECT_EQ(loaded.refs[2], loaded.refs[0]);
    EXPECT_EQ(loaded.refs[3], loaded.refs[1]);
}

TEST_F(ArchiveTest, ExpectedClassAcceptsItselfAndDerivedClasses)
{
    CTestDerived d(9, 10);
    CTestObj b(11);
    Bytes stored = Store([&](CArchive& ar) {
        ar.WriteObject(&d);
        ar.WriteObject(&b);
        ar.WriteObject(&d);
    });
    Loaded loaded;
    Load(stored, [&](CArchive& ar) {
        loaded.Add(ar.ReadObject(RUNTIME_CLASS(CTestObj)));
        loaded.Add(ar.ReadObject(RUNTIME_CLASS(CTestObj)));
        // A back-reference is checked against the expected class too.
        loaded.Add(ar.ReadObject(RUNTIME_CLASS(CTestDerived)));
    });
    ASSERT_EQ(loaded.refs[0]->GetRuntimeClass(), RUNTIME_CLASS(CTestDerived));
    EXPECT_EQ(static_cast<CTestDerived*>(loaded.refs[0])->m_extra, 10);
    EXPECT_EQ(ValueOf(loaded.refs[1]), 11u);
    EXPECT_EQ(loaded.refs[2], loaded.refs[0]);
}

// Versionable classes take any stored schema; the object can still see it.
TEST_F(ArchiveTest, StoredSchemaOfVersionableClassIsAcceptedAndVisible)
{
    Loaded loaded;
    Load(NewClass("CTestObj", 7) + D(1) + W(0x8001) + D(2) + NewClass("CTestStrict", 2),
         [&](CArchive& ar) {
             for (int i = 0; i < 3; ++i) {
                 loaded.Add(ar.ReadObject(nullptr));
             }
         });
    EXPECT_EQ(static_cast<CTestObj*>(loaded.refs[0])->m_loadedSchema, 7u);
    EXPECT_EQ(loaded.refs[2]->GetRuntimeClass(), RUNTIME_CLASS(CTestStrict));
}

TEST_F(ArchiveTest, ClassNamesUpTo63BytesAreRead)
{
    CTestName63xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx ob;
    Bytes stored = Store([&](CArchive& ar) { ar.WriteObject(&ob); });
    EXPECT_EQ(stored.size(), 6u + 63u);
    Load(stored, [](CArchive& ar) {
        std::unique_ptr<CObject> p(ar.ReadObject(nullptr));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetRuntimeClass()->m_pBaseClass, RUNTIME_CLASS(CObject));
    });
}

// Every way a reference can be refused. Each case makes the listed reads in order, with
// the listed expected class; all but the last succeed.
TEST_F(ArchiveTest, MalformedReferencesAreRefused)
{
    const CRuntimeClass* const any = nullptr;
    const CRuntimeClass* const obj = RUNTIME_CLASS(CTestObj);
    const CRuntimeClass* const derived = RUNTIME_CLASS(CTestDerived);
    const Bytes one = NewClass("CTestObj") + D(1); // class 1, object 2
    const std::string name64("CTestName64xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");

    struct Case
    {
        const char* name;
        Bytes data;
        std::vector<const CRuntimeClass*> reads;
        int cause;
        BOOL allowBackRefs = TRUE;
    };
    const Case cases[] = {
        // Class descriptions.
        {"unregistered name", NewClass("CNoSuchObj"), {any}, CArchiveException::badClass},
        {"names compare case-sensitively",
         NewClass("ctestobj"),
         {any},
         CArchiveException::badClass},
        {"empty name", NewClass(""), {any}, CArchiveException::badClass},
        {"registered name of 64 bytes", NewClass(name64), {any}, CArchiveException::badClass},
        {"length 64 is refused before the name is read",
         W(0xFFFF) + W(1) + W(64),
         {any},
         CArchiveException::badClass},
        {"length 0xFFFF", W(0xFFFF) + W(1) + W(0xFFFF), {any}, CArchiveException::badClass},
        {"other schema of a strict class",
         NewClass("CTestStrict", 3),
         {any},
         CArchiveException::badSchema},
        // Expected classes.
        {"unrelated class", NewClass("CTestOther"), {obj}, CArchiveException::badClass},
        {"base where derived expected", one, {derived}, CArchiveException::badClass},
        {"old class tag checked too",
         one + W(0x8001) + D(2),
         {any, derived},
         CArchiveException::badClass},
        {"back-reference checked too",
         one + W(0x0002),
         {any, derived},
         CArchiveException::badClass},
        {"back-reference when not allowed",
         one + W(0x0002),
         {any, any},
         CArchiveException::badClass,
         FALSE},
        // Numbers.
        {"object not given out", W(0x0005), {any}, CArchiveException::badIndex},
        {"next object number not given out yet",
         one + W(0x0003),
         {any, any},
         CArchiveException::badIndex},
        {"object reference naming a class",
         one + W(0x0001),
         {any, any},
         CArchiveException::badIndex},
        // Refusing back-references keeps no table of objects; numbers are checked the same.
        {"object reference naming a class, references refused",
         one + W(0x0001),
         {any, any},
         CArchiveException::badIndex,
         FALSE},
        {"object not given out, references refused",
         one + W(0x0003),
         {any, any},
         CArchiveException::badIndex,
         FALSE},
        {"class tag naming an object", one + W(0x8002), {any, any}, CArchiveException::badIndex},
        {"class index 0", W(0x8000), {any}, CArchiveException::badIndex},
        {"class not given out", one + W(0x8003), {any, any}, CArchiveException::badIndex},
        {"escaped class index 0", W(0x7FFF) + D(0x80000000), {any}, CArchiveException::badIndex},
        {"escaped class index huge",
         one + W(0x7FFF) + D(0xFFFFFFFF),
         {any, any},
         CArchiveException::badIndex},
        {"escaped object not given out",
         one + W(0x7FFF) + D(3),
         {any, any},
         CArchiveException::badIndex},
        {"escaped object huge", W(0x7FFF) + D(0x7FFFFFFF), {any}, CArchiveException::badIndex},
        // The data ends inside a word.
        {"no tag", {}, {any}, CArchiveException::endOfFile},
        {"inside the tag", {0x01}, {any}, CArchiveException::endOfFile},
        {"inside the schema", W(0xFFFF) + Bytes{1}, {any}, CArchiveException::endOfFile},
        {"before the name length", W(0xFFFF) + W(1), {any}, CArchiveException::endOfFile},
        {"inside the name",
         W(0xFFFF) + W(1) + W(8) + Str("CTest"),
         {any},
         CArchiveException::endOfFile},
        {"inside the record",
         NewClass("CTestObj") + Bytes{1, 2, 3},
         {any},
         CArchiveException::endOfFile},
        {"inside the escaped number", W(0x7FFF) + Bytes{2, 0}, {any}, CArchiveException::endOfFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loaded loaded;
        size_t done = 0;
        int cause = ArchiveCause([&] {
            Load(c.data, [&](CArchive& ar) {
                ar.SetAllowBackReferences(c.allowBackRefs);
                for (const CRuntimeClass* pExpected : c.reads) {
                    loaded.Add(ar.ReadObject(pExpected));
                    ++done;
                }
            });
        });
        EXPECT_EQ(cause, c.cause);
        EXPECT_EQ(done, c.reads.size() - 1);
    }
}

// A file may describe a class again before each object; every description takes a number
// of its own, and a later class tag may name any of them, in any order.
TEST_F(ArchiveTest, RepeatedClassDescriptionsAreFoundByTheirNumbers)
{
    const int kDescriptions = 40; // class i is number 2i + 1, its object 2i + 2
    auto isDerived = [](int i) { return i % 3 == 0; };
    Bytes data;
    for (int i = 0; i < kDescriptions; ++i) {
        data = data + NewClass(isDerived(i) ? "CTestDerived" : "CTestObj") + D(DWORD(i));
        if (isDerived(i)) {
            data = data + W(WORD(i));
        }
    }
    // Numbers that share a place modulo small powers of two, newest and oldest first.
    std::vector<int> order;
    for (int i = kDescriptions - 1; i >= 0; i -= 8) {
        order.push_back(i);
    }
    for (int i = 0; i < kDescriptions; i += 16) {
        order.push_back(i);
    }
    for (int i : order) {
        data = data + W(WORD(0x8000 | (2 * i + 1))) + D(DWORD(1000 + i));
        if (isDerived(i)) {
            data = data + W(WORD(i));
        }
    }
    Loaded loaded;
    Load(data, [&](CArchive& ar) {
        ar.SetAllowBackReferences(FALSE);
        for (size_t n = 0; n < kDescriptions + order.size(); ++n) {
            loaded.Add(ar.ReadObject(nullptr));
        }
    });
    ASSERT_EQ(loaded.owned.size(), kDescriptions + order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        const int i = order[k];
        SCOPED_TRACE(i);
        const CObject* p = loaded.refs[kDescriptions + k];
        EXPECT_EQ(p->GetRuntimeClass(),
                  isDerived(i) ? RUNTIME_CLASS(CTestDerived) : RUNTIME_CLASS(CTestObj));
        EXPECT_EQ(ValueOf(p), DWORD(1000 + i));
    }
}

// A record that fails part-way, also inside an object it owns, destroys what it made.
TEST_F(ArchiveTest, FailedLoadInsideARecordLeaksNothing)
{
    CTestOwner owner;
    owner.m_before = 0x01010101;
    owner.m_pChild = std::make_unique<CTestObj>(0x02020202);
    owner.m_after = 0x03030303;
    const Bytes full = Store([&](CArchive& ar) { ar.WriteObject(&owner); });
    ASSERT_EQ(full, NewClass("CTestOwner") + D(0x01010101) + NewClass("CTestObj") + D(0x02020202) +
                        D(0x03030303));

    const int live = CTestObj::s_live;
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(ArchiveCause([&] {
                      Load(Bytes(full.begin(), full.begin() + long(cut)),
                           [](CArchive& ar) { delete ar.ReadObject(nullptr); });
                  }),
                  CArchiveException::endOfFile);
        EXPECT_EQ(CTestObj::s_live, live);
    }

    // The child is of the wrong class: refused after the owner was created.
    const Bytes wrongChild = NewClass("CTestOwner") + D(1) + NewClass("CTestOther") + D(3);
    EXPECT_EQ(ArchiveCause(
                  [&] { Load(wrongChild, [](CArchive& ar) { delete ar.ReadObject(nullptr); }); }),
              CArchiveException::badClass);

    // The whole record still loads.
    Load(full, [](CArchive& ar) {
        std::unique_ptr<CObject> p(ar.ReadObject(RUNTIME_CLASS(CTestOwner)));
        auto* pOwner = static_cast<CTestOwner*>(p.get());
        ASSERT_NE(pOwner->m_pChild, nullptr);
        EXPECT_EQ(pOwner->m_pChild->m_value, 0x02020202u);
        EXPECT_EQ(pOwner->m_after, 0x03030303u);
    });
}

// ---------------------------------------------------------------------------------------
// CObList

class ObListTest : public ArchiveTest
{
protected:
    ObListTest()
    {
        for (DWORD i = 0; i < 6; ++i) {
            m_items.push_back(std::make_unique<CTestObj>(i));
        }
    }
    CObject* Item(int i) { return m_items[size_t(i)].get(); }

    static std::vector<DWORD> Forward(const CObList& list)
    {
        std::vector<DWORD> values;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            values.push_back(ValueOf(list.GetNext(pos)));
        }
        return values;
    }
    static std::vector<DWORD> Backward(const CObList& list)
    {
        std::vector<DWORD> values;
        for (POSITION pos = list.GetTailPosition(); pos != nullptr;) {
            values.push_back(ValueOf(list.GetPrev(pos)));
        }
        return values;
    }
    void ExpectOrder(const CObList& list, const std::vector<DWORD>& expected)
    {
        EXPECT_EQ(Forward(list), expected);
        std::vector<DWORD> reversed(expected.rbegin(), expected.rend());
        EXPECT_EQ(Backward(list), reversed);
        EXPECT_EQ(list.GetCount(), int(expected.size()));
        EXPECT_EQ(list.IsEmpty(), expected.empty());
    }

    std::vector<std::unique_ptr<CTestObj>> m_items;
};

TEST_F(ObListTest, AddRemoveAndWalkBothWays)
{
    CObList list;
    ExpectOrder(list, {});
    list.AddTail(Item(1));
    list.AddHead(Item(0));
    POSITION pos2 = list.AddTail(Item(2));
    list.AddTail(Item(3));
    ExpectOrder(list, {0, 1, 2, 3});
    EXPECT_EQ(list.GetHead(), Item(0));
    EXPECT_EQ(list.GetTail(), Item(3));
    EXPECT_EQ(list.GetAt(pos2), Item(2));

    list.RemoveAt(pos2); // middle
    ExpectOrder(list, {0, 1, 3});
    list.RemoveAt(list.GetHeadPosition());
    ExpectOrder(list, {1, 3});
    list.RemoveAt(list.GetTailPosition());
    ExpectOrder(list, {1});
    list.RemoveAt(list.GetHeadPosition()); // the only one
    ExpectOrder(list, {});
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);

    list.AddHead(Item(4));
    list.AddHead(Item(5));
    EXPECT_EQ(list.RemoveTail(), Item(4));
    EXPECT_EQ(list.RemoveHead(), Item(5));
    ExpectOrder(list, {});

    // The list does not own its elements: RemoveAll leaves them alive.
    const int live = CTestObj::s_live;
    list.AddTail(Item(2));
    list.AddTail(Item(3));
    list.RemoveAll();
    ExpectOrder(list, {});
    EXPECT_EQ(CTestObj::s_live, live);
    list.AddTail(Item(1));
    ExpectOrder(list, {1});
}

TEST_F(ObListTest, FindSearchesAfterTheGivenPosition)
{
    CObList list;
    POSITION first = list.AddTail(Item(1));
    POSITION middle = list.AddTail(Item(2));
    POSITION second = list.AddTail(Item(1));
    EXPECT_EQ(list.Find(Item(1)), first);
    EXPECT_EQ(list.Find(Item(1), first), second);
    EXPECT_EQ(list.Find(Item(1), second), nullptr);
    EXPECT_EQ(list.Find(Item(2), middle), nullptr);
    EXPECT_EQ(list.Find(Item(5)), nullptr);
    EXPECT_EQ(list.Find(nullptr), nullptr);
}

// Nodes freed in the middle are reused, across several allocation blocks.
TEST_F(ObListTest, NodesAreReusedAcrossBlocks)
{
    CObList list(2);
    std::vector<DWORD> expected;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 25; ++i) {
            list.AddTail(Item(i % 6));
            expected.push_back(DWORD(i % 6));
        }
        // Remove every other element.
        std::vector<DWORD> kept;
        bool drop = true;
        for (POSITION pos = list.GetHeadPosition(); pos != nullptr;) {
            POSITION at = pos;
            CObject* p = list.GetNext(pos);
            if (drop) {
                list.RemoveAt(at);
            } else {
                kept.push_back(ValueOf(p));
            }
            drop = !drop;
        }
        expected = kept;
        ExpectOrder(list, expected);
    }
}

TEST_F(ObListTest, SerializeKeepsOrderAndClasses)
{
    CTestDerived d(3, 4);
    CObList list;
    list.AddTail(Item(1));
    list.AddTail(Item(2));
    list.AddTail(&d);
    list.AddTail(Item(5));
    Bytes stored = Store([&](CArchive& ar) { list.Serialize(ar); });
    EXPECT_EQ(stored, W(4) + NewClass("CTestObj") + D(1) + W(0x8001) + D(2) +
                          NewClass("CTestDerived") + D(3) + W(4) + W(0x8001) + D(5));

    CObList loaded;
    // Loading appends at the tail of what is there.
    loaded.AddTail(Item(0));
    Load(stored, [&](CArchive& ar) { loaded.Serialize(ar); });
    ExpectOrder(loaded, {0, 1, 2, 3, 5});
    POSITION pos = loaded.GetHeadPosition();
    loaded.GetNext(pos);
    while (pos != nullptr) {
        CObject* p = loaded.GetNext(pos);
        EXPECT_EQ(p->GetRuntimeClass(),
                  ValueOf(p) == 3 ? RUNTIME_CLASS(CTestDerived) : RUNTIME_CLASS(CTestObj));
        delete p;
    }

    CObList empty;
    EXPECT_EQ(Store([&](CArchive& ar) { empty.Serialize(ar); }), W(0));
}

// A count is not trusted: elements are read one by one, so a huge count in short data ends
// with endOfFile at the data's end, with the elements read so far in the list.
TEST_F(ObListTest, HugeCountInShortDataEndsAtTheEnd)
{
    struct Case
    {
        const char* name;
        Bytes data;
        int cause;
        size_t elements;
    };
    const Case cases[] = {
        {"escaped count, nothing after", W(0xFFFF) + D(0xFFFFFFFF), CArchiveException::endOfFile,
         0},
        {"escaped count, two elements",
         W(0xFFFF) + D(0xFFFFFFFF) + NewClass("CTestObj") + D(8) + W(0x8001) + D(9),
         CArchiveException::endOfFile, 2},
        {"word count, one element", W(0xFFFE) + NewClass("CTestObj") + D(8),
         CArchiveException::endOfFile, 1},
        {"bad element after a good one", W(3) + NewClass("CTestObj") + D(8) + NewClass("CNoSuch"),
         CArchiveException::badClass, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObList list;
        EXPECT_EQ(ArchiveCause([&] { Load(c.data, [&](CArchive& ar) { list.Serialize(ar); }); }),
                  c.cause);
        EXPECT_EQ(size_t(list.GetCount()), c.elements);
        // Whoever loads the list releases its elements.
        while (!list.IsEmpty()) {
            delete list.RemoveHead();
        }
    }
}

// ---------------------------------------------------------------------------------------
// CFile and CMemFile

class TempDir
{
public:
    TempDir()
    {
        static int counter = 0;
        m_path =
            std::filesystem::temp_directory_path() /
            ("dravek-archive-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const char* name) const { return (m_path / name).string(); }
    std::string Path() const { return m_path.string(); }

private:
    std::filesystem::path m_path;
};

Bytes ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ArchiveTest, RealFileRoundTrip)
{
    TempDir dir;
    const std::string path = dir.File("objects.bin");
    CTestObj a(1);
    CTestDerived d(2, 3);
    auto write = [&](CArchive& ar) {
        ar.WriteObject(&a);
        ar.WriteObject(&d);
        ar.WriteObject(&a);
        ar.WriteCount(0x12345);
        ar << DWORD(0x00FFFFFF);
    };
    {
        CFile out(path, CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&out, CArchive::store, 128);
        write(ar);
        ar.Close();
        out.Close();
    }
    EXPECT_EQ(ReadWholeFile(path), Store(write));

    CFile in(path, CFile::modeRead);
    EXPECT_EQ(in.GetFilePath(), path);
    EXPECT_EQ(in.GetLength(), Store(write).size());
    CArchive ar(&in, CArchive::load, 128);
    Loaded loaded;
    loaded.Add(ar.ReadObject(nullptr));
    loaded.Add(ar.ReadObject(RUNTIME_CLASS(CTestObj)));
    loaded.Add(ar.ReadObject(nullptr));
    EXPECT_EQ(ValueOf(loaded.refs[0]), 1u);
    EXPECT_EQ(static_cast<CTestDerived*>(loaded.refs[1])->m_extra, 3);
    EXPECT_EQ(loaded.refs[2], loaded.refs[0]);
    EXPECT_EQ(ar.ReadCount(), 0x12345u);
    EXPECT_EQ(ar.ReadDWord(), 0x00FFFFFFu);
    EXPECT_EQ(ar.BytesRemaining(), 0u);
    EXPECT_EQ(ArchiveCause([&] { ar.ReadWord(); }), CArchiveException::endOfFile);
}

TEST_F(ArchiveTest, RealFileLengthPositionAndSeek)
{
    TempDir dir;
    const std::string path = dir.File("data.bin");
    CFile file(path, CFile::modeCreate | CFile::modeReadWrite);
    file.Write("abcdef", 6);
    // The length counts what is written, even before it reaches the disk.
    EXPECT_EQ(file.GetLength(), 6u);
    EXPECT_EQ(file.GetPosition(), 6u);
    EXPECT_EQ(file.Seek(1, CFile::begin), 1u);
    char buf[8] = {};
    EXPECT_EQ(file.Read(buf, 2), 2u);
    EXPECT_STREQ(buf, "bc");
    EXPECT_EQ(file.Seek(-1, CFile::end), 5u);
    EXPECT_EQ(file.Read(buf, 8), 1u);
    EXPECT_EQ(buf[0], 'f');
    EXPECT_EQ(file.Read(buf, 8), 0u);
    file.Close();
    EXPECT_EQ(ReadWholeFile(path), Str("abcdef"));
}

TEST_F(ArchiveTest, OpeningMissingFilesAndDirectoriesFails)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string path;
        UINT flags;
        int cause; // CFileException::none: any cause but none
    };
    const Case cases[] = {
        {"missing file", dir.File("missing.dvk"), CFile::modeRead, CFileException::fileNotFound},
        {"missing file for update", dir.File("missing.dvk"), CFile::modeReadWrite,
         CFileException::fileNotFound},
        {"directory for reading", dir.Path(), CFile::modeRead, CFileException::none},
        {"directory for writing", dir.Path(), CFile::modeCreate | CFile::modeWrite,
         CFileException::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFile file;
        CFileException error;
        EXPECT_FALSE(file.Open(c.path, c.flags, &error));
        EXPECT_NE(error.m_cause, CFileException::none);
        if (c.cause != CFileException::none) {
            EXPECT_EQ(error.m_cause, c.cause);
        }
        EXPECT_EQ(error.m_strFileName, c.path);
        char byte;
        EXPECT_EQ(file.Read(&byte, 1), 0u);

        try {
            CFile thrown(c.path, c.flags);
            ADD_FAILURE() << "opened";
        } catch (const CFileException& e) {
            EXPECT_EQ(e.m_cause, error.m_cause);
            EXPECT_EQ(e.m_lOsError, error.m_lOsError);
        }
    }
    EXPECT_EQ(CFileException::ErrnoToCause(ENOENT), CFileException::fileNotFound);
}

TEST_F(ArchiveTest, MemFileGrowsAndSeeks)
{
    CMemFile file(16);
    Bytes expected;
    for (int i = 0; i < 143; ++i) {
        BYTE chunk[7];
        for (int j = 0; j < 7; ++j) {
            chunk[j] = BYTE(i + j * 31);
        }
        file.Write(chunk, sizeof chunk);
        expected.insert(expected.end(), chunk, chunk + sizeof chunk);
    }
    EXPECT_EQ(file.GetLength(), 1001u);
    EXPECT_EQ(file.GetPosition(), 1001u);
    EXPECT_EQ(file.GetData(), expected);

    // Reading from the start, and past the end.
    EXPECT_EQ(file.Seek(0, CFile::begin), 0u);
    Bytes back(1001);
    EXPECT_EQ(file.Read(back.data(), 1001), 1001u);
    EXPECT_EQ(back, expected);
    EXPECT_EQ(file.Seek(-10, CFile::end), 991u);
    EXPECT_EQ(file.Read(back.data(), 100), 10u);
    EXPECT_EQ(file.Seek(-20, CFile::current), 981u);
    EXPECT_EQ(file.Seek(5, CFile::current), 986u);

    // A seek before the start fails and leaves the position.
    try {
        file.Seek(-1, CFile::begin);
        ADD_FAILURE() << "seek before the start";
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::badSeek);
    }
    EXPECT_EQ(file.GetPosition(), 986u);

    // Overwriting inside keeps the length; writing past the end fills the gap with zeros.
    file.Seek(3, CFile::begin);
    file.Write("XY", 2);
    EXPECT_EQ(file.GetLength(), 1001u);
    EXPECT_EQ(file.GetData()[3], 'X');
    EXPECT_EQ(file.GetData()[4], 'Y');
    EXPECT_EQ(file.Seek(1005, CFile::begin), 1005u);
    EXPECT_EQ(file.Read(back.data(), 1), 0u);
    file.Write("Z", 1);
    EXPECT_EQ(file.GetLength(), 1006u);
    EXPECT_EQ(Bytes(file.GetData().begin() + 1001, file.GetData().end()), (Bytes{0, 0, 0, 0, 'Z'}));

    const BYTE seed[3] = {9, 8, 7};
    CMemFile copy(seed, sizeof seed);
    EXPECT_EQ(copy.GetPosition(), 0u);
    EXPECT_EQ(copy.GetLength(), 3u);
    BYTE got[4] = {};
    EXPECT_EQ(copy.Read(got, 4), 3u);
    EXPECT_EQ(got[2], 7);
}

} // namespace

// A pipe is a stream: read to its end into memory, it reads like a file of that length,
// across the blocks it is held in, and one longer than the bound is refused.
TEST_F(ArchiveTest, StreamsAreReadToTheirEndAndThenLikeFiles)
{
    Bytes data(2 * CStreamFile::kBlockSize + 12345);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = BYTE((i * 7919) >> 3);
    }
    // The bytes through a pipe written on a thread; the read end as a CFile.
    auto piped = [&](CFile& file) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        EXPECT_TRUE(file.Attach(fds[0], "pipe"));
        return std::thread([&data, fd = fds[1]] {
            for (size_t at = 0; at < data.size();) {
                const ssize_t n = ::write(fd, data.data() + at, data.size() - at);
                if (n <= 0) {
                    break; // the reader stopped early
                }
                at += size_t(n);
            }
            ::close(fd);
        });
    };
    {
        CFile source;
        std::thread writer = piped(source);
        EXPECT_TRUE(source.IsStream());
        CStreamFile stream;
        EXPECT_TRUE(stream.ReadFrom(source, data.size()));
        writer.join();
        EXPECT_FALSE(stream.IsStream());
        EXPECT_EQ(stream.GetFilePath(), "pipe");
        ASSERT_EQ(stream.GetLength(), data.size());
        // Through an archive with a buffer that does not divide the blocks.
        CArchive ar(&stream, CArchive::load, 1000);
        EXPECT_EQ(ar.BytesRemaining(), data.size());
        Bytes back(data.size());
        EXPECT_EQ(ar.Read(back.data(), 77), 77u);
        EXPECT_EQ(ar.Read(back.data() + 77, UINT(back.size() - 77)), back.size() - 77);
        EXPECT_TRUE(back == data);
        EXPECT_EQ(ar.Read(back.data(), 1), 0u);
        // Seeking back into the first block and across a block's end.
        const size_t at = CStreamFile::kBlockSize - 3;
        EXPECT_EQ(stream.Seek(std::int64_t(at), CFile::begin), at);
        BYTE six[6] = {};
        EXPECT_EQ(stream.Read(six, 6), 6u);
        EXPECT_TRUE(std::equal(six, six + 6, data.begin() + long(at)));
    }
    {
        CFile source;
        std::thread writer = piped(source);
        CStreamFile stream;
        EXPECT_FALSE(stream.ReadFrom(source, data.size() - 1));
        EXPECT_EQ(stream.GetLength(), 0u);
        // Refused only after the byte beyond the bound: the writer has written it all.
        writer.join();
    }
    // A regular file and a memory file are no streams.
    TempDir dir;
    CFile regular(dir.File("plain.bin"), CFile::modeCreate | CFile::modeWrite);
    EXPECT_FALSE(regular.IsStream());
    EXPECT_FALSE(CMemFile().IsStream());
}

// Opening a FIFO that no one writes to yet returns at once with modeNoBlock.
TEST_F(ArchiveTest, NoBlockOpensAFifoWithoutAWriter)
{
    TempDir dir;
    const std::string path = dir.File("fifo");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    CFile file;
    ASSERT_TRUE(file.Open(path, CFile::modeRead | CFile::modeNoBlock));
    EXPECT_TRUE(file.IsStream());
    char c = 0;
    EXPECT_EQ(file.Read(&c, 1), 0u) << "no writer: the end at once";
}
