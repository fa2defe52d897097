// The framework's binary archive: how session, connection, key-map, terminal-settings, rules, menu and
// toolbar files are written and read, byte-compatible with the files of the system's own platform.
//
// Format:
// - Numbers are little-endian: BYTE/char/bool 1 byte, WORD/short 2, int/LONG/DWORD/UINT/BOOL/float 4,
//   LONGLONG/ULONGLONG/double 8.
// - A string is its length and its bytes, no terminator. The length is one byte below 255; else 0xFF and
//   a WORD below 0xFFFE; else 0xFF, the WORD 0xFFFF and a DWORD. (0xFF 0xFFFE would mark a UTF-16
//   string, which the suite never writes; reading one is an archive error.)
// - An object reference starts with a WORD tag: 0 is no object; 0xFFFF a new class, followed by its
//   WORD schema, the WORD length of its name and the name, then the object; 0x8000|n a new object of
//   the class met at index n; n alone the object met at index n. Classes and objects share one index
//   counter, from 1 in order of first appearance. An index of 0x7FFF or above is written as the tag
//   0x7FFF and a DWORD that carries the class flag in its top bit (0x80000000|n for a class).
//
// Reading checks every length and count against the bytes left, so a damaged or hostile file raises
// CArchiveException::endOfFile instead of making the reader allocate what the file does not hold.
// Errors raise CArchiveException (and CFileException from the file below).
//
// Objects returned by ReadObject belong to the caller that received them first; a later reference to
// the same object returns the same pointer.
#pragma once

#include <memory>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/CObject.h"

class CFile;

class CArchive {
public:
    enum Mode : UINT { store = 0, load = 1, bNoFlushOnDelete = 2 };

    // The archive uses the file from its current position; lpBuf (nBufSize bytes) is used as the
    // buffer when given and stays the caller's.
    CArchive(CFile* pFile, UINT nMode, int nBufSize = 4096, void* lpBuf = nullptr);
    // Closes the archive unless bNoFlushOnDelete was given; errors of that flush are lost, so callers
    // that care call Close.
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return (m_nMode & load) == 0; }
    CFile* GetFile() const { return m_pFile; }

    // The schema under which the object being loaded was stored (useful for VERSIONABLE_SCHEMA
    // classes); it reads as (UINT)-1 after the first call.
    UINT GetObjectSchema();
    void SetObjectSchema(UINT nSchema) { m_nObjectSchema = nSchema; }

    // Reads up to nMax bytes; fewer only at the end of the data.
    UINT Read(void* lpBuf, UINT nMax);
    // Reads exactly nCount bytes or raises endOfFile.
    void EnsureRead(void* lpBuf, UINT nCount);
    void Write(const void* lpBuf, UINT nMax);
    // Storing: writes the buffer to the file. Loading: gives back what is buffered, so that the file's
    // position is the archive's.
    void Flush();
    // Flushes and lets go of the file (which stays open).
    void Close();
    // Lets go of the file without writing what is buffered.
    void Abort();

    // Bytes left to read: what is buffered and the rest of the file; the largest value when the file's
    // length is unknown. Readers check stored lengths against it before they allocate.
    ULONGLONG GetBytesLeft() const;

    // A count of elements: a WORD below 0xFFFF, else 0xFFFF and a DWORD.
    void WriteCount(DWORD_PTR dwCount);
    DWORD_PTR ReadCount();

    void WriteObject(const CObject* pOb);
    // Reads an object reference. With pClassRefRequested, an object of a class not derived from it
    // raises badClass.
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested);
    // As ReadObject, for a caller that takes ownership of what it reads (an element of an owned list): a
    // reference back to an object read earlier raises badIndex, since that object has an owner already
    // and a second one would free it twice.
    CObject* ReadNewObject(const CRuntimeClass* pClassRefRequested);
    // For an owner that frees a loaded object before the archive ends (it kept a copy of the values):
    // a later reference to the object raises badIndex instead of handing out the freed object.
    void ForgetObject(const CObject* pOb);
    // Gives pOb an index as if it had been written or read here, so later references to it are written
    // as references (storing) or resolve to it (loading).
    void MapObject(const CObject* pOb);

    CArchive& operator<<(bool b);
    CArchive& operator<<(char ch);
    CArchive& operator<<(signed char ch);
    CArchive& operator<<(unsigned char by);
    CArchive& operator<<(short w);
    CArchive& operator<<(unsigned short w);
    CArchive& operator<<(char16_t ch);
    CArchive& operator<<(int l);
    CArchive& operator<<(unsigned int dw);
    CArchive& operator<<(long ll);
    CArchive& operator<<(unsigned long ull);
    CArchive& operator<<(long long ll);
    CArchive& operator<<(unsigned long long ull);
    CArchive& operator<<(float f);
    CArchive& operator<<(double d);
    CArchive& operator<<(const CString& str);
    CArchive& operator<<(const char* lpsz);
    CArchive& operator<<(const CObject* pOb);
    // Any other pointer would silently become a bool.
    template <class T>
    requires(!std::is_base_of_v<CObject, T> && !std::is_same_v<std::remove_cv_t<T>, char>) CArchive&
    operator<<(T* p) = delete;

    CArchive& operator>>(bool& b);
    CArchive& operator>>(char& ch);
    CArchive& operator>>(signed char& ch);
    CArchive& operator>>(unsigned char& by);
    CArchive& operator>>(short& w);
    CArchive& operator>>(unsigned short& w);
    CArchive& operator>>(char16_t& ch);
    CArchive& operator>>(int& l);
    CArchive& operator>>(unsigned int& dw);
    CArchive& operator>>(long& ll);
    CArchive& operator>>(unsigned long& ull);
    CArchive& operator>>(long long& ll);
    CArchive& operator>>(unsigned long long& ull);
    CArchive& operator>>(float& f);
    CArchive& operator>>(double& d);
    CArchive& operator>>(CString& str);
    CArchive& operator>>(CObject*& pOb);
    CArchive& operator>>(const CObject*& pOb);

    // The name of the file, for the exceptions' m_strFileName.
    CString m_strFileName;

private:
    enum class EntryKind { none, classEntry, objectEntry, lost };
    struct LoadEntry {
        EntryKind kind;
        const CRuntimeClass* pClass;
        CObject* pObject;
        UINT nSchema; // of a class: the schema it was stored under
    };

    [[noreturn]] void Throw(int cause) const;
    void CheckLoading() const;
    void CheckStoring() const;
    void FillBuffer();
    void FlushBuffer();
    template <class T> void WriteNumber(T value);
    template <class T> T ReadNumber();
    void ReadStringBytes(CString& str, ULONGLONG nLength);

    DWORD NextIndex();
    void WriteIndexTag(DWORD nIndex, bool bClass);
    void WriteClass(const CRuntimeClass* pClassRef);
    const CRuntimeClass* ReadClass(const CRuntimeClass* pClassRefRequested, UINT* pSchema, DWORD* pObTag);
    CObject* ReadObject(const CRuntimeClass* pClassRefRequested, bool bNewOnly);

    CFile* m_pFile;
    UINT m_nMode;
    UINT m_nObjectSchema = static_cast<UINT>(-1);

    std::unique_ptr<BYTE[]> m_ownBuffer;
    BYTE* m_lpBufStart;
    BYTE* m_lpBufCur;
    BYTE* m_lpBufMax; // storing: end of the buffer; loading: end of the data read into it
    UINT m_nBufSize;

    // One counter for classes and objects; index 0 is the null reference.
    DWORD m_nMapCount = 1;
    std::unordered_map<const void*, DWORD> m_storeMap; // storing: class or object -> index
    std::vector<LoadEntry> m_loadArray;                // loading: index -> class or object
};

// Stored as their fields in order, which is also their Windows memory layout.
CArchive& operator<<(CArchive& ar, const POINT& pt);
CArchive& operator<<(CArchive& ar, const RECT& rc);
CArchive& operator>>(CArchive& ar, POINT& pt);
CArchive& operator>>(CArchive& ar, RECT& rc);
