// The rules editor bar.
#include "terminal/toolbars/CToolbarRulesEditor.h"

#include <strings.h>

#include "platform/Module.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "terminal/toolbars/ToolbarResources.h"

using namespace qrt::term::toolbars;

IMPLEMENT_DYNAMIC(CToolbarRulesEditor, CDialogBar)

namespace {

constexpr UINT kTitle = 268;

// Page titles name a page whole: "Page 1" is not "Page 10".
bool SameTitle(const CString& a, const CString& b) {
    // Lengths must match before the case-insensitive compare, so "page 1" equals "Page 1" while
    // "Page 1" never matches the prefix of "Page 10".
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

} // namespace

BOOL CToolbarRulesEditor::Create(CWnd* frame) {
    if (!CDialogBar::Create(frame, ToolbarTemplate(IDD_RULES_EDITOR_BAR), CBRS_TOP, kBarId))
        return FALSE;
    EnableWindow(AfxOleGetUserCtrl());
    ShowWindow(SW_HIDE);
    SetWindowText(ToolbarText(kTitle).c_str());
    return TRUE;
}

// A linear scan returning the first entry whose title matches; -1 also when the combo box is
// missing.
int CToolbarRulesEditor::FindTitle(const CString& text) {
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RULE_PAGES));
    if (!list)
        return -1;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString entry;
        list->GetLBText(i, entry);
        if (SameTitle(entry, text))
            return i;
    }
    return -1;
}

void CToolbarRulesEditor::FillRuleList(const std::vector<CString>* titles, BOOL keepSelection) {
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RULE_PAGES));
    if (!list)
        return;
    // The selected text is read before ResetContent wipes it, so the choice follows the title, not
    // its position: "B" at 1 becomes index 2 in A, C, B.
    CString remembered;
    const int selected = list->GetCurSel();
    if (keepSelection && selected >= 0)
        list->GetLBText(selected, remembered);
    list->ResetContent();
    if (titles) {
        for (const CString& title : *titles)
            list->AddString(title.c_str());
    } else {
        list->AddString(ToolbarText(IDS_NONE).c_str());
    }
    // A title that is no longer listed, or none remembered, falls back to index 0, which is the
    // first title or "(None)".
    const int found = remembered.empty() ? -1 : FindTitle(remembered);
    list->SetCurSel(found >= 0 ? found : 0);
}

void CToolbarRulesEditor::GetSelectedRule(CString& title) {
    title.clear();
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RULE_PAGES));
    const int selected = list ? list->GetCurSel() : -1;
    if (selected < 0)
        return;
    list->GetLBText(selected, title);
    // The "(None)" placeholder reads as an empty title, as no selection does.
    if (title == ToolbarText(IDS_NONE))
        title.clear();
}

void CToolbarRulesEditor::SelectRule(const CString& title) {
    auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_RULE_PAGES));
    if (!list)
        return;
    // An empty title picks the first entry, which is "(None)" when no titles were given.
    const int found = title.empty() ? 0 : FindTitle(title);
    list->SetCurSel(found >= 0 ? found : 0);
}

void CToolbarRulesEditor::DoDataExchange(CDataExchange* dx) {
    CDialogBar::DoDataExchange(dx);
    // m_nSwitches reflects the check box only after UpdateData(TRUE); UpdateData(FALSE) sets the
    // box from it.
    DDX_Check(dx, IDC_SWITCHES, m_nSwitches);
}

SIZE CToolbarRulesEditor::CalcFixedLayout(BOOL, BOOL) {
    // A fixed 206 by 19 in dialog units, converted with the bar's dialog font, whatever the
    // docking.
    RECT size{0, 0, 206, 19};
    ::MapDialogRect(m_hWnd, &size);
    return SIZE{size.right, size.bottom};
}
