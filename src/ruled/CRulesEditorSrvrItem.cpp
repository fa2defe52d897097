// The rules document's server item.
#include "ruled/CRulesEditorSrvrItem.h"

#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "ruled/CRulesEditorApp.h"

BOOL CRulesEditorSrvrItem::OnGetExtent(DWORD aspect, SIZE& size) const {
    if (aspect != kAspectContent)
        return FALSE;
    size = SIZE{15000, 5000};
    return TRUE;
}

BOOL CRulesEditorSrvrItem::OnDoVerb(int verb) {
    CRulesEditorApp* app = RulesEditorApp();
    if (verb != kVerbOpen || !app || !app->m_bSessionRules)
        return FALSE;
    const UINT message = RegisterWindowMessage("QRTQuorbis2000RulesAgentParent");
    if (!message)
        return FALSE;
    CWnd* main = AfxGetMainWnd();
    return PostMessage(HWND_BROADCAST, message, 0, reinterpret_cast<LPARAM>(main ? main->m_hWnd : nullptr));
}
