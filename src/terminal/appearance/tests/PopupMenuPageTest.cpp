// The Popup Menu page: built-in entries keep their places, the user's entries follow them, submenus
// hide and show with their entries, the entry limit, and what OK hands to the session's popup data.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "OptionsTestSupport.h"
#include "terminal/appearance/CContextConfigurePage.h"
#include "terminal/options/CApplicationOptionsSheet.h"

namespace qrt::term::appearance {
namespace {

using options::testing::KeepPicture;
using options::testing::OptionsTest;
using Page = CContextConfigurePage;

class PopupMenuPageTest : public OptionsTest {
protected:
    // The last top-level item, and the first one that opens a submenu with entries.
    static HTREEITEM LastTopLevel(CTreeCtrl& tree) {
        HTREEITEM item = tree.GetRootItem();
        while (HTREEITEM next = tree.GetNextSiblingItem(item))
            item = next;
        return item;
    }
    static HTREEITEM FirstSubmenu(CTreeCtrl& tree) {
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item))
            if (tree.GetChildItem(item))
                return item;
        return nullptr;
    }
    static int Image(CTreeCtrl& tree, HTREEITEM item) {
        int image = -1, selected = -1;
        tree.GetItemImage(item, image, selected);
        return image;
    }
};

TEST_F(PopupMenuPageTest, UserEntriesFollowTheBuiltInOnesAndReachThePopupDataOnOk) {
    CMenuCustomData& popup = m_document.GetPopupMenu();
    popup.SetIfFileEmbedded(FALSE);
    popup.SetFileName("");
    const std::size_t builtIn = popup.GetStaticEntries().size();
    ASSERT_GT(builtIn, 2u);
    Page page(&popup);
    CHelpPropertySheet sheet("Application Properties", nullptr, 0);
    sheet.AddPage(&page);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& w) {
        CTreeCtrl& tree = page.Tree();
        EXPECT_EQ(tree.GetCount(), builtIn);
        // The labels read as the menu shows them, without the mnemonic marks.
        std::vector<CString> labels;
        for (HTREEITEM item = tree.GetRootItem(); item; item = tree.GetNextSiblingItem(item)) {
            labels.push_back(tree.GetItemText(item));
            for (HTREEITEM child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child))
                labels.push_back(tree.GetItemText(child));
        }
        for (const char* wanted : {"Copy", "Quick Copy & Paste", "Send..."})
            EXPECT_NE(std::find(labels.begin(), labels.end(), CString(wanted)), labels.end()) << wanted;
        for (const CString& label : labels)
            EXPECT_TRUE(label.find('&') == CString::npos || label.find(" & ") != CString::npos) << label;
        // A built-in entry followed by another built-in one: nothing to remove, move or add there.
        tree.SelectItem(tree.GetRootItem());
        for (int id : {Page::IDC_REMOVE, Page::IDC_UP, Page::IDC_DOWN, Page::IDC_CONFIGURE, Page::IDC_ADD,
                       Page::IDC_ADD_SEPARATOR})
            EXPECT_FALSE(w.IsEnabled(id)) << id;
        // After the last one, separators can be added; the second moves above the first but never
        // above a built-in entry.
        tree.SelectItem(LastTopLevel(tree));
        ASSERT_TRUE(w.Press(Page::IDC_ADD_SEPARATOR));
        EXPECT_FALSE(w.IsEnabled(Page::IDC_UP));
        EXPECT_FALSE(w.IsEnabled(Page::IDC_DOWN));
        EXPECT_TRUE(w.IsEnabled(Page::IDC_REMOVE));
        ASSERT_TRUE(w.Press(Page::IDC_ADD_SEPARATOR));
        EXPECT_TRUE(w.IsEnabled(Page::IDC_UP));
        ASSERT_TRUE(w.Press(Page::IDC_UP));
        EXPECT_FALSE(w.IsEnabled(Page::IDC_UP));
        // Without the entry type question "Add..." is not offered.
        EXPECT_FALSE(w.IsEnabled(Page::IDC_ADD));

        // Hiding a submenu hides its entries; showing one entry shows the submenu again.
        HTREEITEM submenu = FirstSubmenu(tree);
        ASSERT_NE(submenu, nullptr);
        HTREEITEM child = tree.GetChildItem(submenu);
        page.ToggleShown(submenu);
        EXPECT_EQ(Image(tree, submenu), 1);
        EXPECT_EQ(Image(tree, child), 1);
        page.ToggleShown(child);
        EXPECT_EQ(Image(tree, child), 0);
        EXPECT_EQ(Image(tree, submenu), 0);
        page.ToggleShown(child);
        EXPECT_EQ(Image(tree, submenu), 1);
        KeepPicture(w, "popup-menu-page");
        w.Press(IDOK);
    });
    ASSERT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(popup.GetStaticEntries().size(), builtIn);
    ASSERT_EQ(popup.GetUserEntries().size(), 2u);
    EXPECT_TRUE(popup.GetUserEntries()[0]->IsKindOf(RUNTIME_CLASS(CceMenuSeparator)));
    EXPECT_STREQ(popup.GetFileName(), "Untitled.zzp");
    int hidden = 0;
    for (const auto& entry : popup.GetStaticEntries())
        hidden += entry->IsDisplayed() ? 0 : 1;
    EXPECT_GE(hidden, 1);
}

TEST_F(PopupMenuPageTest, AFullMenuTakesNoFurtherEntryAndCancelKeepsTheData) {
    CMenuCustomData& popup = m_document.GetPopupMenu();
    popup.SetEntryLimit(1);
    const std::size_t before = popup.GetUserEntries().size();
    Page page(&popup);
    CHelpPropertySheet sheet("Application Properties", nullptr, 0);
    sheet.AddPage(&page);
    CString shown;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& w) {
        CTreeCtrl& tree = page.Tree();
        tree.SelectItem(LastTopLevel(tree));
        ASSERT_TRUE(w.Press(Page::IDC_ADD_SEPARATOR));
        const UINT count = tree.GetCount();
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ASSERT_TRUE(w.Press(Page::IDC_ADD_SEPARATOR));
        EXPECT_EQ(tree.GetCount(), count);
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    EXPECT_EQ(shown, "The maximum of 1 items has already been reached.");
    EXPECT_EQ(popup.GetUserEntries().size(), before);
}

TEST_F(PopupMenuPageTest, TheApplicationSheetShowsThePage) {
    InstallApplicationPages();
    InstallApplicationPages(); // once only
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](qrt::ui::ModalWindow& w) {
        // The toolbar page follows the popup menu page.
        ASSERT_EQ(w.PageCount(), 5);
        EXPECT_EQ(w.PageCaption(3), "Popup Menu");
        EXPECT_EQ(w.PageCaption(4), "Configurable Toolbar");
        w.Press(IDCANCEL);
    });
    EXPECT_FALSE(options::OnConfigureApplication(&m_document, nullptr, 0));
}

} // namespace
} // namespace qrt::term::appearance
