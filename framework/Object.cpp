/*
 * Answers questions about classes from their static records: kinship by walking the base pointers,
 * lookup by name through a registry that Register fills.
 */
#include "Object.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

const CRuntimeClass CObject::classCObject = {"CObject", NO_SCHEMA, nullptr, nullptr};

const CRuntimeClass* CObject::GetRuntimeClass() const
{
    return &classCObject;
}

void CObject::Serialize(CArchive&) {}

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return GetRuntimeClass()->IsDerivedFrom(pClass);
}

CObject* CRuntimeClass::CreateObject() const
{
    return m_pfnCreateObject ? m_pfnCreateObject() : nullptr;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    for (const CRuntimeClass* p = this; p != nullptr; p = p->m_pBaseClass) {
        // Records are compared by address, so a class counts as derived from itself.
        if (p == pBaseClass) {
            return TRUE;
        }
    }
    return FALSE;
}

namespace {
// Function-local, so that it exists whenever the first class is registered.
std::unordered_map<std::string_view, const CRuntimeClass*>& Registry()
{
    static std::unordered_map<std::string_view, const CRuntimeClass*> registry;
    return registry;
}
} // namespace

void CRuntimeClass::Register(const CRuntimeClass* pClass)
{
    if (!pClass->IsSerializable()) {
        return;
    }
    // The key points at the record's own name, which must therefore outlive the registry.
    // Registering a name again replaces the earlier record.
    Registry()[std::string_view(pClass->m_lpszClassName)] = pClass;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name, UINT length)
{
    // The length bounds the name, so it needs no terminating zero.
    auto it = Registry().find(std::string_view(name, length));
    return it == Registry().end() ? nullptr : it->second;
}
