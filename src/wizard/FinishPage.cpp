// The wizard's finish page: gathers every field of the new session (from the pages, or the defaults
// for pages the defaults file hid), writes the session description file and starts the terminal on it.
//
// The description file holds the scrambled password, so it is created new in the user's private
// temporary folder (mode 0600) and is never a fixed name; the terminal deletes it once read. When it
// cannot be written or the terminal cannot be started, the wizard says so, removes the file and stays
// on this page, so nothing the user entered is lost.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/ProcessLaunch.h"
#include "platform/ProfileFile.h"
#include "platform/TempFiles.h"
#include "platform/Transport.h"
#include "utils/PasswordScrambler.h"
#include "wizard/CQrtWizTEApp.h"
#include "wizard/WizardResources.h"

namespace {

constexpr const char* kConnection = "Connection";
constexpr const char* kStartUp = "Start-Up";
constexpr const char* kShortcut = "Shortcut";

// Writes keys into the description file; remembers the first failure.
class DescriptionWriter {
public:
    explicit DescriptionWriter(CString path) : m_path(std::move(path)) {}
    void Write(LPCSTR section, LPCSTR key, const CString& value) {
        if (m_ok && !WritePrivateProfileString(section, key, value.c_str(), m_path.c_str()))
            m_ok = false;
    }
    void Write(LPCSTR section, LPCSTR key, long number) { Write(section, key, std::to_string(number)); }
    void WriteStruct(LPCSTR section, LPCSTR key, const void* data, UINT size) {
        if (m_ok && !WritePrivateProfileStruct(section, key, data, size, m_path.c_str()))
            m_ok = false;
    }
    bool Ok() const { return m_ok; }

private:
    CString m_path;
    bool m_ok = true;
};

// The password as the terminal reads it back: scrambled, then two upper-case hex digits a byte.
CString EncodePassword(const CString& password) {
    if (password.empty())
        return {};
    std::vector<char> bytes(password.begin(), password.end());
    ZnlEncrypt(bytes.data(), static_cast<unsigned>(bytes.size()));
    std::vector<char> text(bytes.size() * 2 + 1, '\0');
    ZnlSingle2DoubleByte(bytes.data(), text.data(), static_cast<unsigned>(bytes.size()));
    // The scrambled bytes are as secret as the password.
    std::fill(bytes.begin(), bytes.end(), '\0');
    return CString(text.data());
}

void Refresh(CPropertyPage* page) {
    if (page->GetSafeHwnd())
        page->UpdateData(TRUE);
}

} // namespace

Cpage5Finish1::Cpage5Finish1() : CWizardPage(IDD_FINISH, IDC_FINISH_PICTURE, IDB_FINISH, 0) {}

BOOL Cpage5Finish1::OnSetActive() {
    SetButtons(PSWIZB_BACK | PSWIZB_FINISH);
    return CWizardPage::OnSetActive();
}

BOOL Cpage5Finish1::OnKillActive() {
    return CWizardPage::OnKillActive();
}

BOOL Cpage5Finish1::OnWizardFinish() {
    CQrtWizTEApp* app = GetWizardApp();
    char folder[MAX_PATH] = {};
    char path[MAX_PATH] = {};
    if (GetTempPath(sizeof folder, folder) == 0 || GetTempFileName(folder, "WIZ", 0, path) == 0) {
        app->ShowMessage(IDS_DESCRIPTION_FAILED, MB_OK | MB_ICONSTOP,
                         "No private temporary file can be made.");
        return FALSE;
    }
    const CString file = path;
    auto in = [app](int id) { return app->IsPageInSheet(id); };

    const std::pair<int, CPropertyPage*> early[] = {
        {IDD_CONNECTION_TYPE, app->m_pConnection1.get()}, {IDD_REMOTE_SYSTEM, app->m_pConnection2.get()},
        {IDD_TERMINAL_TYPE, app->m_pConnection3.get()},   {IDD_RULES_AGENT, app->m_pConnection4.get()},
        {IDD_LEARN_SCRIPT, app->m_pStartup1.get()},
    };
    for (const auto& [id, page] : early)
        if (in(id))
            Refresh(page);
    Refresh(app->m_pShortcut1.get());
    if (in(IDD_SHORTCUT))
        Refresh(app->m_pShortcut2.get());

    DescriptionWriter writer(file);
    writer.Write(kConnection, "Transport",
                 in(IDD_CONNECTION_TYPE) ? app->m_pConnection1->SelectedProtocol()
                                         : app->GetDefaultTransport());
    if (in(IDD_CONNECTION_TYPE) && app->m_pConnection1->m_pProtocolData) {
        const auto* block = static_cast<const str_protocol_data*>(app->m_pConnection1->m_pProtocolData);
        // The block's own length covers its header; one that does not is not passed on.
        if (block->length >= sizeof(str_protocol_data)) {
            writer.Write(kConnection, "TransportDetailsSize", static_cast<long>(block->length));
            writer.WriteStruct(kConnection, "TransportDetails", block, block->length);
        }
    }
    const CString host = in(IDD_REMOTE_SYSTEM) ? app->m_pConnection2->m_strHost : app->GetDefaultHost();
    writer.Write(kConnection, "Host", host);
    const CString emulator =
        in(IDD_TERMINAL_TYPE) ? app->m_pConnection3->SelectedEmulator() : app->GetDefaultEmulator();
    writer.Write(kConnection, "Emulator", emulator);
    writer.Write(kConnection, "Terminal",
                 in(IDD_TERMINAL_TYPE) && !app->IsPageSkipped("Terminal")
                     ? app->m_pConnection3->m_strTermType
                     : app->GetDefaultTerminalType(emulator));
    writer.Write(kConnection, "ActiveURL",
                 static_cast<long>(in(IDD_RULES_AGENT) ? app->m_pConnection4->m_bUseActiveURL != 0
                                                       : app->GetDefaultUseActiveURL() != 0));
    const bool learn =
        in(IDD_LEARN_SCRIPT) ? app->m_pStartup1->m_bLearnLogin != 0 : app->GetDefaultLearnLogin() != 0;
    writer.Write(kStartUp, "Learn", static_cast<long>(learn));

    const bool userPages = in(IDD_USER_PASSWORD);
    bool remoteCommandStep = true;
    if (learn) {
        if (userPages) {
            Refresh(app->m_pStartup2a.get());
            writer.Write(kStartUp, "User", app->m_pStartup2a->m_strUser);
            writer.Write(kStartUp, "Password", EncodePassword(app->m_pStartup2a->m_strPassword));
        } else {
            writer.Write(kStartUp, "User", app->GetDefaultUser(host));
        }
    } else {
        if (app->m_nUserPage == IDD_USER_PASSWORD) {
            Refresh(app->m_pStartup2a.get());
            writer.Write(kStartUp, "User", app->m_pStartup2a->m_strUser);
            writer.Write(kStartUp, "Password", EncodePassword(app->m_pStartup2a->m_strPassword));
        } else if (app->m_nUserPage == IDD_USER_ONLY) {
            Refresh(app->m_pStartup2b.get());
            writer.Write(kStartUp, "User", app->m_pStartup2b->m_strUser);
        }
        remoteCommandStep = (app->m_dwRequiredData & REQUIRED_APPLICATION) != 0;
    }
    if (remoteCommandStep) {
        const bool commandPage = in(IDD_REMOTE_COMMAND);
        if (commandPage)
            Refresh(app->m_pStartup3.get());
        const bool command =
            commandPage ? app->m_pStartup3->m_bRemoteCommand != 0 : app->HasDefaultRemoteCommand() != 0;
        if (command) {
            writer.Write(kStartUp, "Application",
                         commandPage ? app->m_pStartup3->m_strCommand : app->GetDefaultRemoteCommand());
            writer.Write(kStartUp, "XServer",
                         static_cast<long>(commandPage ? app->m_pStartup3->m_bXClient != 0
                                                       : app->GetDefaultXClient() != 0));
        }
    }

    writer.Write(kShortcut, "Filename", app->m_strPersonalFolder + app->m_pShortcut1->m_strFileName);
    if (in(IDD_SHORTCUT) && app->m_pShortcut2->m_bCreateShortcut)
        writer.Write(kShortcut, "DesktopShortcut", app->m_pShortcut2->m_strShortcutName);
    const CString icon = in(IDD_SHORTCUT) ? app->m_pShortcut2->m_strIconFile : app->GetDefaultCustomIcon();
    if (!icon.empty())
        writer.Write(kShortcut, "CustomIcon", icon);

    if (!writer.Ok()) {
        std::remove(file.c_str());
        app->ShowMessage(IDS_DESCRIPTION_FAILED, MB_OK | MB_ICONSTOP, file);
        return FALSE;
    }
    CString program = app->m_strPrefix + "term";
    for (char& c : program)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    program = GetModuleDirectory() + program;
    // An argument vector: a temporary folder with blanks in its name still reaches the terminal whole.
    if (LaunchProgram(CStringArray{program, "-w", file}) <= 32) {
        std::remove(file.c_str());
        app->ShowMessage(IDS_TERMINAL_FAILED, MB_OK | MB_ICONSTOP, program);
        return FALSE;
    }
    // The protocol settings now live in the file.
    std::free(app->m_pConnection1->TakeProtocolData());
    return CWizardPage::OnWizardFinish();
}
