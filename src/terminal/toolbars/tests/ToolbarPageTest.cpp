// The toolbar configuration page, the entry-kind dialog and the button dialog, driven as a user would:
// entries added, pictured, moved and removed, and the toolbar changed only on OK.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ui/Automation.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/LayoutCheck.h"
#include "support/TestSupport.h"
#include "terminal/toolbars/ButtonPictures.h"
#include "terminal/toolbars/CConfigurableToolbarPage.h"
#include "terminal/toolbars/CToolbarSelectImage.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CMenuCustomData.h"

namespace {

using namespace qrt::term::toolbars;
using qrt::ui::ModalWindow;

// IDs of the action dialog and of its title and URL fields, which the scripts use to fill in or
// read an action.
constexpr int kActionDialog = 166;
constexpr int kActionTitle = 20168;
constexpr int kActionUrl = 20165;

// The layer's automation reads list boxes and combo boxes; trees, tabs and list views are read through
// the page's own control objects.
template <class Control> Control* ControlOf(const ModalWindow& w, int id) {
    // FromHandlePermanent returns only an object already attached to the handle; the cast gives
    // null when there is none or it has another class, so callers check before use.
    return dynamic_cast<Control*>(CWnd::FromHandlePermanent(w.Item(id)));
}

// Walks the root siblings only, so child entries are not listed; a missing tree gives an empty
// vector.
std::vector<CString> TreeLabels(const ModalWindow& w) {
    std::vector<CString> labels;
    if (auto* tree = ControlOf<CTreeCtrl>(w, IDC_TOOLBAR_TREE))
        for (HTREEITEM item = tree->GetRootItem(); item; item = tree->GetNextSiblingItem(item))
            labels.push_back(tree->GetItemText(item));
    return labels;
}

// Steps index siblings from the root, stopping early at a null item, and selects the item it
// reached; a missing tree fails the test.
void SelectTreeItem(const ModalWindow& w, std::size_t index) {
    auto* tree = ControlOf<CTreeCtrl>(w, IDC_TOOLBAR_TREE);
    ASSERT_NE(tree, nullptr);
    HTREEITEM item = tree->GetRootItem();
    for (std::size_t i = 0; item && i < index; ++i)
        item = tree->GetNextSiblingItem(item);
    tree->SelectItem(item);
}

// Gives the column 0 text of every row in the custom-picture list view, or an empty vector when
// the list is missing.
std::vector<CString> CustomLabels(const ModalWindow& w) {
    std::vector<CString> labels;
    if (auto* list = ControlOf<CListCtrl>(w, IDC_BUTTON_CUSTOM_LIST))
        for (int i = 0; i < list->GetItemCount(); ++i)
            labels.push_back(list->GetItemText(i, 0));
    return labels;
}

// Builds a path in the folder named by QRT_TEST_ARTEFACTS, where the pictures of windows are
// saved.
CString Artefact(const char* name) {
    return CString(QRT_TEST_ARTEFACTS) + "/" + name;
}

// Keeps the window's picture and checks its layout: no clipped, overlapping or outlying controls.
void KeepPicture(const ModalWindow& w, const char* name) {
    EXPECT_TRUE(w.SaveImage(Artefact(name))) << name;
    for (const CString& problem : qrt::ui::CheckWindowLayout(w.Handle()))
        ADD_FAILURE() << name << ": " << problem;
}

// Each test starts from a toolbar named "Tools" holding one action, "Web", with picture 201; the
// page edits this object, and the tests read it back after the sheet closes.
class ToolbarPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_toolbar.SetKind(CMenuCustomData::kindToolbar);
        m_toolbar.SetBaseCommandID(34050);
        // No test adds enough entries to reach 1000; AFullToolbarTakesNoMoreEntries lowers the
        // limit to 1.
        m_toolbar.SetEntryLimit(1000);
        m_toolbar.SetName("Tools");
        // Ownership of the action moves into the toolbar's entry vector.
        auto web = std::make_unique<CceActionAs>();
        web->SetTitle("Web");
        web->SetURL("https://example.org/");
        web->SetResourceID(201);
        m_toolbar.GetUserEntries().push_back(std::move(web));
    }
    void TearDown() override {
        // Each failure recorded by the automation layer is reported as its own test failure before
        // the state is reset.
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }
    // Runs the page in a sheet of its own; the script sees it as the active page.
    INT_PTR RunPage(qrt::ui::ModalScript script) {
        CPropertySheet sheet("Application Properties");
        // The page works on m_toolbar itself, so tests can inspect the toolbar after the sheet and
        // page, both locals, are gone.
        CConfigurableToolbarPage page(&m_toolbar);
        sheet.AddPage(&page);
        // The script is registered before DoModal so that it runs once the sheet is shown; the
        // sheet's result is returned after the script closes it.
        qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), std::move(script));
        return sheet.DoModal();
    }
    CMenuCustomData m_toolbar;
};

// Adds an action through the kind, action and button dialogs, then adds a separator and moves it
// between the two actions; the toolbar is checked only after OK.
TEST_F(ToolbarPageTest, AnAddedActionGetsItsPictureTipAndStatusLineOnOk) {
    const INT_PTR result = RunPage([](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_TOOLBAR_TITLE), "Tools");
        EXPECT_EQ(TreeLabels(w), (std::vector<CString>{"Web"}));
        w.SetText(IDC_TOOLBAR_TITLE, "My Tools");
        // The three dialog scripts are queued before Add is pressed and run in that order as each
        // dialog opens from the one press.
        qrt::ui::ExpectDialog(IDD_POPUP_MENU_TYPE, [](ModalWindow& type) {
            EXPECT_EQ(type.Caption(), "Toolbar Type");
            EXPECT_EQ(type.ItemCount(IDC_TYPE_LIST), 3);
            EXPECT_EQ(type.ItemText(IDC_TYPE_LIST, 0), "Action As");
            EXPECT_EQ(type.Selection(IDC_TYPE_LIST), 0);
            type.Press(IDOK);
        });
        qrt::ui::ExpectDialog(kActionDialog, [](ModalWindow& action) {
            action.SetText(kActionTitle, "Search");
            action.SetText(kActionUrl, "https://example.org/?q=<P1>");
            action.Press(IDOK);
        });
        qrt::ui::ExpectDialog(IDD_TOOLBAR_BUTTON, [](ModalWindow& button) {
            ASSERT_NE(ControlOf<CTabCtrl>(button, IDC_BUTTON_TABS), nullptr);
            EXPECT_EQ(ControlOf<CTabCtrl>(button, IDC_BUTTON_TABS)->GetItemCount(), 2);
            EXPECT_TRUE(button.IsVisible(IDC_BUTTON_PICKER));
            EXPECT_FALSE(button.IsVisible(IDC_BUTTON_CUSTOM_LIST));
            EXPECT_GE(button.ItemCount(IDC_BUTTON_PICKER), 20);
            EXPECT_EQ(button.Selection(IDC_BUTTON_PICKER), 0); // picture 201, the new action's
            EXPECT_EQ(button.GetText(IDC_BUTTON_TOOLTIP), "Search");
            // Index 0 held picture 201, so choosing index 6 gives the entry resource 207 after OK.
            button.Select(IDC_BUTTON_PICKER, 6);
            button.SetText(IDC_BUTTON_STATUS, "Looks the marked text up");
            KeepPicture(button, "toolbar-button-dialog.png");
            // The raised frame follows the pointer from picture to picture and goes when it leaves.
            auto* picker = ControlOf<CImageSelectListBox>(button, IDC_BUTTON_PICKER);
            ASSERT_NE(picker, nullptr);
            // Point 5,5 lies in the first picture; a point 5 pixels below its bottom lands in the
            // next picture, whose frame starts exactly at that bottom, so the pictures sit with no
            // gap.
            picker->TrackHover(POINT{5, 5});
            ASSERT_TRUE(picker->IsHovering());
            const RECT first = picker->GetHoverRect();
            picker->TrackHover(POINT{5, first.bottom + 5});
            EXPECT_EQ(picker->GetHoverRect().top, first.bottom);
            picker->ClearHover();
            EXPECT_FALSE(picker->IsHovering());
            button.Press(IDOK);
        });
        EXPECT_TRUE(w.Press(IDC_TOOLBAR_ADD));
        EXPECT_EQ(TreeLabels(w), (std::vector<CString>{"Web", "Search"}));
        // The new entry follows the selected one and is selected: it can move up, not down.
        EXPECT_TRUE(w.IsEnabled(IDC_TOOLBAR_UP));
        EXPECT_FALSE(w.IsEnabled(IDC_TOOLBAR_DOWN));
        // The separator is added after Search, the selected entry.
        EXPECT_TRUE(w.Press(IDC_TOOLBAR_ADD_SEPARATOR));
        EXPECT_EQ(TreeLabels(w), (std::vector<CString>{"Web", "Search", "Separator"}));
        EXPECT_FALSE(w.IsEnabled(IDC_TOOLBAR_BUTTON)); // a separator has no picture of its own
        EXPECT_TRUE(w.Press(IDC_TOOLBAR_UP));          // the separator goes between the two actions
        EXPECT_EQ(TreeLabels(w), (std::vector<CString>{"Web", "Separator", "Search"}));
        KeepPicture(w, "toolbar-page.png");
        w.Press(IDOK);
    });
    ASSERT_EQ(result, IDOK);
    EXPECT_STREQ(m_toolbar.GetName(), "My Tools");
    const auto& entries = m_toolbar.GetUserEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[0]->GetTitle(), "Web");
    EXPECT_NE(dynamic_cast<CceMenuSeparator*>(entries[1].get()), nullptr);
    auto* search = dynamic_cast<CceActionAs*>(entries[2].get());
    ASSERT_NE(search, nullptr);
    EXPECT_STREQ(search->GetURL(), "https://example.org/?q=<P1>");
    EXPECT_STREQ(search->GetTitle(), "Search");
    EXPECT_STREQ(search->GetMessageLineText(), "Looks the marked text up");
    // This is 201 + 6, from the picker index chosen in the button dialog.
    EXPECT_EQ(search->GetResourceID(), 207u);
    // A standard picture leaves no bitmap file, and the toolbar stays embedded.
    EXPECT_STREQ(search->GetBMPFileName(), "");
    EXPECT_TRUE(m_toolbar.GetIfFileEmbedded());
}

// Fetches each of the six listed templates and turns every problem CheckDialogTemplate reports
// into a separate failure naming the template ID; a missing template stops the test.
TEST(ToolbarTemplates, EveryTemplateIsWellFormed) {
    for (UINT id : {IDD_TOOLBAR_BUTTON, IDD_POPUP_MENU_TYPE, IDD_RULES_EDITOR_BAR, IDD_TOOLBAR_PAGE,
                    IDD_CONFIG_TOOLBAR, IDD_CELL_PROPERTIES_BAR}) {
        const DialogTemplate* form = ToolbarTemplate(id);
        ASSERT_NE(form, nullptr) << id;
        for (const CString& problem : CheckDialogTemplate(*form))
            ADD_FAILURE() << id << ": " << problem;
    }
}

// A click at x 4 on the first row lands left of the label, on the picture, and must open the
// button dialog; a click 10 pixels into the label, at x 48 or more, must open the Web action's own
// dialog.
TEST_F(ToolbarPageTest, ADoubleClickOnThePictureOpensTheButtonDialogElseTheEntrysOwn) {
    const INT_PTR result = RunPage([](ModalWindow& w) {
        w.Press(IDC_TOOLBAR_ADD_SEPARATOR);
        // Selects Web, the first item, after the separator was added behind it.
        SelectTreeItem(w, 0);
        // The first entry cannot move up; it can move down.
        EXPECT_FALSE(w.IsEnabled(IDC_TOOLBAR_UP));
        EXPECT_TRUE(w.IsEnabled(IDC_TOOLBAR_DOWN));
        auto* tree = ControlOf<CTreeCtrl>(w, IDC_TOOLBAR_TREE);
        ASSERT_NE(tree, nullptr);
        RECT label{};
        // TRUE asks for the rectangle of the label text only, so the area left of label.left holds
        // the item's picture.
        ASSERT_TRUE(tree->GetItemRect(tree->GetRootItem(), &label, TRUE));
        const int middle = (label.top + label.bottom) / 2;
        // Each dialog script is queued just before the click meant to open it; a PendingScripts
        // count of 0 afterwards shows that both clicks opened a dialog.
        qrt::ui::ExpectDialog(IDD_TOOLBAR_BUTTON, [](ModalWindow& button) { button.Press(IDCANCEL); });
        EXPECT_TRUE(w.Click(IDC_TOOLBAR_TREE, POINT{4, middle}, false, true));
        qrt::ui::ExpectDialog(kActionDialog, [](ModalWindow& action) {
            EXPECT_EQ(action.GetText(kActionTitle), "Web");
            action.Press(IDCANCEL);
        });
        EXPECT_TRUE(
            w.Click(IDC_TOOLBAR_TREE, POINT{std::max<int>(label.left, 38) + 10, middle}, false, true));
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        w.Press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
}

// Adds a separator, moves it to the top, removes Web at index 1 and renames the toolbar, then
// cancels: the name and the single entry must be unchanged.
TEST_F(ToolbarPageTest, CancelLeavesTheToolbarAsItWas) {
    const INT_PTR result = RunPage([](ModalWindow& w) {
        w.Press(IDC_TOOLBAR_ADD_SEPARATOR);
        w.Press(IDC_TOOLBAR_UP);
        SelectTreeItem(w, 1);
        w.Press(IDC_TOOLBAR_REMOVE);
        EXPECT_EQ(TreeLabels(w), (std::vector<CString>{"Separator"}));
        w.SetText(IDC_TOOLBAR_TITLE, "Other");
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_STREQ(m_toolbar.GetName(), "Tools");
    ASSERT_EQ(m_toolbar.GetUserEntries().size(), 1u);
    EXPECT_STREQ(m_toolbar.GetUserEntries()[0]->GetTitle(), "Web");
}

TEST_F(ToolbarPageTest, OkKeepsEntriesThatSitUnderAnother) {
    // An entry marked as a child follows Web; pressing OK at once must keep it as the second entry
    // with its title.
    auto child = std::make_unique<CceSendSequence>();
    child->SetTitle("Under Web");
    child->SetAsChild();
    m_toolbar.GetUserEntries().push_back(std::move(child));
    ASSERT_EQ(RunPage([](ModalWindow& w) { w.Press(IDOK); }), IDOK);
    ASSERT_EQ(m_toolbar.GetUserEntries().size(), 2u);
    EXPECT_STREQ(m_toolbar.GetUserEntries()[1]->GetTitle(), "Under Web");
}

TEST_F(ToolbarPageTest, AToolbarKeptInItsOwnFileIsNamedUntitledWithoutAName) {
    // With the toolbar kept in its own file and given no file name, OK names it "Untitled.zzb" and
    // leaves it not embedded.
    m_toolbar.SetIfFileEmbedded(FALSE);
    m_toolbar.SetFileName("");
    ASSERT_EQ(RunPage([](ModalWindow& w) { w.Press(IDOK); }), IDOK);
    EXPECT_STREQ(m_toolbar.GetFileName(), "Untitled.zzb");
    EXPECT_FALSE(m_toolbar.GetIfFileEmbedded());
}

TEST_F(ToolbarPageTest, AFullToolbarTakesNoMoreEntries) {
    // With a limit of 1 and Web already present, adding a separator brings up a message box; the
    // queued script answers it with OK and captures its text, and the tree still holds one entry.
    m_toolbar.SetEntryLimit(1);
    CString shown;
    const INT_PTR result = RunPage([&](ModalWindow& w) {
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        w.Press(IDC_TOOLBAR_ADD_SEPARATOR);
        EXPECT_EQ(TreeLabels(w).size(), 1u);
        w.Press(IDOK);
    });
    EXPECT_EQ(result, IDOK);
    // The message quotes the limit itself, 1.
    EXPECT_EQ(shown, "The maximum of 1 items has already been reached.");
    EXPECT_EQ(m_toolbar.GetUserEntries().size(), 1u);
}

// The button dialog on its own: a custom bitmap clears the standard picture, and a standard picture
// clears the bitmap file; a file that cannot be read still gets an item.
TEST_F(ToolbarPageTest, TheButtonDialogChoosesAStandardPictureOrABitmapFile) {
    // The folder holds star.bmp, a real picture, and broken.bmp, which is not a bitmap; both must
    // appear in the custom list.
    const std::string folder = qrt::test::TestHome() + "/bitmaps";
    // mkdir -p creates the folder and any missing parent, and also succeeds when the folder
    // exists.
    ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
    const std::vector<unsigned char> star = MakeButtonPicture(ButtonShape::Diamond, RGB(200, 0, 0));
    qrt::test::WriteFile(folder + "/star.bmp", std::string(star.begin(), star.end()));
    qrt::test::WriteFile(folder + "/broken.bmp", "not a bitmap");
    CceActionAs entry;
    entry.SetResourceID(203);

    struct Case {
        int tab;
        UINT resourceId;
        CString bitmapFile;
    };
    // The tab active at OK decides the result: custom gives resource 0 and keeps star.bmp, while
    // standard keeps 203 and clears the file.
    const Case cases[] = {
        {CToolbarSelectImage::tabCustom, 0, CString(folder) + "/star.bmp"},
        {CToolbarSelectImage::tabStandard, 203, ""},
    };
    for (const Case& c : cases) {
        // Each case builds a new dialog with both resource 203 and star.bmp set, so it shows which
        // of the two its tab clears.
        CToolbarSelectImage dialog(nullptr, entry);
        dialog.m_nResourceID = 203;
        dialog.m_strImageFolder = folder;
        dialog.m_strBitmapFile = CString(folder) + "/star.bmp";
        qrt::ui::ExpectDialog(IDD_TOOLBAR_BUTTON, [&](ModalWindow& w) {
            EXPECT_EQ(w.GetText(IDC_BUTTON_FOLDER), folder);
            // The labels are the file names without their extension, broken before star.
            EXPECT_EQ(CustomLabels(w), (std::vector<CString>{"broken", "star"}));
            w.Select(IDC_BUTTON_TABS, c.tab);
            if (c.tab == CToolbarSelectImage::tabCustom) {
                EXPECT_TRUE(w.IsVisible(IDC_BUTTON_CUSTOM_LIST));
                auto* list = ControlOf<CListCtrl>(w, IDC_BUTTON_CUSTOM_LIST);
                ASSERT_NE(list, nullptr);
                // Index 1 is star, the entry's own bitmap file, which the dialog selects without
                // help from the script.
                EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 1); // the entry's own bitmap
                KeepPicture(w, "toolbar-button-custom.png");
            }
            w.Press(IDOK);
        });
        ASSERT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nResourceID, c.resourceId);
        EXPECT_EQ(dialog.m_strBitmapFile, c.bitmapFile);
    }
}

// The dialog gets an embedded icon and a folder that does not exist, so its custom list holds only
// the embedded item, and its standard list also starts with a 0 slot for that item.
TEST_F(ToolbarPageTest, AnEmbeddedPictureComesFirstInBothLists) {
    CceActionAs entry;
    entry.SetEmbedBMPImageStatus(TRUE);
    CToolbarSelectImage dialog(nullptr, entry);
    CImageList source;
    // Pictures are 16 by 15 pixels in 24-bit colour with a mask; pixels of kButtonMaskColour
    // become the transparent part when the bitmap is added.
    source.Create(16, 15, ILC_COLOR24 | ILC_MASK, 0, 1);
    CBitmap picture;
    ASSERT_TRUE(LoadProgramPicture(picture, IDB_SEPARATOR));
    source.Add(&picture, kButtonMaskColour);
    HICON icon = source.ExtractIcon(0);
    dialog.SetEmbeddedIcon(icon);
    DestroyIcon(icon);
    dialog.m_bEmbedded = TRUE;
    dialog.m_strImageFolder = qrt::test::TestHome() + "/no-such-folder";
    qrt::ui::ExpectDialog(IDD_TOOLBAR_BUTTON, [&](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_BUTTON_EMBED), 1);
        EXPECT_EQ(CustomLabels(w), (std::vector<CString>{"Embedded Image"}));
        w.Press(IDOK);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // The first standard ID is 0, the embedded picture's slot, ahead of at least 20 standard
    // pictures.
    EXPECT_EQ(dialog.GetStandardIds().front(), 0u);
    EXPECT_GE(dialog.GetStandardIds().size(), 21u);
    EXPECT_TRUE(dialog.m_bEmbedded);
    HICON kept = dialog.ExtractEmbeddedIcon();
    EXPECT_NE(kept, nullptr);
    DestroyIcon(kept);

    // Cleared, the box keeps the picture out of the configuration: a standard picture is chosen.
    CToolbarSelectImage again(nullptr, entry);
    again.m_bEmbedded = TRUE;
    // Clearing the box and choosing picker index 2 leaves m_bEmbedded FALSE and the resource equal
    // to the standard ID at index 2.
    qrt::ui::ExpectDialog(IDD_TOOLBAR_BUTTON, [&](ModalWindow& w) {
        w.SetCheck(IDC_BUTTON_EMBED, 0);
        w.Select(IDC_BUTTON_PICKER, 2);
        w.Press(IDOK);
    });
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_FALSE(again.m_bEmbedded);
    EXPECT_EQ(again.m_nResourceID, again.GetStandardIds()[2]);
}

} // namespace
