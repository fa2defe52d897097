// A session's life between New and Open: what a new session starts from (its own rules, the system-wide
// rules, the user's global colours), what an opened session hands its terminal data, and a connection
// file opened by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/ui/Automation.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

namespace {

std::string LifecycleFolder() {
    const std::string folder = qrt::test::TestHome() + "/lifecycle";
    std::filesystem::create_directories(folder);
    return folder;
}

std::unique_ptr<CActiveRule> LifecycleRule(int id, const char* find) {
    auto rule = std::make_unique<CActiveRule>();
    rule->RuleID = id;
    rule->FindText = find;
    rule->ActionType = OPERATION_APPLICATION;
    rule->ActionText = "http://example.org/";
    rule->PerformRuleCompilations();
    return rule;
}

bool HasRuleOfId(const CParseDetails& rules, int id) {
    for (const auto& rule : rules.Rules)
        if (rule->RuleID == id)
            return true;
    return false;
}

// The user's system-wide rules file holds one rule (id 7) while it lives.
class SystemWideRules {
public:
    SystemWideRules() {
        GetDefaultFileRulesAgent(m_path);
        std::filesystem::create_directories(std::filesystem::path(m_path).parent_path());
        CParseDetails rules;
        rules.ClearRules();
        rules.Rules.push_back(LifecycleRule(7, "system"));
        rules.OptimizePages();
        EXPECT_TRUE(rules.ArchiveToFile(m_path.c_str()));
    }
    ~SystemWideRules() { std::filesystem::remove(m_path); }

private:
    CString m_path;
};

class SessionLifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { qrt::ui::ResetAutomation(); }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }
    TestKeyMapFactory m_keyMaps;
};

// The rules a new session starts from are its own, empty but for the system-wide ones, whether the
// document was just built or held an opened session with a rules file of its own; saving the new session
// leaves the old session's rules file alone and does not mark the rules system-wide.
TEST_F(SessionLifecycleTest, ANewSessionHasRulesOfItsOwnWithTheSystemWideOnes) {
    SystemWideRules systemWide;
    const std::string folder = LifecycleFolder();
    const std::string rulesFile = folder + "/old-session.zzr";
    const std::string oldSession = folder + "/old-session.zzt";
    const std::string newSession = folder + "/new-session.zzt";
    const auto expectFresh = [](CParseDetails& rules) {
        EXPECT_FALSE(rules.GetIfSystemWide());
        EXPECT_FALSE(rules.GetIfFilename());
        EXPECT_EQ(rules.GetFilename(), "");
        EXPECT_TRUE(rules.GetIfActiveChecking());
        EXPECT_TRUE(rules.GetIfAddSystemAdvanced());
        EXPECT_FALSE(HasRuleOfId(rules, 42)) << "the old session's rule";
        EXPECT_TRUE(HasRuleOfId(rules, -7)) << "the system-wide rule";
    };
    {
        CZnltermDoc document;
        SCOPED_TRACE("built");
        expectFresh(document.GetSessionRules());
        ASSERT_TRUE(document.OnNewDocument());
        CParseDetails& rules = document.GetSessionRules();
        rules.Rules.insert(rules.Rules.begin(), LifecycleRule(42, "own"));
        rules.OptimizePages();
        rules.SetIfFilename(TRUE);
        rules.SetFilename(rulesFile.c_str());
        ASSERT_TRUE(document.OnSaveDocument(oldSession.c_str()));
    }
    ASSERT_TRUE(std::filesystem::exists(rulesFile));

    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(oldSession.c_str()));
    ASSERT_TRUE(HasRuleOfId(document.GetSessionRules(), 42));
    ASSERT_TRUE(document.GetSessionRules().GetIfFilename());
    std::filesystem::remove(rulesFile);

    ASSERT_TRUE(document.OnNewDocument());
    {
        SCOPED_TRACE("after New");
        expectFresh(document.GetSessionRules());
    }
    ASSERT_TRUE(document.OnSaveDocument(newSession.c_str()));
    EXPECT_FALSE(std::filesystem::exists(rulesFile)) << "the old session's rules file was written";

    CZnltermDoc reread;
    ASSERT_TRUE(reread.OnNewDocument());
    ASSERT_TRUE(reread.OnOpenDocument(newSession.c_str()));
    SCOPED_TRACE("saved and read again");
    expectFresh(reread.GetSessionRules());
}

// File > New after an opened session gives a session of defaults: nothing the old session stored (its
// start-up script, window, capture, DDE and what its host may ask) goes into the new session's file.
TEST_F(SessionLifecycleTest, ANewSessionStartsFromTheDefaultsNotFromTheSessionItReplaces) {
    const std::string path = LifecycleFolder() + "/configured.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        CZnltermDoc::SessionValues& v = document.m_Session;
        v.startupOption = CZnltermDoc::kStartupAutoReplay;
        v.startupScript = LifecycleFolder() + "/log in.zzs";
        v.initialWindow = CZnltermDoc::kWindowMaximized;
        v.ddeReportWhenIdle = 1;
        v.ddeSuspendUpdates = 1;
        v.readBufferSize = 512;
        v.fontFitting = {1, 1};
        v.captureFileName = "/tmp/capture.log";
        v.captureOutput = CZnltermDoc::kCaptureToFile;
        v.captureToNamedFile = 1;
        v.capturePrinterNoDialog = 1;
        v.capturePrinterOptions = {0, 0, 0};
        v.configToolbarDocked = 0;
        v.configToolbarFloat = POINT{300, 200};
        v.hostUrlSchemes = "https;mailto";
        v.hostMayAskAddress = 1;
        document.GetCapturePrinter().m_strPrinterName = "office";
        document.GetCapturePrinter().m_bRawMode = 1;
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    ASSERT_EQ(document.m_Session.startupOption, CZnltermDoc::kStartupAutoReplay);
    ASSERT_TRUE(document.OnNewDocument());

    const CZnltermDoc::SessionValues fresh;
    const CZnltermDoc::SessionValues& v = document.m_Session;
    EXPECT_EQ(v.startupOption, fresh.startupOption);
    EXPECT_EQ(v.startupScript, "");
    EXPECT_EQ(v.initialWindow, fresh.initialWindow);
    EXPECT_EQ(v.ddeReportWhenIdle, 0u);
    EXPECT_EQ(v.ddeSuspendUpdates, 0u);
    EXPECT_EQ(v.readBufferSize, CZnltermDoc::kDefaultReadBufferSize);
    EXPECT_EQ(v.fontFitting, fresh.fontFitting);
    EXPECT_EQ(v.captureFileName, "");
    EXPECT_EQ(v.captureOutput, fresh.captureOutput);
    EXPECT_EQ(v.captureToNamedFile, 0u);
    EXPECT_EQ(v.capturePrinterNoDialog, 0u);
    EXPECT_EQ(v.capturePrinterOptions, fresh.capturePrinterOptions);
    EXPECT_EQ(v.configToolbarDocked, fresh.configToolbarDocked);
    EXPECT_EQ(v.configToolbarFloat.x, 0);
    EXPECT_EQ(v.hostUrlSchemes, "");
    EXPECT_EQ(v.hostMayAskAddress, 0u);
    EXPECT_EQ(document.GetCapturePrinter().m_strPrinterName, "");
    EXPECT_EQ(document.GetCapturePrinter().m_bRawMode, 0);
}

// The rules' face-lifting switches reach the terminal data of a session read from its file, not only of
// one whose rules the editor handed back.
TEST_F(SessionLifecycleTest, AnOpenedSessionsTerminalDataTakesTheRulesFaceLiftingSwitches) {
    const std::string path = LifecycleFolder() + "/not-sticky.zzt";
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.GetSessionRules().StickyFaceLifting = 0;
        document.GetSessionRules().EngineFaceLiftOption = 0;
        ASSERT_TRUE(document.OnSaveDocument(path.c_str()));
    }
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_EQ(document.GetTeData()->StickyFaceLifting, 1);
    ASSERT_TRUE(document.OnOpenDocument(path.c_str()));
    EXPECT_EQ(document.GetTeData()->StickyFaceLifting, 0);
    EXPECT_EQ(document.GetTeData()->EngineFaceLiftOption, 0);
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_EQ(document.GetTeData()->StickyFaceLifting, 1) << "a new session's rules are sticky again";
    EXPECT_EQ(document.GetTeData()->EngineFaceLiftOption, 1);
}

// The colour values the user saved as global are a new session's; without them the defaults stand.
TEST_F(SessionLifecycleTest, ANewSessionTakesTheUsersGlobalColours) {
    constexpr const char* kKey = "Common\\Emulators";
    const auto write = [&](const char* name, DWORD value) {
        SetRegValue(HKEY_CURRENT_USER, kKey, name, REG_DWORD, &value, sizeof value, 1);
    };
    const auto erase = [&] {
        for (const char* name :
             {"Global Color Brightness", "Global Color Contrast", "Global Color Restricted"})
            DeleteRegValue(HKEY_CURRENT_USER, kKey, name, 1);
    };
    erase();
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_DOUBLE_EQ(document.m_Session.brightness, 0.5);
    EXPECT_DOUBLE_EQ(document.m_Session.contrast, 0.8);
    EXPECT_EQ(document.m_Session.colourRestricted, 1u);

    write("Global Color Brightness", 35);
    write("Global Color Contrast", 90);
    write("Global Color Restricted", 0);
    ASSERT_TRUE(document.OnNewDocument());
    EXPECT_DOUBLE_EQ(document.m_Session.brightness, 0.35);
    EXPECT_DOUBLE_EQ(document.m_Session.contrast, 0.9);
    EXPECT_EQ(document.m_Session.colourRestricted, 0u);
    CZnltermDoc built;
    EXPECT_DOUBLE_EQ(built.m_Session.brightness, 0.35);
    erase();
}

// A connection file opened by name becomes the session's connection in its file: saved, the session
// names the file, and changes to the file reach the session when it is read again.
TEST_F(SessionLifecycleTest, AConnectionFileOpenedByNameStaysInItsFile) {
    const std::string folder = LifecycleFolder();
    const std::string connection = folder + "/Host One.ZZC";
    const std::string session = folder + "/linked.zzt";
    {
        CConnectInfo settings;
        settings.SetProtocolName("telnet");
        settings.SetHostName("host-one.example");
        settings.SetIfFileEmbedded(FALSE);
        ASSERT_TRUE(settings.SaveToFile(connection.c_str()));
    }
    {
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        EXPECT_EQ(document.OpenURL(connection.c_str()), 1);
        ASSERT_NE(document.GetConnectInfo(), nullptr);
        EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "host-one.example");
        EXPECT_FALSE(document.IsConnected()) << "a connection file only replaces the settings";
        EXPECT_EQ(document.GetConnectInfo()->GetIfFileEmbedded(), 0);
        EXPECT_EQ(document.GetConnectInfo()->GetHostSupportPage(), document.IsHostSupportLibraryPresent());
        ASSERT_TRUE(document.OnSaveDocument(session.c_str()));
    }
    {
        CConnectInfo changed;
        ASSERT_TRUE(changed.LoadFromFile(connection.c_str()));
        changed.SetHostName("host-two.example");
        changed.SetIfFileEmbedded(FALSE);
        ASSERT_TRUE(changed.SaveToFile(connection.c_str()));
    }
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(session.c_str()));
    EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "host-two.example");
}

} // namespace

#include "utils/MRUList.h"

namespace {

// A modem's or a serial line's name is the user's own label, but one with a control character is refused
// as a looked-up host name is: the session keeps its name and the recent hosts never list it.
TEST(SessionHostLabel, AModemOrSerialLabelWithAControlCharacterIsRefused) {
    qrt::ui::ResetAutomation();
    TestKeyMapFactory keyMaps;
    for (const char* protocol : {"modem", "RS232"}) {
        SCOPED_TRACE(protocol);
        CZnltermDoc document;
        ASSERT_TRUE(document.OnNewDocument());
        document.GetConnectInfo()->SetProtocolName(protocol);
        document.GetConnectInfo()->SetHostName("office");
        CString told;
        qrt::ui::ExpectMessageBox(IDOK, &told);
        EXPECT_EQ(document.OpenURL("bell\x07line"), 0);
        EXPECT_NE(told.find("control character"), CString::npos) << told;
        EXPECT_STREQ(document.GetConnectInfo()->GetHostName(), "office");
        for (const CString& entry : ReadMRUListEntries(
                 HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Remote System MRU", "MRU List"))
            EXPECT_EQ(entry.find('\x07'), CString::npos) << "joined the recent hosts: " << entry;
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    }
}

} // namespace
