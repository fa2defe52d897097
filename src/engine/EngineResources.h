// The engine's own texts (string table of qrtgente) and the lookup the engine uses for them.
#pragma once

#include <functional>

#include "platform/Types.h"

enum : UINT {
    IDS_TE_REMOTE_COMMAND_FAILED = 21000,
    IDS_TE_PRINT_JOB = 21001,
    IDS_TE_NO_DEFAULT_PRINTER = 21002,
    IDS_TE_BAD_PRINTER = 21003,
    IDS_TE_NO_ALT_LINE_DRAWING = 21004,
    IDS_TE_LINE_STANDARD = 21005,
    IDS_TE_LINE_CURVED = 21006,
    IDS_TE_BAD_PRINT_FILE = 21007,
    IDS_TE_ZMODEM_RECEIVE = 21008,
    IDS_TE_OVERWRITE_FILE = 21009,
    IDS_TE_HOST_OPEN_CONSENT = 21010, // %s: the program and its arguments
    IDS_TE_HOST_OPEN_REFUSED = 21011,
    IDS_TE_ACTION_NONE = 22200,
    IDS_TE_ACTION_ACTIVE_RULE = 22201,
    IDS_TE_ACTION_MARKUP = 22202,
    IDS_TE_ACTION_FREE_MARKUP = 22203,
    IDS_TE_ACTION_POPUP = 22204,
    IDS_TE_ACTION_CURSOR_KEYS = 22205,
    IDS_TE_EVENT_FIRST = 22268, // nine mouse events follow in order
};

CString LoadEngineString(UINT id);
// The application's message box (the windowing layer's, loaded for it when the process has none yet;
// the core's box when it cannot be); returns the button pressed.
int ShowEngineMessage(const CString& text, UINT type);

// What a host's request could not do (print on a printer that is not there, run a program that cannot
// be run). A box would take the session's keyboard at the host's will, so these go where they take
// nothing: the system's event log (unless `log` is false: a notice the host repeats is logged once),
// and the handler the program sets (its status bar). The handler runs on the calling thread;
// SetHostNoticeHandler returns the one it replaces.
using HostNoticeHandler = std::function<void(const CString& text)>;
HostNoticeHandler SetHostNoticeHandler(HostNoticeHandler handler);
void ReportHostNotice(const CString& text, bool log = true);
