// Radio buttons in a dialog, used with a real mouse and keyboard: the buttons of one choice stay one group
// with texts between them (one checked at a time), a control that is no text starts the next group, the
// arrow keys move round a group checking the button they reach, Tab enters a group at its checked button
// and leaves it, and a button's letter checks it and gives it the keys, as the platform's dialogs do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QTimer>
#include <QWidget>

#include "platform/ui/CDialog.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace qrt::test {
namespace radio_groups {
namespace {

enum : int {
    IDC_LOW = 400,
    IDC_MEDIUM = 401,
    IDC_HIGH = 402,
    IDC_NOTE = 403,
    IDC_FILE = 404,
    IDC_PRINTER = 405,
    IDC_NAME = 406,
};

// Each level's explanation stands between the buttons, as on the print server's Logging page; the second
// choice follows a check box.
const DialogItem kItems[] = {
    {DialogControl::GroupBox, IDC_STATIC, "Level"},
    {DialogControl::RadioButton, IDC_LOW, "&Low"},
    {DialogControl::Static, IDC_STATIC, "One line for each job."},
    {DialogControl::RadioButton, IDC_MEDIUM, "&Medium"},
    {DialogControl::Static, IDC_STATIC, "Main events."},
    {DialogControl::RadioButton, IDC_HIGH, "&High"},
    {DialogControl::Static, IDC_STATIC, "Every detail."},
    {DialogControl::GroupEnd, 0},
    {DialogControl::CheckBox, IDC_NOTE, "&Note it"},
    {DialogControl::RadioButton, IDC_FILE, "To a &file"},
    {DialogControl::RadioButton, IDC_PRINTER, "To a &printer"},
    {DialogControl::Static, IDC_STATIC, "&Save as:"},
    {DialogControl::Edit, IDC_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDialog = MakeDialogTemplate("Radio Groups", 0, 0, 0, kItems);

class CRadioGroupsDialog : public CDialog {
public:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        CheckRadioButton(IDC_LOW, IDC_HIGH, IDC_LOW);
        CheckRadioButton(IDC_FILE, IDC_PRINTER, IDC_PRINTER);
        return TRUE;
    }
};

QRT_TEST_CHILD(RealWindowRadioGroups) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    qrt::ui::EnsureApplication();
    CRadioGroupsDialog dialog;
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
        const int radios[] = {IDC_LOW, IDC_MEDIUM, IDC_HIGH, IDC_FILE, IDC_PRINTER};
        // The focus on the control, and of the buttons exactly those checked.
        const auto state = [&](int focus, std::vector<int> checked) {
            return PumpEvents(
                [&] {
                    if (::GetFocus() != ::GetDlgItem(window, focus))
                        return false;
                    for (int id : radios)
                        if ((dialog.IsDlgButtonChecked(id) == BST_CHECKED) !=
                            (std::find(checked.begin(), checked.end(), id) != checked.end()))
                            return false;
                    return true;
                },
                5000);
        };
        const auto describe = [&] {
            std::string text = " (focus on " + std::to_string(::GetDlgCtrlID(::GetFocus())) + ", checked:";
            for (int id : radios)
                if (dialog.IsDlgButtonChecked(id) == BST_CHECKED)
                    text += " " + std::to_string(id);
            return text + ")";
        };
        QWidget* medium = qrt::ui::WidgetOf(::GetDlgItem(window, IDC_MEDIUM));
        if (!medium || !ClickAt(medium->mapToGlobal(QPoint(8, medium->height() / 2))) ||
            !state(IDC_MEDIUM, {IDC_MEDIUM, IDC_PRINTER}))
            fail("a click on Medium did not make it the one level checked" + describe());
        struct Step {
            const char* key;
            int focus;
            std::vector<int> checked;
        };
        const Step steps[] = {
            {"Down", IDC_HIGH, {IDC_HIGH, IDC_PRINTER}},
            {"Down", IDC_LOW, {IDC_LOW, IDC_PRINTER}},     // round the group's end
            {"Left", IDC_HIGH, {IDC_HIGH, IDC_PRINTER}},   // and back round its start
            {"Tab", IDC_NOTE, {IDC_HIGH, IDC_PRINTER}},    // out of the group
            {"Tab", IDC_PRINTER, {IDC_HIGH, IDC_PRINTER}}, // into the next at its checked button
            {"Up", IDC_FILE, {IDC_HIGH, IDC_FILE}},
            {"Tab", IDC_NAME, {IDC_HIGH, IDC_FILE}},
            {"shift+Tab", IDC_FILE, {IDC_HIGH, IDC_FILE}},
            {"shift+Tab", IDC_NOTE, {IDC_HIGH, IDC_FILE}},
            {"shift+Tab", IDC_HIGH, {IDC_HIGH, IDC_FILE}},
            {"alt+l", IDC_LOW, {IDC_LOW, IDC_FILE}}, // a button's letter takes the keys there too
            {"Down", IDC_MEDIUM, {IDC_MEDIUM, IDC_FILE}},
            {"alt+s", IDC_NAME, {IDC_MEDIUM, IDC_FILE}},
            {"alt+p", IDC_PRINTER, {IDC_MEDIUM, IDC_PRINTER}},
        };
        for (const Step& step : steps) {
            Xdo({"key", step.key});
            if (!state(step.focus, step.checked))
                fail(std::string(step.key) + " did not give the focus to " + std::to_string(step.focus) +
                     " with its choice checked" + describe());
        }
        Shoot(QRT_TEST_ARTEFACTS, "radio-groups");
        ::PostMessage(window, WM_COMMAND, IDCANCEL, 0);
    });
    dialog.DoModal();
    return failures == 0 ? 0 : 20;
}

TEST(DialogRadioGroupsRealWindow, TextsStayInAChoiceArrowsGoRoundItAndTabEntersItAtItsCheckedButton) {
    QRT_REAL_DESKTOP(desktop);
    EXPECT_EQ(RunChild("RealWindowRadioGroups", {desktop.Display()}, 60000), 0);
}

} // namespace
} // namespace radio_groups
} // namespace qrt::test
