#include "ObjectIndex.h"

#include "GraphObj.h"
#include "ObList.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace {
// Extents are inflated in 32-bit arithmetic; one with an edge this close to the limits
// may have wrapped round and then says nothing about where its object lies.
constexpr std::int64_t kExtentGuard = 8;

constexpr int kCellShift = 7; // kCellSide == 1 << kCellShift
constexpr int kTileShift = 5; // kTileSide == 1 << kTileShift
static_assert(CObjectIndex::kCellSide == 1 << kCellShift);
static_assert(CObjectIndex::kTileSide == 1 << kTileShift);
static_assert(alignof(CGraphObj) >= 8); // the low bits of a slot's address are its flags
static_assert(std::int64_t(CObjectIndex::kCellSide) << (CObjectIndex::kLevels - 1) >=
              std::int64_t(1) << 32);
// An entry's extent, within two cells each way in units of its level, is a byte an edge.
static_assert(2 * CObjectIndex::kCellSide - 1 <= UINT8_MAX);

// A cell list's key: its level, its column and row at that level, and which of the next
// column (1) and row (2) its objects reach into. Columns and rows of every level fit in 27
// bits once biased, since coordinates are 32-bit.
constexpr int kCoordBits = 27;
constexpr int kLevelShift = 2 * kCoordBits + 2;
constexpr std::int64_t kCoordBias = std::int64_t(1) << (kCoordBits - 1);
constexpr unsigned kReachesRight = 1;
constexpr unsigned kReachesDown = 2;
// Level 0 has the most columns and rows (2^32 units in cells of 2^kCellShift); biased,
// each must fit in kCoordBits.
static_assert(std::int64_t(1) << (32 - kCellShift) <= 2 * kCoordBias);
static_assert(CObjectIndex::kLevels <= 1 << (64 - kLevelShift));

std::uint64_t CellKey(int level, std::int64_t cx, std::int64_t cy, unsigned reach)
{
    return (std::uint64_t(level) << kLevelShift) | (std::uint64_t(reach) << (2 * kCoordBits)) |
           (std::uint64_t(cx + kCoordBias) << kCoordBits) | std::uint64_t(cy + kCoordBias);
}

int LevelOf(std::uint64_t listKey)
{
    return int(listKey >> kLevelShift);
}

// A list's cell, and which of the cell's lists it is.
constexpr std::uint64_t kListBits = std::uint64_t(3) << (2 * kCoordBits);
std::uint64_t CellOfList(std::uint64_t listKey)
{
    return listKey & ~kListBits;
}
unsigned ListOf(std::uint64_t listKey)
{
    return unsigned((listKey & kListBits) >> (2 * kCoordBits));
}

// The tiles of a 4 x 4 square, bit row * 4 + column, in columns c0..c1 and rows r0..r1.
std::uint32_t TileMask(std::int64_t c0, std::int64_t c1, std::int64_t r0, std::int64_t r1)
{
    const std::uint32_t cols = ((2u << c1) - (1u << c0)) * 0x1111u;
    const std::uint32_t rows = (2u << (4 * r1 + 3)) - (1u << (4 * r0));
    return cols & rows;
}
} // namespace

bool CObjectIndex::ReliableExtent(const CGraphObj& obj, CRect& extent)
{
    extent = CRect(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN); // for a kind that writes none
    obj.GetBoundRect(extent);
    auto inside = [](LONG v) {
        return v > INT32_MIN + kExtentGuard && v < INT32_MAX - kExtentGuard;
    };
    return extent.left <= extent.right && extent.top <= extent.bottom && inside(extent.left) &&
           inside(extent.top) && inside(extent.right) && inside(extent.bottom);
}

bool CObjectIndex::MissesArea(const CGraphObj& obj, const CRect& area)
{
    CRect e;
    if (!ReliableExtent(obj, e)) {
        return false;
    }
    return e.right <= area.left || e.left >= area.right || e.bottom <= area.top ||
           e.top >= area.bottom;
}

bool CObjectIndex::MayReach(const CGraphObj& obj, const CPoint& point)
{
    CRect e;
    return !ReliableExtent(obj, e) || e.PtInRect(point);
}

// The cells a query of one smallest cell looks at, walked from the top down together: at
// each level in use, the cell holding the query and the three before it, whose objects
// may reach into it. Each cursor stops at entries whose extent meets the query box.
class CObjectIndex::Merge
{
public:
    struct Cursor
    {
        const Entry* entries;
        std::size_t next; // entries below the current one
        const Entry* current;
        std::int64_t key; // the current entry's, INT64_MIN when done
        std::int64_t ox, oy;
        int level;
        int qx0, qy0, qx1, qy1; // the query box in the cell's units
    };

    // The query box x0..x1, y0..y1 (inclusive) lies within the smallest cell (sx, sy).
    // Without advance, no cursor is moved to its first entry that meets the box.
    Merge(const CObjectIndex& index, std::int64_t sx, std::int64_t sy, std::int64_t x0,
          std::int64_t y0, std::int64_t x1, std::int64_t y1, bool advance = true)
    {
        for (int level = 0; level < kLevels; ++level) {
            if (index.m_levelCounts[size_t(level)] == 0) {
                continue;
            }
            const int shift = kCellShift + level;
            const std::int64_t cx = sx >> level, cy = sy >> level;
            for (unsigned from = 0; from < 4; ++from) {
                // The cell itself, the one before it in its row, in its column, and both.
                const std::int64_t dx = -std::int64_t(from & 1), dy = -std::int64_t(from >> 1);
                const Cell* cell = index.FindCell(CellKey(level, cx + dx, cy + dy, 0));
                if (cell == nullptr) {
                    continue;
                }
                m_coverers = m_coverers || cell->coverers != 0;
                for (unsigned reach = from; reach < 4; ++reach) {
                    if ((reach & from) != from || cell->Begin(reach) == cell->End(reach)) {
                        continue; // lists that stay in their own column or row, or empty
                    }
                    Cursor& c = m_cursors[size_t(m_count++)];
                    c.entries = cell->entries.data() + cell->Begin(reach);
                    c.next = cell->End(reach) - cell->Begin(reach);
                    c.level = level;
                    c.ox = (cx + dx) << shift;
                    c.oy = (cy + dy) << shift;
                    c.qx0 = int((x0 - c.ox) >> level);
                    c.qx1 = int((x1 - c.ox) >> level);
                    c.qy0 = int((y0 - c.oy) >> level);
                    c.qy1 = int((y1 - c.oy) >> level);
                    if (advance) {
                        Advance(c);
                    }
                }
            }
        }
    }

    // The cursor whose entry is topmost, or null when all are done.
    Cursor* Top()
    {
        Cursor* best = nullptr;
        std::int64_t bestKey = INT64_MIN;
        for (int i = 0; i < m_count; ++i) {
            if (m_cursors[size_t(i)].key > bestKey) {
                best = &m_cursors[size_t(i)];
                bestKey = best->key;
            }
        }
        return best;
    }

    static void Advance(Cursor& c)
    {
        while (c.next > 0) {
            const Entry& e = c.entries[--c.next];
            if (Meets(c, e)) {
                c.current = &e;
                c.key = e.key;
                return;
            }
        }
        c.current = nullptr;
        c.key = INT64_MIN;
    }

    // Moves every cursor to its first entry that meets the box (for a merge made without).
    void AdvanceAll()
    {
        for (int i = 0; i < m_count; ++i) {
            Advance(m_cursors[size_t(i)]);
        }
    }

    bool Empty() const { return m_count == 0; }
    // Whether any list holds an object that may cover an area.
    bool AnyCoverer() const { return m_coverers; }
    static bool Meets(const Cursor& c, const Entry& e)
    {
        return e.x0 <= c.qx1 && e.x1 >= c.qx0 && e.y0 <= c.qy1 && e.y1 >= c.qy0;
    }
    int Count() const { return m_count; }
    Cursor& At(int i) { return m_cursors[size_t(i)]; }
    const Cursor& At(int i) const { return m_cursors[size_t(i)]; }

private:
    std::array<Cursor, 9 * kLevels> m_cursors;
    int m_count = 0;
    bool m_coverers = false;
};

void CObjectIndex::Clear()
{
    std::unordered_map<std::uint64_t, Cell>().swap(m_cells);
    m_levelCounts.fill(0);
    std::vector<Entry>().swap(m_loose);
    std::vector<std::uintptr_t>().swap(m_records);
    std::vector<std::uint32_t>().swap(m_freeSlots);
    m_count = 0;
    m_topKey = 0;
    m_bottomKey = 1;
}

namespace {
// Dense numbers for the cells a rebuild fills, in the order they are first met.
class CCellNumbers
{
public:
    std::uint32_t NumberOf(std::uint64_t cellKey)
    {
        const auto [it, added] = m_numbers.try_emplace(cellKey, std::uint32_t(m_order.size()));
        if (added) {
            m_order.push_back(cellKey);
        }
        return it->second;
    }
    // The cells by number.
    const std::vector<std::uint64_t>& Keys() const { return m_order; }

private:
    std::unordered_map<std::uint64_t, std::uint32_t> m_numbers;
    std::vector<std::uint64_t> m_order;
};
} // namespace

void CObjectIndex::Rebuild(const CObList& stack)
{
    Clear();
    m_records.reserve(size_t(stack.GetCount()));
    // Bottom to top, so slots and keys ascend in the order entries are appended. Each
    // object's list is worked out once; the cells are counted first and sized exactly:
    // over a large drawing they are most of the index.
    struct Placed
    {
        Entry entry;
        std::uint32_t cell; // its number, or UINT32_MAX for the short list
        unsigned list;
    };
    std::vector<Placed> placed;
    placed.reserve(size_t(stack.GetCount()));
    CCellNumbers numbers;
    std::vector<std::array<std::uint32_t, 4>> counts;
    for (POSITION pos = stack.GetTailPosition(); pos != nullptr;) {
        auto* obj = static_cast<CGraphObj*>(stack.GetPrev(pos));
        if (Contains(obj)) {
            continue; // an element listed twice is the same object
        }
        Placed p{{0, NewSlot(obj), 0, 0, 0, 0}, UINT32_MAX, 0};
        const std::uint64_t listKey = CellOf(*obj, p.entry);
        if (listKey != kNoCell) {
            p.cell = numbers.NumberOf(CellOfList(listKey));
            p.list = ListOf(listKey);
            if (p.cell == counts.size()) {
                counts.emplace_back();
            }
            ++counts[p.cell][p.list];
        }
        placed.push_back(p);
    }
    // Each cell's lists one after another; counts become where each list's next entry goes.
    std::vector<Cell*> cells(counts.size());
    m_cells.reserve(counts.size());
    for (std::uint32_t n = 0; n < counts.size(); ++n) {
        Cell& cell = m_cells[numbers.Keys()[n]];
        cells[n] = &cell;
        std::uint32_t at = 0;
        for (unsigned list = 0; list < 4; ++list) {
            at += std::exchange(counts[n][list], at);
            if (list < 3) {
                cell.ends[list] = at;
            }
        }
        cell.entries.resize(at);
        m_levelCounts[size_t(LevelOf(numbers.Keys()[n]))] += at;
    }
    for (Placed& p : placed) {
        p.entry.key = ++m_topKey;
        if (p.cell == UINT32_MAX) {
            m_records[p.entry.slot] |= kInShortList;
            m_loose.push_back(p.entry);
            continue;
        }
        Cell& cell = *cells[p.cell];
        cell.entries[counts[p.cell][p.list]++] = p.entry;
        cell.coverers += (m_records[p.entry.slot] & kMayCover) != 0 ? 1 : 0;
    }
}

std::uint32_t CObjectIndex::NewSlot(CGraphObj* obj)
{
    std::uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = std::uint32_t(m_records.size());
        m_records.emplace_back();
    }
    m_records[slot] =
        reinterpret_cast<std::uintptr_t>(obj) | (obj->CanCover(kTileSide) ? kMayCover : 0);
    obj->m_indexSlot = slot;
    ++m_count;
    return slot;
}

std::uint64_t CObjectIndex::CellOf(const CGraphObj& obj, Entry& entry)
{
    CRect e;
    // An empty extent still reaches an area that strictly surrounds its edge, which the
    // cells' inclusive extents do not say: such an object is looked at by every query.
    if (!ReliableExtent(obj, e) || e.left == e.right || e.top == e.bottom) {
        return kNoCell;
    }
    const std::int64_t l = e.left, t = e.top;
    const std::int64_t r = std::int64_t(e.right) - 1, b = std::int64_t(e.bottom) - 1;
    for (int level = 0; level < kLevels; ++level) {
        const int shift = kCellShift + level;
        const std::int64_t cx = l >> shift, cy = t >> shift;
        const std::int64_t reachX = (r >> shift) - cx, reachY = (b >> shift) - cy;
        if (reachX > 1 || reachY > 1) {
            continue;
        }
        const std::int64_t ox = cx << shift, oy = cy << shift;
        entry.x0 = std::uint8_t((l - ox) >> level);
        entry.y0 = std::uint8_t((t - oy) >> level);
        entry.x1 = std::uint8_t((r - ox) >> level);
        entry.y1 = std::uint8_t((b - oy) >> level);
        return CellKey(level, cx, cy,
                       (reachX != 0 ? kReachesRight : 0) | (reachY != 0 ? kReachesDown : 0));
    }
    return kNoCell; // not reached: the top level's cells span the whole range
}

void CObjectIndex::Place(std::uint32_t slot, std::int64_t key)
{
    std::uintptr_t& record = m_records[slot];
    Entry entry{key, slot, 0, 0, 0, 0};
    const std::uint64_t cellKey = (record & kFloating) != 0 ? kNoCell : CellOf(*ObjAt(slot), entry);
    if (cellKey == kNoCell) {
        record |= kInShortList;
        m_loose.insert(std::upper_bound(m_loose.begin(), m_loose.end(), key,
                                        [](std::int64_t k, const Entry& e) { return k < e.key; }),
                       entry);
        return;
    }
    // Whether it may hide anything can change with its shape; the cell counts what is said
    // now, and its removal reads the same bit.
    record =
        (record & ~(kInShortList | kMayCover)) | (ObjAt(slot)->CanCover(kTileSide) ? kMayCover : 0);
    Cell& cell = m_cells[CellOfList(cellKey)];
    const unsigned list = ListOf(cellKey);
    const auto begin = cell.entries.begin() + cell.Begin(list);
    const auto end = cell.entries.begin() + cell.End(list);
    cell.entries.insert(
        std::upper_bound(begin, end, key, [](std::int64_t k, const Entry& e) { return k < e.key; }),
        entry);
    for (unsigned later = list; later < 3; ++later) {
        ++cell.ends[later];
    }
    cell.coverers += (record & kMayCover) != 0 ? 1 : 0;
    ++m_levelCounts[size_t(LevelOf(cellKey))];
}

bool CObjectIndex::EraseFrom(std::uint64_t listKey, std::uint32_t slot, std::int64_t& key)
{
    auto found = m_cells.find(CellOfList(listKey));
    if (found == m_cells.end()) {
        return false;
    }
    Cell& cell = found->second;
    const unsigned list = ListOf(listKey);
    // From the top, where the objects just added or restacked are.
    auto it = std::find_if(std::make_reverse_iterator(cell.entries.begin() + cell.End(list)),
                           std::make_reverse_iterator(cell.entries.begin() + cell.Begin(list)),
                           [slot](const Entry& e) { return e.slot == slot; });
    if (it.base() == cell.entries.begin() + cell.Begin(list)) {
        return false;
    }
    key = it->key;
    cell.entries.erase(std::next(it).base());
    for (unsigned later = list; later < 3; ++later) {
        --cell.ends[later];
    }
    cell.coverers -= (m_records[slot] & kMayCover) != 0 ? 1 : 0;
    if (cell.entries.empty()) {
        m_cells.erase(found);
    }
    --m_levelCounts[size_t(LevelOf(listKey))];
    return true;
}

std::int64_t CObjectIndex::Unplace(std::uint32_t slot)
{
    std::int64_t key = 0;
    if ((m_records[slot] & kInShortList) != 0) {
        auto it = std::find_if(m_loose.begin(), m_loose.end(),
                               [slot](const Entry& e) { return e.slot == slot; });
        key = it->key;
        m_loose.erase(it);
        return key;
    }
    Entry entry{};
    if (EraseFrom(CellOf(*ObjAt(slot), entry), slot, key)) {
        return key;
    }
    // Its geometry changed before the index was told (a picture that took its new size):
    // the one search of every cell, rather than a cell kept for each object.
    for (const auto& [cellKey, cell] : m_cells) {
        for (unsigned list = 0; list < 4; ++list) {
            for (std::uint32_t i = cell.Begin(list); i < cell.End(list); ++i) {
                if (cell.entries[i].slot == slot) {
                    EraseFrom(cellKey | std::uint64_t(list) << (2 * kCoordBits), slot, key);
                    return key;
                }
            }
        }
    }
    return key;
}

const CObjectIndex::Cell* CObjectIndex::FindCell(std::uint64_t cellKey) const
{
    auto it = m_cells.find(cellKey);
    return it == m_cells.end() ? nullptr : &it->second;
}

void CObjectIndex::AddTop(CGraphObj* obj)
{
    if (obj == nullptr || Contains(obj)) {
        return;
    }
    Place(NewSlot(obj), ++m_topKey);
}

void CObjectIndex::AddBottom(CGraphObj* obj)
{
    if (obj == nullptr || Contains(obj)) {
        return;
    }
    Place(NewSlot(obj), --m_bottomKey);
}

void CObjectIndex::Remove(CGraphObj* obj)
{
    if (!Contains(obj)) {
        return;
    }
    const std::uint32_t slot = obj->m_indexSlot;
    Unplace(slot);
    m_records[slot] = 0;
    m_freeSlots.push_back(slot);
    obj->m_indexSlot = UINT32_MAX;
    --m_count;
}

void CObjectIndex::MoveToTop(CGraphObj* obj)
{
    if (!Contains(obj)) {
        return;
    }
    Unplace(obj->m_indexSlot);
    Place(obj->m_indexSlot, ++m_topKey);
}

void CObjectIndex::MoveToBottom(CGraphObj* obj)
{
    if (!Contains(obj)) {
        return;
    }
    Unplace(obj->m_indexSlot);
    Place(obj->m_indexSlot, --m_bottomKey);
}

void CObjectIndex::Float(CGraphObj* obj)
{
    if (!Contains(obj)) {
        return;
    }
    const std::int64_t key = Unplace(obj->m_indexSlot);
    m_records[obj->m_indexSlot] |= kFloating;
    Place(obj->m_indexSlot, key);
}

void CObjectIndex::Update(CGraphObj* obj)
{
    if (!Contains(obj)) {
        return;
    }
    const std::int64_t key = Unplace(obj->m_indexSlot);
    m_records[obj->m_indexSlot] &= ~kFloating;
    Place(obj->m_indexSlot, key);
}

bool CObjectIndex::Contains(const CGraphObj* obj) const
{
    return obj != nullptr && obj->m_indexSlot < m_records.size() && ObjAt(obj->m_indexSlot) == obj;
}

const CGraphObj* CObjectIndex::ObjectAt(const CPoint& point) const
{
    const std::int64_t px = point.x, py = point.y;
    // Every list and the short list are walked entry by entry in one descending order of
    // keys, so that no list is searched past the answer for an entry that holds the point:
    // one that reaches the cell but not the point may have none.
    Merge merge(*this, px >> kCellShift, py >> kCellShift, px, py, px, py, false);
    size_t j = m_loose.size();
    for (;;) {
        Merge::Cursor* top = nullptr;
        std::int64_t topKey = INT64_MIN, nextKey = INT64_MIN;
        for (int i = 0; i < merge.Count(); ++i) {
            Merge::Cursor& c = merge.At(i);
            if (c.next == 0) {
                continue;
            }
            const std::int64_t k = c.entries[c.next - 1].key;
            if (k > topKey) {
                nextKey = topKey;
                topKey = k;
                top = &c;
            } else if (k > nextKey) {
                nextKey = k;
            }
        }
        const std::int64_t looseKey = j > 0 ? m_loose[j - 1].key : INT64_MIN;
        if (looseKey > topKey) {
            CGraphObj* obj = ObjAt(m_loose[--j].slot);
            if (MayReach(*obj, point) && (obj->HitTest(point) & HIT_BODY)) {
                return obj;
            }
            continue;
        }
        if (top == nullptr) {
            return nullptr;
        }
        // The run of this list above every other's next entry.
        nextKey = std::max(nextKey, looseKey);
        while (top->next > 0 && top->entries[top->next - 1].key > nextKey) {
            const Entry& e = top->entries[--top->next];
            if (!Merge::Meets(*top, e)) {
                continue;
            }
            // Above the smallest cells an entry's extent is rounded outwards.
            CGraphObj* obj = ObjAt(e.slot);
            if ((top->level == 0 || MayReach(*obj, point)) && (obj->HitTest(point) & HIT_BODY)) {
                return obj;
            }
        }
    }
}

void CObjectIndex::ObjectsIn(const CRect& area, std::vector<const CGraphObj*>& out) const
{
    out.clear();
    std::vector<std::pair<std::int64_t, const CGraphObj*>> found;
    auto consider = [&](const Entry& e) {
        CGraphObj* obj = ObjAt(e.slot);
        if (!MissesArea(*obj, area)) {
            found.emplace_back(e.key, obj);
        }
    };
    for (const Entry& e : m_loose) {
        consider(e);
    }
    // Each object is in one cell: those from the cell before the area's first onwards may
    // reach it. A wide area at a low level has more cells than the map: walk the map.
    const std::int64_t x0 = area.left, y0 = area.top;
    const std::int64_t x1 = std::max<std::int64_t>(x0, std::int64_t(area.right) - 1);
    const std::int64_t y1 = std::max<std::int64_t>(y0, std::int64_t(area.bottom) - 1);
    for (int level = 0; level < kLevels; ++level) {
        if (m_levelCounts[size_t(level)] == 0) {
            continue;
        }
        const int shift = kCellShift + level;
        const std::int64_t cx0 = (x0 >> shift) - 1, cx1 = x1 >> shift;
        const std::int64_t cy0 = (y0 >> shift) - 1, cy1 = y1 >> shift;
        if ((cx1 - cx0 + 1) * (cy1 - cy0 + 1) > std::int64_t(m_cells.size())) {
            for (const auto& [cellKey, cell] : m_cells) {
                if (LevelOf(cellKey) != level) {
                    continue;
                }
                for (const Entry& e : cell.entries) {
                    consider(e);
                }
            }
            continue;
        }
        for (std::int64_t cy = cy0; cy <= cy1; ++cy) {
            for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
                if (const Cell* cell = FindCell(CellKey(level, cx, cy, 0))) {
                    for (const Entry& e : cell->entries) {
                        consider(e);
                    }
                }
            }
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(found.size());
    for (const auto& f : found) {
        out.push_back(f.second);
    }
}

namespace {
constexpr std::size_t kRecordAhead = 16;
constexpr std::size_t kObjectAhead = 4;
} // namespace

void CObjectIndex::ShowingInSquare(std::int64_t sx, std::int64_t sy, const CRect& area,
                                   const CGraphObj* skip, std::vector<std::uint64_t>& stamps,
                                   std::vector<std::pair<std::int64_t, const CGraphObj*>>& found,
                                   std::vector<std::uint32_t>& taken) const
{
    const std::int64_t left = sx << kCellShift, top = sy << kCellShift;
    const std::int64_t x0 = std::max<std::int64_t>(left, area.left);
    const std::int64_t y0 = std::max<std::int64_t>(top, area.top);
    const std::int64_t x1 = std::min<std::int64_t>(left + kCellSide, area.right) - 1;
    const std::int64_t y1 = std::min<std::int64_t>(top + kCellSide, area.bottom) - 1;
    if (x0 > x1 || y0 > y1) {
        return;
    }
    Merge merge(*this, sx, sy, x0, y0, x1, y1, false);
    if (merge.Empty()) {
        return;
    }
    if (!merge.AnyCoverer()) {
        TakeAllInSquare(merge, skip, stamps, found, taken);
        return;
    }
    merge.AdvanceAll();
    // The square's tiles still to be covered, walked together from the top: an object is
    // taken when it reaches one of them, and covers those it fills.
    std::uint32_t uncovered = TileMask((x0 - left) >> kTileShift, (x1 - left) >> kTileShift,
                                       (y0 - top) >> kTileShift, (y1 - top) >> kTileShift);
    while (uncovered != 0) {
        Merge::Cursor* c = merge.Top();
        if (c == nullptr) {
            break;
        }
        const Entry& e = *c->current;
        // The records and objects of a list's entries lie anywhere in memory: further down
        // the list a record is asked for, and nearer its object, so that neither is waited
        // on when its entry comes up.
        if (c->next >= kRecordAhead) {
            __builtin_prefetch(&m_records[c->entries[c->next - kRecordAhead].slot]);
        }
        if (c->next >= kObjectAhead) {
            __builtin_prefetch(ObjAt(c->entries[c->next - kObjectAhead].slot));
        }
        // The entry's extent, and that within the box.
        const std::int64_t ax0 = c->ox + (std::int64_t(e.x0) << c->level);
        const std::int64_t ax1 = c->ox + ((std::int64_t(e.x1) + 1) << c->level) - 1;
        const std::int64_t ay0 = c->oy + (std::int64_t(e.y0) << c->level);
        const std::int64_t ay1 = c->oy + ((std::int64_t(e.y1) + 1) << c->level) - 1;
        const std::int64_t ex0 = std::max(x0, ax0), ex1 = std::min(x1, ax1);
        const std::int64_t ey0 = std::max(y0, ay0), ey1 = std::min(y1, ay1);
        std::uint32_t reached =
            uncovered & TileMask((ex0 - left) >> kTileShift, (ex1 - left) >> kTileShift,
                                 (ey0 - top) >> kTileShift, (ey1 - top) >> kTileShift);
        CGraphObj* obj = reached != 0 ? ObjAt(e.slot) : nullptr;
        if (obj != nullptr && obj != skip) {
            std::uint64_t& word = stamps[e.slot >> 6];
            const std::uint64_t bit = std::uint64_t(1) << (e.slot & 63);
            if ((word & bit) == 0) {
                word |= bit;
                found.emplace_back(e.key, obj);
                taken.push_back(e.slot);
            }
            for (; reached != 0; reached &= reached - 1) {
                const int tile = std::countr_zero(reached);
                const std::int64_t tx = left + ((tile & 3) << kTileShift);
                const std::int64_t ty = top + ((tile >> 2) << kTileShift);
                const CRect rect(LONG(std::max(tx, x0)), LONG(std::max(ty, y0)),
                                 LONG(std::min(tx + kTileSide - 1, x1) + 1),
                                 LONG(std::min(ty + kTileSide - 1, y1) + 1));
                // Only a tile within the extent can be covered: the others cost no look at
                // the object, which is often all of a small or thin one.
                if ((m_records[e.slot] & kMayCover) != 0 && rect.left >= ax0 &&
                    rect.right - 1 <= ax1 && rect.top >= ay0 && rect.bottom - 1 <= ay1 &&
                    obj->CoversRect(rect)) {
                    uncovered &= ~(1u << tile);
                }
            }
        }
        merge.Advance(*c);
    }
}

void CObjectIndex::TakeAllInSquare(const Merge& merge, const CGraphObj* skip,
                                   std::vector<std::uint64_t>& stamps,
                                   std::vector<std::pair<std::int64_t, const CGraphObj*>>& found,
                                   std::vector<std::uint32_t>& taken) const
{
    // Nothing in these lists can hide anything: every entry that meets the square is taken,
    // list by list, and the caller puts them in stacking order. The objects' records lie
    // anywhere in memory: each is asked for as its entry is taken and read some entries
    // later, so the walk does not wait on each in turn.
    constexpr std::size_t kAhead = 16;
    std::size_t resolved = found.size(); // entries before this hold their object
    std::size_t kept = resolved;         // and those before this are the ones kept
    const auto resolve = [&] {
        const auto slot = std::uint32_t(reinterpret_cast<std::uintptr_t>(found[resolved].second));
        CGraphObj* obj = ObjAt(slot);
        if (obj != skip) {
            found[kept++] = {found[resolved].first, obj};
        }
        ++resolved;
    };
    for (int i = 0; i < merge.Count(); ++i) {
        const Merge::Cursor& c = merge.At(i);
        for (std::size_t k = 0; k < c.next; ++k) {
            const Entry& e = c.entries[k];
            if (!Merge::Meets(c, e)) {
                continue;
            }
            std::uint64_t& word = stamps[e.slot >> 6];
            const std::uint64_t bit = std::uint64_t(1) << (e.slot & 63);
            if ((word & bit) != 0) {
                continue;
            }
            word |= bit;
            taken.push_back(e.slot);
            __builtin_prefetch(&m_records[e.slot]);
            found.emplace_back(e.key, reinterpret_cast<CGraphObj*>(std::uintptr_t(e.slot)));
            if (found.size() - resolved > kAhead) {
                resolve();
            }
        }
    }
    while (resolved < found.size()) {
        resolve();
    }
    found.resize(kept);
}

void CObjectIndex::ObjectsShowingIn(const CRect& area, const CGraphObj* skip,
                                    std::vector<const CGraphObj*>& out) const
{
    out.clear();
    if (area.left >= area.right || area.top >= area.bottom || m_count == 0) {
        return;
    }
    // Each object is taken once, marked by its slot; the marks are cleared before leaving,
    // so each thread keeps one set of them from call to call.
    thread_local std::vector<std::uint64_t> s_stamps;
    const size_t words = (m_records.size() + 63) / 64;
    if (s_stamps.size() < words) {
        s_stamps.resize(words);
    }
    // What is found, and the slots marked, in buffers each thread keeps from call to call
    // (a composition asks once per piece), unless one grew beyond what a piece holds.
    thread_local std::vector<std::pair<std::int64_t, const CGraphObj*>> s_found;
    thread_local std::vector<std::uint32_t> s_taken;
    auto& found = s_found;
    auto& taken = s_taken;
    found.clear();
    taken.clear();
    // Objects whose extent cannot be trusted, or that are being reshaped, are taken
    // whenever they may reach the area; drawn beneath a cover they change no pixel.
    for (const Entry& e : m_loose) {
        CGraphObj* obj = ObjAt(e.slot);
        if (obj != skip && !MissesArea(*obj, area)) {
            s_stamps[e.slot >> 6] |= std::uint64_t(1) << (e.slot & 63);
            found.emplace_back(e.key, obj);
            taken.push_back(e.slot);
        }
    }
    if (std::size_t(m_count) > m_loose.size()) {
        const std::int64_t sx0 = std::int64_t(area.left) >> kCellShift;
        const std::int64_t sy0 = std::int64_t(area.top) >> kCellShift;
        const std::int64_t sx1 = (std::int64_t(area.right) - 1) >> kCellShift;
        const std::int64_t sy1 = (std::int64_t(area.bottom) - 1) >> kCellShift;
        for (std::int64_t sy = sy0; sy <= sy1; ++sy) {
            for (std::int64_t sx = sx0; sx <= sx1; ++sx) {
                ShowingInSquare(sx, sy, area, skip, s_stamps, found, taken);
            }
        }
    }
    for (std::uint32_t slot : taken) {
        s_stamps[slot >> 6] = 0;
    }
    constexpr std::size_t kKeptEntries = std::size_t(1) << 16;
    if (taken.capacity() > kKeptEntries) {
        std::vector<std::uint32_t>().swap(taken);
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(found.size());
    for (const auto& f : found) {
        out.push_back(f.second);
    }
    if (found.capacity() > kKeptEntries) {
        std::vector<std::pair<std::int64_t, const CGraphObj*>>().swap(found);
    }
}

std::int64_t CObjectIndex::EntriesIn(const CRect& area) const
{
    std::int64_t n = std::int64_t(m_loose.size());
    if (area.IsRectEmpty()) {
        return n;
    }
    const std::int64_t x0 = area.left, y0 = area.top;
    const std::int64_t x1 = std::int64_t(area.right) - 1, y1 = std::int64_t(area.bottom) - 1;
    for (int level = 0; level < kLevels; ++level) {
        if (m_levelCounts[size_t(level)] == 0) {
            continue;
        }
        const int shift = kCellShift + level;
        // An object's entry is in the cell of its top-left corner, which may be the one
        // before the area's first in each direction.
        for (std::int64_t cy = (y0 >> shift) - 1; cy <= (y1 >> shift); ++cy) {
            for (std::int64_t cx = (x0 >> shift) - 1; cx <= (x1 >> shift); ++cx) {
                if (const Cell* cell = FindCell(CellKey(level, cx, cy, 0))) {
                    n += std::int64_t(cell->entries.size());
                }
            }
        }
    }
    return n;
}
