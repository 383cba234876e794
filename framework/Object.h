#pragma once
#include "RuntimeClass.h"
#include "Types.h"

#include <cstdint>

class CArchive;

// The root of every class with a run-time class record. Copying is not offered: objects
// are copied only through the archive, by the same code that stores and loads them.
class CObject
{
public:
    static const CRuntimeClass classCObject;

    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    // Stores or loads the object's own record; the root has none.
    virtual void Serialize(CArchive& ar);

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;

private:
    friend class CArchive;
    // Set by the storing archive that wrote this object, so that a second write finds
    // its number without a table: one archive's stamps lie in a range of their own.
    mutable std::uint64_t m_nStoreStamp = 0;
};
