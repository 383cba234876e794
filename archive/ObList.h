#pragma once
#include "Object.h"
#include "Types.h"

#include <cstddef>
#include <cstdint>

struct CListPosition;
// Where an element stands in a list; null past either end.
using POSITION = CListPosition*;

class CArchive;

// A doubly linked list of object pointers. It does not own its elements: whoever puts
// them in destroys them. Nodes are allocated from blocks, the first of nBlockSize nodes,
// each further one twice the one before up to kMaxBlockNodes, so that a list of millions
// costs a few hundred allocations and next to nothing beyond its nodes.
class CObList : public CObject
{
    DECLARE_DYNAMIC(CObList)

public:
    explicit CObList(int nBlockSize = 10);
    ~CObList() override;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    // Grows with every element added or removed, so a structure kept beside the list can
    // tell whether it still describes it.
    std::uint64_t GetChangeCount() const { return m_nChanges; }

    CObject*& GetHead();
    CObject* GetHead() const;
    CObject*& GetTail();
    CObject* GetTail() const;

    POSITION AddHead(CObject* newElement);
    POSITION AddTail(CObject* newElement);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAt(POSITION position);
    void RemoveAll();

    POSITION GetHeadPosition() const { return reinterpret_cast<POSITION>(m_pNodeHead); }
    POSITION GetTailPosition() const { return reinterpret_cast<POSITION>(m_pNodeTail); }
    // Returns the element at rPosition and moves rPosition to the next (previous) one.
    CObject*& GetNext(POSITION& rPosition);
    CObject* GetNext(POSITION& rPosition) const;
    CObject*& GetPrev(POSITION& rPosition);
    CObject* GetPrev(POSITION& rPosition) const;
    CObject*& GetAt(POSITION position);
    CObject* GetAt(POSITION position) const;

    // The first position after startAfter (from the head when null) that holds exactly
    // this pointer; null when there is none.
    POSITION Find(const CObject* searchValue, POSITION startAfter = nullptr) const;

    // Storing: the count, then every element head to tail. Loading: the count, then
    // one object per element appended at the tail, so the order is restored.
    void Serialize(CArchive& ar) override;

private:
    struct CNode
    {
        CNode* pNext;
        CNode* pPrev;
        CObject* data;
    };
    struct CBlock
    {
        CBlock* pNext;
    };

    CNode* NewNode(CNode* pPrev, CNode* pNext);
    void FreeNode(CNode* pNode);
    static CNode* Node(POSITION p) { return reinterpret_cast<CNode*>(p); }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    std::uint64_t m_nChanges = 0;
    CNode* m_pNodeFree = nullptr;
    CBlock* m_pBlocks = nullptr;
    int m_nBlockSize;
    int m_nNextBlockSize; // nodes of the next block to allocate
    static constexpr int kMaxBlockNodes = 2048;
};
