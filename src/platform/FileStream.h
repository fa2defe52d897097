// A file the user names, opened to be written a piece at a time: a capture, a received file, a print to
// a file. It makes FileReplacement's decisions (FileSystem.h) on what it holds open, never on a second
// look at the name:
// - in a folder that other users may write to (/tmp, sticky or not, or writable by a group others are
//   in, or by users or groups its access list names) a symbolic link, in any part of the name, is
//   followed only when the process or the folder's owner made it, a file, pipe or device is written only
//   when the process or the folder's owner made it, and a file with more than one name is not written
//   in place nor replaced; elsewhere links are followed;
// - a file is created exclusively in the folder held open, never through a link planted at its name;
// - a file written in place is the one that was judged: it is opened without following a link and
//   checked to be the same file, and one with set-user-ID or set-group-ID bits is refused;
// - a folder or socket is always refused, a pipe, terminal or device unless Special::WriteInPlace says
//   it is written as it is. Refusals fail with ERROR_ACCESS_DENIED and Reason saying why; other failures
//   with the system's error and its words.
//
// How a writer uses it:
//   FileStream stream;
//   if (!stream.Open(name, FileStream::Mode::Append))      // or through CFile::OpenStream
//       tell the user stream.Reason(), naming `name`;
//   write into stream.Descriptor() as the data come ...
//   if (!stream.IsAtName()) the file was moved, removed or replaced meanwhile;
//   stream.Commit();   // Replace: moves the new file over the name (Notice: what it could not keep)
// A whole file written at once goes through FileReplacement (FileSystem.h), or Mode::Replace here.
#pragma once

#include "platform/FileSystem.h"

class FileStream {
public:
    enum class Mode {
        // A new file, made with newFileMode less the umask; any name already there, a link too (dangling
        // or not), fails with ERROR_FILE_EXISTS and is left alone.
        Create,
        // The file at the name, written from its end; made as Create makes it when there is none.
        Append,
        // A new private file beside the file at the name (or a new file there), which Commit moves over
        // it with its owner, group and mode as FileReplacement does. Uncommitted, the name is untouched.
        Replace,
    };
    enum class Special {
        Refuse,
        // A pipe, terminal or device at the name is opened in place, non-blocking: a write it cannot take
        // now fails with EAGAIN instead of waiting, so that no reader that stops can hold the writer.
        WriteInPlace,
    };

    FileStream() = default;
    // Closes the descriptor if it was not taken, and removes the new file of an uncommitted Replace;
    // a file made or appended to stays.
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // FALSE with the last error set and Reason saying why; nothing is made or changed then.
    BOOL Open(LPCSTR name, Mode mode, DWORD newFileMode = 0666, Special special = Special::Refuse);

    // The descriptor open for writing, until the caller takes it (it then closes it itself, before
    // Commit).
    int Descriptor() const;
    int TakeDescriptor();
    // The file written: the name with its links followed, for the user.
    const CString& Target() const { return m_strTarget; }
    // Whether something was at the name before: the file appended to or replaced, the pipe or device.
    BOOL Existed() const { return m_bExisted; }
    // Whether the name is a pipe, terminal or device written in place.
    BOOL IsSpecial() const { return m_bSpecial; }
    const CString& Reason() const { return m_strReason; }
    const CString& Notice() const { return m_replacement.Notice(); }

    // Whether what is open is still what the name leads to (walked again, by the same rules): FALSE once
    // it was moved, removed or replaced, or its folder was. Before a Replace is committed: whether its
    // new file is still where Commit takes it from.
    BOOL IsAtName() const;

    // Replace: moves the new file over the name (FALSE with the last error and Reason; it is removed
    // then). Otherwise writes the data to the disk and closes the descriptor if it was not taken.
    BOOL Commit();
    // Create: gives the file made its final name in the folder it was made in (held since Open), never
    // over a name already there (ERROR_FILE_EXISTS, and the file stays as it was), then commits.
    BOOL CommitUnder(const CString& name);
    // Closes; removes the new file of a Replace, and the file a Create or Append made (if the name still
    // leads to it), so that a stream given up leaves nothing of its own.
    void Abandon();

private:
    BOOL Fail(int errnoValue, DWORD error, const CString& reason = {});
    void Reset();

    Mode m_mode = Mode::Append;
    int m_fd = -1;
    int m_folder = -1; // where a file was made, for Abandon
    CString m_strName;
    CString m_strMadeName;
    CString m_strTarget;
    CString m_strReason;
    BOOL m_bExisted = FALSE;
    BOOL m_bSpecial = FALSE;
    BOOL m_bMade = FALSE;
    BOOL m_bReplacing = FALSE; // through m_replacement, not yet committed
    ULONGLONG m_device = 0;
    ULONGLONG m_inode = 0;
    FileReplacement m_replacement;
};
