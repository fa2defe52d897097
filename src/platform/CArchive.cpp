// The framework's binary archive (format in CArchive.h).
#include "platform/CArchive.h"

#include "platform/CException.h"
#include "platform/CFile.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

namespace {

constexpr WORD wNullTag = 0;
constexpr WORD wNewClassTag = 0xFFFF;
constexpr WORD wClassTag = 0x8000;
constexpr WORD wBigObjectTag = 0x7FFF;
constexpr DWORD dwBigClassTag = 0x80000000;
// Indexes must leave the top bit of a DWORD tag free for the class flag.
constexpr DWORD nMaxMapCount = 0x7FFFFFFF;
// Reads of a long string go in steps of this size, so memory follows what the file really holds.
constexpr ULONGLONG nStringChunk = 64 * 1024;

} // namespace

CArchive::CArchive(CFile* pFile, UINT nMode, int nBufSize, void* lpBuf) : m_pFile(pFile), m_nMode(nMode) {
    if (lpBuf && nBufSize > 0) {
        m_lpBufStart = static_cast<BYTE*>(lpBuf);
        m_nBufSize = static_cast<UINT>(nBufSize);
    } else {
        // With no caller buffer, or a size of zero or below, the archive owns a buffer of at least
        // 128 bytes: nBufSize 0 or -5 gives 128, while 4096 stays 4096.
        m_nBufSize = static_cast<UINT>(std::max(nBufSize, 128));
        m_ownBuffer = std::make_unique<BYTE[]>(m_nBufSize);
        m_lpBufStart = m_ownBuffer.get();
    }
    m_lpBufCur = m_lpBufStart;
    // Loading starts with nothing buffered (max equals start), so the first Read fills the buffer
    // from the file. Storing starts with the whole buffer free.
    m_lpBufMax = IsLoading() ? m_lpBufStart : m_lpBufStart + m_nBufSize;
    if (m_pFile)
        m_strFileName = m_pFile->GetFilePath();
    if (IsLoading())
        m_loadArray.push_back({EntryKind::none, nullptr, nullptr, 0});
}

CArchive::~CArchive() {
    // For a loading archive, Close seeks the file back over bytes read ahead but not consumed. For
    // a storing archive, it writes what is buffered.
    if (m_pFile && !(m_nMode & bNoFlushOnDelete)) {
        try {
            Close();
        } catch (...) {
            // A destructor cannot report; Close exists for callers that need to know.
        }
    }
}

void CArchive::Throw(int cause) const {
    AfxThrowArchiveException(cause, m_strFileName.c_str());
}

void CArchive::CheckLoading() const {
    if (!IsLoading())
        Throw(CArchiveException::writeOnly);
    // Close and Abort null m_pFile, so any read or write after them raises genericException.
    if (!m_pFile)
        Throw(CArchiveException::genericException);
}

void CArchive::CheckStoring() const {
    if (IsLoading())
        Throw(CArchiveException::readOnly);
    if (!m_pFile)
        Throw(CArchiveException::genericException);
}

UINT CArchive::GetObjectSchema() {
    UINT nSchema = m_nObjectSchema;
    m_nObjectSchema = static_cast<UINT>(-1);
    return nSchema;
}

// ---- bytes ----

void CArchive::FillBuffer() {
    // A short read leaves max below the buffer's end. A read of zero bytes leaves max at start,
    // which Read takes as the end of the data.
    UINT n = m_pFile->Read(m_lpBufStart, m_nBufSize);
    m_lpBufCur = m_lpBufStart;
    m_lpBufMax = m_lpBufStart + n;
}

void CArchive::FlushBuffer() {
    if (m_lpBufCur != m_lpBufStart)
        m_pFile->Write(m_lpBufStart, static_cast<UINT>(m_lpBufCur - m_lpBufStart));
    m_lpBufCur = m_lpBufStart;
}

UINT CArchive::Read(void* lpBuf, UINT nMax) {
    CheckLoading();
    auto* out = static_cast<BYTE*>(lpBuf);
    UINT done = 0;
    while (done < nMax) {
        UINT buffered = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (buffered == 0) {
            UINT rest = nMax - done;
            // With nothing buffered, a remainder at least as large as the buffer goes straight
            // from the file into the caller's memory without a copy. For example, 5000 bytes still
            // wanted with a 4096-byte buffer.
            if (rest >= m_nBufSize)
                return done + m_pFile->Read(out + done, rest);
            FillBuffer();
            // The file returned nothing, so the short count is returned. EnsureRead turns it into
            // endOfFile.
            if (m_lpBufMax == m_lpBufStart)
                break;
            continue;
        }
        UINT n = std::min(buffered, nMax - done);
        std::memcpy(out + done, m_lpBufCur, n);
        m_lpBufCur += n;
        done += n;
    }
    return done;
}

void CArchive::EnsureRead(void* lpBuf, UINT nCount) {
    if (Read(lpBuf, nCount) != nCount)
        Throw(CArchiveException::endOfFile);
}

void CArchive::Write(const void* lpBuf, UINT nMax) {
    CheckStoring();
    auto* in = static_cast<const BYTE*>(lpBuf);
    while (nMax > 0) {
        UINT space = static_cast<UINT>(m_lpBufMax - m_lpBufCur);
        if (space == 0) {
            FlushBuffer();
            // The buffer is filled first, then flushed. A remainder as large as the buffer is then
            // written directly. For example, with 4096 bytes and 100 used, writing 10000 copies
            // 3996, flushes, and writes 6004 directly. A smaller remainder loops back into the
            // emptied buffer.
            if (nMax >= m_nBufSize) {
                m_pFile->Write(in, nMax);
                return;
            }
            continue;
        }
        UINT n = std::min(space, nMax);
        std::memcpy(m_lpBufCur, in, n);
        m_lpBufCur += n;
        in += n;
        nMax -= n;
    }
}

void CArchive::Flush() {
    if (!m_pFile)
        return;
    if (IsLoading()) {
        // Bytes read ahead but not yet handed out are given back by seeking backwards. This keeps
        // the file's position equal to the archive's before the buffer is emptied.
        LONGLONG unread = m_lpBufMax - m_lpBufCur;
        if (unread > 0)
            m_pFile->Seek(-unread, CFile::current);
        m_lpBufCur = m_lpBufMax = m_lpBufStart;
    } else {
        FlushBuffer();
    }
}

void CArchive::Close() {
    Flush();
    // The file stays open, and whatever the caller does with it next starts where the archive
    // stopped.
    m_pFile = nullptr;
}

void CArchive::Abort() {
    // Buffered stores are dropped, since no flush happens and the destructor no longer sees a
    // file.
    m_pFile = nullptr;
}

ULONGLONG CArchive::GetBytesLeft() const {
    if (!IsLoading() || !m_pFile)
        return 0;
    ULONGLONG buffered = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    try {
        ULONGLONG length = m_pFile->GetLength();
        ULONGLONG position = m_pFile->GetPosition();
        // The buffered bytes were already taken from the file, so they add to what lies after its
        // position. A position past the end counts as nothing left.
        return buffered + (length > position ? length - position : 0);
    } catch (const CFileException&) {
        return ULLONG_MAX; // a pipe or device: its length is unknown
    }
}

// ---- numbers ----

template <class T> void CArchive::WriteNumber(T value) {
    using U = std::make_unsigned_t<T>;
    // Bytes go out lowest first, whatever the host's order: the short 0x1234 is written as 34 12,
    // the int -2 as FE FF FF FF.
    U bits = static_cast<U>(value);
    BYTE bytes[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = static_cast<BYTE>(bits >> (8 * i));
    Write(bytes, sizeof(T));
}

template <class T> T CArchive::ReadNumber() {
    using U = std::make_unsigned_t<T>;
    BYTE bytes[sizeof(T)];
    EnsureRead(bytes, sizeof(T));
    U bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<U>(static_cast<U>(bytes[i]) << (8 * i));
    return static_cast<T>(bits);
}

CArchive& CArchive::operator<<(bool b) {
    // Stored as the byte 1 or 0. Reading takes any non-zero byte as true.
    WriteNumber<BYTE>(b ? 1 : 0);
    return *this;
}
CArchive& CArchive::operator<<(char ch) {
    WriteNumber<BYTE>(static_cast<BYTE>(ch));
    return *this;
}
CArchive& CArchive::operator<<(signed char ch) {
    WriteNumber<BYTE>(static_cast<BYTE>(ch));
    return *this;
}
CArchive& CArchive::operator<<(unsigned char by) {
    WriteNumber(by);
    return *this;
}
CArchive& CArchive::operator<<(short w) {
    WriteNumber(w);
    return *this;
}
CArchive& CArchive::operator<<(unsigned short w) {
    WriteNumber(w);
    return *this;
}
CArchive& CArchive::operator<<(char16_t ch) {
    WriteNumber(static_cast<WORD>(ch));
    return *this;
}
CArchive& CArchive::operator<<(int l) {
    WriteNumber(l);
    return *this;
}
CArchive& CArchive::operator<<(unsigned int dw) {
    WriteNumber(dw);
    return *this;
}
CArchive& CArchive::operator<<(long ll) {
    // A long is written as 8 bytes whatever its size on the host. Reading takes 8 bytes and casts
    // them back to long.
    WriteNumber(static_cast<std::int64_t>(ll));
    return *this;
}
CArchive& CArchive::operator<<(unsigned long ull) {
    WriteNumber(static_cast<std::uint64_t>(ull));
    return *this;
}
CArchive& CArchive::operator<<(long long ll) {
    WriteNumber(static_cast<std::int64_t>(ll));
    return *this;
}
CArchive& CArchive::operator<<(unsigned long long ull) {
    WriteNumber(static_cast<std::uint64_t>(ull));
    return *this;
}
CArchive& CArchive::operator<<(float f) {
    // Floating values are written as their exact bit pattern through an integer of the same size,
    // so they read back unchanged, NaNs included.
    WriteNumber(std::bit_cast<std::uint32_t>(f));
    return *this;
}
CArchive& CArchive::operator<<(double d) {
    WriteNumber(std::bit_cast<std::uint64_t>(d));
    return *this;
}

CArchive& CArchive::operator>>(bool& b) {
    b = ReadNumber<BYTE>() != 0;
    return *this;
}
CArchive& CArchive::operator>>(char& ch) {
    ch = static_cast<char>(ReadNumber<BYTE>());
    return *this;
}
CArchive& CArchive::operator>>(signed char& ch) {
    ch = static_cast<signed char>(ReadNumber<BYTE>());
    return *this;
}
CArchive& CArchive::operator>>(unsigned char& by) {
    by = ReadNumber<BYTE>();
    return *this;
}
CArchive& CArchive::operator>>(short& w) {
    w = ReadNumber<short>();
    return *this;
}
CArchive& CArchive::operator>>(unsigned short& w) {
    w = ReadNumber<unsigned short>();
    return *this;
}
CArchive& CArchive::operator>>(char16_t& ch) {
    ch = static_cast<char16_t>(ReadNumber<WORD>());
    return *this;
}
CArchive& CArchive::operator>>(int& l) {
    l = ReadNumber<int>();
    return *this;
}
CArchive& CArchive::operator>>(unsigned int& dw) {
    dw = ReadNumber<unsigned int>();
    return *this;
}
CArchive& CArchive::operator>>(long& ll) {
    ll = static_cast<long>(ReadNumber<std::int64_t>());
    return *this;
}
CArchive& CArchive::operator>>(unsigned long& ull) {
    ull = static_cast<unsigned long>(ReadNumber<std::uint64_t>());
    return *this;
}
CArchive& CArchive::operator>>(long long& ll) {
    ll = ReadNumber<std::int64_t>();
    return *this;
}
CArchive& CArchive::operator>>(unsigned long long& ull) {
    ull = ReadNumber<std::uint64_t>();
    return *this;
}
CArchive& CArchive::operator>>(float& f) {
    f = std::bit_cast<float>(ReadNumber<std::uint32_t>());
    return *this;
}
CArchive& CArchive::operator>>(double& d) {
    d = std::bit_cast<double>(ReadNumber<std::uint64_t>());
    return *this;
}

CArchive& operator<<(CArchive& ar, const POINT& pt) {
    return ar << pt.x << pt.y;
}
CArchive& operator<<(CArchive& ar, const RECT& rc) {
    return ar << rc.left << rc.top << rc.right << rc.bottom;
}
CArchive& operator>>(CArchive& ar, POINT& pt) {
    return ar >> pt.x >> pt.y;
}
CArchive& operator>>(CArchive& ar, RECT& rc) {
    return ar >> rc.left >> rc.top >> rc.right >> rc.bottom;
}

// ---- strings and counts ----

CArchive& CArchive::operator<<(const CString& str) {
    // The shortest length form is chosen: 10 bytes give 0A; 255 give FF 00FF; 300 give FF then 2C
    // 01; 70000 give FF, FF FF, then a DWORD. 0xFFFE and 0xFFFF never appear as a WORD length,
    // because readers take them as the UTF-16 and DWORD marks.
    size_t length = str.size();
    if (length < 0xFF) {
        *this << static_cast<BYTE>(length);
    } else if (length < 0xFFFE) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(length);
    } else if (length <= 0xFFFFFFFFu) {
        *this << static_cast<BYTE>(0xFF) << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(length);
    } else {
        Throw(CArchiveException::genericException); // beyond what the format can state
    }
    // Only the bytes are written, without a terminator.
    Write(str.data(), static_cast<UINT>(length));
    return *this;
}

CArchive& CArchive::operator<<(const char* lpsz) {
    // A null pointer is stored as an empty string.
    return *this << CString(lpsz ? lpsz : "");
}

void CArchive::ReadStringBytes(CString& str, ULONGLONG nLength) {
    ULONGLONG buffered = static_cast<ULONGLONG>(m_lpBufMax - m_lpBufCur);
    // The buffer is checked first, so a short string already buffered never queries the file's
    // length. A longer claim must fit in everything left, or endOfFile is raised before any
    // allocation.
    if (nLength > buffered && nLength > GetBytesLeft())
        Throw(CArchiveException::endOfFile);
    CString text;
    while (text.size() < nLength) {
        size_t done = text.size();
        // The string grows in 64 KiB steps. When the length is unknown, a claim larger than the
        // data fails at EnsureRead after at most one step past what the file held.
        size_t step = static_cast<size_t>(std::min(nLength - done, nStringChunk));
        text.resize(done + step);
        EnsureRead(text.data() + done, static_cast<UINT>(step));
    }
    // str is assigned only after every byte has arrived, so a failed read leaves it unchanged.
    str = std::move(text);
}

CArchive& CArchive::operator>>(CString& str) {
    BYTE byLength = ReadNumber<BYTE>();
    if (byLength < 0xFF) {
        ReadStringBytes(str, byLength);
        return *this;
    }
    WORD wLength = ReadNumber<WORD>();
    if (wLength == 0xFFFE)
        Throw(CArchiveException::genericException); // a UTF-16 string: not in any of the suite's files
    if (wLength < 0xFFFE) {
        ReadStringBytes(str, wLength);
        return *this;
    }
    // A WORD of 0xFFFF means the real length follows as a DWORD.
    ReadStringBytes(str, ReadNumber<DWORD>());
    return *this;
}

void CArchive::WriteCount(DWORD_PTR dwCount) {
    // 0xFFFF is the escape, so a count of exactly 0xFFFF takes the long form: FF FF, then FF FF 00
    // 00.
    if (dwCount < 0xFFFF) {
        *this << static_cast<WORD>(dwCount);
    } else if (dwCount <= 0xFFFFFFFFu) {
        *this << static_cast<WORD>(0xFFFF) << static_cast<DWORD>(dwCount);
    } else {
        // Reached only where DWORD_PTR is wider than 32 bits.
        Throw(CArchiveException::genericException);
    }
}

DWORD_PTR CArchive::ReadCount() {
    DWORD_PTR dwCount = ReadNumber<WORD>();
    if (dwCount == 0xFFFF)
        dwCount = ReadNumber<DWORD>();
    // Every element of a counted list takes at least one byte.
    if (dwCount > GetBytesLeft())
        Throw(CArchiveException::endOfFile);
    return dwCount;
}

// ---- objects ----

DWORD CArchive::NextIndex() {
    // Every new class or object, stored or loaded, takes the next index. Storing and loading must
    // take indexes in the same order, or references resolve to the wrong entries.
    if (m_nMapCount >= nMaxMapCount)
        Throw(CArchiveException::badIndex);
    return m_nMapCount++;
}

void CArchive::WriteIndexTag(DWORD nIndex, bool bClass) {
    // Indexes below 0x7FFF share the WORD with the class flag: class 3 gives 0x8003, object 3
    // gives 0x0003. Larger indexes write 0x7FFF and a DWORD: class 40000 gives 0x80009C40.
    if (nIndex < wBigObjectTag)
        *this << static_cast<WORD>((bClass ? wClassTag : 0) | nIndex);
    else
        *this << wBigObjectTag << static_cast<DWORD>((bClass ? dwBigClassTag : 0) | nIndex);
}

void CArchive::MapObject(const CObject* pOb) {
    if (!pOb)
        return;
    if (IsStoring()) {
        // A pointer mapped twice keeps its first index and takes no second one.
        if (!m_storeMap.contains(pOb))
            m_storeMap[pOb] = NextIndex();
    } else {
        // Loading has no pointer to look up, so each call takes an index and appends an entry,
        // even for an object mapped before.
        NextIndex();
        m_loadArray.push_back({EntryKind::objectEntry, nullptr, const_cast<CObject*>(pOb), 0});
    }
}

void CArchive::ForgetObject(const CObject* pOb) {
    if (!pOb || IsStoring())
        return;
    // An object is mapped once; the one just read sits near the end.
    for (auto entry = m_loadArray.rbegin(); entry != m_loadArray.rend(); ++entry) {
        if (entry->kind == EntryKind::objectEntry && entry->pObject == pOb) {
            *entry = {EntryKind::lost, nullptr, nullptr, 0};
            return;
        }
    }
}

void CArchive::WriteClass(const CRuntimeClass* pClassRef) {
    if ((pClassRef->m_wSchema & ~VERSIONABLE_SCHEMA) == QRT_NOT_SERIAL_SCHEMA)
        Throw(CArchiveException::badClass); // only DECLARE_SERIAL classes can be stored
    // A class already written is referenced by its index with the class flag set.
    auto known = m_storeMap.find(pClassRef);
    if (known != m_storeMap.end()) {
        WriteIndexTag(known->second, true);
        return;
    }
    *this << wNewClassTag;
    pClassRef->Store(*this);
    // The class takes its index only after its description is written, just as ReadClass takes one
    // after Load.
    m_storeMap[pClassRef] = NextIndex();
}

void CArchive::WriteObject(const CObject* pOb) {
    CheckStoring();
    if (!pOb) {
        *this << wNullTag;
        return;
    }
    auto known = m_storeMap.find(pOb);
    if (known != m_storeMap.end()) {
        WriteIndexTag(known->second, false);
        return;
    }
    // The class is indexed before the object. The object is mapped before Serialize, so a
    // reference back to itself from within its own fields is written as an index rather than
    // recursing.
    WriteClass(pOb->GetRuntimeClass());
    m_storeMap[pOb] = NextIndex();
    const_cast<CObject*>(pOb)->Serialize(*this);
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema,
                                         DWORD* pObTag) {
    WORD wTag = ReadNumber<WORD>();
    DWORD obTag;
    // A short tag is widened to the DWORD form, with the class flag moved from 0x8000 to
    // 0x80000000: 0x8003 gives 0x80000003, while 5 stays 5. The new-class tag 0xFFFF becomes
    // 0x80007FFF and is told apart by wTag below.
    if (wTag == wBigObjectTag)
        obTag = ReadNumber<DWORD>();
    else
        obTag = (static_cast<DWORD>(wTag & wClassTag) << 16) | (wTag & ~wClassTag);
    *pObTag = obTag;
    // Without the class flag, the tag is null or an object index, which ReadObject resolves
    // through pObTag.
    if (!(obTag & dwBigClassTag))
        return nullptr;

    const CRuntimeClass* pClass;
    UINT nSchema;
    if (wTag == wNewClassTag) {
        pClass = CRuntimeClass::Load(*this, &nSchema);
        if (!pClass || !pClass->m_pfnCreateObject ||
            (pClass->m_wSchema & ~VERSIONABLE_SCHEMA) == QRT_NOT_SERIAL_SCHEMA)
            Throw(CArchiveException::badClass);
        // A class whose schema is 2, met with stored schema 1, raises badSchema unless it is
        // VERSIONABLE_SCHEMA. Such a class reads the stored schema through GetObjectSchema
        // instead.
        if ((pClass->m_wSchema & ~VERSIONABLE_SCHEMA) != nSchema && !(pClass->m_wSchema & VERSIONABLE_SCHEMA))
            Throw(CArchiveException::badSchema);
        NextIndex();
        m_loadArray.push_back({EntryKind::classEntry, pClass, nullptr, nSchema});
    } else {
        DWORD nClassIndex = obTag & ~dwBigClassTag;
        // An index that names an object, or nothing yet, is as damaged as one out of range.
        if (nClassIndex >= m_loadArray.size() || m_loadArray[nClassIndex].kind != EntryKind::classEntry)
            Throw(CArchiveException::badIndex);
        pClass = m_loadArray[nClassIndex].pClass;
        nSchema = m_loadArray[nClassIndex].nSchema;
    }
    // The requested base is checked for new and already-known classes alike.
    if (pClassRefRequested && !pClass->IsDerivedFrom(pClassRefRequested))
        Throw(CArchiveException::badClass);
    *pSchema = nSchema;
    return pClass;
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObject(pClassRefRequested, false);
}

CObject* CArchive::ReadNewObject(const CRuntimeClass* pClassRefRequested) {
    return ReadObject(pClassRefRequested, true);
}

CObject* CArchive::ReadObject(const CRuntimeClass* pClassRefRequested, bool bNewOnly) {
    CheckLoading();
    UINT nSchema = 0;
    DWORD obTag = 0;
    const CRuntimeClass* pClass = ReadClass(pClassRefRequested, &nSchema, &obTag);
    if (!pClass) {
        if (obTag >= m_loadArray.size())
            Throw(CArchiveException::badIndex);
        const LoadEntry& entry = m_loadArray[obTag];
        // A null reference is accepted even by ReadNewObject.
        if (entry.kind == EntryKind::none)
            return nullptr;
        // ReadNewObject refuses every back-reference, whatever the entry's kind.
        if (bNewOnly)
            Throw(CArchiveException::badIndex);
        // Lost entries, and class indexes used where an object is expected, raise badIndex.
        if (entry.kind != EntryKind::objectEntry)
            Throw(CArchiveException::badIndex);
        if (pClassRefRequested && !entry.pObject->IsKindOf(pClassRefRequested))
            Throw(CArchiveException::badClass);
        return entry.pObject;
    }

    // The unique_ptr frees the new object if Serialize throws.
    std::unique_ptr<CObject> pOb(pClass->CreateObject());
    if (!pOb)
        Throw(CArchiveException::badClass);
    NextIndex();
    size_t index = m_loadArray.size();
    // The object is entered before Serialize, so its own fields may refer back to it. index is its
    // slot, where the cleanup below starts.
    m_loadArray.push_back({EntryKind::objectEntry, nullptr, pOb.get(), 0});
    UINT nSchemaSave = m_nObjectSchema;
    // The schema is saved and restored around Serialize, because nested objects read through this
    // archive set their own.
    m_nObjectSchema = nSchema;
    try {
        pOb->Serialize(*this);
    } catch (...) {
        // The object and whatever was read into it are freed: nothing may refer to them any more.
        for (size_t i = index; i < m_loadArray.size(); ++i)
            m_loadArray[i] = {EntryKind::lost, nullptr, nullptr, 0};
        m_nObjectSchema = nSchemaSave;
        throw;
    }
    m_nObjectSchema = nSchemaSave;
    // Ownership passes to the caller. Later references to this index return the same pointer.
    return pOb.release();
}

CArchive& CArchive::operator<<(const CObject* pOb) {
    WriteObject(pOb);
    return *this;
}

CArchive& CArchive::operator>>(CObject*& pOb) {
    // No class is requested, so an object of any class is accepted.
    pOb = ReadObject(nullptr);
    return *this;
}

CArchive& CArchive::operator>>(const CObject*& pOb) {
    pOb = ReadObject(nullptr);
    return *this;
}
