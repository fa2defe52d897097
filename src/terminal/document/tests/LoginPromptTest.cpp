// The log-in prompt of the connect procedure: its title names the host, it offers the user who logged
// in to that host last, and the names given reach the connection settings and the host's list.
#include <gtest/gtest.h>

#include "connections/settings/CConnectInfo.h"
#include "platform/ui/Automation.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/MRUList.h"

using namespace qrt::term::testing;

namespace {

constexpr int kLoginDialog = 20106;
constexpr int kUser = 20108;
constexpr int kPassword = 20109;

TEST(LoginPrompt, OffersTheHostsLastUserAndRemembersTheNameGiven) {
    qrt::ui::ResetAutomation();
    TestKeyMapFactory keyMaps;
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    GiveConnection(document, "pluto.example");
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, "pluto.example", "ann", kRemoteSystemMRULimit,
                    TRUE);

    qrt::ui::ExpectDialog(kLoginDialog, [](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Login To pluto.example");
        EXPECT_EQ(w.GetText(kUser), "ann");
        w.SetText(kUser, "bob");
        w.SetText(kPassword, "s3cret");
        w.Press(IDOK);
    });
    EXPECT_TRUE(document.PromptForLogin());
    EXPECT_STREQ(document.GetConnectInfo()->GetUserNameA(), "bob");
    EXPECT_STREQ(document.GetConnectInfo()->GetPassword(), "s3cret");

    // Cancelled: nothing changes; the host now offers bob.
    qrt::ui::ExpectDialog(kLoginDialog, [](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.GetText(kUser), "bob");
        w.SetText(kUser, "carol");
        w.Press(IDCANCEL);
    });
    document.GetConnectInfo()->SetUserName("");
    EXPECT_FALSE(document.PromptForLogin());
    EXPECT_STREQ(document.GetConnectInfo()->GetPassword(), "s3cret");

    // Without a host the title is plain.
    document.GetConnectInfo()->SetHostName("");
    qrt::ui::ExpectDialog(kLoginDialog, [](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Login");
        w.Press(IDCANCEL);
    });
    document.PromptForLogin();
    for (const CString& failure : qrt::ui::AutomationFailures())
        ADD_FAILURE() << failure;
    EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
}

} // namespace
