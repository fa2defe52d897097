// URL launching, opening files and desktop links.
#include "utils/URLLaunch.h"

#include <atomic>

#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "utils/CURL.h"
#include "utils/LibraryStrings.h"
#include "utils/OpenWithDialog.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr UINT IDS_CANNOT_OPEN = 20118;
constexpr UINT IDS_CONFIRM_RUN = 20119;
constexpr HRESULT kFail = static_cast<HRESULT>(0x80004005u); // E_FAIL

std::atomic<IURLOrganiser*> g_organiser{nullptr};

struct SchemeProgram {
    int scheme;
    DWORD skipFlag;
    const char* registryName; // under "Common\URL Applications"; NULL: no program to run
    const char* defaultProgram;
};

constexpr SchemeProgram kSchemePrograms[] = {
    {URL_SCHEME_HTTP, URL_SKIP_HTTP, "Http", "qrtbrows"},
    {URL_SCHEME_FTP, URL_SKIP_FTP, "Ftp", "qrtxfer"},
    {URL_SCHEME_TELNET, URL_SKIP_TELNET, "Telnet", "qrtterm"},
    {URL_SCHEME_FILE, URL_SKIP_FILE, nullptr, nullptr},
    {URL_SCHEME_GOPHER, URL_SKIP_GOPHER, "Gopher", "qrtbrows"},
    {URL_SCHEME_NEWS, URL_SKIP_NEWS, "News", "qrtbrows"},
    {URL_SCHEME_MAILTO, URL_SKIP_MAILTO, "Mailto", "qrtmail"},
    {URL_SCHEME_HTTPS, URL_SKIP_HTTP, "Http", "qrtbrows"},
};

enum class OpenOutcome { Started, Declined, Failed };

CString StripQuotes(CString text) {
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    return text;
}

// The command as the user reads it in the question: arguments with blanks or quotes in quotes.
CString CommandForDisplay(const CStringArray& argv) {
    CString text;
    for (const CString& arg : argv) {
        if (!text.empty())
            text += ' ';
        if (arg.empty() || arg.find_first_of(" \t\"") != CString::npos) {
            text += '"';
            for (char c : arg)
                text += c == '"' ? CString("\\\"") : CString(1, c);
            text += '"';
        } else {
            text += arg;
        }
    }
    return text;
}

bool IsProgramFile(const CString& path) {
    if (IsExecutableFile(path))
        return true;
    // Files that desktops run rather than show.
    size_t dot = path.rfind('.');
    if (dot == CString::npos || path.find('/', dot) != CString::npos)
        return false;
    CString extension = path.substr(dot + 1);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == "exe" || extension == "com" || extension == "bat" || extension == "desktop";
}

bool UserAgreesToRun(HWND owner, const CStringArray& argv) {
    CString question = LoadLibraryString(IDS_CONFIRM_RUN);
    size_t mark = question.find("%s");
    if (mark != CString::npos)
        question.replace(mark, 2, CommandForDisplay(argv));
    (void)owner;
    return ShowLibraryMessage(question, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

// Starts the program with the arguments, or opens the document; a program only with the user's consent.
OpenOutcome OpenFile(HWND owner, const CString& file, const CStringArray& arguments) {
    // A Windows program named alone ("file:///notepad.exe", a file at the root that is not there) is the
    // desktop's program for its job.
    const CString name = file.size() > 1 && file[0] == '/' ? file.substr(1) : file;
    const bool standIn = name.find('/') == CString::npos && NamesWindowsProgram(name) &&
                         GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES;
    if (IsProgramFile(file) || standIn) {
        CStringArray argv{standIn ? name : file};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        if (!UserAgreesToRun(owner, argv))
            return OpenOutcome::Declined;
        if (IsExecutableFile(file) || standIn)
            return LaunchProgram(argv) > 32 ? OpenOutcome::Started : OpenOutcome::Failed;
        return OpenWithDefaultApplication(file) > 32 ? OpenOutcome::Started : OpenOutcome::Failed;
    }
    int result = OpenWithDefaultApplication(file);
    if (result == SE_ERR_NOASSOC) {
        CString program;
        if (!ChooseProgramToOpenWith(owner, &program))
            return OpenOutcome::Declined;
        result = LaunchProgram({program, file});
    }
    return result > 32 ? OpenOutcome::Started : OpenOutcome::Failed;
}

} // namespace

IURLOrganiser* SetOrganiser(IURLOrganiser* organiser) {
    g_organiser = organiser;
    return organiser;
}

IURLOrganiser* GetOrganiser() {
    return g_organiser;
}

BOOL ExecuteURL(LPCSTR url, HWND owner, DWORD skipFlags) {
    SetLastError(ERROR_SUCCESS);
    if (!url)
        return FALSE;
    CURL parsed(url);
    int scheme = parsed.GetScheme();
    const SchemeProgram* entry = nullptr;
    for (const auto& candidate : kSchemePrograms)
        if (candidate.scheme == scheme)
            entry = &candidate;
    if (!entry || (skipFlags & entry->skipFlag))
        return FALSE;

    CString file;
    CStringArray arguments;
    CString program;
    if (scheme == URL_SCHEME_FILE) {
        file = LocalPathFromDosPath(StripQuotes(parsed.GetDosNonScheme()));
        arguments = SplitCommandParameters(parsed.GetDosNonSchemeParams());
    } else {
        // The URL is one argument; one that begins with "-" would be taken for an option (a text without
        // a colon counts as an http URL).
        if (parsed.GetURL().empty() || parsed.GetURL()[0] == '-')
            return FALSE;
        GetRegValue(HKEY_CURRENT_USER, "Common\\URL Applications", entry->registryName, REG_SZ + REG_CSTRING,
                    &program, 0, 1);
        program = StripQuotes(program);
        if (program.empty())
            program = entry->defaultProgram;
    }

    if (IURLOrganiser* organiser = GetOrganiser()) {
        organiser->OpenURL(url);
        return TRUE;
    }

    if (scheme == URL_SCHEME_FILE) {
        OpenOutcome outcome = OpenFile(owner, file, arguments);
        if (outcome == OpenOutcome::Failed)
            ShowLibraryMessage(LoadLibraryString(IDS_CANNOT_OPEN), MB_OK);
        SetLastError(outcome == OpenOutcome::Declined ? ERROR_CANCELLED : ERROR_SUCCESS);
        return outcome == OpenOutcome::Started;
    }
    if (LaunchProgram({program, parsed.GetURL()}) > 32)
        return TRUE;
    return OpenWithDefaultApplication(parsed.GetURL()) > 32;
}

int QrtOpenWith(HWND owner, LPCSTR file, LPCSTR parameters) {
    if (!file || !*file)
        return 0;
    const OpenOutcome outcome = OpenFile(owner, file, SplitCommandParameters(parameters ? parameters : ""));
    SetLastError(outcome == OpenOutcome::Declined ? ERROR_CANCELLED : ERROR_SUCCESS);
    return outcome == OpenOutcome::Started;
}

HRESULT ZnlCreateLink(LPCSTR target, LPCSTR shortcutPath, LPCSTR description, LPCSTR iconFile, int) {
    if (!target || !shortcutPath || !*shortcutPath)
        return kFail;
    CString path = shortcutPath;
    if (path.size() > 4) {
        CString extension = path.substr(path.size() - 4);
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if (extension == ".lnk")
            path.replace(path.size() - 4, 4, ".desktop");
    }
    // Desktop-entry values escape line breaks and backslashes, so no text can start a key of its own.
    auto escape = [](const CString& text) {
        CString out;
        for (char c : text) {
            switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    CString name = description && *description ? description : target;
    // A link, never an application entry: opening it opens the target, it runs no command line.
    CString content = "[Desktop Entry]\nType=Link\nName=" + escape(name) + "\nURL=file://" +
                      escape(LocalPathFromDosPath(target)) + "\n";
    if (iconFile && *iconFile)
        content += "Icon=" + escape(iconFile) + "\n";
    // A new file renamed into place: an existing link at the shortcut's path is replaced, not followed.
    return WriteFileReplacing(path.c_str(), content, FileReplacement::LinkAtName::Replace) ? S_OK : kFail;
}
