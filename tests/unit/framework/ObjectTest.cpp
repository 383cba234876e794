#include "Object.h"
#include "RuntimeClass.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

// A small hierarchy: a serializable base, a serializable class derived from it, and a
// class with a run-time record that cannot be created by name.
class CProbeBase : public CObject
{
    DECLARE_SERIAL(CProbeBase)
public:
    CProbeBase() = default;
};
IMPLEMENT_SERIAL(CProbeBase, CObject, 1 | VERSIONABLE_SCHEMA)

class CProbeAbstract : public CProbeBase
{
    DECLARE_DYNAMIC(CProbeAbstract)
};
IMPLEMENT_DYNAMIC(CProbeAbstract, CProbeBase)

class CProbeDerived : public CProbeAbstract
{
    DECLARE_SERIAL(CProbeDerived)
public:
    CProbeDerived() = default;
};
IMPLEMENT_SERIAL(CProbeDerived, CProbeAbstract, 2)

namespace {

// Registered as a library registers its classes, the one that cannot be created included.
const bool kRegistered = [] {
    for (const CRuntimeClass* pClass :
         {RUNTIME_CLASS(CProbeBase), RUNTIME_CLASS(CProbeAbstract), RUNTIME_CLASS(CProbeDerived)}) {
        CRuntimeClass::Register(pClass);
    }
    return true;
}();

TEST(ObjectTest, IsKindOfFollowsTheBaseChain)
{
    CProbeDerived derived;
    CProbeBase base;
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CProbeDerived)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CProbeAbstract)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CProbeBase)));
    EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_TRUE(base.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CProbeDerived)));
    EXPECT_FALSE(base.IsKindOf(RUNTIME_CLASS(CProbeAbstract)));
    EXPECT_FALSE(base.IsKindOf(nullptr));

    // Through a base pointer the object still reports its own class.
    const CObject& asObject = derived;
    EXPECT_EQ(asObject.GetRuntimeClass(), RUNTIME_CLASS(CProbeDerived));
}

TEST(ObjectTest, RecordsCarryNameSchemaAndFactory)
{
    const CRuntimeClass* pBase = RUNTIME_CLASS(CProbeBase);
    EXPECT_STREQ(pBase->m_lpszClassName, "CProbeBase");
    EXPECT_TRUE(pBase->IsSerializable());
    EXPECT_TRUE(pBase->IsVersionable());
    EXPECT_EQ(pBase->StoredSchema(), 1);

    const CRuntimeClass* pDerived = RUNTIME_CLASS(CProbeDerived);
    EXPECT_FALSE(pDerived->IsVersionable());
    EXPECT_EQ(pDerived->StoredSchema(), 2);
    EXPECT_EQ(pDerived->m_pBaseClass, RUNTIME_CLASS(CProbeAbstract));

    const CRuntimeClass* pAbstract = RUNTIME_CLASS(CProbeAbstract);
    EXPECT_FALSE(pAbstract->IsSerializable());
    EXPECT_EQ(pAbstract->CreateObject(), nullptr);

    std::unique_ptr<CObject> made(pDerived->CreateObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetRuntimeClass(), pDerived);
}

// The archive finds classes by the stored name's bytes and length, exactly.
TEST(ObjectTest, RegistryLookupIsExactAndCaseSensitive)
{
    struct Case
    {
        const char* name;
        UINT length;
        const CRuntimeClass* expected;
    };
    const Case cases[] = {
        {"CProbeBase", 10, RUNTIME_CLASS(CProbeBase)},
        {"CProbeDerived", 13, RUNTIME_CLASS(CProbeDerived)},
        // Only the given length counts, so a longer buffer may hold the name.
        {"CProbeBaseXYZ", 10, RUNTIME_CLASS(CProbeBase)},
        {"cprobebase", 10, nullptr},
        {"CPROBEBASE", 10, nullptr},
        {"CProbeBas", 9, nullptr},
        {"CProbeBase ", 11, nullptr},
        {"", 0, nullptr},
        // Classes that cannot be created by name are not in the registry.
        {"CProbeAbstract", 14, nullptr},
        {"CObject", 7, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CRuntimeClass::FromName(c.name, c.length), c.expected)
            << "'" << std::string(c.name, c.length) << "'";
    }

    // A name with an embedded zero byte is not the name before the zero.
    const char withZero[] = {'C', 'P', 'r', 'o', 'b', 'e', 'B', 'a', 's', 'e', '\0', 'X'};
    EXPECT_EQ(CRuntimeClass::FromName(withZero, sizeof withZero), nullptr);
}

} // namespace
