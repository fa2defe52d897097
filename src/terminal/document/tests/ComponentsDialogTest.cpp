// The session's components dialog: parts written to files of their own and taken back into the session
// file, a part loaded from a file, and a connection file refused while the user keeps the connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <unistd.h>

#include "connections/settings/CConnectInfo.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/CWinApp.h"
#include "rules/CActiveRule.h"
#include "rules/CParseDetails.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/CMenuCustomData.h"
#include "utils/CceBase.h"

using namespace qrt::term::testing;
using qrt::ui::ModalWindow;

namespace {

// Runs the session components dialog under scripted UI automation: each test queues handlers for
// the dialog, for file choosers and for message boxes, and then calls OnComponents, which meets
// them in the order they were queued. The fixture gives every test a fresh document and a folder
// named after the test. TearDown reports any failure recorded inside a handler and checks that no
// queued script is left over. File choices must therefore be queued in the same order as the Save,
// Save As and Open presses that ask for them.
constexpr int kDialog = 22122;
constexpr int kTree = 22130;
constexpr int kLocation = 22315;
constexpr int kOpen = 22316;
constexpr int kSave = 22317;
constexpr int kSaveAs = 22318;
constexpr int kEmbed = 22319;

// Holds one new document per test and its scratch folder; Select and ChooseFile drive the dialog's
// part tree and its file chooser.
class ComponentsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ASSERT_TRUE(m_document.OnNewDocument());
        // The test's own name keeps the files of one test apart from those of another.
        m_folder = qrt::test::TestHome() + "/components-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override {
        // This also closes a connection left open by a test that failed before it could close it.
        if (m_document.IsConnected())
            m_document.CloseConnection(TRUE);
        // The tests change the document through OnComponents, so the flag is cleared before the
        // fixture goes away.
        m_document.SetModifiedFlag(FALSE);
        // A failed expectation inside an automation handler is only collected there and reported
        // here.
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        // A script still pending means a dialog, file chooser or message box the test expected
        // never appeared.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
    }
    // Walks siblings from the root item, so index 4 advances four times and selects the fifth
    // part.
    static void Select(ModalWindow& w, int index) {
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(kTree)));
        HTREEITEM item = tree->GetRootItem();
        for (int i = 0; i < index; ++i)
            item = tree->GetNextSiblingItem(item);
        tree->SelectItem(item);
    }
    // Each call queues one answer for the next file dialog, and answers are used in queue order.
    static void ChooseFile(const std::string& path) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [path](ModalWindow& w) { w.ChooseFiles({path.c_str()}); });
    }

    // Declared before m_document, so it is constructed before the document and destroyed after it.
    TestKeyMapFactory m_keyMaps;
    CZnltermDoc m_document;
    std::string m_folder;
};

TEST_F(ComponentsDialogTest, PartsGoToFilesOfTheirOwnAndBackIntoTheSession) {
    // A popup menu entry and a rule give the menu and rules parts content that the round trip can
    // check.
    auto entry = std::make_unique<CceActionAs>();
    entry->SetTitle("Manual");
    entry->SetURL("http://example.org/manual");
    m_document.GetPopupMenu().GetUserEntries().push_back(std::move(entry));
    auto rule = std::make_unique<CActiveRule>();
    rule->FindText = "README";
    rule->PerformRuleCompilations();
    m_document.GetSessionRules().Rules.push_back(std::move(rule));
    const std::string menuFile = m_folder + "/menu.zzp";
    const std::string rulesFile = m_folder + "/rules.zzr";

    const std::string png = std::string(QRT_TEST_ARTEFACTS) + "/terminal-components.png";
    qrt::ui::ExpectDialog(kDialog, [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(22314), "Untitled");
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(kTree)));
        // The tree lists six parts; index 2 is not driven in these tests.
        ASSERT_EQ(tree->GetCount(), 6u);
        EXPECT_EQ(tree->GetItemText(tree->GetRootItem()), "Connection details, (*.zzc)");
        // An embedded part cannot be embedded again; Save asks for a file.
        Select(w, 4);
        EXPECT_EQ(w.GetText(kLocation), "Embedded");
        EXPECT_FALSE(w.IsEnabled(kEmbed));
        // This press uses the first queued file choice, menuFile, so the two ChooseFile calls
        // below follow the order of the presses.
        w.Press(kSave);
        EXPECT_EQ(w.GetText(kLocation), menuFile.c_str());
        EXPECT_TRUE(w.IsEnabled(kEmbed));
        Select(w, 3);
        w.Press(kSaveAs);
        EXPECT_EQ(w.GetText(kLocation), rulesFile.c_str());
        // Stores a picture of the dialog with both parts now pointing at files.
        EXPECT_TRUE(w.SaveImage(png.c_str()));
        w.Press(IDOK);
    });
    ChooseFile(menuFile);
    ChooseFile(rulesFile);
    m_document.OnComponents();
    // Moving parts out to files changes the session, so the document is marked as modified.
    EXPECT_TRUE(m_document.IsModified());
    EXPECT_FALSE(m_document.GetPopupMenu().GetIfFileEmbedded());
    EXPECT_STREQ(m_document.GetPopupMenu().GetFileName(), menuFile.c_str());
    EXPECT_TRUE(m_document.GetSessionRules().GetIfFilename());
    EXPECT_EQ(m_document.GetSessionRules().GetFilename(), rulesFile);

    // The files hold the parts: loaded into a new session they give the same entries and rules.
    CZnltermDoc other;
    ASSERT_TRUE(other.OnNewDocument());
    qrt::ui::ExpectDialog(kDialog, [&](ModalWindow& w) {
        Select(w, 4);
        w.Press(kOpen);
        EXPECT_EQ(w.GetText(kLocation), menuFile.c_str());
        Select(w, 3);
        w.Press(kOpen);
        EXPECT_EQ(w.GetText(kLocation), rulesFile.c_str());
        // Taken back into the session file.
        w.Press(kEmbed);
        EXPECT_EQ(w.GetText(kLocation), "Embedded");
        w.Press(IDOK);
    });
    ChooseFile(menuFile);
    ChooseFile(rulesFile);
    other.OnComponents();
    ASSERT_EQ(other.GetPopupMenu().GetUserEntries().size(), 1u);
    EXPECT_STREQ(other.GetPopupMenu().GetUserEntries()[0]->GetTitle(), "Manual");
    ASSERT_EQ(other.GetSessionRules().Rules.size(), 1u);
    EXPECT_EQ(other.GetSessionRules().Rules[0]->FindText, "README");
    EXPECT_FALSE(other.GetSessionRules().GetIfFilename());
    // TearDown clears the flag only for m_document, so this second document clears its own.
    other.SetModifiedFlag(FALSE);
}

TEST_F(ComponentsDialogTest, AConnectionFileWaitsForTheUserToGiveUpTheOpenConnection) {
    const std::string saved = m_folder + "/other.zzc";
    GiveConnection(m_document, "other.host");
    qrt::ui::ExpectDialog(kDialog, [&](ModalWindow& w) {
        // Index 0 is the connection details part, so the connection is written to the chosen file.
        w.Press(kSaveAs); // the first part is selected at the start
        w.Press(IDOK);
    });
    ChooseFile(saved);
    m_document.OnComponents();
    ASSERT_TRUE(std::filesystem::exists(saved));

    MemoryComms comms;
    // OpenConnection below goes through this in-memory comms object.
    m_document.SetComms(&comms);
    GiveConnection(m_document, "current.host");
    // User control is turned off only for the OpenConnection call and turned back on before the
    // dialog runs.
    AfxOleSetUserCtrl(FALSE);
    ASSERT_TRUE(m_document.OpenConnection());
    AfxOleSetUserCtrl(TRUE);
    CString question;
    qrt::ui::ExpectDialog(kDialog, [&](ModalWindow& w) {
        w.Press(kOpen);
        w.Press(IDOK);
    });
    ChooseFile(saved);
    // Answering No to the question keeps the open connection, so the file's host is never applied.
    qrt::ui::ExpectMessageBox(IDNO, &question);
    m_document.OnComponents();
    EXPECT_EQ(question, "Are you sure you want to terminate the existing session?");
    EXPECT_TRUE(m_document.IsConnected());
    EXPECT_STREQ(m_document.GetConnectInfo()->GetHostName(), "current.host");
    m_document.CloseConnection(TRUE);
}

// Every part is written to its file as every save is: through the user's own link to the file it leads
// to, which keeps its mode; never through another user's link in /tmp, dangling or leading to a file of
// the saver's.
TEST_F(ComponentsDialogTest, EveryPartIsSavedAsEverySaveIs) {
    namespace fs = std::filesystem;
    // Index 2 is left out; indices follow the tree order that Select uses.
    const struct {
        const char* what;
        int index;
    } parts[] = {
        {"connection", 0}, {"terminal settings", 1}, {"rules", 3}, {"popup menu", 4}, {"toolbar", 5}};
    // Only when run as root does the test plant links owned by another user, since lchown to kHer
    // needs that right.
    const bool asRoot = geteuid() == 0;
    std::optional<qrt::test::SharedFolders> folders;
    if (asRoot)
        folders.emplace();
    // A file of the saver's that a planted link leads to; its content must stay "root's".
    const std::string roots = asRoot ? (*folders)["private"] + "/roots" : std::string();
    if (asRoot)
        qrt::test::WriteFile(roots, "root's");
    const auto own = [this](int index) { return m_folder + "/own-" + std::to_string(index); };
    // A dangling link leads to a name that does not exist yet; the other kind leads to the roots
    // file. Both are then given kHer as owner.
    const auto planted = [&folders](int index, bool dangling) {
        // With an extension, so that the dialog takes the name as it is.
        const std::string link =
            (*folders)["tmp"] + (dangling ? "/gone-" : "/part-") + std::to_string(index) + ".x";
        fs::create_symlink(dangling ? (*folders)["private"] + "/made-" + std::to_string(index)
                                    : (*folders)["private"] + "/roots",
                           link);
        EXPECT_EQ(lchown(link.c_str(), qrt::test::kHer, qrt::test::kHer), 0);
        return link;
    };
    // Indexed by part index and by whether the link was dangling; six rows cover index 5.
    CString refusals[6][2];
    qrt::ui::ExpectDialog(kDialog, [&](ModalWindow& w) {
        for (const auto& part : parts) {
            // Run as root, each part gets three Save As presses: the user's own link, then the two
            // planted links; otherwise it gets one.
            for (int save = 0; save < (asRoot ? 3 : 1); ++save) {
                Select(w, part.index);
                w.Press(kSaveAs);
            }
        }
        w.Press(IDOK);
    });
    // Queued per part in press order: own link, planted link with its message box, then dangling
    // link with its message box.
    for (const auto& part : parts) {
        qrt::test::WriteFile(own(part.index), "the user's");
        // Mode 0640 is checked after the save to show the file kept its mode.
        fs::permissions(own(part.index), fs::perms(0640));
        fs::create_symlink(own(part.index), own(part.index) + ".link");
        ChooseFile(own(part.index) + ".link");
        if (asRoot) {
            // Each part says when it could not be saved, and why.
            for (bool dangling : {false, true}) {
                ChooseFile(planted(part.index, dangling));
                qrt::ui::ExpectMessageBox(IDOK, &refusals[part.index][dangling]);
            }
        }
    }
    m_document.OnComponents();
    for (const auto& part : parts) {
        SCOPED_TRACE(part.what);
        // Only the connection, terminal settings and rules parts have their refusal text checked.
        if (asRoot && part.index < 4) {
            for (const CString& refusal : refusals[part.index])
                EXPECT_NE(refusal.find("a link that another user made in a shared folder"), CString::npos)
                    << refusal;
        }
        EXPECT_TRUE(fs::is_symlink(own(part.index) + ".link"));
        // Changed content shows the save went through the link into the file it leads to.
        EXPECT_NE(qrt::test::ReadFile(own(part.index)), "the user's");
        EXPECT_EQ(fs::status(own(part.index)).permissions(), fs::perms(0640));
        if (asRoot) {
            // Refusing the dangling link must not create the file it leads to.
            EXPECT_FALSE(fs::exists((*folders)["private"] + "/made-" + std::to_string(part.index)));
        }
    }
    if (asRoot) {
        EXPECT_EQ(qrt::test::ReadFile(roots), "root's");
        // A refused Save As leaves each part with the file it was last saved to.
        EXPECT_EQ(m_document.GetConnectInfo()->GetFileName(), own(0) + ".link");
        EXPECT_EQ(m_document.GetTerminalSettingsRecord().GetFileName(), own(1) + ".link");
        EXPECT_EQ(m_document.GetSessionRules().GetFilename(), own(3) + ".link");
        EXPECT_EQ(CString(m_document.GetPopupMenu().GetFileName()), own(4) + ".link");
    }
}

} // namespace
