// What a connection script needs of its session: the session document implements it (and tests give a
// small host of their own). Every call runs on the user-interface thread.
#pragma once

#include <string_view>

#include "platform/Types.h"

class CConnectInfo;
class CTeData;

class IScriptSession {
public:
    virtual ~IScriptSession() = default;

    // The text goes to the host as the same text typed at the keyboard, in paced pieces.
    virtual void SendText(std::u16string_view text) = 0;
    // Connects (with the session's own prompts and messages); FALSE when no connection was made.
    virtual BOOL Connect() = 0;
    virtual BOOL IsConnected() = 0;
    virtual BOOL StartHostSupport() = 0;
    virtual void SendBreak() = 0;
    virtual CConnectInfo* GetConnectInfo() = 0;
    virtual CTeData* GetTeData() = 0;
    // The session's remote application command (with the X client prefix and suffix when the session
    // runs as an X client) and print command.
    virtual CString GetApplicationCommand() = 0;
    virtual CString GetPrintCommand() = 0;
    // The session's window title (the document's title).
    virtual CString GetTitle() = 0;
    // The program's main window (owner of the script's windows and its timer), or NULL.
    virtual HWND GetMainWindow() = 0;
    // While a script's message box is open no received block may be worked on: the session holds
    // blocks back until ResumeReader.
    virtual void SuspendReader() = 0;
    virtual void ResumeReader() = 0;
    // The script timer fired: the session runs its received-data routine with no bytes.
    virtual void OnScriptTimer() = 0;

    // Host support (all FALSE where the host-support library is not installed).
    virtual BOOL IsHostSupportLibraryPresent() = 0;
    virtual BOOL IsHostSupportStarted() = 0;
    virtual BOOL IsHostSupportMessageHidden() = 0;
    // The session was started through the host-support environment (its recordings are stored for the
    // remote system) or from the wizard's description file in learn mode.
    virtual BOOL IsInvokedThroughHostSupport() = 0;
    virtual BOOL IsLearningFromWizard() = 0;

    // A thin client drives the session: no script windows are shown.
    virtual BOOL IsThinClientAttached() = 0;
    // The program runs hidden (stealth) or is closing with a close request it could not carry out.
    virtual BOOL IsStealthMode() = 0;
    virtual BOOL IsClosePending() = 0;
};
