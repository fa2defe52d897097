// Where the suite's files live on Linux: the shell's special folders (documents, desktop, application
// data), the Windows folder that holds win.ini and the suite's profile files, and the per-user private
// folder for temporary files. Everything derives from the XDG base and user directories under the
// user's home, so a test or a second installation redirects all of it through the environment
// (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR, QRT_HOME).
//
// On Windows the user's profile folders always exist; here they may not yet. The folder functions
// answer the path whether or not it exists, and create it only when asked; whoever writes into a
// folder creates it (private folders with mode 0700).
//
// Run as root, a folder from HOME, QRT_HOME, TMPDIR or an XDG variable is taken only when no other user
// owns it or may write to it, nor owns a folder above it or may write to one that is not sticky (as
// named, or where the links lead: a name is judged by the folder it leads to), nor could make it first
// (not there yet, where others may write); otherwise root's own home from the password database (or /tmp
// for TMPDIR) stands in, as though the variable were not set. Every program drops such variables from
// its environment before anything reads them (UseOnlyRootsOwnEnvironment).
#pragma once

#include "platform/Types.h"

enum : int {
    CSIDL_PERSONAL = 0x0005,
    CSIDL_DESKTOPDIRECTORY = 0x0010,
    CSIDL_FONTS = 0x0014,
    CSIDL_APPDATA = 0x001A,
    CSIDL_WINDOWS = 0x0024,
    CSIDL_FLAG_CREATE = 0x8000,
};

// The user's documents: $XDG_DOCUMENTS_DIR from the environment or from user-dirs.dirs, else ~/Documents.
CString GetPersonalFolder();
// The user's desktop: $XDG_DESKTOP_DIR likewise, else ~/Desktop.
CString GetDesktopFolder();
// The user's settings folder that the desktop reads default applications from: $XDG_CONFIG_HOME
// (~/.config).
CString GetUserConfigHome();
// The user's data folder that the desktop reads applications and file types from: $XDG_DATA_HOME
// (~/.local/share).
CString GetUserDataHome();
// Per-user application data: $XDG_DATA_HOME/quorbis (~/.local/share/quorbis).
CString GetApplicationDataFolder();
// The Windows folder stand-in: $QRT_HOME, else $XDG_DATA_HOME/quorbis. win.ini, profile files named
// without a folder, and the "FONTS" folder of the suite's bitmap fonts live here.
CString GetWindowsFolder();
// The Windows folder's "FONTS", where the system looks for its bitmap terminal fonts.
CString GetFontsFolder();
// The private temporary folder: $XDG_RUNTIME_DIR/quorbis, or ${TMPDIR:-/tmp}/quorbis-<uid> when there is
// no usable runtime folder. It is created with mode 0700 and refused unless it is a real folder owned
// by this user; a folder of ours with a wider mode is narrowed back to 0700. "" with the last error set
// when no such folder can be had.
CString GetPrivateTempFolder();
// Run as root (sudo -E, su -p), keeps of the environment only what names root's own folders and files by
// the rules above, before the toolkit or anything else reads it: HOME (else root's home from the password
// database), QRT_HOME, TMPDIR, the XDG folders and lists, the toolkit's plug-in, platform and other
// paths, PATH, the loader's LD_LIBRARY_PATH and LD_PRELOAD, and the programs BROWSER, VISUAL and EDITOR
// name with a folder. A variable is dropped, or a list keeps its other entries (PATH, emptied, becomes
// the system's). The programs started then get the same. Every program calls it first; a program not
// run as root is left as it is.
void UseOnlyRootsOwnEnvironment();

// Why a program run as root may not keep its settings in the folder, where another user could put or
// change what root reads and writes: the folder is a link or no folder, is not root's, or another user
// may write to it; or a folder above it (a link on the way, or the folder the links lead to) is another
// user's, or others may write to it and it is not sticky (they could move the folder away). Empty when
// it may, and always for a program not run as root. A folder not there yet passes when root may make it
// there; someone may make it first, so it is looked at again once made.
CString UntrustedByRoot(const CString& folder);

// Creates the folder and its missing parents with mode 0700; TRUE when it exists afterwards as a folder.
// Sets the last error on failure.
BOOL CreatePrivateFolderPath(const CString& path);

// The shell's call: the path of a special folder in a buffer of MAX_PATH bytes; with create (or
// CSIDL_FLAG_CREATE in the identifier) the folder is created first. FALSE for an unknown identifier
// (ERROR_INVALID_PARAMETER), a path that does not fit, or a failed creation.
BOOL SHGetSpecialFolderPath(HWND owner, LPSTR path, int csidl, BOOL create);

// The Windows folder (created when missing, as every Windows installation has one), without a trailing
// separator. The system folder is the same folder: the suite only builds its spool folder below it.
// Both return the length without the NUL, or the size needed including the NUL when the buffer is too
// small, or 0 on failure.
UINT GetWindowsDirectory(LPSTR buffer, UINT size);
UINT GetSystemDirectory(LPSTR buffer, UINT size);
