// Opening URLs and files for the user: ExecuteURL starts the program the user configured for a URL's
// scheme (under "Common\URL Applications" of the current user's product root; by default one of the
// maker's programs, and when that cannot be started the desktop's own handler) or hands the URL to an
// attached organiser; QrtOpenWith opens a file or starts a program; ZnlCreateLink writes a desktop
// shortcut.
//
// URLs come from the terminal screen, so from the host: the URL always travels as one argument of its
// own, a program named by a "file" URL runs only after the user agreed, and nothing passes through a
// shell.
#pragma once

#include "platform/Storage.h"
#include "platform/Types.h"

// The organiser: an outside object that takes over URL launching. Its interface's eighth method, after
// IUnknown's three and four more, receives the URL text; the library calls nothing else and keeps no
// reference.
struct IURLOrganiser {
    virtual HRESULT QueryInterface(const void* iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT Reserved4() = 0;
    virtual HRESULT Reserved5() = 0;
    virtual HRESULT Reserved6() = 0;
    virtual HRESULT Reserved7() = 0;
    virtual HRESULT OpenURL(LPCSTR url) = 0;

protected:
    ~IURLOrganiser() = default;
};

// Bits of ExecuteURL's skip flags: the caller handles that scheme itself.
enum : DWORD {
    URL_SKIP_TELNET = 0x01,
    URL_SKIP_HTTP = 0x02, // and https
    URL_SKIP_FTP = 0x04,
    URL_SKIP_MAILTO = 0x08,
    URL_SKIP_FILE = 0x20,
    URL_SKIP_NEWS = 0x40,
    URL_SKIP_GOPHER = 0x80,
};

extern "C" {

// Stores the organiser (NULL for none) and returns it.
IURLOrganiser* SetOrganiser(IURLOrganiser* organiser);
IURLOrganiser* GetOrganiser();

// TRUE when the URL was opened (or handed to the organiser). FALSE for a NULL URL, a skipped, unknown or
// mail-program scheme, a URL that would read as an option, a program the user chose not to run or none
// chosen to open a document with (a "file" URL then leaves ERROR_CANCELLED as the last error: the user's
// answer, no failure to report), or a failure ("file" URLs then show string 20118).
BOOL ExecuteURL(LPCSTR url, HWND owner, DWORD skipFlags);

// Opens a document with its application, or starts a program (after asking the user) with the
// parameters (split at blanks outside double quotes, the quotes removed). When no application takes a
// document, the user may choose a program, which gets the document as its argument. 1 when started;
// 0 otherwise, with ERROR_CANCELLED as the last error when the user declined or chose no program.
int QrtOpenWith(HWND owner, LPCSTR file, LPCSTR parameters);

// Writes a desktop link to target at shortcutPath (".lnk" becomes ".desktop"), named by the
// description, with the icon file when given (the index has no meaning here). The file is made new and
// renamed into place, replacing whatever was there (a link included, which is never followed). S_OK, or
// E_FAIL when the file cannot be written.
HRESULT ZnlCreateLink(LPCSTR target, LPCSTR shortcutPath, LPCSTR description, LPCSTR iconFile, int iconIndex);
}

// The parameter text of a command split into arguments: blanks outside double quotes separate, the
// quotes themselves are removed.
CStringArray SplitCommandParameters(const CString& parameters);
// The local path of a "file" URL's path part: "\" becomes "/", and the path is made absolute.
CString LocalPathFromDosPath(const CString& dosPath);
