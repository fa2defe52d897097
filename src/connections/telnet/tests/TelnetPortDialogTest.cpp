// The Configure Telnet Port dialog through ConfigureProtocol with a parent window, answered through the
// windowing layer's automation hook: values shown and returned, the changed flag, the Default button,
// the port's range, and Cancel.
#include "connections/telnet/TelnetPlugin.h"
#include "connections/telnet/TelnetResources.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "connections/common/tests/ConnectionDialogTest.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WindowApi.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

using qrt::ui::ModalWindow;

namespace {

class TelnetPortDialog : public ConnectionDialogTest {
protected:
    void SetUp() override {
        ConnectionDialogTest::SetUp();
        // Each test starts from users without a stored setting.
        DeleteRegValue(HKEY_CURRENT_USER, "common\\Protocols\\Telnet", "BinaryMode", 1);
        // Removing the value under the default users' key as well keeps a Default press from
        // picking up a value left by an earlier test; DefaultTakesTheDefaultUsersSettings stores
        // its own value there.
        DeleteRegValue(HKEY_USERS, (".default\\" + GetRegistryRoot() + "common\\Protocols\\Telnet").c_str(),
                       "BinaryMode", 0);
    }

    // Runs ConfigureProtocol over the parent; the data on OK, or nullopt-like empty kind on Cancel.
    int Configure(const str_telnet_data* current, str_telnet_data& result) {
        // Starting from null lets the helper tell whether ConfigureProtocol handed back any data
        // at all; on Cancel it stays null and `result` keeps what the caller gave it.
        str_protocol_data* data = nullptr;
        // Only the head of the telnet data is passed, so ConfigureProtocol gets the generic
        // protocol header and reads the kind and length from it.
        int ok = ConfigureProtocol(m_parent, current ? &current->head : nullptr, &data);
        if (data) {
            // The returned block is copied out as telnet data before being released with
            // std::free, so it has to come from the malloc family and must not be touched after
            // this line.
            result = *reinterpret_cast<str_telnet_data*>(data);
            std::free(data);
        }
        return ok;
    }
    DWORD Changed() {
        // 99 is neither 0 nor 1, so a call that does not write the flag shows up as 99 rather than
        // passing as either answer.
        DWORD changed = 99;
        EXPECT_EQ(GetProtocolSpecific(PROTOCOL_SPECIFIC_CHANGED, nullptr, &changed), 1);
        return changed;
    }
    DWORD UserBinaryMode() {
        // The same sentinel: with the value deleted in SetUp, 99 here means nothing was stored,
        // which CancelGivesNothing relies on.
        DWORD value = 99;
        GetRegValue(HKEY_CURRENT_USER, "common\\Protocols\\Telnet", "BinaryMode", REG_DWORD, &value, 4, 1);
        return value;
    }
};

} // namespace

TEST_F(TelnetPortDialog, ShowsTheDataAndOkKeepsItUnchanged) {
    // The braced initializer follows the struct's order: a head of kind TELNET and length 16, port
    // 2323, a two-element member left zero, and binary 1.
    const str_telnet_data current{{PROTOCOL_DATA_TELNET, 16}, 2323, {0, 0}, 1};
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Configure Telnet Port");
        EXPECT_EQ(w.GetText(IDC_TELNET_PORT), "2323");
        EXPECT_EQ(w.GetCheck(IDC_TELNET_BINARY), BST_CHECKED);
        EXPECT_TRUE(w.Press(IDOK));
    });
    str_telnet_data result{};
    ASSERT_EQ(Configure(&current, result), 1);
    EXPECT_EQ(result.head.kind, PROTOCOL_DATA_TELNET);
    EXPECT_EQ(result.head.length, 16u);
    EXPECT_EQ(result.port, 2323);
    EXPECT_EQ(result.binary, 1u);
    // The flag stays 0 because port and check box come back exactly as they were passed in.
    EXPECT_EQ(Changed(), 0u);
    // OK also writes the check box to the current user's key, so the value is 1 here after SetUp
    // deleted it.
    EXPECT_EQ(UserBinaryMode(), 1u); // OK stores the check box
}

TEST_F(TelnetPortDialog, EditsAreReturnedAndMarkedChanged) {
    // The dialog is shown data of the serial kind below, so it ignores that data's fields and
    // shows port 23 with the box unchecked.
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [](ModalWindow& w) {
        // Data of another kind: the defaults.
        EXPECT_EQ(w.GetText(IDC_TELNET_PORT), "23");
        EXPECT_EQ(w.GetCheck(IDC_TELNET_BINARY), BST_UNCHECKED);
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, "992"));
        EXPECT_TRUE(w.SetCheck(IDC_TELNET_BINARY, BST_CHECKED));
        EXPECT_TRUE(w.Press(IDOK));
    });
    // Port 5 and binary 0 belong to serial data; none of them may reach the dialog.
    const str_telnet_data serial{{PROTOCOL_DATA_SERIAL, 16}, 5, {0, 0}, 0};
    str_telnet_data result{};
    ASSERT_EQ(Configure(&serial, result), 1);
    EXPECT_EQ(result.port, 992);
    EXPECT_EQ(result.binary, 1u);
    // Changed is 1 because the returned port 992 and binary 1 differ from what the dialog started
    // from.
    EXPECT_EQ(Changed(), 1u);
    EXPECT_EQ(UserBinaryMode(), 1u);
}

TEST_F(TelnetPortDialog, DefaultTakesTheDefaultUsersSettings) {
    const DWORD on = 1;
    const CString key = ".default\\" + GetRegistryRoot() + "common\\Protocols\\Telnet";
    // Default reads BinaryMode from the default users' key, so storing 1 here must turn the check
    // box on when Default is pressed.
    ASSERT_TRUE(SetRegValue(HKEY_USERS, key.c_str(), "BinaryMode", REG_DWORD, &on, 4, 0));
    const str_telnet_data current{{PROTOCOL_DATA_TELNET, 16}, 4000, {0, 0}, 0};
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [](ModalWindow& w) {
        // Default replaces the shown 4000 with port 23, takes the check box from the default
        // users' key, and leaves focus on OK.
        EXPECT_TRUE(w.Press(IDC_TELNET_DEFAULT));
        EXPECT_EQ(w.GetText(IDC_TELNET_PORT), "23");
        EXPECT_EQ(w.GetCheck(IDC_TELNET_BINARY), BST_CHECKED);
        EXPECT_TRUE(w.HasFocus(IDOK));
        EXPECT_TRUE(w.Press(IDOK));
    });
    str_telnet_data result{};
    ASSERT_EQ(Configure(&current, result), 1);
    EXPECT_EQ(result.port, 23);
    EXPECT_EQ(result.binary, 1u);
    // Both fields moved, 4000 to 23 and 0 to 1, so the changed flag is set.
    EXPECT_EQ(Changed(), 1u);
}

TEST_F(TelnetPortDialog, PortOutsideItsRangeIsRefused) {
    CString message;
    // The lambda captures by reference so the message box's text lands in `message` for the check
    // after ConfigureProtocol returns.
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [&](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, "70000"));
        // The message box expectation is armed before OK is pressed, because the refusal box opens
        // during that press and must be answered with OK.
        qrt::ui::ExpectMessageBox(IDOK, &message);
        EXPECT_TRUE(w.Press(IDOK));
        // After the refusal the dialog stays open and the edit can be corrected; 65535, the top of
        // the range, is then accepted.
        EXPECT_TRUE(w.IsOpen());
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, "65535"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    str_telnet_data result{};
    // With no current data the dialog starts from its defaults, and only the edited port matters
    // here.
    ASSERT_EQ(Configure(nullptr, result), 1);
    EXPECT_EQ(message, "Please enter an integer between 1 and 65535.");
    EXPECT_EQ(result.port, 65535);
}

TEST_F(TelnetPortDialog, CancelGivesNothing) {
    qrt::ui::ExpectDialog(IDD_TELNET_PORT, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetText(IDC_TELNET_PORT, "99"));
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    // The out pointer is preset to a non-null value so the test proves Cancel writes null into it
    // rather than leaving it alone.
    str_protocol_data* data = reinterpret_cast<str_protocol_data*>(1);
    EXPECT_EQ(ConfigureProtocol(m_parent, nullptr, &data), 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(Changed(), 0u);
    // 99 means GetRegValue found no value, so Cancel stored nothing under the current user's key.
    EXPECT_EQ(UserBinaryMode(), 99u); // nothing stored
}
