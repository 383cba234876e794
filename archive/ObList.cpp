/*
 * Links elements through nodes that NewNode takes from a free chain and FreeNode puts back. When
 * the chain is empty, NewNode allocates another block; blocks are released only together, in
 * RemoveAll, which FreeNode also calls when the last element goes. A POSITION is the address of a
 * node, so it stays good while other elements come and go but is dead once its own element is
 * removed.
 */
#include "ObList.h"

#include "Archive.h"
#include "ArchiveException.h"

#include <algorithm>
#include <cstdlib>
#include <new>

IMPLEMENT_DYNAMIC(CObList, CObject)

CObList::CObList(int nBlockSize)
    : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10), m_nNextBlockSize(m_nBlockSize)
{
}

CObList::~CObList()
{
    RemoveAll();
}

CObList::CNode* CObList::NewNode(CNode* pPrev, CNode* pNext)
{
    if (m_pNodeFree == nullptr) {
        // One block holds a header and its nodes; free nodes are chained.
        const int nNodes = m_nNextBlockSize;
        void* raw = std::malloc(sizeof(CBlock) + sizeof(CNode) * size_t(nNodes));
        if (raw == nullptr) {
            throw std::bad_alloc();
        }
        // With a first block of 10 nodes the sizes run 10, 20, 40 and so on to 1280, then 2048, as
        // 2560 is capped. A first block of 2048 or more keeps its size.
        if (nNodes < kMaxBlockNodes) {
            m_nNextBlockSize = std::min(nNodes * 2, kMaxBlockNodes);
        }
        CBlock* pBlock = static_cast<CBlock*>(raw);
        pBlock->pNext = m_pBlocks;
        m_pBlocks = pBlock;
        CNode* nodes = reinterpret_cast<CNode*>(pBlock + 1);
        // Chained from the last node back, so that a new block's nodes are handed out in address
        // order.
        for (int i = nNodes - 1; i >= 0; --i) {
            nodes[i].pNext = m_pNodeFree;
            m_pNodeFree = &nodes[i];
        }
    }
    CNode* pNode = m_pNodeFree;
    m_pNodeFree = m_pNodeFree->pNext;
    // Only the new node's own links are set; AddHead and AddTail still have to link its neighbour
    // and the list's ends to it.
    pNode->pPrev = pPrev;
    pNode->pNext = pNext;
    pNode->data = nullptr;
    ++m_nCount;
    ++m_nChanges;
    return pNode;
}

void CObList::FreeNode(CNode* pNode)
{
    pNode->pNext = m_pNodeFree;
    m_pNodeFree = pNode;
    --m_nCount;
    ++m_nChanges;
    // This frees the block that pNode lies in, so callers must not touch the node afterwards.
    if (m_nCount == 0) {
        RemoveAll();
    }
}

CObject*& CObList::GetHead()
{
    return m_pNodeHead->data;
}
CObject* CObList::GetHead() const
{
    return m_pNodeHead->data;
}
CObject*& CObList::GetTail()
{
    return m_pNodeTail->data;
}
CObject* CObList::GetTail() const
{
    return m_pNodeTail->data;
}

POSITION CObList::AddHead(CObject* newElement)
{
    CNode* pNode = NewNode(nullptr, m_pNodeHead);
    pNode->data = newElement;
    if (m_pNodeHead != nullptr) {
        m_pNodeHead->pPrev = pNode;
    } else {
        m_pNodeTail = pNode;
    }
    m_pNodeHead = pNode;
    return reinterpret_cast<POSITION>(pNode);
}

POSITION CObList::AddTail(CObject* newElement)
{
    CNode* pNode = NewNode(m_pNodeTail, nullptr);
    pNode->data = newElement;
    if (m_pNodeTail != nullptr) {
        m_pNodeTail->pNext = pNode;
    } else {
        m_pNodeHead = pNode;
    }
    m_pNodeTail = pNode;
    return reinterpret_cast<POSITION>(pNode);
}

CObject* CObList::RemoveHead()
{
    // Taken before RemoveAt, which recycles or frees the node. The list must not be empty.
    CObject* p = m_pNodeHead->data;
    RemoveAt(GetHeadPosition());
    return p;
}

CObject* CObList::RemoveTail()
{
    CObject* p = m_pNodeTail->data;
    RemoveAt(GetTailPosition());
    return p;
}

void CObList::RemoveAt(POSITION position)
{
    CNode* pOld = Node(position);
    // For a sole element both tests hold, and head and tail become null.
    if (pOld == m_pNodeHead) {
        m_pNodeHead = pOld->pNext;
    } else {
        pOld->pPrev->pNext = pOld->pNext;
    }
    if (pOld == m_pNodeTail) {
        m_pNodeTail = pOld->pPrev;
    } else {
        pOld->pNext->pPrev = pOld->pPrev;
    }
    FreeNode(pOld);
}

void CObList::RemoveAll()
{
    m_nCount = 0;
    // Counts as a change even on an empty list, so removing the last element adds two.
    ++m_nChanges;
    m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
    m_nNextBlockSize = m_nBlockSize;
    while (m_pBlocks != nullptr) {
        CBlock* pNext = m_pBlocks->pNext;
        std::free(m_pBlocks);
        m_pBlocks = pNext;
    }
}

CObject*& CObList::GetNext(POSITION& rPosition)
{
    CNode* pNode = Node(rPosition);
    // Moved on before the element is returned, so a loop may remove that element through a saved
    // copy of the old position.
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
}

CObject* CObList::GetNext(POSITION& rPosition) const
{
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pNext);
    return pNode->data;
}

CObject*& CObList::GetPrev(POSITION& rPosition)
{
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pPrev);
    return pNode->data;
}

CObject* CObList::GetPrev(POSITION& rPosition) const
{
    CNode* pNode = Node(rPosition);
    rPosition = reinterpret_cast<POSITION>(pNode->pPrev);
    return pNode->data;
}

CObject*& CObList::GetAt(POSITION position)
{
    return Node(position)->data;
}
CObject* CObList::GetAt(POSITION position) const
{
    return Node(position)->data;
}

POSITION CObList::Find(const CObject* searchValue, POSITION startAfter) const
{
    // Passing the last find back in resumes behind it, so repeated calls reach each duplicate in
    // turn.
    CNode* pNode = startAfter == nullptr ? m_pNodeHead : Node(startAfter)->pNext;
    for (; pNode != nullptr; pNode = pNode->pNext) {
        if (pNode->data == searchValue) {
            return reinterpret_cast<POSITION>(pNode);
        }
    }
    return nullptr;
}

void CObList::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteCount(DWORD(m_nCount));
        for (CNode* pNode = m_pNodeHead; pNode != nullptr; pNode = pNode->pNext) {
            ar.WriteObject(pNode->data);
        }
    } else {
        // The count is not trusted for any allocation: every element must be read from
        // the data, so a huge count in a short file ends at its end.
        DWORD nNewCount = ar.ReadCount();
        // Loaded elements go after those already in the list, which is not emptied first. If
        // ReadObject throws, the ones appended so far stay.
        while (nNewCount-- > 0) {
            CObject* newData = ar.ReadObject(nullptr);
            AddTail(newData);
        }
    }
}
