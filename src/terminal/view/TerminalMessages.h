// The window messages and clipboard formats the terminal program registers by name, so that its reader
// thread, the shared libraries' controls and other programs (the rules editor, the thin-client module,
// host-support programs) agree on their numbers without a shared header value. Register() takes the
// numbers once, before the first window is made (a failure leaves 0 and is not reported); the close
// request of host-support programs is registered by start-up instead, which ends when that fails.
//
// Parameters:
//   "WM_READTHREAD"                  wParam 1: lParam a received block (32-bit count, the bytes, a NUL),
//                                    freed by the view; wParam 2: the connection ended, lParam 0.
//   "WM_KEYMAPTHREAD"                the keyboard mapping program has ended; no parameters.
//   "WM_ICONDRAGDROP"                wParam 101 an OLE drag entered the status bar, 102 it left.
//   "WM_PARSEDETAILS", "WM_ICONSTATUS"  no parameters; the main frame answers 1 and 0.
//   "QRTQuorbis2000RulesAgentParent" lParam the rules editor's main window.
//   "QRT_VENDREL_*"                  requests of the thin-client module to the view it was given.
#pragma once

#include "platform/RegisteredNames.h"

struct TerminalMessages {
    static constexpr const char* kCloseTerminalName = "QRT_HSE_CLOSE_TE_MESSAGE";
    static constexpr const char* kLinkFormatName = "Link";
    static constexpr const char* kUrlListFormatName = "CF_URLLIST";

    static inline UINT ReadThread = 0;
    static inline UINT KeyMapThread = 0;
    static inline UINT IconDragDrop = 0;
    static inline UINT ParseDetails = 0;
    static inline UINT IconStatus = 0;
    static inline UINT RulesAgentParent = 0;
    static inline UINT VendrelRuleClick = 0;
    static inline UINT VendrelPopupRequest = 0;
    static inline UINT VendrelSendText = 0;
    static inline UINT VendrelMouseMessage = 0;
    static inline UINT VendrelRemoteDisconnect = 0;

    // Takes the numbers of the names above (every call after the first changes nothing).
    static void Register();

    // wParam of "WM_READTHREAD" and of "WM_ICONDRAGDROP".
    static constexpr WPARAM kReadBlock = 1;
    static constexpr WPARAM kReadClosed = 2;
    static constexpr WPARAM kDragEntered = 101;
    static constexpr WPARAM kDragLeft = 102;
};
