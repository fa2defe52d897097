// The connection-script language (".zzs" files): how a script's bytes become lines, which keyword a
// line has, its quoted text, its time and its labels. The player (CScriptEngine) executes what these
// functions read; the learner writes lines that they read back.
//
// Usage rules:
// - A script is read whole into memory (ScriptText) and walked by byte position, so a GOTO is a change
//   of position and the labels are positions found once when the script is opened.
// - Keywords are matched case-insensitively as prefixes of the line, in a fixed order (KeywordOf).
#pragma once

#include <string>
#include <vector>

#include "platform/Types.h"

namespace qrt::term::script {

// Scripts larger than this are refused: a script is a few lines of prompts and answers.
inline constexpr std::size_t kMaxScriptSize = 4 * 1024 * 1024;
// A wait with no time given lasts this long.
inline constexpr DWORD kDefaultTimeoutSeconds = 600;
// The longest wait a script may ask for: the script timer's period limit.
inline constexpr DWORD kMaxTimeoutSeconds = 0x7FFFFFFF / 1000;

// The lines of a script held in memory.
class ScriptText {
public:
    ScriptText() = default;
    explicit ScriptText(std::string bytes) : m_bytes(std::move(bytes)) {}

    // The next line: a line feed outside the quoted section ends it and a carriage return there is
    // dropped; the first double quote opens the line's one quoted section and the next closes it; inside
    // it line ends belong to the line and a backslash keeps the byte after it (an escaped double quote
    // does not close the section). FALSE at the end of the script: nothing left, an empty last line, or a
    // backslash outside the quoted section (the rest of the script is not read).
    BOOL ReadLine(CString& line);
    std::size_t Position() const { return m_position; }
    void SetPosition(std::size_t position);
    // The number (from 1) of the physical line on which the last line read began.
    int LineNumber() const { return m_lineNumber; }
    const std::string& Bytes() const { return m_bytes; }

private:
    std::string m_bytes;
    std::size_t m_position = 0;
    int m_lineNumber = 0;
    int m_nextLineNumber = 1;
};

enum class Keyword {
    Unknown,
    Send,
    Receive,
    StartHss,
    Connect,
    Delay,
    SerialBreak,
    Comment,
    Goto,
    WaitFor,
    Window,
    Message,
    Label
};

// The keyword that the line begins with, leading white space and letter case ignored.
Keyword KeywordOf(const CString& line);

// The text between the first and the last double quote of the raw line; empty without two of them.
CString QuotedText(const CString& line);
// The bytes that the quoted text stands for (host-sequence notation).
CString ConvertText(const CString& quoted);
// The text that the quoted text stands for, to be typed: the characters written as themselves are
// UTF-8, or Latin-1 where the text is not UTF-8 (the learner writes typed characters a byte each), and a
// byte given in the notation (\0374, ^M, \r) is the character of that code.
std::u16string ConvertTypedText(const CString& quoted);
// The rest of the line after its last double quote (the whole line when it has none).
CString AfterLastQuote(const CString& line);

// A time read from a part of a line: the digits after an equals sign.
struct ScriptTime {
    bool armed = false; // the wait has a time-out
    DWORD seconds = 0;
};
// From the first equals sign in `part`: no equals sign gives the default time-out, an equals sign
// followed by digits (anything else skipped) those seconds, an equals sign without digits no time-out.
ScriptTime ReadTime(const CString& part);

// A label name is a run of letters, digits and underscores.
bool IsWordByte(char c);
// The word after the first whole word `keyword` (upper-case) of the text; empty when there is none.
CString WordAfter(const CString& upperText, const char* keyword);
// The target of a GOTO line: the word after GOTO when the line's first word is exactly GOTO.
CString GotoTarget(const CString& line);
// The target of a WAITFOR alternative: the word after the line's first word GOTO, inside the quoted text
// or behind it.
CString AlternativeTarget(const CString& line);
// The value after the first equals sign, blanks skipped, upper-cased; empty without an equals sign.
CString ValueAfterEquals(const CString& line, bool* found);

struct ScriptLabelPosition {
    CString name;
    std::size_t position; // start of the line after the label's line
    int line;             // the label's line number
};
// Every label of the script, in file order: each word LABEL (any case) followed by a further word, wherever
// it stands (quoted texts and comments included), defines a label at the start of the line after the name.
std::vector<ScriptLabelPosition> ScanLabels(const std::string& bytes);

CString ToUpper(CString text);

} // namespace qrt::term::script
