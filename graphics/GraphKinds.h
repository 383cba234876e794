#pragma once
#include <cstddef>

class CRectObj;
class CCircleObj;
class CLineObj;
class CTriangObj;
class CBitmapObj;

template <class... Kinds> struct CGraphKindList
{
    static constexpr std::size_t kCount = sizeof...(Kinds);
};

// Every concrete kind of graphic object, in one place. The archive's registry is filled from
// it (CGraphObj::RegisterKinds) and the visitor below has a Visit for each, so a kind added
// here loads by its stored name and no program builds until each visitor handles it.
using CGraphKinds = CGraphKindList<CRectObj, CCircleObj, CLineObj, CTriangObj, CBitmapObj>;

namespace graphkinds {
template <class Kind> class CVisitOne
{
public:
    virtual ~CVisitOne() = default;
    virtual void Visit(const Kind& obj) = 0;
};

template <class List> class CVisitAll;
template <class... Kinds> class CVisitAll<CGraphKindList<Kinds...>> : public CVisitOne<Kinds>...
{
public:
    using CVisitOne<Kinds>::Visit...;
    // An object of a class missing from the list would otherwise be visited as its base
    // (a new kind of rectangle as a rectangle): its Accept does not compile instead.
    template <class Other> void Visit(const Other&) = delete;
};
} // namespace graphkinds

// What CGraphObj::Accept calls: one pure virtual Visit(const K&) for each kind K of the list.
class CGraphObjVisitor : public graphkinds::CVisitAll<CGraphKinds>
{
};
