// Help requests. The suite asks for help by help file and context identifier, as WinHelp and HTML help
// are asked; here the latest requests are recorded (tests and help logging read the records; older ones
// are dropped, so a long session does not grow) and, when the program's help page is installed beside its
// help file (same name with ".html"), that page opens at the identifier's anchor in the desktop's web
// browser (xdg-open). Without an installed page nothing is shown; without a browser a message box says
// what Help needs and where the page is.
//
// Which identifier a window asks for (the anchors the help pages must hold):
//  - a dialog, property page or form view: its template number + HID_BASE_RESOURCE, from its Help button
//    (ID_HELP) and from F1 (WM_HELP), which does what the Help button does;
//  - a control (right click, the help-enabled bases): its control identifier + 0x20000;
//  - a command highlighted in a menu when F1 is pressed: the command + HID_BASE_COMMAND;
//  - a frame window (F1 that no window of it takes): its resource number + HID_BASE_RESOURCE.
#pragma once

#include <deque>
#include <functional>
#include <vector>

#include "platform/ui/WindowTypes.h"

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data);
HWND HtmlHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data);

inline constexpr DWORD HID_BASE_COMMAND = 0x10000;
inline constexpr DWORD HID_BASE_RESOURCE = 0x20000;

// HTML help commands the suite uses.
inline constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
inline constexpr UINT HH_HELP_CONTEXT = 0x000F;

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
    CString url;  // the page's URL with the topic's anchor, empty when none was installed
};

// How many of the latest requests are kept.
constexpr std::size_t kKeptHelpRequests = 64;

// The latest requests, oldest first.
const std::deque<HelpRequest>& HelpRequests();
void ClearHelpRequests();
// The installed help page for a help file, or empty. A help file named without a folder is looked for
// beside the program.
CString InstalledHelpPage(const CString& helpFile);
// The help file of the running program: its application object's, else the program's path with ".hlp".
CString ProgramHelpFile();
// Replaces how an installed page is opened (the default asks the desktop's browser to open the URL).
void SetHelpPageOpener(std::function<void(const CString& url)> opener);

} // namespace qrt::ui
