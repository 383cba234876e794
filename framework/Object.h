#pragma once
#include "RuntimeClass.h"
#include "Types.h"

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
};
