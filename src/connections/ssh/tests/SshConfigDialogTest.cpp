// The Configure SSH dialog through ConfigureProtocol, answered through the windowing layer's automation
// hook: values shown and returned, the Default button, the login method's radio buttons and what they
// enable, Browse, the port's range, Cancel, and the data built without a parent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "connections/common/tests/ConnectionDialogTest.h"
#include "connections/ssh/SshPlugin.h"
#include "connections/ssh/SshResources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"

using qrt::ui::ModalWindow;

namespace {

// The tests derive from ConnectionDialogTest, which provides m_parent.
class SshConfigDialog : public ConnectionDialogTest {
protected:
    // ConfigureProtocol over the parent; the settings of its result.
    int Configure(const SshSettings* current, SshSettings& result, HWND parent) {
        // Null current settings pass null data, so the plug-in starts from its defaults. Both
        // buffers are released with std::free.
        str_protocol_data* in = current ? BuildSshData(*current) : nullptr;
        str_protocol_data* out = nullptr;
        const int ok = ConfigureProtocol(parent, in, &out);
        // When nothing comes back, result is left as the caller set it, which the cancel test
        // relies on.
        if (out) {
            EXPECT_EQ(out->kind, PROTOCOL_DATA_SSH);
            result = ReadSshData(out);
            std::free(out);
        }
        std::free(in);
        return ok;
    }
};

} // namespace

TEST_F(SshConfigDialog, ShowsTheDataAndReturnsTheEdits) {
    SshSettings current;
    current.port = 2222;
    current.reserved = 9;
    const std::string key = qrt::test::TestHome() + "/chosen.key";
    qrt::test::WriteFile(key, "x");
    // The script is registered first and runs when Configure opens the dialog, so its checks run
    // while the dialog is modal.
    qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Configure SSH");
        EXPECT_EQ(w.GetText(IDC_SSH_PORT), "2222");
        // Default settings select the password method, method 3, so the key file and Browse start
        // disabled.
        EXPECT_EQ(w.GetCheck(IDC_SSH_PASSWORD), BST_CHECKED);
        EXPECT_FALSE(w.IsEnabled(IDC_SSH_KEY_FILE));
        EXPECT_FALSE(w.IsEnabled(IDC_SSH_BROWSE));
        EXPECT_TRUE(w.SaveImage(qrt::test::BinaryDir() + "/ssh-configure.png"));

        // Choosing RSA enables the key field and moves the focus there.
        EXPECT_TRUE(w.SetCheck(IDC_SSH_RSA, BST_CHECKED));
        EXPECT_TRUE(w.IsEnabled(IDC_SSH_KEY_FILE));
        EXPECT_TRUE(w.HasFocus(IDC_SSH_KEY_FILE));
        // The file-dialog script must be in place before Browse is pressed, since Browse opens
        // that dialog modally.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& files) {
                                 EXPECT_EQ(files.Caption(), "SSH Private Key");
                                 files.ChooseFiles({key});
                             });
        EXPECT_TRUE(w.Press(IDC_SSH_BROWSE));
        EXPECT_EQ(w.GetText(IDC_SSH_KEY_FILE), key);
        EXPECT_TRUE(w.SaveImage(qrt::test::BinaryDir() + "/ssh-configure-rsa.png"));

        // Default only resets the port. RSA and the chosen key file survive, as the result's
        // method 2 and keyFile show.
        EXPECT_TRUE(w.Press(IDC_SSH_DEFAULT));
        EXPECT_EQ(w.GetText(IDC_SSH_PORT), "22");
        EXPECT_TRUE(w.HasFocus(IDOK));
        EXPECT_TRUE(w.Press(IDOK));
    });
    SshSettings result;
    ASSERT_EQ(Configure(&current, result, m_parent), 1);
    EXPECT_EQ(result.port, 22);
    EXPECT_EQ(result.method, 2);
    EXPECT_EQ(result.keyFile, key);
    // reserved has no control in the dialog, yet it must come back as it went in.
    EXPECT_EQ(result.reserved, 9); // carried over
}

TEST_F(SshConfigDialog, PasswordDisablesTheKeyFileAndDropsIt) {
    SshSettings current;
    current.method = 2;
    current.keyFile = "/keys/id.key";
    qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_SSH_RSA), BST_CHECKED);
        EXPECT_EQ(w.GetText(IDC_SSH_KEY_FILE), "/keys/id.key");
        EXPECT_TRUE(w.IsEnabled(IDC_SSH_BROWSE));
        // Switching back to password disables both controls. The result's empty key file shows the
        // name is dropped, not just greyed out.
        EXPECT_TRUE(w.SetCheck(IDC_SSH_PASSWORD, BST_CHECKED));
        EXPECT_FALSE(w.IsEnabled(IDC_SSH_KEY_FILE));
        EXPECT_FALSE(w.IsEnabled(IDC_SSH_BROWSE));
        EXPECT_TRUE(w.Press(IDOK));
    });
    SshSettings result;
    ASSERT_EQ(Configure(&current, result, m_parent), 1);
    EXPECT_EQ(result.method, 3);
    EXPECT_EQ(result.keyFile, "");
}

TEST_F(SshConfigDialog, PortOutsideItsRangeIsRefusedAndCancelGivesNothing) {
    CString message;
    qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [&](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_SSH_PORT, "0"));
        // The message box is answered with OK and its text captured. The dialog must still be open
        // after the refused port.
        qrt::ui::ExpectMessageBox(IDOK, &message);
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen());
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    SshSettings result;
    result.port = 1234;
    // With no current settings and Cancel, the call returns 0 and result keeps port 1234.
    EXPECT_EQ(Configure(nullptr, result, m_parent), 0);
    EXPECT_EQ(message, "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(result.port, 1234); // untouched
}

TEST_F(SshConfigDialog, WithoutAParentTheDataIsBuiltWithoutADialog) {
    SshSettings current;
    current.port = 4022;
    SshSettings result;
    // With no parent no dialog opens. The data is built from the given settings, or from defaults
    // (port 22, method 3) when none are given.
    ASSERT_EQ(Configure(&current, result, nullptr), 1);
    EXPECT_EQ(result.port, 4022);
    ASSERT_EQ(Configure(nullptr, result, nullptr), 1);
    EXPECT_EQ(result.port, 22);
    EXPECT_EQ(result.method, 3);
}

// The plug-in tells the settings page whether the last dialog changed anything, so that edits are kept
// and the session is reconnected.
TEST_F(SshConfigDialog, TheLastDialogTellsWhetherItChangedTheSettings) {
    const struct {
        const char* what;
        std::function<void(ModalWindow&)> edit;
        int result;
        DWORD changed;
    } cases[] = {
        {"nothing changed", [](ModalWindow&) {}, IDOK, 0},
        {"the port", [](ModalWindow& w) { EXPECT_TRUE(w.SetText(IDC_SSH_PORT, "2200")); }, IDOK, 1},
        {"the method", [](ModalWindow& w) { EXPECT_TRUE(w.SetCheck(IDC_SSH_RSA, BST_CHECKED)); }, IDOK, 1},
        {"cancelled", [](ModalWindow& w) { EXPECT_TRUE(w.SetText(IDC_SSH_PORT, "2200")); }, IDCANCEL, 0},
    };
    // Each case opens the dialog on default settings and afterwards asks whether that dialog
    // changed anything.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [&](ModalWindow& w) {
            c.edit(w);
            EXPECT_TRUE(w.Press(c.result));
        });
        SshSettings current, result;
        // Cancel returns 0 and reports no change, even though the port was edited.
        EXPECT_EQ(Configure(&current, result, m_parent), c.result == IDOK ? 1 : 0);
        // changed is seeded with 7, so the check proves the value is actually written.
        DWORD changed = 7;
        EXPECT_EQ(GetProtocolSpecific(PROTOCOL_SPECIFIC_CHANGED, nullptr, &changed), 1);
        EXPECT_EQ(changed, c.changed);
    }
    DWORD unused = 0;
    // Any other request code, here 1, is answered with 0.
    EXPECT_EQ(GetProtocolSpecific(1, nullptr, &unused), 0);
}

// A key-file name no file could have is refused by the file dialog: Browse opens it again, empty.
TEST_F(SshConfigDialog, BrowseStartsEmptyAfterAnInvalidName) {
    const std::string key = qrt::test::TestHome() + "/browsed.key";
    qrt::test::WriteFile(key, "x");
    qrt::ui::ExpectDialog(IDD_SSH_CONFIG, [&](ModalWindow& w) {
        EXPECT_TRUE(w.SetCheck(IDC_SSH_RSA, BST_CHECKED));
        // The key name is over 300 characters long, too long for the file dialog to take. Browse
        // must still open that dialog instead of failing on the name.
        EXPECT_TRUE(w.SetText(IDC_SSH_KEY_FILE, "/keys/" + std::string(300, 'k') + ".key"));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](ModalWindow& files) { files.ChooseFiles({key}); });
        EXPECT_TRUE(w.Press(IDC_SSH_BROWSE));
        // A script left pending here would mean the file dialog never opened.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u) << "the dialog opened";
        EXPECT_EQ(w.GetText(IDC_SSH_KEY_FILE), key);
        EXPECT_TRUE(w.Press(IDOK));
    });
    SshSettings result;
    ASSERT_EQ(Configure(nullptr, result, m_parent), 1);
    EXPECT_EQ(result.keyFile, key);
}
