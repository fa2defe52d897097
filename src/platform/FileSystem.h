// The small file-system calls the suite makes: folders, attributes, deleting and copying files, finding
// files by wildcard pattern, and the current folder. Paths are UTF-8 Linux paths with "/" separators.
// Every call sets the last error when it fails, as the Windows calls do.
#pragma once

#include <string_view>

#include "platform/Types.h"

enum : DWORD {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

// 100-nanosecond intervals since 1 January 1601 (UTC).
struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

struct WIN32_FIND_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
    DWORD dwReserved0 = 0;
    DWORD dwReserved1 = 0;
    char cFileName[MAX_PATH] = {};
    char cAlternateFileName[14] = {};
};
using LPWIN32_FIND_DATA = WIN32_FIND_DATA*;

// Creates one folder (mode 0777 less the umask); ERROR_ALREADY_EXISTS when it exists, ERROR_PATH_NOT_FOUND
// when its parent is missing. The security attributes are accepted and ignored.
BOOL CreateDirectory(LPCSTR path, const void* securityAttributes);

// FILE_ATTRIBUTE_DIRECTORY for a folder, FILE_ATTRIBUTE_READONLY when the owner may not write, otherwise
// FILE_ATTRIBUTE_NORMAL; INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributes(LPCSTR path);
// TRUE when the path names a regular file (links followed). Folders, devices, pipes and sockets are not:
// callers that read a file a peer named check this first, as opening a pipe waits for a writer.
BOOL IsRegularFile(LPCSTR path);
// Read-only takes every write permission away; without it the owner may write again. Other attributes
// have no counterpart and are ignored.
BOOL SetFileAttributes(LPCSTR path, DWORD attributes);

// Removes a file; a folder is refused with ERROR_ACCESS_DENIED.
BOOL DeleteFile(LPCSTR path);

// Creates a new, empty file exclusively beside the destination, for a save that writes the whole new
// content there and then renames it over the destination: in the destination's folder (the rename is one
// step on one file system) under a short hidden name of its own, so that a destination whose name is as
// long as a name may be still leaves room for it, and whatever that name is. The file gets the mode less
// the umask. The open descriptor, with the file's path in temporary, or -1 with the last error set.
// Every save of the suite's own files into place goes through here.
int CreateFileBeside(const CString& destination, DWORD mode, CString& temporary);

class HeldPath;

// The new file of a save that replaces a whole file the user names, made ready beside the file it
// replaces. Every save of a file the user names goes through here or through FileStream (FileStream.h),
// which make the same decisions, on what they hold open, never on a second look at the name:
// - a symbolic link is followed to the file it names (a dangling one to the file it would name), and the
//   link stays. In a folder that other users may write to (/tmp, sticky or not, or writable by a group
//   others are in, or by users or groups its access list names) a link is followed only when the process
//   made it or the folder's owner did, as the kernel's rule for sticky folders says; this holds for every
//   part of the name, the folders on the way too. Anywhere else links are followed;
// - a file (or a link kept at the name) in such a folder that neither the process nor the folder's owner
//   made is refused (ERROR_ACCESS_DENIED, Reason says why), as the kernel's rule for sticky folders
//   refuses to open it: what the process writes must not become another user's; so is a file there with
//   more than one name, which anyone who may write the folder may have made for a file they could not
//   write themselves, whose mode and group the new file would take;
// - the new file takes the permission bits of the file it replaces, never its set-user-ID, set-group-ID
//   and sticky bits, and its owner and group where the process may set them (Notice then says what could
//   not be kept, for the user); a file that is not there yet takes the given mode less the umask;
// - the data are written into a file only the process may read (mode 0600), which gets its owner, group
//   and mode at Commit, just before it is moved over the name;
// - a folder, device, pipe or socket at the name is refused (ERROR_ACCESS_DENIED, Reason says which):
//   such a name is written into in place or not at all, never replaced.
// A replacement never committed is removed with its object.
class FileReplacement {
public:
    FileReplacement() = default;
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // FALSE with the last error set, and Reason saying why, when no new file can be made. With
    // LinkAtName::Replace a link at the destination is not followed but replaced by the new file, for
    // files the program names itself in a folder others may write (a desktop shortcut).
    enum class LinkAtName { Follow, Replace };
    BOOL Begin(LPCSTR destination, DWORD newFileMode, LinkAtName link = LinkAtName::Follow);
    // After Begin: a new file (not one replaced) gets exactly this mode, the umask aside (a copy keeps its
    // source's).
    void SetNewFileMode(DWORD mode) {
        if (!m_bReplaces)
            m_newMode = mode & 0777;
    }
    // The new file's descriptor, open for writing, until the caller takes it (it then closes it itself,
    // before Commit).
    int Descriptor() const { return m_fd; }
    int TakeDescriptor();
    const CString& Temporary() const { return m_strTemporary; }
    // The file the save lands in: the destination with its links followed.
    const CString& Target() const { return m_strTarget; }
    // Whether a file was there to be replaced (FALSE: the save makes a new one).
    BOOL ReplacesFile() const { return m_bReplaces; }
    const CString& Reason() const { return m_strReason; }
    // What the committed file could not keep of the one it replaced, for the user; empty when it kept all.
    const CString& Notice() const { return m_strNotice; }
    // Gives the new file its owner, group and mode, writes its data to the disk, closes it (if not taken)
    // and moves it over the target. FALSE with the last error and Reason; the new file is removed then.
    BOOL Commit();
    void Abandon();

private:
    friend class FileStream;
    friend BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists, DWORD newFileMode);
    // Begin on a walk already made; Commit, or (mayReplace false) a commit that fails with
    // ERROR_FILE_EXISTS when a name came meanwhile.
    BOOL Begin(HeldPath& path, DWORD newFileMode);
    BOOL Finish(bool mayReplace);
    BOOL Fail(int errnoValue, DWORD error, const CString& reason = {});

    int m_fd = -1;     // the writer's
    int m_kept = -1;   // the same open file, for the commit once the writer has closed its own
    int m_folder = -1; // the folder that holds the target, held open from the walk to the rename
    CString m_strHidden;
    CString m_strName;
    CString m_strTemporary;
    CString m_strTarget;
    CString m_strReason;
    CString m_strNotice;
    BOOL m_bReplaces = FALSE;
    DWORD m_newMode = 0; // what a new file gets (its umask applied), or what a replaced one had
    unsigned m_oldOwner = 0;
    unsigned m_oldGroup = 0;
    DWORD m_oldMode = 0;
};

// The file a name leads to with its symbolic links followed as FileReplacement follows them (a name that
// is no link is its own): the file a save would replace, to be named in a question before it. FALSE with
// the last error (and why in reason, when given) for a loop, a missing folder, or ERROR_ACCESS_DENIED
// for a link that is not followed.
BOOL FollowLinksForWriting(LPCSTR name, CString& target, CString* reason = nullptr);

// Why the last whole-file write of this thread (FileReplacement, CopyFile, WriteFileReplacing,
// AppendToFile) failed, in the system's words ("No space left on device") or plainer ones ("a named
// pipe ..."), for the user; empty after one that succeeded.
CString FileErrorReason();

// What the last call of this thread that replaced a file could not keep of it (its owner or group), for
// the user; empty when it kept everything. Taking it empties it.
CString TakeFileReplacementNotice();

// Copies a file with its permissions and modification time. The copy is written beside the destination
// and moved into place, so the destination is never left half written. An existing destination is
// replaced as FileReplacement does (through a link, keeping its mode, never a device or pipe); with
// failIfExists an existing destination, or a link, is kept and the call fails with ERROR_FILE_EXISTS.
// The folders on the way are walked as FileReplacement walks them.
BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists);
// The same, but a new file gets newFileMode less the umask, not the source's mode: a copy for the user
// of a file the program kept private (a received file).
BOOL CopyFile(LPCSTR source, LPCSTR destination, BOOL failIfExists, DWORD newFileMode);

// Writes a whole file through FileReplacement: the bytes go into a new file beside the destination
// (a new one gets newFileMode less the umask), which then goes over it, so readers see the old content
// or the new, never a half-written file. FALSE with the last error on failure (nothing is left behind).
BOOL WriteFileReplacing(LPCSTR path, std::string_view bytes,
                        FileReplacement::LinkAtName link = FileReplacement::LinkAtName::Follow,
                        DWORD newFileMode = 0666);

// Appends bytes at the end of a file, for logs. The folders on the way are walked as FileReplacement
// walks them; a link at the path is never followed (the call fails), so a log in a shared folder cannot
// be turned onto another file, nor is another user's file there, a second name of a file there, or a
// set-ID file written into. With create a missing file is made, readable and writable by its owner only.
// FALSE with the last error and FileErrorReason() on failure.
BOOL AppendToFile(LPCSTR path, std::string_view bytes, BOOL create);

// Finds the entries of one folder whose names match the pattern after the last "/" ("*" any run, "?" one
// character, letter case ignored as on Windows; "*.*" and other patterns ending in ".*" also match names
// without an extension). A pattern without a folder searches the current folder, and names are returned
// without their folder, in name order. "." and ".." are never returned. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing; FindNextFile
// ends with ERROR_NO_MORE_FILES. Each handle belongs to one thread at a time.
HANDLE FindFirstFile(LPCSTR pattern, LPWIN32_FIND_DATA data);
BOOL FindNextFile(HANDLE find, LPWIN32_FIND_DATA data);
BOOL FindClose(HANDLE find);

// The current folder is process-wide: a thread that changes it changes it for all.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);
// The current folder, "" when it cannot be read.
CString CurrentDirectory();
// A name the user gave (a command-line argument) as a full path: a relative name is taken against the
// folder (the one the program was started in, before it moved to its working folder). Empty and
// absolute names stay as they are.
CString FullPathName(const CString& name, const CString& folder);

// Copies text and its NUL into a caller's buffer the way the Windows path queries do: the length without
// the NUL when it fits, otherwise the size needed including the NUL (the buffer is left alone).
DWORD CopyToPathBuffer(const CString& text, LPSTR buffer, DWORD size);

// The position of the last path separator, "/" or "\", or npos. Paths stored by the system (session
// files, settings) were written with "\"; code that splits such a path accepts both.
size_t FindLastPathSeparator(std::string_view path);
