// Within the platform layer only: the walk of a name the user gave for a file to be written, one part at
// a time from folders held open, and the rules that decide what may be written there. Every decision is
// made on what the walk holds, never on a second look at the name: another local user who swaps a file
// for a link, or a folder for one, between the look and the write gains nothing.
//
// The rules are the kernel's own protections for folders that everyone may write to and only owners
// may delete from (as /tmp), applied whether or not the kernel applies them, and to every folder that
// users other than its owner may write to, sticky or not, by its mode or by its access list:
// - a symbolic link there is followed only when the process made it or the folder's owner did; this
//   holds for every part of the name, the folders on the way as well as the file;
// - a file there (or a pipe, or a device) is opened or replaced only when the process made it or the
//   folder's owner did;
// - a file with more than one name there is neither written in place nor replaced: anyone who may write
//   the folder may have made that name for a file they could not write themselves, and a replacement
//   would take that file's mode and group.
#pragma once

#include <sys/stat.h>

#include "platform/Types.h"

class HeldPath {
public:
    HeldPath() = default;
    ~HeldPath();
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;
    HeldPath(HeldPath&& other) noexcept;
    HeldPath& operator=(HeldPath&& other) noexcept;

    // Follow: a link that is the last part is followed (a dangling one to the file it would name).
    // Keep: a link that is the last part is what the name names (the links on the way are followed).
    enum class LastLink { Follow, Keep };
    // Walks the name; FALSE with Error() and Reason() when a part is missing, refused or unreadable. A
    // missing last part is no failure: Exists() is then false.
    bool Walk(const CString& name, LastLink lastLink);

    // The folder that holds the file, open for use as the folder of openat, renameat and the like.
    int Folder() const { return m_folder; }
    const struct stat& FolderStatus() const { return m_folderStatus; }
    // Whether users other than the folder's owner may write to it: by its mode, or by its access list.
    bool FolderIsShared() const { return m_folderShared; }
    // The file's name in that folder.
    const CString& Name() const { return m_name; }
    // The name with the links of its last part followed, for the user (links on the way stay as named).
    const CString& Target() const { return m_target; }
    // What was at the name when the walk reached it (a link only with LastLink::Keep).
    bool Exists() const { return m_exists; }
    const struct stat& Status() const { return m_status; }
    int Error() const { return m_error; }
    const CString& Reason() const { return m_reason; }
    // Gives the held folder to the caller, who closes it.
    int TakeFolder();

private:
    bool Fail(int errnoValue, const CString& reason = {});
    void Close();

    int m_folder = -1;
    struct stat m_folderStatus {};
    bool m_folderShared = false;
    struct stat m_status {};
    CString m_name;
    CString m_target;
    bool m_exists = false;
    int m_error = 0;
    CString m_reason;
};

// Why the process may not write into, or replace, the file (or link) of that status in the folder the walk
// holds: its owner is neither the process nor the folder's owner, in a folder that others may write to;
// empty when it may.
CString RefusalInSharedFolder(const struct stat& file, const HeldPath& path);
// The same for writing into the file as it is (appending, cutting), which also refuses a file with more
// than one name in a folder that others may write to.
CString RefusalToWriteInPlace(const struct stat& file, const HeldPath& path);

// The system's words for an errno value ("No such file or directory").
CString SystemWordsFor(int errnoValue);

// The join of a folder's path and a name in it, as the user reads it ("" stands for the current folder).
CString JoinPath(const CString& folder, const CString& name);
