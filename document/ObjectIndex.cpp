#include "ObjectIndex.h"

#include "GraphObj.h"
#include "ObList.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace {
// Extents are inflated in 32-bit arithmetic; one with an edge this close to the limits
// may have wrapped round and then says nothing about where its object lies.
constexpr std::int64_t kExtentGuard = 8;

int CellOf(std::int64_t v)
{
    return int((v - CObjectIndex::kGridMin) / CObjectIndex::kCellSide);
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

void CObjectIndex::Clear()
{
    for (auto& cell : m_cells) {
        std::vector<Entry>().swap(cell);
    }
    std::vector<std::uint32_t>().swap(m_checked);
    std::vector<Record>().swap(m_records);
    std::vector<std::uint32_t>().swap(m_freeSlots);
    std::unordered_map<const CGraphObj*, std::uint32_t>().swap(m_slotOf);
    m_topKey = 0;
    m_bottomKey = 1;
}

void CObjectIndex::Rebuild(const CObList& stack)
{
    Clear();
    const size_t n = size_t(stack.GetCount());
    m_records.reserve(n);
    m_slotOf.reserve(n);
    // Bottom to top, so keys ascend in the order entries are appended. The cells are
    // counted first and sized exactly: over a large drawing they are most of the index.
    std::vector<CRect> extents;
    extents.reserve(n);
    std::vector<std::uint32_t> counts(m_cells.size(), 0);
    for (POSITION pos = stack.GetTailPosition(); pos != nullptr;) {
        auto* obj = static_cast<CGraphObj*>(stack.GetPrev(pos));
        if (m_slotOf.count(obj) != 0) {
            continue; // an element listed twice is the same object
        }
        const std::uint32_t slot = NewSlot(obj, ++m_topKey);
        Record& r = m_records[slot];
        CRect e;
        if (GridPlace(r, e)) {
            for (int cy = r.cy0; cy <= r.cy1; ++cy) {
                for (int cx = r.cx0; cx <= r.cx1; ++cx) {
                    ++counts[size_t(cy * kCells + cx)];
                }
            }
        }
        extents.push_back(e);
    }
    for (size_t i = 0; i < m_cells.size(); ++i) {
        m_cells[i].reserve(counts[i]);
    }
    for (std::uint32_t slot = 0; slot < m_records.size(); ++slot) {
        const Record& r = m_records[slot];
        if (r.cx0 < 0) {
            m_checked.push_back(slot);
            continue;
        }
        const CRect& e = extents[slot];
        const Entry entry{std::int16_t(e.left), std::int16_t(e.top), std::int16_t(e.right),
                          std::int16_t(e.bottom), slot};
        for (int cy = r.cy0; cy <= r.cy1; ++cy) {
            for (int cx = r.cx0; cx <= r.cx1; ++cx) {
                Cell(cx, cy).push_back(entry);
            }
        }
    }
}

std::uint32_t CObjectIndex::NewSlot(CGraphObj* obj, std::int64_t key)
{
    std::uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = std::uint32_t(m_records.size());
        m_records.emplace_back();
    }
    m_records[slot] = Record{obj, key, -1, -1, -1, -1, false};
    m_slotOf.emplace(obj, slot);
    return slot;
}

bool CObjectIndex::GridPlace(Record& r, CRect& e) const
{
    r.cx0 = r.cy0 = r.cx1 = r.cy1 = -1;
    e = CRect();
    if (r.floating || !ReliableExtent(*r.obj, e)) {
        return false;
    }
    if (e.left < kGridMin || e.top < kGridMin || e.right > kGridMax || e.bottom > kGridMax ||
        e.left >= kGridMax || e.top >= kGridMax) {
        return false;
    }
    // An empty extent still reaches an area that strictly surrounds its edge.
    r.cx0 = std::int8_t(CellOf(e.left));
    r.cy0 = std::int8_t(CellOf(e.top));
    r.cx1 = std::int8_t(CellOf(std::max<std::int64_t>(e.left, std::int64_t(e.right) - 1)));
    r.cy1 = std::int8_t(CellOf(std::max<std::int64_t>(e.top, std::int64_t(e.bottom) - 1)));
    return true;
}

void CObjectIndex::InsertSorted(std::vector<std::uint32_t>& list, std::uint32_t slot)
{
    const std::int64_t key = m_records[slot].key;
    auto it =
        std::upper_bound(list.begin(), list.end(), key,
                         [this](std::int64_t k, std::uint32_t s) { return k < m_records[s].key; });
    list.insert(it, slot);
}

void CObjectIndex::InsertSorted(std::vector<Entry>& cell, const Entry& entry)
{
    const std::int64_t key = m_records[entry.slot].key;
    if (cell.empty() || m_records[cell.back().slot].key < key) {
        cell.push_back(entry); // an object added on top
        return;
    }
    auto it =
        std::upper_bound(cell.begin(), cell.end(), key, [this](std::int64_t k, const Entry& e) {
            return k < m_records[e.slot].key;
        });
    cell.insert(it, entry);
}

void CObjectIndex::Place(std::uint32_t slot)
{
    Record& r = m_records[slot];
    CRect e;
    if (!GridPlace(r, e)) {
        InsertSorted(m_checked, slot);
        return;
    }
    const Entry entry{std::int16_t(e.left), std::int16_t(e.top), std::int16_t(e.right),
                      std::int16_t(e.bottom), slot};
    for (int cy = r.cy0; cy <= r.cy1; ++cy) {
        for (int cx = r.cx0; cx <= r.cx1; ++cx) {
            InsertSorted(Cell(cx, cy), entry);
        }
    }
}

void CObjectIndex::Unplace(std::uint32_t slot)
{
    const Record& r = m_records[slot];
    if (r.cx0 < 0) {
        m_checked.erase(std::find(m_checked.begin(), m_checked.end(), slot));
        return;
    }
    for (int cy = r.cy0; cy <= r.cy1; ++cy) {
        for (int cx = r.cx0; cx <= r.cx1; ++cx) {
            auto& cell = Cell(cx, cy);
            cell.erase(std::find_if(cell.begin(), cell.end(),
                                    [slot](const Entry& e) { return e.slot == slot; }));
        }
    }
}

void CObjectIndex::AddTop(CGraphObj* obj)
{
    if (obj == nullptr || Contains(obj)) {
        return;
    }
    Place(NewSlot(obj, ++m_topKey));
}

void CObjectIndex::AddBottom(CGraphObj* obj)
{
    if (obj == nullptr || Contains(obj)) {
        return;
    }
    Place(NewSlot(obj, --m_bottomKey));
}

void CObjectIndex::Remove(CGraphObj* obj)
{
    auto it = m_slotOf.find(obj);
    if (it == m_slotOf.end()) {
        return;
    }
    const std::uint32_t slot = it->second;
    Unplace(slot);
    m_slotOf.erase(it);
    m_records[slot].obj = nullptr;
    m_freeSlots.push_back(slot);
}

void CObjectIndex::MoveToTop(CGraphObj* obj)
{
    auto it = m_slotOf.find(obj);
    if (it == m_slotOf.end()) {
        return;
    }
    Unplace(it->second);
    m_records[it->second].key = ++m_topKey;
    Place(it->second);
}

void CObjectIndex::MoveToBottom(CGraphObj* obj)
{
    auto it = m_slotOf.find(obj);
    if (it == m_slotOf.end()) {
        return;
    }
    Unplace(it->second);
    m_records[it->second].key = --m_bottomKey;
    Place(it->second);
}

void CObjectIndex::Float(CGraphObj* obj)
{
    auto it = m_slotOf.find(obj);
    if (it == m_slotOf.end()) {
        return;
    }
    Unplace(it->second);
    m_records[it->second].floating = true;
    Place(it->second);
}

void CObjectIndex::Update(CGraphObj* obj)
{
    auto it = m_slotOf.find(obj);
    if (it == m_slotOf.end()) {
        return;
    }
    Unplace(it->second);
    m_records[it->second].floating = false;
    Place(it->second);
}

bool CObjectIndex::Contains(const CGraphObj* obj) const
{
    return m_slotOf.count(obj) != 0;
}

bool CObjectIndex::CellRange(const CRect& area, int& cx0, int& cy0, int& cx1, int& cy1)
{
    const std::int64_t x0 = area.left, y0 = area.top;
    const std::int64_t x1 = std::int64_t(area.right) - 1, y1 = std::int64_t(area.bottom) - 1;
    if (x1 < kGridMin || y1 < kGridMin || x0 >= kGridMax || y0 >= kGridMax || x1 < x0 || y1 < y0) {
        return false;
    }
    cx0 = CellOf(std::max<std::int64_t>(x0, kGridMin));
    cy0 = CellOf(std::max<std::int64_t>(y0, kGridMin));
    cx1 = CellOf(std::min<std::int64_t>(x1, kGridMax - 1));
    cy1 = CellOf(std::min<std::int64_t>(y1, kGridMax - 1));
    return true;
}

CGraphObj* CObjectIndex::ObjectAt(const CPoint& point) const
{
    const std::vector<Entry>* cell = nullptr;
    if (point.x >= kGridMin && point.x < kGridMax && point.y >= kGridMin && point.y < kGridMax) {
        cell = &Cell(CellOf(point.x), CellOf(point.y));
    }
    // Both lists ascend by key: walked from their ends, merged, topmost first. The cell's
    // key is only looked up for an entry whose extent holds the point.
    size_t j = m_checked.size();
    auto checkedDown = [&](std::int64_t above) -> CGraphObj* {
        while (j > 0 && m_records[m_checked[j - 1]].key > above) {
            CGraphObj* obj = m_records[m_checked[--j]].obj;
            if (MayReach(*obj, point) && (obj->HitTest(point) & HIT_BODY)) {
                return obj;
            }
        }
        return nullptr;
    };
    if (cell != nullptr) {
        for (size_t i = cell->size(); i > 0; --i) {
            const Entry& e = (*cell)[i - 1];
            if (point.x < e.left || point.x >= e.right || point.y < e.top || point.y >= e.bottom) {
                continue;
            }
            const Record& r = m_records[e.slot];
            if (CGraphObj* obj = checkedDown(r.key)) {
                return obj;
            }
            if (r.obj->HitTest(point) & HIT_BODY) {
                return r.obj;
            }
        }
    }
    return checkedDown(INT64_MIN);
}

void CObjectIndex::ObjectsIn(const CRect& area, std::vector<CGraphObj*>& out) const
{
    out.clear();
    std::vector<std::pair<std::int64_t, CGraphObj*>> found;
    int cx0, cy0, cx1, cy1;
    if (CellRange(area, cx0, cy0, cx1, cy1)) {
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                for (const Entry& e : Cell(cx, cy)) {
                    if (e.right <= area.left || e.left >= area.right || e.bottom <= area.top ||
                        e.top >= area.bottom) {
                        continue;
                    }
                    // An object in several cells is taken from the first of them the
                    // area covers.
                    if (std::max(CellOf(e.left), cx0) != cx || std::max(CellOf(e.top), cy0) != cy) {
                        continue;
                    }
                    const Record& r = m_records[e.slot];
                    found.emplace_back(r.key, r.obj);
                }
            }
        }
    }
    for (std::uint32_t slot : m_checked) {
        const Record& r = m_records[slot];
        if (!MissesArea(*r.obj, area)) {
            found.emplace_back(r.key, r.obj);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    out.reserve(found.size());
    for (const auto& f : found) {
        out.push_back(f.second);
    }
}

void CObjectIndex::ShowingInTile(const CRect& tile, const CGraphObj* skip,
                                 std::vector<std::pair<std::int64_t, CGraphObj*>>& found) const
{
    const std::vector<Entry>* cell = nullptr;
    if (tile.left >= kGridMin && tile.top >= kGridMin && tile.left < kGridMax &&
        tile.top < kGridMax) {
        cell = &Cell(CellOf(tile.left), CellOf(tile.top));
    }
    // Top down through the cell and the checked list merged, until an object covers the
    // tile.
    bool covered = false;
    auto take = [&](std::int64_t key, CGraphObj* obj) {
        if (obj == skip) {
            return;
        }
        found.emplace_back(key, obj);
        covered = obj->CoversRect(tile) != FALSE;
    };
    size_t j = m_checked.size();
    auto checkedDown = [&](std::int64_t above) {
        while (!covered && j > 0 && m_records[m_checked[j - 1]].key > above) {
            const Record& r = m_records[m_checked[--j]];
            if (!MissesArea(*r.obj, tile)) {
                take(r.key, r.obj);
            }
        }
    };
    if (cell != nullptr) {
        for (size_t i = cell->size(); i > 0 && !covered; --i) {
            const Entry& e = (*cell)[i - 1];
            if (e.right <= tile.left || e.left >= tile.right || e.bottom <= tile.top ||
                e.top >= tile.bottom) {
                continue;
            }
            const Record& r = m_records[e.slot];
            checkedDown(r.key);
            if (!covered) {
                take(r.key, r.obj);
            }
        }
    }
    checkedDown(INT64_MIN);
}

void CObjectIndex::ObjectsShowingIn(const CRect& area, const CGraphObj* skip,
                                    std::vector<CGraphObj*>& out) const
{
    out.clear();
    if (area.left >= area.right || area.top >= area.bottom) {
        return;
    }
    constexpr std::int64_t side = kTileSide;
    auto alignDown = [](std::int64_t v) {
        return (v >= 0 ? v / side : -((-v + side - 1) / side)) * side;
    };
    std::vector<std::pair<std::int64_t, CGraphObj*>> found;
    for (std::int64_t y = alignDown(area.top); y < area.bottom; y += side) {
        for (std::int64_t x = alignDown(area.left); x < area.right; x += side) {
            const CRect tile(LONG(std::max<std::int64_t>(x, area.left)),
                             LONG(std::max<std::int64_t>(y, area.top)),
                             LONG(std::min<std::int64_t>(x + side, area.right)),
                             LONG(std::min<std::int64_t>(y + side, area.bottom)));
            ShowingInTile(tile, skip, found);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    found.erase(std::unique(found.begin(), found.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                found.end());
    out.reserve(found.size());
    for (const auto& f : found) {
        out.push_back(f.second);
    }
}

std::int64_t CObjectIndex::EntriesIn(const CRect& area) const
{
    std::int64_t n = std::int64_t(m_checked.size());
    int cx0, cy0, cx1, cy1;
    if (CellRange(area, cx0, cy0, cx1, cy1)) {
        for (int cy = cy0; cy <= cy1; ++cy) {
            for (int cx = cx0; cx <= cx1; ++cx) {
                n += std::int64_t(Cell(cx, cy).size());
            }
        }
    }
    return n;
}
