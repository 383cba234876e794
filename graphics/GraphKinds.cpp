#include "GraphKinds.h"

#include "BitmapObj.h"
#include "CircleObj.h"
#include "LineObj.h"
#include "RectObj.h"
#include "TriangObj.h"

#include <type_traits>

namespace {
// A kind that inherited its base kind's Accept would be visited, and so exported, as that
// base: each must declare its own.
template <class Kind>
constexpr bool kOwnAccept =
    std::is_same_v<decltype(&Kind::Accept), void (Kind::*)(CGraphObjVisitor&) const>;

template <class... Kinds> void RegisterEach(CGraphKindList<Kinds...>)
{
    static_assert((kOwnAccept<Kinds> && ...), "a kind of the list does not declare Accept");
    (CRuntimeClass::Register(Kinds::GetThisClass()), ...);
}
} // namespace

void CGraphObj::RegisterKinds()
{
    // Thread-safe and done once: a reader on any thread waits until every kind is in.
    static const bool registered = (RegisterEach(CGraphKinds{}), true);
    (void)registered;
}
