// The component configuration files dialog: a derived dialog fills the tree; selecting a component
// tells the derived dialog which; Close gives IDOK only after a change.
#include <cstdlib>
#include <vector>

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "platform/ui/Automation.h"
#include "utils/CdlgFileComponents.h"

namespace {

using qrt::ui::ModalWindow;

// As the terminal derives it: one item per component, Save marks a change.
class SessionComponents : public CdlgFileComponents {
public:
    std::vector<UINT> enabled;

    // What a click on the n-th component does.
    void SelectComponent(int n) {
        HTREEITEM item = m_treeComponents.GetRootItem();
        for (int i = 0; i < n && item; ++i)
            item = m_treeComponents.GetNextSiblingItem(item);
        m_treeComponents.SelectItem(item);
    }
    UINT Count() const { return m_treeComponents.GetCount(); }

protected:
    BOOL OnInitDialog() override {
        CdlgFileComponents::OnInitDialog();
        for (UINT i = 0; i < m_nComponents; ++i) {
            HTREEITEM item =
                m_treeComponents.InsertItem(ComponentTitle(i).c_str(), GetImageIndex(i), GetImageIndex(i));
            m_treeComponents.SetItemData(item, i);
        }
        return TRUE;
    }
    void EnableOptions(UINT component) override { enabled.push_back(component); }
    int GetImageIndex(UINT component) override { return static_cast<int>(component % 3); }
    void OnSave() override { m_bChanged = 1; }
};

// Strings of the resource library used as component names.
constexpr UINT kNames[] = {22291, 22292, 22294};

} // namespace

class FileComponents : public UtilsUiTest {};

TEST_F(FileComponents, SelectionReachesTheDerivedDialogAndCloseSaysWhetherAnythingChanged) {
    str_Component table[] = {
        {kNames[0], nullptr, nullptr}, {kNames[1], "copy.zzk", nullptr}, {kNames[2], nullptr, nullptr}};
    SessionComponents unchanged;
    unchanged.m_strMainFile = "/home/u/s1.zzt";
    unchanged.ComponentInfo(table, 3);
    EXPECT_EQ(unchanged.ComponentTitle(1), "&Paste - copy.zzk");
    qrt::ui::ExpectDialog(CdlgFileComponents::IDD, [&unchanged](ModalWindow& w) {
        if (const char* folder = std::getenv("QRT_DIALOG_PICTURES")) {
            EXPECT_TRUE(w.SaveImage(CString(folder) + "/file-components.png"));
        }
        EXPECT_EQ(w.GetText(CdlgFileComponents::IDC_MAIN_FILE), "/home/u/s1.zzt");
        EXPECT_EQ(unchanged.Count(), 3u);
        unchanged.SelectComponent(2);
        w.Press(IDOK);
    });
    EXPECT_EQ(unchanged.DoModal(), IDCANCEL);
    ASSERT_FALSE(unchanged.enabled.empty());
    EXPECT_EQ(unchanged.enabled.back(), 2u);
    EXPECT_EQ(unchanged.m_nSelected, 2u);

    SessionComponents changed;
    changed.ComponentInfo(table, 3);
    qrt::ui::ExpectDialog(CdlgFileComponents::IDD, [](ModalWindow& w) {
        w.Press(CdlgFileComponents::IDC_SAVE);
        w.Press(IDOK);
    });
    EXPECT_EQ(changed.DoModal(), IDOK);
}
