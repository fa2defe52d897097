// The host's request to open a file, program or URL on this PC. The host is not trusted with this
// computer: nothing runs before the user agreed in a message box that names exactly the program and its
// arguments, or the document or URL and the desktop's opener (only URLs of schemes the session lists go
// without asking), and a program gets its arguments as a vector, never through a shell. The library's
// "open with" is not used here because it opens documents without asking.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/CTeData.h"
#include "engine/EngineResources.h"
#include "engine/IThinClientSession.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "utils/URLLaunch.h"

namespace {

// How the desktop's opener of files and URLs is shown to the user.
constexpr const char* kDesktopOpener = "xdg-open";
// A program name the host repeats within this time is not searched for again: a flood of requests would
// otherwise search the whole PATH thousands of times a second.
constexpr ULONGLONG kProgramSearchReuseMs = 1000;

// The scheme of a URL ("https" of "https://..."), lower case; "" when the text is no URL. A single letter
// before the colon is a drive, not a scheme.
CString UrlScheme(const CString& text) {
    const auto colon = text.find(':');
    if (colon == CString::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0])))
        return CString();
    CString scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return CString();
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

bool SchemeListed(const CString& scheme, const CString& list) {
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(';', start);
        if (end == CString::npos)
            end = list.size();
        CString entry = list.substr(start, end - start);
        entry.erase(0, entry.find_first_not_of(' '));
        entry.erase(entry.find_last_not_of(' ') + 1);
        std::transform(entry.begin(), entry.end(), entry.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (!entry.empty() && entry == scheme)
            return true;
        start = end + 1;
    }
    return false;
}

// An argument as the user reads it: quoted when it holds blanks or quotes, control characters written
// out, so that nothing of it can hide in the box.
CString Shown(const CString& argument) {
    CString shown;
    bool quote = argument.empty();
    for (const char c : argument) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", b);
            shown += escaped;
            quote = true;
        } else {
            if (c == ' ' || c == '"' || c == '\'' || c == '\\')
                quote = true;
            if (c == '"' || c == '\\')
                shown += '\\';
            shown += c;
        }
    }
    return quote ? "\"" + shown + "\"" : shown;
}

} // namespace

void CTeData::TellHostRequestNotice(UINT id) {
    // Told where it takes no keys from the session; a host repeating a request must not fill the system's
    // log (nor spend the time of writing it a thousand times a second), so a notice is logged once while
    // the same one follows on the same connection.
    const CString text = LoadEngineString(id);
    const bool repeated = m_dwLoggedNoticeConnection == GetConnection() && m_strLoggedHostNotice == text;
    m_strLoggedHostNotice = text;
    m_dwLoggedNoticeConnection = GetConnection();
    ReportHostNotice(text, !repeated);
}

CString CTeData::FindRequestedProgram(const CString& name) {
    const ULONGLONG now = GetTickCount64();
    if (name != m_strRequestedProgram || now - m_ullProgramSearchedAt >= kProgramSearchReuseMs) {
        m_strRequestedProgram = name;
        m_strFoundProgram = FindProgram(name);
        m_ullProgramSearchedAt = now;
    }
    return m_strFoundProgram;
}

void CTeData::OpenHostRequest(const CString& text) {
    if (m_pThinClient != nullptr) {
        // The client opens it on its side, under its own rules.
        m_pThinClient->SendExecuteURL(("file:///\"" + text + "\"").c_str());
        return;
    }
    CString target = text;
    CString parameters;
    const auto space = text.find(' ');
    if (space != CString::npos && space != 0) {
        target = text.substr(0, space);
        parameters = text.substr(space + 1);
    }
    if (target.empty()) {
        TellHostRequestNotice(IDS_TE_REMOTE_COMMAND_FAILED);
        return;
    }

    const CString scheme = UrlScheme(target);
    const bool allowedUrl = !scheme.empty() && SchemeListed(scheme, m_strHostURLSchemes);
    // After a No, no more questions on that connection: a host must not bury the user under them until
    // one is answered Yes by habit. Refused before anything is looked up, so that a flood of them costs
    // little.
    if (!allowedUrl && m_bHostRequestDeclined && m_dwDeclinedConnection == GetConnection()) {
        TellHostRequestNotice(IDS_TE_HOST_OPEN_REFUSED);
        return;
    }
    // Paths are taken only whole: a relative one would depend on the folder the program runs in.
    const bool path = target.find('/') != CString::npos;
    const bool absolute = target[0] == '/';
    CStringArray argv; // a program and its arguments
    CString document;  // or a document or URL for the desktop's opener
    if (!scheme.empty()) {
        document = target;
    } else if (CString program = (!path || absolute) ? FindRequestedProgram(target) : CString();
               !program.empty()) {
        argv.push_back(program);
        const CStringArray arguments = SplitCommandParameters(parameters);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
    } else if (absolute && IsRegularFile(target.c_str())) {
        document = target;
    } else {
        TellHostRequestNotice(IDS_TE_REMOTE_COMMAND_FAILED);
        return;
    }

    if (!allowedUrl) {
        CString command;
        for (const CString& argument : argv.empty() ? CStringArray{kDesktopOpener, document} : argv)
            command += (command.empty() ? "" : " ") + Shown(argument);
        CString prompt = LoadEngineString(IDS_TE_HOST_OPEN_CONSENT);
        const auto at = prompt.find("%s");
        if (at != CString::npos)
            prompt.replace(at, 2, command);
        if (ShowEngineMessage(prompt, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) != IDYES) {
            m_bHostRequestDeclined = TRUE;
            m_dwDeclinedConnection = GetConnection();
            return;
        }
    }
    const int result = argv.empty() ? OpenWithDefaultApplication(document) : LaunchProgram(argv);
    if (result <= 32)
        TellHostRequestNotice(IDS_TE_REMOTE_COMMAND_FAILED);
}
