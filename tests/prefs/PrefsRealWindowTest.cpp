// The user preferences program as a person uses it: Xvfb with openbox, the program's sheet on it, and
// only real X pointer and key events from xdotool. The Advanced tab, a click on the New Session
// question's switch (Space then toggles it too) and OK switch the question back on where the terminal
// reads it. A remote system
// typed on its page and Return adds it to the list (Add is then the default button), and Return with
// the field empty is OK. Pictures are kept in the build folder's artefacts.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include <QWidget>

#include "platform/ui/Automation.h"
#include "platform/ui/CTreeCtrl.h"
#include "platform/ui/WindowSystem.h"
#include "prefs/CUserPrefsApp.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/Walker.h"
#include "utils/CAdvancedOptions.h"
#include "utils/MRUList.h"
#include "utils/RegistryHelpers.h"

namespace qrt::test {
namespace {

// Control ids on the sheet's pages, looked up through ModalWindow: the Advanced tab's tree, the
// remote system list and its Add New field.
constexpr int IDC_TREE = 22511;
constexpr int IDC_REMOTE_LIST = 22400;
constexpr int IDC_NEW_NAME = 22403;
constexpr const char* kEmulators = "Common\\Emulators\\";
// Matched exactly against each tree item's text. If the wording changes, WizardQuestionIn finds
// nothing and the walk fails with "did not show the New Session question".
constexpr const char* kWizardQuestion = "Show options for creating a Terminal Session on startup";

// The sheet's tree, shown.
CTreeCtrl* TreeOf(quintptr sheet) {
    // The sheet arrives as the quintptr id from SeenWindow and is turned back into a QWidget and
    // its handle. Null comes back while the tree is missing or hidden, for instance before the
    // Advanced page is shown, so callers poll through WaitFor.
    const qrt::ui::ModalWindow look(qrt::ui::ModalKind::PropertySheet,
                                    qrt::ui::HandleOf(reinterpret_cast<QWidget*>(sheet)));
    const HWND tree = look.Item(IDC_TREE);
    QWidget* widget = qrt::ui::WidgetOf(tree);
    return widget && widget->isVisible() ? static_cast<CTreeCtrl*>(CWnd::FromHandle(tree)) : nullptr;
}

// Searches only two levels, the root sections and their direct children, and returns the first
// item whose text matches.
HTREEITEM WizardQuestionIn(CTreeCtrl* tree) {
    for (HTREEITEM section = tree->GetRootItem(); section; section = tree->GetNextSiblingItem(section))
        for (HTREEITEM item = tree->GetChildItem(section); item; item = tree->GetNextSiblingItem(item))
            if (tree->GetItemText(item) == kWizardQuestion)
                return item;
    return nullptr;
}

// Runs as a child process; the xcb platform and DISPLAY (args[0]) must be set before CUserPrefsApp
// creates any Qt object.
QRT_TEST_CHILD(PrefsOnTheDesktop) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    // As the New Session box leaves it once "Always offer this choice" was unticked.
    DWORD off = 1;
    // Stored before the app starts, so the sheet opens with the question unticked; after OK the
    // value read back must be 0.
    SetRegValue(HKEY_CURRENT_USER, kEmulators, "Wizard Question Off", REG_DWORD, &off, sizeof off, 1);
    CUserPrefsApp app;
    Walker walker(QRT_TEST_ARTEFACTS, "prefs");
    // The second function runs the program (the sheet comes from InitInstance), while the first
    // drives it with real events; failures counts the walk's Fail calls.
    const int failures = walker.Run(
        [&](Walker& w) {
            std::optional<SeenWindow> sheet = w.WaitForWindow("User Preferences", 15000);
            // Either a missing window or a failed Placed lookup leaves sheet empty and ends the
            // walk.
            if (sheet)
                sheet = w.Placed(sheet->id);
            if (!sheet) {
                w.Fail("the sheet did not come up");
                return;
            }
            std::size_t advanced = 0;
            // A linear search by tab text; ending at size() means there is no Advanced tab.
            while (advanced < sheet->tabTexts.size() && sheet->tabTexts[advanced] != "Advanced")
                ++advanced;
            if (advanced == sheet->tabTexts.size()) {
                w.Fail("the sheet has no Advanced tab");
                return;
            }
            w.Click(sheet->tabs[advanced]);
            // Gives the screen point at the centre of the item's rect. For example, left 10, right
            // 90, top 20, bottom 36 becomes (50, 28) in tree coordinates, which mapToGlobal then
            // turns into screen coordinates.
            const auto wizardQuestion = [&]() -> std::optional<QPoint> {
                CTreeCtrl* tree = TreeOf(sheet->id);
                HTREEITEM item = tree ? WizardQuestionIn(tree) : nullptr;
                RECT rect;
                if (!item || !tree->GetItemRect(item, &rect, TRUE))
                    return std::nullopt;
                return qrt::ui::WidgetOf(tree->m_hWnd)
                    ->mapToGlobal(QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
            };
            // Compares the item's image with imageTicked; a missing tree or item counts as not
            // ticked.
            const auto ticked = [&] {
                CTreeCtrl* tree = TreeOf(sheet->id);
                HTREEITEM item = tree ? WizardQuestionIn(tree) : nullptr;
                int image = -1, selected = -1;
                return item && tree->GetItemImage(item, image, selected) &&
                       image == CAdvancedOptionsEngine::imageTicked;
            };
            if (!w.WaitFor([&] { return wizardQuestion().has_value(); })) {
                w.Fail("the Advanced tab did not show the New Session question");
                return;
            }
            // Checked once before any click, because the registry value set earlier means the
            // question must start unticked.
            if (w.OnUi(ticked))
                w.Fail("the question shows ticked while it is switched off");
            // Dereferencing is valid only because the WaitFor above saw a value; the point is read
            // again in case the layout moved.
            w.Click(*w.OnUi(wizardQuestion));
            if (!w.WaitFor(ticked))
                w.Fail("a click did not tick the New Session question");
            // The keyboard's way: Space on the selected switch, as on a check box.
            w.Key("space");
            if (!w.WaitFor([&] { return !ticked(); }))
                w.Fail("Space did not untick the New Session question");
            // The second Space restores the ticked state, so OK stores the question as switched
            // on.
            w.Key("space");
            if (!w.WaitFor(ticked))
                w.Fail("Space did not tick the New Session question again");
            w.Shoot("advanced");
            if (!w.Press("OK"))
                w.Fail("the sheet has no OK button");
        },
        [&] { app.InitInstance(); });
    // Starts at 1, so a failed read and an unchanged value both end in 21, which is kept apart
    // from 20 for walk failures.
    DWORD stored = 1;
    if (!GetRegValue(HKEY_CURRENT_USER, kEmulators, "Wizard Question Off", REG_DWORD, &stored, sizeof stored,
                     1) ||
        stored != 0) {
        fprintf(stderr, "\"Wizard Question Off\" is still %lu\n", static_cast<unsigned long>(stored));
        return 21;
    }
    return failures == 0 ? 0 : 20;
}

TEST(PrefsRealWindow, TheNewSessionQuestionIsTickedBackOnAndOkStoresIt) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("PrefsOnTheDesktop", {desktop.Display()}, 60000), 0);
}

// The tab of that text, clicked; whether the sheet showed one.
bool ClickTab(Walker& w, const SeenWindow& sheet, const std::string& text) {
    // Clicks the first tab with that text.
    for (std::size_t i = 0; i < sheet.tabTexts.size(); ++i)
        if (sheet.tabTexts[i] == text) {
            w.Click(sheet.tabs[i]);
            return true;
        }
    return false;
}

QRT_TEST_CHILD(PrefsRemoteSystemTyped) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    // Seeded so the expected stored list is "mercury" followed by the added "venus", in that
    // order.
    AddMRUListEntry(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList, "mercury", 20, TRUE);
    CUserPrefsApp app;
    Walker walker(QRT_TEST_ARTEFACTS, "prefs-remote");
    bool sheetGone = false;
    const int failures = walker.Run(
        [&](Walker& w) {
            std::optional<SeenWindow> sheet = w.WaitForWindow("User Preferences", 15000);
            if (sheet)
                sheet = w.Placed(sheet->id);
            if (!sheet) {
                w.Fail("the sheet did not come up");
                return;
            }
            // The handle is taken once; page() builds a fresh ModalWindow on each call, so every
            // check reads the current state.
            const HWND handle = qrt::ui::HandleOf(reinterpret_cast<QWidget*>(sheet->id));
            const auto page = [&] { return qrt::ui::ModalWindow(qrt::ui::ModalKind::PropertySheet, handle); };
            if (!ClickTab(w, *sheet, "Remote System Name")) {
                w.Fail("the sheet has no Remote System Name tab");
                return;
            }
            // Typing must wait for the focus; otherwise the keys would land in another control.
            if (!w.WaitFor([&] { return page().HasFocus(IDC_NEW_NAME); })) {
                w.Fail("the Add New field did not take the keyboard");
                return;
            }
            const auto listed = [&](const CString& name) {
                const qrt::ui::ModalWindow look = page();
                for (int i = 0; i < look.ItemCount(IDC_REMOTE_LIST); ++i)
                    if (look.ItemText(IDC_REMOTE_LIST, i) == name)
                        return true;
                return false;
            };
            w.Type("venus");
            w.Key("Return");
            // Waits until either venus is listed or the sheet is gone, then requires the sheet to
            // still be open: a closed sheet means Return acted as OK instead of Add.
            if (!w.WaitFor([&] { return listed("venus") || !page().IsOpen(); }) || !w.OnUi([&] {
                    return page().IsOpen();
                })) {
                w.Fail("Return after a typed name did not add it: the sheet closed");
                return;
            }
            w.Shoot("added");
            // An emptied field is what lets the next Return fall through to OK.
            if (!w.WaitFor([&] { return page().GetText(IDC_NEW_NAME).empty(); }))
                w.Fail("the Add New field kept the added name");
            w.Key("Return");
            // sheetGone also decides whether the stored list is checked afterwards.
            sheetGone = w.WaitFor([&] { return !page().IsOpen(); });
            if (!sheetGone)
                w.Fail("Return with the field empty did not close the sheet");
        },
        [&] { app.InitInstance(); });
    const CStringArray stored = ReadMRUListEntries(HKEY_CURRENT_USER, kRemoteSystemMRUKey, kRemoteSystemMRUList);
    // Compared only when Return closed the sheet, and compared in order, so a reversed or doubled
    // list fails with 21.
    if (sheetGone && stored != CStringArray{"mercury", "venus"}) {
        std::string joined;
        for (const CString& entry : stored)
            joined += entry + ",";
        fprintf(stderr, "the stored list is %s\n", joined.c_str());
        return 21;
    }
    return failures == 0 ? 0 : 20;
}

// The child gets the virtual display's name and 60 seconds to finish.
TEST(PrefsRealWindow, ANameTypedOnTheRemoteSystemPageAndReturnIsAddedNotLost) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("PrefsRemoteSystemTyped", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace qrt::test
