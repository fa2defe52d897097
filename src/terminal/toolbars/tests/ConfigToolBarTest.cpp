// The configurable toolbar's layout: one row at load, rows within a width, the floating bar's drags that
// move one entry at a time, and a load that stops at an entry whose icon library is missing.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/Automation.h"
#include "terminal/toolbars/CConfigToolBar.h"
#include "utils/CMenuCustomData.h"

namespace {

constexpr int W = 23, H = 22, X = 6, Y = 4;

// 'B' a button, 'S' a separator, 'L' a button whose icon library is missing.
CMenuCustomData MakeToolbar(const std::string& pattern) {
    CMenuCustomData data;
    data.SetKind(CMenuCustomData::kindToolbar);
    data.SetBaseCommandID(34050);
    for (char c : pattern) {
        std::unique_ptr<CceBase> entry;
        if (c == 'S') {
            entry = std::make_unique<CceMenuSeparator>();
        } else {
            entry = std::make_unique<CceActionAs>();
            entry->SetResourceID(c == 'L' ? 201 : 0);
            entry->SetResourceModuleName(c == 'L' ? "QRTNOSUCHICONS.DLL" : "QRTICON.DLL");
        }
        data.GetUserEntries().push_back(std::move(entry));
    }
    return data;
}

class ConfigToolBarTest : public ::testing::Test {
protected:
    void Load(const std::string& pattern) {
        m_bar.SetMetrics(CConfigToolBar::Metrics{W, H, X, Y});
        m_bar.SetFloatingOverride(0);
        const CMenuCustomData data = MakeToolbar(pattern);
        m_bar.LoadButtons(&data);
    }
    // The current rectangles of the buttons (separators left out).
    std::vector<RECT> Buttons() const {
        std::vector<RECT> rects;
        for (const auto& d : m_bar.GetLayoutRecords())
            if (!d->IsSeparator())
                rects.push_back(d->GetCurrentRect());
        return rects;
    }
    CConfigToolBar m_bar;
};

TEST_F(ConfigToolBarTest, LoadLaysTheEntriesOutInOneRow) {
    struct Case {
        std::string pattern;
        std::vector<int> lefts;
        int naturalWidth;
    };
    const Case cases[] = {
        {"SSS", {}, X + 3 * X + X},
        {"BB", {X, X + W}, X + 2 * W + X},
        {"BSB", {X, X + W + X}, X + 2 * W + X + X},
        {"SB", {X + X}, X + X + W + X},
    };
    for (const Case& c : cases) {
        Load(c.pattern);
        std::vector<int> lefts;
        for (const RECT& r : Buttons()) {
            lefts.push_back(r.left);
            EXPECT_EQ(r.top, Y) << c.pattern;
            EXPECT_EQ(r.right - r.left, W) << c.pattern;
        }
        EXPECT_EQ(lefts, c.lefts) << c.pattern;
        EXPECT_EQ(m_bar.GetNaturalSize().cx, c.naturalWidth) << c.pattern;
        EXPECT_EQ(m_bar.GetNaturalSize().cy, Y + H + Y) << c.pattern;
    }
}

TEST_F(ConfigToolBarTest, RowsBreakWithinTheWidthAndASeparatorAddsTheVerticalMargin) {
    struct Case {
        std::string pattern;
        int width;
        std::vector<POINT> places; // left and top of each button
        int rows;
    };
    const Case cases[] = {
        // The second button does not fit: it starts the second row at the left margin.
        {"BB", X + W + 1, {{X, Y}, {X, Y + H}}, 1},
        // After a separator the second row lies one margin lower, and the separator's gap is dropped.
        {"BSB", X + W + 1, {{X, Y}, {X, Y + H + Y}}, 1},
        // Below one column's width every button gets a row of its own.
        {"BBB", 1, {{X, Y}, {X, Y + H}, {X, Y + 2 * H}}, 2},
        // Wide enough: one row.
        {"BSB", 200, {{X, Y}, {X + W + X, Y}}, 0},
    };
    for (const Case& c : cases) {
        Load(c.pattern);
        int width = c.width, height = 0;
        ASSERT_TRUE(m_bar.LayoutButtons(width, height));
        std::vector<RECT> rects = Buttons();
        ASSERT_EQ(rects.size(), c.places.size()) << c.pattern;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_EQ(rects[i].left, c.places[i].x) << c.pattern << " button " << i;
            EXPECT_EQ(rects[i].top, c.places[i].y) << c.pattern << " button " << i;
        }
        EXPECT_EQ(m_bar.GetRowCount(), c.rows) << c.pattern;
        EXPECT_EQ(height, rects.back().bottom + Y) << c.pattern;
        if (c.width < W + 2 * X) {
            EXPECT_EQ(width, W + 2 * X) << c.pattern;
        }
        if (c.rows == 0) {
            EXPECT_EQ(width, rects.back().right + X) << c.pattern;
        }
    }
}

TEST_F(ConfigToolBarTest, FloatingDragsMoveOneEntryAtATime) {
    Load("BBBB");
    m_bar.SetFloatingOverride(1);
    m_bar.SetRecalcLayout();
    const SIZE natural = m_bar.GetNaturalSize();
    SIZE size = m_bar.CalcDynamicLayout(natural.cx, LM_HORZ);
    ASSERT_EQ(size.cx, natural.cx);
    auto rowOf = [&](int i) { return m_bar.GetLayoutRecords()[static_cast<std::size_t>(i)]->GetRow(); };

    // Less than a button narrower: nothing moves.
    size = m_bar.CalcDynamicLayout(size.cx - W + 1, LM_HORZ);
    EXPECT_EQ(size.cx, natural.cx);
    EXPECT_EQ(m_bar.GetRowCount(), 0);

    // A button narrower: the last entry goes to a second row, then the one before it.
    size = m_bar.CalcDynamicLayout(size.cx - W, LM_HORZ);
    EXPECT_EQ(m_bar.GetRowCount(), 1);
    EXPECT_EQ(rowOf(3), 1);
    EXPECT_EQ(rowOf(2), 0);
    size = m_bar.CalcDynamicLayout(size.cx - W, LM_HORZ);
    EXPECT_EQ(rowOf(2), 1);
    EXPECT_EQ(rowOf(1), 0);

    // Wider: the first entry in home order that does not fit comes back to the first row.
    size = m_bar.CalcDynamicLayout(size.cx + W, LM_HORZ);
    EXPECT_EQ(rowOf(2), 0);
    EXPECT_EQ(rowOf(3), 1);
}

TEST_F(ConfigToolBarTest, DockedBarsTakeOneRowOrOneColumn) {
    Load("BSBB");
    SIZE size = m_bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK);
    EXPECT_EQ(size.cx, m_bar.GetNaturalSize().cx);
    EXPECT_EQ(m_bar.GetRowCount(), 0);
    size = m_bar.CalcDynamicLayout(-1, LM_VERTDOCK);
    EXPECT_EQ(size.cx, W + 2 * X);
    EXPECT_EQ(m_bar.GetRowCount(), 2);
    size = m_bar.CalcDynamicLayout(-1, LM_HORZ | LM_HORZDOCK | LM_STRETCH);
    EXPECT_EQ(size.cx, 32767);
}

TEST_F(ConfigToolBarTest, AMissingIconLibraryEndsTheLoadAtItsEntry) {
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    Load("BLB");
    EXPECT_EQ(shown, "Failed to load icon DLL.  Only 32 Bit DLL's are supported.");
    EXPECT_EQ(m_bar.GetButtonCount(), 1);
    EXPECT_EQ(m_bar.GetLayoutRecords().size(), 1u);
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    qrt::ui::ResetAutomation();
}

TEST_F(ConfigToolBarTest, EntriesBeyondTheToolbarsCommandRangeGetNoButton) {
    Load(std::string(1002, 'B'));
    EXPECT_EQ(m_bar.GetButtonCount(), 1000);
}

TEST_F(ConfigToolBarTest, TheCursorIsOverAButtonOnItsEdgesToo) {
    Load("BSB");
    const RECT second = Buttons()[1];
    EXPECT_TRUE(m_bar.IsCursorOverButton(second.left, second.top));
    EXPECT_TRUE(m_bar.IsCursorOverButton(second.right, second.bottom));
    EXPECT_FALSE(m_bar.IsCursorOverButton(second.right + 1, second.top));
    EXPECT_FALSE(m_bar.IsCursorOverButton(0, 0));
}

} // namespace
