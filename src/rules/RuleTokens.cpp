// The token table and the scanners of the rule language (see RuleTokens.h).
#include "rules/RuleTokens.h"

#include <cstring>

#include "rules/RuleText.h"

const RuleTokenRow g_ruleTokenTable[] = {
    {"PCKEY(", RULE_TOKEN_PC_KEY, RULE_ARG_SUB_PATTERN | RULE_ARG_SPECIAL},
    {"NH", RULE_TOKEN_NO_HIGHLIGHT, RULE_ARG_NONE},
    {"/NH", RULE_TOKEN_END_NO_HIGHLIGHT, RULE_ARG_NONE},
    {"P", RULE_TOKEN_PARAMETER, RULE_ARG_NUMBER},
    {"/P", RULE_TOKEN_END_PARAMETER, RULE_ARG_NUMBER},
    {"*DL", RULE_TOKEN_DOCUMENT_SET_RUN, RULE_ARG_NUMBER},
    {"*DS", RULE_TOKEN_SYSTEM_SET_RUN, RULE_ARG_NUMBER},
    {"*!", RULE_TOKEN_EXCEPT_RUN, RULE_ARG_SUB_PATTERN | RULE_ARG_SPECIAL},
    {"*&", RULE_TOKEN_ALNUM_RUN, RULE_ARG_NONE},
    {"*#", RULE_TOKEN_DIGIT_RUN, RULE_ARG_NONE},
    {"*U", RULE_TOKEN_URL_RUN, RULE_ARG_NONE},
    {"*AU", RULE_TOKEN_UPPER_RUN, RULE_ARG_NONE},
    {"*AL", RULE_TOKEN_LOWER_RUN, RULE_ARG_NONE},
    {"*A", RULE_TOKEN_ALPHA_RUN, RULE_ARG_NONE},
    {"*", RULE_TOKEN_ANY_RUN, RULE_ARG_NONE},
    {"?DL", RULE_TOKEN_DOCUMENT_SET_CHAR, RULE_ARG_NUMBER},
    {"?DS", RULE_TOKEN_SYSTEM_SET_CHAR, RULE_ARG_NUMBER},
    {"?C=", RULE_TOKEN_UNICODE_CHAR, RULE_ARG_NUMBER},
    {"?!", RULE_TOKEN_EXCEPT_CHAR, RULE_ARG_SUB_PATTERN | RULE_ARG_SPECIAL},
    {"?&", RULE_TOKEN_ALNUM_CHAR, RULE_ARG_NONE},
    {"?#", RULE_TOKEN_DIGIT_CHAR, RULE_ARG_NONE},
    {"?U", RULE_TOKEN_URL_CHAR, RULE_ARG_NONE},
    {"?AU", RULE_TOKEN_UPPER_CHAR, RULE_ARG_NONE},
    {"?AL", RULE_TOKEN_LOWER_CHAR, RULE_ARG_NONE},
    {"?A", RULE_TOKEN_ALPHA_CHAR, RULE_ARG_NONE},
    {"?", RULE_TOKEN_ANY_CHAR, RULE_ARG_NONE},
    {"KEY(", RULE_TOKEN_KEY, RULE_ARG_SUB_PATTERN | RULE_ARG_SPECIAL},
    {"FG=", RULE_TOKEN_FOREGROUND, RULE_ARG_NUMBER},
    {"/FG", RULE_TOKEN_END_FOREGROUND, RULE_ARG_NONE},
    {"BG=", RULE_TOKEN_BACKGROUND, RULE_ARG_NUMBER},
    {"/BG", RULE_TOKEN_END_BACKGROUND, RULE_ARG_NONE},
    {"AT", RULE_TOKEN_ATTRIBUTES, RULE_ARG_SUB_PATTERN},
    {"/AT", RULE_TOKEN_END_ATTRIBUTES, RULE_ARG_NONE},
    {"", 0, 0},
};

const RuleTokenRow* FindRuleTokenRow(std::string_view text) {
    for (const RuleTokenRow* row = g_ruleTokenTable; row->name[0] != '\0'; ++row) {
        if (text.starts_with(row->name))
            return row;
    }
    return nullptr;
}

DWORD RuleAttributeBit(char letter) {
    switch (letter) {
    case 'R':
    case 'r':
        return RULE_ATTR_REVERSE;
    case 'K':
    case 'k':
        return RULE_ATTR_BLINK;
    case 'U':
    case 'u':
        return RULE_ATTR_UNDERLINE;
    case 'I':
    case 'i':
        return RULE_ATTR_INVISIBLE;
    case 'B':
    case 'b':
        return RULE_ATTR_BOLD;
    case 'D':
    case 'd':
        return RULE_ATTR_DIM;
    default:
        return 0;
    }
}

int FindTokenStart(std::string_view text, BOOL escapes) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (escapes && text[i] == '\\')
            ++i;
        else if (text[i] == '<')
            return static_cast<int>(i);
    }
    return -1;
}

int FindTokenStart(LPCSTR text, BOOL escapes) {
    return text ? FindTokenStart(std::string_view(text), escapes) : -1;
}

int FindTokenMatchingEnd(std::string_view text, BOOL escapes) {
    int depth = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (escapes && c == '\\') {
            ++i;
        } else if (c == '<') {
            ++depth;
        } else if (c == '>' && --depth < 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int FindTokenMatchingEnd(LPCSTR text, BOOL escapes) {
    return text ? FindTokenMatchingEnd(std::string_view(text), escapes) : -1;
}

BOOL IsURLCharacter(WCHAR c) {
    if (qrt::rules::IsLetterOrDigit(c))
        return TRUE;
    return c < 0x80 && c != 0 && std::strchr("!#$&()*+,-./:=?@_~", static_cast<char>(c)) != nullptr;
}

CString JoinedText(const FilledText& parts) {
    CString text;
    for (const FilledTextPart& part : parts)
        text += part.text;
    return text;
}

int ReplaceParameterTokens(LPCSTR text, CString& result, const CString* parameters, int count) {
    FilledText parts;
    const int status = ReplaceParameterTokens(text, parts, parameters, count);
    result = JoinedText(parts);
    return status;
}

int ReplaceParameterTokens(LPCSTR text, FilledText& result, const CString* parameters, int count) {
    result.clear();
    if (!text)
        return 1;
    const auto own = [&](std::string_view piece) {
        if (piece.empty())
            return;
        if (result.empty() || result.back().parameter)
            result.push_back(FilledTextPart{});
        result.back().text.append(piece);
    };
    int status = 1;
    std::string_view rest(text);
    while (!rest.empty()) {
        if (rest.front() == '<') {
            const int end = FindTokenMatchingEnd(rest, FALSE);
            if (end < 0) {
                own(rest);
                break;
            }
            const std::string_view inner = rest.substr(1, static_cast<std::size_t>(end) - 1);
            const std::string_view digits = inner.size() > 1 ? inner.substr(1) : std::string_view();
            if (inner.size() <= 1) {
                // <> and one-letter tokens such as <P> stand for nothing.
            } else if (inner.front() == 'P' &&
                       digits.find_first_not_of("0123456789") == std::string_view::npos) {
                // A number too long for an int names no parameter either.
                int number = 0;
                bool tooLarge = false;
                for (char d : digits) {
                    if (number > (0x7FFFFFFF - (d - '0')) / 10) {
                        tooLarge = true;
                        break;
                    }
                    number = number * 10 + (d - '0');
                }
                if (!tooLarge && number < count && parameters)
                    result.push_back(FilledTextPart{parameters[number], true});
                else
                    status = 0;
            } else {
                own(rest.substr(0, static_cast<std::size_t>(end) + 1));
            }
            rest.remove_prefix(static_cast<std::size_t>(end) + 1);
            continue;
        }
        const std::size_t next = rest.find('<');
        if (next == std::string_view::npos) {
            own(rest);
            break;
        }
        own(rest.substr(0, next));
        rest.remove_prefix(next);
    }
    return status;
}
