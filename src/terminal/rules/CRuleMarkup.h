// Rules built on the screen in rule mark-up mode: a selected rectangle becomes a non-conditional rule (an
// edit field, a program to run, a button or a visual effect) in the global section or on the page chosen
// on the rules bar, and a selected text becomes a rule page with the page-switching rule that activates
// it. These functions change only the rules document; the session document asks the questions, shows the
// dialogs and restarts the rules pass.
#pragma once

#include <memory>

#include "platform/Types.h"

class CActiveRule;
class CParseDetails;

namespace qrt::term {

// The commands of the rules-markup bar that make a non-conditional rule.
enum : UINT {
    ID_MARKUP_EDIT_FIELD = 35057,
    ID_MARKUP_RUN_APPLICATION = 35058,
    ID_MARKUP_BUTTON = 35059,
    ID_MARKUP_VISUAL_EFFECT = 35062,
};

// A screen selection: columns left .. right - 1 of rows top .. bottom - 1, counted from 0.
struct MarkupSelection {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The rule's area of a selection; rule lines count from 1 unless lineZero.
void SelectionToRuleArea(const MarkupSelection& selection, BOOL lineZero, CActiveRule& rule);

// Where a new non-conditional rule goes: after the page-switching rules for the global section (empty
// page name), else the page's first rule; -1 (append) when the page has no rules yet.
int NonConditionalPosition(const CParseDetails& rules, const CString& pageName);

// A new non-conditional rule for the command over the selection, with the default appearance of its
// kind (the session's when it overrides the defaults, else the system-wide one). Null for another
// command.
std::unique_ptr<CActiveRule> MakeNonConditionalRule(const CParseDetails& rules,
                                                    const CParseDetails* systemRules, const CString& pageName,
                                                    const MarkupSelection& selection, BOOL lineZero,
                                                    UINT command);

// Whether the rule's appearance asks for merged vertical borders.
BOOL NeedsMergedVerticalBorders(const CActiveRule& rule);

// The key a button rule's sequence starts with: the selected text's first letter or digit, else its first
// character that is not blank.
CString ButtonKeyPreset(const CString& selectedText);

// The index of the non-conditional rule of the page (empty: global) whose area is the selection's, or -1.
int FindNonConditionalRule(const CParseDetails& rules, const CString& pageName,
                           const MarkupSelection& selection, BOOL lineZero);

// A page-switching rule that adds the named page while the selected text stands at the selection's
// first cell (the text's "<" and ">" escaped, so it is matched as written).
std::unique_ptr<CActiveRule> MakePageSwitchingRule(const CString& pageName, const CString& selectedText,
                                                   const MarkupSelection& selection, BOOL lineZero);

} // namespace qrt::term
