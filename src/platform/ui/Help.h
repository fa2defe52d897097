// Help requests. The suite asks for help by help file and context identifier, as WinHelp and HTML help
// are asked; here the latest requests are recorded (tests and help logging read the records; older ones
// are dropped, so a long session does not grow) and, when the
// program's help page is installed beside its help file (same name with ".html"), that page opens at
// the identifier's anchor. Without an installed page nothing is shown.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/WindowTypes.h"

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data);
HWND HtmlHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data);

namespace qrt::ui {

struct HelpRequest {
    HWND owner = nullptr;
    CString helpFile;
    UINT command = 0;
    DWORD_PTR data = 0;
    // HELP_CONTEXTMENU and HELP_WM_HELP: the identifier table (pairs of control and help identifier,
    // ending with the 0, 0 pair, which is kept).
    std::vector<DWORD> table;
    bool html = false;
    CString page; // the page opened, empty when none was installed
};

// How many of the latest requests are kept.
constexpr std::size_t kKeptHelpRequests = 64;

// The latest requests, oldest first.
const std::deque<HelpRequest>& HelpRequests();
void ClearHelpRequests();
// The installed help page for a help file, or empty.
CString InstalledHelpPage(const CString& helpFile);
// Replaces how an installed page is opened (the default asks the desktop to open the file URL).
void SetHelpPageOpener(std::function<void(const CString& url)> opener);

} // namespace qrt::ui
