// The keyboard settings page.
#include "keymap/CKeyboardSettingsPage.h"

#include "keymap/CKeyMapInfo.h"
#include "keymap/KeyMapResources.h"
#include "platform/FileSystem.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

// The message id comes from the registered name, so the worker's post, the page's handler and the
// message forwarded to the sheet all use the same id.
const UINT WM_KEYMAPTHREAD = RegisterWindowMessage("WM_KEYMAPTHREAD");

namespace {

// Both ends are trimmed of spaces and tabs, and an all-blank text gives an empty string.
CString Trimmed(const CString& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == CString::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

IMPLEMENT_DYNAMIC(CKeyboardSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CKeyboardSettingsPage, CHelpPropertyPage)
ON_BN_CLICKED(IDC_KEYBOARD_CONFIGURE, OnConfigure)
ON_CBN_SELCHANGE(IDC_KEYBOARD_TYPE, OnKeyboardTypeChanged)
ON_BN_CLICKED(IDC_KEYBOARD_ALT_KEY, OnAltKeyClicked)
ON_REGISTERED_MESSAGE(WM_KEYMAPTHREAD, OnKeyMapThread)
END_MESSAGE_MAP()

CKeyboardSettingsPage::CKeyboardSettingsPage(CKeyMapInfo* workingCopy, CString* terminalTypeName,
                                             const CString& keyboardTypeName)
    : CHelpPropertyPage(static_cast<UINT>(IDD_KEYBOARD_SETTINGS), 0), m_pKeyMap(workingCopy),
      m_pTerminalTypeName(terminalTypeName), m_strKeyboardTypeName(keyboardTypeName) {}

CKeyboardSettingsPage::~CKeyboardSettingsPage() = default;

// The button and the combo box are attached to their controls here, so they can be used only after
// the base OnInitDialog has run this exchange.
void CKeyboardSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_KEYBOARD_CONFIGURE, m_configureButton);
    DDX_Control(dx, IDC_KEYBOARD_TYPE, m_keyboardTypeBox);
}

BOOL CKeyboardSettingsPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // The working copy learns its page here; EndConfig clears it again with SetPage(nullptr).
    m_pKeyMap->SetPage(this);
    SendDlgItemMessage(IDC_KEYBOARD_ICON, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIcon(GetModuleHandleFromAddress(&WM_KEYMAPTHREAD),
                                                         MAKEINTRESOURCE(IDI_KEYBOARD))));
    for (int id : {IDC_KEYBOARD_ALT_KEY, IDC_KEYBOARD_TYPE, IDC_KEYBOARD_TYPE_LABEL})
        if (CWnd* control = GetDlgItem(id))
            control->ShowWindow(SW_SHOW);
    // The keyboard mapping program may be started when policy allows it and the installation registered it
    // (a program found missing at the click is still said so).
    m_bConfigureAllowed = !IsComponentDisabled(QRT_COMPONENT_KEYMAPED, 0) && IsAppRegistered("QRTKMAP.EXE") ? 1 : 0;
    m_configureButton.EnableWindow(m_bConfigureAllowed);
    return TRUE;
}

// The list is rebuilt on each activation from the terminal type's "supported keyboards" value,
// which is comma-separated. Each type is stored in m_keyboardTypes as a pair of its name and its
// display name, so the type for selection n is at index 2n.
BOOL CKeyboardSettingsPage::OnSetActive() {
    m_strKeyboardTypeName = m_pKeyMap->GetTermKeyboardTypeName();
    m_keyboardTypeBox.ResetContent();
    m_keyboardTypes.clear();
    CString supported;
    // With no terminal type, the value stays empty and the list has no entries.
    if (m_pTerminalTypeName)
        GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\Emulators\\" + *m_pTerminalTypeName).c_str(),
                    "supported keyboards", REG_SZ + REG_CSTRING, &supported, 0, 1);
    size_t start = 0;
    while (start <= supported.size()) {
        const size_t comma = supported.find(',', start);
        const CString type =
            Trimmed(supported.substr(start, comma == CString::npos ? CString::npos : comma - start));
        // Empty entries, such as those in ",,", are skipped. If the page has no type name yet, the
        // first supported type becomes it.
        if (!type.empty()) {
            if (m_strKeyboardTypeName.empty())
                m_strKeyboardTypeName = type;
            CString display;
            GetRegValue(HKEY_LOCAL_MACHINE, ("Common\\Keyboards\\" + type).c_str(), "display name",
                        REG_SZ + REG_CSTRING, &display, 0, 1);
            m_keyboardTypes.push_back(type);
            m_keyboardTypes.push_back(display);
            m_keyboardTypeBox.AddString(display.c_str());
        }
        if (comma == CString::npos)
            break;
        start = comma + 1;
    }
    // For "VT220, VT100" with the current type VT100, the pairs are [VT220, display, VT100,
    // display] and the selection is 1. A type not found in the list selects 0.
    m_nSelected = 0;
    for (size_t pair = 0; pair + 1 < m_keyboardTypes.size(); pair += 2)
        if (m_keyboardTypes[pair] == m_strKeyboardTypeName) {
            m_nSelected = static_cast<int>(pair / 2);
            break;
        }
    m_keyboardTypeBox.SetCurSel(m_nSelected);
    m_keyboardTypeBox.EnableWindow(m_keyboardTypeBox.GetCount() > 1);
    // The selection now equals m_nSelected, so this call only reselects and refreshes the page; no
    // defaults are reloaded on activation.
    OnKeyboardTypeChanged();
    UpdateControls();
    return CHelpPropertyPage::OnSetActive();
}

void CKeyboardSettingsPage::UpdateControls() {
    // Configuring needs both at least one map item and the permission found in OnInitDialog.
    m_configureButton.EnableWindow(m_pKeyMap->GetNumberOfMapItems() > 0 && m_bConfigureAllowed);
    CheckDlgButton(IDC_KEYBOARD_ALT_KEY, m_pKeyMap->GetProcessTerminalAltKey() ? BST_CHECKED : BST_UNCHECKED);
}

void CKeyboardSettingsPage::OnKeyboardTypeChanged() {
    const int selection = m_keyboardTypeBox.GetCurSel();
    // With an empty list, GetCurSel returns a negative value, so nothing happens.
    if (selection < 0 || static_cast<size_t>(selection) * 2 >= m_keyboardTypes.size())
        return;
    m_strKeyboardTypeName = m_keyboardTypes[static_cast<size_t>(selection) * 2];
    if (selection == m_nSelected) {
        m_keyboardTypeBox.SetCurSel(m_nSelected);
        UpdateData(FALSE);
        return;
    }
    // Only a real change of type reloads the defaults for the new keyboard and marks the map as
    // embedded.
    m_nSelected = selection;
    m_pKeyMap->OpenDefaults(m_pKeyMap->GetTermDLLName().c_str(), m_strKeyboardTypeName.c_str());
    m_pKeyMap->SetIfFileEmbedded(TRUE);
    UpdateControls();
}

void CKeyboardSettingsPage::OnAltKeyClicked() {
    m_pKeyMap->SetProcessTerminalAltKey(IsDlgButtonChecked(IDC_KEYBOARD_ALT_KEY) == BST_CHECKED);
}

void CKeyboardSettingsPage::OnConfigure() {
    // The page and the map are marked modified before the program is started. Configure disables
    // the sheet while the program runs.
    m_bConfigured = 1;
    m_pKeyMap->SetModified(TRUE);
    SetModified(TRUE);
    m_pKeyMap->Configure();
}

// Posted by the worker when the program ends. The map is read back here on the page's own thread,
// the sheet that Configure disabled is enabled again, and the same message is forwarded to the
// sheet.
LRESULT CKeyboardSettingsPage::OnKeyMapThread(WPARAM wParam, LPARAM lParam) {
    m_pKeyMap->FinishConfigure();
    CheckDlgButton(IDC_KEYBOARD_ALT_KEY, m_pKeyMap->GetProcessTerminalAltKey() ? BST_CHECKED : BST_UNCHECKED);
    UpdateControls();
    if (CWnd* sheet = GetParent()) {
        sheet->EnableWindow(TRUE);
        ::SetForegroundWindow(sheet->GetSafeHwnd());
        sheet->PostMessage(WM_KEYMAPTHREAD, wParam, lParam);
    }
    return 0;
}
