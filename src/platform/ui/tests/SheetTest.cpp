// Property sheets and wizards: page activation and the refusal to leave a page, OK/Cancel/Apply, pages
// added and removed while the sheet runs, wizard navigation with jumps and skipped pages, and the plain
// PropertySheet call with dialog procedures; a sheet has the size of its largest page from the start.
#include <vector>

#include <QLabel>
#include <QScreen>

#include "platform/Resources.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowSystem.h"
#include "platform/ui/tests/UiTestSupport.h"
#include "support/TestSupport.h"

namespace {

// Drives CPropertySheet and the plain PropertySheet call against dialog templates and one string
// registered as test resources. Page classes log the callbacks the sheet reaches into a shared
// Journal, and after the modal call returns each test reads that log and the pages' members. Each
// test first queues a handler with ExpectModal and only then calls DoModal or PropertySheet. The
// handler acts on the open sheet through ModalWindow, and its last press or End closes the sheet.
// The narrowed-wizard case runs in a child process and reports its result through the exit code.
enum : int {
    IDD_DISPLAY = 200,
    IDC_COLUMNS = 201,
    IDC_WIDE = 202,
    IDC_ADD_PAGE = 203,
    IDD_KEYBOARD = 210,
    IDC_LAYOUT = 211,
    IDD_STEP1 = 220,
    IDD_STEP2 = 221,
    IDD_STEP3 = 222,
    IDD_STEP4 = 223,
    IDC_STEP_TEXT = 230,
    IDS_DISPLAY_TITLE = 240,
    IDD_COLOURS = 250,
    IDC_COLOUR_LIST = 251,
    IDC_COLOUR_EXTRA = 252,
    IDC_COLOUR_ICON = 253,
};

// Items of the display page: the Columns edit is bound to CDisplayPage::m_columns, the check box
// to m_wide, and the push button is the one that adds a page while the sheet runs.
const DialogItem kDisplayItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Columns:"},
    {DialogControl::Edit, IDC_COLUMNS, nullptr, ES_AUTOHSCROLL},
    {DialogControl::CheckBox, IDC_WIDE, "Start in &wide mode"},
    {DialogControl::PushButton, IDC_ADD_PAGE, "&More..."},
    {DialogControl::GroupEnd, 0},
};
const DialogItem kKeyboardItems[] = {
    {DialogControl::Static, IDC_STATIC, "&Layout:"},
    {DialogControl::Edit, IDC_LAYOUT, nullptr, ES_AUTOHSCROLL},
};
// All four wizard steps share this one item, which has an explicit position and size, so the step
// templates differ only in caption and number.
const DialogItem kStepItems[] = {
    {DialogControl::Static, IDC_STEP_TEXT, "Step", 0, 7, 7, 186, 8},
};
// Holds more items than the keyboard template it is paired with, so this page is the larger of the
// two. The extra check box is hidden in the template and shown by CColoursPage::OnInitDialog.
const DialogItem kColourItems[] = {
    {DialogControl::Static, IDC_COLOUR_ICON, nullptr, SS_ICON},
    {DialogControl::Static, IDC_STATIC, "Colours of the screen's &elements, each shown as it is drawn:"},
    {DialogControl::ListBox, IDC_COLOUR_LIST, nullptr, LBS_NOTIFY | WS_VSCROLL},
    {DialogControl::CheckBox, IDC_STATIC, "Use the &bold colours for bright text"},
    {DialogControl::CheckBox, IDC_STATIC, "Draw the &cursor in the text's colour"},
    {DialogControl::CheckBox, IDC_STATIC, "Show &underlined text in its own colour"},
    {.kind = DialogControl::CheckBox,
     .id = IDC_COLOUR_EXTRA,
     .text = "Offer the e&xtra colours",
     .hidden = true},
};
const DialogTemplate kColours = MakeDialogTemplate("Colours", WS_CHILD, 0, 0, kColourItems);
const DialogTemplate kDisplay = MakeDialogTemplate("Display", WS_CHILD, 0, 0, kDisplayItems);
const DialogTemplate kKeyboard = MakeDialogTemplate("Keyboard", WS_CHILD, 0, 0, kKeyboardItems);
const DialogTemplate kStep1 = MakeDialogTemplate("Welcome", WS_CHILD, 200, 100, kStepItems);
const DialogTemplate kStep2 = MakeDialogTemplate("Name", WS_CHILD, 200, 100, kStepItems);
const DialogTemplate kStep3 = MakeDialogTemplate("Optional", WS_CHILD, 200, 100, kStepItems);
const DialogTemplate kStep4 = MakeDialogTemplate("Finish", WS_CHILD, 200, 100, kStepItems);

const ResourceString kStrings[] = {{IDS_DISPLAY_TITLE, "Screen"}};
// Each template is found under RT_DIALOG by its IDD_ number. The pages below pass those numbers to
// CPropertyPage, and the wizard's jumps name pages by the same numbers.
const ResourceEntry kEntries[] = {
    {RT_DIALOG, MAKEINTRESOURCE(IDD_DISPLAY), &kDisplay, sizeof kDisplay},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_KEYBOARD), &kKeyboard, sizeof kKeyboard},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_COLOURS), &kColours, sizeof kColours},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_STEP1), &kStep1, sizeof kStep1},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_STEP2), &kStep2, sizeof kStep2},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_STEP3), &kStep3, sizeof kStep3},
    {RT_DIALOG, MAKEINTRESOURCE(IDD_STEP4), &kStep4, sizeof kStep4},
};
} // namespace
// Makes kEntries and kStrings the tables in which the sheet looks up page templates and the
// caption string.
QRT_TEST_RESOURCES_WITH_STRINGS(kEntries, kStrings)
namespace {

// Records the calls the sheet makes on a page.
struct Journal {
    // Every call in order, duplicates kept. A test clears it before it reuses a sheet, so the
    // checks see only the later run.
    std::vector<CString> calls;
    void Add(const CString& what) { calls.push_back(what); }
    // A linear search for an exact match: it shows that a call happened, not how often or in which
    // order.
    bool Has(const CString& what) const { return std::find(calls.begin(), calls.end(), what) != calls.end(); }
};

class CDisplayPage : public CPropertyPage {
public:
    // The optional caption is a string number; when given, its text replaces the template's
    // caption on the tab.
    CDisplayPage(Journal& journal, UINT caption = 0)
        : CPropertyPage(IDD_DISPLAY, caption), m_journal(journal) {}
    int m_columns = 80;
    int m_wide = 0;
    // Not owned by the page. When it is null, the More... button does nothing.
    CPropertyPage* m_extra = nullptr; // added by the More... button

    // Runs in both directions: it fills the controls when the page is shown and reads them back
    // when the page is left or applied. A failing DDV stops the read, and the sheet stays on the
    // page.
    void DoDataExchange(CDataExchange* dx) override {
        DDX_Text(dx, IDC_COLUMNS, m_columns);
        // The range 20..200 is inclusive: 300 fails with the box text checked in the first test,
        // and 132 passes.
        DDV_MinMaxInt(dx, m_columns, 20, 200);
        DDX_Check(dx, IDC_WIDE, m_wide);
    }
    void OnOK() override { m_journal.Add("display ok"); }
    void OnCancel() override { m_journal.Add("display cancel"); }
    // Marks the page as changed so the sheet enables Apply. Pressing Apply disables it again after
    // OnOK.
    void OnWideClicked() { SetModified(); }
    void OnAddPage() {
        if (m_extra)
            GetSheet()->AddPage(m_extra);
    }
    Journal& m_journal;

    DECLARE_MESSAGE_MAP()
};

// Both buttons reach the page through its own map, which chains to CPropertyPage's map.
BEGIN_MESSAGE_MAP(CDisplayPage, CPropertyPage)
ON_BN_CLICKED(IDC_WIDE, OnWideClicked)
ON_BN_CLICKED(IDC_ADD_PAGE, OnAddPage)
END_MESSAGE_MAP()

class CKeyboardPage : public CPropertyPage {
public:
    explicit CKeyboardPage(Journal& journal) : CPropertyPage(IDD_KEYBOARD), m_journal(journal) {}
    CString m_layout = "US";
    void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, IDC_LAYOUT, m_layout); }
    // Logs before calling the base, which lets a test prove that the sheet activated this page
    // only when it switched to it.
    BOOL OnSetActive() override {
        m_journal.Add("keyboard active");
        return CPropertyPage::OnSetActive();
    }
    void OnOK() override { m_journal.Add("keyboard ok"); }
    Journal& m_journal;
};

using qrt::ui::ModalWindow;

class SheetTest : public UiTest {};

TEST_F(SheetTest, TabsShowCaptionsAndALeftPageMustAccept) {
    Journal journal;
    CDisplayPage display(journal, IDS_DISPLAY_TITLE);
    CKeyboardPage keyboard(journal);
    CPropertySheet sheet("Terminal Settings");
    sheet.AddPage(&display);
    sheet.AddPage(&keyboard);
    CString message;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Terminal Settings"), [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCount(), 2);
        EXPECT_EQ(w.PageCaption(0), "Screen") << "a caption string replaces the template's caption";
        EXPECT_EQ(w.PageCaption(1), "Keyboard");
        EXPECT_EQ(w.GetText(IDC_COLUMNS), "80");
        EXPECT_FALSE(keyboard.m_hWnd) << "a page gets its window when it is first shown";

        w.SetText(IDC_COLUMNS, "300");
        // Queued before the switch: the failed range check shows a box, and this answers it with
        // OK and copies its text into message.
        qrt::ui::ExpectMessageBox(IDOK, &message);
        // SelectPage returns false and the sheet stays on page 0, because DoDataExchange failed
        // while page 0 was being left.
        EXPECT_FALSE(w.SelectPage(1));
        EXPECT_EQ(w.ActivePage(), 0);
        EXPECT_EQ(message, "Please enter an integer between 20 and 200.");

        w.SetText(IDC_COLUMNS, "132");
        EXPECT_TRUE(w.SelectPage(1));
        // The switch now succeeds, because 132 passes the range check, and the keyboard page is
        // activated as it is first shown.
        EXPECT_TRUE(journal.Has("keyboard active"));
        w.SetText(IDC_LAYOUT, "UK");
        // OK reads back both pages, since both have been shown, and calls OnOK on each.
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(display.m_columns, 132);
    EXPECT_EQ(keyboard.m_layout, "UK");
    EXPECT_TRUE(journal.Has("display ok"));
    EXPECT_TRUE(journal.Has("keyboard ok"));
}

TEST_F(SheetTest, OkAppliesOnlyPagesThatWereShownAndCancelResetsThem) {
    Journal journal;
    CDisplayPage display(journal);
    CKeyboardPage keyboard(journal);
    CPropertySheet sheet("Settings");
    sheet.AddPage(&display);
    sheet.AddPage(&keyboard);
    // Only the display page is ever shown here, so the keyboard page never gets a window, is never
    // read back and gets no OnOK.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) { w.Press(IDOK); });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_TRUE(journal.Has("display ok"));
    EXPECT_FALSE(journal.Has("keyboard ok"));

    // The same sheet and pages run a second time. Emptying the journal leaves only this run's
    // calls for the checks.
    journal.calls.clear();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        w.SetText(IDC_COLUMNS, "100");
        w.Press(IDCANCEL);
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Cancel skips the read-back: the 100 typed stays in the control, and m_columns keeps 80.
    EXPECT_EQ(display.m_columns, 80);
    EXPECT_TRUE(journal.Has("display cancel"));
}

TEST_F(SheetTest, ApplyFollowsModifiedPagesAndHeaderFlagsChooseButtons) {
    Journal journal;
    CDisplayPage display(journal);
    CPropertySheet sheet("Settings");
    sheet.AddPage(&display);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        // Apply starts disabled because no page has called SetModified yet.
        EXPECT_FALSE(w.IsEnabled(ID_APPLY_NOW));
        // With the sheet's default header flags, the Help button shows and the frame carries
        // DS_CONTEXTHELP. The second run turns both off.
        EXPECT_TRUE(w.IsVisible(IDHELP));
        EXPECT_TRUE(::GetWindowLongPtr(w.Handle(), GWL_STYLE) & DS_CONTEXTHELP);
        // Checking Wide reaches OnWideClicked, whose SetModified enables Apply.
        w.SetCheck(IDC_WIDE, BST_CHECKED);
        EXPECT_TRUE(w.IsEnabled(ID_APPLY_NOW));
        // Apply reads the page back (m_wide becomes 1) and calls OnOK while the sheet stays open,
        // then disables Apply again.
        EXPECT_TRUE(w.Press(ID_APPLY_NOW));
        EXPECT_EQ(display.m_wide, 1);
        EXPECT_TRUE(journal.Has("display ok"));
        EXPECT_FALSE(w.IsEnabled(ID_APPLY_NOW));
        w.Press(IDCANCEL);
    });
    sheet.DoModal();

    // The flags in m_psh are read when DoModal builds the sheet, so changing them between runs
    // changes the buttons. PSH_NOAPPLYNOW drops Apply, clearing PSH_HASHELP drops Help, and
    // PSH_NOCONTEXTHELP drops the frame style.
    sheet.m_psh.dwFlags = (sheet.m_psh.dwFlags & ~PSH_HASHELP) | PSH_NOAPPLYNOW | PSH_NOCONTEXTHELP;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) {
        // A dropped button has no window at all; it is not just hidden.
        EXPECT_EQ(w.Item(ID_APPLY_NOW), nullptr);
        EXPECT_EQ(w.Item(IDHELP), nullptr);
        EXPECT_FALSE(::GetWindowLongPtr(w.Handle(), GWL_STYLE) & DS_CONTEXTHELP);
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
}

TEST_F(SheetTest, PagesComeAndGoWhileTheSheetRuns) {
    Journal journal;
    CDisplayPage display(journal);
    CKeyboardPage keyboard(journal);
    // The sheet starts with one page. The keyboard page joins only when More... is pressed.
    display.m_extra = &keyboard;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&display);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.PageCount(), 1);
        // Press sends the click to the active page, whose OnAddPage adds m_extra to the running
        // sheet.
        w.Press(IDC_ADD_PAGE);
        EXPECT_EQ(w.PageCount(), 2);
        EXPECT_TRUE(w.SelectPage(1));
        // The newly added page is filled from its member when it is first shown.
        EXPECT_EQ(w.GetText(IDC_LAYOUT), "US");
        // Removing the active page hands over to its neighbour.
        sheet.RemovePage(&keyboard);
        EXPECT_EQ(w.PageCount(), 1);
        // The keyboard page was the active one, so the sheet falls back to page 0, the display
        // page, which still shows the 80 held in its member.
        EXPECT_EQ(w.ActivePage(), 0);
        EXPECT_EQ(w.GetText(IDC_COLUMNS), "80");
        w.Press(IDOK);
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // The removed page was no longer in the sheet when OK was pressed, so it gets no OnOK even
    // though it had been shown.
    EXPECT_FALSE(journal.Has("keyboard ok"));
}

// Shows an item that its template hides and sets its icon, as programs do.
class CColoursPage : public CPropertyPage {
public:
    // Its template holds a hidden check box and an icon-style static that has no icon yet.
    CColoursPage() : CPropertyPage(IDD_COLOURS) {}
    BOOL OnInitDialog() override {
        // The base call creates and fills the controls first, and the calls after it then act on
        // those controls.
        CPropertyPage::OnInitDialog();
        ::ShowWindow(::GetDlgItem(m_hWnd, IDC_COLOUR_EXTRA), SW_SHOW);
        // STM_SETICON takes the icon in WPARAM. IDI_INFORMATION is a stock icon, so it is loaded
        // with a null instance.
        SendDlgItemMessage(IDC_COLOUR_ICON, STM_SETICON,
                           reinterpret_cast<WPARAM>(::LoadIcon(nullptr, IDI_INFORMATION)));
        // Returning TRUE lets the dialog manager set the default focus.
        return TRUE;
    }
};

TEST_F(SheetTest, ASheetOpensAtTheSizeOfItsLargestPageAndKeepsIt) {
    Journal journal;
    CKeyboardPage keyboard(journal);
    CColoursPage colours;
    CPropertySheet sheet("Settings");
    sheet.AddPage(&keyboard);
    sheet.AddPage(&colours);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        // Lets the sheet's first layout settle before its frame is measured.
        qrt::ui::ProcessPendingEvents();
        RECT opened{};
        ::GetWindowRect(w.Handle(), &opened);
        // The colours page has no window yet, so the opening size cannot come from a created page.
        EXPECT_FALSE(colours.m_hWnd);
        ASSERT_TRUE(w.SelectPage(1));
        qrt::ui::ProcessPendingEvents();
        RECT chosen{};
        ::GetWindowRect(w.Handle(), &chosen);
        // Showing the larger page must not resize the frame: both width and height match the first
        // measurement.
        EXPECT_EQ(chosen.right - chosen.left, opened.right - opened.left);
        EXPECT_EQ(chosen.bottom - chosen.top, opened.bottom - opened.top);
        // The large page is whole in it.
        QWidget* page = qrt::ui::WidgetOf(colours.m_hWnd);
        ASSERT_TRUE(page);
        // The created page is at least as large as its own size hint, so none of its items is cut
        // off.
        EXPECT_GE(page->width(), page->sizeHint().width());
        EXPECT_GE(page->height(), page->sizeHint().height());
        w.Press(IDCANCEL);
    });
    sheet.DoModal();
    sheet.RemovePage(&colours);
}

// A wizard page that sets its buttons, may skip itself and may jump.
class CStepPage : public CPropertyPage {
public:
    // The template number is the only id. CPropertyPage keeps it in m_nIDHelp, which OnSetActive
    // logs, giving for example "active 222".
    CStepPage(UINT id, Journal& journal) : CPropertyPage(id), m_journal(journal) {}
    // Default buttons for a middle step. The wizard test overrides them for the first and last
    // steps.
    DWORD m_buttons = PSWIZB_BACK | PSWIZB_NEXT;
    BOOL m_skip = FALSE;
    // Returned from OnWizardNext. The default 0 lets the sheet move to the next page in order.
    LRESULT m_next = 0;
    // Logs first, so a skipped page is still recorded as asked. Returning FALSE makes the sheet
    // pass over the page in the direction of travel.
    BOOL OnSetActive() override {
        m_journal.Add("active " + std::to_string(m_nIDHelp));
        if (m_skip)
            return FALSE;
        // The wizard buttons belong to the sheet, so each page sets them again whenever it becomes
        // active.
        GetSheet()->SetWizardButtons(m_buttons);
        return CPropertyPage::OnSetActive();
    }
    LRESULT OnWizardNext() override { return m_next; }
    BOOL OnWizardFinish() override {
        m_journal.Add("finish");
        return TRUE;
    }
    Journal& m_journal;
};

TEST_F(SheetTest, WizardNavigatesJumpsSkipsAndFinishes) {
    Journal journal;
    CStepPage welcome(IDD_STEP1, journal), name(IDD_STEP2, journal), optional(IDD_STEP3, journal),
        finish(IDD_STEP4, journal);
    welcome.m_buttons = PSWIZB_NEXT;
    finish.m_buttons = PSWIZB_BACK | PSWIZB_FINISH;
    // The third step refuses activation, so both Next from step 2 and Back from step 4 pass over
    // it.
    optional.m_skip = TRUE;
    CPropertySheet wizard("Session Wizard");
    for (CStepPage* page : {&welcome, &name, &optional, &finish})
        wizard.AddPage(page);
    // Must come before DoModal: it makes the sheet a wizard, with Back, Next and Finish buttons
    // and no Apply.
    wizard.SetWizardMode();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.Item(ID_APPLY_NOW), nullptr);
        // The welcome page sets only PSWIZB_NEXT, so Back is disabled and pressing it fails.
        EXPECT_FALSE(w.IsEnabled(ID_WIZBACK));
        EXPECT_TRUE(w.IsVisible(ID_WIZNEXT));
        EXPECT_FALSE(w.IsVisible(ID_WIZFINISH));
        EXPECT_FALSE(w.Press(ID_WIZBACK));

        EXPECT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_EQ(w.ActivePage(), 1);
        // Next passes over a page that refuses activation.
        ::SetFocus(w.Item(ID_WIZNEXT));
        // From page 1, Next asks page 2, which refuses, and the sheet goes on to page 3 (indices
        // are zero-based). The focus sits on Next when it is pressed, and that button is then
        // hidden.
        EXPECT_TRUE(w.Press(ID_WIZNEXT));
        EXPECT_TRUE(journal.Has("active 222"));
        EXPECT_EQ(w.ActivePage(), 3);
        // PSWIZB_FINISH on the last step shows Finish in place of Next.
        EXPECT_TRUE(w.IsVisible(ID_WIZFINISH));
        EXPECT_FALSE(w.IsVisible(ID_WIZNEXT));
        // A page with nothing to type into gives the focus to Finish, not to Back: Return finishes.
        EXPECT_TRUE(w.HasFocus(ID_WIZFINISH));
        // Back passes over it too.
        EXPECT_TRUE(w.Press(ID_WIZBACK));
        EXPECT_EQ(w.ActivePage(), 1);
        // A page may keep the user (-1) or jump to a page by its template number.
        name.m_next = -1;
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 1);
        // IDD_STEP1 is the welcome page's template, so Next goes back to page 0.
        name.m_next = IDD_STEP1;
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 0);
        name.m_next = IDD_STEP4;
        // Trace: welcome's m_next is still 0, so this Next moves to page 1. Page 1 then returns
        // IDD_STEP4, and the second press jumps to page 3.
        w.Press(ID_WIZNEXT);
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 3);
        // Finish calls OnWizardFinish, whose TRUE lets the wizard close.
        EXPECT_TRUE(w.Press(ID_WIZFINISH));
    });
    // A wizard's DoModal answers with ID_WIZFINISH rather than IDOK.
    EXPECT_EQ(wizard.DoModal(), ID_WIZFINISH);
    EXPECT_TRUE(journal.Has("finish"));
}

// A plain wizard page procedure: the name page keeps the user until a name is typed.
INT_PTR NamePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    // Only notifications are handled. Every other message returns FALSE, so the default handling
    // runs.
    if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        // On each activation the page sends PSM_SETWIZBUTTONS to its parent, the sheet, offering
        // Back and Finish but no Next.
        if (header->code == PSN_SETACTIVE) {
            ::SendMessage(::GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
            return TRUE;
        }
        if (header->code == PSN_WIZFINISH) {
            // Reads the same static the test types into. An empty text puts TRUE in DWL_MSGRESULT,
            // which keeps the wizard open, and FALSE lets it finish.
            bool empty = ::GetWindowTextLength(::GetDlgItem(page, IDC_STEP_TEXT)) == 0;
            ::SetWindowLongPtr(page, DWL_MSGRESULT, empty ? TRUE : FALSE);
            // The answer travels in DWL_MSGRESULT. This TRUE only says that the notification was
            // handled.
            return TRUE;
        }
    }
    return FALSE;
}

INT_PTR WelcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam) {
    // WM_INITDIALOG carries the page's PROPSHEETPAGE, whose lParam holds the text the test put
    // there.
    if (message == WM_INITDIALOG) {
        auto* psp = reinterpret_cast<PROPSHEETPAGE*>(lParam);
        ::SetDlgItemText(page, IDC_STEP_TEXT, reinterpret_cast<LPCSTR>(psp->lParam));
        return TRUE;
    }
    // Shows only Next, because the first page has no page before it.
    if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == PSN_SETACTIVE) {
        ::SendMessage(::GetParent(page), PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
        return TRUE;
    }
    return FALSE;
}

TEST_F(SheetTest, PlainWizardRunsDialogProcedures) {
    PROPSHEETPAGE pages[2];
    pages[0].pszTemplate = MAKEINTRESOURCE(IDD_STEP1);
    pages[0].pfnDlgProc = &WelcomePageProc;
    // A string literal has static storage, so the pointer is still valid when WM_INITDIALOG reads
    // it.
    pages[0].lParam = reinterpret_cast<LPARAM>("Welcome text");
    pages[1].pszTemplate = MAKEINTRESOURCE(IDD_STEP2);
    pages[1].pfnDlgProc = &NamePageProc;
    PROPSHEETHEADER header;
    // PSH_PROPSHEETPAGE means ppsp points at an array of nPages page descriptions rather than at
    // page handles.
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_WIZARD | PSH_NOAPPLYNOW;
    header.pszCaption = "Add Port";
    header.nPages = 2;
    header.ppsp = pages;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet("Add Port"), [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_STEP_TEXT), "Welcome text");
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 1);
        w.SetText(IDC_STEP_TEXT, "");
        // With the static emptied, NamePageProc refuses to finish.
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen()) << "the page refused to finish";
        w.SetText(IDC_STEP_TEXT, "lpt1");
        w.Press(ID_WIZFINISH);
    });
    // PropertySheet returns 1 when the wizard finishes.
    EXPECT_EQ(PropertySheet(&header), 1);
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [](ModalWindow& w) { w.Press(IDCANCEL); });
    // It returns 0 when the wizard is cancelled. The same header and page array serve both runs.
    EXPECT_EQ(PropertySheet(&header), 0);
}

} // namespace

namespace {

// One long static that has to wrap. The test finds the label by the id 901.
const DialogItem kParagraphItems[] = {
    {DialogControl::Static, 901,
     "This wizard adds a port through which a printer prints on a remote system: over LPR/LPD to a "
     "print queue of the host, or through host support.\n\nClick Next to continue."},
};
const DialogTemplate kParagraphPage = MakeDialogTemplate("Welcome", WS_CHILD, 0, 0, kParagraphItems);

// At twice the scale two thirds of the screen are narrower than the page would like: the sheet is as
// wide as the screen allows, and a text that wraps keeps all its lines at the width the sheet gets.
QRT_TEST_CHILD(NarrowedWizard) {
    (void)args;
    // The scale applies only to this child process. The parent starts it through RunChild and
    // expects exit code 0.
    setenv("QT_SCALE_FACTOR", "2", 1);
    CPropertyPage page(MAKEINTRESOURCE(900));
    // 900 is in neither resource table, so the page takes its template from memory through
    // m_lpDialogTemplate.
    page.m_lpDialogTemplate = &kParagraphPage;
    CPropertySheet wizard("Add Port");
    wizard.AddPage(&page);
    wizard.SetWizardMode();
    // Counts the failed checks and becomes the child's exit code.
    int failures = 0;
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Sheet(), [&](ModalWindow& w) {
        // The label is found through the page's window, which exists once the wizard shows its
        // only page.
        auto* text = qobject_cast<QLabel*>(qrt::ui::WidgetOf(::GetDlgItem(page.m_hWnd, 901)));
        QWidget* sheet = qrt::ui::WidgetOf(w.Handle());
        // A missing label counts as a failure too. heightForWidth gives the height needed to show
        // every line at the label's current width.
        if (!text || text->height() < text->heightForWidth(text->width())) {
            fprintf(stderr, "the text is cut: %d pixels high, needs %d\n", text ? text->height() : 0,
                    text ? text->heightForWidth(text->width()) : 0);
            ++failures;
        }
        // The frame may not be wider than the usable part of its screen.
        if (sheet->width() > sheet->screen()->availableGeometry().width()) {
            fprintf(stderr, "the sheet is %d pixels wide, the screen %d\n", sheet->width(),
                    sheet->screen()->availableGeometry().width());
            ++failures;
        }
        w.Press(IDCANCEL);
    });
    wizard.DoModal();
    wizard.RemovePage(&page);
    return failures;
}

TEST_F(SheetTest, AWizardNarrowedToTheScreenKeepsEveryLineOfItsTexts) {
    EXPECT_EQ(qrt::test::RunChild("NarrowedWizard"), 0);
}

} // namespace
