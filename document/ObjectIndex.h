#pragma once
#include "Point.h"
#include "Rect.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class CGraphObj;
class CObList;

// Where the objects of a stack lie, so that a point or an area finds the objects that may
// reach it without visiting the whole stack, wherever on the 32-bit plane they are.
//
// A sparse grid of levels: level L has square cells of side kCellSide << L, kept in a hash
// map only when something is in them. An object goes once into the lowest level where its
// extent spans at most two cells each way, in the cell of its extent's top-left corner, in
// one of four lists by whether it reaches into the next column, the next row or both; so a
// query of one cell looks at that cell's lists and those of the three before it that reach
// into it, at each level that holds anything. Each list keeps its objects in stacking order
// (a key that grows towards the top). Objects whose extent cannot be trusted or is empty,
// and the one being reshaped, are in a short list of their own that each query takes once.
//
// The index holds plain pointers and keeps each object's slot in the object; the owner
// adds, removes and re-reads objects as they change, and rebuilds it when the stack changed
// behind its back.
class CObjectIndex
{
public:
    // The side of the smallest cells, and how many levels there are: the last has cells
    // wider than the whole coordinate range.
    static constexpr int kCellSide = 128;
    static constexpr int kLevels = 26;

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
    int GetCount() const { return m_count; }

    // The topmost object whose body contains point, or null.
    const CGraphObj* ObjectAt(const CPoint& point) const;
    // Every object that may paint inside area, bottom to top.
    void ObjectsIn(const CRect& area, std::vector<const CGraphObj*>& out) const;
    // The side of the tiles an area is looked at in; the smallest cell holds 4 x 4 of them.
    static constexpr int kTileSide = 32;
    // A cell's tiles are the 16 bits of one mask (row * 4 + column), and callers that cut
    // an area on tile edges also cut it on cell edges.
    static_assert(kCellSide == 4 * kTileSide);
    // What must be drawn for area to show what a walk of the whole stack would show, bottom
    // to top: for each tile of area, the objects that may paint in it down to the topmost
    // that covers the tile wholly (nothing beneath that one shows there), and every object
    // of the short list that may reach area. skip is left out (the selection, drawn on its
    // own). An object hidden in one tile but drawn for another may paint over the first;
    // what covers it there is drawn later. Safe to call from several threads at once.
    void ObjectsShowingIn(const CRect& area, const CGraphObj* skip,
                          std::vector<const CGraphObj*>& out) const;

    // How many entries a query of area (a part of one smallest cell) looks at: the short
    // list and, at each level that holds anything, the lists of the cells that may reach
    // area. Against the pixels to fill, it says how much work composing area is.
    std::int64_t EntriesIn(const CRect& area) const;

    // The object's extent when it can be relied on to hold everything the object paints
    // without handles, and every point of its body.
    static bool ReliableExtent(const CGraphObj& obj, CRect& extent);
    // Whether obj certainly paints nothing inside area.
    static bool MissesArea(const CGraphObj& obj, const CRect& area);
    // Whether obj's body may contain point; false only when it certainly does not.
    static bool MayReach(const CGraphObj& obj, const CPoint& point);

private:
    // An entry of a cell: the object's key and slot, and its extent relative to the cell's
    // corner in units of 1 << level, rounded outwards (inclusive; exact at level 0). The
    // extent lies within two cells each way, so each edge fits in a byte. The key is kept
    // here so that walking cells in stacking order reads no record.
    struct Entry
    {
        std::int64_t key;
        std::uint32_t slot;
        std::uint8_t x0, y0, x1, y1;
    };
    // A slot holds its object's address, whose low bits (free in an aligned object) say
    // whether it is in the short list and whether it is floating; 0 when free. An object's
    // cell and key are not kept: its extent, unchanged until the index is told, finds its
    // entry, which holds the key.
    // kMayCover: the object may cover an area (the only ones that can end a walk), as it
    // said when it was last put in a cell.
    static constexpr std::uintptr_t kInShortList = 1;
    static constexpr std::uintptr_t kFloating = 2;
    static constexpr std::uintptr_t kMayCover = 4;
    static constexpr std::uint64_t kNoCell = ~std::uint64_t(0);
    CGraphObj* ObjAt(std::uint32_t slot) const
    {
        return reinterpret_cast<CGraphObj*>(m_records[slot] &
                                            ~(kInShortList | kFloating | kMayCover));
    }

    class Merge;

    std::uint32_t NewSlot(CGraphObj* obj);
    // The cell list obj belongs in by its extent, with entry filled, or kNoCell for the short
    // list.
    static std::uint64_t CellOf(const CGraphObj& obj, Entry& entry);
    void Place(std::uint32_t slot, std::int64_t key);
    // Takes slot's entry out and returns its key.
    std::int64_t Unplace(std::uint32_t slot);
    // Removes slot's entry from the list at listKey, setting key; false when it is not there.
    bool EraseFrom(std::uint64_t listKey, std::uint32_t slot, std::int64_t& key);
    // A cell's four lists, one after another: objects that stay in the cell, reach into
    // the next column, the next row, and both.
    struct Cell
    {
        std::vector<Entry> entries;
        std::array<std::uint32_t, 3> ends{}; // where the first three lists end
        std::uint32_t coverers = 0;          // entries whose object may cover an area
        std::uint32_t Begin(unsigned list) const { return list == 0 ? 0 : ends[list - 1]; }
        std::uint32_t End(unsigned list) const
        {
            return list == 3 ? std::uint32_t(entries.size()) : ends[list];
        }
    };
    const Cell* FindCell(std::uint64_t cellKey) const;
    // One 4 x 4-tile square of the smallest cells, clipped to area, walked from the top;
    // what it takes for the first time is added to found and its slot to taken.
    void ShowingInSquare(std::int64_t sx, std::int64_t sy, const CRect& area, const CGraphObj* skip,
                         std::vector<std::uint64_t>& stamps,
                         std::vector<std::pair<std::int64_t, const CGraphObj*>>& found,
                         std::vector<std::uint32_t>& taken) const;

    // ShowingInSquare's walk where no list holds an object that may cover an area.
    void TakeAllInSquare(const Merge& merge, const CGraphObj* skip,
                         std::vector<std::uint64_t>& stamps,
                         std::vector<std::pair<std::int64_t, const CGraphObj*>>& found,
                         std::vector<std::uint32_t>& taken) const;

    std::unordered_map<std::uint64_t, Cell> m_cells;
    std::array<std::uint32_t, kLevels> m_levelCounts{};
    std::vector<Entry> m_loose; // the short list, ascending keys; extents unused
    std::vector<std::uintptr_t> m_records;
    std::vector<std::uint32_t> m_freeSlots;
    int m_count = 0;
    std::int64_t m_topKey = 0;
    std::int64_t m_bottomKey = 1;
};
