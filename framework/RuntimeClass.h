#pragma once
#include "Types.h"

class CObject;

// Marks a schema number as versionable: a stored object of another schema is accepted.
constexpr UINT VERSIONABLE_SCHEMA = 0x80000000u;
// The schema of a class that is not serializable.
constexpr UINT NO_SCHEMA = 0xFFFFu;

// The run-time record of one class: its name, schema, base and factory.
struct CRuntimeClass
{
    const char* m_lpszClassName;
    UINT m_wSchema;                  // NO_SCHEMA when the class is not serializable
    CObject* (*m_pfnCreateObject)(); // null when the class cannot be created by name
    const CRuntimeClass* m_pBaseClass;

    CObject* CreateObject() const;
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
    BOOL IsSerializable() const { return m_pfnCreateObject != nullptr; }
    BOOL IsVersionable() const { return (m_wSchema & VERSIONABLE_SCHEMA) != 0; }
    // The schema number as the archive stores it: its low 16 bits.
    WORD StoredSchema() const { return WORD(m_wSchema & 0xFFFF); }

    // The registered serializable class with exactly this name, or null.
    static const CRuntimeClass* FromName(const char* name, UINT length);
    // Adds a serializable class to the registry; a class that cannot be created by name is
    // not added. Each library registers its classes by an explicit call from one table,
    // never through static objects, which the linker leaves out of a program that names
    // none of their file's symbols.
    // Not safe to call while another thread looks a class up.
    static void Register(const CRuntimeClass* pClass);
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

// GetThisClass is RUNTIME_CLASS for code that has the class as a template argument.
#define DECLARE_DYNAMIC(class_name)                                                                \
public:                                                                                            \
    static const CRuntimeClass class##class_name;                                                  \
    static const CRuntimeClass* GetThisClass()                                                     \
    {                                                                                              \
        return &class##class_name;                                                                 \
    }                                                                                              \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_SERIAL(class_name)                                                                 \
    DECLARE_DYNAMIC(class_name)                                                                    \
    static CObject* CreateObject();

#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                             \
    const CRuntimeClass class_name::class##class_name = {#class_name, NO_SCHEMA, nullptr,          \
                                                         RUNTIME_CLASS(base_class_name)};          \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                       \
    {                                                                                              \
        return RUNTIME_CLASS(class_name);                                                          \
    }

#define IMPLEMENT_SERIAL(class_name, base_class_name, schema)                                      \
    CObject* class_name::CreateObject()                                                            \
    {                                                                                              \
        return new class_name;                                                                     \
    }                                                                                              \
    const CRuntimeClass class_name::class##class_name = {                                          \
        #class_name, UINT(schema), class_name::CreateObject, RUNTIME_CLASS(base_class_name)};      \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                       \
    {                                                                                              \
        return RUNTIME_CLASS(class_name);                                                          \
    }
