// The session's current popup menu and toolbar (its own, or those that the active rule page names), and
// the main frame's rules bar in rule mark-up mode.
#include <algorithm>
#include <memory>

#include "platform/CException.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "rules/CActiveRulePage.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/document/IRulesBarsHost.h"
#include "terminal/rules/CScreenRules.h"
#include "utils/CMenuCustomData.h"

namespace {

// Reads a popup-menu or toolbar file into `copy` unless it already holds that file; FALSE when the file
// cannot be read (the user has been told) or is damaged, leaving no copy.
BOOL ReadRulePageMenu(std::unique_ptr<CMenuCustomData>& copy, const CMenuCustomData& session,
                      const CString& fileName) {
    // A page that names the file already held keeps its copy, so switching back and forth between
    // pages does not reread it.
    if (copy && fileName == copy->GetFileName())
        return TRUE;
    // The copy takes the session menu's kind, base command ID and entry limit, so its commands
    // fall in the same range as the session's own.
    auto read = std::make_unique<CMenuCustomData>();
    read->SetKind(session.GetKind());
    read->SetBaseCommandID(session.GetBaseCommandID());
    read->SetEntryLimit(session.GetEntryLimit());
    read->SetFileName(fileName.c_str());
    BOOL ok = FALSE;
    // A read that throws counts as a failed read, so the caller only ever sees TRUE or FALSE.
    try {
        ok = read->ReadFromFile();
    } catch (const CException&) {
        ok = FALSE;
    }
    // On failure the earlier copy is dropped as well, so a menu from another page's file is never
    // shown in its place.
    if (ok)
        copy = std::move(read);
    else
        copy.reset();
    return ok;
}

} // namespace

CMenuCustomData* CZnltermDoc::GetCurrentPopupMenu() {
    // m_pPopupStandIn, when set, is returned ahead of every source below.
    if (m_pPopupStandIn)
        return m_pPopupStandIn;
    switch (m_PopupSource) {
    case MenuSource::None:
        return nullptr;
    case MenuSource::BuiltIn:
        // Made once, on first request, with no file read into it; this needs m_pPopupMenu to
        // exist.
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
    // Reached for MenuSource::Session and for any value the switch does not list.
    return m_pPopupMenu.get();
}

CMenuCustomData* CZnltermDoc::GetCurrentToolbar() {
    switch (m_ToolbarSource) {
    case MenuSource::None:
    // For toolbars the built-in source yields no toolbar, the same as None.
    case MenuSource::BuiltIn:
        return nullptr;
    case MenuSource::RulePage:
        return m_pRulePageToolbar.get();
    case MenuSource::Session:
        break;
    }
    return m_pToolbar.get();
}

// Returns TRUE only when the toolbar changed; a change of popup menu alone is not reported and
// redraws nothing.
BOOL CZnltermDoc::ApplyRulePageMenus(const CActiveRulePage& page) {
    switch (page.GetStylePopup()) {
    case PAGED_SWAP_NONE:
        m_PopupSource = MenuSource::None;
        break;
    case PAGED_SWAP_BASIC:
        m_PopupSource = MenuSource::BuiltIn;
        break;
    case PAGED_SWAP_OPEN:
        // An unreadable or damaged file leaves the page with no popup menu rather than the
        // previous one.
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
    // Both the toolbar and its source are recorded before the switch below, so a change in either
    // can be detected after it.
    const CMenuCustomData* before = GetCurrentToolbar();
    const MenuSource sourceBefore = m_ToolbarSource;
    // There is no PAGED_SWAP_BASIC case here, so that style falls to default and leaves the
    // toolbar as it is.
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
    // A page naming the toolbar file already held keeps the same copy and source, so this returns
    // FALSE and nothing is redrawn.
    if (before == GetCurrentToolbar() && sourceBefore == m_ToolbarSource)
        return FALSE;
    if (auto* host = GetConfigToolbarHost()) {
        host->UpdateConfigToolBar(TRUE, FALSE);
        // The toolbar is rebuilt, then shown or hidden again according to the session's setting.
        host->ShowConfigToolBar(m_Session.configToolbarShown != 0);
    }
    UpdateAllViews(nullptr, kHintToolbarSwitched, nullptr);
    return TRUE;
}

BOOL CZnltermDoc::ApplyRulePageMenus() {
    // With no switched page the first page is used; with no pages at all nothing is applied and
    // the result is FALSE.
    CActiveRulePage* active = m_pSessionRules->GetSwitchedPage();
    if (!active && !m_pSessionRules->Pages.empty())
        active = m_pSessionRules->Pages.front().get();
    return active && m_pRulesSession->ApplyRulePage(active);
}

// A host set on the document wins; otherwise the main window is used if it implements the
// interface, else the result is null.
IConfigToolbarHost* CZnltermDoc::GetConfigToolbarHost() const {
    if (m_pConfigToolbarHost)
        return m_pConfigToolbarHost;
    return dynamic_cast<IConfigToolbarHost*>(AfxGetMainWnd());
}

// Returns both menus to the session's own and drops the page copies, so the next page that names a
// file reads it afresh.
void CZnltermDoc::ResetRulePageMenus() {
    m_pLastAppliedPage = nullptr;
    m_PopupSource = MenuSource::Session;
    m_ToolbarSource = MenuSource::Session;
    m_pRulePagePopup.reset();
    m_pRulePageToolbar.reset();
}

CString CZnltermDoc::GetRulesBarPage() {
    CString title;
    // The title held by the main window's rules bar comes first; m_strRulesBarPage is the answer
    // only when there is none.
    if (auto* host = dynamic_cast<IRulesBarsHost*>(AfxGetMainWnd()); host && host->GetRulesBarPage(title))
        return title;
    return m_strRulesBarPage;
}

void CZnltermDoc::FillRulesBarFromScreen() {
    auto* host = dynamic_cast<IRulesBarsHost*>(AfxGetMainWnd());
    if (!host || !m_pSessionRules)
        return;
    // The pages active on the screen: the switched page and those added by page-switching rules.
    std::vector<CString> titles;
    // Untitled pages are skipped, and a title already listed is not added twice.
    auto add = [&titles](const CActiveRulePage* page) {
        if (page && !page->GetPageTitle().empty() &&
            std::find(titles.begin(), titles.end(), page->GetPageTitle()) == titles.end())
            titles.push_back(page->GetPageTitle());
    };
    add(m_pSessionRules->GetSwitchedPage());
    // Records marked inactive are left out of the bar.
    for (const CActivatedPage& record : m_pSessionRules->ActivatedPages)
        if (record.Status != ACTIVE_STATUS_INACTIVE)
            add(record.Page);
    // Refilled only when the pages change, so that the user's choice stands between sweeps.
    if (m_bRulesBarFilled && titles == m_RulesBarTitles)
        return;
    m_RulesBarTitles = titles;
    m_bRulesBarFilled = TRUE;
    // An empty list is passed as null rather than as an empty vector.
    host->FillRulesBar(titles.empty() ? nullptr : &titles, m_pScreenRules->GetMarkupState() == 2);
}
