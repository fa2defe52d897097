// One element of a compiled rule text, and the element list that the rule compiler builds from a find
// or action text. The matcher walks the find list of a rule over a screen line; the target builder walks
// the action list. A list owns its elements and each element its sub-pattern list.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/CObject.h"
#include "platform/Types.h"

class CCompiledRule;
using CCompiledRuleList = std::vector<std::unique_ptr<CCompiledRule>>;

// Serialisable in name only: element lists are rebuilt from the rule texts and never stored.
class CCompiledRule : public CObject {
    DECLARE_SERIAL(CCompiledRule)

public:
    CCompiledRule() = default;
    ~CCompiledRule() override;
    CCompiledRule(const CCompiledRule&) = delete;
    CCompiledRule& operator=(const CCompiledRule&) = delete;

    // 0 = literal text; otherwise a RuleTokenCode.
    int TokenCode = 0;
    // 2 when the token took a number argument, else 0.
    int ArgumentType = 0;
    // The count written before the token's name, at least 1.
    int RepeatCount = 1;
    // The number argument: a parameter number; a definable token index 0-39 for the DL/DS tokens; the
    // colour value for FG=/BG=; the set mask for AT.
    int Number = 0;
    // The literal text of a literal element (UTF-8, unescaped) and its length in columns (UTF-16 units),
    // which is how much of a screen line it covers.
    CString Text;
    int TextLength = 0;
    // The compiled sub-pattern argument of *! and ?!; null when the token has none.
    std::unique_ptr<CCompiledRuleList> SubPattern;
    // AT only: 1 when the cell attributes must equal the set mask; the bits that must be clear.
    int AttrExact = 0;
    int AttrClearMask = 0;

    // The literal text as the matcher compares it with a screen line, and in capitals for a search of a
    // line in capitals when case does not matter.
    std::u16string WideText;
    std::u16string UpperText;
};
