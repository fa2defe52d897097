// The string table of the terminal engine.
#include "engine/EngineResources.h"

#include <array>
#include <utility>

#include "platform/EventLog.h"
#include "platform/MessageBox.h"
#include "platform/Resources.h"
#include "platform/WindowingCalls.h"

namespace {

const std::array<ResourceString, 27> kStrings{{
    {IDS_TE_REMOTE_COMMAND_FAILED, "Remote Command Server: Cannot execute local command."},
    {IDS_TE_PRINT_JOB, "Quorbis 2007 TE Print Job"},
    {IDS_TE_NO_DEFAULT_PRINTER,
     "No system default printer set, data sent from the host will not be sent to a printer."},
    {IDS_TE_BAD_PRINTER, "Printer name is invalid, data sent from the host will not be sent to a printer."},
    {IDS_TE_NO_ALT_LINE_DRAWING, "(None)"},
    {IDS_TE_LINE_STANDARD, "Standard"},
    {IDS_TE_LINE_CURVED, "Curved"},
    {IDS_TE_BAD_PRINT_FILE, "Invalid file to print."},
    {IDS_TE_ZMODEM_RECEIVE, "rz"},
    {IDS_TE_OVERWRITE_FILE, "Overwrite file %s"},
    {IDS_TE_HOST_OPEN_CONSENT, "The host asks to run this on your computer:\n\n%s\n\nDo you want to run it?"},
    {IDS_TE_HOST_OPEN_REFUSED,
     "The host asked again to run something on your computer: refused, as you declined its earlier request."},
    {IDS_TE_ACTION_NONE, "No action"},
    {IDS_TE_ACTION_ACTIVE_RULE, "Action Active Rule"},
    {IDS_TE_ACTION_MARKUP, "Single Word/Line Markup"},
    {IDS_TE_ACTION_FREE_MARKUP, "Free Form Markup plus Drag and Drop"},
    {IDS_TE_ACTION_POPUP, "Popup Menu"},
    {IDS_TE_ACTION_CURSOR_KEYS, "Cursor Key Motion"},
    {IDS_TE_EVENT_FIRST + 0, "Left Single Click"},
    {IDS_TE_EVENT_FIRST + 1, "Left Double Click"},
    {IDS_TE_EVENT_FIRST + 2, "Left Drag"},
    {IDS_TE_EVENT_FIRST + 3, "Middle Single Click"},
    {IDS_TE_EVENT_FIRST + 4, "Middle Double Click"},
    {IDS_TE_EVENT_FIRST + 5, "Middle Drag"},
    {IDS_TE_EVENT_FIRST + 6, "Right Single Click"},
    {IDS_TE_EVENT_FIRST + 7, "Right Double Click"},
    {IDS_TE_EVENT_FIRST + 8, "Right Drag"},
}};
const ModuleResources kResources{kStrings.data(), kStrings.size(), nullptr, 0};

} // namespace
QRT_MODULE_RESOURCES(kResources)

CString LoadEngineString(UINT id) {
    // Looked up once: a host's flood of requests asks for its notices thousands of times a second.
    static const HMODULE module = GetModuleHandleFromAddress(&kResources);
    return LoadResourceString(module, id);
}

namespace {
HostNoticeHandler& NoticeHandler() {
    static HostNoticeHandler handler;
    return handler;
}
} // namespace

HostNoticeHandler SetHostNoticeHandler(HostNoticeHandler handler) {
    return std::exchange(NoticeHandler(), std::move(handler));
}

void ReportHostNotice(const CString& text, bool log) {
    static HANDLE source = RegisterEventSource(nullptr, "Quorbis Terminal Engine");
    LPCSTR strings[] = {text.c_str()};
    if (source && log)
        ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
    if (const HostNoticeHandler& handler = NoticeHandler())
        handler(text);
}

int ShowEngineMessage(const CString& text, UINT type) {
    // A program without windows (a screen dump, a fuzz run) is not given the windowing layer just to ask:
    // its own message-box handler answers.
    if (const WindowingCalls* windowing = LoadedWindowing())
        return windowing->AfxMessageBox(text, type, 0);
    return MessageBox(nullptr, text.c_str(), nullptr, type);
}
