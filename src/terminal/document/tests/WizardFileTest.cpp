// A new session from the session wizard's description file: the session it gives, the session file and
// desktop shortcut it leaves, the names it refuses, the wizard's own file gone afterwards, and files that
// are no description refused and left as they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CTeData.h"
#include "platform/ProfileFile.h"
#include "platform/SpecialFolders.h"
#include "platform/Transport.h"
#include "platform/ui/Automation.h"
#include "rules/CParseDetails.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/MRUList.h"
#include "utils/PasswordScrambler.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;
namespace fs = std::filesystem;

namespace {

class WizardFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_folder = qrt::test::TestHome() + "/wizard-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_folder + "/Desktop");
        fs::create_directories(m_folder + "/sessions");
        setenv("XDG_DESKTOP_DIR", (m_folder + "/Desktop").c_str(), 1);
        // Where the wizard saves sessions.
        SetPersonalFolder(m_folder + "/sessions");
        // Where the wizard makes it, under the wizard's kind of name.
        m_file = GetPrivateTempFolder() + "/WIZ1.TMP";
        fs::remove(m_file);
        ASSERT_TRUE(m_document.OnNewDocument());
    }
    void TearDown() override {
        unsetenv("XDG_DESKTOP_DIR");
        SetPersonalFolder("");
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    }
    static void SetPersonalFolder(const CString& folder) {
        SetRegValue(HKEY_CURRENT_USER, "Common", "Personal Folder", REG_SZ + REG_CSTRING, &folder, 0, 1);
    }
    void Write(const char* section, const char* key, const std::string& value) {
        ASSERT_TRUE(WritePrivateProfileString(section, key, value.c_str(), m_file.c_str()));
    }
    CZnltermDoc::WizardStart Read(BOOL learnMode = TRUE) {
        CZnltermDoc::WizardStart start;
        start.learnMode = learnMode;
        start.personalFolder = "/unchanged";
        m_document.ReadWizardFile(m_file.c_str(), start);
        EXPECT_FALSE(fs::exists(m_file)) << "the description file is deleted";
        return start;
    }
    // Reads a file that is no description: refused with a message naming the file, which stays as it
    // was, byte for byte, and the new session stays as it was.
    void Refused(const std::string& path, const std::string& why) {
        SCOPED_TRACE(why + ": " + path);
        const bool regular = fs::is_regular_file(path);
        const std::string before = regular ? qrt::test::ReadFile(path) : std::string();
        const DWORD startup = m_document.m_Session.startupOption;
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        CZnltermDoc::WizardStart start;
        start.learnMode = TRUE;
        start.faceLiftOffer = TRUE;
        m_document.ReadWizardFile(path.c_str(), start);
        EXPECT_NE(shown.find(path), CString::npos) << shown;
        EXPECT_NE(shown.find(why), CString::npos) << shown;
        EXPECT_TRUE(start.refused);
        EXPECT_FALSE(start.learnMode);
        EXPECT_FALSE(start.faceLiftOffer);
        EXPECT_EQ(start.savedPath, "");
        ASSERT_TRUE(fs::exists(fs::symlink_status(path))) << "the file is left";
        if (regular) {
            EXPECT_EQ(qrt::test::ReadFile(path), before) << "and left as it was";
        }
        const char* host = m_document.GetConnectInfo()->GetHostName();
        EXPECT_EQ(CString(host ? host : ""), "");
        EXPECT_EQ(m_document.m_Session.startupOption, startup);
        EXPECT_FALSE(m_document.GetClosureInfo()->GetCloseOnDisconnect());
    }

    TestKeyMapFactory m_keyMaps;
    CZnltermDoc m_document;
    std::string m_folder;
    std::string m_file;
};

TEST_F(WizardFileTest, AHostAloneGivesAnAutoConnectSessionThatClosesOnDisconnect) {
    Write("Connection", "Host", "pluto.example");
    const CZnltermDoc::WizardStart start = Read(FALSE);
    EXPECT_STREQ(m_document.GetConnectInfo()->GetHostName(), "pluto.example");
    EXPECT_EQ(m_document.m_Session.startupOption, CZnltermDoc::kStartupAutoConnect);
    EXPECT_TRUE(m_document.GetClosureInfo()->GetCloseOnDisconnect());
    EXPECT_TRUE(m_document.GetSessionRules().IfActiveChecking);
    EXPECT_FALSE(start.learnMode);
    EXPECT_EQ(start.savedPath, "");
    EXPECT_EQ(start.personalFolder, "/unchanged");
    // The host joins the remote systems offered next time.
    char list[512] = {};
    DWORD size = sizeof list;
    ASSERT_EQ(GetMRUList(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, list, &size, TRUE),
              0u);
    EXPECT_EQ(std::string(list), "pluto.example");
}

// The description's host gets the judgement of every host name when its connection looks the name up; a
// serial line's name is its own label.
TEST_F(WizardFileTest, TheHostIsJudgedAsItsConnectionLooksItUp) {
    struct Case {
        const char* transport;
        const char* host;
        const char* reason; // nullptr: taken
    };
    std::vector<Case> cases = {
        {"telnet", "[::1]:23", "ends in a port"},
        {"telnet", "lab bench", "holds \" \""},
        {"telnet", "::1", nullptr},
        {"RS232", "lab bench", nullptr},
        {"RS232", "lab\tbench", "control character"},
    };
    // A description that holds an escape or a bell is no text: the whole file is refused.
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
        cases.push_back(
            {"telnet", name,
             std::string(name).find_first_of("\x1b\x07") == std::string::npos ? reason : "it is not text"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.transport) + " " + c.host);
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        Write("Connection", "Transport", c.transport);
        Write("Connection", "Host", c.host);
        CString shown;
        if (c.reason)
            qrt::ui::ExpectMessageBox(IDOK, &shown);
        CZnltermDoc::WizardStart start;
        document.ReadWizardFile(m_file.c_str(), start);
        const char* host = document.GetConnectInfo()->GetHostName();
        EXPECT_EQ(CString(host ? host : ""), c.reason ? "" : c.host);
        if (c.reason) {
            EXPECT_NE(shown.find(c.reason), CString::npos) << shown;
        }
    }
}

TEST_F(WizardFileTest, ConnectionStartUpAndHostSupportKeysReachTheSession) {
    Write("Connection", "Host", "io");
    Write("Connection", "ConnectTimeout", "42");
    Write("Connection", "EnableHostSupport", "1");
    Write("Connection", "HsCreatePrinter", "1");
    Write("Connection", "HsPrinterName", "hsprn");
    Write("Start-Up", "InvokedThruHse", "1");
    Write("Start-Up", "Play", "1");
    Write("Start-Up", "Script", m_folder + "/login.scr");
    Write("Start-Up", "PasswordRequired", "1");
    Write("Start-Up", "PrintCommand", "lp -d hall");
    CZnltermDoc::WizardStart start;
    start.faceLiftOffer = TRUE;
    m_document.ReadWizardFile(m_file.c_str(), start);
    CConnectInfo* settings = m_document.GetConnectInfo();
    EXPECT_EQ(settings->GetConnectTimeout(), 42u);
    EXPECT_TRUE(settings->IsPasswordRequired());
    EXPECT_EQ(m_document.GetPrintCommand(), "lp -d hall");
    EXPECT_TRUE(m_document.IsInvokedThruHse());
    EXPECT_FALSE(start.faceLiftOffer) << "a host-support session is offered no face-lift";
    // Without the host-support library the host-support settings stay off.
    EXPECT_FALSE(settings->IsHostSupportEnabled());
    EXPECT_EQ(m_document.m_Session.startupOption, CZnltermDoc::kStartupAutoReplay);
    EXPECT_EQ(m_document.m_Session.startupScript, m_folder + "/login.scr");

    // Learning, the play keys are not read; absent keys keep their defaults.
    CZnltermDoc other;
    ASSERT_TRUE(other.OnNewDocument());
    const DWORD timeout = other.GetConnectInfo()->GetConnectTimeout();
    Write("Connection", "Host", "io");
    Write("Start-Up", "Learn", "1");
    Write("Start-Up", "Play", "1");
    Write("Start-Up", "Script", m_folder + "/login.scr");
    CZnltermDoc::WizardStart learning;
    learning.learnMode = TRUE;
    learning.faceLiftOffer = TRUE;
    other.ReadWizardFile(m_file.c_str(), learning);
    EXPECT_EQ(other.GetConnectInfo()->GetConnectTimeout(), timeout);
    EXPECT_FALSE(other.GetConnectInfo()->IsPasswordRequired());
    EXPECT_TRUE(learning.faceLiftOffer);
    EXPECT_FALSE(other.IsInvokedThruHse());
    EXPECT_EQ(other.m_Session.startupOption, CZnltermDoc::kStartupNone);
    EXPECT_EQ(other.m_Session.startupScript, "");
    EXPECT_EQ(other.GetPrintCommand(), "");
}

TEST_F(WizardFileTest, EveryWizardKeyReachesTheSessionAndTheSessionIsSaved) {
    const str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, 2323, {0, 0}, 0};
    Write("Connection", "Transport", "telnet");
    Write("Connection", "TransportDetailsSize", std::to_string(sizeof telnet));
    ASSERT_TRUE(
        WritePrivateProfileStruct("Connection", "TransportDetails", &telnet, sizeof telnet, m_file.c_str()));
    Write("Connection", "Host", "saturn");
    Write("Connection", "Emulator", "VT100");
    Write("Connection", "Terminal", "vt100-wizard");
    Write("Connection", "ActiveURL", "0");
    Write("Start-Up", "Learn", "0");
    Write("Start-Up", "User", "ann");
    // The password as the wizard writes it: scrambled, two hexadecimal digits a byte.
    std::string secret = "pa55 word";
    ZnlEncrypt(secret.data(), static_cast<unsigned>(secret.size()));
    std::vector<char> hex(secret.size() * 2 + 1, '\0');
    ZnlSingle2DoubleByte(secret.data(), hex.data(), static_cast<unsigned>(secret.size()));
    Write("Start-Up", "Password", hex.data());
    Write("Start-Up", "Application", "top");
    Write("Start-Up", "XServer", "1");
    Write("Shortcut", "Filename", m_folder + "/sessions/saturn");
    Write("Shortcut", "DesktopShortcut", "Saturn");
    const CString keyboards = " VT100 keys , PC keys";
    SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators\\VT100", "supported keyboards", REG_SZ + REG_CSTRING,
                &keyboards, 0, 1);

    const CZnltermDoc::WizardStart start = Read();
    CConnectInfo* settings = m_document.GetConnectInfo();
    EXPECT_STREQ(settings->GetProtocolName(), "telnet");
    ASSERT_NE(settings->GetProtocolData(), nullptr);
    // Copies: the stored record is packed, and a check must not bind a reference to its fields.
    EXPECT_EQ(DWORD{settings->GetProtocolData()->length}, sizeof telnet);
    EXPECT_EQ(WORD{reinterpret_cast<const str_telnet_data*>(settings->GetProtocolData())->port}, 2323);
    EXPECT_STREQ(settings->GetUserNameA(), "ann");
    EXPECT_EQ(settings->GetUserNameOption(), 1u);
    EXPECT_STREQ(settings->GetPassword(), "pa55 word");
    EXPECT_EQ(m_document.GetTeData()->GetTerminalType(), "vt100-wizard");
    EXPECT_EQ(static_cast<TestKeyMap*>(m_document.GetKeyMap())->m_keyboard, "VT100 keys");
    EXPECT_FALSE(m_document.GetSessionRules().IfActiveChecking);
    EXPECT_EQ(m_document.m_Session.remoteCommand, "top");
    EXPECT_EQ(m_document.m_Session.runAsXClient, 1u);
    EXPECT_FALSE(start.learnMode);

    const std::string saved = m_folder + "/sessions/saturn.zzt";
    EXPECT_EQ(start.savedPath, saved);
    EXPECT_EQ(start.personalFolder, m_folder + "/sessions");
    CZnltermDoc reread;
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(saved.c_str()));
    EXPECT_STREQ(reread.GetConnectInfo()->GetHostName(), "saturn");
    EXPECT_EQ(reread.m_Session.remoteCommand, "top");
    EXPECT_EQ(qrt::test::ReadFile(saved).find("pa55"), std::string::npos);

    const std::string link = qrt::test::ReadFile(m_folder + "/Desktop/Saturn.desktop");
    EXPECT_NE(link.find(saved), std::string::npos) << link;
}

// A desktop folder that is not there yet is made for the shortcut; one that cannot be made is said so.
TEST_F(WizardFileTest, TheShortcutMakesItsDesktopFolderOrSaysWhyNot) {
    const std::string fresh = m_folder + "/home/Desktop";
    setenv("XDG_DESKTOP_DIR", fresh.c_str(), 1);
    Write("Connection", "Host", "titan");
    Write("Shortcut", "Filename", m_folder + "/sessions/titan");
    Write("Shortcut", "DesktopShortcut", "Titan");
    Read();
    EXPECT_NE(qrt::test::ReadFile(fresh + "/Titan.desktop").find("titan.zzt"), std::string::npos);

    // A file stands where the folder would be.
    qrt::test::WriteFile(m_folder + "/blocked", "x");
    setenv("XDG_DESKTOP_DIR", (m_folder + "/blocked/Desktop").c_str(), 1);
    Write("Connection", "Host", "rhea");
    Write("Shortcut", "Filename", m_folder + "/sessions/rhea");
    Write("Shortcut", "DesktopShortcut", "Rhea");
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_EQ(Read().savedPath, m_folder + "/sessions/rhea.zzt");
    EXPECT_NE(shown.find("\"Rhea\" could not be created"), CString::npos) << shown;
    EXPECT_NE(shown.find(m_folder + "/blocked/Desktop"), CString::npos) << shown;
}

// The session file goes in the folder its name gives (a name alone, or a relative one, from where the
// wizard saves sessions), with the extension once, and that folder becomes the one the program works in;
// what cannot be written is refused with the reason. An existing file is replaced only when the user says
// so: asked here for a description made elsewhere, by the wizard before it wrote its own.
TEST_F(WizardFileTest, TheSessionFileGoesInTheFolderItsNameGivesAndReplacesOnlyOnTheUsersWord) {
    const std::string sessions = m_folder + "/sessions/";
    const std::string elsewhere = m_folder + "/elsewhere/";
    fs::remove_all(sessions); // of an earlier run
    fs::remove_all(elsewhere);
    fs::remove(m_folder + "/escaped.zzt");
    fs::create_directories(elsewhere + "dir.zzt");
    fs::create_directories(sessions + "sub");
    // Names past the 259 bytes of a path of old arrive whole: of characters of two bytes, of a deep
    // folder; a name longer than the file system takes is refused, never cut.
    std::string umlauts;
    for (int i = 0; i < 115; ++i)
        umlauts += "\xC3\xBC";
    std::string deep = sessions + "sub";
    for (int i = 0; i < 8; ++i)
        deep += "/" + std::string(20, 'd');
    fs::create_directories(deep);
    deep += "/";
    ASSERT_EQ(::symlink((elsewhere + "target").c_str(), (sessions + "linked.zzt").c_str()), 0);
    const std::string kept = "a file of 19 bytes\n";
    qrt::test::WriteFile(sessions + "keep.zzt", kept);
    qrt::test::WriteFile(sessions + "mine.zzt", kept);
    qrt::test::WriteFile(elsewhere + "theirs.zzt", kept);
    qrt::test::WriteFile(m_folder + "/a-file", kept);
    const std::string description = m_folder + "/description.ini";
    enum Box { kNone, kRefused, kReplaceYes, kReplaceNo };
    struct Case {
        std::string filename;
        bool wizards; // the wizard's own description, else one made elsewhere
        Box box;
        std::string saved; // "" when nothing is saved
        std::string said;  // what the box says
    };
    const Case cases[] = {
        {"", true, kNone, "", ""},
        {sessions + "plain", true, kNone, sessions + "plain.zzt", ""},
        {sessions + "kept.zzt", true, kNone, sessions + "kept.zzt", ""},
        {sessions + "Kept.ZzT", true, kNone, sessions + "Kept.ZzT", ""},
        {"bare", false, kNone, sessions + "bare.zzt", ""}, // a name alone: the wizard's folder
        {sessions + "keep", false, kReplaceNo, "",
         sessions + "keep.zzt\n\rA session file of this name exists"},
        {sessions + "keep", false, kReplaceYes, sessions + "keep.zzt", sessions + "keep.zzt\n\rA session"},
        {sessions + "mine", true, kNone, sessions + "mine.zzt", ""},
        // A host-support program names its own folder.
        {elsewhere + "away", false, kNone, elsewhere + "away.zzt", ""},
        {m_folder + "\\elsewhere\\back", false, kNone, elsewhere + "back.zzt", ""},
        {elsewhere + "theirs", false, kReplaceNo, "",
         elsewhere + "theirs.zzt\n\rA session file of this name"},
        {"../escaped", false, kNone, m_folder + "/escaped.zzt", ""},
        {"sub/inner", false, kNone, sessions + "sub/inner.zzt", ""},
        {sessions + "sub/inner", true, kNone, sessions + "sub/inner.zzt", ""},
        {sessions + umlauts, true, kNone, sessions + umlauts + ".zzt", ""},
        {deep + std::string(100, 'L'), true, kNone, deep + std::string(100, 'L') + ".zzt", ""},
        // What cannot be written, and why.
        {sessions + std::string(260, 'a'), true, kRefused, "",
         "its name is 264 bytes long, and a file's name in \"" + m_folder +
             "/sessions\" may have at most 255"},
        {sessions, true, kRefused, "", "it names no file"},
        {sessions + "..", true, kRefused, "", "it names no file"},
        {m_folder + "/no-such-folder/name", true, kRefused, "",
         "the folder \"" + m_folder + "/no-such-folder\" does not exist"},
        {m_folder + "/a-file/name", false, kRefused, "", "\"" + m_folder + "/a-file\" is not a folder"},
        {elsewhere + "dir", false, kRefused, "", "\"" + elsewhere + "dir.zzt\" is a folder"},
        {sessions + "linked", true, kRefused, "", "\"" + sessions + "linked.zzt\" is not a regular file"},
        // Not even the administrator may add a file there.
        {"/sys/x", false, kRefused, "", "the folder \"/sys\" cannot be written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filename + (c.wizards ? " (the wizard's description)" : " (made elsewhere)"));
        const std::string made = c.wizards ? m_file : description;
        for (const auto& [section, key, value] : {std::tuple{"Connection", "Host", std::string("mars")},
                                                  std::tuple{"Shortcut", "Filename", c.filename}})
            ASSERT_TRUE(WritePrivateProfileString(section, key, value.c_str(), made.c_str()));
        CString shown;
        if (c.box != kNone)
            qrt::ui::ExpectMessageBox(c.box == kRefused ? IDOK : c.box == kReplaceYes ? IDYES : IDNO, &shown);
        CZnltermDoc::WizardStart start;
        start.personalFolder = "/unchanged";
        m_document.ReadWizardFile(made.c_str(), start);
        EXPECT_EQ(start.savedPath, c.saved);
        EXPECT_EQ(start.personalFolder,
                  c.saved.empty() ? "/unchanged" : fs::path(c.saved).parent_path().string());
        if (c.box == kRefused) {
            EXPECT_NE(shown.find(c.filename + "\n\rThe session cannot be saved under this name: " + c.said + "."),
                      CString::npos)
                << shown;
        } else if (c.box != kNone) {
            EXPECT_NE(shown.find(c.said), CString::npos) << shown;
        }
        if (!c.saved.empty()) {
            EXPECT_TRUE(fs::is_regular_file(c.saved));
            EXPECT_FALSE(fs::is_regular_file(c.saved) && qrt::test::ReadFile(c.saved) == kept) << "not saved";
        }
        fs::remove(description);
    }
    EXPECT_EQ(qrt::test::ReadFile(sessions + "keep.zzt") == kept, false) << "replaced on the user's word";
    EXPECT_EQ(qrt::test::ReadFile(elsewhere + "theirs.zzt"), kept) << "kept on the user's word";
    EXPECT_FALSE(fs::exists(elsewhere + "target")) << "written through a link";
    EXPECT_TRUE(fs::is_directory(elsewhere + "dir.zzt"));
    EXPECT_EQ(qrt::test::ReadFile(m_folder + "/a-file"), kept);
    for (const auto& entry : fs::recursive_directory_iterator(m_folder))
        EXPECT_EQ(entry.path().filename().string().rfind(".qrtsession-", 0), std::string::npos)
            << "the trial of the folder stayed: " << entry.path();
}

TEST_F(WizardFileTest, OnlyTheWizardsKeysAreObeyedAndTheShortcutStaysOnTheDesktop) {
    m_document.m_Session.startupOption = CZnltermDoc::kStartupNone;
    Write("Connection", "Host", "venus");
    Write("Start-Up", "Learn", "1");
    // Keys the wizard never writes: a start-up script to play.
    Write("Start-Up", "Play", "1");
    Write("Start-Up", "Script", m_folder + "/evil.zzs");
    Write("Shortcut", "Filename", m_folder + "/sessions/venus");
    Write("Shortcut", "DesktopShortcut", "../escaped");
    Write("Shortcut", "CustomIcon", m_folder + "/no-such-icon.ico");
    const CZnltermDoc::WizardStart start = Read(FALSE);
    EXPECT_TRUE(start.learnMode);
    // Learning decides the start-up later; the file's script is not taken.
    EXPECT_EQ(m_document.m_Session.startupOption, CZnltermDoc::kStartupNone);
    EXPECT_EQ(m_document.m_Session.startupScript, "");
    EXPECT_EQ(m_document.m_Session.iconFile, "");
    EXPECT_FALSE(fs::exists(m_folder + "/escaped.desktop"));
    EXPECT_TRUE(fs::is_empty(m_folder + "/Desktop"));
    EXPECT_EQ(start.savedPath, m_folder + "/sessions/venus.zzt");
}

// Whatever file is named, only a whole description is taken: the suite's other files, damaged or foreign
// INI files, random bytes, folders and devices are refused and left alone, even under the wizard's name.
TEST_F(WizardFileTest, AFileThatIsNoWholeDescriptionIsRefusedAndLeftAsItWas) {
    const std::string session = m_folder + "/saved.zzt";
    {
        CZnltermDoc saved;
        ASSERT_TRUE(saved.OnNewDocument());
        saved.GetConnectInfo()->SetHostName("mars");
        ASSERT_TRUE(saved.OnSaveDocument(session.c_str()));
    }
    Write("Connection", "Host", "pluto.example");
    Write("Connection", "Transport", "telnet");
    const BYTE details[32] = {1, 0, 0, 0, 32};
    ASSERT_TRUE(
        WritePrivateProfileStruct("Connection", "TransportDetails", details, sizeof details, m_file.c_str()));
    Write("Connection", "TransportDetailsSize", "32");
    Write("Start-Up", "Learn", "0");
    const std::string whole = qrt::test::ReadFile(m_file);
    fs::remove(m_file);
    const auto file = [&](const std::string& name, const std::string& bytes) {
        qrt::test::WriteFile(m_folder + "/" + name, bytes);
        return m_folder + "/" + name;
    };
    std::string random(3000, '\0');
    for (size_t i = 0; i < random.size(); ++i)
        random[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string damagedDetails = whole;
    damagedDetails[damagedDetails.find("TransportDetails=") + 20] ^= 1;
    const std::string fifo = m_folder + "/pipe.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    const std::pair<std::string, std::string> cases[] = {
        {session, "it is not text"},
        {file("random.ini", random), "it is not text"},
        {file("cut.ini", whole.substr(0, whole.find("TransportDetails=") + 30)), "in the middle of a line"},
        {file("cut-after.ini", whole.substr(0, whole.find("TransportDetailsSize"))), "connection's details"},
        {file("details.ini", damagedDetails), "connection's details"},
        {file("desktop.ini", "[Desktop Entry]\nName=Terminal\nExec=rm -rf ~\n"), "line 1 names a section"},
        {file("keys.ini", "[Connection]\nHost=a\nPort=23\n"), "line 3 holds a key"},
        {file("learn.ini", "[Start-Up]\nLearn=yes\n"), "line 2 holds no number"},
        {file("password.ini", "[Start-Up]\nPassword=4G\n"), "password"},
        {file("bare.ini", "Host=a\n"), "outside any section"},
        {file("comments.ini", "; nothing\n\n"), "no key of a description"},
        {file("empty.ini", ""), "it is empty"},
        {m_folder + "/sessions", "it is a folder"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
        {file("WIZ2.TMP", "[Connection]\nHost=a\nPort=23\n"), "line 3 holds a key"},
    };
    for (const auto& [path, why] : cases) {
        if (path.find("WIZ2") != std::string::npos) {
            // Under the wizard's name in the wizard's folder, it is still left as it was.
            const std::string wizards = GetPrivateTempFolder() + "/WIZ2.TMP";
            fs::copy_file(path, wizards, fs::copy_options::overwrite_existing);
            Refused(wizards, why);
            fs::remove(wizards);
        } else {
            Refused(path, why);
        }
    }
}

// A whole description that the wizard did not make (a program outside the suite wrote it elsewhere) is
// taken, and left for its maker.
TEST_F(WizardFileTest, ADescriptionMadeElsewhereIsTakenAndKept) {
    m_file = m_folder + "/WIZ3.TMP";
    Write("Connection", "Host", "ceres");
    const std::string before = qrt::test::ReadFile(m_file);
    CZnltermDoc::WizardStart start;
    m_document.ReadWizardFile(m_file.c_str(), start);
    EXPECT_FALSE(start.refused);
    EXPECT_STREQ(m_document.GetConnectInfo()->GetHostName(), "ceres");
    EXPECT_EQ(qrt::test::ReadFile(m_file), before);
}

TEST_F(WizardFileTest, AMissingFileIsReportedAndLeavesTheNewSessionAsItWas) {
    const DWORD startup = m_document.m_Session.startupOption;
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    const CZnltermDoc::WizardStart start = Read();
    EXPECT_NE(shown.find(m_file), CString::npos) << shown;
    EXPECT_FALSE(start.learnMode);
    EXPECT_EQ(m_document.m_Session.startupOption, startup);
    EXPECT_FALSE(m_document.GetClosureInfo()->GetCloseOnDisconnect());
    EXPECT_EQ(start.savedPath, "");
    const char* host = m_document.GetConnectInfo()->GetHostName();
    EXPECT_EQ(CString(host ? host : ""), "");
}

} // namespace
