// A small dialog built from a template: controls set and read through the automation hook, data
// exchange in both directions, validation messages, and a picture of the window.
#include <cstdio>
#include <fstream>
#include <vector>

#include <QWidget>

#include "platform/Resources.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"

namespace {

enum : int {
    IDD_DEMO = 100,
    IDC_NAME = 101,
    IDC_COLUMNS = 102,
    IDC_WRAP = 104,
    IDC_BLOCK = 105,
    IDC_LINE = 106,
    IDC_TYPE = 107,
    IDD_PLACED = 110,
    IDD_MESSAGE = 120,
    IDC_MESSAGE = 121,
};

const DialogItem kDemoItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:"},
    {DialogControl::Edit, IDC_NAME, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Columns:"},
    {DialogControl::Edit, IDC_COLUMNS, nullptr, ES_AUTOHSCROLL},
    {DialogControl::GroupBox, IDC_STATIC, "Cursor"},
    {DialogControl::RadioButton, IDC_BLOCK, "&Block"},
    {DialogControl::RadioButton, IDC_LINE, "&Line"},
    {DialogControl::GroupEnd, 0},
    {DialogControl::CheckBox, IDC_WRAP, "&Wrap lines"},
    {DialogControl::Static, IDC_STATIC, "&Type:"},
    {DialogControl::ComboBox, IDC_TYPE, nullptr, CBS_DROPDOWNLIST | CBS_SORT},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kDemoDialog = MakeDialogTemplate("Demo Settings", 0, 0, 0, kDemoItems);

const DialogItem kPlacedItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Name:", 0, 7, 9, 40, 8},
    {DialogControl::Edit, IDC_NAME, nullptr, ES_AUTOHSCROLL, 50, 7, 100, 12},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 46, 30, 50, 14},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 100, 30, 50, 14},
};
const DialogTemplate kPlacedDialog = MakeDialogTemplate("Placed", 0, 160, 52, kPlacedItems);

const DialogItem kMessageItems[] = {
    {DialogControl::Static, IDC_MESSAGE, nullptr},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
const DialogTemplate kMessageDialog = MakeDialogTemplate("Message", 0, 0, 0, kMessageItems);

const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_DEMO), &kDemoDialog, sizeof kDemoDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_PLACED), &kPlacedDialog, sizeof kPlacedDialog},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_MESSAGE), &kMessageDialog, sizeof kMessageDialog},
};
} // namespace
QRT_TEST_RESOURCES(kEntries)
namespace {

class CDemoDialog : public CDialog {
public:
    enum { IDD = IDD_DEMO };
    CDemoDialog() : CDialog(IDD) {}

    CString m_name = "host";
    int m_columns = 80;
    int m_cursor = 0;
    int m_wrap = 1;
    CString m_type = "VT220";
    int m_selectionChanges = 0;

    BOOL OnInitDialog() override {
        auto* type = static_cast<CComboBox*>(GetDlgItem(IDC_TYPE));
        for (const char* name : {"VT220", "ANSI", "VT100"})
            type->AddString(name);
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_NAME, m_name);
        DDX_Text(dx, IDC_COLUMNS, m_columns);
        DDV_MinMaxInt(dx, m_columns, 20, 200);
        DDX_Radio(dx, IDC_BLOCK, m_cursor);
        DDX_Check(dx, IDC_WRAP, m_wrap);
        DDX_CBString(dx, IDC_TYPE, m_type);
    }
    void OnTypeChanged() { ++m_selectionChanges; }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDemoDialog, CDialog)
ON_CBN_SELCHANGE(IDC_TYPE, OnTypeChanged)
END_MESSAGE_MAP()

using qrt::ui::ModalWindow;

class DialogTest : public UiTest {};

TEST_F(DialogTest, ControlsShowTheMembersAndOkStoresWhatTheUserSet) {
    CDemoDialog dialog;
    qrt::ui::ExpectDialog(IDD_DEMO, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Demo Settings");
        EXPECT_EQ(w.GetText(IDC_NAME), "host");
        EXPECT_EQ(w.GetText(IDC_COLUMNS), "80");
        EXPECT_EQ(w.GetCheck(IDC_BLOCK), BST_CHECKED);
        EXPECT_EQ(w.GetCheck(IDC_WRAP), BST_CHECKED);
        // The sorted list and the exchanged selection.
        EXPECT_EQ(w.ItemText(IDC_TYPE, 0), "ANSI");
        EXPECT_EQ(w.GetText(IDC_TYPE), "VT220");
        // The first field has the focus.
        EXPECT_TRUE(w.HasFocus(IDC_NAME));

        EXPECT_TRUE(w.SetText(IDC_NAME, "mainframe"));
        EXPECT_TRUE(w.SetText(IDC_COLUMNS, "132"));
        EXPECT_TRUE(w.SetCheck(IDC_LINE, BST_CHECKED));
        EXPECT_EQ(w.GetCheck(IDC_BLOCK), BST_UNCHECKED) << "radio buttons of one group exclude each other";
        EXPECT_TRUE(w.SetCheck(IDC_WRAP, BST_UNCHECKED));
        EXPECT_TRUE(w.SelectText(IDC_TYPE, "VT100"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.m_name, "mainframe");
    EXPECT_EQ(dialog.m_columns, 132);
    EXPECT_EQ(dialog.m_cursor, 1);
    EXPECT_EQ(dialog.m_wrap, 0);
    EXPECT_EQ(dialog.m_type, "VT100");
    EXPECT_EQ(dialog.m_selectionChanges, 1) << "only the user's choice notifies, not the loading";
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST_F(DialogTest, CancelAndEscapeKeepTheMembers) {
    for (bool escape : {false, true}) {
        CDemoDialog dialog;
        qrt::ui::ExpectDialog(IDD_DEMO, [&](ModalWindow& w) {
            w.SetText(IDC_NAME, "changed");
            if (escape)
                ::SendMessage(w.Handle(), WM_CLOSE, 0, 0);
            else
                w.Press(IDCANCEL);
        });
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        EXPECT_EQ(dialog.m_name, "host");
    }
}

TEST_F(DialogTest, ValidationRefusesBadNumbersWithTheFrameworkMessage) {
    struct Case {
        const char* typed;
        const char* message; // nullptr: accepted
    };
    const Case cases[] = {
        {"19", "Please enter an integer between 20 and 200."},
        {"201", "Please enter an integer between 20 and 200."},
        {"-1", "Please enter an integer between 20 and 200."},
        {"12x", "Please enter an integer."},
        {"", "Please enter an integer."},
        {"20", nullptr},
        {" 200 ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CDemoDialog dialog;
        CString shown;
        UINT type = 0;
        qrt::ui::ExpectDialog(IDD_DEMO, [&](ModalWindow& w) {
            w.SetText(IDC_COLUMNS, c.typed);
            if (c.message)
                qrt::ui::ExpectMessageBox(IDOK, &shown, &type);
            w.Press(IDOK);
            if (!c.message)
                return;
            // Refused: the dialog stays, the field has the focus with its whole text selected.
            EXPECT_TRUE(w.IsOpen());
            EXPECT_TRUE(w.HasFocus(IDC_COLUMNS));
            DWORD start = 0, end = 0;
            w.SendToItem(IDC_COLUMNS, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                         reinterpret_cast<LPARAM>(&end));
            EXPECT_EQ(start, 0u);
            EXPECT_EQ(end, CString(c.typed).size());
            w.SetText(IDC_COLUMNS, "100");
            w.Press(IDOK);
        });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        if (c.message) {
            EXPECT_EQ(shown, c.message);
            EXPECT_EQ(type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
            EXPECT_EQ(dialog.m_columns, 100);
        } else {
            EXPECT_EQ(dialog.m_columns, std::stoi(c.typed));
        }
    }
}

TEST_F(DialogTest, ExactPlacementUsesDialogUnits) {
    CDialog dialog(IDD_PLACED);
    qrt::ui::ExpectDialog(IDD_PLACED, [&](ModalWindow& w) {
        RECT units{50, 7, 150, 19};
        ::MapDialogRect(w.Handle(), &units);
        RECT edit;
        ::GetWindowRect(w.Item(IDC_NAME), &edit);
        POINT origin{edit.left, edit.top};
        ::ScreenToClient(w.Handle(), &origin);
        EXPECT_EQ(origin.x, units.left);
        EXPECT_EQ(origin.y, units.top);
        EXPECT_EQ(edit.right - edit.left, units.right - units.left);
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, AutomaticLayoutGrowsToTextSetAtInitialisation) {
    class CMessageDialog : public CDialog {
    public:
        CMessageDialog() : CDialog(IDD_MESSAGE) {}
        CString m_text = CString(40, 'x') + "\n\n" + [] {
            CString words;
            for (int i = 0; i < 60; ++i)
                words += "reason ";
            return words;
        }();
        void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_MESSAGE, m_text); }
    } dialog;
    qrt::ui::ExpectDialog(IDD_MESSAGE, [&](ModalWindow& w) {
        RECT text, whole;
        ::GetWindowRect(w.Item(IDC_MESSAGE), &text);
        ::GetWindowRect(w.Handle(), &whole);
        // The wrapped paragraph gets the whole height its width needs.
        QWidget* label = qrt::ui::WidgetOf(w.Item(IDC_MESSAGE));
        ASSERT_NE(label, nullptr);
        EXPECT_GE(text.bottom - text.top, label->heightForWidth(text.right - text.left));
        EXPECT_GE(whole.bottom - whole.top, text.bottom - text.top);
        w.Press(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST_F(DialogTest, MissingTemplateFailsWithoutShowingAnything) {
    CDialog dialog(4242);
    EXPECT_EQ(dialog.DoModal(), -1);
}

TEST_F(DialogTest, WindowPictureIsAPngFile) {
    CDemoDialog dialog;
    CString path = qrt::test::TestHome() + "/demo.png";
    qrt::ui::ExpectDialog(IDD_DEMO, [&](ModalWindow& w) {
        EXPECT_TRUE(w.SaveImage(path));
        w.Press(IDCANCEL);
    });
    dialog.DoModal();
    std::string bytes = qrt::test::ReadFile(path);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
}

// Which radio buttons make one choice, by the templates' usual shapes: each button is clicked with every
// button of the dialog checked before; its choice's others must turn off and the rest stay on. A
// button left alone in its group is a problem of the template.
TEST_F(DialogTest, RadioButtonsOfOneChoiceAreOneGroupWhateverStandsBetweenThem) {
    enum : int { A = 201, B, C, D, E, F };
    const DialogItem ownControls[] = {
        // A button's own list and check box between two buttons, a text after the last.
        {DialogControl::RadioButton, A, "&Multinational"},
        {DialogControl::ListBox, 210},
        {DialogControl::CheckBox, 211, "&Display all"},
        {DialogControl::RadioButton, B, "&National"},
        {DialogControl::Static, 212, "ASCII"},
    };
    const DialogItem fieldsOfEach[] = {
        {DialogControl::RadioButton, A, "&Default file"},
        {DialogControl::RadioButton, B, "&This file:"},
        {DialogControl::Edit, 210},
        {DialogControl::PushButton, 211, "&Browse..."},
        {DialogControl::RadioButton, C, "&Ask"},
        {DialogControl::Edit, 212},
        {DialogControl::CheckBox, 213, "&Keep"},
    };
    const DialogItem explained[] = {
        {DialogControl::RadioButton, A, "&Low"},
        {DialogControl::Static, IDC_STATIC, "One line for each job."},
        {DialogControl::RadioButton, B, "&Medium"},
        {DialogControl::Static, IDC_STATIC, "Main events."},
        {DialogControl::RadioButton, C, "&High"},
    };
    const DialogItem twoQuestions[] = {
        // A text after a button's own controls asks another question.
        {DialogControl::GroupBox, IDC_STATIC, "Printer Settings"},
        {DialogControl::RadioButton, A, "Promp&t For Printer"},
        {DialogControl::RadioButton, B, "Use &Selected Printer"},
        {DialogControl::CheckBox, 210, "Use &Default Windows Printer"},
        {DialogControl::Static, IDC_STATIC, "Printer:"},
        {DialogControl::ComboBox, 211, nullptr, CBS_DROPDOWNLIST},
        {DialogControl::Static, IDC_STATIC, "Font:"},
        {DialogControl::RadioButton, C, "&Use Default Printer Font"},
        {DialogControl::RadioButton, D, "S&elect Printer Font"},
        {DialogControl::PushButton, 212, "&Change..."},
    };
    const DialogItem frames[] = {
        {DialogControl::GroupBox, IDC_STATIC, "Input"},
        {DialogControl::RadioButton, A, "&None"},
        {DialogControl::RadioButton, B, "&CR"},
        {DialogControl::GroupBox, IDC_STATIC, "Output"},
        {DialogControl::RadioButton, C, "N&one"},
        {DialogControl::RadioButton, D, "C&R"},
        {DialogControl::GroupEnd, 0},
        {DialogControl::RadioButton, E, "&Left"},
        {DialogControl::RadioButton, F, "&Right"},
    };
    const DialogItem splitByTheTemplate[] = {
        {DialogControl::RadioButton, A, "&One"},
        {DialogControl::Edit, 210, nullptr, WS_GROUP},
        {DialogControl::RadioButton, B, "&Two"},
        {DialogControl::RadioButton, C, "T&hree"},
    };
    struct Case {
        const char* name;
        DialogTemplate dialog;
        std::vector<std::vector<int>> choices;
        std::size_t problems;
    };
    const Case cases[] = {
        {"own controls", MakeDialogTemplate("x", 0, 0, 0, ownControls), {{A, B}}, 0},
        {"fields of each", MakeDialogTemplate("x", 0, 0, 0, fieldsOfEach), {{A, B, C}}, 0},
        {"explained", MakeDialogTemplate("x", 0, 0, 0, explained), {{A, B, C}}, 0},
        {"two questions", MakeDialogTemplate("x", 0, 0, 0, twoQuestions), {{A, B}, {C, D}}, 0},
        {"frames", MakeDialogTemplate("x", 0, 0, 0, frames), {{A, B}, {C, D}, {E, F}}, 0},
        {"split by the template", MakeDialogTemplate("x", 0, 0, 0, splitByTheTemplate), {{A}, {B, C}}, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckDialogTemplate(c.dialog).size(), c.problems) << c.name;
        HWND window = qrt::ui::CreateTemplateWindow(nullptr, c.dialog, WS_POPUP, nullptr, 0);
        ASSERT_NE(window, nullptr) << c.name;
        for (const auto& choice : c.choices) {
            for (int clicked : choice) {
                for (const auto& each : c.choices)
                    for (int id : each)
                        ::SendMessage(::GetDlgItem(window, id), BM_SETCHECK, BST_CHECKED, 0);
                ::SendMessage(::GetDlgItem(window, clicked), BM_CLICK, 0, 0);
                for (const auto& each : c.choices)
                    for (int id : each) {
                        const bool on = id == clicked || &each != &choice;
                        EXPECT_EQ(::SendMessage(::GetDlgItem(window, id), BM_GETCHECK, 0, 0),
                                  on ? BST_CHECKED : BST_UNCHECKED)
                            << c.name << ": button " << id << " after a click on " << clicked;
                    }
            }
        }
        ::DestroyWindow(window);
    }
}

TEST_F(DialogTest, TemplatesOfThisModuleAreSound) {
    for (const DialogTemplate* t : {&kDemoDialog, &kPlacedDialog, &kMessageDialog})
        EXPECT_TRUE(CheckDialogTemplate(*t).empty()) << t->caption << ": " << CheckDialogTemplate(*t).front();
    const DialogItem repeated[] = {{DialogControl::Edit, 5}, {DialogControl::Edit, 5}};
    EXPECT_EQ(CheckDialogTemplate(MakeDialogTemplate("x", 0, 0, 0, repeated)).size(), 1u);
    const DialogItem misplaced[] = {{.kind = DialogControl::CheckBox, .id = 6, .place = DialogPlace::Side}};
    EXPECT_EQ(CheckDialogTemplate(MakeDialogTemplate("x", 0, 0, 0, misplaced)).size(), 1u);
    EXPECT_EQ(CheckDialogTemplate(MakeDialogTemplate("x", 0, 50, 20, misplaced)).size(), 3u);
}

} // namespace
