// Alt and a letter in a dialog, pressed on a real keyboard: a letter that marks one control reaches it
// (a button is pressed); a letter that several controls share moves the focus from one to the next of
// them, round the end, and presses none, as the platform's dialogs do.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <QTimer>

#include "platform/ui/CDialog.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace qrt::test {
namespace {

const std::string kArtefacts = QRT_TEST_ARTEFACTS;

enum : int {
    IDC_NAME = 300,
    IDC_FOREGROUND = 301,
    IDC_BACKGROUND = 302,
    IDC_BRIGHTER = 303,
    IDC_IMAGE = 304,
    IDC_ALONE = 305,
    IDC_FIELD = 306,
    IDC_HIDDEN = 307,
};

// Two buttons share C and two check boxes G; a label shares U only with a hidden check box, which does
// not count; "&Alone" is the only A.
const DialogItem kItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, IDC_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDC_FOREGROUND, "Sele&ct..."},
    {DialogControl::PushButton, IDC_BACKGROUND, "Sele&ct..."},
    {DialogControl::CheckBox, IDC_BRIGHTER, "Bri&ghter"},
    {DialogControl::CheckBox, IDC_IMAGE, "Ima&ge"},
    {DialogControl::Static, IDC_STATIC, "&Under:"},
    {DialogControl::Edit, IDC_FIELD, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_HIDDEN, "&Unseen", 0, 0, 0, 0, 0, true},
    {DialogControl::PushButton, IDC_ALONE, "&Alone"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDialog = MakeDialogTemplate("Shared Letters", 0, 0, 0, kItems);

class CSharedLettersDialog : public CDialog {
public:
    std::vector<int> pressed;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) == BN_CLICKED && id >= IDC_FOREGROUND && id <= IDC_ALONE)
            pressed.push_back(id);
        return CDialog::OnCommand(wParam, lParam);
    }
};

QRT_TEST_CHILD(RealWindowSharedMnemonics) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    CSharedLettersDialog dialog;
    dialog.InitModalIndirect(&kDialog);
    int failures = 0;
    auto fail = [&](const std::string& what) {
        fprintf(stderr, "%s\n", what.c_str());
        ++failures;
    };
    QTimer::singleShot(0, [&] {
        HWND window = dialog.m_hWnd;
        if (!window || !WaitUntilShown(qrt::ui::WidgetOf(window))) {
            fail("the dialog was not shown");
            ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        const auto focusIs = [&](int id) {
            return PumpEvents([&] { return ::GetFocus() == ::GetDlgItem(window, id); }, 5000);
        };
        struct Step {
            const char* keys;
            int focus;
        };
        const Step steps[] = {
            {"alt+c", IDC_FOREGROUND}, {"alt+c", IDC_BACKGROUND}, {"alt+c", IDC_FOREGROUND},
            {"alt+g", IDC_BRIGHTER},   {"alt+g", IDC_IMAGE},      {"alt+g", IDC_BRIGHTER},
            {"alt+n", IDC_NAME},       {"alt+u", IDC_FIELD},
        };
        for (const Step& step : steps) {
            Xdo({"key", step.keys});
            if (!focusIs(step.focus))
                fail(std::string(step.keys) + " did not move the focus to control " + std::to_string(step.focus));
        }
        if (!dialog.pressed.empty())
            fail("a shared letter pressed control " + std::to_string(dialog.pressed.front()));
        if (dialog.IsDlgButtonChecked(IDC_BRIGHTER) || dialog.IsDlgButtonChecked(IDC_IMAGE))
            fail("a shared letter switched a check box");
        Shoot(kArtefacts, "shared-mnemonics");
        Xdo({"key", "alt+a"});
        if (!PumpEvents([&] { return dialog.pressed == std::vector<int>{IDC_ALONE}; }, 5000))
            fail("the letter of one button alone did not press it");
        ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    return failures == 0 ? 0 : 20;
}

TEST(DialogMnemonicsRealWindow, ASharedLetterMovesBetweenItsControlsAndALoneOnePressesItsButton) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowSharedMnemonics", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace qrt::test
