// Rules built on the screen in rule mark-up mode.
#include "terminal/rules/CRuleMarkup.h"

#include <cctype>

#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"

namespace qrt::term {

namespace {

// Default appearance kinds of the rules document.
enum {
    // Each value is an index into the rules document's DefaultAppearance array (see
    // MakeNonConditionalRule), so the values must follow that array's order.
    kAppearanceButton = 0,
    kAppearanceEditField = 1,
    kAppearanceRunApplication = 2,
    kAppearanceVisual = 3
};

} // namespace

void SelectionToRuleArea(const MarkupSelection& selection, BOOL lineZero, CActiveRule& rule) {
    rule.FirstColumn = selection.left;
    rule.LastColumn = selection.right - 1;
    rule.FirstLine = lineZero ? selection.top : selection.top + 1;
    rule.LastLine = lineZero ? selection.bottom - 1 : selection.bottom;
}

// For the global section, every rule is scanned and the result is one past the last page-switching
// rule wherever it stands (for example, page-switching rules at 0 and 1 give 2), or 0 when there
// is none. For a named page, the first page with that title gives its first rule index as it
// stands.
int NonConditionalPosition(const CParseDetails& rules, const CString& pageName) {
    if (pageName.empty()) {
        int position = 0;
        for (std::size_t i = 0; i < rules.Rules.size(); ++i)
            if (rules.Rules[i]->RuleType == RULE_TYPE_PAGE_SWITCHING)
                position = static_cast<int>(i) + 1;
        return position;
    }
    for (const auto& page : rules.Pages)
        if (page->GetPageTitle() == pageName)
            return page->GetFirstRuleIndex();
    // No page has this title.
    return -1;
}

std::unique_ptr<CActiveRule> MakeNonConditionalRule(const CParseDetails& rules,
                                                    const CParseDetails* systemRules, const CString& pageName,
                                                    const MarkupSelection& selection, BOOL lineZero,
                                                    UINT command) {
    // Edit fields and visual effects keep OPERATION_NONE as their action.
    int kind = 0;
    int actionType = OPERATION_NONE;
    switch (command) {
    case ID_MARKUP_EDIT_FIELD:
        kind = kAppearanceEditField;
        break;
    case ID_MARKUP_RUN_APPLICATION:
        kind = kAppearanceRunApplication;
        actionType = OPERATION_APPLICATION;
        break;
    case ID_MARKUP_BUTTON:
        kind = kAppearanceButton;
        actionType = OPERATION_SEQUENCE;
        break;
    case ID_MARKUP_VISUAL_EFFECT:
        kind = kAppearanceVisual;
        break;
    // Any other command builds nothing.
    default:
        return nullptr;
    }
    auto rule = std::make_unique<CActiveRule>();
    // With an empty page name the rule belongs to the global section ahead of the pages.
    rule->RuleType = pageName.empty() ? RULE_TYPE_BEFORE_PAGES : RULE_TYPE_ON_PAGE;
    rule->RuleSubType = RULE_SUBTYPE_NON_CONDITIONAL;
    rule->PageName = pageName;
    SelectionToRuleArea(selection, lineZero, *rule);
    // The document's own defaults are used when it overrides them or when no system-wide rules are
    // given.
    const CParseDetails& defaults =
        rules.GetOverrideDefaultAppearance() || !systemRules ? rules : *systemRules;
    rule->Appearance = defaults.DefaultAppearance[static_cast<std::size_t>(kind)];
    // A button over several lines then gets merged vertical borders (see
    // NeedsMergedVerticalBorders).
    if (command == ID_MARKUP_BUTTON)
        rule->Appearance.MergeVerticalSame = 1;
    rule->ActionType = actionType;
    return rule;
}

BOOL NeedsMergedVerticalBorders(const CActiveRule& rule) {
    return (rule.Appearance.MergeVerticalSame && rule.LastLine > rule.FirstLine) ||
           rule.Appearance.MergeVerticalDifferent;
}

// Two passes over the text: "  [OK]" gives "O" and "  -- " gives "-". An empty or all-blank text
// gives an empty string. The characters are read as unsigned char so that bytes above 127 are
// valid arguments to std::isalnum and std::isspace.
CString ButtonKeyPreset(const CString& selectedText) {
    for (unsigned char c : selectedText)
        if (std::isalnum(c))
            return CString(1, static_cast<char>(c));
    for (unsigned char c : selectedText)
        if (!std::isspace(c))
            return CString(1, static_cast<char>(c));
    return CString();
}

// The selection is turned into an area in the same way a new rule's would be, so a match means the
// selection covers exactly the rule's cells. The global search starts after the page-switching
// rules and runs to the end; a page's search covers its own first..last index.
int FindNonConditionalRule(const CParseDetails& rules, const CString& pageName,
                           const MarkupSelection& selection, BOOL lineZero) {
    CActiveRule area;
    SelectionToRuleArea(selection, lineZero, area);
    int first = 0;
    int last = static_cast<int>(rules.Rules.size()) - 1;
    if (pageName.empty()) {
        first = NonConditionalPosition(rules, pageName);
    } else {
        const CActiveRulePage* page = nullptr;
        // When several pages share the title, the last one found is used.
        for (const auto& candidate : rules.Pages)
            if (candidate->GetPageTitle() == pageName)
                page = candidate.get();
        // An unknown page, or a page without rules, has nothing to find.
        if (!page || page->GetFirstRuleIndex() < 0)
            return -1;
        first = page->GetFirstRuleIndex();
        last = page->GetLastRuleIndex();
    }
    // The document's size also bounds the loop, so a page's last index beyond the list cannot be
    // read.
    for (int i = first; i <= last && i < static_cast<int>(rules.Rules.size()); ++i) {
        const CActiveRule& rule = *rules.Rules[static_cast<std::size_t>(i)];
        // Non-conditional rules come first in their section: the first conditional one ends the search.
        if (rule.RuleSubType != RULE_SUBTYPE_NON_CONDITIONAL)
            break;
        if (rule.FirstLine == area.FirstLine && rule.LastLine == area.LastLine &&
            rule.FirstColumn == area.FirstColumn && rule.LastColumn == area.LastColumn)
            return i;
    }
    return -1;
}

// The rule watches a single cell, the selection's top-left one, on the same line numbering as
// SelectionToRuleArea. It adds the named page temporarily while the escaped text matches there,
// case-sensitively.
std::unique_ptr<CActiveRule> MakePageSwitchingRule(const CString& pageName, const CString& selectedText,
                                                   const MarkupSelection& selection, BOOL lineZero) {
    auto rule = std::make_unique<CActiveRule>();
    rule->RuleType = RULE_TYPE_PAGE_SWITCHING;
    rule->RuleSubType = RULE_SUBTYPE_CONDITIONAL;
    rule->FirstLine = rule->LastLine = lineZero ? selection.top : selection.top + 1;
    rule->FirstColumn = rule->LastColumn = selection.left;
    CString find;
    // For example, "<OK>" becomes "\<OK\>".
    for (char c : selectedText) {
        if (c == '<' || c == '>')
            find += '\\';
        find += c;
    }
    rule->FindText = find;
    rule->CaseSensitive = 1;
    rule->ActionType = OPERATION_ADD_PAGE_TEMPORARY;
    rule->ActionText = pageName;
    rule->Appearance.Underline = 0;
    rule->Appearance.ForegroundColour = 0xFFFF00;
    rule->Appearance.BackgroundColour = 0xFF00FF;
    // Called last, so that it sees the final FindText and the other fields.
    rule->PerformRuleCompilations();
    return rule;
}

} // namespace qrt::term
