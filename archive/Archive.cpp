/*
 * Stores object graphs to a CFile and loads them back, passing little-endian words through one
 * buffer. Classes and objects draw numbers from a single counter, and the loader repeats the
 * writer's sequence, so the numbers of new entries never appear in the file. Serialize handles an
 * object's own contents and may call WriteObject or ReadObject again, so both must be ready for
 * nested calls. While storing, repeated objects are recognized by a stamp inside the object or, if
 * another archive holds the right to stamp, through a hash table.
 */
#include "Archive.h"

#include "ArchiveException.h"
#include "Exception.h"
#include "File.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {
// The first word of a reference decides its form. 0 is null, 1 to 0x7FFE is the number of an
// earlier object, 0x8000 ORed with a number is an earlier class followed by a new object, and
// 0xFFFF is a new class description followed by a new object. 0x7FFF says that the number follows
// as a DWORD, whose top bit marks a class.
constexpr WORD wNullTag = 0x0000;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr DWORD dwBigClassTag = 0x80000000;
constexpr WORD wBigObjectTag = 0x7FFF;
// Numbers stop below this, so bit 31 stays free to mark a class in the DWORD form.
constexpr DWORD nMaxMapCount = 0x3FFFFFFE;
// Class names stored in an archive are shorter than this.
constexpr UINT nMaxClassNameLength = 64;

// Lowest byte first, whatever the machine's own order: 0x1234 with n = 2 gives 34 12. n may be at
// most 4, the width of a DWORD.
void PutLE(BYTE* p, DWORD v, int n)
{
    for (int i = 0; i < n; ++i) {
        p[i] = BYTE(v >> (8 * i));
    }
}
DWORD GetLE(const BYTE* p, int n)
{
    DWORD v = 0;
    for (int i = 0; i < n; ++i) {
        v |= DWORD(p[i]) << (8 * i);
    }
    return v;
}
} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void*)
    : m_pFile(pFile), m_nMode(nMode & load ? load : store)
{
    // ReadExact needs its whole request in the buffer at once, and the longest here is a class
    // name of 63 bytes. The floor of 128 covers that and also replaces zero or negative sizes.
    m_buffer.resize(size_t(std::max(nBufSize, 128)));
    if (IsStoring()) {
        bool expected = false;
        // The acquire pairs with the release in ReleaseStamps, so the base left by the previous
        // holder is visible here. An archive that loses this exchange uses the table for its whole
        // life, even if the flag is freed later.
        if (s_bStamping.compare_exchange_strong(expected, true, std::memory_order_acquire)) {
            m_bStamping = TRUE;
            m_nStampBase = s_nNextStampBase;
        }
    }
}

std::atomic<bool> CArchive::s_bStamping{false};
std::uint64_t CArchive::s_nNextStampBase = 0;

// Called by Close and again by the destructor; m_bStamping makes the second call do nothing. The
// base is set before the flag is released, because the next holder may read it at once. With base
// 100 and a count of 4, numbers 1 to 3 were used, stamps reach at most 103, and the next base is
// 104.
void CArchive::ReleaseStamps()
{
    if (m_bStamping) {
        // The next archive's stamps begin above every number this one gave out, so an
        // object stamped here is new to it.
        s_nNextStampBase = m_nStampBase + m_nMapCount;
        m_bStamping = FALSE;
        s_bStamping.store(false, std::memory_order_release);
    }
}

CArchive::~CArchive()
{
    // A storing archive that was not closed writes out what it holds, but an error here
    // cannot be reported; callers close explicitly.
    if (!m_bClosed && IsStoring()) {
        try {
            Flush();
        } catch (...) {
        }
    }
    ReleaseStamps();
}

void CArchive::ThrowArchive(int cause) const
{
    throw CArchiveException(cause, m_pFile ? m_pFile->GetFilePath() : std::string());
}

void CArchive::Close()
{
    if (!m_bClosed) {
        // Marked before the flush, so that if the flush throws, the destructor does not try again.
        // The CFile itself stays open.
        m_bClosed = TRUE;
        if (IsStoring()) {
            ReleaseStamps();
            Flush();
        }
    }
}

void CArchive::Flush()
{
    if (IsStoring() && m_nBufPos > 0) {
        size_t n = m_nBufPos;
        // Reset before the write: if it throws, a later Flush does not send the same bytes again.
        m_nBufPos = 0;
        m_pFile->Write(m_buffer.data(), UINT(n));
    }
}

void CArchive::Write(const void* lpBuf, UINT nMax)
{
    if (!IsStoring()) {
        ThrowArchive(CArchiveException::readOnly);
    }
    const BYTE* p = static_cast<const BYTE*>(lpBuf);
    // Large blocks pass through in pieces: 300 bytes into an empty 128-byte buffer cause two
    // flushes and leave 44 bytes waiting.
    while (nMax > 0) {
        if (m_nBufPos == m_buffer.size()) {
            Flush();
        }
        size_t n = std::min<size_t>(nMax, m_buffer.size() - m_nBufPos);
        std::memcpy(m_buffer.data() + m_nBufPos, p, n);
        m_nBufPos += n;
        p += n;
        nMax -= UINT(n);
    }
}

void CArchive::FillBuffer(UINT nNeeded)
{
    // Keep what is left, then read until nNeeded bytes are there or the file ends.
    size_t left = m_nBufEnd - m_nBufPos;
    // The leftover bytes may overlap their new place, hence memmove. Starting at the front leaves
    // the most room: 3 bytes kept in a 4096-byte buffer let the read ask for 4093.
    if (left > 0 && m_nBufPos > 0) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_nBufPos, left);
    }
    m_nBufPos = 0;
    m_nBufEnd = left;
    while (m_nBufEnd < nNeeded) {
        UINT n = m_pFile->Read(m_buffer.data() + m_nBufEnd, UINT(m_buffer.size() - m_nBufEnd));
        if (n == 0) {
            break;
        }
        m_nBufEnd += n;
        m_nFilePos += n;
    }
}

UINT CArchive::Read(void* lpBuf, UINT nMax)
{
    if (!IsLoading()) {
        ThrowArchive(CArchiveException::writeOnly);
    }
    BYTE* p = static_cast<BYTE*>(lpBuf);
    UINT nRead = 0;
    while (nRead < nMax) {
        if (m_nBufPos == m_nBufEnd && nMax - nRead >= m_buffer.size()) {
            // A block as large as the buffer goes straight where it is wanted.
            const UINT n = m_pFile->Read(p + nRead, nMax - nRead);
            if (n == 0) {
                break;
            }
            // These bytes bypass FillBuffer, so they are counted here for BytesRemaining.
            m_nFilePos += n;
            nRead += n;
            continue;
        }
        if (m_nBufPos == m_nBufEnd) {
            FillBuffer(1);
            // FillBuffer was called with nothing left over, so an end of 0 means the file gave no
            // more.
            if (m_nBufEnd == 0) {
                break;
            }
        }
        size_t n = std::min<size_t>(nMax - nRead, m_nBufEnd - m_nBufPos);
        std::memcpy(p + nRead, m_buffer.data() + m_nBufPos, n);
        m_nBufPos += n;
        nRead += UINT(n);
    }
    return nRead;
}

// Delivers all n bytes or throws. On failure lpBuf is untouched and the bytes already buffered are
// not consumed.
void CArchive::ReadExact(void* lpBuf, UINT n)
{
    if (!IsLoading()) {
        ThrowArchive(CArchiveException::writeOnly);
    }
    if (m_nBufEnd - m_nBufPos < n) {
        FillBuffer(n);
        if (m_nBufEnd - m_nBufPos < n) {
            ThrowArchive(CArchiveException::endOfFile);
        }
    }
    std::memcpy(lpBuf, m_buffer.data() + m_nBufPos, n);
    m_nBufPos += n;
}

std::uint64_t CArchive::BytesRemaining() const
{
    // A storing archive has nothing to read; its buffer position counts bytes to write.
    if (!IsLoading()) {
        return 0;
    }
    // Asked of the file once: after that every byte the file gives passes through
    // FillBuffer, which keeps count, and a file is not changed while it is being read.
    // A load of many pictures asks for every one of them.
    if (!m_bFileSpanKnown) {
        m_nFileEnd = m_pFile->GetLength();
        // The file's position already includes what sits unread in m_buffer, and it replaces
        // whatever was counted before this first call.
        m_nFilePos = m_pFile->GetPosition();
        m_bFileSpanKnown = TRUE;
    }
    // Guards the unsigned subtraction against wrapping when the reported length is below the
    // position. With length 1000, position 800 and 50 bytes unread in the buffer, the result is
    // 250.
    const std::uint64_t inFile = m_nFileEnd > m_nFilePos ? m_nFileEnd - m_nFilePos : 0;
    return (m_nBufEnd - m_nBufPos) + inFile;
}

CArchive& CArchive::operator<<(DWORD dw)
{
    BYTE b[4];
    PutLE(b, dw, 4);
    Write(b, 4);
    return *this;
}

CArchive& CArchive::operator<<(WORD w)
{
    BYTE b[2];
    PutLE(b, w, 2);
    Write(b, 2);
    return *this;
}

DWORD CArchive::ReadDWord()
{
    BYTE b[4];
    ReadExact(b, 4);
    return GetLE(b, 4);
}

WORD CArchive::ReadWord()
{
    BYTE b[2];
    ReadExact(b, 2);
    return WORD(GetLE(b, 2));
}

CArchive& CArchive::operator>>(DWORD& dw)
{
    dw = ReadDWord();
    return *this;
}

CArchive& CArchive::operator>>(LONG& l)
{
    l = LONG(ReadDWord());
    return *this;
}

CArchive& CArchive::operator>>(WORD& w)
{
    w = ReadWord();
    return *this;
}

void CArchive::WritePoint(const CPoint& pt)
{
    BYTE b[8];
    PutLE(b, DWORD(pt.x), 4);
    PutLE(b + 4, DWORD(pt.y), 4);
    Write(b, 8);
}

void CArchive::ReadPoint(CPoint& pt)
{
    // Straight from the buffer when it holds the whole point, as it nearly always does.
    if (IsLoading() && m_nBufEnd - m_nBufPos >= 8) {
        const BYTE* p = m_buffer.data() + m_nBufPos;
        pt.x = LONG(GetLE(p, 4));
        pt.y = LONG(GetLE(p + 4, 4));
        m_nBufPos += 8;
        return;
    }
    // A short read keeps the coordinates' bytes that were not delivered.
    BYTE b[8];
    PutLE(b, DWORD(pt.x), 4);
    PutLE(b + 4, DWORD(pt.y), 4);
    Read(b, 8);
    pt.x = LONG(GetLE(b, 4));
    pt.y = LONG(GetLE(b + 4, 4));
}

void CArchive::WriteRect(const CRect& rc)
{
    BYTE b[16];
    PutLE(b, DWORD(rc.left), 4);
    PutLE(b + 4, DWORD(rc.top), 4);
    PutLE(b + 8, DWORD(rc.right), 4);
    PutLE(b + 12, DWORD(rc.bottom), 4);
    Write(b, 16);
}

void CArchive::ReadRect(CRect& rc)
{
    if (IsLoading() && m_nBufEnd - m_nBufPos >= 16) {
        const BYTE* p = m_buffer.data() + m_nBufPos;
        rc.left = LONG(GetLE(p, 4));
        rc.top = LONG(GetLE(p + 4, 4));
        rc.right = LONG(GetLE(p + 8, 4));
        rc.bottom = LONG(GetLE(p + 12, 4));
        m_nBufPos += 16;
        return;
    }
    // Slow path as in ReadPoint. If only 10 bytes remain, left and top are replaced, right gets
    // its two low bytes, and the rest keeps its old value.
    BYTE b[16];
    PutLE(b, DWORD(rc.left), 4);
    PutLE(b + 4, DWORD(rc.top), 4);
    PutLE(b + 8, DWORD(rc.right), 4);
    PutLE(b + 12, DWORD(rc.bottom), 4);
    Read(b, 16);
    rc.left = LONG(GetLE(b, 4));
    rc.top = LONG(GetLE(b + 4, 4));
    rc.right = LONG(GetLE(b + 8, 4));
    rc.bottom = LONG(GetLE(b + 12, 4));
}

void CArchive::WriteCount(DWORD dwCount)
{
    // 65535 must take the long form because its WORD is the marker: 65534 is written as FE FF,
    // 65535 as FF FF FF FF 00 00.
    if (dwCount < 0xFFFF) {
        *this << WORD(dwCount);
    } else {
        *this << WORD(0xFFFF);
        *this << dwCount;
    }
}

DWORD CArchive::ReadCount()
{
    WORD w = ReadWord();
    if (w != 0xFFFF) {
        return w;
    }
    return ReadDWord();
}

namespace {
size_t SlotOf(const CObject* pOb, size_t mask)
{
    // Objects lie at addresses that differ mostly in their middle bits; mixing spreads
    // them over the table.
    std::uint64_t h = std::uint64_t(reinterpret_cast<std::uintptr_t>(pOb));
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return size_t(h) & mask;
}
} // namespace

DWORD CArchive::FindStoredObject(const CObject* pOb, size_t& slot)
{
    if (m_bStamping) {
        const std::uint64_t stamp = pOb->m_nStoreStamp;
        // Stamps left by earlier archives lie below the base and count as not found. With base 100
        // and a count of 4, stamp 102 gives number 2 and stamp 90 gives 0. slot is not set on this
        // path.
        return stamp > m_nStampBase && stamp - m_nStampBase < m_nMapCount
                   ? DWORD(stamp - m_nStampBase)
                   : 0;
    }
    // Grows before the search and allows for one more entry, so the slot handed back stays valid
    // and probing always meets an empty slot. The table starts at 64; with 32 objects stored, (32
    // + 1) * 2 = 66 exceeds it and it doubles to 128.
    if ((m_nStored + 1) * 2 > m_storeSlots.size()) {
        std::vector<StoreSlot> old(std::max<size_t>(64, m_storeSlots.size() * 2),
                                   StoreSlot{nullptr, 0});
        old.swap(m_storeSlots);
        const size_t mask = m_storeSlots.size() - 1;
        for (const StoreSlot& entry : old) {
            if (entry.pOb != nullptr) {
                size_t i = SlotOf(entry.pOb, mask);
                while (m_storeSlots[i].pOb != nullptr) {
                    i = (i + 1) & mask;
                }
                m_storeSlots[i] = entry;
            }
        }
    }
    const size_t mask = m_storeSlots.size() - 1;
    // Entries are never removed, so the first empty slot proves that the object is absent.
    for (size_t i = SlotOf(pOb, mask);; i = (i + 1) & mask) {
        const StoreSlot& entry = m_storeSlots[i];
        if (entry.pOb == pOb) {
            return entry.number;
        }
        if (entry.pOb == nullptr) {
            slot = i;
            return 0;
        }
    }
}

DWORD CArchive::TakeNewNumber()
{
    if (m_nMapCount >= nMaxMapCount) {
        ThrowArchive(CArchiveException::badIndex);
    }
    return m_nMapCount++;
}

void CArchive::WriteObject(const CObject* pOb)
{
    if (!IsStoring()) {
        ThrowArchive(CArchiveException::readOnly);
    }
    if (pOb == nullptr) {
        *this << wNullTag;
        return;
    }
    size_t slot = 0;
    if (DWORD n = FindStoredObject(pOb, slot); n != 0) {
        if (n < wBigObjectTag) {
            *this << WORD(n);
        } else {
            *this << wBigObjectTag;
            *this << n;
        }
        return;
    }

    const CRuntimeClass* pClass = pOb->GetRuntimeClass();
    DWORD c = 0;
    for (const auto& [pStored, number] : m_storedClasses) {
        if (pStored == pClass) {
            c = number;
            break;
        }
    }
    if (c != 0) {
        // c is at most 0x7FFE here, so with the class bit added the word cannot exceed 0xFFFE and
        // be mistaken for wNewClassTag.
        if (c < wBigObjectTag) {
            *this << WORD(wClassTag | c);
        } else {
            *this << wBigObjectTag;
            *this << DWORD(dwBigClassTag | c);
        }
    } else {
        UINT len = UINT(std::strlen(pClass->m_lpszClassName));
        *this << wNewClassTag;
        *this << pClass->StoredSchema();
        *this << WORD(len);
        Write(pClass->m_lpszClassName, len);
        // The class takes its number before the object, as in ReadObject. The first object written
        // makes its class 1 and itself 2; another object of that class is then written as 0x8001
        // and becomes 3, while a repeat of the first is just 0x0002.
        m_storedClasses.emplace_back(pClass, TakeNewNumber());
    }
    // Recorded before Serialize, so an object reached again through a cycle becomes a reference
    // instead of recursing without end. Nested writes can also grow the table, which would make
    // slot stale.
    const DWORD number = TakeNewNumber();
    if (m_bStamping) {
        pOb->m_nStoreStamp = m_nStampBase + number;
    } else {
        // Nothing was entered in the table since the search, so the slot is still free.
        m_storeSlots[slot] = StoreSlot{pOb, number};
        ++m_nStored;
    }
    const_cast<CObject*>(pOb)->Serialize(*this);
}

const CRuntimeClass* CArchive::LoadedClass(DWORD number)
{
    // Number 0 is never a class, so an empty slot never matches.
    auto& recent = m_recentClasses[number % m_recentClasses.size()];
    if (recent.first == number && number != 0) {
        return recent.second;
    }
    const auto it = std::lower_bound(m_loadClasses.begin(), m_loadClasses.end(), number,
                                     [](const std::pair<DWORD, const CRuntimeClass*>& entry,
                                        DWORD n) { return entry.first < n; });
    if (it == m_loadClasses.end() || it->first != number) {
        return nullptr;
    }
    recent = *it;
    return it->second;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested)
{
    if (!IsLoading()) {
        ThrowArchive(CArchiveException::writeOnly);
    }
    WORD wTag = ReadWord();
    DWORD obTag;
    if (wTag == wBigObjectTag) {
        obTag = ReadDWord();
    } else {
        // Moves the class bit from 15 to 31 so that both forms are tested alike: 0x8001 becomes
        // 0x80000001 and 0x0002 stays 2. 0xFFFF becomes 0x80007FFF and so reaches the class
        // branch, which checks wTag first.
        obTag = (DWORD(wTag & wClassTag) << 16) | (wTag & ~wClassTag & 0xFFFF);
    }

    if ((obTag & dwBigClassTag) == 0) {
        if (obTag == 0) {
            return nullptr;
        }
        // A number not given out yet, or one that names a class, is a bad index.
        if (obTag >= m_nMapCount || LoadedClass(obTag) != nullptr) {
            ThrowArchive(CArchiveException::badIndex);
        }
        if (!m_bAllowBackRefs) {
            ThrowArchive(CArchiveException::badClass);
        }
        CObject* pOb = obTag < m_loadObjects.size() ? m_loadObjects[obTag] : nullptr;
        if (pOb == nullptr) {
            ThrowArchive(CArchiveException::badIndex); // not kept, or destroyed by a failure
        }
        if (pClassRefRequested != nullptr && !pOb->IsKindOf(pClassRefRequested)) {
            ThrowArchive(CArchiveException::badClass);
        }
        return pOb;
    }

    const CRuntimeClass* pClass = nullptr;
    UINT nSchema = 0;
    if (wTag == wNewClassTag) {
        nSchema = ReadWord();
        WORD nLen = ReadWord();
        if (nLen >= nMaxClassNameLength) {
            ThrowArchive(CArchiveException::badClass);
        }
        char name[nMaxClassNameLength];
        ReadExact(name, nLen);
        // name has no terminating null, so the length must go with it.
        pClass = CRuntimeClass::FromName(name, nLen);
        if (pClass == nullptr) {
            ThrowArchive(CArchiveException::badClass);
        }
        if (!pClass->IsVersionable() && nSchema != pClass->StoredSchema()) {
            ThrowArchive(CArchiveException::badSchema);
        }
        // Numbers only increase, so appending keeps the list sorted for the binary search in
        // LoadedClass.
        m_loadClasses.emplace_back(TakeNewNumber(), pClass);
    } else {
        pClass = LoadedClass(obTag & ~dwBigClassTag);
        if (pClass == nullptr) {
            ThrowArchive(CArchiveException::badIndex);
        }
        nSchema = pClass->StoredSchema();
    }

    if (pClassRefRequested != nullptr && !pClass->IsDerivedFrom(pClassRefRequested)) {
        ThrowArchive(CArchiveException::badClass);
    }

    std::unique_ptr<CObject> pOb;
    try {
        pOb.reset(pClass->CreateObject());
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    if (!pOb) {
        ThrowArchive(CArchiveException::badClass);
    }
    // Numbered and entered before Serialize, so that what it reads may refer back to this object.
    // The number is taken even when the object is not kept, or all later numbers would differ from
    // the writer's.
    const DWORD number = TakeNewNumber();
    // Only an archive that may be referred back to keeps its objects.
    const bool bKept = m_bAllowBackRefs;
    if (bKept) {
        try {
            m_loadObjects.resize(size_t(number) + 1, nullptr);
        } catch (const std::bad_alloc&) {
            throw CMemoryException();
        }
        m_loadObjects[number] = pOb.get();
    }

    // Nested ReadObject calls set their own schema; restoring it lets the outer object still ask
    // for its own afterwards.
    UINT nSavedSchema = m_nObjectSchema;
    m_nObjectSchema = nSchema;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The object is destroyed here; nothing may refer back to it any more.
        if (bKept) {
            m_loadObjects[number] = nullptr;
        }
        m_nObjectSchema = nSavedSchema;
        throw;
    }
    m_nObjectSchema = nSavedSchema;
    // The caller owns the object from here. m_loadObjects holds a plain pointer, so a kept object
    // must stay alive as long as back-references to it may be read.
    return pOb.release();
}
