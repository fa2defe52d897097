// The session's current popup menu and toolbar: its own, or those that the active rule page names.
#include <memory>

#include "platform/CException.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "rules/CActiveRulePage.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "utils/CMenuCustomData.h"

namespace {

// Reads a popup-menu or toolbar file into `copy` unless it already holds that file; FALSE when the file
// cannot be read (the user has been told) or is damaged, leaving no copy.
BOOL ReadRulePageMenu(std::unique_ptr<CMenuCustomData>& copy, const CMenuCustomData& session,
                      const CString& fileName) {
    if (copy && fileName == copy->GetFileName())
        return TRUE;
    auto read = std::make_unique<CMenuCustomData>();
    read->SetKind(session.GetKind());
    read->SetBaseCommandID(session.GetBaseCommandID());
    read->SetEntryLimit(session.GetEntryLimit());
    read->SetFileName(fileName.c_str());
    BOOL ok = FALSE;
    try {
        ok = read->ReadFromFile();
    } catch (const CException&) {
        ok = FALSE;
    }
    if (ok)
        copy = std::move(read);
    else
        copy.reset();
    return ok;
}

} // namespace

CMenuCustomData* CZnltermDoc::GetCurrentPopupMenu() {
    switch (m_PopupSource) {
    case MenuSource::None:
        return nullptr;
    case MenuSource::BuiltIn:
        if (!m_pBuiltInPopup) {
            m_pBuiltInPopup = std::make_unique<CMenuCustomData>();
            m_pBuiltInPopup->SetKind(m_pPopupMenu->GetKind());
            m_pBuiltInPopup->SetBaseCommandID(m_pPopupMenu->GetBaseCommandID());
            m_pBuiltInPopup->SetEntryLimit(m_pPopupMenu->GetEntryLimit());
        }
        return m_pBuiltInPopup.get();
    case MenuSource::RulePage:
        return m_pRulePagePopup.get();
    case MenuSource::Session:
        break;
    }
    return m_pPopupMenu.get();
}

CMenuCustomData* CZnltermDoc::GetCurrentToolbar() {
    switch (m_ToolbarSource) {
    case MenuSource::None:
    case MenuSource::BuiltIn:
        return nullptr;
    case MenuSource::RulePage:
        return m_pRulePageToolbar.get();
    case MenuSource::Session:
        break;
    }
    return m_pToolbar.get();
}

BOOL CZnltermDoc::ApplyRulePageMenus(const CActiveRulePage& page) {
    switch (page.GetStylePopup()) {
    case PAGED_SWAP_NONE:
        m_PopupSource = MenuSource::None;
        break;
    case PAGED_SWAP_BASIC:
        m_PopupSource = MenuSource::BuiltIn;
        break;
    case PAGED_SWAP_OPEN:
        m_PopupSource = ReadRulePageMenu(m_pRulePagePopup, *m_pPopupMenu, page.GetFilenamePopup())
                            ? MenuSource::RulePage
                            : MenuSource::None;
        break;
    case PAGED_SWAP_DEFAULT:
        m_PopupSource = MenuSource::Session;
        break;
    default:
        break; // "Current": the popup menu stays as it is
    }
    const CMenuCustomData* before = GetCurrentToolbar();
    const MenuSource sourceBefore = m_ToolbarSource;
    switch (page.GetStyleToolbar()) {
    case PAGED_SWAP_NONE:
        m_ToolbarSource = MenuSource::None;
        break;
    case PAGED_SWAP_OPEN:
        m_ToolbarSource = ReadRulePageMenu(m_pRulePageToolbar, *m_pToolbar, page.GetFilenameToolbar())
                              ? MenuSource::RulePage
                              : MenuSource::None;
        break;
    case PAGED_SWAP_DEFAULT:
        m_ToolbarSource = MenuSource::Session;
        break;
    default:
        break;
    }
    if (before == GetCurrentToolbar() && sourceBefore == m_ToolbarSource)
        return FALSE;
    if (auto* host = dynamic_cast<IConfigToolbarHost*>(AfxGetMainWnd())) {
        host->UpdateConfigToolBar(TRUE, FALSE);
        host->ShowConfigToolBar(m_Session.configToolbarShown != 0);
    }
    return TRUE;
}

void CZnltermDoc::ResetRulePageMenus() {
    m_PopupSource = MenuSource::Session;
    m_ToolbarSource = MenuSource::Session;
    m_pRulePagePopup.reset();
    m_pRulePageToolbar.reset();
}
