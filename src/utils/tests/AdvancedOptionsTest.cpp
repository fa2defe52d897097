// The advanced options tree on a page: building from strings, toggling by clicks and Space, values both
// ways, help identifiers of nodes, and dropping the records.
#include <gtest/gtest.h>

#include "platform/ui/Automation.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/KeyCodes.h"
#include "utils/CAdvancedOptions.h"
#include "utils/tests/UiPartsResources.h"

namespace {

class CAdvancedPage : public CDialog {
public:
    CAdvancedPage() : CDialog(IDD_ADVANCED_PAGE) {}
    CTreeCtrl m_tree;
    CAdvancedOptionsEngine m_engine;
    DWORD m_wrap = 5; // any nonzero value is on
    DWORD m_numbered = 0;
    DWORD m_third = 9;

    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        m_tree.SubclassDlgItem(IDC_ADVANCED_TREE, this);
        m_engine.Initialize(&m_tree);
        m_tree.DeleteAllItems();
        m_engine.AddAdvancedSection(IDS_SECTION, CAdvancedOptionsEngine::imageGears2);
        m_engine.AddAdvancedOption(&m_wrap, IDS_WRAP);
        m_engine.AddAdvancedOption(&m_numbered, IDS_NUMBERED, 7);
        m_engine.AddAdvancedOption(&m_third, IDS_THIRD);
        m_engine.AddingFinished();
        return TRUE;
    }
    void OnClickTree(NMHDR* header, LRESULT* result) { m_engine.OnClickAdvancedOptionsTree(header, result); }
    void OnKeyDownTree(NMHDR* header, LRESULT* result) {
        m_engine.OnKeyDownAdvancedOptionsTree(header, result);
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CAdvancedPage, CDialog)
ON_NOTIFY(NM_CLICK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(NM_DBLCLK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(TVN_KEYDOWN, IDC_ADVANCED_TREE, OnKeyDownTree)
END_MESSAGE_MAP()

class AdvancedOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(page.Create(IDD_ADVANCED_PAGE));
        page.ShowWindow(SW_SHOW);
        section = page.m_tree.GetRootItem();
        wrap = page.m_tree.GetChildItem(section);
        numbered = page.m_tree.GetNextSiblingItem(wrap);
        third = page.m_tree.GetNextSiblingItem(numbered);
    }
    void TearDown() override {
        page.m_engine.DeleteAllChildren(page.m_tree.GetRootItem());
        page.DestroyWindow();
    }
    // A user's click in the middle of a node's text (the pointer moves there first).
    void ClickOn(HTREEITEM item) {
        RECT rect;
        ASSERT_TRUE(page.m_tree.GetItemRect(item, &rect, TRUE));
        qrt::ui::ModalWindow window(qrt::ui::ModalKind::Dialog, page.m_hWnd);
        window.Click(IDC_ADVANCED_TREE, POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }
    void PointAt(HTREEITEM item) {
        RECT rect;
        ASSERT_TRUE(page.m_tree.GetItemRect(item, &rect, TRUE));
        POINT middle{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ::ClientToScreen(page.m_tree.m_hWnd, &middle);
        ::SetCursorPos(middle.x, middle.y);
    }
    int ImageOf(HTREEITEM item) {
        int image = -1, selected = -1;
        page.m_tree.GetItemImage(item, image, selected);
        EXPECT_EQ(image, selected);
        return image;
    }
    CAdvancedPage page;
    HTREEITEM section = nullptr, wrap = nullptr, numbered = nullptr, third = nullptr;
};

TEST_F(AdvancedOptionsTest, NodesComeFromTheStringsWithTheirPictures) {
    EXPECT_EQ(page.m_engine.GetImageList().GetImageCount(), 7)
        << "the seven pictures of the resource library";
    EXPECT_TRUE(page.m_engine.IsAddingFinished());
    EXPECT_EQ(page.m_tree.GetItemText(section), "Compatibility");
    EXPECT_EQ(page.m_tree.GetItemText(numbered), "Switch number 7");
    EXPECT_EQ(ImageOf(section), CAdvancedOptionsEngine::imageGears2);
    EXPECT_EQ(ImageOf(wrap), CAdvancedOptionsEngine::imageTicked) << "5 counts as on";
    EXPECT_EQ(ImageOf(numbered), CAdvancedOptionsEngine::imageEmpty);
    EXPECT_TRUE(page.m_tree.GetItemState(section, TVIS_EXPANDED) & TVIS_EXPANDED);
    auto* record = reinterpret_cast<CAdvancedOptions*>(page.m_tree.GetItemData(numbered));
    EXPECT_EQ(record->m_nKind, CAdvancedOptions::kindSwitch);
    EXPECT_EQ(record->m_nStringId, static_cast<DWORD>(IDS_NUMBERED));
}

TEST_F(AdvancedOptionsTest, ClicksAndSpaceToggleSwitchesOnlyAndValuesGoBackToTheVariables) {
    ClickOn(wrap);
    EXPECT_EQ(ImageOf(wrap), CAdvancedOptionsEngine::imageEmpty);
    ClickOn(wrap);
    EXPECT_EQ(ImageOf(wrap), CAdvancedOptionsEngine::imageTicked) << "two clicks leave it as it was";
    ClickOn(numbered);
    ClickOn(section);
    EXPECT_EQ(ImageOf(section), CAdvancedOptionsEngine::imageGears2) << "a section is no switch";
    page.m_engine.UpdateValuesFromTree(page.m_tree.GetRootItem());
    EXPECT_EQ(page.m_wrap, 1u) << "toggled twice from 5";
    EXPECT_EQ(page.m_numbered, 1u);
    EXPECT_EQ(page.m_third, 9u) << "an untouched switch keeps the variable's own value";

    page.m_numbered = 0;
    page.m_engine.UpdateTreeFromValues(page.m_tree.GetRootItem());
    EXPECT_EQ(ImageOf(numbered), CAdvancedOptionsEngine::imageEmpty);

    // Space does what a click does, on the selected node; other keys do nothing.
    struct Key {
        HTREEITEM item;
        UINT key;
        int image;
    } keys[] = {{numbered, VK_SPACE, CAdvancedOptionsEngine::imageTicked},
                {numbered, VK_RETURN, CAdvancedOptionsEngine::imageTicked},
                {numbered, VK_SPACE, CAdvancedOptionsEngine::imageEmpty},
                {section, VK_SPACE, CAdvancedOptionsEngine::imageGears2}};
    for (const Key& k : keys) {
        page.m_tree.SelectItem(k.item);
        page.m_tree.SendMessage(WM_KEYDOWN, k.key, 0);
        EXPECT_EQ(ImageOf(k.item), k.image) << k.key;
    }
}

TEST_F(AdvancedOptionsTest, HelpOnANodeGivesItsIdentifier) {
    struct Case {
        HTREEITEM* node;
        int expected;
    };
    const Case cases[] = {{&section, 22511}, {&numbered, IDS_NUMBERED}, {&wrap, IDS_WRAP}};
    for (const Case& c : cases) {
        PointAt(*c.node);
        HELPINFO info;
        info.iCtrlId = IDC_ADVANCED_TREE;
        EXPECT_EQ(page.m_engine.OnHelp(0, &info), 0);
        EXPECT_EQ(info.iCtrlId, c.expected);
        ASSERT_NE(info.hItemHandle, nullptr);
        EXPECT_EQ(::GetDlgCtrlID(static_cast<HWND>(info.hItemHandle)), c.expected);
        EXPECT_EQ(::GetWindowTextString(static_cast<HWND>(info.hItemHandle)), "ContextHelpWindow");
    }
    // Nowhere near a node: the record stays as it was.
    ::SetCursorPos(-300, -300);
    HELPINFO info;
    info.iCtrlId = 77;
    page.m_engine.OnHelp(0, &info);
    EXPECT_EQ(info.iCtrlId, 77);
}

TEST_F(AdvancedOptionsTest, DeletingRecordsLeavesTheItems) {
    UINT before = page.m_tree.GetCount();
    page.m_engine.DeleteAllChildren(page.m_tree.GetRootItem());
    EXPECT_EQ(page.m_tree.GetCount(), before);
    for (HTREEITEM item : {section, wrap, numbered, third})
        EXPECT_EQ(page.m_tree.GetItemData(item), 0u);
    // Walks after that skip the items without records.
    page.m_engine.UpdateValuesFromTree(page.m_tree.GetRootItem());
    EXPECT_EQ(page.m_wrap, 5u);
}

} // namespace
