// The message box of a rule (action type "Message Box") or rule page: title, text, icon and whether the
// terminal window comes back to the front afterwards. Found items carry copies with the rule's
// parameters filled in; Action returns at once and the box comes up from the user-interface thread's
// message loop, so the terminal keeps running while it is open.
#pragma once

#include "platform/CObject.h"
#include "platform/Types.h"

class CWnd;

class CMessageBoxAction : public CObject {
    DECLARE_SERIAL(CMessageBoxAction)

public:
    CMessageBoxAction() = default;
    CMessageBoxAction(const CMessageBoxAction& other);
    CMessageBoxAction& operator=(const CMessageBoxAction& other);
    ~CMessageBoxAction() override;

    void SetTitle(const CString& title) { Title = title; }
    const CString& GetTitle() const { return Title; }
    void SetMessage(const CString& message) { Message = message; }
    const CString& GetMessageA() const { return Message; }
    void SetIconID(UINT iconStyle) { IconID = iconStyle; }
    UINT GetIconID() const { return IconID; }
    void SetRestoreWindow(BOOL restore) { RestoreWindow = restore; }
    BOOL GetRestoreWindow() const { return RestoreWindow; }

    // Queues the box, owned by the window (none or an invalid one: the application's main window), and
    // returns at once; call it on the user-interface thread. The box works on its own copy of the texts,
    // so the action may change or go away meanwhile. With RestoreWindow the owner is restored when
    // minimised and brought to the front after the box is closed. FALSE when the box cannot be queued.
    BOOL Action(HWND owner) const;
    // Edits the action in its dialog; on OK all four fields are taken back. Returns the dialog's result.
    // parametersAllowed offers the Parameter button. Text typed to open the dialog (a key pressed on a
    // rule's action) becomes the title, with the caret after it, so that typing goes on there.
    INT_PTR Configure(CWnd* parent, BOOL parametersAllowed, const CString& typed = CString());

    void Serialize(CArchive& ar) override;

private:
    CString Title;
    CString Message;
    // The message-box style bits of the icon.
    UINT IconID = 0;
    BOOL RestoreWindow = 0;
};
