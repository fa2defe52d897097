// The editor inside a container's window (CRulesEditorInPlace.h).
#include "ruled/CRulesEditorInPlace.h"

#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "ruled/CMainFrame.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/CRulesEditorSrvrItem.h"
#include "ruled/RulesEditorResources.h"

namespace {

// Looks up IDR_SRVR_INPLACE in whichever module holds it. Null when it is not found, and that null
// is passed on to Start unchanged.
const MenuTemplate* InPlaceMenu() {
    HRSRC found = FindResource(FindResourceModule(MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU),
                               MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU);
    return found ? static_cast<const MenuTemplate*>(LockResource(found)) : nullptr;
}

} // namespace

CRulesEditorInPlace* CRulesEditorInPlace::Current() {
    return dynamic_cast<CRulesEditorInPlace*>(qrt::ui::InPlaceServer::Current());
}

// A null frame fails before any connection attempt. The frame is stored before the deactivation
// handler is set, because OnDeactivated reads it.
BOOL CRulesEditorInPlace::Start(const CString& channel, CMainFrame* frame) {
    if (!frame)
        return FALSE;
    m_pFrame = frame;
    SetDeactivatedHandler([this] { OnDeactivated(); });
    // Each entry pairs a toolbar resource with the bar id, the title the container shows, the
    // editor's own bar and the View command that toggles it.
    const struct {
        UINT resource;
        UINT barId;
        UINT title;
        CToolBar* own;
        UINT toggle;
    } sources[] = {
        {IDR_SRVR_INPLACE, AFX_IDW_TOOLBAR, IDS_BAR_MAIN, &frame->m_wndToolBar, ID_VIEW_TOOLBAR},
        {IDR_RULETOOLBAR, IDW_RULE_TOOLBAR, IDS_BAR_RULES, &frame->m_wndRuleBar, ID_VIEW_RULE_TOOLBAR}};
    std::vector<qrt::ui::InPlaceServerBar> bars;
    for (const auto& source : sources) {
        qrt::ui::InPlaceServerBar bar;
        // A toolbar whose resource cannot be read is skipped, and the remaining bars are still
        // sent.
        if (!qrt::ui::ToolBarFromResource(source.resource, bar.bar))
            continue;
        bar.bar.barId = source.barId;
        bar.bar.title = RulesEditorString(source.title);
        bar.own = source.own;
        bar.toggleCommand = source.toggle;
        bars.push_back(std::move(bar));
    }
    // The callback holds its own copy of the frame pointer. Once that yields null, it returns no
    // bars instead of pointing into a frame that is gone.
    return InPlaceServer::Start(channel, frame, InPlaceMenu(), std::move(bars), [alive = m_pFrame] {
        CMainFrame* own = alive.get();
        return own ? std::vector<CControlBar*>{&own->m_wndToolBar, &own->m_wndRuleBar}
                   : std::vector<CControlBar*>{};
    });
}

void CRulesEditorInPlace::OnDeactivated() {
    // An object's changes go into it as its turn ends: the container saves its own document next (its
    // Save or Exit ended the turn) and must find them there. A session's rules wait for the user's save.
    CMainFrame* frame = m_pFrame.get();
    CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr;
    // A successful save returns here. In every other case (not an embedded object, unmodified, no
    // path, or a failed save) the picture is sent now instead.
    CRulesEditorApp* app = RulesEditorApp();
    if (document && app && app->IsEmbeddedObject() && document->IsModified() &&
        !document->GetPathName().empty() && document->OnSaveDocument(document->GetPathName().c_str()))
        return;
    SendDocumentPicture();
}

// Nothing is sent once the frame or its document is gone. A document with no object gives an empty
// picture, which is still sent.
void CRulesEditorInPlace::SendDocumentPicture() {
    CMainFrame* frame = m_pFrame.get();
    if (CRulesEditorDoc* document = frame ? frame->GetRulesDocument() : nullptr)
        SendPicture(CRulesEditorSrvrItem(document).GetPicture());
}
