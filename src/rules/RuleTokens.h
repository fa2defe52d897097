// The vocabulary of the rule language: the token codes, the token table in the order the compiler
// searches it, the two bracket scanners, the URL character class and the filling of parameter tokens
// into action texts. Shared by the compiler, the matcher, the found items and the rules editor.
#pragma once

#include <string_view>
#include <vector>

#include "platform/Types.h"

enum RuleTokenCode : int {
    RULE_TOKEN_LITERAL = 0,
    RULE_TOKEN_NO_HIGHLIGHT = 1,       // NH
    RULE_TOKEN_END_NO_HIGHLIGHT = 2,   // /NH
    RULE_TOKEN_PARAMETER = 3,          // P
    RULE_TOKEN_END_PARAMETER = 4,      // /P
    RULE_TOKEN_ANY_RUN = 5,            // *
    RULE_TOKEN_EXCEPT_RUN = 6,         // *!
    RULE_TOKEN_ANY_CHAR = 7,           // ?
    RULE_TOKEN_EXCEPT_CHAR = 8,        // ?!
    RULE_TOKEN_URL_RUN = 9,            // *U
    RULE_TOKEN_DIGIT_RUN = 10,         // *#
    RULE_TOKEN_ALNUM_RUN = 11,         // *&
    RULE_TOKEN_URL_CHAR = 12,          // ?U
    RULE_TOKEN_DIGIT_CHAR = 13,        // ?#
    RULE_TOKEN_ALNUM_CHAR = 14,        // ?&
    RULE_TOKEN_UNICODE_CHAR = 15,      // ?C=
    RULE_TOKEN_ALPHA_RUN = 16,         // *A
    RULE_TOKEN_UPPER_RUN = 17,         // *AU
    RULE_TOKEN_LOWER_RUN = 18,         // *AL
    RULE_TOKEN_ALPHA_CHAR = 19,        // ?A
    RULE_TOKEN_UPPER_CHAR = 20,        // ?AU
    RULE_TOKEN_LOWER_CHAR = 21,        // ?AL
    RULE_TOKEN_KEY = 22,               // KEY(
    RULE_TOKEN_DOCUMENT_SET_RUN = 23,  // *DL
    RULE_TOKEN_SYSTEM_SET_RUN = 24,    // *DS
    RULE_TOKEN_DOCUMENT_SET_CHAR = 25, // ?DL
    RULE_TOKEN_SYSTEM_SET_CHAR = 26,   // ?DS
    RULE_TOKEN_ATTRIBUTES = 27,        // AT
    RULE_TOKEN_END_ATTRIBUTES = 28,    // /AT
    RULE_TOKEN_FOREGROUND = 29,        // FG=
    RULE_TOKEN_END_FOREGROUND = 30,    // /FG
    RULE_TOKEN_BACKGROUND = 31,        // BG=
    RULE_TOKEN_END_BACKGROUND = 32,    // /BG
    RULE_TOKEN_PC_KEY = 33,            // PCKEY(
};

// Argument flags of a table row: 0 none, RULE_ARG_NUMBER a decimal number, RULE_ARG_SUB_PATTERN rule
// text compiled recursively; RULE_ARG_SPECIAL marks the rows the compiler treats by name (*!, ?!, KEY(
// and PCKEY( carry 5).
enum : int { RULE_ARG_NONE = 0, RULE_ARG_SUB_PATTERN = 1, RULE_ARG_NUMBER = 2, RULE_ARG_SPECIAL = 4 };

struct RuleTokenRow {
    const char* name;
    int code;
    int flags;
};

// The 33 rows in search order, ended by a row with an empty name. The first row whose name is a prefix
// of a token's text wins, so a longer name must stand before any of its prefixes.
extern const RuleTokenRow g_ruleTokenTable[];

// The first row whose name is a prefix of the text (the token's inner text after its count), or null.
const RuleTokenRow* FindRuleTokenRow(std::string_view text);

// Attribute bits of a screen cell that the rules test, and the letters that name them in <AT...>.
enum : DWORD {
    RULE_ATTR_REVERSE = 1,
    RULE_ATTR_BLINK = 2,
    RULE_ATTR_UNDERLINE = 4,
    RULE_ATTR_INVISIBLE = 8,
    RULE_ATTR_BOLD = 16,
    RULE_ATTR_DIM = 32,
    RULE_ATTR_MASK = 63,
};
// The bit of an attribute letter (either case), 0 for any other character.
DWORD RuleAttributeBit(char letter);

// Index of the first '<' of the text, or -1. With escapes on, a backslash makes the next character
// ordinary.
int FindTokenStart(std::string_view text, BOOL escapes);
int FindTokenStart(LPCSTR text, BOOL escapes);
// The text begins with '<': the index of the '>' that closes it, counting nested brackets from the second
// character on, or -1. With escapes on, a backslash skips the next character.
int FindTokenMatchingEnd(std::string_view text, BOOL escapes);
int FindTokenMatchingEnd(LPCSTR text, BOOL escapes);

// A letter or digit, or one of ! # $ & ( ) * + , - . / : = ? @ _ ~.
BOOL IsURLCharacter(WCHAR c);

// Copies the text into result with every <Pn> replaced by parameter n; tokens of at most one inner
// character (<>, <P>) are dropped and other tokens copied. Returns 0 when the text names a parameter
// number not below count (nothing is inserted for it), else 1.
int ReplaceParameterTokens(LPCSTR text, CString& result, const CString* parameters, int count);

// A text with parameters put into it, in parts: the text's own and each parameter's (screen text) kept
// apart, so that a sequence sent to the host can send the parameters as typed text.
struct FilledTextPart {
    CString text;
    bool parameter = false;
};
using FilledText = std::vector<FilledTextPart>;
CString JoinedText(const FilledText& parts);
// ReplaceParameterTokens with the parameters' text kept apart.
int ReplaceParameterTokens(LPCSTR text, FilledText& result, const CString* parameters, int count);
