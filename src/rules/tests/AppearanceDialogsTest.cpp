// Appearances on screen and in their dialogs: the sample control's drawing, the appearance page with
// its advanced, image and substitute-text dialogs, and a rules document's default appearances, run
// headless through the automation hook and checked on the pixels of memory bitmaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Resources.h"
#include "platform/SystemColors.h"
#include "platform/ui/CDC.h"
#include "platform/ui/Fonts.h"
#include "rules/CPPCharacterEffects.h"
#include "rules/CParseDetails.h"
#include "rules/CSampleText.h"
#include "rules/CdlgFaceliftingImage.h"
#include "rules/CdlgFaceliftingTextSubst.h"
#include "rules/RulesResources.h"
#include "rules/tests/RuleDialogTestSupport.h"
#include "support/TestSupport.h"
#include "utils/CDib.h"
#include "utils/LibraryStartup.h"

namespace {

using qrt::rules::test::DialogTest;
using qrt::rules::test::ModalWindow;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// A memory bitmap to draw into.
struct Canvas {
    CDC dc;
    CBitmap bitmap;
    Canvas(int width, int height) {
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        EXPECT_TRUE(bitmap.CreateBitmap(width, height, 1, 32, nullptr));
        dc.SelectObject(&bitmap);
    }
    COLORREF At(int x, int y) const { return dc.GetPixel(x, y); }
    int Count(COLORREF colour, const RECT& r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += At(x, y) == colour;
        return n;
    }
};

// A 24-bit bitmap file of one colour.
std::string BitmapFile(int width, int height, COLORREF colour) {
    const int row = (width * 3 + 3) / 4 * 4;
    std::string bytes;
    auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    bytes += "BM";
    put(static_cast<std::uint32_t>(54 + row * height), 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(static_cast<std::uint32_t>(width), 4);
    put(static_cast<std::uint32_t>(height), 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i)
        put(0, 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bytes.push_back(static_cast<char>(GetBValue(colour)));
            bytes.push_back(static_cast<char>(GetGValue(colour)));
            bytes.push_back(static_cast<char>(GetRValue(colour)));
        }
        bytes.append(static_cast<std::size_t>(row - width * 3), '\0');
    }
    return bytes;
}

// A sample drawn with a fixed-pitch font into a 200 x 40 canvas.
class SampleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        LOGFONTA lf{};
        lf.lfHeight = 16;
        lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        SetLogFontFace(lf, "DejaVu Sans Mono");
        ASSERT_TRUE(font.CreateFontIndirect(&lf));
        fonts[0] = font;
        sample.SetFontHandles(fonts);
        sample.SetSampleText("ABCDE");
        sample.m_appearance.ReInitialise();
        canvas.dc.SelectObject(&font);
        TEXTMETRICA tm;
        canvas.dc.GetTextMetrics(&tm);
        cell = tm.tmAveCharWidth;
        textRect.left = (200 - 5 * cell) / 2;
        textRect.top = (40 - tm.tmHeight) / 2;
        textRect.right = textRect.left + 5 * cell;
        textRect.bottom = textRect.top + tm.tmHeight;
    }
    void TearDown() override { l_bBlinkCurrentlyOff = 0; }
    void Draw() { sample.DrawItemHere(&canvas.dc, RECT{0, 0, 200, 40}); }
    void Custom(COLORREF foreground, COLORREF background) {
        sample.m_appearance.ForegroundStyle = COLOUR_STYLE_CUSTOM;
        sample.m_appearance.ForegroundColour = foreground;
        sample.m_appearance.BackgroundStyle = COLOUR_STYLE_CUSTOM;
        sample.m_appearance.BackgroundColour = background;
    }

    CFont font;
    HFONT fonts[1] = {};
    CSampleText sample;
    Canvas canvas{200, 40};
    int cell = 0;
    RECT textRect{};
};

TEST(SampleText, ShortensLongSubstituteTextsByTheirAlignment) {
    auto times = [](const std::string& text, int count) {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += text;
        return all;
    };
    const struct {
        int substitute;
        std::string text;
        int alignment;
        std::string shown;
    } cases[] = {
        {0, "ignored", 0, "window"},
        {1, "short", 2, "short"},
        {1, "abcdefghijklmnopqrstuvwxyz012", 0, "abcdefghijklmnopqrstuvwxyz012"},
        {1, "abcdefghijklmnopqrstuvwxyz0123", 0, "abcdefghijklmnopqrstuvwxyz0..."},
        {1, "abcdefghijklmnopqrstuvwxyz0123", 1, "abcdefghijklmnopqrstuvwxyz0..."},
        {1, "abcdefghijklmnopqrstuvwxyz0123", 2, "...defghijklmnopqrstuvwxyz0123"},
        // Characters are counted, not bytes, and none is cut in two.
        {1, times("中", 29), 0, times("中", 29)},
        {1, times("ü€中", 10), 0, times("ü€中", 9) + "..."},
        {1, times("ü€中", 10), 2, "..." + times("ü€中", 9)},
        {1, "a" + times("\xF0\x9F\x98\x80", 29), 0, "a" + times("\xF0\x9F\x98\x80", 26) + "..."},
        {1, times("\xF0\x9F\x98\x80", 29) + "z", 2, "..." + times("\xF0\x9F\x98\x80", 26) + "z"},
    };
    for (const auto& c : cases) {
        CAttributeMap look;
        look.TextSubstitute = c.substitute;
        look.SubstitutionText = c.text;
        look.SubstitutionAlignment = c.alignment;
        EXPECT_EQ(CSampleText::DisplayText(look, "window"), c.shown) << c.text << " " << c.alignment;
    }
}

TEST_F(SampleDrawing, ColoursComeFromTheStylesAndReverseSwapsThem) {
    const struct {
        const char* what;
        int foregroundStyle, backgroundStyle, reverse;
        COLORREF background;
    } cases[] = {
        {"custom", COLOUR_STYLE_CUSTOM, COLOUR_STYLE_CUSTOM, 0, kBlue},
        {"reversed custom", COLOUR_STYLE_CUSTOM, COLOUR_STYLE_CUSTOM, 1, kRed},
        {"application default", COLOUR_STYLE_APPLICATION, COLOUR_STYLE_APPLICATION, 0, RGB(0, 0, 0)},
        {"3D objects", COLOUR_STYLE_3D_OBJECTS, COLOUR_STYLE_3D_OBJECTS, 0, GetSysColor(COLOR_BTNFACE)},
        {"reversed 3D objects", COLOUR_STYLE_CUSTOM, COLOUR_STYLE_3D_OBJECTS, 1,
         GetSysColor(COLOR_HIGHLIGHT)},
        {"window", COLOUR_STYLE_WINDOW, COLOUR_STYLE_WINDOW, 0, GetSysColor(COLOR_WINDOW)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Custom(kRed, kBlue);
        sample.m_appearance.ForegroundStyle = c.foregroundStyle;
        sample.m_appearance.BackgroundStyle = c.backgroundStyle;
        sample.m_appearance.Reverse = c.reverse;
        Draw();
        EXPECT_EQ(canvas.At(textRect.left, textRect.top), c.background);
        EXPECT_EQ(canvas.At(2, 2), RGB(0, 0, 0)) << "outside the text the control is black";
    }
}

TEST_F(SampleDrawing, InvisibleAndBlinkedOffTextDrawNoLetters) {
    const struct {
        const char* what;
        int invisible, blink, phaseOff;
        bool letters;
    } cases[] = {
        {"plain", 0, 0, 0, true},
        {"invisible", 1, 0, 0, false},
        {"blinking, shown", 0, 1, 0, true},
        {"blinking, hidden", 0, 1, 1, false},
        {"blink phase alone", 0, 0, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Custom(kRed, kBlue);
        sample.m_appearance.Invisible = c.invisible;
        sample.m_appearance.Blink = c.blink;
        l_bBlinkCurrentlyOff = c.phaseOff;
        Draw();
        const int area = (textRect.right - textRect.left) * (textRect.bottom - textRect.top);
        EXPECT_EQ(canvas.Count(kBlue, textRect) < area, c.letters);
    }
}

TEST_F(SampleDrawing, CellBordersUnlessCellsMergeHorizontally) {
    for (int merge : {0, 1}) {
        SCOPED_TRACE(merge);
        Custom(kRed, kBlue);
        sample.m_appearance.BorderStyle = BORDER_SIMPLE;
        sample.m_appearance.MergeHorizontalSame = merge;
        // Hide the letters so that only the border has the foreground colour.
        sample.m_appearance.Blink = 1;
        l_bBlinkCurrentlyOff = 1;
        Draw();
        const int middle = (textRect.top + textRect.bottom) / 2;
        int inner = 0;
        for (int g = textRect.left + cell; g < textRect.right; g += cell)
            inner += canvas.At(g - 1, middle) == kRed && canvas.At(g, middle) == kRed;
        EXPECT_EQ(inner, merge ? 0 : 4);
        EXPECT_EQ(canvas.At(textRect.left, middle), kRed) << "the outline";
        EXPECT_EQ(canvas.At(textRect.right - 1, middle), kRed);
        EXPECT_EQ(canvas.At(textRect.left + 2, textRect.top), kRed);
        EXPECT_EQ(canvas.At(textRect.left + 2, textRect.bottom - 1), kRed);
    }
}

TEST_F(SampleDrawing, BrighterAndDimmerMovePaletteColoursWithinTheirGroup) {
    PALETTEENTRY entries[6] = {{10, 0, 0, 0}, {20, 0, 0, 0}, {30, 0, 0, 0},
                               {40, 0, 0, 0}, {50, 0, 0, 0}, {60, 0, 0, 0}};
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 5 * sizeof(PALETTEENTRY));
    auto* logical = reinterpret_cast<LOGPALETTE*>(block.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 6;
    std::memcpy(logical->palPalEntry, entries, sizeof entries);
    CPalette palette;
    ASSERT_TRUE(palette.CreatePalette(logical));
    sample.SetOptionalPalette(&palette);
    const struct {
        WORD index;
        int brighter, dimmer;
        BYTE red;
    } cases[] = {
        {1, 1, 0, 30}, {2, 1, 0, 30}, {3, 1, 0, 50}, {1, 0, 1, 10},
        {3, 0, 1, 40}, {0, 0, 1, 10}, {1, 1, 1, 30}, // brighter wins
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        Custom(PALETTEINDEX(c.index), kBlue);
        sample.m_appearance.Brighter = c.brighter;
        sample.m_appearance.Dimmer = c.dimmer;
        sample.m_appearance.Invisible = 0;
        sample.m_appearance.BorderStyle = BORDER_SIMPLE;
        sample.m_appearance.Blink = 1;
        l_bBlinkCurrentlyOff = 1;
        Draw();
        EXPECT_EQ(canvas.At(textRect.left, (textRect.top + textRect.bottom) / 2), RGB(c.red, 0, 0));
    }
}

TEST(AttributeMapImage, LoadsItsOwnImageOnDemandOnly) {
    const std::string path = qrt::test::TestHome() + "/tile.bmp";
    qrt::test::WriteFile(path, BitmapFile(3, 2, kGreen));
    const struct {
        int mode;
        const char* file;
        bool image;
    } cases[] = {
        {1, path.c_str(), true},  {2, path.c_str(), false}, // the image of the base, not its own
        {0, path.c_str(), false}, {1, "", false},           {1, "/nowhere/missing.bmp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        CAttributeMap look;
        look.ImageMode = c.mode;
        look.SetImageFilename(c.file);
        CDib* image = look.GetImage();
        ASSERT_EQ(image != nullptr, c.image) << c.file;
        if (!image)
            continue;
        EXPECT_EQ(image->GetWidth(), 3);
        EXPECT_EQ(look.GetImage(), image) << "kept";
        CAttributeMap copy;
        copy = look;
        EXPECT_EQ(copy.Image, nullptr) << "a copy loads its own";
        look.SetImageFilenameExpanded(c.file);
        EXPECT_EQ(look.Image, nullptr) << "a new name drops the image";
        look.GetImage();
        look.ImageMode = 0;
        EXPECT_EQ(look.GetImage(), nullptr);
        EXPECT_EQ(look.Image, nullptr);
    }
}

TEST_F(SampleDrawing, ImagesFillTheTextByTheirStyleAndMayHideIt) {
    const std::string path = qrt::test::TestHome() + "/green.bmp";
    qrt::test::WriteFile(path, BitmapFile(2, 2, kGreen));
    const struct {
        const char* what;
        int style, placement, behind;
        bool letters, border;
    } cases[] = {
        {"stretched behind the text", 0, 0, 1, true, true},
        {"per cell", 2, 0, 1, true, true},
        {"tiled", 1, 0, 0, true, true},
        {"in front: no text and no border behind it", 0, 1, 1, false, false},
        {"in front, border drawn after the text", 3, 1, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Custom(kRed, kBlue);
        sample.m_appearance.ImageMode = 1;
        sample.m_appearance.SetImageFilename(path.c_str());
        sample.m_appearance.ImageStyle = c.style;
        sample.m_appearance.ImagePlacement = c.placement;
        sample.m_appearance.BorderStyle = BORDER_SIMPLE;
        sample.m_appearance.BorderBehindText = c.behind;
        Draw();
        const RECT inside{textRect.left + 1, textRect.top + 1, textRect.right - 1, textRect.bottom - 1};
        const int middle = (textRect.top + textRect.bottom) / 2;
        EXPECT_EQ(canvas.Count(kBlue, inside), 0) << "the image covers the background";
        EXPECT_EQ(canvas.Count(kRed, inside) > 0, c.letters);
        EXPECT_EQ(canvas.At(textRect.left, middle), c.border ? kRed : kGreen);
    }
}

// ---------------------------------------------------------------- image and substitute text

class AppearanceDialogs : public DialogTest {};

TEST_F(AppearanceDialogs, ImageListsItsChoicesAndHintsAtStylesThatNeedRedrawing) {
    const struct {
        const char* style;
        int value;
        bool hint;
    } cases[] = {
        {"Stretch", 0, true},
        {"Tile with scroll", 1, false},
        {"Tile per character cell", 2, false},
        {"Tile without scroll", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        CdlgFaceliftingImage dialog(nullptr, TRUE);
        dialog.m_strFilename = "logo.bmp";
        dialog.m_nPlacement = 1;
        dialog.m_nStyle = 2;
        CString hint;
        qrt::ui::ExpectDialog(IDD_IMAGE, [&](ModalWindow& w) {
            EXPECT_EQ(w.ItemText(IDC_IMAGE_PLACEMENT, 0), "Background");
            EXPECT_EQ(w.ItemText(IDC_IMAGE_PLACEMENT, w.Selection(IDC_IMAGE_PLACEMENT)), "Foreground");
            ASSERT_EQ(w.ItemCount(IDC_IMAGE_STYLE), 4);
            EXPECT_EQ(w.ItemText(IDC_IMAGE_STYLE, w.Selection(IDC_IMAGE_STYLE)), "Tile per character cell");
            w.SelectText(IDC_IMAGE_PLACEMENT, "Background");
            w.SelectText(IDC_IMAGE_STYLE, c.style);
            if (c.hint)
                qrt::ui::ExpectDialog(22330, [&](ModalWindow& h) {
                    hint = h.GetText(22509);
                    h.Press(IDOK);
                });
            w.Press(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nStyle, c.value);
        EXPECT_EQ(dialog.m_nPlacement, 0);
        EXPECT_EQ(hint, c.hint ? LoadResourceString(nullptr, IDS_HINT_IMAGE_SCROLL) : "");
    }
    EXPECT_EQ(LoadResourceString(nullptr, IDS_HINT_IMAGE_SCROLL).substr(0, 62),
              "The selected style for the image relies on all lines on the te");
}

TEST_F(AppearanceDialogs, ImageBrowsesForAFileAndInsertsParameters) {
    CdlgFaceliftingImage dialog(nullptr, TRUE);
    qrt::ui::ExpectDialog(IDD_IMAGE, [](ModalWindow& w) {
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                             [](ModalWindow& files) { files.ChooseFiles({"/pictures/logo.bmp"}); });
        w.Press(IDC_IMAGE_BROWSE);
        EXPECT_EQ(w.GetText(IDC_IMAGE_FILE), "/pictures/logo.bmp");
        w.SetText(IDC_IMAGE_FILE, "/pictures/");
        w.Press(IDC_IMAGE_PARAMETER);
        w.SendToItem(IDC_IMAGE_FILE, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(".bmp"));
        EXPECT_EQ(w.GetText(IDC_IMAGE_FILE), "/pictures/<P1>.bmp");
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_strFilename, "");

    CdlgFaceliftingImage plain(nullptr, FALSE);
    qrt::ui::ExpectDialog(IDD_IMAGE, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsVisible(IDC_IMAGE_PARAMETER));
        w.SetText(IDC_IMAGE_FILE, "/pictures/<P1>.bmp");
        w.Press(IDOK);
    });
    EXPECT_EQ(plain.DoModal(), IDOK);
    EXPECT_EQ(plain.m_strFilename, "/pictures/<P1>.bmp");
}

TEST_F(AppearanceDialogs, TextSubstitutionPutsTheCaretIntoTheCharacterToken) {
    CdlgFaceliftingTextSubst dialog(nullptr, TRUE);
    dialog.m_strText = "Key ";
    qrt::ui::ExpectDialog(IDD_TEXT_SUBSTITUTION, [](ModalWindow& w) {
        EXPECT_EQ(w.ItemCount(IDC_SUBST_ALIGNMENT), 3);
        EXPECT_EQ(w.ItemText(IDC_SUBST_ALIGNMENT, w.Selection(IDC_SUBST_ALIGNMENT)), "Left");
        w.SetText(IDC_SUBST_TEXT, "Key ");
        w.Press(IDC_SUBST_UNICODE);
        EXPECT_EQ(w.GetText(IDC_SUBST_TEXT), "Key <?C=>");
        EXPECT_TRUE(w.HasFocus(IDC_SUBST_TEXT));
        w.SendToItem(IDC_SUBST_TEXT, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("9608"));
        w.Press(IDC_SUBST_PARAMETER);
        EXPECT_EQ(w.GetText(IDC_SUBST_TEXT), "Key <?C=9608<P1>>") << "inserted where the caret was";
        w.SetText(IDC_SUBST_TEXT, "<?C=9608><P1>");
        w.SelectText(IDC_SUBST_ALIGNMENT, "Right");
        w.Press(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_strText, "<?C=9608><P1>");
    EXPECT_EQ(dialog.m_nAlignment, 2);
}

// ---------------------------------------------------------------- the appearance page

class AppearancePage : public DialogTest {
protected:
    // Runs the page in a sheet over the appearance; returns the sheet's result and the page's
    // appearance.
    INT_PTR Run(CAttributeMap& look, const std::function<void(CPPCharacterEffects&)>& setup,
                const std::function<void(ModalWindow&)>& script, BOOL substitution = FALSE) {
        CHelpPropertySheet sheet("Appearance Test");
        CPPCharacterEffects page(substitution, TRUE);
        page.SetFromClass(look);
        if (setup)
            setup(page);
        sheet.AddPage(&page);
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Appearance Test"),
                             [&](ModalWindow& w) { script(w); });
        INT_PTR result = sheet.DoModal();
        look = page.GetAppearance();
        return result;
    }
};

TEST_F(AppearancePage, BrighterAndDimmerNeverHoldTogether) {
    CAttributeMap look;
    look.AttributeKey = 5;
    Run(look, nullptr, [](ModalWindow& w) {
        w.SetCheck(IDC_CE_BRIGHTER, 1);
        w.SetCheck(IDC_CE_DIMMER, 1);
        EXPECT_EQ(w.GetCheck(IDC_CE_BRIGHTER), 0);
        EXPECT_FALSE(w.SetCheck(IDC_CE_UNDERLINE, 2)) << "two states only";
        w.Press(IDOK);
    });
    EXPECT_EQ(look.Brighter, 0);
    EXPECT_EQ(look.Dimmer, 1);

    Run(
        look, [](CPPCharacterEffects& page) { page.SetTriStateAttrs(TRUE); },
        [](ModalWindow& w) {
            EXPECT_EQ(w.GetCheck(IDC_CE_DIMMER), 1);
            w.SetCheck(IDC_CE_DIMMER, 0);
            w.SetCheck(IDC_CE_BRIGHTER, 2);
            w.SetCheck(IDC_CE_DIMMER, 1);
            EXPECT_EQ(w.GetCheck(IDC_CE_BRIGHTER), 2) << "a third state is not cleared";
            w.SetCheck(IDC_CE_BRIGHTER, 0);
            w.SetCheck(IDC_CE_BRIGHTER, 1);
            EXPECT_EQ(w.GetCheck(IDC_CE_DIMMER), 0);
            w.Press(IDOK);
        });
    EXPECT_EQ(look.Brighter, 1);
    EXPECT_EQ(look.Dimmer, 0);
}

TEST_F(AppearancePage, CustomColoursComeBackAndSelectOnlyWorksForThem) {
    CAttributeMap look;
    look.AttributeKey = 0;
    look.SetToDefault();
    Run(look, nullptr, [](ModalWindow& w) {
        EXPECT_EQ(w.ItemText(IDC_CE_FOREGROUND_STYLE, w.Selection(IDC_CE_FOREGROUND_STYLE)), "Application");
        EXPECT_FALSE(w.IsEnabled(IDC_CE_FOREGROUND_SELECT));
        w.SelectText(IDC_CE_FOREGROUND_STYLE, "Custom");
        ASSERT_TRUE(w.IsEnabled(IDC_CE_FOREGROUND_SELECT));
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::ColorDialog),
                             [](ModalWindow& colours) { colours.ChooseColor(RGB(1, 2, 3)); });
        w.Press(IDC_CE_FOREGROUND_SELECT);
        w.SelectText(IDC_CE_FOREGROUND_STYLE, "Application");
        EXPECT_FALSE(w.IsEnabled(IDC_CE_FOREGROUND_SELECT));
        w.SelectText(IDC_CE_FOREGROUND_STYLE, "Custom");
        w.SelectText(IDC_CE_BACKGROUND_STYLE, "Custom");
        w.SelectText(IDC_CE_TEXT_STYLE, "Shadowed");
        w.SelectText(IDC_CE_BORDER_STYLE, "Windows Button");
        w.Press(IDOK);
    });
    EXPECT_EQ(look.ForegroundStyle, COLOUR_STYLE_CUSTOM);
    EXPECT_EQ(look.ForegroundColour, RGB(1, 2, 3));
    EXPECT_EQ(look.BackgroundStyle, COLOUR_STYLE_CUSTOM);
    EXPECT_EQ(look.BackgroundColour, 0u) << "the loaded background colour is the last custom one";
    EXPECT_EQ(look.TextStyle, TEXT_STYLE_SHADOWED);
    EXPECT_EQ(look.BorderStyle, BORDER_WINDOWS_BUTTON);
}

TEST_F(AppearancePage, ShadingFollowsTheColourTheApplicationGives) {
    CAttributeMap look;
    look.AttributeKey = 1;
    look.SetToDefault();
    ASSERT_EQ(look.Reverse, 1);
    Run(look, nullptr, [](ModalWindow& w) {
        EXPECT_TRUE(w.IsEnabled(IDC_CE_BRIGHTER));
        w.SelectText(IDC_CE_BACKGROUND_STYLE, "Custom");
        EXPECT_FALSE(w.IsEnabled(IDC_CE_BRIGHTER)) << "reversed: the background gives the text colour";
        EXPECT_FALSE(w.IsEnabled(IDC_CE_DIMMER));
        w.SetCheck(IDC_CE_REVERSE, 0);
        EXPECT_TRUE(w.IsEnabled(IDC_CE_DIMMER));
        w.SelectText(IDC_CE_FOREGROUND_STYLE, "Windows Window");
        EXPECT_FALSE(w.IsEnabled(IDC_CE_DIMMER));
        w.Press(IDCANCEL);
    });
}

TEST_F(AppearancePage, AdvancedOffersTheBasesOfTheAppearancesKind) {
    const struct {
        int key;
        CStringArray bases;
    } cases[] = {
        {CAttributeMap::KeyRule, {"Remote Application", "Attribute Mapped Appearance"}},
        {21, {"Remote Application", "Default Text mapping"}},
        {0, {"Remote Application"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CAttributeMap look;
        look.AttributeKey = c.key;
        CString hint;
        Run(look, nullptr, [&](ModalWindow& w) {
            qrt::ui::ExpectDialog(IDD_ADVANCED_APPEARANCE, [&](ModalWindow& advanced) {
                CStringArray bases;
                for (int i = 0; i < advanced.ItemCount(IDC_ADV_BASE); ++i)
                    bases.push_back(advanced.ItemText(IDC_ADV_BASE, i));
                EXPECT_EQ(bases, c.bases);
                EXPECT_EQ(advanced.IsEnabled(IDC_ADV_BASE), c.bases.size() > 1);
                EXPECT_EQ(advanced.Selection(IDC_ADV_BASE), 0);
                advanced.Select(IDC_ADV_BASE, static_cast<int>(c.bases.size()) - 1);
                advanced.SetCheck(IDC_ADV_MERGE_V_SAME, 1);
                advanced.SetCheck(IDC_ADV_BORDER_BEHIND, 0);
                qrt::ui::ExpectDialog(22330, [&](ModalWindow& h) {
                    hint = h.GetText(22509);
                    h.Press(IDOK);
                });
                advanced.Press(IDOK);
            });
            w.Press(IDC_CE_ADVANCED);
            w.Press(IDOK);
        });
        EXPECT_EQ(look.BaseChangesOn, c.key == 0 ? 0 : c.key == 21 ? 2 : 1);
        EXPECT_EQ(look.MergeVerticalSame, 1);
        EXPECT_EQ(look.BorderBehindText, 0);
        EXPECT_EQ(hint.substr(0, 52), "You have chosen to merge borders vertically. This me");
    }
}

TEST_F(AppearancePage, ImageHasAThirdStateOnlyWithABase) {
    CAttributeMap look;
    look.AttributeKey = CAttributeMap::KeyRule;
    look.ImageFilename = "old.bmp";
    Run(look, nullptr, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsEnabled(IDC_CE_IMAGE_CONFIGURE));
        EXPECT_FALSE(w.SetCheck(IDC_CE_IMAGE, 2));
        w.SetCheck(IDC_CE_IMAGE, 1);
        ASSERT_TRUE(w.IsEnabled(IDC_CE_IMAGE_CONFIGURE));
        qrt::ui::ExpectDialog(IDD_IMAGE, [](ModalWindow& image) {
            EXPECT_EQ(image.GetText(IDC_IMAGE_FILE), "old.bmp");
            EXPECT_TRUE(image.IsVisible(IDC_IMAGE_PARAMETER));
            image.SetText(IDC_IMAGE_FILE, "new.bmp");
            image.SelectText(IDC_IMAGE_PLACEMENT, "Foreground");
            image.Press(IDOK);
        });
        w.Press(IDC_CE_IMAGE_CONFIGURE);
        qrt::ui::ExpectDialog(IDD_ADVANCED_APPEARANCE, [](ModalWindow& advanced) {
            advanced.SelectText(IDC_ADV_BASE, "Attribute Mapped Appearance");
            advanced.Press(IDOK);
        });
        w.Press(IDC_CE_ADVANCED);
        EXPECT_TRUE(w.SetCheck(IDC_CE_IMAGE, 2)) << "the base's image";
        EXPECT_FALSE(w.IsEnabled(IDC_CE_IMAGE_CONFIGURE));
        w.Press(IDOK);
    });
    EXPECT_EQ(look.ImageMode, 2);
    EXPECT_EQ(look.ImageFilename, "new.bmp");
    EXPECT_EQ(look.ImageFilenameExpanded, "new.bmp");
    EXPECT_EQ(look.ImagePlacement, 1);
}

TEST_F(AppearancePage, TextSubstitutionWhenOfferedAndDefaultsFromTheKey) {
    CAttributeMap look;
    look.AttributeKey = CAttributeMap::KeyRule;
    look.SetToDefault();
    look.Underline = 0;
    look.ForegroundStyle = COLOUR_STYLE_WINDOW;
    Run(
        look, nullptr,
        [](ModalWindow& w) {
            ASSERT_TRUE(w.IsVisible(IDC_CE_TEXT_SUBSTITUTE));
            EXPECT_FALSE(w.IsEnabled(IDC_CE_TEXT_SUBSTITUTE_CONFIGURE));
            w.SetCheck(IDC_CE_TEXT_SUBSTITUTE, 1);
            qrt::ui::ExpectDialog(IDD_TEXT_SUBSTITUTION, [](ModalWindow& subst) {
                EXPECT_TRUE(subst.IsVisible(IDC_SUBST_PARAMETER));
                subst.SetText(IDC_SUBST_TEXT, "[<P1>]");
                subst.Press(IDOK);
            });
            w.Press(IDC_CE_TEXT_SUBSTITUTE_CONFIGURE);
            w.Press(IDC_CE_DEFAULT);
            EXPECT_EQ(w.GetCheck(IDC_CE_UNDERLINE), 1);
            EXPECT_EQ(w.ItemText(IDC_CE_FOREGROUND_STYLE, w.Selection(IDC_CE_FOREGROUND_STYLE)), "Custom");
            w.Press(IDOK);
        },
        TRUE);
    EXPECT_EQ(look.Underline, 1) << "the defaults of found rule text";
    EXPECT_EQ(look.ForegroundColour, RGB(0, 255, 0));
    EXPECT_EQ(look.TextSubstitute, 0) << "defaults clear the substitution";

    CAttributeMap plain;
    Run(plain, nullptr, [](ModalWindow& w) {
        EXPECT_FALSE(w.IsVisible(IDC_CE_TEXT_SUBSTITUTE));
        EXPECT_FALSE(w.IsVisible(IDC_CE_TEXT_SUBSTITUTE_CONFIGURE));
        w.Press(IDOK);
    });
}

// ---------------------------------------------------------------- default appearances

class DefaultAppearances : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        session.SetToSystemWide(FALSE);
        for (auto [document, colour] : {std::pair{&session, kGreen}, std::pair{&system, kRed}}) {
            CAttributeMap* button = document->GetDefaultAppearance(0);
            button->BackgroundStyle = COLOUR_STYLE_CUSTOM;
            button->BackgroundColour = colour;
            button->BorderStyle = BORDER_NONE;
        }
    }
    // The background that a preview shows at the top left of its text, drawn into a bitmap as the
    // dialog draws it.
    static COLORREF PreviewBackground(ModalWindow& w, int id) {
        Canvas canvas(120, 30);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = static_cast<UINT>(id);
        item.hwndItem = w.Item(id);
        item.hDC = canvas.dc.GetSafeHdc();
        item.rcItem = RECT{0, 0, 120, 30};
        ::SendMessage(w.Handle(), WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
        TEXTMETRICA tm;
        canvas.dc.GetTextMetrics(&tm);
        return canvas.At((120 - 6 * tm.tmAveCharWidth) / 2, (30 - tm.tmHeight) / 2);
    }
    CParseDetails session;
    CParseDetails system;
};

TEST_F(DefaultAppearances, TheSystemWideOnesShowUntilTheDocumentOverrides) {
    qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [](ModalWindow& w) {
        EXPECT_TRUE(w.IsVisible(IDC_DEFAULTS_OVERRIDE));
        EXPECT_EQ(w.GetText(IDC_DEFAULTS_GROUP), "");
        EXPECT_FALSE(w.IsEnabled(IDC_DEFAULTS_CONFIGURE_BUTTON));
        EXPECT_FALSE(w.IsEnabled(IDC_DEFAULTS_CONFIGURE_VISUAL));
        EXPECT_EQ(PreviewBackground(w, IDC_DEFAULTS_PREVIEW_BUTTON), kRed);
        w.SetCheck(IDC_DEFAULTS_OVERRIDE, 1);
        EXPECT_TRUE(w.IsEnabled(IDC_DEFAULTS_CONFIGURE_BUTTON));
        EXPECT_EQ(PreviewBackground(w, IDC_DEFAULTS_PREVIEW_BUTTON), kGreen);

        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Default Appearance"), [](ModalWindow& sheet) {
            EXPECT_EQ(sheet.PageCaption(0), "Appearance");
            EXPECT_FALSE(sheet.IsVisible(IDC_CE_TEXT_SUBSTITUTE));
            EXPECT_TRUE(sheet.SetCheck(IDC_CE_BLINK, 2)) << "three-state effects";
            sheet.SelectText(IDC_CE_BACKGROUND_STYLE, "Application");
            sheet.Press(IDOK);
        });
        w.Press(IDC_DEFAULTS_CONFIGURE_BUTTON);
        EXPECT_EQ(PreviewBackground(w, IDC_DEFAULTS_PREVIEW_BUTTON), RGB(0, 0, 0));
        w.Press(IDOK);
    });
    ASSERT_TRUE(session.ConfigureDefaultAppearances(nullptr, nullptr, &system));
    EXPECT_TRUE(session.GetOverrideDefaultAppearance());
    EXPECT_EQ(session.GetDefaultAppearance(0)->BackgroundStyle, COLOUR_STYLE_APPLICATION);
    EXPECT_EQ(session.GetDefaultAppearance(0)->Blink, 2);
    EXPECT_EQ(system.GetDefaultAppearance(0)->BackgroundColour, kRed) << "the reference is not edited";
}

TEST_F(DefaultAppearances, BlinkingPreviewsAndSamplesFollowTheirTimers) {
    qrt::ManualClock clock(1000);
    qrt::Clock* previous = qrt::SetClock(&clock);
    session.SetOverrideDefaultAppearance(TRUE);
    CAttributeMap* visual = session.GetDefaultAppearance(3);
    visual->Blink = 1;
    visual->TextStyle = TEXT_STYLE_NORMAL;
    visual->BorderStyle = BORDER_NONE;
    visual->ForegroundColour = kRed;
    visual->BackgroundColour = kBlue;
    // Whether the preview shows letters in the foreground colour.
    auto letters = [](ModalWindow& w) {
        Canvas canvas(120, 30);
        DRAWITEMSTRUCT item;
        item.CtlType = ODT_BUTTON;
        item.CtlID = IDC_DEFAULTS_PREVIEW_VISUAL;
        item.hDC = canvas.dc.GetSafeHdc();
        item.rcItem = RECT{0, 0, 120, 30};
        ::SendMessage(w.Handle(), WM_DRAWITEM, IDC_DEFAULTS_PREVIEW_VISUAL, reinterpret_cast<LPARAM>(&item));
        return canvas.Count(kRed, RECT{0, 0, 120, 30}) > 0;
    };
    qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [&](ModalWindow& w) {
        EXPECT_TRUE(letters(w));
        clock.Advance(499);
        qrt::ui::ProcessPendingEvents();
        EXPECT_TRUE(letters(w));
        clock.Advance(1);
        qrt::ui::ProcessPendingEvents();
        EXPECT_FALSE(letters(w)) << "blinked off";
        clock.Advance(500);
        qrt::ui::ProcessPendingEvents();
        EXPECT_TRUE(letters(w));

        // The page's own sample flips the shared phase while it is shown.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Default Appearance"), [&](ModalWindow& sheet) {
            ::UpdateWindow(sheet.Item(IDC_CE_SAMPLE)); // its first drawing starts the timer
            qrt::ui::ProcessPendingEvents();
            const int before = l_bBlinkCurrentlyOff;
            clock.Advance(500);
            qrt::ui::ProcessPendingEvents();
            EXPECT_NE(l_bBlinkCurrentlyOff, before);
            sheet.Press(IDCANCEL);
        });
        w.Press(IDC_DEFAULTS_CONFIGURE_VISUAL);
        w.Press(IDCANCEL);
    });
    session.ConfigureDefaultAppearances(nullptr, nullptr, &system);
    qrt::SetClock(previous);
    l_bBlinkCurrentlyOff = 0;
}

TEST_F(DefaultAppearances, CancelKeepsTheDocumentsDefaults) {
    qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [](ModalWindow& w) {
        w.SetCheck(IDC_DEFAULTS_OVERRIDE, 1);
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Default Appearance"), [](ModalWindow& sheet) {
            sheet.SelectText(IDC_CE_BORDER_STYLE, "Dashed");
            sheet.Press(IDOK);
        });
        w.Press(IDC_DEFAULTS_CONFIGURE_EDIT);
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(session.ConfigureDefaultAppearances(nullptr, nullptr, &system));
    EXPECT_FALSE(session.GetOverrideDefaultAppearance());
    EXPECT_EQ(session.GetDefaultAppearance(1)->BorderStyle, BORDER_WINDOWS_EDIT_FIELD);
}

TEST_F(DefaultAppearances, TheSystemWideDocumentEditsItsOwn) {
    for (CParseDetails* document : {&system, &session}) {
        const CParseDetails* reference = document == &system ? &session : nullptr;
        qrt::ui::ExpectDialog(IDD_DEFAULT_APPEARANCE, [](ModalWindow& w) {
            EXPECT_FALSE(w.IsVisible(IDC_DEFAULTS_OVERRIDE));
            EXPECT_EQ(w.GetText(IDC_DEFAULTS_GROUP), "System wide default appearances");
            EXPECT_TRUE(w.IsEnabled(IDC_DEFAULTS_CONFIGURE_RUN));
            w.Press(IDOK);
        });
        EXPECT_TRUE(document->ConfigureDefaultAppearances(nullptr, nullptr, reference));
    }
}

} // namespace
