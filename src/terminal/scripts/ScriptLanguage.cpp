// Reading the connection-script language.
#include "terminal/scripts/ScriptLanguage.h"

#include <algorithm>
#include <cctype>

#include "platform/Variant.h"
#include "utils/CRemoteSequence.h"

namespace qrt::term::script {

namespace {

struct KeywordName {
    const char* text;
    Keyword keyword;
};

// The order decides: the first keyword that the line begins with wins.
constexpr KeywordName kKeywords[] = {
    {"SEND", Keyword::Send},       {"RECEIVE", Keyword::Receive}, {"START_HSS", Keyword::StartHss},
    {"CONNECT", Keyword::Connect}, {"DELAY", Keyword::Delay},     {"SERIALBREAK", Keyword::SerialBreak},
    {"#", Keyword::Comment},       {"GOTO", Keyword::Goto},       {"WAITFOR", Keyword::WaitFor},
    {"WINDOW", Keyword::Window},   {"MESSAGE", Keyword::Message}, {"LABEL", Keyword::Label},
};

// Only space and tab are skipped, unlike the isspace test in Normalised, so a carriage return
// after an equals sign stays in the value.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The line without its leading white space, upper-cased.
CString Normalised(const CString& line) {
    std::size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start])))
        ++start;
    return ToUpper(line.substr(start));
}

} // namespace

// Each byte goes through unsigned char, because toupper with a negative char is undefined.
CString ToUpper(CString text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// m_lineNumber is set before any byte is read, so it names the physical line where this logical
// line starts, even when quoted line feeds carry it over later lines.
BOOL ScriptText::ReadLine(CString& line) {
    line.clear();
    if (m_position >= m_bytes.size())
        return FALSE; // the end of the script: the last line read stays the one named in messages
    m_lineNumber = m_nextLineNumber;
    bool quoted = false;
    bool quoteSeen = false;
    while (m_position < m_bytes.size()) {
        const char c = m_bytes[m_position++];
        // Line feeds are counted inside quotes as well, so m_nextLineNumber follows physical
        // lines.
        if (c == '\n')
            ++m_nextLineNumber;
        if (!quoted) {
            if (c == '\n')
                return TRUE;
            if (c == '\r')
                continue;
            // A backslash outside the quoted section is a fault of the line: reading ends there, as at the
            // end of the script.
            if (c == '\\') {
                m_position = m_bytes.size();
                line.clear();
                return FALSE;
            }
            // quoteSeen lets only the first double quote open a section. After it closes, later
            // quotes are plain bytes, so "send "a" "b" followed by a line feed ends the line at
            // that line feed.
            if (c == '"' && !quoteSeen) {
                quoted = true;
                quoteSeen = true;
            }
            line += c;
            continue;
        }
        line += c;
        if (c == '"') {
            quoted = false;
        } else if (c == '\\' && m_position < m_bytes.size()) {
            const char next = m_bytes[m_position++];
            if (next == '\n')
                ++m_nextLineNumber;
            line += next;
        }
    }
    // The script ran out without a line feed: a non-empty last line is returned, and an empty one
    // ends reading. A quote that is never closed runs to the end of the script.
    return line.empty() ? FALSE : TRUE;
}

// The position is clamped to the script's size, and the next line number comes from the line feeds
// before it. LineNumber changes only on the next ReadLine.
void ScriptText::SetPosition(std::size_t position) {
    m_position = std::min(position, m_bytes.size());
    // Line numbers follow the position, for the messages that name a line.
    m_nextLineNumber =
        1 +
        static_cast<int>(std::count(m_bytes.begin(), m_bytes.begin() + static_cast<long>(m_position), '\n'));
}

// The match is on a prefix with no word boundary, so "SENDTEXT" is Send and "DELAYED=4" is Delay,
// while "ENDWAITFOR" matches no entry.
Keyword KeywordOf(const CString& line) {
    const CString upper = Normalised(line);
    for (const KeywordName& entry : kKeywords)
        if (upper.compare(0, std::char_traits<char>::length(entry.text), entry.text) == 0)
            return entry.keyword;
    return Keyword::Unknown;
}

// The text runs from the first to the last quote, so "send "a" "b"" gives a" "b. A single quote
// gives an empty text.
CString QuotedText(const CString& line) {
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    if (first == CString::npos || last == first)
        return CString();
    return line.substr(first + 1, last - first - 1);
}

CString ConvertText(const CString& quoted) {
    return CRemoteSequence::Parse(quoted);
}

// literal marks the bytes that were written as themselves. Runs of them are decoded together as
// UTF-8, and every other byte becomes the character with its own code.
std::u16string ConvertTypedText(const CString& quoted) {
    std::vector<int> literal;
    const CString bytes = CRemoteSequence::Parse(quoted, &literal);
    // The notation's escapes are ASCII, so the characters written as themselves are UTF-8 exactly when
    // the quoted text is.
    const bool utf8 = IsUtf8(quoted);
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size();) {
        // When the quoted text is not UTF-8, every byte becomes the character of the same code.
        if (!utf8 || !literal[i]) {
            text.push_back(static_cast<unsigned char>(bytes[i++]));
            continue;
        }
        std::size_t end = i;
        while (end < bytes.size() && literal[end])
            ++end;
        text += Utf8ToUtf16(bytes.substr(i, end - i));
        i = end;
    }
    return text;
}

CString AfterLastQuote(const CString& line) {
    const std::size_t last = line.rfind('"');
    return last == CString::npos ? line : line.substr(last + 1);
}

// Without an equals sign the default of 600 seconds applies, so "5" gives 600. ", wait=20" gives
// 20, and "=" alone gives no time-out.
ScriptTime ReadTime(const CString& part) {
    ScriptTime time;
    const std::size_t equals = part.find('=');
    if (equals == CString::npos) {
        time.armed = true;
        time.seconds = kDefaultTimeoutSeconds;
        return time;
    }
    std::size_t i = equals + 1;
    while (i < part.size() && !std::isdigit(static_cast<unsigned char>(part[i])))
        ++i;
    if (i == part.size())
        return time; // no time-out
    unsigned long long seconds = 0;
    // The clamp is applied at every digit, so a long number such as 99999999999 stops at
    // kMaxTimeoutSeconds and never overflows.
    for (; i < part.size() && std::isdigit(static_cast<unsigned char>(part[i])); ++i)
        seconds = std::min<unsigned long long>(seconds * 10 + static_cast<unsigned>(part[i] - '0'),
                                               kMaxTimeoutSeconds);
    time.armed = true;
    time.seconds = static_cast<DWORD>(seconds);
    return time;
}

bool IsWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Whole words are compared, so "GOTOX" does not match "GOTO". upperText must already be
// upper-case, because the comparison is exact.
CString WordAfter(const CString& upperText, const char* keyword) {
    const std::size_t length = std::char_traits<char>::length(keyword);
    std::size_t i = 0;
    while (i < upperText.size()) {
        if (!IsWordByte(upperText[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < upperText.size() && IsWordByte(upperText[end]))
            ++end;
        if (end - i == length && upperText.compare(i, length, keyword) == 0) {
            std::size_t start = end;
            while (start < upperText.size() && !IsWordByte(upperText[start]))
                ++start;
            std::size_t stop = start;
            while (stop < upperText.size() && IsWordByte(upperText[stop]))
                ++stop;
            return upperText.substr(start, stop - start);
        }
        i = end;
    }
    return CString();
}

// compare(0, end, "GOTO") is zero only when the first word is exactly the four letters GOTO. An
// empty line gives end 0, which does not match.
CString GotoTarget(const CString& line) {
    const CString upper = Normalised(line);
    std::size_t end = 0;
    while (end < upper.size() && IsWordByte(upper[end]))
        ++end;
    if (upper.compare(0, end, "GOTO") != 0)
        return CString();
    return WordAfter(upper, "GOTO");
}

// The first whole word GOTO wins even inside the quoted text, so ""please goto menu" goto menu2"
// targets MENU.
CString AlternativeTarget(const CString& line) {
    return WordAfter(ToUpper(line), "GOTO");
}

// *found is set in both cases. The value is not trimmed on the right.
CString ValueAfterEquals(const CString& line, bool* found) {
    const std::size_t equals = line.find('=');
    *found = equals != CString::npos;
    if (!*found)
        return CString();
    std::size_t start = equals + 1;
    while (start < line.size() && IsBlank(line[start]))
        ++start;
    return ToUpper(line.substr(start));
}

// The name word of a pair becomes the next candidate, so the name after one LABEL can itself be
// LABEL and start another label.
std::vector<ScriptLabelPosition> ScanLabels(const std::string& bytes) {
    std::vector<ScriptLabelPosition> labels;
    // Word by word through the whole file: neither lines nor quotes matter to the scan.
    auto nextWord = [&](std::size_t from, std::size_t& start) {
        while (from < bytes.size() && !IsWordByte(bytes[from]))
            ++from;
        start = from;
        while (from < bytes.size() && IsWordByte(bytes[from]))
            ++from;
        return from;
    };
    std::size_t start = 0;
    std::size_t end = nextWord(0, start);
    while (start < bytes.size()) {
        const bool label = end - start == 5 && ToUpper(bytes.substr(start, 5)) == "LABEL";
        std::size_t nameStart = 0;
        const std::size_t nameEnd = nextWord(end, nameStart);
        // nameStart below the size means a word follows LABEL, even on a later line. The label's
        // position is then the start of the line after the one holding the name.
        if (label && nameStart < bytes.size()) {
            const std::size_t lineEnd = bytes.find('\n', nameEnd);
            const std::size_t position = lineEnd == std::string::npos ? bytes.size() : lineEnd + 1;
            const int line = 1 + static_cast<int>(std::count(bytes.begin(),
                                                             bytes.begin() + static_cast<long>(nameStart), '\n'));
            labels.push_back({bytes.substr(nameStart, nameEnd - nameStart), position, line});
        }
        start = nameStart;
        end = nameEnd;
    }
    return labels;
}

} // namespace qrt::term::script
