// The Remote System dialog with its list of hosts used before, and the Color Intensity page with its
// global defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "OptionsTestSupport.h"
#include "engine/CTeData.h"
#include "support/RefusedHostNames.h"
#include "terminal/options/CAlternativeLineDrawing.h"
#include "terminal/options/CCellPropertiesDlg.h"
#include "terminal/options/CColourIntensity.h"
#include "terminal/options/CRemoteDlg.h"
#include "terminal/options/OptionsResources.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options::testing {
namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

// Drives the Remote System, Color Intensity, Cell Properties and alternative line drawing dialogs
// through scripted modal windows and checks what each one leaves in the session, the document or
// the registry. Each test queues a script with ExpectDialog or ExpectModal before the call that
// opens the window, and the script then works inside that modal loop, so DoModal or the configure
// function returns whatever the script pressed. The remote-system tests share the recent-hosts
// list under HKEY_CURRENT_USER: ChooseHost adds to it through the dialog and StoredHosts reads it
// back, so earlier choices in a test decide what later checks see.
CString ChooseHost(const CString& typed, CStringArray* offered = nullptr) {
    CRemoteDlg dialog;
    qrt::ui::ExpectDialog(IDD_REMOTE_SYSTEM, [&](ModalWindow& w) {
        if (offered)
            for (int i = 0; i < w.ItemCount(IDC_REMOTE_SYSTEM); ++i)
                offered->push_back(w.ItemText(IDC_REMOTE_SYSTEM, i));
        w.SetText(IDC_REMOTE_SYSTEM, typed);
        w.Press(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    return dialog.m_strRemoteSystem;
}

// Reads the registry again on every call, so each check sees the list as the latest dialog left it
// rather than an earlier copy.
CStringArray StoredHosts() {
    return ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList);
}

TEST_F(OptionsTest, RemoteSystemOffersTheHostsUsedBeforeMostRecentFirst) {
    // Afterwards host20 is at the head and host1 at the tail.
    for (int i = 1; i <= 20; ++i)
        ChooseHost("host" + std::to_string(i));
    CStringArray offered;
    // A dialog opened only to keep its picture and then cancelled; a cancel adds nothing to the
    // list.
    qrt::ui::ExpectDialog(IDD_REMOTE_SYSTEM, [&](ModalWindow& w) {
        KeepPicture(w, "remote-system");
        w.Press(IDCANCEL);
    });
    CRemoteDlg().DoModal();
    EXPECT_EQ(ChooseHost("host5", &offered), "host5");
    // The offered list is copied before host5 is typed, so it still shows all twenty entries with
    // the most recent, host20, first.
    ASSERT_EQ(offered.size(), 20u);
    EXPECT_EQ(offered.front(), "host20");
    EXPECT_EQ(StoredHosts().front(), "host5"); // moved to the head, not repeated
    EXPECT_EQ(StoredHosts().size(), 20u);
    // Trace: choosing host5 gave host5, host20 … host6, host4 … host1. Adding host21 pushes host1
    // out, which leaves host2 as the tail and keeps the count at 20.
    ChooseHost("host21");
    EXPECT_EQ(StoredHosts().size(), 20u);
    EXPECT_EQ(StoredHosts().back(), "host2"); // the oldest went
    // The dialog takes an empty entry and returns it, but it is not recorded, so host21 stays at
    // the head.
    EXPECT_EQ(ChooseHost(""), "");
    EXPECT_EQ(StoredHosts().front(), "host21");
}

// The box takes a host in every form a connection looks up and refuses the others with their reason,
// an IPv6 address with a port as an IPv4 address with one; a refused name stays for correction and never
// joins the recent hosts.
TEST_F(OptionsTest, RemoteSystemJudgesEveryFormOfAHostAlike) {
    // reason is only a part of the message box text, looked for with find, not the whole message.
    struct Case {
        const char* typed;
        const char* reason; // nullptr: taken
    };
    std::vector<Case> cases = {
        {"[::1]:23", "ends in a port"},
        {"127.0.0.1:23", "ends in a port"},
        {"[fe80::1%eth0]", "without them"},
        {"-1", "begins with \"-\""},
        {"telnet://127.0.0.1:0", "is a URL"},
        {"::1", nullptr},
        {"fe80::1%eth0", nullptr},
    };
    // The shared table of refused names adds its own cases to the ones listed here.
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames)
        cases.push_back({name, reason});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CRemoteDlg dialog;
        CString shown;
        qrt::ui::ExpectDialog(IDD_REMOTE_SYSTEM, [&](ModalWindow& w) {
            w.SetText(IDC_REMOTE_SYSTEM, c.typed);
            if (c.reason) {
                // The message box answer must be queued before OK, because the refusal's box opens
                // during that press; its text lands in shown.
                qrt::ui::ExpectMessageBox(IDOK, &shown);
                w.Press(IDOK);
                // After a refusal the dialog stays open with the text as typed, so the script has
                // to cancel it; that is why DoModal is expected to return IDCANCEL.
                EXPECT_TRUE(w.IsOpen());
                EXPECT_EQ(w.GetText(IDC_REMOTE_SYSTEM), c.typed);
                w.Press(IDCANCEL);
            } else {
                w.Press(IDOK);
            }
        });
        EXPECT_EQ(dialog.DoModal(), c.reason ? IDCANCEL : IDOK);
        const CStringArray stored = StoredHosts();
        if (c.reason) {
            EXPECT_NE(shown.find(c.reason), CString::npos) << shown;
            EXPECT_EQ(std::find(stored.begin(), stored.end(), c.typed), stored.end()) << "joined the recent hosts";
        } else {
            ASSERT_FALSE(stored.empty());
            // An accepted host is stored exactly as typed, so "fe80::1%eth0" keeps its "%eth0"
            // part.
            EXPECT_EQ(stored.front(), c.typed);
        }
    }
}

TEST_F(OptionsTest, ColourIntensityKeepsTruncatedPercentagesAndGlobalDefaults) {
    m_document.m_Session.brightness = 0.559;
    qrt::ui::ExpectModal(ModalMatch::Sheet("Color Intensity"), [&](ModalWindow& w) {
        KeepPicture(w, "colour-intensity");
        // 0.559 becomes 55.9 percent, and the track bar shows 55: the value is truncated, not
        // rounded to 56.
        EXPECT_EQ(w.SendToItem(IDC_BRIGHTNESS, TBM_GETPOS), 55);
        EXPECT_FALSE(w.IsEnabled(IDC_RESTORE_GLOBAL)); // nothing stored yet
        w.SendToItem(IDC_BRIGHTNESS, TBM_SETPOS, TRUE, 30);
        w.SetCheck(IDC_RESTRICTED, 0);
        // Save Global asks first, and the queued Yes lets it store the values and enable Restore
        // Global.
        qrt::ui::ExpectMessageBox(IDYES);
        w.Press(IDC_SAVE_GLOBAL);
        EXPECT_TRUE(w.IsEnabled(IDC_RESTORE_GLOBAL));
        w.Press(IDC_RESTORE_DEFAULT);
        // Restore Default brings back 50 with the box checked, whatever the global values are.
        EXPECT_EQ(w.SendToItem(IDC_BRIGHTNESS, TBM_GETPOS), 50);
        EXPECT_EQ(w.GetCheck(IDC_RESTRICTED), 1);
        w.Press(IDC_RESTORE_GLOBAL);
        EXPECT_EQ(w.SendToItem(IDC_BRIGHTNESS, TBM_GETPOS), 30);
        EXPECT_EQ(w.GetCheck(IDC_RESTRICTED), 0);
        w.Press(IDOK);
    });
    EXPECT_TRUE(ConfigureColourIntensity(&m_document, nullptr));
    EXPECT_DOUBLE_EQ(m_document.m_Session.brightness, 0.30);
    // Contrast is never touched on the page and comes out as 0.80.
    EXPECT_DOUBLE_EQ(m_document.m_Session.contrast, 0.80);
    EXPECT_EQ(m_document.m_Session.colourRestricted, 0u);
    DWORD stored = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "Global Color Brightness", REG_DWORD, &stored,
                sizeof stored, 1);
    // The registry keeps the percentage, 30, not the fraction 0.30 that the session holds.
    EXPECT_EQ(stored, 30u);
}

} // namespace
} // namespace qrt::term::options::testing

namespace qrt::term::options::testing {
namespace {

TEST(CellProperties, AttributeTokenFollowsTheRulesOrder) {
    // The letters come out in one fixed order whatever the bit values. All six bits give six
    // letters, and zero gives an empty list inside the token.
    EXPECT_EQ(CCellPropertiesDlg::AttributeToken(0x01 | 0x04), "<AT=RU>");
    EXPECT_EQ(CCellPropertiesDlg::AttributeToken(0x3F), "<AT=BDIKRU>");
    EXPECT_EQ(CCellPropertiesDlg::AttributeToken(0), "<AT=>");
}

TEST_F(OptionsTest, CellPropertiesShowWhatTheCellHolds) {
    // A standard SGR sequence that sets reverse and underline and then writes X into the first
    // cell, which the token "<AT=RU>" and the Reverse box read back.
    m_document.ProcessReceivedData("\x1b[7;4mX", 7);
    const struct {
        const char* type;
        bool boldEnabled;
        bool dimEnabled;
        bool coloursEnabled;
    } cases[] = {{"vt220", true, false, false}, {"WY60", false, true, false}, {"vt420", true, false, true}};
    for (const auto& c : cases) {
        CCellPropertiesDlg dialog(m_document.GetTeData()->GetCurrentPage(), c.type, 0, 0);
        qrt::ui::ExpectDialog(IDD_CELL_PROPERTIES, [&](ModalWindow& w) {
            KeepPicture(w, "cell-properties");
            // 'X' is code 88 in decimal, and the field shows it in that form.
            EXPECT_EQ(w.GetText(IDC_CELL_UNICODE), "88");
            EXPECT_EQ(w.GetText(IDC_CELL_LINE), "1");
            EXPECT_EQ(w.GetText(IDC_CELL_TOKEN), "<AT=RU>");
            EXPECT_EQ(w.GetCheck(IDC_CELL_REVERSE), 1);
            // The box stays unchecked after being set, so the page only shows attributes and never
            // edits them.
            w.SetCheck(IDC_CELL_BOLD, 1); // the boxes cannot be changed
            EXPECT_EQ(w.GetCheck(IDC_CELL_BOLD), 0);
            // Which attribute boxes are enabled depends only on the type passed in: bold for
            // vt220, dim for WY60, colours for vt420.
            EXPECT_EQ(w.IsEnabled(IDC_CELL_BOLD), c.boldEnabled) << c.type;
            EXPECT_EQ(w.IsEnabled(IDC_CELL_DIM), c.dimEnabled) << c.type;
            EXPECT_EQ(w.IsEnabled(IDC_CELL_FOREGROUND), c.coloursEnabled) << c.type;
            w.Press(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
    }
}

} // namespace
} // namespace qrt::term::options::testing

namespace qrt::term::options::testing {
namespace {

TEST_F(OptionsTest, LineDrawingAlternativesEnableTheirControlsAndReachTheTerminalData) {
    CTeData* data = m_document.GetTeData();
    CAlternativeLineDrawing page(data);
    CHelpPropertySheet sheet("Appearance");
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(ModalMatch::Sheet("Appearance"), [&](ModalWindow& w) {
        // The style list stays disabled until the enable box is checked.
        EXPECT_FALSE(w.IsEnabled(IDC_LINE_STYLE));
        w.SetCheck(IDC_LINE_ENABLE, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_LINE_STYLE));
        EXPECT_EQ(w.ItemText(IDC_LINE_STYLE, w.Selection(IDC_LINE_STYLE)), "Standard");
        EXPECT_FALSE(w.IsEnabled(IDC_LINE_SIZE)); // standard lines have no size
        // Picking Etched enables the size track bar that Standard kept disabled.
        w.SelectText(IDC_LINE_STYLE, "Etched");
        EXPECT_TRUE(w.IsEnabled(IDC_LINE_SIZE));
        w.SendToItem(IDC_LINE_SIZE, TBM_SETPOS, TRUE, 2);
        KeepPicture(w, "line-drawing");
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(data->m_bLineDrawingAlternatives, 1);
    // Etched arrives in the terminal data as style 2, and the size as the track bar's position.
    EXPECT_EQ(data->m_nLineDrawingStyle, 2);
    EXPECT_EQ(data->m_nLineDrawingSize, 2);
}

} // namespace
} // namespace qrt::term::options::testing
