// The session document: a new session handed over by the session wizard as a description file (an INI
// file named on the command line). The session is filled from it, saved as a session file, given the
// desktop shortcut asked for, and the description file is deleted.
//
// The file is named on a command line, so it may be anything: it is read whole first and taken only when
// every line is a line of a description (its sections, its keys, numbers where numbers belong, the
// connection's details and the password undamaged); anything else is refused naming the file, and left
// as it is. Only a description the wizard made (in the private temporary folder, under the wizard's kind
// of name) is deleted once taken; one made elsewhere is left to whoever made it.
//
// Every name in a description is checked before use: the session file goes in the folder its name gives
// (host-support programs outside the suite name their own; a name alone or a relative one starts where
// the wizard saves sessions), is refused with the reason when it cannot be written there, and may replace
// nothing but a regular file, and that only when the user says so; the icon must be a regular file, and
// the shortcut's name stays a name inside the desktop folder.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/ProfileFile.h"
#include "platform/SpecialFolders.h"
#include "platform/Transport.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Icons.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/IconFromFile.h"
#include "utils/PasswordScrambler.h"
#include "utils/RegistryHelpers.h"
#include "utils/URLLaunch.h"
#include "utils/WizardDefaults.h"

namespace {

constexpr const char* kConnection = "Connection";
constexpr const char* kStartUp = "Start-Up";
constexpr const char* kShortcut = "Shortcut";
// The largest protocol data block taken: the protocols' blocks are a few hundred bytes.
constexpr UINT kMostProtocolData = 64 * 1024;
// The largest description read: the protocol block as hexadecimal text and a few hundred bytes more.
constexpr ULONGLONG kMostDescription = 4 * kMostProtocolData;

// The keys of a description by section; the numbers among them.
struct DescriptionKey {
    const char* section;
    const char* key;
    bool number;
};
const DescriptionKey kDescriptionKeys[] = {
    {kConnection, "ActiveURL", true},
    {kConnection, "ConnectTimeout", true},
    {kConnection, "Emulator", false},
    {kConnection, "EnableHostSupport", true},
    {kConnection, "Host", false},
    {kConnection, "HsAutoDisconnect", true},
    {kConnection, "HsCreatePrinter", true},
    {kConnection, "HsPrinterName", false},
    {kConnection, "HSSCmd", false},
    {kConnection, "HsUpdateUtmpFile", true},
    {kConnection, "Terminal", false},
    {kConnection, "Transport", false},
    {kConnection, "TransportDetails", false},
    {kConnection, "TransportDetailsSize", true},
    {kShortcut, "CustomIcon", false},
    {kShortcut, "DesktopShortcut", false},
    {kShortcut, "Filename", false},
    {kStartUp, "Application", false},
    {kStartUp, "InvokedThruHse", true},
    {kStartUp, "Learn", true},
    {kStartUp, "Password", false},
    {kStartUp, "PasswordRequired", true},
    {kStartUp, "Play", true},
    {kStartUp, "PrintCommand", false},
    {kStartUp, "Script", false},
    {kStartUp, "User", false},
    {kStartUp, "XServer", true},
};

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A number as the profile calls read one: decimal with an optional sign, or hexadecimal after "0x"; an
// empty value stands for the default.
bool IsNumber(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (value.empty())
        return true;
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
        return value.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string_view::npos;
    if (value[0] == '-' || value[0] == '+')
        value.remove_prefix(1);
    return !value.empty() && value.find_first_not_of("0123456789") == std::string_view::npos;
}

// Why the bytes are not a whole description, or "" when they are one: every line a section, a key or a
// comment of a description, the last line ended.
CString DescriptionFault(const std::string& bytes) {
    if (bytes.empty())
        return "it is empty";
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && c != '\t' && c != '\r' && c != '\n') || b == 0x7F)
            return "it is not text";
    }
    if (bytes.back() != '\n')
        return "it ends in the middle of a line";
    const char* section = nullptr;
    bool keys = false;
    size_t number = 0;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\n', at);
        std::string_view line(bytes.data() + at, end - at);
        at = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = Trimmed(line);
        if (line.empty() || line[0] == ';')
            continue;
        const CString where = "line " + std::to_string(number);
        if (line[0] == '[') {
            if (line.back() != ']')
                return where + " is not a section, a key or a comment";
            const std::string_view name = Trimmed(line.substr(1, line.size() - 2));
            section = nullptr;
            for (const char* known : {kConnection, kStartUp, kShortcut})
                if (SameName(name, known))
                    section = known;
            if (!section)
                return where + " names a section no description has";
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            return where + " is not a section, a key or a comment";
        if (!section)
            return where + " stands outside any section";
        const std::string_view key = Trimmed(line.substr(0, equals));
        const auto known = std::find_if(
            std::begin(kDescriptionKeys), std::end(kDescriptionKeys),
            [&](const DescriptionKey& k) { return k.section == section && SameName(key, k.key); });
        if (known == std::end(kDescriptionKeys))
            return where + " holds a key no description has";
        if (known->number && !IsNumber(Trimmed(line.substr(equals + 1))))
            return where + " holds no number where a number belongs";
        keys = true;
    }
    return keys ? CString() : CString("it holds no key of a description");
}

// Reads the file whole and says why it is no description ("" when it is one).
CString ReadDescription(const CString& file) {
    CFile opened;
    CFileException error;
    if (!opened.Open(file.c_str(), CFile::modeRead | CFile::shareDenyWrite, &error)) {
        struct stat status {};
        if (::stat(file.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
            return "it is a folder";
        if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
            return "it is not a regular file";
        return error.what();
    }
    try {
        const ULONGLONG length = opened.GetLength();
        if (length > kMostDescription)
            return "it is larger than a description can be";
        std::string bytes(static_cast<size_t>(length), '\0');
        if (opened.Read(bytes.data(), static_cast<UINT>(length)) != length)
            return "it changed while it was read";
        return DescriptionFault(bytes);
    } catch (const CException& failure) {
        return failure.what();
    }
}

// Whether the session wizard made the file: a regular file of its own in the private temporary folder,
// under the wizard's kind of temporary name ("WIZ", hexadecimal digits, ".TMP").
bool IsWizardsOwnFile(const CString& file) {
    struct stat status {};
    if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1)
        return false;
    const std::filesystem::path path(file);
    const std::string name = path.filename().string();
    if (name.size() < 8 || name.compare(0, 3, "WIZ") != 0 || name.compare(name.size() - 4, 4, ".TMP") != 0 ||
        name.find_first_not_of("0123456789ABCDEF", 3) != name.size() - 4)
        return false;
    const CString folder = GetPrivateTempFolder();
    std::error_code error;
    return !folder.empty() && std::filesystem::equivalent(path.parent_path(), folder.c_str(), error);
}

// A value whole, however long: a name cut at a buffer's end would name another file, or end in the
// middle of a character.
CString ReadText(LPCSTR section, LPCSTR key, LPCSTR file, LPCSTR defaultValue = "") {
    std::vector<char> value(MAX_PATH);
    for (;;) {
        const DWORD read = GetPrivateProfileString(section, key, defaultValue, value.data(),
                                                   static_cast<DWORD>(value.size()), file);
        if (read + 1 < value.size())
            return CString(value.data(), read);
        value.resize(value.size() * 2);
    }
}

int ReadNumber(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, file));
}

bool IsRegularFile(const CString& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Whether a file can be made in the folder: tried, as its permissions alone do not tell (a read-only
// mount, a system folder that not even the administrator can add to).
bool CanMakeFileIn(const CString& folder) {
    std::string probe = (folder == "/" ? folder : folder + "/") + ".qrtsession-XXXXXX";
    const int made = ::mkstemp(probe.data());
    if (made < 0)
        return false;
    ::close(made);
    ::unlink(probe.c_str());
    return true;
}

// The session file a description names, with the extension the wizard gives: in the folder its name
// gives, a relative one taken from the folder where the wizard saves sessions (ending in a separator).
// "" with the reason when no session file can be written there.
CString SessionFileNamed(const CString& named, const CString& wizardFolder, CString& reason) {
    CString path = named;
    std::replace(path.begin(), path.end(), '\\', '/');
    const auto slash = path.find_last_of('/');
    CString name = slash == CString::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || std::any_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        })) {
        reason = "it names no file";
        return {};
    }
    CString upper = name.size() >= 4 ? name.substr(name.size() - 4) : name;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // Added in lower case, as the program's file dialogs list sessions.
    if (upper != ".ZZT")
        name += ".zzt";
    const CString given = slash == CString::npos ? CString() : slash == 0 ? CString("/") : path.substr(0, slash);
    std::filesystem::path folder = !given.empty() && given.front() == '/'
                                       ? std::filesystem::path(given.c_str())
                                       : std::filesystem::path(wizardFolder.c_str()) / given.c_str();
    folder = folder.lexically_normal();
    CString shown = folder.string();
    if (shown.size() > 1 && shown.back() == '/')
        shown.pop_back();
    struct stat status {};
    if (::stat(shown.c_str(), &status) != 0) {
        reason = "the folder \"" + shown + "\" does not exist";
        return {};
    }
    if (!S_ISDIR(status.st_mode)) {
        reason = "\"" + shown + "\" is not a folder";
        return {};
    }
    if (!CanMakeFileIn(shown)) {
        reason = "the folder \"" + shown + "\" cannot be written";
        return {};
    }
    // Taken whole or not at all: the file system would refuse a longer name, and a shorter one names
    // another file.
    const long nameLimit = ::pathconf(shown.c_str(), _PC_NAME_MAX);
    if (nameLimit > 0 && name.size() > static_cast<size_t>(nameLimit)) {
        reason = "its name is " + std::to_string(name.size()) + " bytes long, and a file's name in \"" +
                 shown + "\" may have at most " + std::to_string(nameLimit);
        return {};
    }
    const CString file = (shown == "/" ? shown : shown + "/") + name;
    if (file.size() >= PATH_MAX) {
        reason = "its full name is " + std::to_string(file.size()) +
                 " bytes long, and a file's full name may have at most " + std::to_string(PATH_MAX - 1);
        return {};
    }
    if (::lstat(file.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            reason = "\"" + file + "\" is a folder";
            return {};
        }
        if (!S_ISREG(status.st_mode)) {
            reason = "\"" + file + "\" is not a regular file";
            return {};
        }
        if (::access(file.c_str(), W_OK) != 0) {
            reason = "the file \"" + file + "\" cannot be written";
            return {};
        }
    }
    return file;
}

// The first of the emulator's supported keyboards.
CString FirstSupportedKeyboard(const CString& emulator) {
    CString supported;
    GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\Emulators\\" + emulator).c_str(), "supported keyboards",
                REG_SZ + REG_CSTRING, &supported, 0, 1);
    CString keyboard = supported.substr(0, supported.find(','));
    const auto first = keyboard.find_first_not_of(" \t");
    const auto last = keyboard.find_last_not_of(" \t");
    return first == CString::npos ? CString() : keyboard.substr(first, last - first + 1);
}

// The wizard's password text: two hexadecimal digits a scrambled byte.
CString DecodePassword(const CString& text) {
    if (text.empty())
        return {};
    std::vector<char> bytes(text.size() / 2 + 2, '\0');
    ZnlDouble2SingleByte(text.c_str(), bytes.data(), static_cast<unsigned>(text.size()));
    ZnlEncrypt(bytes.data(), static_cast<unsigned>(text.size() / 2));
    CString password(bytes.data(), text.size() / 2);
    std::fill(bytes.begin(), bytes.end(), '\0');
    // A scrambled NUL would end the password there, as it does for the stored form.
    return password.substr(0, password.find('\0'));
}

} // namespace

void CZnltermDoc::ReadWizardFile(LPCSTR fileName, WizardStart& start) {
    const CString file = fileName ? fileName : "";
    start.savedPath.clear();
    start.refused = FALSE;
    const CString fault = ReadDescription(file);
    const auto refuse = [&](const CString& why) {
        // Nothing to learn from: the new session stays as it is, and so does the file.
        start.learnMode = FALSE;
        start.faceLiftOffer = FALSE;
        start.refused = TRUE;
        AfxMessageBox((file + "\n\rThe session description file cannot be read: " + why + ".").c_str(),
                      MB_OK | MB_ICONSTOP);
    };
    if (!fault.empty()) {
        refuse(fault);
        return;
    }
    const LPCSTR ini = file.c_str();
    // The connection's details and the password are taken whole or not at all.
    std::vector<BYTE> details;
    if (const int size = ReadNumber(kConnection, "TransportDetailsSize", 0, ini); size != 0) {
        const bool fits = size >= static_cast<int>(sizeof(str_protocol_data)) &&
                          static_cast<UINT>(size) <= kMostProtocolData;
        if (fits)
            details.resize(static_cast<std::size_t>(size));
        if (!fits ||
            !GetPrivateProfileStruct(kConnection, "TransportDetails", details.data(), static_cast<UINT>(size),
                                     ini) ||
            reinterpret_cast<const str_protocol_data*>(details.data())->length != static_cast<DWORD>(size)) {
            refuse("the connection's details in it are damaged");
            return;
        }
    } else if (!ReadText(kConnection, "TransportDetails", ini).empty()) {
        refuse("the connection's details in it are damaged");
        return;
    }
    const CString scrambled = ReadText(kStartUp, "Password", ini);
    if (scrambled.size() % 2 != 0 || scrambled.find_first_not_of("0123456789abcdefABCDEF") != CString::npos) {
        refuse("the password in it is damaged");
        return;
    }

    if (m_pConnectInfo) {
        const CString transport = ReadText(kConnection, "Transport", ini);
        if (!transport.empty()) {
            DWORD type = 0;
            GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\protocols\\" + transport).c_str(), "Type", REG_DWORD,
                        &type, sizeof type, 1);
            m_pConnectInfo->SetProtocolName(transport.c_str());
            m_pConnectInfo->SetProtocolType(type);
        }
        if (!details.empty())
            m_pConnectInfo->SetProtocolData(reinterpret_cast<const str_protocol_data*>(details.data()));
        const CString host = ReadText(kConnection, "Host", ini);
        if (!host.empty())
            SetHostAndRemember(host);
        else
            m_pConnectInfo->SetHostName("");
    }

    const CString emulator = ReadText(kConnection, "Emulator", ini);
    const CString terminal = ReadText(kConnection, "Terminal", ini);
    if (!emulator.empty()) {
        LoadEmulator(emulator.c_str(), terminal.empty() ? nullptr : terminal.c_str());
        if (m_pKeyMap)
            m_pKeyMap->OpenDefaults(GetEmulatorDllName(emulator.c_str()).c_str(),
                                    FirstSupportedKeyboard(emulator).c_str());
    }
    if (m_pSessionRules)
        m_pSessionRules->SetIfActiveChecking(ReadNumber(kConnection, "ActiveURL", 1, ini) != 0);
    start.learnMode = ReadNumber(kStartUp, "Learn", 0, ini) != 0;

    if (ReadNumber(kConnection, "EnableHostSupport", 0, ini) == 1) {
        start.faceLiftOffer = FALSE;
        if (m_pConnectInfo && IsHostSupportLibraryPresent()) {
            const DWORD autoDisconnect = static_cast<DWORD>(ReadNumber(kConnection, "HsAutoDisconnect", 1, ini));
            const DWORD updateUtmp = static_cast<DWORD>(ReadNumber(kConnection, "HsUpdateUtmpFile", 1, ini));
            const DWORD createPrinter = static_cast<DWORD>(ReadNumber(kConnection, "HsCreatePrinter", 0, ini));
            CString printer = m_pConnectInfo->GetPrinterName() ? m_pConnectInfo->GetPrinterName() : "";
            if (createPrinter == 1)
                printer = ReadText(kConnection, "HsPrinterName", ini);
            CString command;
            m_pConnectInfo->GetDefaultHssCmd(command);
            const CString value = ReadText(kConnection, "HSSCmd", ini, command.c_str());
            CConnectInfo& c = *m_pConnectInfo;
            c.UpdateInfo(c.GetHostName(), c.GetUserNameA(), c.GetPassword(), c.GetProtocolName(),
                         c.GetProtocolType(), c.IsPasswordRequired(), c.GetProtocolData(),
                         c.GetConnectTimeout(), c.GetUserNameOption(), 1, value.c_str(), autoDisconnect,
                         updateUtmp, createPrinter, printer.c_str());
        }
    }
    if (m_pConnectInfo)
        m_pConnectInfo->SetConnectTimeout(static_cast<DWORD>(
            ReadNumber(kConnection, "ConnectTimeout", static_cast<int>(m_pConnectInfo->GetConnectTimeout()), ini)));
    m_bInvokedThruHse = ReadNumber(kStartUp, "InvokedThruHse", 0, ini) != 0;
    BOOL play = FALSE;
    if (!start.learnMode) {
        play = ReadNumber(kStartUp, "Play", 0, ini) != 0;
        if (play)
            m_Session.startupScript = ReadText(kStartUp, "Script", ini);
    }

    if (m_pConnectInfo) {
        const CString user = ReadText(kStartUp, "User", ini);
        if (!user.empty()) {
            m_pConnectInfo->SetUserName(user.c_str());
            m_pConnectInfo->SetUserNameOption(1);
        }
        m_pConnectInfo->SetPasswordRequired(ReadNumber(kStartUp, "PasswordRequired", 0, ini) != 0 ? 1 : 0);
        CString password = DecodePassword(scrambled);
        m_pConnectInfo->SetPassword(password.c_str());
        std::fill(password.begin(), password.end(), '\0');
    }
    m_Session.remoteCommand = ReadText(kStartUp, "Application", ini);
    m_strPrintCommand = ReadText(kStartUp, "PrintCommand", ini);
    m_Session.runAsXClient = ReadNumber(kStartUp, "XServer", 0, ini) != 0 ? 1 : 0;
    if (m_pClosureInfo)
        m_pClosureInfo->SetCloseOnDisconnect(TRUE);
    if (!start.learnMode)
        m_Session.startupOption = play ? kStartupAutoReplay : kStartupAutoConnect;

    CString saved;
    if (const CString named = ReadText(kShortcut, "Filename", ini); !named.empty()) {
        CString reason;
        saved = SessionFileNamed(named, WizardSessionFolder(FindWizardDefaultsFile()), reason);
        struct stat status {};
        const bool exists = !saved.empty() && ::lstat(saved.c_str(), &status) == 0;
        if (saved.empty()) {
            AfxMessageBox((named + "\n\rThe session cannot be saved under this name: " + reason + ".").c_str(),
                          MB_OK | MB_ICONSTOP);
        } else if (exists && !IsWizardsOwnFile(file) &&
                   AfxMessageBox((saved + "\n\rA session file of this name exists. Replace it with the new "
                                          "session?")
                                     .c_str(),
                                 MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
            // An existing file is replaced only on the user's word: the wizard asked before it wrote its own
            // description, any other is asked about here. Kept, the new session stays unsaved.
            saved.clear();
        } else {
            // The session's folder becomes the one the program works in.
            const CString folder = saved.substr(0, saved.find_last_of('/'));
            start.personalFolder = folder.empty() ? CString("/") : folder;
            if (!OnSaveDocument(saved.c_str()))
                saved.clear();
        }
    }

    const CString icon = ReadText(kShortcut, "CustomIcon", ini);
    if (!icon.empty() && IsRegularFile(icon)) {
        m_Session.iconFile = icon;
        if (HICON loaded = ReadIconFromFile(icon.c_str())) {
            DestroyIcon(loaded);
            RefreshTitleAndIcon(FALSE);
        }
    }

    const CString shortcut = ReadText(kShortcut, "DesktopShortcut", ini);
    char desktop[MAX_PATH] = {};
    // A shortcut needs the saved session to point at. A desktop folder that is not there yet is made, as
    // the desktop always exists where shortcuts were first made; one that cannot be is said so.
    if (!saved.empty() && !shortcut.empty() && shortcut != "." && shortcut != ".." &&
        shortcut.find_first_of("/\\") == CString::npos) {
        const BOOL known = SHGetSpecialFolderPath(nullptr, desktop, CSIDL_DESKTOPDIRECTORY, TRUE);
        const CString folder = known ? CString(desktop) : CString(GetDesktopFolder());
        CString link = folder;
        if (!link.empty() && link.back() != '/')
            link += '/';
        link += shortcut + ".lnk";
        if (!known || ZnlCreateLink(saved.c_str(), link.c_str(), shortcut.c_str(),
                                    m_Session.iconFile.empty() ? nullptr : m_Session.iconFile.c_str(),
                                    0) != S_OK)
            AfxMessageBox(("The desktop shortcut \"" + shortcut + "\" could not be created in the folder \"" +
                           folder + "\".")
                              .c_str(),
                          MB_OK | MB_ICONEXCLAMATION);
    }

    start.savedPath = saved;
    if (IsWizardsOwnFile(file))
        std::remove(ini);
}
