// A program of its own that links the graphics library and names none of its kinds: every
// kind a drawing holds must still load, because the library registers them itself rather
// than through objects the linker happens to keep.
#include "Archive.h"
#include "ArchiveException.h"
#include "GraphKinds.h"
#include "GraphObj.h"
#include "MemFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A drawing file's layout, read without the document: four prototypes, the background and
// the stack, each object as whatever graphic class its record names.
struct Drawing
{
    std::vector<std::unique_ptr<CObject>> prototypes;
    DWORD background = 0;
    std::vector<std::unique_ptr<CObject>> stack;
};

Drawing Load(const Bytes& bytes)
{
    Drawing d;
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    for (int i = 0; i < 4; ++i) {
        d.prototypes.emplace_back(ar.ReadObject(RUNTIME_CLASS(CGraphObj)));
    }
    ar >> d.background;
    for (DWORD n = ar.ReadCount(); n > 0; --n) {
        d.stack.emplace_back(ar.ReadObject(RUNTIME_CLASS(CGraphObj)));
    }
    EXPECT_EQ(ar.BytesRemaining(), 0u);
    ar.Close();
    return d;
}

Bytes Save(const Drawing& d)
{
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    for (const auto& p : d.prototypes) {
        ar.WriteObject(p.get());
    }
    ar << d.background;
    ar.WriteCount(DWORD(d.stack.size()));
    for (const auto& p : d.stack) {
        ar.WriteObject(p.get());
    }
    ar.Close();
    return file.GetData();
}

TEST(EveryKindTest, DrawingsLoadAndResaveUnchangedWithoutNamingAnyKind)
{
    CGraphObj::RegisterKinds();
    struct Case
    {
        const char* path; // under the source tree
        bool everyKind;   // holds an object of each kind
    };
    const Case cases[] = {
        {"samples/sample.dvk", true},
        {"tests/fuzz/corpus/rich.dvk", true},
        {"tests/fuzz/corpus/kept-pictures.dvk", true},      // pictures kept undecoded
        {"tests/fuzz/corpus/picture-prototype.dvk", false}, // a picture as the rectangle's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Bytes bytes = ReadFile(std::string(DRAVEK_SOURCE_DIR) + "/" + c.path);
        ASSERT_FALSE(bytes.empty());
        Drawing d;
        try {
            d = Load(bytes);
        } catch (const CArchiveException& e) {
            FAIL() << "refused, cause " << e.m_cause;
        }
        std::set<const CRuntimeClass*> kinds;
        for (const auto* list : {&d.prototypes, &d.stack}) {
            for (const auto& p : *list) {
                ASSERT_NE(p, nullptr);
                kinds.insert(p->GetRuntimeClass());
            }
        }
        if (c.everyKind) {
            EXPECT_EQ(kinds.size(), CGraphKinds::kCount);
        }
        EXPECT_EQ(Save(d), bytes);
    }
}

} // namespace
