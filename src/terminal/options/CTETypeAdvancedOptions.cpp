// The Advanced page.
#include "terminal/options/CTETypeAdvancedOptions.h"

#include "engine/CTeData.h"
#include "platform/ui/DataExchange.h"
#include "terminal/options/OptionsResources.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {
namespace {

// Indexes into m_Values, in the order the constructor fills it and OnOK reads it back; kOptions
// ties each index to its label.
enum { kIgnoreAutoWrap, kResetColours, kResetNational, kIgnore8BitCsi };

// One tick in the tree: its label string, the m_Values index it edits, and the emulator names for
// which it is shown. Names must match the page's emulator name exactly, with case.
struct AdvancedOption {
    UINT text;
    int value;
    std::initializer_list<const char*> emulators;
};

// In the order the tree shows them.
const AdvancedOption kOptions[] = {
    {IDS_IGNORE_AUTOWRAP, kIgnoreAutoWrap, {"AT386"}},
    {IDS_RESET_COLOURS, kResetColours, {"VT320", "VT420"}},
    {IDS_RESET_NATIONAL, kResetNational, {"VT220", "VT320", "VT420"}},
    {IDS_IGNORE_8BIT_CSI, kIgnore8BitCsi, {"SCO", "SCOANSI", "AT386"}},
};

} // namespace

IMPLEMENT_DYNAMIC(CTETypeAdvancedOptions, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CTETypeAdvancedOptions, CHelpPropertyPage)
ON_NOTIFY(NM_CLICK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(NM_DBLCLK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(TVN_KEYDOWN, IDC_ADVANCED_TREE, OnKeyDownTree)
ON_MESSAGE(WM_HELP, OnHelp)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CTETypeAdvancedOptions::CTETypeAdvancedOptions(CTeData* data, const CString& emulatorName)
    : CHelpPropertyPage(static_cast<UINT>(IDD_ADVANCED_PAGE), 0), m_pData(data), m_strEmulator(emulatorName) {
    m_lpDialogTemplate = OptionsTemplate(IDD_ADVANCED_PAGE);
    // m_Values is the working copy. The tree's records edit these DWORDs through pointers, and
    // only OnOK copies them back into the terminal data.
    m_Values = {static_cast<DWORD>(data->m_bIgnoreAutoWrapMode),
                static_cast<DWORD>(data->m_bResetColoursOnAttributeReset),
                static_cast<DWORD>(data->m_bVTResetSetsNationalMode),
                static_cast<DWORD>(data->m_bIgnore8BitCSI)};
}

void CTETypeAdvancedOptions::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ADVANCED_TREE, m_tree);
}

BOOL CTETypeAdvancedOptions::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // The order matters: the engine is bound to the tree, the tree emptied, the section and
    // options added, the labels replaced, and AddingFinished comes last.
    m_engine.Initialize(&m_tree);
    m_tree.DeleteAllItems();
    m_engine.AddAdvancedSection(IDS_COMPATIBILITY, CAdvancedOptionsEngine::imageGears2);
    for (const AdvancedOption& option : kOptions)
        for (const char* emulator : option.emulators)
            if (m_strEmulator == emulator) {
                // The pointer stays valid while the page lives because m_Values is a member. The
                // break stops a second match from adding the same option twice. An option whose
                // list lacks the emulator, e.g. reset colours under "VT220", is not shown, and
                // OnOK writes its value back unchanged.
                m_engine.AddAdvancedOption(&m_Values[static_cast<size_t>(option.value)], option.text);
                break;
            }
    // The labels are this program's texts, not the shared resource library's.
    for (HTREEITEM section = m_tree.GetRootItem(); section; section = m_tree.GetNextSiblingItem(section)) {
        // Walks each root section, then its direct children, one level deep. Items whose data
        // holds no record keep the text the engine gave them.
        for (HTREEITEM item = section; item;
             item = item == section ? m_tree.GetChildItem(section) : m_tree.GetNextSiblingItem(item))
            if (auto* record = reinterpret_cast<CAdvancedOptions*>(m_tree.GetItemData(item)))
                m_tree.SetItemText(item, OptionsText(record->m_nStringId).c_str());
    }
    m_engine.AddingFinished();
    return TRUE;
}

void CTETypeAdvancedOptions::OnClickTree(NMHDR* header, LRESULT* result) {
    m_engine.OnClickAdvancedOptionsTree(header, result);
}

void CTETypeAdvancedOptions::OnKeyDownTree(NMHDR* header, LRESULT* result) {
    m_engine.OnKeyDownAdvancedOptionsTree(header, result);
}

LRESULT CTETypeAdvancedOptions::OnHelp(WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<LPHELPINFO>(lParam);
    if (info && info->iCtrlId == IDC_ADVANCED_TREE)
        m_engine.OnHelp(wParam, info);
    return CHelpPropertyPage::OnHelp(wParam, lParam);
}

void CTETypeAdvancedOptions::OnOK() {
    // OK can arrive after the tree window is gone; then nothing is copied back and the data keeps
    // its values.
    if (!m_tree.GetSafeHwnd())
        return;
    // Ticks are read into m_Values before DeleteAllChildren frees the records that point at them.
    // In the other order the user's changes would be lost.
    m_engine.UpdateValuesFromTree(m_tree.GetRootItem());
    m_engine.DeleteAllChildren(m_tree.GetRootItem());
    m_pData->m_bIgnoreAutoWrapMode = static_cast<int>(m_Values[kIgnoreAutoWrap]);
    m_pData->m_bResetColoursOnAttributeReset = static_cast<int>(m_Values[kResetColours]);
    m_pData->m_bVTResetSetsNationalMode = static_cast<int>(m_Values[kResetNational]);
    m_pData->m_bIgnore8BitCSI = static_cast<int>(m_Values[kIgnore8BitCsi]);
    // SetRegValue takes an address, so the value is copied into a local DWORD first.
    const DWORD national = m_Values[kResetNational];
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\Advanced\\", "VTResetSetNationalMode", REG_DWORD,
                &national, sizeof national, 1);
}

void CTETypeAdvancedOptions::OnCancel() {
    // Cancel frees the tree's records as well but leaves m_Values and the terminal data untouched.
    if (m_tree.GetSafeHwnd())
        m_engine.DeleteAllChildren(m_tree.GetRootItem());
}

// A sheet can go without OK or Cancel reaching this page (closed by its owner): the tree's records go
// with the page; those OK or Cancel freed already are skipped.
void CTETypeAdvancedOptions::OnDestroy() {
    if (m_tree.GetSafeHwnd())
        m_engine.DeleteAllChildren(m_tree.GetRootItem());
    CHelpPropertyPage::OnDestroy();
}

} // namespace qrt::term::options
