// The face-lifting wizard's toolbar-and-popup step and its rules step with the Further Options window.
#include <cctype>
#include <cstdio>

#include "engine/TeDefs.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/Registry.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "rules/CActiveRule.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/appearance/FaceLiftingWizard.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term::appearance {
namespace {

// Function-local static holding the toolbar hooks. SetFaceLiftingToolbarHooks replaces it, and
// ApplyToolbar calls applyToolbar only when it is set.
FaceLiftingToolbarHooks& Hooks() {
    static FaceLiftingToolbarHooks hooks;
    return hooks;
}

// The Office check runs until it has reported once in this run of the program.
bool g_checkOffice = true;
// Window of the open Further Options dialog. It is set in that dialog's OnInitDialog, cleared in
// its OnDestroy and destructor, and read by IsFurtherOptionsOpen and FurtherOptionsWindow.
HWND g_furtherOptions = nullptr;

// Entry types passed to AddFLWizItem; AddKind adds its separator with type 0.
enum EntryType { kAction = 1, kSequence = 2 };

struct SampleEntry {
    // Wizard kind 1 to 5, matched against kKindBoxes and stored as the entry's FLWiz ID. Kind 3
    // has no samples, so adding it gives only a separator.
    int kind;
    EntryType type;
    UINT resourceId; // a picture of the icon library
    const char* title;
    const char* messageLine;
    // The URL of an action entry or the text of a send-sequence entry. The sequences hold a
    // backslash and "r" as two characters.
    const char* command;
};

// The sample entries each kind adds after its separator.
const SampleEntry kSampleEntries[] = {
    {1, kAction, 1020, "Notepad", "Run Windows Notepad", "file:///notepad.exe"},
    {1, kAction, 1040, "Calculator", "Run Windows Calculator", "file:///calc.exe"},
    {1, kAction, 1030, "Wordpad", "Run Windows Wordpad", "file:///wordpad.exe"},
    {2, kSequence, 6230, "Directory Contents", "View Directory Contents", "ls -aFlt\\r"},
    {2, kSequence, 6236, "Running Processes", "View Running Processes", "ps -a\\r"},
    {2, kSequence, 6214, "Current Users", "View Current Users", "who\\r"},
    {2, kSequence, 6232, "Printer Status", "View Printer Status", "lpstat -p\\r"},
    {4, kAction, 5130, "Browse the Web", "Run Default Web Browser", "http://www.quorbis.com/"},
    {4, kAction, 5020, "Send an Email", "Run Default Mail Client", "mailto:"},
    {5, kAction, 1110, "Microsoft Word", "Run Microsoft Word", "file:///winword.exe"},
    {5, kAction, 1100, "Microsoft Excel", "Run Microsoft Excel", "file:///excel.exe"},
    {5, kAction, 1120, "Microsoft Access", "Run Microsoft Access", "file:///msaccess.exe"},
};

// For each application, a resource string naming its program, which is checked with
// WindowsProgramInstalled, and the name listed when that program is missing.
constexpr struct {
    UINT program;
    const char* name;
} kOfficeApplications[] = {
    {IDS_WINWORD, "Microsoft Word"}, {IDS_EXCEL, "Microsoft Excel"}, {IDS_MSACCESS, "Microsoft Access"}};

// The check boxes of each kind: toolbar column, popup column.
constexpr struct {
    // OnSetActive and OnCommand walk this table, so a kind without a row has no boxes.
    int kind, toolbarBox, popupBox;
} kKindBoxes[] = {
    {1, IDC_FLWIZ_TB_ACCESSORIES, IDC_FLWIZ_POP_ACCESSORIES},
    {2, IDC_FLWIZ_TB_UNIX, IDC_FLWIZ_POP_UNIX},
    {3, IDC_FLWIZ_TB_TERMINAL_KEYS, IDC_FLWIZ_POP_TERMINAL_KEYS},
    {4, IDC_FLWIZ_TB_INTERNET, IDC_FLWIZ_POP_INTERNET},
    {5, IDC_FLWIZ_TB_OFFICE, IDC_FLWIZ_POP_OFFICE},
};

} // namespace

void SetFaceLiftingToolbarHooks(FaceLiftingToolbarHooks hooks) {
    Hooks() = std::move(hooks);
}

BOOL IsFurtherOptionsOpen() {
    return g_furtherOptions != nullptr;
}

HWND FurtherOptionsWindow() {
    return g_furtherOptions;
}

// ---------------------------------------------------------------- toolbar and popup step

BEGIN_MESSAGE_MAP(CppFLWIZToolbar, CFLWizPage)
END_MESSAGE_MAP()

CppFLWIZToolbar::CppFLWIZToolbar(CZnltermDoc* document)
    : CFLWizPage(IDD_FLWIZ_TOOLBAR, document, IDC_FLWIZ_TOOLBAR_PICTURE, PSWIZB_BACK | PSWIZB_NEXT) {}

// A kind is held when any user entry carries its FLWiz ID, including the separator that AddKind
// adds.
BOOL CppFLWIZToolbar::HoldsKind(const CMenuCustomData& menu, int kind) {
    for (const auto& entry : menu.GetUserEntries())
        if (entry->GetFLWizID() == kind)
            return TRUE;
    return FALSE;
}

void CppFLWIZToolbar::RemoveKind(CMenuCustomData& menu, int kind) {
    menu.RemoveFLWizItem(kind);
}

// Adds a separator tagged with the kind, then that kind's samples in table order. The class of the
// entry that AddFLWizItem creates decides whether the command is set as a URL or as a sequence.
// Nothing is removed first, so callers remove the kind where it may already be present.
void CppFLWIZToolbar::AddKind(CMenuCustomData& menu, int kind) {
    menu.AddFLWizItem(0, kind, 0, 0, 0, 0);
    menu.GetUserEntries().back()->SetTitle(AppearanceText(IDS_SEPARATOR).c_str());
    for (const SampleEntry& sample : kSampleEntries) {
        if (sample.kind != kind)
            continue;
        menu.AddFLWizItem(sample.type, kind, sample.resourceId, 0, 0, 0);
        CceBase& entry = *menu.GetUserEntries().back();
        entry.SetTitle(sample.title);
        entry.SetMessageLineText(sample.messageLine);
        if (auto* action = dynamic_cast<CceActionAs*>(&entry))
            action->SetURL(sample.command);
        else if (auto* sequence = dynamic_cast<CceSendSequence*>(&entry))
            sequence->SetSequence(sample.command);
    }
    // After the kind 5 entries are in place, their programs are looked for on this desktop.
    if (kind == 5)
        CheckOfficeApplications();
}

void CppFLWIZToolbar::CheckOfficeApplications() {
    // g_checkOffice is cleared only after the message has been shown, so while every program is
    // found the check runs again at each add.
    if (!g_checkOffice)
        return;
    // An application counts as installed when this desktop has a program for its job (what the
    // entries start in its place).
    CString missing;
    // Each missing application adds its name and a newline.
    for (const auto& application : kOfficeApplications)
        if (!WindowsProgramInstalled(AppearanceText(application.program)))
            missing += CString(application.name) + "\n";
    if (missing.empty())
        return;
    const CString format = AppearanceText(IDS_OFFICE_MISSING);
    CString text;
    // The list replaces the first "%s" by plain text substitution, so other percent signs are
    // shown as written. A format without "%s" is shown unchanged.
    const auto at = format.find("%s");
    text = at == CString::npos ? format : format.substr(0, at) + missing + format.substr(at + 2);
    ::MessageBox(m_hWnd, text.c_str(), AppearanceText(IDS_FLWIZ_TITLE).c_str(), MB_OK | MB_ICONINFORMATION);
    g_checkOffice = false;
}

// Must run before the page is shown. It sets m_pToolbar and m_pPopup, which OnSetActive
// dereferences, and keeps copies of both menus and the toolbar-shown value for OnCancel. The
// toolbar is then shown while the wizard runs.
void CppFLWIZToolbar::PrepareMenus() {
    m_dwToolbarShown = m_pDocument->m_Session.configToolbarShown;
    m_pToolbar = &m_pDocument->GetConfigToolbar();
    m_savedToolbar = std::make_unique<CMenuCustomData>(*m_pToolbar);
    ApplyToolbar(TRUE);
    m_pPopup = &m_pDocument->GetPopupMenu();
    m_savedPopup = std::make_unique<CMenuCustomData>(*m_pPopup);
    ApplyPopup();
}

// Trailing separators are removed before the hook and the repaint. The session's shown value
// becomes exactly 1 or 0.
void CppFLWIZToolbar::ApplyToolbar(BOOL show) {
    if (!m_pToolbar)
        return;
    m_pToolbar->RemoveEndSeparators();
    if (Hooks().applyToolbar)
        Hooks().applyToolbar(m_pDocument, show);
    m_pDocument->m_Session.configToolbarShown = show ? 1 : 0;
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
}

void CppFLWIZToolbar::ApplyPopup() {
    m_pPopup->RemoveEndSeparators();
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
}

BOOL CppFLWIZToolbar::OnInitDialog() {
    CFLWizPage::OnInitDialog();
    // When m_bFromPrompt is set, each kind on both menus is removed and added again, leaving each
    // kind's full sample set exactly once.
    if (m_bFromPrompt) {
        for (CMenuCustomData* menu : {m_pToolbar, m_pPopup}) {
            if (!menu)
                continue;
            for (int kind = 1; kind <= 5; ++kind) {
                RemoveKind(*menu, kind);
                AddKind(*menu, kind);
            }
        }
        ApplyToolbar(TRUE);
        ApplyPopup();
    }
    return TRUE;
}

BOOL CppFLWIZToolbar::OnSetActive() {
    for (const auto& boxes : kKindBoxes) {
        // The boxes are set from the menus each time the page shows; without a toolbar, its boxes
        // stay clear.
        CheckDlgButton(boxes.toolbarBox, m_pToolbar && HoldsKind(*m_pToolbar, boxes.kind) ? BST_CHECKED : 0);
        CheckDlgButton(boxes.popupBox, HoldsKind(*m_pPopup, boxes.kind) ? BST_CHECKED : 0);
    }
    return CFLWizPage::OnSetActive();
}

BOOL CppFLWIZToolbar::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(static_cast<DWORD>(wParam));
    // Only clicks on a kind box are handled here, and everything else goes to the base class. A
    // toolbar box reapplies both the toolbar and the popup; a popup box reapplies only the popup.
    if (HIWORD(static_cast<DWORD>(wParam)) == BN_CLICKED)
        for (const auto& boxes : kKindBoxes) {
            const bool toolbar = id == boxes.toolbarBox;
            if (!toolbar && id != boxes.popupBox)
                continue;
            CMenuCustomData* menu = toolbar ? m_pToolbar : m_pPopup;
            if (!menu)
                return TRUE;
            // The box state after the click decides: ticked adds the kind's entries and cleared
            // removes them.
            if (IsDlgButtonChecked(id) == BST_CHECKED)
                AddKind(*menu, boxes.kind);
            else
                RemoveKind(*menu, boxes.kind);
            if (toolbar)
                ApplyToolbar(TRUE);
            ApplyPopup();
            return TRUE;
        }
    return CFLWizPage::OnCommand(wParam, lParam);
}

void CppFLWIZToolbar::OnCancel() {
    // Restores the saved menus. ApplyToolbar writes 1 or 0, so the line after it puts back the
    // exact saved value.
    if (m_pToolbar && m_savedToolbar) {
        *m_pToolbar = *m_savedToolbar;
        ApplyToolbar(m_dwToolbarShown ? TRUE : FALSE);
    }
    m_pDocument->m_Session.configToolbarShown = m_dwToolbarShown;
    if (m_savedPopup)
        *m_pPopup = *m_savedPopup;
    m_pDocument->UpdateAllViews(nullptr, TE_HINT_REPAINT_ALL, nullptr);
    CFLWizPage::OnCancel();
}

// ---------------------------------------------------------------- rules step

BEGIN_MESSAGE_MAP(CppFLWIZRulesAgent, CFLWizPage)
ON_BN_CLICKED(IDC_FLWIZ_MENU_RULE, OnMenuRule)
ON_BN_CLICKED(IDC_FLWIZ_FKEY_RULE, OnFunctionKeyRule)
ON_BN_CLICKED(IDC_FLWIZ_EDIT_RULES, OnEditFieldRules)
ON_EN_CHANGE(IDC_FLWIZ_MENU_LINES, OnMenuLines)
ON_EN_CHANGE(IDC_FLWIZ_FKEY_LINES, OnFunctionKeyLines)
ON_BN_CLICKED(IDC_FLWIZ_FURTHER, OnFurtherOptions)
END_MESSAGE_MAP()

CppFLWIZRulesAgent::CppFLWIZRulesAgent(CZnltermDoc* document)
    : CFLWizPage(IDD_FLWIZ_RULES, document, IDC_FLWIZ_RULES_PICTURE, PSWIZB_BACK | PSWIZB_NEXT) {}

// Destroys the Further Options window, if it exists, before the page goes away.
CppFLWIZRulesAgent::~CppFLWIZRulesAgent() {
    CloseFurtherOptions();
}

// -1 marks an open end. (-1,-1) gives "*", (-1,7) "- 7", (3,-1) "3 -", (4,4) "4" and (2,9) "2 -
// 9"; ParseLines reads each of these back to the same pair.
CString CppFLWIZRulesAgent::FormatLines(int first, int last) {
    char text[40];
    if (first == -1 && last == -1)
        return "*";
    if (first == -1)
        std::snprintf(text, sizeof text, "- %d", last);
    else if (last == -1)
        std::snprintf(text, sizeof text, "%d -", first);
    else if (first == last)
        std::snprintf(text, sizeof text, "%d", first);
    else
        std::snprintf(text, sizeof text, "%d - %d", first, last);
    return text;
}

// Keeps digits, the first dash and the first star, and drops everything else. "1-2-3" keeps "1-23"
// and gives 1 and 23.
void CppFLWIZRulesAgent::ParseLines(const CString& text, int* first, int* last) {
    CString kept;
    bool dash = false, star = false;
    for (char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)))
            kept += c;
        else if (c == '-' && !dash) {
            kept += c;
            dash = true;
        } else if (c == '*' && !star) {
            kept += c;
            star = true;
        }
    }
    // Numbers beyond any screen are cut short rather than overflowing.
    auto number = [](const CString& digits) {
        // Only the first nine digits are read and the value is capped at 99999; no digits give -1.
        return digits.empty()
                   ? -1
                   : static_cast<int>(std::min<long long>(std::atoll(digits.substr(0, 9).c_str()), 99999));
    };
    // A lone star means all lines, and a star mixed with digits is ignored. Text with no digit,
    // dash or star also ends as -1 and -1.
    if (kept == "*") {
        *first = *last = -1;
        return;
    }
    CString digits;
    for (char c : kept)
        if (c != '*')
            digits += c;
    const auto at = digits.find('-');
    if (at == CString::npos) {
        *first = *last = number(digits);
    } else if (at == 0) {
        *first = -1;
        *last = number(digits.substr(1));
    } else if (at == digits.size() - 1) {
        *first = number(digits.substr(0, at));
        *last = -1;
    } else {
        *first = number(digits.substr(0, at));
        *last = number(digits.substr(at + 1));
        // A reversed range is put in order: "12-5" gives 5 and 12.
        if (*last < *first)
            std::swap(*first, *last);
    }
}

// Must run before the page is shown. It copies the rules and the system-wide setting for OnCancel,
// switches active checking on, and creates the Further Options object, without its window, which
// OnSetActive dereferences.
void CppFLWIZRulesAgent::PrepareRules() {
    CParseDetails& rules = m_pDocument->GetSessionRules();
    m_saved = std::make_unique<CParseDetails>();
    m_saved->Copy(rules);
    m_bSystemWideAtStart = rules.GetIfAddSystemAdvanced();
    rules.SetIfActiveChecking(TRUE);
    m_pFurther = std::make_unique<DlgFLWizAdvancedRules>(this);
}

BOOL CppFLWIZRulesAgent::HasWizardRule() const {
    for (const auto& rule : m_pDocument->GetSessionRules().Rules)
        if (rule->GetFLWizID() >= 1 && rule->GetFLWizID() <= 5)
            return TRUE;
    return FALSE;
}

void CppFLWIZRulesAgent::AddRule(int kind) {
    CParseDetails& rules = m_pDocument->GetSessionRules();
    // Read before adding, so the wizard rule page is added only with the first wizard rule;
    // RemoveRule drops the page once the last one is gone.
    const BOOL hadWizardRule = HasWizardRule();
    // Only menu rules (2) and function-key rules (3) carry the edited ranges; other kinds use -1,
    // meaning all lines.
    const int first = kind == 2 ? m_nMenuFirst : kind == 3 ? m_nKeysFirst : -1;
    const int last = kind == 2 ? m_nMenuLast : kind == 3 ? m_nKeysLast : -1;
    rules.AddFLWizRule(kind, first, last);
    if (!hadWizardRule)
        rules.AddFLWizRulePage();
    rules.OptimizePages();
    Refresh();
}

void CppFLWIZRulesAgent::RemoveRule(int kind) {
    CParseDetails& rules = m_pDocument->GetSessionRules();
    rules.RemoveFLWizRule(kind);
    if (!HasWizardRule())
        rules.RemoveFLWizRulePage();
    rules.OptimizePages();
    Refresh();
}

void CppFLWIZRulesAgent::SetSystemWideRules(BOOL on) {
    CParseDetails& rules = m_pDocument->GetSessionRules();
    rules.SetIfAddSystemAdvanced(on);
    if (on)
        rules.CombineSystemWideRules(&m_pDocument->GetSystemRules());
    else
        rules.ClearSystemWideRules();
}

BOOL CppFLWIZRulesAgent::OnInitDialog() {
    CFLWizPage::OnInitDialog();
    if (m_bFromPrompt)
        for (int kind : {4, 5, 1, 2, 3}) {
            RemoveRule(kind);
            AddRule(kind);
        }
    return TRUE;
}

BOOL CppFLWIZRulesAgent::OnSetActive() {
    // System-wide rules are switched off at each showing, so the Further Options box set below
    // starts cleared.
    SetSystemWideRules(FALSE);
    Refresh();
    BOOL menu = FALSE, keys = FALSE, fields = FALSE;
    m_pFurther->m_bWebAddress = m_pFurther->m_bMailAddress = 0;
    // The boxes and ranges are rebuilt from the rules. When a kind has several rules, the last
    // one's range wins.
    for (const auto& rule : m_pDocument->GetSessionRules().Rules)
        switch (rule->GetFLWizID()) {
        case 1:
            fields = TRUE;
            break;
        case 2:
            m_nMenuFirst = rule->FirstLine;
            m_nMenuLast = rule->LastLine;
            menu = TRUE;
            break;
        case 3:
            m_nKeysFirst = rule->FirstLine;
            m_nKeysLast = rule->LastLine;
            keys = TRUE;
            break;
        case 4:
            m_pFurther->m_bWebAddress = 1;
            break;
        case 5:
            m_pFurther->m_bMailAddress = 1;
            break;
        default:
            break;
        }
    m_pFurther->m_bSystemWide = m_pDocument->GetSessionRules().GetIfAddSystemAdvanced() ? 1 : 0;
    CheckDlgButton(IDC_FLWIZ_MENU_RULE, menu ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FLWIZ_FKEY_RULE, keys ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FLWIZ_EDIT_RULES, fields ? BST_CHECKED : BST_UNCHECKED);
    // Showing the ranges is no edit of them.
    m_bShowingLines = TRUE;
    SetDlgItemText(IDC_FLWIZ_MENU_LINES, FormatLines(m_nMenuFirst, m_nMenuLast).c_str());
    SetDlgItemText(IDC_FLWIZ_FKEY_LINES, FormatLines(m_nKeysFirst, m_nKeysLast).c_str());
    m_bShowingLines = FALSE;
    return CFLWizPage::OnSetActive();
}

void CppFLWIZRulesAgent::OnMenuRule() {
    IsDlgButtonChecked(IDC_FLWIZ_MENU_RULE) == BST_CHECKED ? AddRule(2) : RemoveRule(2);
}

void CppFLWIZRulesAgent::OnFunctionKeyRule() {
    IsDlgButtonChecked(IDC_FLWIZ_FKEY_RULE) == BST_CHECKED ? AddRule(3) : RemoveRule(3);
}

void CppFLWIZRulesAgent::OnEditFieldRules() {
    IsDlgButtonChecked(IDC_FLWIZ_EDIT_RULES) == BST_CHECKED ? AddRule(1) : RemoveRule(1);
}

// Empty text removes a ticked rule but keeps the box ticked and the stored range unchanged.
// Otherwise the parsed range is stored, and a ticked rule is removed and added again so that it
// takes the range. An unticked box only stores the range for a later tick.
void CppFLWIZRulesAgent::LinesEdited(int kind, int editId, int boxId, int* first, int* last) {
    if (m_bShowingLines)
        return;
    const CString text = GetDlgItemTextString(editId);
    const BOOL ticked = IsDlgButtonChecked(boxId) == BST_CHECKED;
    if (text.empty()) {
        if (ticked)
            RemoveRule(kind);
        return;
    }
    ParseLines(text, first, last);
    if (ticked) {
        RemoveRule(kind);
        AddRule(kind);
    }
}

void CppFLWIZRulesAgent::OnMenuLines() {
    LinesEdited(2, IDC_FLWIZ_MENU_LINES, IDC_FLWIZ_MENU_RULE, &m_nMenuFirst, &m_nMenuLast);
}

void CppFLWIZRulesAgent::OnFunctionKeyLines() {
    LinesEdited(3, IDC_FLWIZ_FKEY_LINES, IDC_FLWIZ_FKEY_RULE, &m_nKeysFirst, &m_nKeysLast);
}

void CppFLWIZRulesAgent::OnFurtherOptions() {
    // Any open window is destroyed first, so at most one exists. The dialog is modeless, with this
    // page as parent.
    CloseFurtherOptions();
    m_pFurther->CreateIndirect(AppearanceTemplate(IDD_FLWIZ_FURTHER_OPTIONS), this);
    m_pFurther->ShowWindow(SW_SHOW);
}

void CppFLWIZRulesAgent::CloseFurtherOptions() {
    if (m_pFurther && m_pFurther->m_hWnd)
        m_pFurther->DestroyWindow();
}

// The window edits this page's rules, so it is closed whenever the wizard moves away.
LRESULT CppFLWIZRulesAgent::OnWizardBack() {
    CloseFurtherOptions();
    return CFLWizPage::OnWizardBack();
}

LRESULT CppFLWIZRulesAgent::OnWizardNext() {
    CloseFurtherOptions();
    return CFLWizPage::OnWizardNext();
}

void CppFLWIZRulesAgent::OnCancel() {
    CloseFurtherOptions();
    if (m_saved)
        m_pDocument->GetSessionRules().Copy(*m_saved);
    SetSystemWideRules(m_bSystemWideAtStart);
    Refresh();
    CFLWizPage::OnCancel();
}

// ---------------------------------------------------------------- Further Options

BEGIN_MESSAGE_MAP(DlgFLWizAdvancedRules, CHelpDialog)
ON_BN_CLICKED(IDC_FLWIZ_WEB_RULE, OnWebAddress)
ON_BN_CLICKED(IDC_FLWIZ_MAIL_RULE, OnMailAddress)
ON_BN_CLICKED(IDC_FLWIZ_SYSTEM_RULES, OnSystemWide)
ON_WM_DESTROY()
END_MESSAGE_MAP()

DlgFLWizAdvancedRules::DlgFLWizAdvancedRules(CppFLWIZRulesAgent* rulesPage)
    : CHelpDialog(static_cast<UINT>(IDD_FLWIZ_FURTHER_OPTIONS), nullptr), m_pRulesPage(rulesPage) {
    m_lpDialogTemplate = AppearanceTemplate(IDD_FLWIZ_FURTHER_OPTIONS);
}

// Destroys the window if it is still open. The global is cleared only while it still names this
// object's window.
DlgFLWizAdvancedRules::~DlgFLWizAdvancedRules() {
    if (m_hWnd)
        DestroyWindow();
    if (g_furtherOptions == m_hWnd)
        g_furtherOptions = nullptr;
}

BOOL DlgFLWizAdvancedRules::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // Recorded here, so IsFurtherOptionsOpen is true only while the window exists.
    g_furtherOptions = m_hWnd;
    CheckDlgButton(IDC_FLWIZ_WEB_RULE, m_bWebAddress ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FLWIZ_MAIL_RULE, m_bMailAddress ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_FLWIZ_SYSTEM_RULES, m_bSystemWide ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// The dialog is modeless, so OK and Cancel only destroy the window; each box has already applied
// its change when clicked.
void DlgFLWizAdvancedRules::OnOK() {
    DestroyWindow();
}

void DlgFLWizAdvancedRules::OnCancel() {
    DestroyWindow();
}

void DlgFLWizAdvancedRules::OnDestroy() {
    g_furtherOptions = nullptr;
    CHelpDialog::OnDestroy();
}

void DlgFLWizAdvancedRules::OnWebAddress() {
    m_bWebAddress = IsDlgButtonChecked(IDC_FLWIZ_WEB_RULE) == BST_CHECKED ? 1 : 0;
    // Web addresses are wizard kind 4.
    m_bWebAddress ? m_pRulesPage->AddRule(4) : m_pRulesPage->RemoveRule(4);
}

void DlgFLWizAdvancedRules::OnMailAddress() {
    m_bMailAddress = IsDlgButtonChecked(IDC_FLWIZ_MAIL_RULE) == BST_CHECKED ? 1 : 0;
    // Mail addresses are wizard kind 5.
    m_bMailAddress ? m_pRulesPage->AddRule(5) : m_pRulesPage->RemoveRule(5);
}

void DlgFLWizAdvancedRules::OnSystemWide() {
    m_bSystemWide = IsDlgButtonChecked(IDC_FLWIZ_SYSTEM_RULES) == BST_CHECKED ? 1 : 0;
    // Combines or clears the system-wide rules on the page's document, then asks the page to
    // refresh the session.
    m_pRulesPage->SetSystemWideRules(m_bSystemWide);
    m_pRulesPage->RefreshSession();
}

} // namespace qrt::term::appearance
