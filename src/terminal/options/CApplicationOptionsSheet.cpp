// The Application Properties sheet and its pages and dialogs.
#include "terminal/options/CApplicationOptionsSheet.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "engine/CTeData.h"
#include "engine/EngineResources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsIcons.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/options/TerminalTextPages.h"
#include "terminal/toolbars/CConfigurableToolbarPage.h"
#include "utils/CMenuCustomData.h"
#include "utils/CdlgKeySequence.h"
#include "utils/DataFolders.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {
namespace {

// The button handlers index this array by a button's id minus the first id of its range. The order
// must follow the ids IDC_HELP_RETURN..IDC_HELP_ESCAPE and IDC_CLOSURE_RETURN..IDC_CLOSURE_ESCAPE.
constexpr char kControlCharacters[] = {13, 9, 10, 8, 27}; // Return, Tab, Newline, Backspace, Escape
constexpr int kMouseButtonsMetric = 43;                   // SM_CMOUSEBUTTONS

// "%1" of a string table text replaced by the argument.
CString FormatOne(UINT id, const CString& argument) {
    // Only the first "%1" is replaced. A text without one is returned unchanged and the argument
    // is dropped.
    CString text = OptionsText(id);
    const size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return text;
}

// Gives 0 for a window that is not yet created. A list measured that early gets only kExtentMargin
// as its extent.
int TextWidth(CWnd* window, const CString& text) {
    if (!window || !window->m_hWnd)
        return 0;
    CClientDC dc(window);
    return static_cast<int>(dc.GetTextExtent(text).cx);
}

// The pixels of four horizontal dialog units of the dialog (its horizontal base unit).
int HorizontalBaseUnit(HWND dialog) {
    // MapDialogRect turns the 4-unit width into pixels. The max keeps the result at least 1,
    // because OnInitDialog of the mouse page divides by it.
    RECT units{0, 0, 4, 8};
    ::MapDialogRect(dialog, &units);
    return std::max(1, static_cast<int>(units.right));
}

// The list scrolls sideways as far as its widest line reaches.
constexpr int kExtentMargin = 10;

// The string table text must hold four %s, filled with the four values in order. snprintf cuts the
// result to the 1023 characters the buffer holds.
CString FormatFour(UINT id, const std::array<CString, 4>& values) {
    char text[1024];
    std::snprintf(text, sizeof text, OptionsText(id).c_str(), values[0].c_str(), values[1].c_str(),
                  values[2].c_str(), values[3].c_str());
    return text;
}

} // namespace

// ---- Application ----

IMPLEMENT_DYNAMIC(CHelpSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CHelpSettingsPage, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_HELP_RETURN, IDC_HELP_ESCAPE, OnControlButton)
ON_BN_CLICKED(IDC_RUN_AS_XCLIENT, OnRunAsXClient)
ON_BN_CLICKED(IDC_XCLIENT_ADVANCED, OnXAdvanced)
END_MESSAGE_MAP()

CHelpSettingsPage::CHelpSettingsPage() : CHelpPropertyPage(static_cast<UINT>(IDD_APPLICATION_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_APPLICATION_PAGE);
}

void CHelpSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    // Only these three values pass through data exchange. The X prefix and suffix are kept in
    // members and change only through the Advanced dialog.
    DDX_Text(dx, IDC_REMOTE_COMMAND, m_strRemoteCommand);
    DDX_Check(dx, IDC_RUN_AS_XCLIENT, m_bRunAsXClient);
    DDX_Text(dx, IDC_HELP_SEQUENCE, m_strHelpSequence);
}

BOOL CHelpSettingsPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // The X client controls are shown only where X is installed. OnRunAsXClient then enables
    // Advanced according to the check box.
    if (IsXInstalled()) {
        for (int id : {IDC_RUN_AS_XCLIENT, IDC_XCLIENT_ADVANCED})
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_SHOW);
        OnRunAsXClient();
    }
    return TRUE;
}

void CHelpSettingsPage::OnControlButton(UINT id) {
    // For example, the second button of the range inserts character 9, Tab.
    InsertControlCharacter(this, IDC_HELP_SEQUENCE, kControlCharacters[id - IDC_HELP_RETURN]);
}

void CHelpSettingsPage::OnRunAsXClient() {
    if (CWnd* advanced = GetDlgItem(IDC_XCLIENT_ADVANCED))
        advanced->EnableWindow(IsDlgButtonChecked(IDC_RUN_AS_XCLIENT) == BST_CHECKED);
}

void CHelpSettingsPage::OnXAdvanced() {
    // Reads the page first so that a command typed on it reaches the dialog. UpdateData(FALSE)
    // then shows the command edited there. Cancel changes nothing.
    UpdateData(TRUE);
    CdlgXAdvanced dialog(this);
    dialog.m_strPrefix = m_strXPrefix;
    dialog.m_strCommand = m_strRemoteCommand;
    dialog.m_strSuffix = m_strXSuffix;
    if (dialog.DoModal() == IDOK) {
        m_strXPrefix = dialog.m_strPrefix;
        m_strRemoteCommand = dialog.m_strCommand;
        m_strXSuffix = dialog.m_strSuffix;
        UpdateData(FALSE);
    }
}

// The user cannot leave the page while Run as X client is checked and the remote command is empty.
// Focus moves to the command field.
BOOL CHelpSettingsPage::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    if (m_bRunAsXClient && m_strRemoteCommand.empty()) {
        AfxMessageBox(OptionsText(IDS_XCLIENT_REQUIRED).c_str(), MB_OK | MB_ICONSTOP);
        if (CWnd* command = GetDlgItem(IDC_REMOTE_COMMAND))
            command->SetFocus();
        return FALSE;
    }
    return TRUE;
}

IMPLEMENT_DYNAMIC(CdlgXAdvanced, CHelpDialog)

CdlgXAdvanced::CdlgXAdvanced(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD_XCLIENT_ADVANCED), parent) {
    m_lpDialogTemplate = OptionsTemplate(IDD_XCLIENT_ADVANCED);
}

void CdlgXAdvanced::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_XCLIENT_PREFIX, m_strPrefix);
    DDX_Text(dx, IDC_REMOTE_COMMAND, m_strCommand);
    DDX_Text(dx, IDC_XCLIENT_SUFFIX, m_strSuffix);
}

// ---- Closure Options ----

IMPLEMENT_DYNAMIC(CClosureSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CClosureSettingsPage, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_CLOSURE_DISCONNECT, IDC_CLOSURE_SEND, OnAction)
ON_COMMAND_RANGE(IDC_CLOSURE_RETURN, IDC_CLOSURE_ESCAPE, OnControlButton)
END_MESSAGE_MAP()

CClosureSettingsPage::CClosureSettingsPage() : CHelpPropertyPage(static_cast<UINT>(IDD_CLOSURE_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_CLOSURE_PAGE);
}

void CClosureSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_CLOSE_ON_DISCONNECT, m_bCloseOnDisconnect);
    DDX_Check(dx, IDC_PROMPT_TO_SAVE, m_bPromptToSave);
    // m_nAction is the radio's position in the group starting at IDC_CLOSURE_DISCONNECT.
    // StoreIntoDocument treats 1 as sending a sequence.
    DDX_Radio(dx, IDC_CLOSURE_DISCONNECT, m_nAction);
    DDX_Text(dx, IDC_CLOSURE_SEQUENCE, m_strSequence);
}

BOOL CClosureSettingsPage::OnSetActive() {
    const BOOL result = CHelpPropertyPage::OnSetActive();
    // Enabling is applied each time the page is shown, after the base class has set the controls
    // from the members.
    ApplyEnabling();
    return result;
}

void CClosureSettingsPage::ApplyEnabling() {
    const BOOL send = IsDlgButtonChecked(IDC_CLOSURE_SEND) == BST_CHECKED;
    // This relies on the ids from IDC_CLOSURE_LABEL to IDC_CLOSURE_ESCAPE being consecutive. An id
    // with no control is skipped.
    for (UINT id = IDC_CLOSURE_LABEL; id <= IDC_CLOSURE_ESCAPE; ++id)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(send);
}

void CClosureSettingsPage::OnAction(UINT) {
    ApplyEnabling();
}

void CClosureSettingsPage::OnControlButton(UINT id) {
    InsertControlCharacter(this, IDC_CLOSURE_SEQUENCE, kControlCharacters[id - IDC_CLOSURE_RETURN]);
}

// ---- Mouse mapping dialog ----

IMPLEMENT_DYNAMIC(CdlgMouseMappingConfigure, CHelpDialog)

BEGIN_MESSAGE_MAP(CdlgMouseMappingConfigure, CHelpDialog)
ON_COMMAND_RANGE(IDC_MOUSE_DISABLED, IDC_MOUSE_SEND, OnMode)
ON_BN_CLICKED(IDC_MOUSE_DEFINE, OnDefine)
ON_LBN_DBLCLK(IDC_MOUSE_SEQUENCES, OnDefine)
END_MESSAGE_MAP()

CdlgMouseMappingConfigure::CdlgMouseMappingConfigure(CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD_MOUSE_CONFIGURE), parent) {
    m_lpDialogTemplate = OptionsTemplate(IDD_MOUSE_CONFIGURE);
}

BOOL CdlgMouseMappingConfigure::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    // The event and the default action are string ids into the engine's strings.
    SetWindowText(LoadEngineString(static_cast<UINT>(m_Mapping.m_nEvent)).c_str());
    SetDlgItemText(IDC_MOUSE_DEFAULT_LABEL, LoadEngineString(static_cast<UINT>(m_Mapping.m_nAction)).c_str());
    // The kind chooses the radio by offset from IDC_MOUSE_DISABLED. An out-of-range kind such as 5
    // shows as the third radio, and -1 shows as the first.
    const int mode = std::clamp(m_Mapping.m_nMappingKind, 0, 2);
    CheckRadioButton(IDC_MOUSE_DISABLED, IDC_MOUSE_SEND, IDC_MOUSE_DISABLED + mode);
    FillSequences();
    ApplyEnabling();
    return TRUE;
}

void CdlgMouseMappingConfigure::FillSequences() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_SEQUENCES));
    list->ResetContent();
    // A drag has four sequences, left, right, up and down, in m_strUser[0..3]. Any other event
    // uses only m_strUser[0].
    if (IsDrag()) {
        const UINT ids[] = {IDS_MOUSE_LEFT, IDS_MOUSE_RIGHT, IDS_MOUSE_UP, IDS_MOUSE_DOWN};
        for (int i = 0; i < 4; ++i)
            list->AddString(FormatOne(ids[i], m_Mapping.m_strUser[static_cast<size_t>(i)]).c_str());
    } else {
        list->AddString(FormatOne(IDS_MOUSE_CLICK, m_Mapping.m_strUser[0]).c_str());
    }
    // The widest line sets the list's horizontal extent. A line with a tab counts its label as 32
    // dialog units: with a base unit of 8 pixels that is 64 pixels, plus the width of the text
    // after the tab.
    int widest = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString line;
        list->GetText(i, line);
        const auto tab = line.find('\t');
        // A line's width: its label up to the tab stop, then the sequence.
        widest = std::max(widest, tab == CString::npos ? TextWidth(list, line)
                                                       : 32 * HorizontalBaseUnit(m_hWnd) / 4 +
                                                             TextWidth(list, line.substr(tab + 1)));
    }
    list->SetHorizontalExtent(widest + kExtentMargin);
    // The last chosen line is selected again, limited to the last line. For example, 3 in a
    // one-line click list gives 0.
    list->SetCurSel(std::min(m_nSelectedSequence, list->GetCount() - 1));
}

void CdlgMouseMappingConfigure::ApplyEnabling() {
    const BOOL send = IsDlgButtonChecked(IDC_MOUSE_SEND) == BST_CHECKED;
    for (int id : {IDC_MOUSE_SEQUENCES, IDC_MOUSE_DEFINE})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(send);
}

void CdlgMouseMappingConfigure::OnMode(UINT) {
    ApplyEnabling();
}

void CdlgMouseMappingConfigure::OnDefine() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_SEQUENCES));
    const int selection = list->GetCurSel();
    if (selection < 0)
        return;
    // Remembered so that FillSequences selects the same line after refilling the list.
    m_nSelectedSequence = selection;
    // "Define Sequence", with its buttons for control characters and terminal keys.
    CdlgKeySequence dialog(this);
    dialog.m_strSequence = m_Mapping.m_strUser[static_cast<size_t>(selection)];
    if (dialog.DoModal() == IDOK) {
        m_Mapping.m_strUser[static_cast<size_t>(selection)] = dialog.m_strSequence;
        FillSequences();
    }
}

void CdlgMouseMappingConfigure::OnOK() {
    // The mode is read from the radios here because this dialog has no data exchange for it. If no
    // radio is checked, the kind stays as it was.
    for (int mode = 0; mode < 3; ++mode)
        if (IsDlgButtonChecked(IDC_MOUSE_DISABLED + mode) == BST_CHECKED)
            m_Mapping.m_nMappingKind = mode;
    CHelpDialog::OnOK();
}

// ---- Mouse mapping page ----

IMPLEMENT_DYNAMIC(CppMouseMappings, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CppMouseMappings, CHelpPropertyPage)
ON_BN_CLICKED(IDC_MOUSE_SHOW_LEFT, OnShow)
ON_BN_CLICKED(IDC_MOUSE_SHOW_MIDDLE, OnShow)
ON_BN_CLICKED(IDC_MOUSE_SHOW_RIGHT, OnShow)
ON_LBN_SELCHANGE(IDC_MOUSE_LIST, OnSelection)
ON_LBN_DBLCLK(IDC_MOUSE_LIST, OnConfigure)
ON_BN_CLICKED(IDC_MOUSE_CONFIGURE, OnConfigure)
END_MESSAGE_MAP()

CppMouseMappings::CppMouseMappings() : CHelpPropertyPage(static_cast<UINT>(IDD_MOUSE_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_MOUSE_PAGE);
}

void CppMouseMappings::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_MOUSE_SHOW_LEFT, m_bShowLeft);
    DDX_Check(dx, IDC_MOUSE_SHOW_MIDDLE, m_bShowMiddle);
    DDX_Check(dx, IDC_MOUSE_SHOW_RIGHT, m_bShowRight);
    DDX_Check(dx, IDC_MOUSE_SINGLE_IMMEDIATE, m_bSingleImmediate);
}

// A host-programmed mapping shows the host's sequences whatever its kind. Otherwise kind 0 shows
// as disabled, 1 as the default action, and any other kind as the user's sequences.
CString CppMouseMappings::Describe(const CMouseMappingInfo& mapping, bool drag) {
    if (mapping.m_bHostProgrammed)
        return drag ? FormatFour(IDS_MOUSE_PROGRAMMED_DRAG, mapping.m_strHost)
                    : FormatOne(IDS_MOUSE_PROGRAMMED, mapping.m_strHost[0]);
    switch (mapping.m_nMappingKind) {
    case 0:
        return OptionsText(IDS_MOUSE_DISABLED);
    case 1:
        return FormatOne(IDS_MOUSE_DEFAULT, LoadEngineString(static_cast<UINT>(mapping.m_nAction)));
    default:
        return drag ? FormatFour(IDS_MOUSE_SEQUENCES, mapping.m_strUser)
                    : FormatOne(IDS_MOUSE_SEQUENCE, mapping.m_strUser[0]);
    }
}

BOOL CppMouseMappings::OnInitDialog() {
    // kMouseButtonsMetric asks for the number of mouse buttons. The middle button is set to be
    // shown before the base OnInitDialog runs, so data exchange checks its box.
    m_nButtons = GetSystemMetrics(kMouseButtonsMetric);
    if (m_nButtons >= 3)
        m_bShowMiddle = 1;
    CHelpPropertyPage::OnInitDialog();
    // The middle check box is enabled only for a mouse with three or more buttons.
    if (m_nButtons >= 3)
        if (CWnd* middle = GetDlgItem(IDC_MOUSE_SHOW_MIDDLE))
            middle->EnableWindow(TRUE);
    ShowOptionsIcon(m_hWnd, IDC_MOUSE_ICON,
                    m_nButtons >= 3 ? IDI_MOUSE_THREE_BUTTONS : IDI_MOUSE_TWO_BUTTONS);
    // One tab stop after the widest action name, so that the descriptions stand in one column.
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_LIST));
    int widest = 0;
    for (const CMouseMappingInfo& mapping : m_Mappings)
        widest =
            std::max(widest, TextWidth(list, LoadEngineString(static_cast<UINT>(mapping.m_nEvent)) + ": "));
    const int base = HorizontalBaseUnit(m_hWnd);
    // The tab stop is in dialog units: the widest label converted, plus 10 units of gap. For
    // example, 120 pixels at a base of 8 give 60 + 10 = 70 units, and m_nTabPixels is 70 * 8 / 4 =
    // 140.
    const int stop = widest * 4 / base + 10;
    list->SetTabStops(1, &stop);
    m_nTabPixels = stop * base / 4;
    BuildList();
    OnSelection();
    return TRUE;
}

void CppMouseMappings::BuildList() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_LIST));
    list->ResetContent();
    // m_Mappings holds three actions for each of the three buttons, at index button * 3 + action.
    // Action 2 is the drag, described with four sequences.
    const int shown[] = {m_bShowLeft, m_bShowMiddle, m_bShowRight};
    int selection = 0;
    int widest = 0;
    for (int button = 0; button < 3; ++button) {
        if (!shown[button])
            continue;
        for (int action = 0; action < 3; ++action) {
            const int index = button * 3 + action;
            const CMouseMappingInfo& mapping = m_Mappings[static_cast<size_t>(index)];
            const CString description = Describe(mapping, action == 2);
            const CString line = LoadEngineString(static_cast<UINT>(mapping.m_nEvent)) + ": \t" + description;
            widest = std::max(widest, m_nTabPixels + TextWidth(list, description));
            const int at = list->AddString(line.c_str());
            // Each item carries its index into m_Mappings, because hidden buttons shift list
            // positions away from mapping indexes.
            list->SetItemData(at, static_cast<DWORD_PTR>(index));
            // If the remembered mapping belongs to a hidden button, the first line is selected.
            if (index == m_nSelected)
                selection = at;
        }
    }
    list->SetCurSel(selection);
    list->SetHorizontalExtent(widest + kExtentMargin);
}

void CppMouseMappings::OnShow() {
    // Reads the check boxes first, so BuildList sees which buttons to show.
    UpdateData(TRUE);
    BuildList();
    OnSelection();
}

void CppMouseMappings::OnSelection() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_LIST));
    const int selection = list->GetCurSel();
    // Configure is disabled when nothing is selected or the mapping is host-programmed.
    const bool programmed =
        selection < 0 || m_Mappings[static_cast<size_t>(list->GetItemData(selection))].m_bHostProgrammed;
    if (CWnd* configure = GetDlgItem(IDC_MOUSE_CONFIGURE))
        configure->EnableWindow(!programmed);
}

void CppMouseMappings::OnConfigure() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_MOUSE_LIST));
    const int selection = list->GetCurSel();
    if (selection < 0)
        return;
    const int index = static_cast<int>(list->GetItemData(selection));
    CMouseMappingInfo& mapping = m_Mappings[static_cast<size_t>(index)];
    if (mapping.m_bHostProgrammed)
        return; // what the host programmed is the host's to change
    CdlgMouseMappingConfigure dialog(this);
    // The dialog works on a copy. Only OK writes the mapping back and rebuilds the list with it
    // selected.
    dialog.m_Mapping = mapping;
    dialog.m_nActionIndex = index;
    if (dialog.DoModal() == IDOK) {
        mapping = dialog.m_Mapping;
        m_nSelected = index;
        BuildList();
    }
}

// ---- Application Properties ----

IMPLEMENT_DYNAMIC(CApplicationOptionsSheet, CHelpPropertySheet)

CApplicationOptionsSheet::CApplicationOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage)
    : CHelpPropertySheet(OptionsText(IDS_APPLICATION_PROPERTIES).c_str(), parent, startPage),
      m_pDocument(document), m_pData(document->GetTeData()) {
    // The pages get copies of the document's settings before any page window exists.
    // StoreIntoDocument copies them back after OK.
    m_applicationPage.m_strHelpSequence = document->GetHelpSequence();
    m_applicationPage.m_strRemoteCommand = document->GetRemoteCommand();
    m_applicationPage.m_bRunAsXClient = document->GetRunAsXClient();
    m_applicationPage.m_strXPrefix = document->GetXClientPrefix();
    m_applicationPage.m_strXSuffix = document->GetXClientSuffix();
    if (const CClosureInfo* closure = document->GetClosureInfo()) {
        m_closurePage.m_bCloseOnDisconnect = closure->GetCloseOnDisconnect();
        // Action 1 means a sequence is sent at closure, and only then is the readable sequence
        // loaded into the page.
        m_closurePage.m_nAction = closure->GetSendSequence() ? 1 : 0;
        m_closurePage.m_bPromptToSave = closure->GetPromptToSave();
        if (m_closurePage.m_nAction == 1)
            m_closurePage.m_strSequence = closure->GetReadableSequence();
    }
    if (m_pData) {
        m_mousePage.m_Mappings = m_pData->m_MouseMappings;
        m_mousePage.m_bSingleImmediate = m_pData->m_bMouseMappingOn;
    }
    AddPage(&m_applicationPage);
    AddPage(&m_closurePage);
    AddPage(&m_mousePage);
}

void CApplicationOptionsSheet::StoreIntoDocument() {
    // The closure settings are built afresh. The sequence is passed only when the send action is
    // chosen, otherwise an empty one.
    const BOOL send = m_closurePage.m_nAction == 1;
    CClosureInfo closure(m_closurePage.m_bCloseOnDisconnect, send,
                         send ? m_closurePage.m_strSequence.c_str() : "", m_closurePage.m_bPromptToSave);
    m_pDocument->SetClosureInfo(&closure);
    // Close would send nothing to end the host application: the user cannot choose it.
    if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
        if (CMenu* system = main->GetSystemMenu(FALSE))
            system->EnableMenuItem(
                SC_CLOSE,
                MF_BYCOMMAND | (send && m_closurePage.m_strSequence.empty() ? MF_GRAYED : MF_ENABLED));
    m_pDocument->SetHelpSequence(m_applicationPage.m_strHelpSequence.c_str());
    m_pDocument->SetRemoteCommand(m_applicationPage.m_strRemoteCommand);
    m_pDocument->SetRunAsXClient(m_applicationPage.m_bRunAsXClient);
    m_pDocument->SetXClientPrefix(m_applicationPage.m_strXPrefix);
    m_pDocument->SetXClientSuffix(m_applicationPage.m_strXSuffix);
    // Where X is installed, the prefix and suffix are also written under HKEY_LOCAL_MACHINE.
    if (IsXInstalled()) {
        SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators", "X Client Prefix", REG_SZ + REG_CSTRING,
                    &m_pDocument->GetXClientPrefix(), 0, 1);
        SetRegValue(HKEY_LOCAL_MACHINE, "Common\\Emulators", "X Client Suffix", REG_SZ + REG_CSTRING,
                    &m_pDocument->GetXClientSuffix(), 0, 1);
    }
    if (m_pData) {
        m_pData->m_MouseMappings = m_mousePage.m_Mappings;
        m_pData->m_bMouseMappingOn = m_mousePage.m_bSingleImmediate;
    }
}

namespace {

std::vector<ApplicationPageFactory>& PageFactories() {
    // A function-local static exists on first use, so modules can register factories from their
    // own static initialisers in any order.
    static std::vector<ApplicationPageFactory> factories;
    return factories;
}

// For the gallery: the sheet of a new session with the pages other modules add and the toolbar page.
const qrt::ui::GallerySample kApplicationSample({IDD_APPLICATION_PAGE, IDD_CLOSURE_PAGE, IDD_MOUSE_PAGE}, [] {
    // A fresh document, so the gallery shows the sheet with a new session's settings.
    CZnltermDoc document;
    if (document.OnNewDocument())
        OnConfigureApplication(&document, nullptr, 0);
});

} // namespace

void AddApplicationPageFactory(ApplicationPageFactory factory) {
    // Factories are kept in registration order, and OnConfigureApplication adds their pages in
    // that order.
    PageFactories().push_back(std::move(factory));
}

BOOL OnConfigureApplication(CZnltermDoc* document, CWnd* parent, UINT startPage) {
    if (!document)
        return FALSE;
    CApplicationOptionsSheet sheet(document, parent, startPage);
    // Pages other modules add (the popup menu page) come before the toolbar page.
    std::vector<std::unique_ptr<CPropertyPage>> added;
    // A factory may return no page, and then nothing is added. The added pages are owned by added,
    // which stays alive until the function returns.
    for (const ApplicationPageFactory& factory : PageFactories())
        if (auto page = factory(document)) {
            sheet.AddPage(page.get());
            added.push_back(std::move(page));
        }
    // The toolbar's name is taken before the sheet runs and passed to ApplyConfigurableToolbarPage
    // with the page.
    const CString toolbarTitle = document->GetConfigToolbar().GetName();
    std::unique_ptr<CConfigurableToolbarPage> toolbarPage = CreateConfigurableToolbarPage(document);
    sheet.AddPage(toolbarPage.get());
    // On cancel, the sheet's own pages and the toolbar page store nothing in the document.
    if (sheet.DoModal() != IDOK)
        return FALSE;
    // Settings are stored first, then the toolbar page is applied. Only after both are all views
    // refreshed and the document marked as modified.
    sheet.StoreIntoDocument();
    ApplyConfigurableToolbarPage(document, *toolbarPage, toolbarTitle);
    document->UpdateAllViews(nullptr, 0, nullptr);
    document->SetModifiedFlag(TRUE);
    return TRUE;
}

} // namespace qrt::term::options
