// The session document: a new session handed over by the session wizard as a description file (an INI
// file named on the command line). The session is filled from it, saved as a session file, given the
// desktop shortcut asked for, and the description file is deleted, whatever happened.
//
// The file comes from outside the program, so every name in it is checked before use: the session file
// must lie in an existing folder and may not replace anything but a regular file, the icon must be a
// regular file, and the shortcut's name stays a name inside the desktop folder.
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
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

namespace {

constexpr const char* kConnection = "Connection";
constexpr const char* kStartUp = "Start-Up";
constexpr const char* kShortcut = "Shortcut";
// The largest protocol data block taken: the protocols' blocks are a few hundred bytes.
constexpr UINT kMostProtocolData = 64 * 1024;

CString ReadText(LPCSTR section, LPCSTR key, LPCSTR file) {
    char value[MAX_PATH] = {};
    GetPrivateProfileString(section, key, "", value, sizeof value, file);
    return value;
}

int ReadNumber(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR file) {
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, file));
}

bool IsRegularFile(const CString& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A session file may be written at the name: its folder exists and nothing but a regular file is there.
bool IsWritableSessionName(const CString& path) {
    const auto slash = path.find_last_of("/\\");
    const CString name = slash == CString::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return false;
    const CString folder = slash == CString::npos ? CString(".") : path.substr(0, slash == 0 ? 1 : slash);
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    return ::lstat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode);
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
    if (!IsRegularFile(file)) {
        // Nothing to learn from: the new session stays as it is.
        start.learnMode = FALSE;
        AfxMessageBox((file + "\n\rThe session description file cannot be read.").c_str(),
                      MB_OK | MB_ICONSTOP);
        return;
    }
    const LPCSTR ini = file.c_str();

    if (m_pConnectInfo) {
        const CString transport = ReadText(kConnection, "Transport", ini);
        if (!transport.empty()) {
            DWORD type = 0;
            GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\protocols\\" + transport).c_str(), "Type", REG_DWORD,
                        &type, sizeof type, 1);
            m_pConnectInfo->SetProtocolName(transport.c_str());
            m_pConnectInfo->SetProtocolType(type);
        }
        const int size = ReadNumber(kConnection, "TransportDetailsSize", 0, ini);
        if (size >= static_cast<int>(sizeof(str_protocol_data)) &&
            static_cast<UINT>(size) <= kMostProtocolData) {
            std::vector<BYTE> block(static_cast<std::size_t>(size));
            if (GetPrivateProfileStruct(kConnection, "TransportDetails", block.data(),
                                        static_cast<UINT>(size), ini)) {
                // The block's own length must be the size it came with.
                const auto* data = reinterpret_cast<const str_protocol_data*>(block.data());
                if (data->length == static_cast<DWORD>(size))
                    m_pConnectInfo->SetProtocolData(data);
            }
        }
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
            char value[MAX_PATH] = {};
            GetPrivateProfileString(kConnection, "HSSCmd", command.c_str(), value, sizeof value, ini);
            CConnectInfo& c = *m_pConnectInfo;
            c.UpdateInfo(c.GetHostName(), c.GetUserNameA(), c.GetPassword(), c.GetProtocolName(),
                         c.GetProtocolType(), c.IsPasswordRequired(), c.GetProtocolData(), c.GetConnectTimeout(),
                         c.GetUserNameOption(), 1, value, autoDisconnect, updateUtmp, createPrinter,
                         printer.c_str());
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
        CString password = DecodePassword(ReadText(kStartUp, "Password", ini));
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

    CString saved = ReadText(kShortcut, "Filename", ini);
    if (!saved.empty()) {
        CString upper = saved.size() >= 4 ? saved.substr(saved.size() - 4) : saved;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        if (upper != ".ZZT")
            saved += ".ZZT";
        if (!IsWritableSessionName(saved)) {
            AfxMessageBox((saved + "\n\rThe session cannot be saved under this name.").c_str(),
                          MB_OK | MB_ICONSTOP);
            saved.clear();
        } else {
            const auto slash = saved.find_last_of("/\\");
            if (slash != CString::npos)
                start.personalFolder = saved.substr(0, slash);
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
    std::remove(ini);
}
