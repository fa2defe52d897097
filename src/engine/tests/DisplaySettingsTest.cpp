// Display settings of the terminal data: the screen font and the bitmap fonts, display modes with and
// without a thin client, cursor styles sent to a thin client, appearance default colours and the refresh
// of a thin client after loading.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "EngineTestSupport.h"
#include "IThinClientFake.h"
#include "engine/ITeMainWindow.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemColors.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

using qrt::test::FakeThinClient;
using qrt::test::Terminal;

namespace {

class RecordingMainWindow : public ITeMainWindow {
public:
    void ShowMainWindow(ShowCommand command) override { shown.push_back(command); }
    std::vector<ShowCommand> shown;
};

LONG Weight(const TeFontDescription& font) {
    LONG weight = 0;
    std::memcpy(&weight, font.bytes.data() + TeFontDescription::kWeightOffset, sizeof weight);
    return weight;
}

class BitmapFontFiles : public ::testing::Test {
protected:
    void TearDown() override {
        std::filesystem::remove(std::filesystem::path(GetFontsFolder()) / "QRTBF07.FON");
        SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "BitmapFontAlternativePrinterFont", REG_SZ, "", 1,
                    1);
    }
};

} // namespace

TEST_F(BitmapFontFiles, BitmapFaceWithoutFontFilesFallsBackToThePrinterFace) {
    Terminal t;
    t.data->m_TerminalFont.SetFaceName(CTeData::kBitmapFace);
    t.data->m_TerminalFont.SetStyle("Regular");
    t.data->PrepareFontInfo();
    EXPECT_EQ(t.data->m_TerminalFont.GetFaceName(), "Courier New");
    EXPECT_EQ(t.data->m_TerminalFont.GetFullName(), "Courier New");
    EXPECT_EQ(Weight(t.data->m_TerminalFont), 400);
    EXPECT_EQ(t.data->IsQrtBitmapFont(), 0);
    EXPECT_EQ(t.data->IsQrtFont(), 0);

    const CString alternative = "Lucida Console";
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "BitmapFontAlternativePrinterFont", REG_SZ,
                alternative.c_str(), static_cast<UINT>(alternative.size() + 1), 1);
    t.data->m_TerminalFont.SetFaceName("Quorbis 2000 terminal 03");
    t.data->PrepareFontInfo();
    EXPECT_EQ(t.data->m_TerminalFont.GetFaceName(), "Lucida Console");
}

TEST_F(BitmapFontFiles, BitmapFaceWithAFontFileKeepsTheNumberedFace) {
    ASSERT_TRUE(CreatePrivateFolderPath(GetFontsFolder()));
    qrt::test::WriteFile(GetFontsFolder() + "/QRTBF07.FON", "MZ");
    Terminal t;
    t.data->m_TerminalFont.SetFaceName(CTeData::kBitmapFace);
    t.data->PrepareFontInfo();
    EXPECT_EQ(t.data->m_TerminalFont.GetFaceName(), "Quorbis 2000 terminal 00");
    EXPECT_EQ(t.data->IsQrtBitmapFont(), 1);
    EXPECT_EQ(t.data->IsQrtFont(), 0);
    EXPECT_EQ(t.data->m_TerminalFont.bytes[TeFontDescription::kCharSetOffset], OEM_CHARSET);
}

TEST(DisplaySettings, FontFlagsAndTheEnumeratedStyle) {
    Terminal t;
    t.data->m_TerminalFont.SetFaceName("Quorbis 2000 fixed");
    t.data->m_TerminalFont.bytes[TeFontDescription::kPitchAndFamilyOffset] = 0x31;
    t.data->PrepareFontInfo();
    EXPECT_EQ(t.data->IsQrtFont(), 1);
    EXPECT_EQ(t.data->IsQrtBitmapFont(), 0);
    EXPECT_EQ(t.data->m_TerminalFont.bytes[TeFontDescription::kCharSetOffset], ANSI_CHARSET);
    EXPECT_EQ(t.data->m_TerminalFont.bytes[TeFontDescription::kPitchAndFamilyOffset], 0);

    // An installed family's member with the stored style replaces the description.
    t.data->m_TerminalFont.SetFaceName("DejaVu Sans Mono");
    t.data->m_TerminalFont.SetStyle("Bold");
    t.data->PrepareFontInfo();
    EXPECT_EQ(Weight(t.data->m_TerminalFont), 700);
    EXPECT_EQ(t.data->m_TerminalFont.GetStyle(), "Bold");
    EXPECT_EQ(t.data->IsQrtFont(), 0);
}

TEST(DisplaySettings, BitmapFontsArePreparedOnceTheSetForTheWidthHasAFont) {
    Terminal t(132, 24);
    t.data->m_BitmapFonts[CTeData::BitmapFontsNormal][0] = std::make_unique<CFont>();
    EXPECT_FALSE(t.data->IsQRTBitmapFontInitialized()); // wide screens use the other set
    EXPECT_EQ(&t.data->CurrentBitmapFonts(), &t.data->m_BitmapFonts[CTeData::BitmapFontsWide]);
    t.data->m_BitmapFonts[CTeData::BitmapFontsWide][1] = std::make_unique<CFont>();
    EXPECT_TRUE(t.data->IsQRTBitmapFontInitialized());
    Terminal other;
    EXPECT_TRUE(other.data->IsQRTBitmapFontInitialized()); // for the whole process from now on
}

TEST(DisplaySettings, DisplayModesBlankOnceHideAndShowAgain) {
    Terminal t;
    RecordingMainWindow window;
    t.data->SetMainWindow(&window);
    t.data->SetDisplayMode(1);
    t.data->SetDisplayMode(1);
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), 1);
    EXPECT_EQ(t.data->m_bScreenBlanked, 1);
    t.data->SetDisplayMode(2);
    t.data->SetDisplayMode(4);
    EXPECT_EQ(t.data->GetDisplayMode(), 7);
    t.data->SetDisplayMode(0);
    EXPECT_EQ(t.data->m_bScreenBlanked, 0);
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), 2);
    EXPECT_EQ(t.data->GetDisplayMode(), 0);
    using S = ITeMainWindow::ShowCommand;
    EXPECT_EQ(window.shown, (std::vector<S>{S::Hide, S::Minimise, S::ShowNormal}));
    // The view draws one colour while the window is hidden or minimised as well: shown again, the screen
    // is drawn again. With no mode set there is nothing to restore.
    for (const int mode : {2, 4}) {
        t.data->SetDisplayMode(mode);
        const int before = t.views.Count(TE_HINT_REPAINT_ALL);
        t.data->SetDisplayMode(0);
        EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), before + 1) << mode;
    }
    const int before = t.views.Count(TE_HINT_REPAINT_ALL);
    t.data->SetDisplayMode(0);
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), before);
    t.data->SetMainWindow(nullptr);
}

TEST(DisplaySettings, DisplayModesWithAThinClientChangeTheLocalWindowOnlyInSupportMode) {
    Terminal t;
    RecordingMainWindow window;
    t.data->SetMainWindow(&window);
    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.data->SetDisplayMode(2);
    EXPECT_TRUE(window.shown.empty());
    EXPECT_EQ(t.data->GetDisplayMode(), 0);
    client.object->supportMode = TRUE;
    t.data->SetDisplayMode(2);
    t.data->SetDisplayMode(0);
    t.data->m_pThinClient = nullptr;
    t.data->SetMainWindow(nullptr);
    EXPECT_EQ(client.Texts(),
              (std::vector<std::string>{"ClientAction(1)", "IsSupportMode()", "ClientAction(1)",
                                        "IsSupportMode()", "ClientAction(2)", "IsSupportMode()"}));
    EXPECT_EQ(window.shown.size(), 2u);
}

TEST(DisplaySettings, CursorStylesReachAThinClient) {
    Terminal t;
    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.data->SetBlockCursor(1);
    t.data->SetNoCursor(1);
    t.data->SetNoCursor(0);
    t.data->SetBlockCursor(0);
    t.data->SetNoCursor(0);
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(client.Texts(),
              (std::vector<std::string>{"SetCursorStyle(1)", "SetCursorStyle(0)", "SetCursorStyle(1)",
                                        "SetCursorStyle(2)", "SetCursorStyle(2)"}));
}

TEST(DisplaySettings, DefaultColoursOfAnAppearanceByItsColourModes) {
    Terminal t;
    DWORD fore = 0;
    DWORD back = 0;
    t.data->GetCodedColours(0, &fore, &back);
    EXPECT_EQ(fore, 0x1000016u);
    EXPECT_EQ(back, 0x1000001u);
    t.data->GetCodedColours(3, &fore, &back); // key 0x10: bold, one step brighter
    EXPECT_EQ(fore, 0x1000017u);
    t.data->GetCodedColours(5, &fore, &back); // key 0x20: dim, one step dimmer
    EXPECT_EQ(fore, 0x1000015u);
    t.data->m_dwDefaultForeground = 0x1000017; // already the group's brightest
    t.data->GetCodedColours(3, &fore, &back);
    EXPECT_EQ(fore, 0x1000017u);

    CAttributeMap* map = t.data->GetAttributeMap(1);
    map->ForegroundStyle = 2;
    map->ForegroundColour = RGB(1, 2, 3);
    map->BackgroundStyle = 3;
    t.data->GetCodedColours(1, &fore, &back);
    EXPECT_EQ(fore, RGB(1, 2, 3));
    EXPECT_EQ(back, GetSysColor(COLOR_WINDOW));
    FakeThinClient client;
    t.data->m_pThinClient = &client;
    map->ForegroundStyle = 1;
    map->BackgroundStyle = 1;
    t.data->GetCodedColours(1, &fore, &back);
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(fore, 0x80000000u | COLOR_BTNTEXT);
    EXPECT_EQ(back, 0x80000000u | COLOR_BTNFACE);
}

TEST(DisplaySettings, ALoadedSessionRefreshesTheThinClient) {
    Terminal t;
    t.data->m_bLineDrawingAlternatives = 1;
    t.data->m_nLineDrawingStyle = 2;
    t.data->m_nLineDrawingSize = 1;
    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.data->UpdateThinClientFromLoaded();
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(client.Texts(), (std::vector<std::string>{"SetCursorStyle(1)", "SetDimensions(80,24)",
                                                        "SetDefaultColours(" + std::to_string(0x1000016) +
                                                            "," + std::to_string(0x1000001) + ")",
                                                        "ClientAction(3)", "SetAltLineDrawingStyle(2,1)"}));
}
