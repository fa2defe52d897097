// Text of rows, rectangles and selections, and the colours and appearances of a page.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTestSupport.h"
#include "IThinClientFake.h"
#include "platform/CException.h"
#include "platform/GlobalMemory.h"
#include "platform/SystemColors.h"

using qrt::test::Terminal;

namespace {

void Put(CGenTePage* page, int row, int column, const char* text) {
    for (int i = 0; text[i] != 0; ++i)
        page->SetCharacterValues(row, column + i, static_cast<WCHAR>(text[i]));
}

std::u16string Unicode(HGLOBAL block) {
    auto* text = static_cast<const char16_t*>(GlobalLock(block));
    std::u16string result(text);
    GlobalUnlock(block);
    return result;
}

std::string Ansi(HGLOBAL block) {
    auto* text = static_cast<const char*>(GlobalLock(block));
    std::string result(text);
    GlobalUnlock(block);
    return result;
}

} // namespace

TEST(PageText, SelectionsInStreamAndBlockForm) {
    Terminal t;
    CGenTePage* page = t.Page();
    Put(page, 2, 0, "abcdefghijklmnop");
    Put(page, 3, 0, "ABCDEFGHIJKLMNOP");
    const RECT cells{5, 2, 10, 4}; // columns 5 .. 9 of rows 2 .. 3

    struct Case {
        int block;
        int trim;
        std::u16string text;
    } cases[] = {
        {0, 1, u"fghijklmnop\r\nABCDEFGHIJ"},
        {0, 0, u"fghijklmnop" + std::u16string(64, u' ') + u"\r\nABCDEFGHIJ"},
        {1, 1, u"fghij\r\nFGHIJ"},
    };
    for (const Case& c : cases) {
        HGLOBAL unicode = nullptr;
        HGLOBAL ansi = nullptr;
        ASSERT_EQ(page->GetText(&unicode, &ansi, cells, c.block, 1, c.trim), 1);
        EXPECT_EQ(Unicode(unicode), c.text) << c.block << c.trim;
        EXPECT_EQ(Ansi(ansi), std::string(c.text.begin(), c.text.end()));
        GlobalFree(unicode);
        GlobalFree(ansi);
    }

    // A line range whose last row ends left of its first column (a selection made backwards) is text;
    // on one row it is none. A block so is no range.
    const struct {
        RECT cells;
        std::u16string text;
    } backwards[] = {
        {RECT{5, 2, 3, 4}, u"fghijklmnop\r\nABC"},
        {RECT{5, 2, 0, 4}, u"fghijklmnop\r\n"},
        {RECT{5, 2, 3, 3}, u""},
    };
    for (const auto& c : backwards) {
        HGLOBAL unicode = nullptr;
        ASSERT_EQ(page->GetText(&unicode, nullptr, c.cells, 0, 1, 1), 1);
        EXPECT_EQ(Unicode(unicode), c.text);
        GlobalFree(unicode);
    }
    HGLOBAL unicode = nullptr;
    EXPECT_THROW(page->GetText(&unicode, nullptr, RECT{5, 2, 3, 4}, 1, 1, 0), CException);
    EXPECT_EQ(page->GetText(&unicode, nullptr, RECT{0, 0, 0, 0}, 0, 1, 0), 0);
    EXPECT_EQ(page->GetText(nullptr, nullptr, cells, 0, 1, 0), 0);
    ASSERT_EQ(page->GetText(&unicode, nullptr, RECT{1, 3, 2, 4}, 1, 1, 0), 1);
    EXPECT_EQ(Unicode(unicode), u"B");
    GlobalFree(unicode);

    // Only the ANSI form: the text still comes, as UTF-8.
    page->SetCharacterValues(5, 0, u'\u00e9');
    HGLOBAL ansi = nullptr;
    ASSERT_EQ(page->GetText(nullptr, &ansi, RECT{0, 5, 1, 6}, 1, 1, 0), 1);
    EXPECT_EQ(Ansi(ansi), "\xC3\xA9");
    GlobalFree(ansi);
}

TEST(PageText, DoubleWidthLinesYieldOneElementPerCharacter) {
    Terminal t;
    CGenTePage* page = t.Page();
    Put(page, 1, 0, "AABB");
    page->GetCurrentLineInfo(1)->m_nLineType = TE_LINE_DOUBLE_WIDTH;
    WCHAR out[8] = {};
    EXPECT_EQ(page->GetLineChars(1, 0, 3, out, 1), 2);
    EXPECT_EQ(std::u16string(out, 2), u"AB");
    BYTE bytes[8] = {};
    EXPECT_EQ(page->GetLineBytes(1, 0, 3, bytes, 1), 2);
    EXPECT_EQ(bytes[0], 'A');
    EXPECT_EQ(page->GetLineChars(1, 3, 2, out, 1), 0);
}

TEST(PageText, RectanglesSeparateRowsWithCrLfAndNul) {
    Terminal t;
    CGenTePage* page = t.Page();
    Put(page, 0, 0, "first");
    Put(page, 1, 0, "second");
    std::vector<WCHAR> out(200, 0x7777);
    EXPECT_EQ(page->GetRectChars(0, 2, 0, 79, out.data(), 1), 164);
    EXPECT_EQ(std::u16string(out.data(), 5), u"first");
    EXPECT_EQ(out[80], u'\r');
    EXPECT_EQ(out[81], u'\n');
    EXPECT_EQ(out[82], 0);
    EXPECT_EQ(std::u16string(out.data() + 83, 6), u"second");
    EXPECT_EQ(out[165], 0);

    std::vector<BYTE> bytes(40, 0x77);
    EXPECT_EQ(page->GetRectBytes(0, 2, 0, 4, bytes.data()), 10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()), 12), std::string("first\0secon\0", 12));
}

TEST(PageColours, AttributeMappingsAndCurrentColours) {
    Terminal t;
    CGenTePage* page = t.Page();
    EXPECT_EQ(page->GetAttributeMapping(0x800 | 0x1), nullptr);
    EXPECT_EQ(page->GetAttributeMapping(0x40), t.data->GetAttributeMap(0)); // no entry keyed 0x40
    EXPECT_EQ(page->GetAttributeMapping(0x11 | 0x80)->AttributeKey, 0x11);

    // A default-only entry gives way to a changed entry keyed by the default foreground colour.
    CAttributeMap* byForeground = t.data->GetAttributeMap(47); // key 0x1004016
    ASSERT_EQ(static_cast<DWORD>(byForeground->AttributeKey), 0x1004016u);
    byForeground->ForegroundStyle = 2;
    EXPECT_EQ(page->GetAttributeMapping(0), byForeground);
    byForeground->SetToDefault();
    CAttributeMap* byBackground = t.data->GetAttributeMap(56); // key 0x1008001
    byBackground->BackgroundStyle = 2;
    EXPECT_EQ(page->GetAttributeMapping(0), byBackground);
    byBackground->SetToDefault();

    page->SetCurrentAttribute(TE_ATTR_REVERSED | TE_ATTR_ERASABLE);
    page->SetCurColoursAndAttribs();
    EXPECT_EQ(page->m_dwCurrentFore, page->m_dwDefaultFore);
    EXPECT_EQ(page->m_dwCurrentBack, page->m_dwDefaultBack);
    page->m_dwReverseFore = 0x0000FF;
    page->SetCurColoursAndAttribs();
    EXPECT_EQ(page->m_dwCurrentBack, 0x0000FFu);
    EXPECT_EQ(page->m_dwCurrentFore, page->m_dwDefaultFore);
}

TEST(PageColours, StoredColoursOfAPaintedRun) {
    Terminal t;
    CGenTePage* page = t.Page();
    CAttributeMap appearance;
    DWORD palette[16] = {};
    palette[1] = RGB(0, 0, 200);
    CGenTePage::PaintRun run;
    run.appearance = &appearance;
    run.background = TE_COLOUR_PALETTE | 1;
    run.palette = palette;
    run.paletteSize = 16;

    struct Case {
        DWORD index;
        bool bold;
        bool dim;
        DWORD drawn;
    } cases[] = {{4, true, false, 5}, {5, true, false, 5}, {3, false, true, 3}, {5, false, true, 4}};
    for (const Case& c : cases) {
        run.foreground = TE_COLOUR_PALETTE | c.index;
        run.bold = c.bold;
        run.dim = c.dim;
        page->UpdateStoredColorsWithAttributeMappingRules(run);
        EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourFore], TE_COLOUR_PALETTE | c.drawn)
            << c.index;
    }
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourBackHighlight], RGB(128, 128, 255));
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourBackShadow], RGB(0, 0, 100));

    // A custom colour wins until the host changes colours, unless it is permanent.
    appearance.ForegroundStyle = 2;
    appearance.ForegroundColour = RGB(1, 2, 3);
    appearance.ForegroundPermanent = 0;
    run.bold = run.dim = false;
    page->UpdateStoredColorsWithAttributeMappingRules(run);
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourFore], RGB(1, 2, 3));
    t.data->m_bForegroundChanged = 1;
    page->UpdateStoredColorsWithAttributeMappingRules(run);
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourFore], run.foreground);

    // Button-style backgrounds are coded system colours while a thin client is attached.
    appearance.BackgroundStyle = 1;
    page->UpdateStoredColorsWithAttributeMappingRules(run);
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourBack], GetSysColor(COLOR_BTNFACE));
    qrt::test::FakeThinClient client;
    t.data->m_pThinClient = &client;
    page->UpdateStoredColorsWithAttributeMappingRules(run);
    EXPECT_EQ(page->m_dwAppearanceColours[CGenTePage::ColourBack], 0x80000000u | 15);
    t.data->m_pThinClient = nullptr;
}
