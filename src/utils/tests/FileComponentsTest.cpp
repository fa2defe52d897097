// The component files dialog's base, through a derived dialog as a program writes one: the tree it
// fills, the selection that reaches EnableOptions, and Close's answer after a change or none.
#include <gtest/gtest.h>

#include "platform/ui/CWinApp.h"
#include "utils/CdlgFileComponents.h"

#include "UiFixture.h"
#include "WindowPictures.h"

namespace {

using qrt::ui::ModalWindow;

class CdlgSessionComponents : public CdlgFileComponents {
public:
    std::vector<UINT> enabled;
    void EnableOptions(UINT component) override { enabled.push_back(component); }
    int GetImageIndex(UINT component) override { return component == 0 ? 0 : component == 1 ? 1 : 2; }

protected:
    BOOL OnInitDialog() override {
        CdlgFileComponents::OnInitDialog();
        for (UINT i = 0; i < m_nComponents; ++i) {
            const int image = GetImageIndex(i);
            HTREEITEM item = m_treeComponents.InsertItem(ComponentTitle(i).c_str(), image, image);
            m_treeComponents.SetItemData(item, i);
        }
        return TRUE;
    }
    void OnOpenComponent() override { m_bChanged = TRUE; }
};

class FileComponents : public UtilsUiTest {
protected:
    CWinApp app{"Components"};
    // Titles from the resource library's strings.
    str_Component table[3] = {
        {22288, nullptr, nullptr}, {20153, "login.zzs", nullptr}, {20124, nullptr, nullptr}};
};

TEST_F(FileComponents, SelectingAComponentEnablesItsOptions) {
    CdlgSessionComponents dialog;
    dialog.ComponentInfo(table, 3);
    dialog.m_strMainFile = "/home/u/host.zzt";
    qrt::ui::ExpectDialog(22122, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Component Configuration Files");
        EXPECT_EQ(w.GetText(22314), "/home/u/host.zzt");
        auto* tree = static_cast<CTreeCtrl*>(CWnd::FromHandle(w.Item(22130)));
        ASSERT_EQ(tree->GetCount(), 3u);
        HTREEITEM second = tree->GetNextSiblingItem(tree->GetRootItem());
        EXPECT_EQ(tree->GetItemText(second), "Play Script - login.zzs");
        int image = -1, selected = -1;
        tree->GetItemImage(second, image, selected);
        EXPECT_EQ(image, 1);
        tree->SelectItem(second);
        EXPECT_TRUE(w.SaveImage(WindowPicture("file-components")));
        w.Press(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << "closed without a change";
    ASSERT_FALSE(dialog.enabled.empty());
    EXPECT_EQ(dialog.enabled.back(), 1u);

    qrt::ui::ExpectDialog(22122, [](ModalWindow& w) {
        w.Press(22316);
        w.Press(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK) << "closed after a change";
}

} // namespace
