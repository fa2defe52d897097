// The framework's binary file: session, key-map, rules and menu files, traces and print-job files are
// read and written through it, usually with an archive on top. Failures raise CFileException with the
// nearest system error code; Open alone reports through its result instead.
//
// On this platform:
// - Paths are used as given; a relative path is made absolute against the current folder when opened.
// - The share flags become advisory flock() locks taken at open and held until close. They keep the
//   conflicts that matter between the suite's own programs: shareExclusive and shareDenyRead, and
//   shareDenyWrite on a file opened for writing, take an exclusive lock; shareDenyWrite on a file opened
//   for reading takes a shared lock; shareDenyNone and shareCompat take none. A conflicting open fails
//   with ERROR_SHARING_VIOLATION. Processes that ignore the locks are not kept out.
// - Handles are never inherited by programs the process starts (modeNoInherit is always in effect).
// - typeText and typeBinary change nothing: the file is always binary.
#pragma once

#include "platform/CObject.h"

#include "platform/FileStream.h"

class CFileException;

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareCompat = 0x0000,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyRead = 0x0030,
        shareDenyNone = 0x0040,
        modeNoInherit = 0x0080,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition : UINT { begin = 0, current = 1, end = 2 };

    CFile();
    // Opens the file; raises CFileException when it cannot.
    CFile(LPCSTR lpszFileName, UINT nOpenFlags);
    // Closes an open file; errors of that close are lost (call Close to see them).
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // FALSE when the file cannot be opened, with the cause, system error and name in *pError when given.
    virtual BOOL Open(LPCSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Creates a new private file (mode 0600) beside the destination under a short name of its own
    // (CreateFileBeside) and opens it for writing, exclusively: what a program keeps for its user at its
    // end is written there first. GetFilePath names it. FALSE as Open, the error naming the destination.
    BOOL OpenNewBeside(LPCSTR lpszDestination, CFileException* pError = nullptr);
    // Opens the new file of a save that replaces the destination as a whole (FileReplacement: links
    // followed, the old file's mode and owner kept, never a device or pipe; a new file gets newFileMode
    // less the umask), for writing, exclusively; the save closes it and then commits the replacement.
    // Its path, in errors too, is the destination's. FALSE as Open, the error naming the destination.
    BOOL OpenReplacement(LPCSTR lpszDestination, FileReplacement& replacement, CFileException* pError = nullptr,
                         DWORD newFileMode = 0666);
    // Opens a file the user names to be written a piece at a time, through the stream (FileStream.h:
    // its decisions, its modes), which keeps what it needs for IsAtName and Commit; this file writes and
    // closes. Its path, in errors too, is the name given. FALSE as Open, with the stream's reason.
    BOOL OpenStream(LPCSTR lpszName, FileStream& stream, FileStream::Mode mode,
                    CFileException* pError = nullptr, DWORD newFileMode = 0666,
                    FileStream::Special special = FileStream::Special::Refuse);
    // Whether the open file is a pipe, terminal or device written in place (OpenStream with
    // Special::WriteInPlace). Its reader sets the pace: Write waits while the other end keeps taking
    // bytes, however slowly, and raises CFileException with the reason ("the program reading it takes no
    // more data") once it has taken nothing for kSpecialStallWait; a reader gone raises it too ("Broken
    // pipe"), without the signal that would end the process. A writer that must not wait on the reader
    // at all writes through WriteBehind.
    BOOL IsSpecial() const { return m_bSpecial; }
    static constexpr DWORD kSpecialStallWait = 3000; // milliseconds
    // Writes into a pipe, terminal or device what its reader takes within waitMs (0: what it takes at
    // once), and returns how much; a reader gone raises as Write does. Other files take it all.
    UINT WriteAvailable(const void* lpBuf, UINT nCount, DWORD waitMs);
    // Why a pipe, terminal or device stops being written: its reader took nothing for kSpecialStallWait.
    CString StalledReason() const;
    // How many bytes a pipe holds that its reader has yet to read (lost with a reader that goes); 0 for
    // other files.
    UINT PipeBufferSize() const;
    // Which file is open (its device and inode): FALSE when none.
    BOOL GetFileId(ULONGLONG* device, ULONGLONG* inode) const;
    // How many bytes of the last Write went out before it raised: the other end of a pipe or terminal
    // has them, whatever becomes of the rest.
    UINT GetLastWriteCount() const { return m_nLastWritten; }

    // Reads up to nCount bytes; fewer only at the end of the file.
    virtual UINT Read(void* lpBuf, UINT nCount);
    virtual void Write(const void* lpBuf, UINT nCount);
    // Moves to lOff from the origin; a position before the start raises badSeek. Returns the position.
    virtual ULONGLONG Seek(LONGLONG lOff, UINT nFrom);
    void SeekToBegin();
    ULONGLONG SeekToEnd();
    // The length of a regular file; other kinds of file raise invalidFile.
    virtual ULONGLONG GetLength() const;
    // Cuts or extends the file and moves to its new end, as the framework does.
    virtual void SetLength(ULONGLONG dwNewLen);
    virtual ULONGLONG GetPosition() const;
    // Pushes written data to the disk.
    virtual void Flush();
    virtual void Close();
    // Closes without raising anything.
    virtual void Abort();

    // The full path of the open file, and its last component.
    virtual CString GetFilePath() const;
    virtual CString GetFileName() const;
    // Whether the open file is still the one its path names: FALSE once it, or its folder, was removed
    // or replaced while it was open.
    BOOL IsAtItsPath() const;
    // Opens the open file once more, for reading from its start, even when it no longer has a name.
    BOOL OpenSameForReading(CFile& reader, CFileException* pError = nullptr) const;

    static void Remove(LPCSTR lpszFileName);
    // Fails with ERROR_ALREADY_EXISTS when the new name is taken: nothing is replaced.
    static void Rename(LPCSTR lpszOldName, LPCSTR lpszNewName);

protected:
    [[noreturn]] void ThrowErrno(int errnoValue) const;

    int m_fd = -1;
    UINT m_nOpenFlags = 0;
    CString m_strFilePath;
    BOOL m_bSpecial = FALSE;
    UINT m_nLastWritten = 0;
};
