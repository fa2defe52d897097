// The Font page: the faces offered, the size list's bound, and the chosen font written into the
// session's terminal data and remembered for new sessions.
#include <gtest/gtest.h>

#include <cstring>

#include "OptionsTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/CDC.h"
#include "platform/ui/WindowDC.h"
#include "terminal/options/CTeFontPropertyPage.h"
#include "terminal/options/OptionsResources.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options::testing {
namespace {

TEST(FontSizes, BoundFollowsTheMaximisedHeight) {
    EXPECT_EQ(CTeFontPropertyPage::SizeBound(1058, 96), 32);
    EXPECT_EQ(CTeFontPropertyPage::SizeBound(1024, 96), 30);
}

TEST_F(OptionsTest, ChosenFontReachesTheTerminalDataAndTheDefaults) {
    CTeData* data = m_document.GetTeData();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_FONT_SUPPORTED, 0);
        w.SetCheck(IDC_FONT_ALL, 1);
        ASSERT_TRUE(w.SelectText(IDC_FONT_FACE, "DejaVu Sans Mono"));
        EXPECT_GT(w.ItemCount(IDC_FONT_STYLE), 0);
        ASSERT_TRUE(w.SelectText(IDC_FONT_SIZE, "14"));
        KeepPicture(w, "font");
        w.SetCheck(IDC_FONT_PRESERVE_ASPECT, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_FONT_DEFAULT_WIDTH_ONLY));
        qrt::ui::ExpectMessageBox(IDOK); // not among the supported fonts: a warning, the choice stands
        w.Press(IDOK);
    });
    EXPECT_TRUE(ConfigureFont(&m_document, nullptr, FALSE));
    EXPECT_EQ(data->m_TerminalFont.GetFaceName(), "DejaVu Sans Mono");
    HDC screen = GetDC(nullptr);
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LONG height = 0;
    std::memcpy(&height, data->m_TerminalFont.bytes.data(), sizeof height);
    EXPECT_EQ(height, 14 * perInch / 72);
    EXPECT_EQ(m_document.m_Session.fontFitting[0], 1u);
    CString stored;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontName", REG_SZ + REG_CSTRING, &stored, 0, 1);
    EXPECT_EQ(stored, "DejaVu Sans Mono");
}

// A name typed into the lists counts once it names an entry; other typing changes nothing.
TEST_F(OptionsTest, TypedFaceAndSizeAreTakenWhenTheyNameAnEntry) {
    CTeData* data = m_document.GetTeData();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_FONT_SUPPORTED, 0);
        w.SetCheck(IDC_FONT_ALL, 1);
        EXPECT_TRUE(w.SetText(IDC_FONT_FACE, "DejaVu Sans Mono"));
        EXPECT_TRUE(w.SetText(IDC_FONT_SIZE, "17"));
        qrt::ui::ExpectMessageBox(IDOK); // not among the supported fonts
        w.Press(IDOK);
    });
    EXPECT_TRUE(ConfigureFont(&m_document, nullptr, FALSE));
    EXPECT_EQ(data->m_TerminalFont.GetFaceName(), "DejaVu Sans Mono");
    HDC screen = GetDC(nullptr);
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LONG height = 0;
    std::memcpy(&height, data->m_TerminalFont.bytes.data(), sizeof height);
    EXPECT_EQ(height, 17 * perInch / 72);
}

// A size typed by hand is the size used, a decimal comma or point included; what is no size the list
// could hold is refused with a word, and the page stays until the size is mended.
TEST_F(OptionsTest, ATypedSizeIsUsedAndABadOneRefused) {
    CTeData* data = m_document.GetTeData();
    HDC screen = GetDC(nullptr);
    const int perInch = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    struct Case {
        const char* typed;
        LONG height; // 0: refused
    };
    const Case cases[] = {
        {"13", 13 * perInch / 72},
        {" 9 ", 9 * perInch / 72},
        {"13,5", static_cast<LONG>(13.5 * perInch / 72)},
        {"13.5", static_cast<LONG>(13.5 * perInch / 72)},
        {"abc", 0},
        {"12,5,1", 0},
        {"-12", 0},
        {"1e1", 0},
        {"5", 0},
        {"999", 0},
        {"ü€中", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CString shown;
        bool refusedAndOpen = false;
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
            w.SetCheck(IDC_FONT_ALL, 1);
            ASSERT_TRUE(w.SelectText(IDC_FONT_FACE, "DejaVu Sans Mono"));
            ASSERT_TRUE(w.SelectText(IDC_FONT_SIZE, "20"));
            EXPECT_TRUE(w.SetText(IDC_FONT_SIZE, c.typed));
            if (c.height == 0) {
                qrt::ui::ExpectMessageBox(IDOK, &shown);
                w.Press(IDOK);
                refusedAndOpen = w.IsOpen() && w.HasFocus(IDC_FONT_SIZE);
                w.Press(IDCANCEL);
                return;
            }
            qrt::ui::ExpectMessageBox(IDOK); // not among the supported fonts
            w.Press(IDOK);
        });
        const BOOL accepted = ConfigureFont(&m_document, nullptr, FALSE);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        qrt::ui::ResetAutomation();
        if (c.height == 0) {
            EXPECT_FALSE(accepted);
            EXPECT_TRUE(refusedAndOpen) << "the page closed, or the size box lost the keyboard";
            EXPECT_NE(shown.find("from 6 to"), CString::npos) << shown;
            continue;
        }
        EXPECT_TRUE(accepted);
        LONG height = 0;
        std::memcpy(&height, data->m_TerminalFont.bytes.data(), sizeof height);
        EXPECT_EQ(height, c.height);
    }
}

// A face that lacks the style in use is shown in its own style, not in the first of its sorted styles.
TEST_F(OptionsTest, AFaceWithoutTheStyleInUseTakesItsOwnStyle) {
    CTeData* data = m_document.GetTeData();
    data->m_TerminalFont.SetFaceName("DejaVu Sans");
    data->m_TerminalFont.SetStyle("ExtraLight"); // DejaVu Sans Mono has no such style
    CString style;
    CString first;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
        w.SetCheck(IDC_FONT_ALL, 1);
        ASSERT_TRUE(w.SelectText(IDC_FONT_FACE, "DejaVu Sans Mono"));
        style = w.GetText(IDC_FONT_STYLE);
        first = w.ItemText(IDC_FONT_STYLE, 0);
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(ConfigureFont(&m_document, nullptr, FALSE));
    EXPECT_EQ(first, "Bold") << "the sorted list starts with a bold style";
    EXPECT_EQ(style, "Regular");
}

// With the size fixed (a maximised window, a container's or client's window) and the font's size not in
// the list, the chosen face keeps the font's height, and its width is the face's own.
TEST_F(OptionsTest, AFixedSizeOutsideTheListKeepsTheFontsHeight) {
    CTeData* data = m_document.GetTeData();
    LONG height = 2; // 1 point: below the list
    std::memcpy(data->m_TerminalFont.bytes.data(), &height, sizeof height);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Font"), [&](qrt::ui::ModalWindow& w) {
        EXPECT_FALSE(w.IsEnabled(IDC_FONT_SIZE));
        EXPECT_EQ(w.Selection(IDC_FONT_SIZE), -1);
        w.SetCheck(IDC_FONT_ALL, 1);
        ASSERT_TRUE(w.SelectText(IDC_FONT_FACE, "DejaVu Sans Mono"));
        qrt::ui::ExpectMessageBox(IDOK); // not among the supported fonts
        w.Press(IDOK);
    });
    EXPECT_TRUE(ConfigureFont(&m_document, nullptr, TRUE));
    EXPECT_EQ(data->m_TerminalFont.GetFaceName(), "DejaVu Sans Mono");
    LONG size[2] = {};
    std::memcpy(size, data->m_TerminalFont.bytes.data(), sizeof size);
    EXPECT_EQ(size[0], 2);
    EXPECT_EQ(size[1], 0) << "the width";
}

} // namespace
} // namespace qrt::term::options::testing
