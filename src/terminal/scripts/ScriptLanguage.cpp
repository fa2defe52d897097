// Reading the connection-script language.
#include "terminal/scripts/ScriptLanguage.h"

#include <algorithm>
#include <cctype>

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

CString ToUpper(CString text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

BOOL ScriptText::ReadLine(CString& line) {
    line.clear();
    if (m_position >= m_bytes.size())
        return FALSE; // the end of the script: the last line read stays the one named in messages
    m_lineNumber = m_nextLineNumber;
    bool quoted = false;
    bool quoteSeen = false;
    while (m_position < m_bytes.size()) {
        const char c = m_bytes[m_position++];
        if (c == '\n')
            ++m_nextLineNumber;
        if (!quoted) {
            if (c == '\n')
                return TRUE;
            if (c == '\r')
                continue;
            // A backslash outside the quoted section is an ordinary byte: it must not end the script.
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
    return line.empty() ? FALSE : TRUE;
}

void ScriptText::SetPosition(std::size_t position) {
    m_position = std::min(position, m_bytes.size());
    // Line numbers follow the position, for the messages that name a line.
    m_nextLineNumber =
        1 +
        static_cast<int>(std::count(m_bytes.begin(), m_bytes.begin() + static_cast<long>(m_position), '\n'));
}

Keyword KeywordOf(const CString& line) {
    const CString upper = Normalised(line);
    for (const KeywordName& entry : kKeywords)
        if (upper.compare(0, std::char_traits<char>::length(entry.text), entry.text) == 0)
            return entry.keyword;
    return Keyword::Unknown;
}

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

CString AfterLastQuote(const CString& line) {
    const std::size_t last = line.rfind('"');
    return last == CString::npos ? line : line.substr(last + 1);
}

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

CString GotoTarget(const CString& line) {
    const CString upper = Normalised(line);
    std::size_t end = 0;
    while (end < upper.size() && IsWordByte(upper[end]))
        ++end;
    if (upper.compare(0, end, "GOTO") != 0)
        return CString();
    return WordAfter(upper, "GOTO");
}

CString AlternativeTarget(const CString& line) {
    // Only what follows the quoted text names the label: the word goto inside the text is text.
    return WordAfter(ToUpper(AfterLastQuote(line)), "GOTO");
}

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

std::vector<ScriptLabelPosition> ScanLabels(const std::string& bytes) {
    std::vector<ScriptLabelPosition> labels;
    ScriptText text(bytes);
    CString line;
    while (text.ReadLine(line)) {
        if (KeywordOf(line) != Keyword::Label)
            continue;
        const CString upper = Normalised(line);
        const CString trimmed = line.substr(line.size() - upper.size());
        // The keyword itself must be the whole first word: LABELS or LABEL_X define nothing.
        if (upper.size() > 5 && IsWordByte(upper[5]))
            continue;
        std::size_t start = 5;
        while (start < trimmed.size() && !IsWordByte(trimmed[start]))
            ++start;
        std::size_t stop = start;
        while (stop < trimmed.size() && IsWordByte(trimmed[stop]))
            ++stop;
        if (stop == start)
            continue;
        labels.push_back({trimmed.substr(start, stop - start), text.Position(), text.LineNumber()});
    }
    return labels;
}

} // namespace qrt::term::script
