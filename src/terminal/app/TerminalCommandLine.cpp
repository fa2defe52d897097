// The terminal program's command line.
#include "terminal/app/TerminalCommandLine.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

bool StartsWithNoCase(const CString& text, std::size_t at, const char* word) {
    const std::size_t length = std::char_traits<char>::length(word);
    return text.size() - at >= length && strncasecmp(text.c_str() + at, word, length) == 0;
}

// A word that runs to the next double quote (skipped) when it begins with one, else to the next blank
// (left for the caller) or the end. Inside quotes two double quotes stand for one that the word holds.
CString ReadWord(const CString& text, std::size_t& at) {
    if (at < text.size() && text[at] == '"') {
        CString word;
        for (++at; at < text.size(); ++at) {
            if (text[at] != '"') {
                word += text[at];
            } else if (at + 1 < text.size() && text[at + 1] == '"') {
                word += '"';
                ++at;
            } else {
                ++at;
                break;
            }
        }
        return word;
    }
    const std::size_t blank = text.find(' ', at);
    CString word = text.substr(at, blank == CString::npos ? CString::npos : blank - at);
    at = blank == CString::npos ? text.size() : blank;
    return word;
}

CString ReadToBlank(const CString& text, std::size_t& at) {
    const std::size_t blank = text.find(' ', at);
    CString value = text.substr(at, blank == CString::npos ? CString::npos : blank - at);
    at = blank == CString::npos ? text.size() : blank;
    return value;
}

} // namespace

int CTerminalCommandLine::Parse(const CString& text, BOOL restrictedUser) {
    m_strSessionFile.clear();
    m_strUnknownSwitch.clear();
    m_bSilent = FALSE;
    if (text.empty())
        return 0;

    int result = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        bool unknown = false;
        // A host switch whose value holds a blank or a tab comes quoted whole ("-name=my host"): its value
        // is judged as it was given, not cut at the blank nor taken for a file.
        if (text[at] == '"' && at + 2 < text.size() && (text[at + 1] == '-' || text[at + 1] == '/') &&
            StartsWithNoCase(text, at + 2, "name=")) {
            m_strHostName += ReadWord(text, at).substr(6);
            if (at < text.size() && text[at] == ' ')
                ++at;
            continue;
        }
        if (text[at] == '/' || text[at] == '-') {
            ++at;
            const char letter = at < text.size() ? text[at] : '\0';
            if (text.compare(at, 7, "STEALTH") == 0) {
                at += 7;
                if (!(m_stealthForbidden && m_stealthForbidden())) {
                    m_bShowSplash = FALSE;
                    m_bStealth = TRUE;
                }
            } else if (letter == 'd' && StartsWithNoCase(text, at, "dial=")) {
                at += 5;
                m_strDialNumber += ReadToBlank(text, at);
            } else if (letter == 'n' && StartsWithNoCase(text, at, "name=")) {
                at += 5;
                m_strHostName += ReadToBlank(text, at);
                if (m_strHostName.empty()) {
                    m_bShowSplash = FALSE;
                    CString host;
                    if (m_askForHost && m_askForHost(host))
                        m_strHostName = host;
                }
            } else if (letter == 's') {
                ++at;
                m_bSilent = TRUE;
                m_bShowSplash = FALSE;
                result |= kSilentSwitch;
            } else if (letter == 'w') {
                ++at;
                while (at < text.size() && text[at] == ' ')
                    ++at;
                m_strWizardFile = ReadWord(text, at);
                if (!restrictedUser) {
                    m_bWizardMode = TRUE;
                    m_bLearnMode = TRUE;
                    m_bFaceLiftOffer = TRUE;
                }
            } else {
                // The letter is not skipped: it begins the word that ends the parse.
                unknown = true;
                result = kUnknownSwitch;
            }
        }
        if (unknown) {
            // Neither a session nor a host to open: a mistyped switch would otherwise connect somewhere.
            const char lead = text[at - 1];
            m_strUnknownSwitch = CString(1, lead) + ReadWord(text, at);
            break;
        }
        if (at < text.size() && text[at] == ' ') {
            ++at;
            continue;
        }
        if (at >= text.size())
            break;
        if (text[at] == '/' || text[at] == '-')
            continue;
        m_strSessionFile += ReadWord(text, at);
        if (at < text.size() && text[at] == ' ')
            ++at;
        result |= kSessionFileWord;
    }
    return result;
}

CString TerminalCommandLineUsage() {
    return "Usage: qrtterm [SESSION.zzt | HOST | telnet://[USER[:PASSWORD]@]HOST[:PORT]] [-name=HOST]\n"
           "               [-w DESCRIPTION.ini] [-s] [-STEALTH] [-dial=NUMBER] [-Automation]\n"
           "  SESSION.zzt         opens the session file\n"
           "  HOST, telnet://...  a new session to the host; an IPv6 address takes brackets in a URL\n"
           "                      (telnet://[::1]:2323)\n"
           "  -name=HOST          the host of the new session or of the session file named; -name= alone\n"
           "                      asks for it\n"
           "  -w DESCRIPTION.ini  a new session from the session wizard's description file\n"
           "  -s                  silent start: no splash screen, the main window hidden until a program\n"
           "                      shows it\n"
           "  -STEALTH            the same, unless the administrator's policy forbids it\n"
           "  -dial=NUMBER        the number a modem session dials\n"
           "  -Automation         started for a program that drives it (qrtautoctl): no session and no\n"
           "                      window until that program asks for them\n"
           "Switches may begin with \"/\" too. A host name holds no port: a session's port is set in its\n"
           "connection's settings.\n";
}

void HidePasswordsInArguments(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        if (strncasecmp(argument, "telnet:", 7) != 0)
            continue;
        // The log-in is read as the session reads it: after the slashes, up to the last "@" before the
        // next slash, the password after its first ":".
        char* at = argument + 7;
        while (*at == '/')
            ++at;
        char* sign = nullptr;
        for (char* c = at; *c && *c != '/'; ++c)
            if (*c == '@')
                sign = c;
        if (!sign)
            continue;
        char* colon = std::find(at, sign, ':');
        if (colon == sign)
            continue;
        // The rest moves over the password and the bytes it leaves are cleared, so that no part of it
        // stays in the process's memory of its arguments.
        const std::size_t tail = std::strlen(sign) + 1;
        const std::size_t gone = static_cast<std::size_t>(sign - colon);
        std::memmove(colon, sign, tail);
        std::memset(colon + tail, 0, gone);
    }
}

CString CommandTextFromArguments(const std::vector<std::string>& arguments) {
    CString text;
    for (const std::string& argument : arguments) {
        bool quote = argument.empty() || argument.find_first_of(" \t\"") != std::string::npos;
        if (!quote && argument[0] == '/') {
            // A switch here is "/" and a few letters; a second slash or an existing file makes it a path.
            struct stat status;
            quote = argument.find('/', 1) != std::string::npos || ::stat(argument.c_str(), &status) == 0;
        }
        if (!text.empty())
            text += ' ';
        if (!quote) {
            text += argument;
            continue;
        }
        text += '"';
        for (char c : argument) {
            text += c;
            if (c == '"')
                text += c;
        }
        text += '"';
    }
    return text;
}

bool TakeEmbeddingArguments(std::vector<std::string>& arguments, CString& channel, CString& file) {
    for (std::size_t i = 0; i + 1 < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (word != "/Embedding" && word != "-Embedding")
            continue;
        const std::string& name = arguments[i + 1];
        // A channel is a plain name; a switch after the framework's own is no channel.
        if (name.empty() || name[0] == '/' || name[0] == '-')
            return false;
        channel = name;
        file = i + 2 < arguments.size() ? CString(arguments[i + 2]) : CString();
        arguments.erase(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        arguments.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, arguments.size())));
        return true;
    }
    return false;
}
