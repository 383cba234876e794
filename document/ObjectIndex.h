#pragma once
#include "Point.h"
#include "Rect.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class CGraphObj;
class CObList;

// Where the objects of a stack lie, so that a point or an area finds the objects that may
// reach it without visiting the whole stack. A uniform grid of cells over the canvas and
// its surroundings holds each object whose extent can be trusted and lies within the grid;
// every other object (far off, wrapped, or being reshaped) is in a list checked for every
// query. Each object carries a key that grows towards the top of the stack, so results
// keep the stacking order.
//
// The index holds plain pointers; the owner adds, removes and re-reads objects as they
// change, and rebuilds it when the stack changed behind its back.
class CObjectIndex
{
public:
    // Grid bounds in canvas units and the side of a cell.
    static constexpr int kGridMin = -1024;
    static constexpr int kGridMax = 2048;
    static constexpr int kCellSide = 128;
    static constexpr int kCells = (kGridMax - kGridMin) / kCellSide;

    void Clear();
    // Indexes every object of stack (head = topmost).
    void Rebuild(const CObList& stack);
    void AddTop(CGraphObj* obj);
    void AddBottom(CGraphObj* obj);
    void Remove(CGraphObj* obj);
    void MoveToTop(CGraphObj* obj);
    void MoveToBottom(CGraphObj* obj);
    // obj's geometry is about to change without the index being told of each step: until
    // the next Update it is checked by every query, wherever it is.
    void Float(CGraphObj* obj);
    // Re-reads obj's extent after its geometry changed.
    void Update(CGraphObj* obj);

    bool Contains(const CGraphObj* obj) const;
    int GetCount() const { return int(m_slotOf.size()); }

    // The topmost object whose body contains point, or null.
    CGraphObj* ObjectAt(const CPoint& point) const;
    // Every object that may paint inside area (a non-empty rectangle), bottom to top.
    void ObjectsIn(const CRect& area, std::vector<CGraphObj*>& out) const;
    // The side of the tiles an area is looked at in: a tile aligned to it lies in one
    // grid cell.
    static constexpr int kTileSide = 32;
    // What must be drawn for area to show what a walk of the whole stack would show, bottom
    // to top: for each tile of area, the objects that may paint in it down to the topmost
    // that covers the tile wholly (nothing beneath that one shows there). skip is left out
    // (the selection, drawn on its own). An object hidden in one tile but drawn for another
    // may paint over the first; what covers it there is drawn later.
    void ObjectsShowingIn(const CRect& area, const CGraphObj* skip,
                          std::vector<CGraphObj*>& out) const;
    // How many grid entries a query of area would visit: against the count of objects,
    // whether walking the whole stack is the cheaper way.
    std::int64_t EntriesIn(const CRect& area) const;

    // The object's extent when it can be relied on to hold everything the object paints
    // without handles, and every point of its body.
    static bool ReliableExtent(const CGraphObj& obj, CRect& extent);
    // Whether obj certainly paints nothing inside area.
    static bool MissesArea(const CGraphObj& obj, const CRect& area);
    // Whether obj's body may contain point; false only when it certainly does not.
    static bool MayReach(const CGraphObj& obj, const CPoint& point);

private:
    // A grid entry: the extent as it was indexed (it lies within the grid, so it fits in
    // 16 bits) and the object's slot.
    struct Entry
    {
        std::int16_t left, top, right, bottom;
        std::uint32_t slot;
    };
    struct Record
    {
        CGraphObj* obj;
        std::int64_t key;
        // The cells the object is in, inclusive; cx0 < 0 when it is in the checked list.
        std::int8_t cx0, cy0, cx1, cy1;
        bool floating;
    };

    // Appends to found, top down, what shows in tile (aligned to kTileSide or outside the
    // grid).
    void ShowingInTile(const CRect& tile, const CGraphObj* skip,
                       std::vector<std::pair<std::int64_t, CGraphObj*>>& found) const;
    std::uint32_t NewSlot(CGraphObj* obj, std::int64_t key);
    // Where the record's object belongs, from its extent; false for the checked list.
    bool GridPlace(Record& record, CRect& extent) const;
    void Place(std::uint32_t slot);
    void Unplace(std::uint32_t slot);
    void InsertSorted(std::vector<std::uint32_t>& list, std::uint32_t slot);
    void InsertSorted(std::vector<Entry>& cell, const Entry& entry);
    std::vector<Entry>& Cell(int cx, int cy) { return m_cells[std::size_t(cy * kCells + cx)]; }
    const std::vector<Entry>& Cell(int cx, int cy) const
    {
        return m_cells[std::size_t(cy * kCells + cx)];
    }
    // The inclusive cell range area covers within the grid; false when it covers none.
    static bool CellRange(const CRect& area, int& cx0, int& cy0, int& cx1, int& cy1);

    std::vector<std::vector<Entry>> m_cells = std::vector<std::vector<Entry>>(kCells * kCells);
    std::vector<std::uint32_t> m_checked; // slots, ascending keys
    std::vector<Record> m_records;
    std::vector<std::uint32_t> m_freeSlots;
    std::unordered_map<const CGraphObj*, std::uint32_t> m_slotOf;
    std::int64_t m_topKey = 0;
    std::int64_t m_bottomKey = 1;
};
