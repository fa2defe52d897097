// The keyboard-selection dialog.
#include "kmap/CKeyboardSelection.h"

#include <algorithm>
#include <cctype>

#include "kmap/KeyMapProgramResources.h"
#include "platform/Registry.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Controls.h"
#include "utils/RegistryHelpers.h"

BEGIN_MESSAGE_MAP(CKeyboardSelection, CHelpDialog)
ON_LBN_DBLCLK(IDC_KEYBOARD_LIST, OnDoubleClick)
END_MESSAGE_MAP()

namespace {

constexpr const char* kProductRoot = "Software\\Corvane\\Quorbis 2007\\";

CString MachineText(const CString& key, LPCSTR value) {
    CString text;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), value, REG_SZ + REG_CSTRING, &text, 0, 1);
    return text;
}

// Strips only spaces, not tabs, from both ends: "  VT220 " gives "VT220". An empty or all-space
// string gives an empty one.
CString Trimmed(const CString& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == CString::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The entry of a keyboard: its terminal type and display name. Most keyboards are named after their
// terminal ("VT220" of VT220), and saying the name twice tells the user nothing: a display name that
// already starts with the type stands alone.
CString EntryText(const CString& type, const CString& display) {
    // The type must match the start of the display name without regard to case, and be followed by
    // its end or a space. "VT220" with "vt220 Enhanced" gives "vt220 Enhanced". "VT220" with
    // "VT2200" gives "VT220 VT2200".
    const bool named = display.size() >= type.size() &&
                       std::equal(type.begin(), type.end(), display.begin(), [](char a, char b) {
                           return std::tolower(static_cast<unsigned char>(a)) ==
                                  std::tolower(static_cast<unsigned char>(b));
                       }) &&
                       (display.size() == type.size() || display[type.size()] == ' ');
    // An empty type never counts as named, so its display name still gets the type and a space in
    // front.
    return named && !type.empty() ? display : type + " " + display;
}

} // namespace

CKeyboardSelection::CKeyboardSelection() : CHelpDialog(IDD_KEYBOARD_SELECTION, nullptr) {}
CKeyboardSelection::~CKeyboardSelection() = default;

BOOL CKeyboardSelection::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CenterWindow();
    FillKeyboardList();
    // On an empty list this selects nothing.
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_KEYBOARD_LIST)))
        list->SetCurSel(0);
    return TRUE;
}

void CKeyboardSelection::FillKeyboardList() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_KEYBOARD_LIST));
    HKEY emulators = nullptr;
    const CString emulatorsKey = CString(kProductRoot) + "Common\\Emulators";
    // Without the list or the registry key of the installed terminal types, the list stays empty,
    // and OK then only warns.
    if (!list ||
        RegOpenKeyEx(HKEY_LOCAL_MACHINE, emulatorsKey.c_str(), 0, KEY_READ, &emulators) != ERROR_SUCCESS)
        return;
    // Each subkey's name is a terminal type. Enumeration ends when RegEnumKeyEx fails: past the
    // last subkey, or on a name too long for the buffer.
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        DWORD length = sizeof name;
        if (RegEnumKeyEx(emulators, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const CString type = name;
        const CString terminalKey = "Common\\Emulators\\" + type;
        const CString terminalLibrary = MachineText(terminalKey, "dll name");
        const CString keyboards = MachineText(terminalKey, "supported keyboards");
        size_t from = 0;
        // Splits the comma-separated keyboards, e.g. "LK201, LK401" gives "LK201" and "LK401".
        // After the last piece, from becomes size+1, which ends the loop. An empty value yields
        // one empty piece, which is skipped.
        while (from <= keyboards.size()) {
            const size_t comma = keyboards.find(',', from);
            const CString keyboard =
                Trimmed(keyboards.substr(from, comma == CString::npos ? CString::npos : comma - from));
            from = comma == CString::npos ? keyboards.size() + 1 : comma + 1;
            if (keyboard.empty())
                continue;
            const CString keyboardKey = "Common\\Keyboards\\" + keyboard;
            const int entry =
                list->AddString(EntryText(type, MachineText(keyboardKey, "display name")).c_str());
            // Each entry is owned by m_entries, and its item data points at it. The unique_ptr
            // keeps that address valid as the vector grows.
            m_entries.push_back(std::make_unique<CKeyboardInfo>(keyboard, terminalLibrary,
                                                                MachineText(keyboardKey, "dll name")));
            list->SetItemDataPtr(entry, m_entries.back().get());
        }
    }
    RegCloseKey(emulators);
}

void CKeyboardSelection::OnOK() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_KEYBOARD_LIST));
    const int selected = list ? list->GetCurSel() : -1;
    // GetCurSel gives -1 when nothing is selected.
    if (selected < 0) {
        AfxMessageBox(KeyMapProgramString(IDS_NO_TERMINAL_TYPE), MB_ICONEXCLAMATION);
        return;
    }
    // Every string in the list got its item data in FillKeyboardList, so the pointer is set.
    const auto* info = static_cast<const CKeyboardInfo*>(list->GetItemDataPtr(selected));
    // The choice is copied before EndDialog, so the getters hold it after DoModal returns.
    m_strKeyboardType = info->m_strKeyboardType;
    m_strTerminalLibrary = info->m_strTerminalLibrary;
    m_strKeyboardLibrary = info->m_strKeyboardLibrary;
    EndDialog(IDOK);
}
