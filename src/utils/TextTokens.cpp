// Quoted strings, numbers, rule-text escapes and parameter tokens (inserting one into an edit box is in
// TextTokensEdit.cpp).
#include "utils/TextTokens.h"

#include <algorithm>
#include <string>

namespace {

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

BOOL GetStringNextQuotedString(CString& out, CString& text, unsigned long flags) {
    out.clear();
    size_t start = 0;
    while (start < text.size() && IsWhiteSpace(text[start]))
        ++start;
    text.erase(0, start);
    out = "\"";
    if (!text.empty())
        text.erase(0, 1);
    for (;;) {
        size_t quote = text.find('"');
        if (quote == CString::npos)
            return FALSE;
        if (quote == 0) {
            out += '"';
            text.erase(0, 1);
            break;
        }
        bool escaped = text[quote - 1] == '\\';
        out.append(text, 0, quote + 1);
        text.erase(0, quote + 1);
        if (escaped)
            continue;
        if (!text.empty() && text[0] == '"') {
            out += '"';
            text.erase(0, 1);
            continue;
        }
        break;
    }
    if (flags & 1) {
        if (!out.empty() && out.front() == '"')
            out.erase(0, 1);
        if (!out.empty() && out.back() == '"')
            out.pop_back();
    }
    return TRUE;
}

BOOL GetStringNextNumber(unsigned long& number, CString& text) {
    DWORD value = 0;
    size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        value = value * 10 + static_cast<DWORD>(text[digits++] - '0');
    text.erase(0, digits);
    number = value;
    return digits > 0;
}

void UnEscape(const char* text, CString& out) {
    if (!text)
        return;
    for (const char* p = text; *p; ++p) {
        if (*p == '\\' && (p[1] == '<' || p[1] == '>' || p[1] == '\\')) {
            out += p[1];
            ++p;
        } else {
            out += *p;
        }
    }
}

int NextParameterTokenNumber(const CString& text) {
    int next = 1;
    for (size_t at = text.find("<P"); at != CString::npos; at = text.find("<P", at + 2)) {
        char digit = at + 2 < text.size() ? text[at + 2] : '\0';
        if (digit >= '0' && digit <= '9' && digit - '0' >= next)
            next = digit - '0' + 1;
    }
    return next;
}

CString FormatParameterToken(int number, const CString& selection, BOOL wrap) {
    CString token = "<P" + std::to_string(number) + ">";
    return wrap ? token + selection + "</P" + std::to_string(number) + ">" : token;
}
