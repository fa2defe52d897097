// The rules document's server item.
#include "ruled/CRulesEditorSrvrItem.h"

#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorInPlace.h"
#include "ruled/RulesEditorResources.h"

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

HRESULT CRulesEditorSrvrItem::OnExecOleCmd(const GUID* group, DWORD command) {
    if (group)
        return E_NOTIMPL;
    switch (command) {
    case OLECMDID_SAVEAS:
    case OLECMDID_ONUNLOAD:
        // Closing with the save question; the document does not go on under a name it was given.
        if (m_pDocument && m_pDocument->CanCloseFrame(nullptr)) {
            m_pDocument->SetModifiedFlag(FALSE);
            if (CWnd* main = AfxGetMainWnd())
                main->PostMessage(WM_CLOSE);
        }
        return S_OK;
    case OLECMDID_HIDETOOLBARS:
        // In place, the bars are the two the container built in its frame.
        if (CRulesEditorInPlace* inPlace = CRulesEditorInPlace::Current(); inPlace && inPlace->IsInPlace()) {
            inPlace->ShowBar(AFX_IDW_TOOLBAR, false);
            inPlace->ShowBar(IDW_RULE_TOOLBAR, false);
        } else if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd())) {
            frame->ShowControlBar(&frame->m_wndToolBar, FALSE, FALSE);
            frame->ShowControlBar(&frame->m_wndRuleBar, FALSE, FALSE);
            frame->RecalcLayout();
        }
        return S_OK;
    case OLECMDID_ENABLE_INTERACTION:
        return S_OK;
    default:
        return E_NOTIMPL;
    }
}
