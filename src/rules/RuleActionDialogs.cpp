// The windowed halves of the rule actions: their settings dialogs and the message box a rule shows. The
// actions themselves (stored values, reading and writing, sounds) are in the utility library's core.
#include "platform/MessageBox.h"
#include "platform/ui/CWinApp.h"
#include "rules/CActiveRulePage.h"
#include "rules/CMessageBoxAction.h"
#include "rules/CMoveCursor.h"
#include "rules/CSoundAction.h"
#include "rules/CdlgMessageBox.h"
#include "rules/CdlgMoveCursor.h"
#include "rules/CdlgSoundAction.h"

namespace {

constexpr UINT kShowBoxMessage = WM_APP + 1;

// One box on its way: a hidden window of the user-interface thread that receives its own posted message,
// shows the box (windows and boxes belong to that thread; the terminal's messages go on being handled
// while the box is up), brings the owner back when asked and then destroys itself.
class CMessageBoxJob : public CWnd {
public:
    CMessageBoxJob(HWND owner, const CString& title, const CString& message, UINT iconId, BOOL restoreWindow)
        : m_owner(owner), m_title(title), m_message(message), m_iconId(iconId),
          m_restoreWindow(restoreWindow) {}

    // Takes ownership of the job; FALSE (and the job is gone) when it cannot be queued.
    static BOOL Start(CMessageBoxJob* job) {
        if (!job->CreateEx(0, nullptr, "", WS_POPUP, RECT{0, 0, 0, 0}, nullptr, 0)) {
            delete job;
            return FALSE;
        }
        if (!job->PostMessage(kShowBoxMessage)) {
            job->DestroyWindow();
            return FALSE;
        }
        return TRUE;
    }

protected:
    LRESULT OnShowBox(WPARAM, LPARAM) {
        // The owner may have gone while the box waited.
        HWND owner = m_owner && ::IsWindow(m_owner) ? m_owner : nullptr;
        ::MessageBox(owner, m_message.c_str(), m_title.c_str(), m_iconId | MB_SETFOREGROUND);
        if (m_restoreWindow && owner && ::IsWindow(owner)) {
            CWnd* window = CWnd::FromHandle(owner);
            if (window->IsIconic())
                window->ShowWindow(SW_RESTORE);
            window->SetForegroundWindow();
        }
        DestroyWindow();
        return 0;
    }
    void PostNcDestroy() override { delete this; }

    DECLARE_MESSAGE_MAP()

private:
    HWND m_owner;
    CString m_title;
    CString m_message;
    UINT m_iconId;
    BOOL m_restoreWindow;
};

BEGIN_MESSAGE_MAP(CMessageBoxJob, CWnd)
ON_MESSAGE(kShowBoxMessage, OnShowBox)
END_MESSAGE_MAP()

} // namespace

BOOL CMessageBoxAction::Action(HWND owner) const {
    if (!owner || !::IsWindow(owner)) {
        CWnd* main = AfxGetMainWnd();
        owner = main ? main->m_hWnd : nullptr;
    }
    return CMessageBoxJob::Start(new CMessageBoxJob(owner, Title, Message, IconID, RestoreWindow));
}

INT_PTR CMessageBoxAction::Configure(CWnd* parent, BOOL parametersAllowed, const CString& typed) {
    CdlgMessageBox dialog(parent, parametersAllowed);
    dialog.m_strTitle = typed.empty() ? Title : typed;
    dialog.m_bTyped = !typed.empty();
    dialog.m_strMessage = Message;
    dialog.m_nIcon = IconID;
    dialog.m_bRestoreWindow = RestoreWindow;
    INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        Title = dialog.m_strTitle;
        Message = dialog.m_strMessage;
        IconID = dialog.m_nIcon;
        RestoreWindow = dialog.m_bRestoreWindow;
    }
    return result;
}

INT_PTR CSoundAction::Configure(CWnd* parent, BOOL parametersAllowed) {
    CdlgSoundAction dialog(parent, parametersAllowed);
    dialog.m_nMode = SoundAction;
    dialog.m_strWaveFile = WaveFile;
    dialog.m_strSpeech = TextToSpeech;
    INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        SoundAction = dialog.m_nMode;
        WaveFile = dialog.m_strWaveFile;
        TextToSpeech = dialog.m_strSpeech;
    }
    return result;
}

INT_PTR CMoveCursor::Configure(CWnd* parent) {
    CdlgMoveCursor dialog(parent);
    dialog.m_nFocusConditions = DetectFlags;
    dialog.m_strNextField = SequenceNextField;
    dialog.m_strFirstField = SequenceFirstField;
    dialog.m_strCommand = SequenceCommand;
    dialog.m_nGroupID = GroupID;
    INT_PTR result = dialog.DoModal();
    if (result == IDOK) {
        DetectFlags = dialog.m_nFocusConditions;
        SequenceNextField = dialog.m_strNextField;
        SequenceFirstField = dialog.m_strFirstField;
        SequenceCommand = dialog.m_strCommand;
        GroupID = dialog.m_nGroupID;
    }
    return result;
}

INT_PTR CActiveRulePage::ConfigureAudioAction(CWnd* parent) {
    return SoundAction.Configure(parent, FALSE);
}
