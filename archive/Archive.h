#pragma once
#include "Object.h"
#include "Point.h"
#include "Rect.h"
#include "Types.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CFile;

// Stores objects to a file, or loads them from it, in the framework's persistent-object
// format: class tags with names on first use, numbered back-references, null references,
// and little-endian words. Failures are CArchiveException, CFileException or
// CMemoryException; nothing here catches them.
//
// Reading never trusts a count or length from the data for an allocation: callers can
// ask how many bytes remain (BytesRemaining) before they allocate.
class CArchive
{
public:
    enum Mode
    {
        store = 0,
        load = 1
    };

    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsStoring() const { return m_nMode == store; }
    BOOL IsLoading() const { return m_nMode == load; }
    CFile* GetFile() const { return m_pFile; }

    // Writes out what is buffered; the archive is unusable afterwards.
    void Close();
    void Flush();

    // Raw blocks: bytes as they lie in memory. At the end of the data Read returns fewer
    // bytes without failing, and the bytes not delivered keep their values.
    UINT Read(void* lpBuf, UINT nMax);
    void Write(const void* lpBuf, UINT nMax);

    // Archive words. Reading one past the end fails with endOfFile.
    CArchive& operator<<(DWORD dw);
    CArchive& operator<<(LONG l) { return *this << DWORD(l); }
    CArchive& operator<<(WORD w);
    CArchive& operator>>(DWORD& dw);
    CArchive& operator>>(LONG& l);
    CArchive& operator>>(WORD& w);
    WORD ReadWord();
    DWORD ReadDWord();

    // Points and rectangles as raw blocks (x, y; left, top, right, bottom).
    void WritePoint(const CPoint& pt);
    void ReadPoint(CPoint& pt);
    void WriteRect(const CRect& rc);
    void ReadRect(CRect& rc);

    // Element counts: a WORD, or 0xFFFF and a DWORD for larger ones.
    void WriteCount(DWORD dwCount);
    DWORD ReadCount();

    void WriteObject(const CObject* pOb);
    // Reads one object reference. With pClassRefRequested the stored class must be it or
    // derived from it. New objects are owned by the caller; a back-reference returns an
    // object read before in this archive (see SetAllowBackReferences).
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);

    // When FALSE, a reference back to an object already read is refused as badClass, so
    // that no object can end up owned twice. TRUE by default. Objects read while it is
    // FALSE are not remembered (a load of millions keeps no table of them), so a later
    // reference to one is a bad index even once references are allowed again.
    void SetAllowBackReferences(BOOL allow) { m_bAllowBackRefs = allow; }

    // Bytes still to be read: what is buffered and what the file holds after it.
    std::uint64_t BytesRemaining() const;

    // The stored schema of the class of the object being loaded (low 16 bits).
    UINT GetObjectSchema() const { return m_nObjectSchema; }

    // What the records of one class keep for the length of this archive (the pictures a
    // load has decoded so far, say), under a key of that class's choosing: made with T's
    // default constructor on first use, destroyed with the archive.
    template <class T> T& GetClassState(const void* key)
    {
        for (const auto& [k, state] : m_classStates) {
            if (k == key) {
                return *static_cast<T*>(state.get());
            }
        }
        auto state = std::make_shared<T>();
        T& ref = *state;
        m_classStates.emplace_back(key, std::move(state));
        return ref;
    }

private:
    void FillBuffer(UINT nNeeded);
    void ReadExact(void* lpBuf, UINT n);
    void ThrowArchive(int cause) const;

    CFile* m_pFile;
    UINT m_nMode;
    std::vector<BYTE> m_buffer;
    size_t m_nBufPos = 0; // next byte to read or write in m_buffer
    size_t m_nBufEnd = 0; // loading: end of the valid bytes in m_buffer
    BOOL m_bClosed = FALSE;
    BOOL m_bAllowBackRefs = TRUE;
    // Loading: the file's length and how far it has been read, once first asked.
    mutable BOOL m_bFileSpanKnown = FALSE;
    mutable std::uint64_t m_nFileEnd = 0;
    mutable std::uint64_t m_nFilePos = 0;
    UINT m_nObjectSchema = 0;

    // Storing: the number of an object written before, 0 when none; then slot is where
    // it is to be entered.
    DWORD FindStoredObject(const CObject* pOb, size_t& slot);
    // The next number, for a class or object written for the first time.
    DWORD TakeNewNumber();
    // Gives up the stamps at the end of a storing archive.
    void ReleaseStamps();

    // Numbering shared by classes and objects, from 1 (0 is null).
    DWORD m_nMapCount = 1;
    std::vector<std::pair<const CRuntimeClass*, DWORD>> m_storedClasses;
    // Storing: the archive writes each object's number into the object itself, as
    // m_nStampBase + number, so numbering costs no lookup and no memory of its own. Only
    // one archive at a time stamps (s_bStamping); one stored while another is open
    // (nested or on another thread) numbers its objects in an open-addressed table of a
    // power-of-two size, kept at most half full, instead.
    BOOL m_bStamping = FALSE;
    std::uint64_t m_nStampBase = 0;
    static std::atomic<bool> s_bStamping;
    static std::uint64_t s_nNextStampBase; // read and written only while s_bStamping is held
    struct StoreSlot
    {
        const CObject* pOb;
        DWORD number;
    };
    std::vector<StoreSlot> m_storeSlots;
    size_t m_nStored = 0;
    // Loading: the classes read, by number in increasing order (a file names a few, or
    // repeats their descriptions; searched by halving either way), and the objects that
    // may be referred back to, indexed by number (null for classes and objects not kept).
    std::vector<std::pair<DWORD, const CRuntimeClass*>> m_loadClasses;
    std::vector<CObject*> m_loadObjects;
    const CRuntimeClass* LoadedClass(DWORD number);
    // The classes last looked up, by number modulo its size: a drawing's objects take
    // turns among a few classes.
    std::array<std::pair<DWORD, const CRuntimeClass*>, 16> m_recentClasses{};
    std::vector<std::pair<const void*, std::shared_ptr<void>>> m_classStates;
};
