// The rules editor bar (control bar 59403, "Rules Editor Info."): while rules are marked up on the
// screen, the rule pages active there, from which the user picks the page a rule made from the screen
// goes into, and the "Switches" check box that shows the page-switching rules.
#pragma once

#include <vector>

#include "platform/ui/ControlBars.h"

class CToolbarRulesEditor : public CDialogBar {
    DECLARE_DYNAMIC(CToolbarRulesEditor)

public:
    static constexpr UINT kBarId = 59403;

    BOOL Create(CWnd* frame);
    // The template's size: the bar keeps it wherever it docks.
    SIZE CalcFixedLayout(BOOL stretch, BOOL horizontal) override;
    // The titles in order, or "(None)" without a list; with `keepSelection` the entry of the title
    // selected before is chosen again, else the first.
    void FillRuleList(const std::vector<CString>* titles, BOOL keepSelection);
    // The selected page's title; empty for "(None)" or no selection.
    void GetSelectedRule(CString& title);
    // Selects the entry of that title (any case), else the first entry.
    void SelectRule(const CString& title);

    int m_nSwitches = 0;

protected:
    void DoDataExchange(CDataExchange* dx) override;

private:
    // The entry of that title (letter case aside), or -1.
    int FindTitle(const CString& text);
};
