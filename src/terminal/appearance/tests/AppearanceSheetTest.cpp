// The Application Appearance sheet: which attribute maps each emulation lists, edits that reach the
// terminal data only through OK, the patterned border as previewed and stored, the window title modes,
// and a picture of every page.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "OptionsTestSupport.h"
#include "engine/CTeData.h"
#include "platform/ui/CListCtrl.h"
#include "rules/RulesResources.h"
#include "support/TestSupport.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/CAppearanceOptionsSheet.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/options/OptionsResources.h"

namespace qrt::term::appearance {
namespace {

using options::testing::KeepPicture;
using options::testing::OptionsTest;

// A 24-bit bitmap file of one colour.
void WriteBitmap(const std::string& path, int width, int height, std::uint8_t red) {
    // Bitmap rows are padded to a multiple of 4 bytes: width 12 gives 36, and width 5 gives 15,
    // rounded up to 16.
    const int stride = (width * 3 + 3) & ~3;
    const std::uint32_t bits = static_cast<std::uint32_t>(stride * height);
    // 54 bytes of headers (a 14-byte file header and a 40-byte info header) followed by the
    // pixels, all zero to start.
    std::string file(54 + bits, '\0');
    // Stores value little-endian in the given number of bytes at offset at, as the BMP header
    // fields expect.
    auto put = [&](std::size_t at, std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    file[0] = 'B';
    file[1] = 'M';
    // Header fields in order: whole file size, offset of the pixels, info header size, width,
    // height, one plane, 24 bits per pixel and the pixel byte count.
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, bits, 4);
    // Pixels are stored blue, green, red, so only byte 2 of each pixel is set: every pixel gets
    // the same red with zero blue and green, and the row padding stays zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            file[54 + static_cast<std::size_t>(y * stride + x * 3 + 2)] = static_cast<char>(red);
    qrt::test::WriteFile(path, file);
}

// Files that the tests create live under the test home.
std::string HomeFile(const std::string& name) {
    return qrt::test::TestHome() + "/" + name;
}

// Reads the emulator name from the document's terminal settings; this is the name MappingLabel is
// asked about below.
CString EmulatorOf(CZnltermDoc& document) {
    CTerminalSettings settings;
    document.GetTerminalSettings(settings);
    return settings.GetEmulatorName();
}

TEST(AttributeMappingLabels, EachEmulationListsItsOwnMappings) {
    struct Case {
        int code, index;
        const char* emulator;
        const char* label; // "" when left out
        int pass;
    };
    // Each case gives the map's key and index, the emulator, the expected label and the pass
    // reported back; an empty label means the emulation leaves the map out, as with key
    // 0x01004001, which VT320 names but VT100 and WY60 do not.
    const Case cases[] = {
        {0x00, 0, "VT100", "Default Text", 1},
        {0x00, 7, "VT100", "!!!Error @ 7", 1},
        {0x0D, 32, "SCOANSI", "Invisible + Reverse + Underline", 1},
        {0x13, 17, "VT220", "Reverse + Bold + Blink", 1},
        {0x08, 24, "VT100", "", 1},
        // The emulators as the installation names them.
        {0x08, 24, "WY60", "Invisible", 1},
        {0x10, 3, "WY60", "", 1},
        {0x20, 5, "VT320", "", 1},
        {0x21, 13, "WY60", "Reverse + Dim", 1},
        {0x01004001, 40, "VT320", "Black Foreground", 2},
        {0x0100800A, 58, "SCOANSI", "Green Background", 2},
        {0x01004017, 55, "AT386", "White Foreground", 2},
        {0x01004001, 40, "VT100", "", 2},
        {0x01004001, 40, "WY60", "", 2},
    };
    for (const Case& c : cases) {
        // Each failure carries the emulator and the key in hex.
        SCOPED_TRACE(testing::Message() << c.emulator << " " << std::hex << c.code);
        int pass = 0;
        // MappingLabel returns the label and writes the pass through its last argument.
        EXPECT_EQ(CPPAttributeMapping::MappingLabel(c.code, c.index, c.emulator, &pass), c.label);
        EXPECT_EQ(pass, c.pass);
    }
}

TEST(PatternedBorderTiles, SmallBitmapsTileAtTheirSizeLargeOnesShrinkByTheFirstDivisor) {
    struct Case {
        int w, h, pw, ph;
        CPatternedBorder::Tiling tiles;
    };
    // Every expected count is the preview size divided by the tile size, plus one: 100 / 10 + 1 =
    // 11 columns and 90 / 20 + 1 = 5 rows in the first case. The larger bitmaps shrink by 2, 4 and
    // 5, e.g. 300 x 50 to 75 x 12.
    const Case cases[] = {
        {10, 20, 100, 90, {10, 20, 11, 5}},
        {100, 20, 100, 90, {50, 10, 3, 10}}, // as wide as the preview: halved
        {300, 50, 100, 90, {75, 12, 2, 8}},  // a third is still as wide: a quarter
        {40, 400, 100, 90, {8, 80, 13, 2}},  // tall: divided by five
    };
    for (const Case& c : cases) {
        const auto t = CPatternedBorder::TileLayout(c.w, c.h, c.pw, c.ph);
        EXPECT_EQ(t.width, c.tiles.width) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.tiles.height) << c.w << "x" << c.h;
        EXPECT_EQ(t.columns, c.tiles.columns) << c.w << "x" << c.h;
        EXPECT_EQ(t.rows, c.tiles.rows) << c.w << "x" << c.h;
    }
}

TEST(WindowTitleModes, FlagsAndPreviewFollowTheMode) {
    // Only 0x8000 and 0xC000 pick a mode that adds the session name; 0x4000 alone counts as title
    // only, like 0.
    EXPECT_EQ(CppIconTitle::ModeOfFlags(0x8000), CppIconTitle::kAfterTitle);
    EXPECT_EQ(CppIconTitle::ModeOfFlags(0xC000), CppIconTitle::kBeforeTitle);
    EXPECT_EQ(CppIconTitle::ModeOfFlags(0), CppIconTitle::kTitleOnly);
    EXPECT_EQ(CppIconTitle::ModeOfFlags(0x4000), CppIconTitle::kTitleOnly);
    // Three flag values survive the round trip to a mode and back; 0x4000 does not, since title
    // only maps back to 0.
    for (DWORD flags : {0x8000u, 0xC000u, 0u})
        EXPECT_EQ(CppIconTitle::FlagsOfMode(CppIconTitle::ModeOfFlags(flags)), flags);
    // Index 0 puts the session file after the host title, 1 puts it before, and 2 leaves it out.
    EXPECT_EQ(CppIconTitle::PreviewTitle("Host", 0), "Host - Sample.zzt");
    EXPECT_EQ(CppIconTitle::PreviewTitle("Host", 1), "Sample.zzt - Host");
    EXPECT_EQ(CppIconTitle::PreviewTitle("Host", 2), "Host");
}

TEST(AppearanceResources, TextsAreSortedAndTemplatesSound) {
    EXPECT_TRUE(AppearanceTextsSorted());
    // Every template entry is checked, and each problem is reported with its template's id, so one
    // run lists all problems at once.
    std::size_t count = 0;
    const AppearanceTemplateEntry* entries = AppearanceTemplates(&count);
    for (std::size_t i = 0; i < count; ++i)
        for (const CString& problem : CheckDialogTemplate(*entries[i].dialog))
            ADD_FAILURE() << entries[i].id << ": " << problem;
}

// Runs each test on the document that OptionsTest provides as m_document.
class AppearanceSheetTest : public OptionsTest {};

TEST_F(AppearanceSheetTest, EditedMappingsReachTheTerminalDataOnlyThroughOk) {
    CTeData* data = m_document.GetTeData();
    const CString emulator = EmulatorOf(m_document);
    // Cancel first: the reset of every mapping is undone.
    data->GetAttributeMap(1)->BackgroundStyle = COLOUR_STYLE_CUSTOM;
    // The handler is registered before the sheet is shown by RunAppearanceCommand below; the
    // nested ExpectDialog answers the dialog that pressing IDC_CE_DEFAULT opens.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.PageCaption(w.ActivePage()), "Attribute Mapping");
        qrt::ui::ExpectDialog(IDD_DEFAULT_ATTRIBUTE, [](qrt::ui::ModalWindow& d) {
            EXPECT_EQ(d.GetText(IDC_RESET_LABEL), "Default Text");
            KeepPicture(d, "appearance-reset-attribute");
            d.SetCheck(IDC_RESET_ALL, 1);
            d.Press(IDOK);
        });
        w.Press(IDC_CE_DEFAULT);
        w.Press(IDCANCEL);
    });
    // Cancel yields FALSE, and map 1 is still custom: the reset never reached the terminal data.
    EXPECT_FALSE(RunAppearanceCommand(&m_document, nullptr, ID_ATTRIBUTE_MAPPING));
    EXPECT_EQ(data->GetAttributeMap(1)->BackgroundStyle, COLOUR_STYLE_CUSTOM);

    CAppearanceOptionsSheet sheet(&m_document, nullptr, CAppearanceOptionsSheet::kAttributeMappingPage);
    // The list is taken from the sheet before DoModal, so the handler can read its rows while the
    // sheet runs.
    CListCtrl& list = sheet.AttributeMappingPage().MappingList();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        // Every listed row names its map; the default text comes first.
        const int rows = list.GetItemCount();
        EXPECT_GT(rows, 10);
        for (int row = 0; row < rows; ++row) {
            // Each row's item data is the index of the attribute map that the row shows.
            const auto index = static_cast<int>(list.GetItemData(row));
            EXPECT_EQ(list.GetItemText(row, 0),
                      CPPAttributeMapping::MappingLabel(data->GetAttributeMap(index)->AttributeKey, index,
                                                        emulator));
        }
        EXPECT_EQ(list.GetItemText(0, 0), "Default Text");
        KeepPicture(w, "appearance-attribute-mapping");
        // Row 1 (Reverse) gets underlined; moving to row 2 keeps that edit.
        ASSERT_TRUE(w.Select(IDC_ATTRIBUTE_LIST, 1));
        EXPECT_EQ(sheet.AttributeMappingPage().SelectedLabel(), "Reverse");
        w.SetCheck(IDC_CE_UNDERLINE, 1);
        ASSERT_TRUE(w.Select(IDC_ATTRIBUTE_LIST, 2));
        // The default text's background becomes explicit; the sheet is left from another page.
        ASSERT_TRUE(w.Select(IDC_ATTRIBUTE_LIST, 0));
        ASSERT_TRUE(w.SelectText(IDC_CE_BACKGROUND_STYLE, "Custom"));
        w.SelectPage(CAppearanceOptionsSheet::kBorderPage);
        // OK is pressed with the Border page active, so the mapping edits must be stored even when
        // their page is not the one showing.
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(data->GetAttributeMap(1)->Underline, 1) << emulator;
    EXPECT_EQ(data->GetAttributeMap(0)->BackgroundStyle, COLOUR_STYLE_CUSTOM);
    // After OK, the test expects the stored border background to hold this value as well.
    EXPECT_EQ(data->m_dwBorderBackground, 0x0100001Bu);
}

TEST_F(AppearanceSheetTest, BorderPreviewAndStoredFileAreTheSameFile) {
    // "Border" is the end of "BlueBorder": both paths hold "Border." but each item keeps its own file.
    const std::string blue = HomeFile("BlueBorder.bmp"), plain = HomeFile("Border.bmp");
    // The two files differ in size and red, so the preview width of 5 checked below can only come
    // from Border.bmp.
    WriteBitmap(blue, 12, 6, 0x20);
    WriteBitmap(plain, 5, 9, 0xF0);
    CTeData* data = m_document.GetTeData();
    data->m_strAltLineDrawingName = blue;
    // The sheet opens with the stored BlueBorder file selected; browsing to Border.bmp must then
    // select the Border item.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        ASSERT_TRUE(w.SelectPage(CAppearanceOptionsSheet::kBorderPage));
        EXPECT_EQ(w.ItemText(IDC_BORDER_LIST, w.Selection(IDC_BORDER_LIST)), "BlueBorder");
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](qrt::ui::ModalWindow& d) { d.ChooseFiles({plain}); });
        w.Press(IDC_BORDER_BROWSE);
        EXPECT_EQ(w.ItemText(IDC_BORDER_LIST, w.Selection(IDC_BORDER_LIST)), "Border");
        KeepPicture(w, "appearance-patterned-border");
        w.Press(IDOK);
    });
    // OK returns TRUE and stores the full path of the chosen file.
    EXPECT_TRUE(RunAppearanceCommand(&m_document, nullptr, ID_APPEARANCE));
    EXPECT_EQ(data->m_strAltLineDrawingName, plain);

    // The page previews what it will store: the bitmap of the selected item's own file.
    CAppearanceOptionsSheet sheet(&m_document, nullptr, CAppearanceOptionsSheet::kBorderPage);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        auto* page = dynamic_cast<CPatternedBorder*>(sheet.GetActivePage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->SelectedPath(), plain);
        ASSERT_NE(page->GetBitmap(), nullptr);
        EXPECT_EQ(page->GetBitmap()->GetWidth(), 5);
        // Cancelling the file dialog chooses "(None)".
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](qrt::ui::ModalWindow& d) { d.End(IDCANCEL); });
        w.Press(IDC_BORDER_BROWSE);
        // Row 0 is the (None) item.
        EXPECT_EQ(w.Selection(IDC_BORDER_LIST), 0);
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // (None) is stored as the item's text, not as a path.
    EXPECT_EQ(data->m_strAltLineDrawingName, "(None)");
}

TEST_F(AppearanceSheetTest, AMissingBorderFileFallsBackToNone) {
    CTeData* data = m_document.GetTeData();
    // The stored border file does not exist, so the sheet is expected to show a message and select
    // (None).
    data->m_strAltLineDrawingName = HomeFile("gone.bmp");
    CString shown;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        // Registered before the page is selected: the message is answered with OK and its text is
        // captured for the check below.
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ASSERT_TRUE(w.SelectPage(CAppearanceOptionsSheet::kBorderPage));
        EXPECT_EQ(w.ItemText(IDC_BORDER_LIST, w.Selection(IDC_BORDER_LIST)), "(None)");
        w.Press(IDOK);
    });
    // OK then stores (None) in place of the missing path.
    EXPECT_TRUE(RunAppearanceCommand(&m_document, nullptr, ID_APPEARANCE));
    EXPECT_EQ(shown, "Failed to load Patterned Border style.");
    EXPECT_EQ(data->m_strAltLineDrawingName, "(None)");
}

TEST_F(AppearanceSheetTest, LineDrawingSampleShowsTheChosenStyle) {
    CTeData* data = m_document.GetTeData();
    // Line drawing is switched on with a style and size for the page's sample to show; the sheet
    // is cancelled, so the command returns FALSE.
    data->m_bLineDrawingAlternatives = 1;
    data->m_nLineDrawingStyle = 1;
    data->m_nLineDrawingSize = 2;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(options::IDC_LINE_ENABLE), 1);
        KeepPicture(w, "appearance-line-drawing");
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(RunAppearanceCommand(&m_document, nullptr, ID_APPEARANCE));
}

TEST_F(AppearanceSheetTest, TitlePageWritesTheSessionsTitleAndIcon) {
    const CString outside = HomeFile("elsewhere.ico");
    // 0x8000 is the value WindowTitleModes maps to kAfterTitle, so the page opens on that mode.
    m_document.m_Session.titleOptions = 0x8000;
    m_document.m_Session.iconFile = outside;
    m_document.m_Session.customCaption = "Ledger";
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        ASSERT_TRUE(w.SelectPage(CAppearanceOptionsSheet::kIconTitlePage));
        EXPECT_EQ(w.Selection(IDC_TITLE_MODE), CppIconTitle::kAfterTitle);
        EXPECT_EQ(w.GetCheck(IDC_CUSTOM_CAPTION_CHECK), 1);
        KeepPicture(w, "appearance-window-title");
        // Title Only maps to flags 0, which is checked after OK.
        ASSERT_TRUE(w.SelectText(IDC_TITLE_MODE, "Title Only"));
        w.SetCheck(IDC_CUSTOM_CAPTION_CHECK, 0);
        // Pictures of three more pages are kept while the sheet is open.
        for (int page : {CAppearanceOptionsSheet::kLineDrawingPage,
                         CAppearanceOptionsSheet::kColourIntensityPage, CAppearanceOptionsSheet::kFontPage}) {
            ASSERT_TRUE(w.SelectPage(page));
            KeepPicture(w, "appearance-page-" + std::to_string(page));
        }
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunAppearanceCommand(&m_document, nullptr, ID_APPEARANCE));
    EXPECT_EQ(m_document.m_Session.titleOptions, 0u);
    // A cleared "Custom Caption" empties the caption whatever the edit held; an icon outside the icons
    // folder, matching no list item, stays the session's icon.
    EXPECT_EQ(m_document.m_Session.customCaption, "");
    EXPECT_EQ(m_document.m_Session.iconFile, outside);

    // A file that holds no icon is refused with a message; the list's choice then stands.
    const std::string broken = HomeFile("broken.ico");
    // Plain text saved under an .ico name, so loading it as an icon fails.
    qrt::test::WriteFile(broken, "not an icon");
    CString refused;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Application Appearance"), [&](qrt::ui::ModalWindow& w) {
        ASSERT_TRUE(w.SelectPage(CAppearanceOptionsSheet::kIconTitlePage));
        // (Default) is chosen first; once the file is refused, this choice is what OK stores, an
        // empty icon file.
        ASSERT_TRUE(w.SelectText(IDC_ICON_LIST, "(Default)"));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [&](qrt::ui::ModalWindow& d) { d.ChooseFiles({broken}); });
        qrt::ui::ExpectMessageBox(IDOK, &refused);
        w.Press(IDC_ICON_BROWSE);
        w.Press(IDOK);
    });
    EXPECT_TRUE(RunAppearanceCommand(&m_document, nullptr, ID_APPEARANCE));
    EXPECT_EQ(refused, "Invalid Icon File Selected");
    EXPECT_EQ(m_document.m_Session.iconFile, "");
    // The accepted sheet leaves the document marked modified.
    EXPECT_TRUE(m_document.IsModified());
}

} // namespace
} // namespace qrt::term::appearance
