// Matching the rules of a document on one screen line: CParseDetails::SearchForURLs.
//
// A rule is tried at every column of the line, its find elements matched once each from left to right;
// a run never gives characters back to a later element. Found text is marked so that later rules do not
// claim it again. The per-call state lives in a matcher object, so calls never see each other's state.
//
// Cost: a run element's extent from a column depends only on the element and the column (the
// attribute and colour conditions that apply to an element are fixed by the elements before it), so each
// run is measured once per column and remembered for the rest of the line; the test of a "*!" or "?!"
// sub-pattern uses the same memory. Marked columns are found through a next-marked table. A rule
// therefore costs time linear in the line length times its own size, whatever the line holds; the
// nesting of sub-patterns is bounded by the compiler. Every literal element of a find list must be
// matched for a rule to match, so a rule whose literal the line lacks is left out of that line at once;
// and a rule that begins with a literal is tried only where the literal stands, found for the whole line
// at once from bit sets of where each character stands.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/CException.h"
#include "rules/CParseDetails.h"
#include "rules/RuleText.h"
#include "rules/RuleTokens.h"

namespace {

using qrt::rules::Utf16ToUtf8;

constexpr int kParameterCount = 10;

struct Conditions {
    int attributeMode = 0; // 0 none, 1 contains, 2 equals
    DWORD attributeSet = 0;
    DWORD attributeClear = 0;
    long long foreground = -1; // -1: no condition
    long long background = -1;

    bool Any() const { return attributeMode != 0 || foreground != -1 || background != -1; }
};

bool IsRunToken(int code) {
    switch (code) {
    case RULE_TOKEN_ANY_RUN:
    case RULE_TOKEN_EXCEPT_RUN:
    case RULE_TOKEN_URL_RUN:
    case RULE_TOKEN_DIGIT_RUN:
    case RULE_TOKEN_ALNUM_RUN:
    case RULE_TOKEN_ALPHA_RUN:
    case RULE_TOKEN_UPPER_RUN:
    case RULE_TOKEN_LOWER_RUN:
    case RULE_TOKEN_DOCUMENT_SET_RUN:
    case RULE_TOKEN_SYSTEM_SET_RUN:
        return true;
    default:
        return false;
    }
}

// Tokens that change the match state without matching characters.
bool IsControlToken(int code) {
    switch (code) {
    case RULE_TOKEN_NO_HIGHLIGHT:
    case RULE_TOKEN_END_NO_HIGHLIGHT:
    case RULE_TOKEN_PARAMETER:
    case RULE_TOKEN_END_PARAMETER:
    case RULE_TOKEN_ATTRIBUTES:
    case RULE_TOKEN_END_ATTRIBUTES:
    case RULE_TOKEN_FOREGROUND:
    case RULE_TOKEN_END_FOREGROUND:
    case RULE_TOKEN_BACKGROUND:
    case RULE_TOKEN_END_BACKGROUND:
        return true;
    default:
        return false;
    }
}

bool IsSingleCharacterToken(int code) {
    switch (code) {
    case RULE_TOKEN_EXCEPT_CHAR:
    case RULE_TOKEN_URL_CHAR:
    case RULE_TOKEN_DIGIT_CHAR:
    case RULE_TOKEN_ALNUM_CHAR:
    case RULE_TOKEN_ALPHA_CHAR:
    case RULE_TOKEN_UPPER_CHAR:
    case RULE_TOKEN_LOWER_CHAR:
    case RULE_TOKEN_UNICODE_CHAR:
    case RULE_TOKEN_DOCUMENT_SET_CHAR:
    case RULE_TOKEN_SYSTEM_SET_CHAR:
        return true;
    default:
        return false;
    }
}

bool LineInRange(const CActiveRule& rule, int line) {
    return (rule.FirstLine == -1 || line >= rule.FirstLine) && (rule.LastLine == -1 || line <= rule.LastLine);
}

// The full target: literal text and parameters of the action elements, the parameters' text kept apart.
FilledText BuildFullTarget(const CCompiledRuleList& action, const CString* parameters, int count) {
    FilledText target;
    for (const auto& element : action) {
        if (element->TokenCode == RULE_TOKEN_LITERAL)
            target.push_back(FilledTextPart{element->Text, false});
        else if (element->TokenCode == RULE_TOKEN_PARAMETER && element->Number >= 0 &&
                 element->Number < count)
            target.push_back(FilledTextPart{parameters[element->Number], true});
    }
    return target;
}

CString ReplacedParameters(const CString& text, const CString* parameters) {
    CString result;
    ReplaceParameterTokens(text.c_str(), result, parameters, kParameterCount);
    return result;
}

class RuleMatcher {
public:
    // Sets the matcher to a line; what an earlier line left is reset, its buffers are kept.
    void Begin(CParseDetails& document, LPSTR text, WCHAR* wideText, BOOL doubleWidth,
               const CDWordArray* attributes, const CDWordArray* foregrounds,
               const CDWordArray* backgrounds) {
        m_document = &document;
        m_text = text;
        m_wide = wideText;
        m_doubleWidth = doubleWidth != 0;
        m_attributes = attributes;
        m_foregrounds = foregrounds;
        m_backgrounds = backgrounds;
        m_length = 0;
        while (m_wide[m_length] != 0)
            ++m_length;
        m_caseSensitive = false;
        m_endsInReturn = EndsInReturn();
        m_lastTried = nullptr;
        m_markers.assign(static_cast<std::size_t>(m_length) + 1, 0);
        m_nextMarked.assign(static_cast<std::size_t>(m_length) + 1, kNoMark);
        std::fill(m_runSlots.begin(), m_runSlots.end(), RunSlot());
        m_runSlotsUsed = 0;
        m_runPool.clear();
        m_upperLine.clear();
        m_leadColumns.clear();
        m_literalColumns.clear();
        // The sets of a line are the same for every search of its text: the pass searches each line
        // several times.
        const std::u16string_view line(m_wide, static_cast<std::size_t>(m_length));
        m_lineSetsMade = m_setsKept && line == std::u16string_view(m_setsLine);
        m_positionsMade = m_lineSetsMade && m_positionsKept;
        if (!m_lineSetsMade) {
            m_setsKept = false;
            m_positionsKept = false;
            m_words = 0;
            m_lineHolds = {};
            m_lineHoldsFolded = {};
            m_capitalsBeyondAscii = false;
        }
    }
    // Lets go of the found items, which the returned list holds.
    void End() {
        m_items.clear();
        m_itemColumns.clear();
    }

    CParsedURLPtr Search(int line, int first, int last, int firstConditional, bool singleRule,
                         bool switchingPass);

private:
    static constexpr int kNoMark = 0x7FFFFFFF;

    struct FoundSpan {
        int start;
        int begin;
        int end;
    };

    struct Attempt {
        CActiveRule* rule = nullptr;
        int position = 0;
        int hotSpotStart = 0;
        int collectedBegin = -1; // -1: nothing collected
        bool highlighting = true;
        int parameter = -1;
        std::array<std::vector<std::pair<int, int>>, kParameterCount> parameterSpans;
        // Which of parameterSpans hold anything: only those are emptied for the next attempt.
        std::uint32_t parametersUsed = 0;
        Conditions conditions;
        std::vector<FoundSpan> spans;
    };

    void AddAreaItem(CActiveRule& rule);
    // A rule to try on this line, with what the column loop needs close at hand.
    struct Candidate {
        CActiveRule* rule;
        // The first element that matches characters, or null.
        const CCompiledRule* lead;
        int firstColumn;
        int lastColumn;
        bool hotSpotAtStart;
        bool caseSensitive;
        // The line lacks a literal the rule must match: no attempt can succeed.
        bool hopeless;
        // Where in m_leadColumns the columns of a literal lead already stand, found by the literal check.
        std::size_t leadColumns = kNoLeadColumns;
    };
    // Whether the line holds every literal element of the rule's find list, each of which any match
    // must cover (elements are matched in turn, none optional), in the rule's case sensitivity.
    // The columns of the lead, when it is among the literals looked for, are kept in m_leadColumns at
    // *leadColumns.
    bool HoldsRequiredLiterals(const CActiveRule& rule, const CCompiledRule* lead, std::size_t* leadColumns);
    static constexpr std::size_t kNoLeadColumns = ~std::size_t{0};
    std::vector<std::uint64_t> m_leadColumns;
    static const CCompiledRule* LeadingElement(const CActiveRule& rule);
    // Whether the candidate's lead, a literal, can be looked for with the compare's own result.
    static bool LeadSearchable(const Candidate& candidate) {
        const CCompiledRule& lead = *candidate.lead;
        return !lead.WideText.empty() && lead.TextLength == static_cast<int>(lead.WideText.size()) &&
               (candidate.caseSensitive || lead.UpperText.size() == lead.WideText.size());
    }
    // Whether the rule's first matching element fails at the column, found out cheaply.
    bool CannotStart(const CCompiledRule& lead, int start);
    // The columns in the candidate's reach where CannotStart may answer false, one bit each in m_words
    // words: a literal lead's occurrences, otherwise all.
    void StartColumns(const Candidate& candidate, std::uint64_t* columns);
    // The column loop visiting only the columns where some candidate may start (a line without a
    // carriage return to cut).
    void SearchStartColumns(const std::vector<Candidate>& candidates, bool singleRule);
    void MarkItemsFrom(std::size_t itemsBefore);
    void MakeLineSets();
    // The columns where an ASCII literal begins on the line, one bit each in m_words words, compared
    // exactly or in capitals; false, with nothing written, for a literal beyond ASCII or capitals on a line
    // with characters beyond ASCII that have ASCII capitals (the caller then searches).
    bool LiteralColumns(const std::u16string& literal, bool capitals, std::uint64_t* columns);
    // One attempt of the rule at the column, once the rule is known to be able to start there.
    int SearchForSearchRule(CActiveRule& rule, int start);
    // The number of characters the element matches at the position, or -1.
    int ProcessRecursiveTokens(const CCompiledRule& element, int position, const Conditions& conditions);
    bool Matches(const CCompiledRule& element, int position, const Conditions& conditions) {
        return ProcessRecursiveTokens(element, position, conditions) >= 0;
    }
    bool ClassTest(const CCompiledRule& element, int position, const Conditions& conditions);
    int RunEnd(const CCompiledRule& element, int position, const Conditions& conditions);
    bool MeetsConditions(int position, const Conditions& conditions) const;
    bool LiteralMatches(const CCompiledRule& element, int position) const;
    bool AnyMarked(int from, int to) const {
        return from < to && m_nextMarked[static_cast<std::size_t>(from)] < to;
    }
    void Mark(int from, int to);
    void CutAt(int length);
    static DWORD CellValue(const CDWordArray* values, std::size_t cell) {
        return cell < values->size() ? (*values)[cell] : 0;
    }
    std::size_t CellOf(int position) const {
        return static_cast<std::size_t>(position) * (m_doubleWidth ? 2 : 1);
    }
    CString TextOf(int begin, int end) const {
        return Utf16ToUtf8(std::u16string_view(m_wide + begin, static_cast<std::size_t>(end - begin)));
    }
    int ToolTipSource(int actionType) const {
        return actionType >= 0 && actionType < kOperationTypeCount
                   ? m_document->ToolTipSource[static_cast<std::size_t>(actionType)]
                   : 0;
    }
    const CDefinableToken* DefinableToken(const CCompiledRule& element) const;

    CParseDetails* m_document = nullptr;
    LPSTR m_text = nullptr;
    WCHAR* m_wide = nullptr;
    int m_length = 0;
    bool m_doubleWidth = false;
    const CDWordArray* m_attributes = nullptr;
    const CDWordArray* m_foregrounds = nullptr;
    const CDWordArray* m_backgrounds = nullptr;
    bool m_caseSensitive = false;
    // The next-to-last character is a carriage return: the next attempt with two characters left cuts.
    bool m_endsInReturn = false;
    bool EndsInReturn() const { return m_length >= 2 && m_wide[m_length - 2] == '\r'; }
    CActiveRule* m_lastTried = nullptr;

    std::vector<unsigned char> m_markers;
    // For each column, the first marked column at or after it (kNoMark when none).
    std::vector<int> m_nextMarked;
    // Per run element, the end of its run from each column (-1 while unknown): a small open-addressing
    // table from the element to its stretch of m_runPool.
    struct RunSlot {
        const CCompiledRule* element = nullptr;
        std::size_t offset = 0;
    };
    std::size_t RunOffset(const CCompiledRule& element);
    std::vector<RunSlot> m_runSlots;
    std::size_t m_runSlotsUsed = 0;
    std::vector<int> m_runPool;
    // The line in capitals, made for the first literal beyond ASCII.
    std::u16string m_upperLine;
    const std::u16string& UpperLine() {
        if (m_upperLine.size() != static_cast<std::size_t>(m_length)) {
            m_upperLine.resize(static_cast<std::size_t>(m_length));
            for (int i = 0; i < m_length; ++i)
                m_upperLine[static_cast<std::size_t>(i)] = qrt::rules::ToUpper(m_wide[i]);
        }
        return m_upperLine;
    }
    // Where each ASCII character stands on the line, one bit per column in m_words words.
    // Only the rows of characters the line holds are written; no other row is read.
    std::vector<std::uint64_t> m_positions;
    std::size_t m_words = 0;
    // Which ASCII characters the line holds.
    std::array<std::uint64_t, 2> m_lineHolds{};
    bool Holds(WCHAR c) const { return (m_lineHolds[c / 64] >> (c % 64)) & 1; }
    // m_lineHolds with each capital held also where only its small letter is.
    std::array<std::uint64_t, 2> m_lineHoldsFolded{};
    // Whether the line holds the ASCII character, in capitals when they compare equal.
    bool HoldsFolded(WCHAR c, bool capitals) const {
        return ((capitals ? m_lineHoldsFolded : m_lineHolds)[c / 64] >> (c % 64)) & 1;
    }
    // A character beyond ASCII whose capital is ASCII (a dotless i is an I): capitals are then searched
    // in the line in capitals.
    bool m_capitalsBeyondAscii = false;
    bool m_lineSetsMade = false;
    // m_positions, made for the first literal whose characters the line all holds.
    void MakePositions();
    bool m_positionsMade = false;
    // The text whose line sets (and positions) the buffers hold, until a cut changes the line.
    std::u16string m_setsLine;
    bool m_setsKept = false;
    bool m_positionsKept = false;
    std::vector<std::uint64_t> m_literalColumns;
    // The column loop's and the search's own buffers.
    std::vector<std::uint64_t> m_starts;
    std::vector<std::uint64_t> m_any;
    std::vector<std::uint64_t> m_byColumn;
    std::vector<Candidate> m_candidates;
    std::vector<CParsedURLPtr> m_items;
    // Columns of each item in m_items, for marking.
    std::vector<int> m_itemColumns;
    Attempt m_attempt;
};

void RuleMatcher::Mark(int from, int to) {
    if (from >= to)
        return;
    for (int position = from; position < to; ++position)
        m_markers[static_cast<std::size_t>(position)] = 1;
    for (int position = to - 1; position >= 0; --position) {
        const int next = m_markers[static_cast<std::size_t>(position)]
                             ? position
                             : m_nextMarked[static_cast<std::size_t>(position) + 1];
        if (position < from && next == m_nextMarked[static_cast<std::size_t>(position)])
            break;
        m_nextMarked[static_cast<std::size_t>(position)] = next;
    }
}

void RuleMatcher::CutAt(int length) {
    m_wide[length] = 0;
    if (m_text && std::strlen(m_text) > static_cast<std::size_t>(length))
        m_text[length] = 0;
    m_length = length;
    m_endsInReturn = EndsInReturn();
    // Runs measured to the old end may reach past the new one.
    m_runSlots.clear();
    m_runSlotsUsed = 0;
    m_runPool.clear();
    m_setsKept = false;
    m_positionsKept = false;
}

std::size_t RuleMatcher::RunOffset(const CCompiledRule& element) {
    if (m_runSlotsUsed * 2 >= m_runSlots.size()) {
        std::vector<RunSlot> old = std::move(m_runSlots);
        m_runSlots.assign(std::max<std::size_t>(64, old.size() * 2), RunSlot());
        m_runSlotsUsed = 0;
        for (const RunSlot& slot : old) {
            if (!slot.element)
                continue;
            std::size_t i = (reinterpret_cast<std::uintptr_t>(slot.element) >> 4) & (m_runSlots.size() - 1);
            while (m_runSlots[i].element)
                i = (i + 1) & (m_runSlots.size() - 1);
            m_runSlots[i] = slot;
            ++m_runSlotsUsed;
        }
    }
    const std::size_t mask = m_runSlots.size() - 1;
    std::size_t i = (reinterpret_cast<std::uintptr_t>(&element) >> 4) & mask;
    while (m_runSlots[i].element && m_runSlots[i].element != &element)
        i = (i + 1) & mask;
    if (!m_runSlots[i].element) {
        m_runSlots[i] = RunSlot{&element, m_runPool.size()};
        ++m_runSlotsUsed;
        m_runPool.resize(m_runPool.size() + static_cast<std::size_t>(m_length) + 1, -1);
    }
    return m_runSlots[i].offset;
}

bool RuleMatcher::MeetsConditions(int position, const Conditions& conditions) const {
    const std::size_t cell = CellOf(position);
    if (conditions.attributeMode != 0 && m_attributes) {
        const DWORD attributes = CellValue(m_attributes, cell);
        if (conditions.attributeMode == 2) {
            if ((attributes & RULE_ATTR_MASK) != conditions.attributeSet)
                return false;
        } else if ((attributes & conditions.attributeSet) != conditions.attributeSet ||
                   (attributes & conditions.attributeClear) != 0) {
            return false;
        }
    }
    if ((conditions.foreground != -1 || conditions.background != -1) && m_foregrounds && m_backgrounds) {
        if (conditions.foreground != -1 && CellValue(m_foregrounds, cell) != conditions.foreground)
            return false;
        if (conditions.background != -1 && CellValue(m_backgrounds, cell) != conditions.background)
            return false;
    }
    return true;
}

bool RuleMatcher::LiteralMatches(const CCompiledRule& element, int position) const {
    const std::u16string& literal = element.WideText;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const WCHAR onLine = m_wide[static_cast<std::size_t>(position) + i];
        const WCHAR inRule = literal[i];
        if (onLine == inRule)
            continue;
        if (m_caseSensitive || qrt::rules::ToUpper(onLine) != qrt::rules::ToUpper(inRule))
            return false;
    }
    return true;
}

const CDefinableToken* RuleMatcher::DefinableToken(const CCompiledRule& element) const {
    const bool system =
        element.TokenCode == RULE_TOKEN_SYSTEM_SET_RUN || element.TokenCode == RULE_TOKEN_SYSTEM_SET_CHAR;
    const CDefinableTokenSlots* slots =
        system ? m_document->SystemDefinableTokens : &m_document->DefinableTokens;
    if (!slots || element.Number < 0 || element.Number >= kDefinableTokenCount)
        return nullptr;
    return (*slots)[static_cast<std::size_t>(element.Number)].get();
}

bool RuleMatcher::ClassTest(const CCompiledRule& element, int position, const Conditions& conditions) {
    const WCHAR c = m_wide[position];
    switch (element.TokenCode) {
    case RULE_TOKEN_URL_RUN:
    case RULE_TOKEN_URL_CHAR:
        return IsURLCharacter(c);
    case RULE_TOKEN_DIGIT_RUN:
    case RULE_TOKEN_DIGIT_CHAR:
        return qrt::rules::IsDigit(c);
    case RULE_TOKEN_ALNUM_RUN:
    case RULE_TOKEN_ALNUM_CHAR:
        return qrt::rules::IsLetterOrDigit(c);
    case RULE_TOKEN_ALPHA_RUN:
    case RULE_TOKEN_ALPHA_CHAR:
        return qrt::rules::IsLetter(c);
    case RULE_TOKEN_UPPER_RUN:
    case RULE_TOKEN_UPPER_CHAR:
        return qrt::rules::IsUpper(c);
    case RULE_TOKEN_LOWER_RUN:
    case RULE_TOKEN_LOWER_CHAR:
        return qrt::rules::IsLower(c);
    case RULE_TOKEN_UNICODE_CHAR:
        return c == element.Number;
    case RULE_TOKEN_DOCUMENT_SET_RUN:
    case RULE_TOKEN_SYSTEM_SET_RUN:
    case RULE_TOKEN_DOCUMENT_SET_CHAR:
    case RULE_TOKEN_SYSTEM_SET_CHAR: {
        const CDefinableToken* token = DefinableToken(element);
        return token && token->Test(c);
    }
    case RULE_TOKEN_EXCEPT_RUN:
    case RULE_TOKEN_EXCEPT_CHAR:
        // An empty sub-pattern lets every character pass.
        if (!element.SubPattern || element.SubPattern->empty())
            return true;
        return !Matches(*element.SubPattern->front(), position, conditions);
    case RULE_TOKEN_ANY_RUN:
        return true;
    default:
        return false;
    }
}

int RuleMatcher::RunEnd(const CCompiledRule& element, int position, const Conditions& conditions) {
    // Offsets, not pointers: measuring a "*!" run measures its sub-pattern's runs, which may grow the pool.
    const std::size_t base = RunOffset(element);
    auto known = [&](int p) { return m_runPool[base + static_cast<std::size_t>(p)]; };
    if (known(position) >= 0)
        return known(position);
    int end = position;
    while (end < m_length && known(end) < 0 && ClassTest(element, end, conditions) &&
           MeetsConditions(end, conditions))
        ++end;
    // Stopped on a column whose run is already known: this run goes on to where that one ends.
    if (end < m_length && known(end) >= 0)
        end = known(end);
    else
        m_runPool[base + static_cast<std::size_t>(end)] = end;
    for (int p = position; p < end && known(p) < 0; ++p)
        m_runPool[base + static_cast<std::size_t>(p)] = end;
    return end;
}

int RuleMatcher::ProcessRecursiveTokens(const CCompiledRule& element, int position,
                                        const Conditions& conditions) {
    const int remaining = m_length - position;
    const int count = element.RepeatCount;
    if (count >= 2 && remaining < count)
        return -1;
    const int code = element.TokenCode;
    if (code == RULE_TOKEN_LITERAL) {
        if (remaining < element.TextLength || !LiteralMatches(element, position))
            return -1;
        return element.TextLength;
    }
    if (code == RULE_TOKEN_ANY_RUN && !conditions.Any())
        return remaining;
    if (IsRunToken(code)) {
        if (remaining == 0)
            return -1;
        const int run = RunEnd(element, position, conditions) - position;
        return run > 0 ? run : -1;
    }
    if (code == RULE_TOKEN_ANY_CHAR)
        return (count == 1 && remaining == 0) ? 0 : count;
    if (IsSingleCharacterToken(code)) {
        if (remaining < count)
            return -1;
        if (code == RULE_TOKEN_EXCEPT_CHAR && (!element.SubPattern || element.SubPattern->empty()))
            return -1;
        for (int i = 0; i < count; ++i) {
            if (!ClassTest(element, position + i, conditions))
                return -1;
        }
        return count;
    }
    return -1;
}

const CCompiledRule* RuleMatcher::LeadingElement(const CActiveRule& rule) {
    for (const auto& element : rule.CompiledFind) {
        if (!IsControlToken(element->TokenCode))
            return element.get();
    }
    return nullptr;
}

bool RuleMatcher::CannotStart(const CCompiledRule& lead, int start) {
    const int code = lead.TokenCode;
    if (code == RULE_TOKEN_LITERAL)
        return m_length - start < lead.TextLength || !LiteralMatches(lead, start);
    // A run or a class character needs its first character to be of the class; conditions and counts
    // only ask for more. Exceptions are left to the full match, which measures them once per column.
    if ((IsRunToken(code) || IsSingleCharacterToken(code)) && code != RULE_TOKEN_ANY_RUN &&
        code != RULE_TOKEN_EXCEPT_RUN && code != RULE_TOKEN_EXCEPT_CHAR) {
        const Conditions none;
        return start >= m_length || !ClassTest(lead, start, none);
    }
    return false;
}

void RuleMatcher::MakeLineSets() {
    if (m_lineSetsMade)
        return;
    m_words = (static_cast<std::size_t>(m_length) + 63) / 64;
    // Both halves in registers: the loop runs over every character of every line searched.
    std::uint64_t low = m_lineHolds[0];
    std::uint64_t high = m_lineHolds[1];
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_length); ++i) {
        const WCHAR c = m_wide[i];
        const std::uint64_t bit = std::uint64_t{1} << (c % 64);
        low |= c < 0x40 ? bit : 0;
        high |= c >= 0x40 && c < 0x80 ? bit : 0;
        if (c >= 0x80 && qrt::rules::ToUpper(c) < 0x80)
            m_capitalsBeyondAscii = true;
    }
    m_lineHolds[0] = low;
    m_lineHolds[1] = high;
    // 'a'..'z' stand 32 bits above 'A'..'Z', all in the upper half.
    constexpr std::uint64_t kCapitals = ((std::uint64_t{1} << 26) - 1) << ('A' - 0x40);
    m_lineHoldsFolded = {low, high | ((high >> 32) & kCapitals)};
    m_lineSetsMade = true;
    m_setsLine.assign(m_wide, static_cast<std::size_t>(m_length));
    m_setsKept = true;
    m_positionsKept = false;
}

void RuleMatcher::MakePositions() {
    if (m_positionsMade)
        return;
    if (m_positions.size() < 0x80 * m_words)
        m_positions.resize(0x80 * m_words);
    for (std::size_t half = 0; half < m_lineHolds.size(); ++half) {
        for (std::uint64_t held = m_lineHolds[half]; held != 0; held &= held - 1) {
            const std::size_t c = half * 64 + static_cast<std::size_t>(std::countr_zero(held));
            std::fill_n(m_positions.data() + c * m_words, m_words, 0);
        }
    }
    const std::size_t length = static_cast<std::size_t>(m_length);
    for (std::size_t w = 0; w < m_words; ++w) {
        std::uint64_t* const word = m_positions.data() + w;
        const std::size_t from = w * 64;
        const std::size_t to = std::min(length, from + 64);
        for (std::size_t i = from; i < to; ++i) {
            const WCHAR c = m_wide[i];
            if (c < 0x80)
                word[c * m_words] |= std::uint64_t{1} << (i - from);
        }
    }
    m_positionsMade = true;
    m_positionsKept = m_setsKept;
}

bool RuleMatcher::LiteralColumns(const std::u16string& literal, bool capitals, std::uint64_t* columns) {
    if (capitals && m_capitalsBeyondAscii)
        return false;
    // In capitals a letter stands where its capital or its small letter does (the literal holds capitals).
    auto small = [capitals](WCHAR c) -> WCHAR {
        return capitals && c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
    };
    for (const WCHAR c : literal) {
        if (c >= 0x80)
            return false;
    }
    // Most literals a line lacks have a character it lacks.
    for (const WCHAR c : literal) {
        if (!HoldsFolded(c, capitals)) {
            std::fill_n(columns, m_words, 0);
            return true;
        }
    }
    if (literal.empty()) {
        std::fill_n(columns, m_words, ~std::uint64_t{0});
        return true;
    }
    // Where the first character stands, each compared on with the rest: most fail at once.
    MakePositions();
    std::fill_n(columns, m_words, 0);
    const WCHAR head = literal[0];
    const WCHAR headSmall = small(head);
    const std::uint64_t* at = Holds(head) ? m_positions.data() + head * m_words : nullptr;
    const std::uint64_t* also =
        headSmall != head && Holds(headSmall) ? m_positions.data() + headSmall * m_words : nullptr;
    const std::size_t size = literal.size();
    const std::size_t length = static_cast<std::size_t>(m_length);
    for (std::size_t w = 0; w < m_words; ++w) {
        for (std::uint64_t bits = (at ? at[w] : 0) | (also ? also[w] : 0); bits != 0; bits &= bits - 1) {
            const std::size_t column = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            if (column + size > length)
                break;
            std::size_t i = 1;
            while (i < size && (m_wide[column + i] == literal[i] || m_wide[column + i] == small(literal[i])))
                ++i;
            if (i == size)
                columns[w] |= std::uint64_t{1} << (column % 64);
        }
    }
    return true;
}

void RuleMatcher::StartColumns(const Candidate& candidate, std::uint64_t* columns) {
    std::fill_n(columns, m_words, 0);
    if (!candidate.lead || candidate.hopeless)
        return;
    const int first = candidate.firstColumn != -1 ? std::max(candidate.firstColumn, 0) : 0;
    const int last = candidate.lastColumn != -1 ? std::min(candidate.lastColumn, m_length - 1) : m_length - 1;
    if (first > last)
        return;
    auto set = [columns](int column) {
        columns[static_cast<std::size_t>(column) / 64] |= std::uint64_t{1} << (column % 64);
    };
    const CCompiledRule& lead = *candidate.lead;
    const int code = lead.TokenCode;
    const bool capitals = !candidate.caseSensitive;
    if (code == RULE_TOKEN_LITERAL && LeadSearchable(candidate) && candidate.leadColumns != kNoLeadColumns) {
        // Found already, with the same compare, by the literal check.
        std::copy_n(m_leadColumns.begin() + static_cast<std::ptrdiff_t>(candidate.leadColumns), m_words,
                    columns);
    } else if (code == RULE_TOKEN_LITERAL && LeadSearchable(candidate) &&
               LiteralColumns(capitals ? lead.UpperText : lead.WideText, capitals, columns)) {
        // Cut to the reach below.
    } else if (code == RULE_TOKEN_LITERAL && LeadSearchable(candidate)) {
        // The compare of a literal is the search's: exact, or equal in capitals.
        const std::u16string_view line =
            capitals ? std::u16string_view(UpperLine())
                     : std::u16string_view(m_wide, static_cast<std::size_t>(m_length));
        const std::u16string& literal = capitals ? lead.UpperText : lead.WideText;
        for (std::size_t found = line.find(literal, static_cast<std::size_t>(first));
             found != std::u16string_view::npos && found <= static_cast<std::size_t>(last);
             found = line.find(literal, found + 1))
            set(static_cast<int>(found));
    } else {
        // Other leads are tested where the column loop comes to them: marked columns spare the test.
        std::fill_n(columns, m_words, ~std::uint64_t{0});
    }
    // Only the reach.
    for (std::size_t w = 0; w < m_words; ++w) {
        const int low = static_cast<int>(w * 64);
        std::uint64_t keep = ~std::uint64_t{0};
        if (first > low)
            keep = first - low >= 64 ? 0 : keep << (first - low);
        if (last < low + 63)
            keep &= last < low ? 0 : ~std::uint64_t{0} >> (63 - (last - low));
        columns[w] &= keep;
    }
}

void RuleMatcher::MarkItemsFrom(std::size_t itemsBefore) {
    const int limit = m_doubleWidth ? m_length - 1 : m_length;
    for (std::size_t i = itemsBefore; i < m_items.size(); ++i) {
        const int from = std::min(m_items[i]->GetStartPos(), limit);
        Mark(std::max(from, 0), std::min(m_items[i]->GetStartPos() + m_itemColumns[i], limit));
    }
}

void RuleMatcher::SearchStartColumns(const std::vector<Candidate>& candidates, bool singleRule) {
    // Every other column fails at the lead for every candidate, as the full loop would find out.
    MakeLineSets();
    std::vector<std::uint64_t>& starts = m_starts;
    starts.assign(candidates.size() * m_words, 0);
    std::vector<std::uint64_t>& any = m_any;
    any.assign(m_words, 0);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // A candidate that cannot start anywhere keeps its zeroed columns.
        if (!candidates[i].lead || candidates[i].hopeless)
            continue;
        std::uint64_t* columns = starts.data() + i * m_words;
        StartColumns(candidates[i], columns);
        for (std::size_t w = 0; w < m_words; ++w)
            any[w] |= columns[w];
    }
    // One attempt of candidate i at the column: true once a single rule has decided.
    auto attempt = [&](std::size_t i, int column) {
        const Candidate& candidate = candidates[i];
        if (candidate.hotSpotAtStart && m_markers[static_cast<std::size_t>(column)])
            return false;
        m_caseSensitive = candidate.caseSensitive;
        if (CannotStart(*candidate.lead, column))
            return false;
        const std::size_t itemsBefore = m_items.size();
        if (SearchForSearchRule(*candidate.rule, column) <= 0)
            return false;
        if (singleRule) {
            // Whatever the rule did at its first column with a consumption decides.
            m_lastTried = candidate.rule;
            return true;
        }
        MarkItemsFrom(itemsBefore);
        return false;
    };
    if (candidates.size() <= 64) {
        // Turned per column, the candidates that may start there are visited without testing the others.
        std::vector<std::uint64_t>& byColumn = m_byColumn;
        byColumn.assign(m_words * 64, 0);
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            for (std::size_t w = 0; w < m_words; ++w) {
                for (std::uint64_t bits = starts[i * m_words + w]; bits != 0; bits &= bits - 1)
                    byColumn[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))] |= std::uint64_t{1}
                                                                                           << i;
            }
        }
        for (std::size_t w = 0; w < m_words; ++w) {
            for (std::uint64_t bits = any[w]; bits != 0; bits &= bits - 1) {
                const std::size_t column = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
                for (std::uint64_t which = byColumn[column]; which != 0; which &= which - 1) {
                    if (attempt(static_cast<std::size_t>(std::countr_zero(which)), static_cast<int>(column)))
                        return;
                }
            }
        }
    } else {
        for (std::size_t w = 0; w < m_words; ++w) {
            for (std::uint64_t bits = any[w]; bits != 0; bits &= bits - 1) {
                const int column = static_cast<int>(w * 64) + std::countr_zero(bits);
                const std::uint64_t bit = std::uint64_t{1} << (column % 64);
                for (std::size_t i = 0; i < candidates.size(); ++i) {
                    if ((starts[i * m_words + w] & bit) && attempt(i, column))
                        return;
                }
            }
        }
    }
    // The last one tried is the last rule, in order, in reach of the last column any rule reaches.
    int lastReached = -1;
    for (const Candidate& candidate : candidates) {
        const int low = candidate.firstColumn == -1 ? 0 : std::max(candidate.firstColumn, 0);
        const int high =
            candidate.lastColumn == -1 ? m_length - 1 : std::min(candidate.lastColumn, m_length - 1);
        if (low <= high && high >= lastReached) {
            lastReached = high;
            m_lastTried = candidate.rule;
        }
    }
}

bool RuleMatcher::HoldsRequiredLiterals(const CActiveRule& rule, const CCompiledRule* lead,
                                        std::size_t* leadColumns) {
    MakeLineSets();
    const std::u16string_view line(m_wide, static_cast<std::size_t>(m_length));
    for (const auto& element : rule.CompiledFind) {
        if (element->TokenCode != RULE_TOKEN_LITERAL || element->WideText.empty())
            continue;
        // Characters that are equal in capitals are what the literal compare accepts when case does not
        // matter; a literal compiled elsewhere has no capitals kept and is taken as present.
        const bool caseSensitive = rule.CaseSensitive != 0;
        if (!caseSensitive && element->UpperText.size() != element->WideText.size())
            continue;
        const std::u16string& literal = caseSensitive ? element->WideText : element->UpperText;
        // Most literals a line lacks have a character it lacks, found without a search.
        if (caseSensitive || !m_capitalsBeyondAscii) {
            for (const WCHAR c : literal) {
                if (c < 0x80 && !HoldsFolded(c, !caseSensitive))
                    return false;
            }
        }
        m_literalColumns.resize(m_words);
        if (LiteralColumns(literal, !caseSensitive, m_literalColumns.data())) {
            if (std::all_of(m_literalColumns.begin(), m_literalColumns.end(),
                            [](std::uint64_t word) { return word == 0; }))
                return false;
            if (element.get() == lead) {
                *leadColumns = m_leadColumns.size();
                m_leadColumns.insert(m_leadColumns.end(), m_literalColumns.begin(), m_literalColumns.end());
            }
            continue;
        }
        const std::u16string_view searched = caseSensitive ? line : std::u16string_view(UpperLine());
        if (searched.find(literal) == std::u16string_view::npos)
            return false;
    }
    return true;
}

int RuleMatcher::SearchForSearchRule(CActiveRule& rule, int start) {
    Attempt& a = m_attempt;
    a.rule = &rule;
    a.position = start;
    a.hotSpotStart = start;
    a.collectedBegin = -1;
    a.highlighting = true;
    a.parameter = -1;
    for (std::uint32_t used = a.parametersUsed; used != 0; used &= used - 1)
        a.parameterSpans[static_cast<std::size_t>(std::countr_zero(used))].clear();
    a.parametersUsed = 0;
    a.conditions = Conditions();
    a.spans.clear();

    bool failed = false;
    for (const auto& elementPointer : rule.CompiledFind) {
        const CCompiledRule& element = *elementPointer;
        switch (element.TokenCode) {
        case RULE_TOKEN_NO_HIGHLIGHT:
            if (a.collectedBegin >= 0)
                a.spans.push_back({a.hotSpotStart, a.collectedBegin, a.position});
            a.collectedBegin = -1;
            a.highlighting = false;
            continue;
        case RULE_TOKEN_END_NO_HIGHLIGHT:
            a.highlighting = true;
            a.hotSpotStart = a.position;
            continue;
        case RULE_TOKEN_PARAMETER:
            a.parameter = element.Number;
            continue;
        case RULE_TOKEN_END_PARAMETER:
            a.parameter = -1;
            continue;
        case RULE_TOKEN_ATTRIBUTES:
            a.conditions.attributeMode = element.AttrExact ? 2 : 1;
            a.conditions.attributeSet = static_cast<DWORD>(element.Number);
            a.conditions.attributeClear = static_cast<DWORD>(element.AttrClearMask);
            continue;
        case RULE_TOKEN_END_ATTRIBUTES:
            a.conditions.attributeMode = 0;
            continue;
        case RULE_TOKEN_FOREGROUND:
            a.conditions.foreground = static_cast<DWORD>(element.Number);
            continue;
        case RULE_TOKEN_END_FOREGROUND:
            a.conditions.foreground = -1;
            continue;
        case RULE_TOKEN_BACKGROUND:
            a.conditions.background = static_cast<DWORD>(element.Number);
            continue;
        case RULE_TOKEN_END_BACKGROUND:
            a.conditions.background = -1;
            continue;
        default:
            break;
        }
        const int consumed = ProcessRecursiveTokens(element, a.position, a.conditions);
        if (consumed < 0 ||
            (consumed > 0 && a.highlighting && AnyMarked(a.position, a.position + consumed))) {
            failed = true;
            break;
        }
        if (consumed == 0)
            continue;
        // Runs only take characters that meet the conditions; other elements are checked afterwards.
        bool meets = true;
        if (!IsRunToken(element.TokenCode) && a.conditions.Any()) {
            for (int p = a.position; p < a.position + consumed && meets; ++p)
                meets = MeetsConditions(p, a.conditions);
        }
        if (a.highlighting && a.collectedBegin < 0)
            a.collectedBegin = a.position;
        if (a.parameter >= 0 && a.parameter < kParameterCount) {
            a.parameterSpans[static_cast<std::size_t>(a.parameter)].emplace_back(a.position, consumed);
            a.parametersUsed |= std::uint32_t{1} << a.parameter;
        }
        a.position += consumed;
        if (!meets) {
            failed = true;
            break;
        }
    }
    const int consumedTotal = a.position - start;
    if (failed)
        return consumedTotal;
    if (a.collectedBegin >= 0)
        a.spans.push_back({a.hotSpotStart, a.collectedBegin, a.position});
    if (a.spans.empty())
        return consumedTotal;

    CString parameters[kParameterCount];
    for (int n = 0; n < kParameterCount; ++n) {
        for (const auto& [from, length] : a.parameterSpans[static_cast<std::size_t>(n)])
            parameters[n] += TextOf(from, from + length);
    }
    const FilledText target = BuildFullTarget(rule.CompiledAction, parameters, kParameterCount);
    // The rule's own sound and box unless the match's parameters go into them.
    const CSoundAction* sound = &rule.SoundAction;
    std::optional<CSoundAction> replacedSound;
    if (sound->GetSoundAction() == SOUND_ACTION_WAVE_FILE) {
        replacedSound.emplace(*sound);
        replacedSound->SetWaveFile(ReplacedParameters(sound->GetWaveFile(), parameters));
        sound = &*replacedSound;
    } else if (sound->GetSoundAction() == SOUND_ACTION_SPEECH) {
        replacedSound.emplace(*sound);
        replacedSound->SetTextToSpeech(ReplacedParameters(sound->GetTextToSpeech(), parameters));
        sound = &*replacedSound;
    }
    const bool messageBox = rule.ActionType == OPERATION_MESSAGE_BOX;
    std::optional<CMessageBoxAction> box;
    if (messageBox) {
        box.emplace(rule.MessageBoxAction);
        box->SetTitle(ReplacedParameters(box->GetTitle(), parameters));
        box->SetMessage(ReplacedParameters(box->GetMessageA(), parameters));
    }
    const bool substitute = rule.Appearance.TextSubstitute != 0;
    const CString substitution =
        substitute ? ReplacedParameters(rule.Appearance.SubstitutionText, parameters) : "";

    for (std::size_t i = 0; i < a.spans.size(); ++i) {
        const FoundSpan& span = a.spans[i];
        CParsedURLPtr item(new CParsedURL(TextOf(span.begin, span.end)));
        item->SetAppearance(&rule.Appearance);
        item->SetActionType(rule.ActionType);
        item->SetStartPos(span.start);
        item->SetState(1);
        *item->GetSoundEvent() = *sound;
        if (messageBox)
            *item->GetMessageBoxEvent() = *box;
        if (substitute)
            item->SetParsedTextSubString(substitution);
        item->SetFullURL(target);
        item->SetToolTip(&rule, ToolTipSource(rule.ActionType));
        if (rule.ActionType == OPERATION_POPUP_MENU && i + 1 == a.spans.size()) {
            int highest = -1;
            for (int n = 0; n < kParameterCount; ++n) {
                if (!parameters[n].empty())
                    highest = n;
            }
            item->GetParameters().assign(parameters, parameters + highest + 1);
        }
        m_items.push_back(std::move(item));
        m_itemColumns.push_back(span.end - span.begin);
    }
    return consumedTotal;
}

void RuleMatcher::AddAreaItem(CActiveRule& rule) {
    const int half = m_doubleWidth ? 2 : 1;
    const int start = rule.FirstColumn == -1 ? 0 : rule.FirstColumn / half;
    int end = rule.LastColumn == -1 ? m_length - 1 : rule.LastColumn / half;
    end = std::min(end, m_length - 1);
    CString text;
    if (start <= end) {
        Mark(start, end + 1);
        text = TextOf(start, end + 1);
    }
    CParsedURLPtr item(new CParsedURL(text));
    item->SetAppearance(&rule.Appearance);
    item->SetActionType(rule.ActionType);
    item->SetIsAreaItem(1);
    *item->GetSoundEvent() = rule.SoundAction;
    if (rule.ActionType == OPERATION_MESSAGE_BOX)
        *item->GetMessageBoxEvent() = rule.MessageBoxAction;
    item->SetParsedTextSubString(rule.Appearance.SubstitutionText);
    item->SetStartPos(start);
    item->SetState(1);
    item->SetFullURL(rule.ActionText, TRUE);
    item->SetToolTip(&rule, ToolTipSource(rule.ActionType));
    m_items.push_back(std::move(item));
    m_itemColumns.push_back(0);
}

CParsedURLPtr RuleMatcher::Search(int line, int first, int last, int firstConditional, bool singleRule,
                                  bool switchingPass) {
    const auto& rules = m_document->Rules;
    auto ruleAt = [&](int index) -> CActiveRule& {
        if (index < 0 || index >= static_cast<int>(rules.size()))
            AfxThrowInvalidArgException();
        return *rules[static_cast<std::size_t>(index)];
    };

    if (!singleRule && !switchingPass) {
        const int areaLast = firstConditional == -1 ? last : std::min(last, firstConditional - 1);
        for (int index = first; index <= areaLast; ++index) {
            CActiveRule& rule = ruleAt(index);
            if (rule.GetEffectiveActiveState() != 0 && LineInRange(rule, line) &&
                !IsPageOperation(rule.ActionType))
                AddAreaItem(rule);
        }
    }

    if (firstConditional != -1) {
        // What does not depend on the column is decided once per line.
        std::vector<Candidate>& candidates = m_candidates;
        candidates.clear();
        for (int index = firstConditional; index <= last; ++index) {
            CActiveRule& rule = ruleAt(index);
            if (rule.GetEffectiveActiveState() == 0 || !LineInRange(rule, line) ||
                IsPageOperation(rule.ActionType) != (singleRule || switchingPass))
                continue;
            const CCompiledRule* lead = LeadingElement(rule);
            std::size_t leadColumns = kNoLeadColumns;
            const bool hopeless =
                m_document->RequiredLiteralCheck && !HoldsRequiredLiterals(rule, lead, &leadColumns);
            candidates.push_back(Candidate{&rule, lead, rule.FirstColumn, rule.LastColumn,
                                           rule.HotSpotAtStart != 0, rule.CaseSensitive != 0, hopeless,
                                           leadColumns});
        }
        if (candidates.empty()) {
            // Nothing to try, and no rule in reach to name the last one tried.
        } else if (m_document->RequiredLiteralCheck && !m_endsInReturn) {
            SearchStartColumns(candidates, singleRule);
        } else {
            // Every column with every rule in reach: the full match (and a line handed over with its
            // line end, which each rule in reach of a column cuts again).
            for (int column = 0; column < m_length; ++column) {
                for (const Candidate& candidate : candidates) {
                    if ((candidate.firstColumn != -1 && column < candidate.firstColumn) ||
                        (candidate.lastColumn != -1 && column > candidate.lastColumn))
                        continue;
                    // A line handed over with its line end: the carriage return and what follows are not
                    // matched.
                    if (m_endsInReturn && m_length - column >= 2)
                        CutAt(m_length - 2);
                    m_lastTried = candidate.rule;
                    if (!candidate.lead || candidate.hopeless)
                        continue;
                    if (candidate.hotSpotAtStart && m_markers[static_cast<std::size_t>(column)])
                        continue;
                    m_caseSensitive = candidate.caseSensitive;
                    // Most rules fail on their first element at most columns: find that out before setting
                    // up.
                    if (CannotStart(*candidate.lead, column))
                        continue;
                    const std::size_t itemsBefore = m_items.size();
                    if (SearchForSearchRule(*candidate.rule, column) <= 0)
                        continue;
                    if (singleRule) {
                        // Whatever the rule did at its first column with a consumption decides.
                        column = m_length;
                        break;
                    }
                    MarkItemsFrom(itemsBefore);
                }
            }
        }
    }

    if (m_lastTried)
        m_document->SetCurrentSearchRule(m_lastTried);
    for (std::size_t i = 0; i + 1 < m_items.size(); ++i)
        m_items[i]->SetNext(m_items[i + 1]);
    return m_items.empty() ? nullptr : m_items.front();
}

} // namespace

CParsedURLPtr CParseDetails::SearchForURLs(int line, LPSTR text, WCHAR* wideText, int ruleSelector,
                                           BOOL doubleWidth, const CDWordArray* attributes,
                                           const CDWordArray* foregrounds, const CDWordArray* backgrounds,
                                           BOOL switchingPass, const CActiveRulePage* page) {
    if (!wideText)
        return nullptr;
    int first = -1;
    int last = -1;
    int firstConditional = -1;
    const bool singleRule = ruleSelector >= 0;
    if (singleRule) {
        first = last = firstConditional = ruleSelector;
    } else if (ruleSelector == RULES_BEFORE_PAGES) {
        if (switchingPass) {
            first = 0;
            last = BeforePageFirstRule - 1;
            firstConditional = 0;
        } else {
            first = BeforePageFirstRule;
            last = BeforePageLastRule;
            firstConditional = BeforePageFirstConditional;
        }
    } else if (ruleSelector == RULES_OF_PAGE) {
        if (!page)
            return nullptr;
        first = page->FirstRuleIndex;
        last = page->LastRuleIndex;
        firstConditional = page->FirstConditionalRuleIndex;
    } else if (ruleSelector == RULES_AFTER_PAGES) {
        first = AfterPageFirstRule;
        last = AfterPageLastRule;
        firstConditional = AfterPageFirstConditional;
    }
    if (first < 0 || last < 0)
        return nullptr;
    // One matcher per thread keeps its buffers from search to search; a search within a search (none is
    // known) gets its own.
    thread_local RuleMatcher kept;
    thread_local bool keptInUse = false;
    std::unique_ptr<RuleMatcher> own;
    RuleMatcher* matcher = &kept;
    if (keptInUse) {
        own = std::make_unique<RuleMatcher>();
        matcher = own.get();
    }
    struct Release {
        RuleMatcher* matcher;
        bool* inUse;
        ~Release() {
            matcher->End();
            if (inUse)
                *inUse = false;
        }
    } release{matcher, own ? nullptr : &keptInUse};
    if (!own)
        keptInUse = true;
    matcher->Begin(*this, text, wideText, doubleWidth, attributes, foregrounds, backgrounds);
    return matcher->Search(line, first, last, firstConditional, singleRule, switchingPass != 0);
}
