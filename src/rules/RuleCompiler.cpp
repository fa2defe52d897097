// The rule compiler (see RuleCompiler.h).
#include "rules/RuleCompiler.h"

#include <charconv>
#include <climits>
#include <cstring>

#include "platform/MessageBox.h"
#include "rules/RuleText.h"
#include "rules/RuleTokens.h"
#include "utils/TextColours.h"

namespace {

using qrt::rules::UnEscapeRuleText;
using qrt::rules::Utf8ToUtf16;

void AppendLiteral(CCompiledRuleList& list, CString text) {
    auto element = std::make_unique<CCompiledRule>();
    element->WideText = Utf8ToUtf16(text);
    element->TextLength = static_cast<int>(element->WideText.size());
    for (const WCHAR c : element->WideText)
        element->UpperText += qrt::rules::ToUpper(c);
    element->Text = std::move(text);
    list.push_back(std::move(element));
}

// The value of a number argument, and whether it is written exactly as "%d" writes it: -1 passes,
// +1, " 1" and 01 do not.
bool ParseNumberArgument(std::string_view text, int& value) {
    value = 0;
    if (text.empty())
        return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error != std::errc())
        return false;
    value = parsed;
    return end == text.data() + text.size() && std::to_string(parsed) == text;
}

bool IsDefinableSetToken(int code) {
    return code == RULE_TOKEN_DOCUMENT_SET_RUN || code == RULE_TOKEN_SYSTEM_SET_RUN ||
           code == RULE_TOKEN_DOCUMENT_SET_CHAR || code == RULE_TOKEN_SYSTEM_SET_CHAR;
}

// Turns the compiled argument of an AT token into its masks. Each piece starts over in set mode with no
// exact flag and no clear mask; tokens and empty pieces are skipped; + and - switch the mode, = as the
// first character of the first piece asks for exact attributes, other characters are ignored.
void ComputeAttributeMasks(CCompiledRule& element) {
    if (!element.SubPattern)
        return;
    const CCompiledRuleList& pieces = *element.SubPattern;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        element.AttrExact = 0;
        element.AttrClearMask = 0;
        const CCompiledRule& piece = *pieces[index];
        if (piece.TokenCode != RULE_TOKEN_LITERAL || piece.Text.empty())
            continue;
        bool setMode = true;
        for (std::size_t position = 0; position < piece.Text.size(); ++position) {
            const char c = piece.Text[position];
            if (c == '+') {
                setMode = true;
            } else if (c == '-') {
                setMode = false;
            } else if (c == '=' && index == 0 && position == 0) {
                element.AttrExact = 1;
            } else if (const DWORD bit = RuleAttributeBit(c); bit != 0) {
                if (setMode)
                    element.Number |= static_cast<int>(bit);
                else
                    element.AttrClearMask |= static_cast<int>(bit);
            }
        }
    }
    element.SubPattern.reset();
}

class Compiler {
public:
    bool Compile(CCompiledRuleList& list, std::string_view text, int depth) {
        bool ok = true;
        std::string_view rest = text;
        while (!rest.empty()) {
            const int start = FindTokenStart(rest, TRUE);
            if (start != 0) {
                const std::size_t length = start < 0 ? rest.size() : static_cast<std::size_t>(start);
                AppendLiteral(list, UnEscapeRuleText(rest.substr(0, length)));
                rest.remove_prefix(length);
            }
            if (rest.empty())
                break;
            const int end = FindTokenMatchingEnd(rest, TRUE);
            if (end < 0) {
                ok = false;
                break;
            }
            const std::string_view token = rest.substr(0, static_cast<std::size_t>(end) + 1);
            rest.remove_prefix(token.size());
            if (token.size() == 2 || !CompileToken(list, token, depth))
                ok = false;
        }
        if (!ok)
            list.clear();
        return ok;
    }

private:
    bool CompileToken(CCompiledRuleList& list, std::string_view token, int depth) {
        const std::string_view inner = token.substr(1, token.size() - 2);
        std::size_t digits = 0;
        long long count = 0;
        while (digits < inner.size() && inner[digits] >= '0' && inner[digits] <= '9') {
            count = std::min<long long>(count * 10 + (inner[digits] - '0'), INT_MAX);
            ++digits;
        }
        const std::string_view named = inner.substr(digits);
        const RuleTokenRow* row = FindRuleTokenRow(named);
        if (!row) {
            // Not a token: the text stands for itself, brackets and count included.
            AppendLiteral(list, CString(token));
            return true;
        }
        if (row->code == RULE_TOKEN_KEY || row->code == RULE_TOKEN_PC_KEY) {
            // A key name for the host. With a parameter token inside, the key name is parameter 1,
            // whichever parameter was written.
            const std::size_t inside = inner.find('<');
            if (inside == std::string_view::npos) {
                AppendLiteral(list, CString(token));
                return true;
            }
            AppendLiteral(list, CString(token.substr(0, 1 + inside)));
            CCompiledRuleList parameter;
            Compile(parameter, "<P1>", depth);
            for (auto& element : parameter)
                list.push_back(std::move(element));
            AppendLiteral(list, ")>");
            return true;
        }

        auto element = std::make_unique<CCompiledRule>();
        element->TokenCode = row->code;
        element->RepeatCount = count < 2 ? 1 : static_cast<int>(count);
        const std::string_view argument = named.substr(std::strlen(row->name));
        bool valid = false;
        bool emptyAllowed = true;
        if (row->flags & RULE_ARG_NUMBER) {
            element->ArgumentType = 2;
            valid = ParseNumberArgument(argument, element->Number);
            if (IsDefinableSetToken(row->code)) {
                emptyAllowed = false;
                valid = valid && element->Number >= 1 && element->Number <= 40;
                if (valid)
                    element->Number -= 1;
            }
        } else if (row->flags & RULE_ARG_SUB_PATTERN) {
            auto subPattern = std::make_unique<CCompiledRuleList>();
            if (depth < kMaxRuleNesting || argument.empty())
                valid = Compile(*subPattern, argument, depth + 1);
            element->SubPattern = std::move(subPattern);
            if (row->code == RULE_TOKEN_ATTRIBUTES)
                ComputeAttributeMasks(*element);
        } else {
            valid = argument.empty();
        }
        if (row->code == RULE_TOKEN_FOREGROUND || row->code == RULE_TOKEN_BACKGROUND)
            element->Number = static_cast<int>(ColourIndex2Palette(element->Number));
        if (!(valid || (argument.empty() && emptyAllowed)))
            return false;
        list.push_back(std::move(element));
        return true;
    }
};

} // namespace

bool CompileRuleText(CCompiledRuleList& list, std::string_view text, const CString& findText,
                     bool showMessage) {
    Compiler compiler;
    const bool ok = compiler.Compile(list, text, 0);
    if (!ok && showMessage) {
        const CString message = "Active Rules : Invalid Token\n" + findText + "\n" + CString(text) + "\n";
        MessageBox(nullptr, message.c_str(), nullptr, MB_OK);
    }
    return ok;
}
