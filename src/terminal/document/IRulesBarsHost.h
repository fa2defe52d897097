// What the session document asks of the main frame in rule mark-up mode: the "Rules Markup" toolbar
// and the rules editor bar shown or hidden, the bar's list of the rule pages active on the screen, the
// page chosen there, and the "Switches" box kept equal to the document's flag.
#pragma once

#include <vector>

#include "platform/Types.h"

class IRulesBarsHost {
public:
    virtual ~IRulesBarsHost() = default;
    // Shows the rules editor bar (filled with "(None)") or hides it.
    virtual void ShowRulesBar(BOOL show) = 0;
    // Shows or hides the "Rules Markup" toolbar.
    virtual void ShowRulesMarkupBar(BOOL show) = 0;
    // The titles of the active pages, or none; `keepSelection` chooses the page chosen before again.
    virtual void FillRulesBar(const std::vector<CString>* titles, BOOL keepSelection) = 0;
    // FALSE while the rules editor bar is hidden; else the chosen page's title ("" for the global rules).
    virtual BOOL GetRulesBarPage(CString& title) = 0;
    virtual void SetRulesBarSwitches(BOOL on) = 0;
};
