// The rules file property sheet's pages, and the document's Properties command that fills and applies
// them.
#include "ruled/CRulesFileProperties.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "ruled/CRulesEditorApp.h"
#include "ruled/CRulesEditorDoc.h"
#include "ruled/RulesEditorResources.h"

// ---------------------------------------------------------------- General

BEGIN_MESSAGE_MAP(CppFileProperties, CHelpPropertyPage)
ON_BN_CLICKED(IDC_INCLUDE_SYSTEM, OnIncludeSystem)
ON_BN_CLICKED(IDC_EMBED, OnEmbed)
END_MESSAGE_MAP()

CppFileProperties::CppFileProperties() : CHelpPropertyPage(IDD_FILE_GENERAL, 0) {}

// ShowFileProperties fills the members before the sheet runs, so UpdateData(FALSE) puts them into
// the controls. RefreshControls then sets enabling and visibility from those same members.
BOOL CppFileProperties::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    UpdateData(FALSE);
    RefreshControls();
    return TRUE;
}

// m_nMergePosition is the index of the checked button in the radio group that begins at
// IDC_MERGE_TOP. m_strType and m_strPath are display texts chosen by ShowFileProperties.
void CppFileProperties::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_ENABLE_RULES, m_bEnableRules);
    DDX_Check(dx, IDC_INCLUDE_SYSTEM, m_bIncludeSystem);
    DDX_Radio(dx, IDC_MERGE_TOP, m_nMergePosition);
    DDX_Text(dx, IDC_FILE_TYPE, m_strType);
    DDX_Text(dx, IDC_FILE_PATH, m_strPath);
}

// Works only from the members, so callers run UpdateData(TRUE) first whenever the controls may be
// newer. Controls absent from the page are skipped.
void CppFileProperties::RefreshControls() {
    auto enable = [&](int id, BOOL on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on);
    };
    enable(IDC_ENABLE_RULES, !m_bSystemWide);
    enable(IDC_INCLUDE_SYSTEM, !m_bSystemWide);
    // The merge position only matters when the system-wide rules are included, and a system-wide
    // file cannot include itself, so both conditions gate the whole merge group.
    const BOOL merge = !m_bSystemWide && m_bIncludeSystem;
    for (int id : {IDC_MERGE_LABEL, IDC_MERGE_TOP, IDC_MERGE_BOTTOM, IDC_MERGE_LAST_SYSTEM})
        enable(id, merge);
    if (CWnd* embed = GetDlgItem(IDC_EMBED)) {
        // The embed button appears only for terminal session rules, and then either once embedding
        // was chosen or while the path is not already the embedded text. Example: with a path of
        // "rules.zzr" it is shown and enabled. After OnEmbed, m_bEmbed is TRUE, so it stays shown
        // but is disabled below. A file opened with the embedded path and m_bEmbed FALSE hides it.
        const bool offer = m_strType == RulesEditorString(IDS_TYPE_TERMINAL_SESSION) &&
                           (m_bEmbed || m_strPath != RulesEditorString(IDS_PATH_EMBEDDED));
        embed->ShowWindow(offer ? SW_SHOW : SW_HIDE);
        // Embedding cannot be undone from the page: once chosen, the button stays greyed until the
        // sheet closes.
        embed->EnableWindow(!m_bEmbed);
    }
}

// The checkbox is read into m_bIncludeSystem first, because RefreshControls looks only at the
// members.
void CppFileProperties::OnIncludeSystem() {
    UpdateData(TRUE);
    RefreshControls();
}

// Reading the controls first keeps the user's other edits, which UpdateData(FALSE) would otherwise
// overwrite with stale members. Only the displayed path changes here; ShowFileProperties sees
// m_bEmbed after OK and clears the rules' filename.
void CppFileProperties::OnEmbed() {
    UpdateData(TRUE);
    m_bEmbed = TRUE;
    m_strPath = RulesEditorString(IDS_PATH_EMBEDDED);
    UpdateData(FALSE);
    RefreshControls();
}

// ---------------------------------------------------------------- ToolTips

BEGIN_MESSAGE_MAP(CppFileToolTips, CHelpPropertyPage)
ON_LBN_SELCHANGE(IDC_TOOLTIP_TYPES, OnTypeChanged)
ON_CBN_SELCHANGE(IDC_TOOLTIP_SOURCE, OnSourceChanged)
END_MESSAGE_MAP()

CppFileToolTips::CppFileToolTips() : CHelpPropertyPage(IDD_FILE_TOOLTIPS, 0) {}

// Builds "name<tab>source" so that the source aligns at the tab stop set in OnInitDialog.
// actionType indexes m_nSource and must be below its size of 11.
CString CppFileToolTips::LineOf(int actionType) const {
    CString name;
    CString source;
    CRulesEditorDoc::LoadActionTypeName(actionType, name);
    CRulesEditorDoc::LoadToolTipSourceName(m_nSource[static_cast<std::size_t>(actionType)], source);
    return name + "\t" + source;
}

// Each list line keeps its action type as item data, so the handlers need not assume any line
// order. Only the types listed below are offered; the other entries of m_nSource are carried
// through the sheet unchanged.
BOOL CppFileToolTips::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    auto* types = dynamic_cast<CListBox*>(GetDlgItem(IDC_TOOLTIP_TYPES));
    auto* sources = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TOOLTIP_SOURCE));
    if (!types || !sources)
        return TRUE;
    for (int type : {0, 1, 2, 7, 8, 9, 10}) {
        const int index = types->AddString(LineOf(type).c_str());
        types->SetItemData(index, static_cast<DWORD_PTR>(type));
    }
    // The sources line up at half the list's width (the stop is in dialog units).
    RECT client{};
    types->GetClientRect(&client);
    RECT unit{0, 0, 4, 8};
    MapDialogRect(&unit);
    if (unit.right > 0) {
        // After MapDialogRect, unit.right is the pixel width of four horizontal dialog units.
        // Example: a 200-pixel client width and a unit.right of 8 give 100 * 4 / 8 = 50 dialog
        // units, which is 100 pixels. The guard above avoids a division by zero.
        const int stop = static_cast<int>((client.right - client.left) / 2 * 4 / unit.right);
        types->SetTabStops(1, &stop);
    }
    // Sources 0 to 2 are added with their number as item data, matching the values held in
    // m_nSource.
    for (int source = 0; source < 3; ++source) {
        CString name;
        CRulesEditorDoc::LoadToolTipSourceName(source, name);
        const int index = sources->AddString(name.c_str());
        sources->SetItemData(index, static_cast<DWORD_PTR>(source));
    }
    // Selecting the first line and calling OnTypeChanged directly makes the combo show that type's
    // source from the start.
    types->SetCurSel(0);
    OnTypeChanged();
    return TRUE;
}

// Selects the combo entry whose item data equals the stored source of the selected type. If no
// entry matches, the combo keeps its previous selection.
void CppFileToolTips::OnTypeChanged() {
    auto* types = dynamic_cast<CListBox*>(GetDlgItem(IDC_TOOLTIP_TYPES));
    auto* sources = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TOOLTIP_SOURCE));
    if (!types || !sources || types->GetCurSel() < 0)
        return;
    const auto type = static_cast<std::size_t>(types->GetItemData(types->GetCurSel()));
    for (int i = 0; i < sources->GetCount(); ++i)
        if (static_cast<int>(sources->GetItemData(i)) == m_nSource[type])
            sources->SetCurSel(i);
}

// Stores the chosen source, then rewrites the selected line. The line is deleted and inserted
// again at the same position with its new text, so its item data and the selection have to be set
// again.
void CppFileToolTips::OnSourceChanged() {
    auto* types = dynamic_cast<CListBox*>(GetDlgItem(IDC_TOOLTIP_TYPES));
    auto* sources = dynamic_cast<CComboBox*>(GetDlgItem(IDC_TOOLTIP_SOURCE));
    if (!types || !sources || types->GetCurSel() < 0 || sources->GetCurSel() < 0)
        return;
    const int line = types->GetCurSel();
    const auto type = static_cast<int>(types->GetItemData(line));
    m_nSource[static_cast<std::size_t>(type)] = static_cast<int>(sources->GetItemData(sources->GetCurSel()));
    types->DeleteString(static_cast<UINT>(line));
    const int index = types->InsertString(line, LineOf(type).c_str());
    types->SetItemData(index, static_cast<DWORD_PTR>(type));
    types->SetCurSel(index);
}

// ---------------------------------------------------------------- Advanced

BEGIN_MESSAGE_MAP(CFileAdvancedOptions, CHelpPropertyPage)
ON_NOTIFY(NM_CLICK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(NM_DBLCLK, IDC_ADVANCED_TREE, OnClickTree)
ON_NOTIFY(TVN_KEYDOWN, IDC_ADVANCED_TREE, OnKeyDownTree)
ON_MESSAGE(WM_HELP, OnTreeHelp)
END_MESSAGE_MAP()

CFileAdvancedOptions::CFileAdvancedOptions() : CHelpPropertyPage(IDD_FILE_ADVANCED, 0) {}

// Binds m_tree to the page's tree control. The engine is handed m_tree only after the base
// OnInitDialog has run.
void CFileAdvancedOptions::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ADVANCED_TREE, m_tree);
}

// The engine is given the addresses of the DWORD members, and OnOK has it write the tree's states
// back into them. Options are added in display order, each under the section added before it.
BOOL CFileAdvancedOptions::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    m_engine.Initialize(&m_tree);
    m_tree.DeleteAllItems();
    m_engine.AddAdvancedSection(IDS_SECTION_BEHAVIOR, CAdvancedOptionsEngine::imageBrush);
    m_engine.AddAdvancedOption(&m_bSinglePass, IDS_OPTION_SINGLE_PASS);
    m_engine.AddAdvancedOption(&m_bSticky, IDS_OPTION_STICKY);
    m_engine.AddAdvancedOption(&m_bShowSmartCursorUpdates, IDS_OPTION_SMART_CURSOR_UPDATES);
    m_engine.AddAdvancedOption(&m_bBackgroundFaceLift, IDS_OPTION_BACKGROUND);
    m_engine.AddAdvancedSection(IDS_SECTION_COMPATIBILITY, CAdvancedOptionsEngine::imageGears2);
    m_engine.AddAdvancedOption(&m_bFirstLineIsOne, IDS_OPTION_FIRST_LINE_IS_ONE);
    // The labels are this program's texts, not the shared resource library's.
    for (HTREEITEM section = m_tree.GetRootItem(); section; section = m_tree.GetNextSiblingItem(section))
        for (HTREEITEM item = section; item;
             item = item == section ? m_tree.GetChildItem(section) : m_tree.GetNextSiblingItem(item))
            if (auto* record = reinterpret_cast<CAdvancedOptions*>(m_tree.GetItemData(item)))
                m_tree.SetItemText(item, RulesEditorString(record->m_nStringId).c_str());
    // The walk above visits each root section, then its first child and that child's siblings, one
    // level deep. Any item carrying a record gets the program's text for its m_nStringId; this is
    // done before AddingFinished.
    m_engine.AddingFinished();
    return TRUE;
}

void CFileAdvancedOptions::OnClickTree(NMHDR* header, LRESULT* result) {
    m_engine.OnClickAdvancedOptionsTree(header, result);
}

void CFileAdvancedOptions::OnKeyDownTree(NMHDR* header, LRESULT* result) {
    m_engine.OnKeyDownAdvancedOptionsTree(header, result);
}

// A null LPHELPINFO, or help for another control, goes straight to the base handler.
LRESULT CFileAdvancedOptions::OnTreeHelp(WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<LPHELPINFO>(lParam);
    if (info && info->iCtrlId == IDC_ADVANCED_TREE)
        m_engine.OnHelp(wParam, info);
    return CHelpPropertyPage::OnHelp(wParam, lParam);
}

// The tree's check states are copied into the DWORD members here, and ShowFileProperties reads
// them once DoModal returns IDOK; the item records are then freed. If the page was never shown,
// the tree has no window and the members keep the values they were filled with.
void CFileAdvancedOptions::OnOK() {
    if (!m_tree.GetSafeHwnd())
        return;
    m_engine.UpdateValuesFromTree(m_tree.GetRootItem());
    m_engine.DeleteAllChildren(m_tree.GetRootItem());
    CHelpPropertyPage::OnOK();
}

// Cancelling frees the item records without reading the tree, so the members stay as they were
// filled.
void CFileAdvancedOptions::OnCancel() {
    if (m_tree.GetSafeHwnd())
        m_engine.DeleteAllChildren(m_tree.GetRootItem());
    CHelpPropertyPage::OnCancel();
}

// ---------------------------------------------------------------- the sheet

void CRulesEditorDoc::ShowFileProperties() {
    // Without an application object, the rules count as not being session rules.
    CRulesEditorApp* app = RulesEditorApp();
    const BOOL sessionRules = app && app->m_bSessionRules;
    CHelpPropertySheet sheet(IDS_FILE_PROPERTIES);
    CppFileProperties general;
    CppFileToolTips toolTips;
    CFileAdvancedOptions advanced;
    // The pages live on this stack frame. Their members are filled before DoModal and read after
    // it, while their windows exist only as long as the sheet runs.
    sheet.AddPage(&general);
    sheet.AddPage(&toolTips);
    sheet.AddPage(&advanced);

    general.m_bSystemWide = m_rules.GetIfSystemWide();
    general.m_bEnableRules = m_rules.GetIfActiveChecking();
    general.m_bIncludeSystem = m_rules.GetIfAddSystemAdvanced();
    general.m_nMergePosition = m_rules.SystemMergePosition;
    // All 11 tooltip sources are copied, including those of the types the ToolTips page does not
    // list.
    for (std::size_t i = 0; i < toolTips.m_nSource.size(); ++i)
        toolTips.m_nSource[i] = m_rules.ToolTipSource[i];
    advanced.m_bFirstLineIsOne = static_cast<DWORD>(m_rules.TopStatusLineIsLineZero);
    advanced.m_bSinglePass = static_cast<DWORD>(m_rules.SinglePassFaceLifting);
    advanced.m_bSticky = static_cast<DWORD>(m_rules.StickyFaceLifting);
    advanced.m_bShowSmartCursorUpdates = static_cast<DWORD>(m_rules.ShowSmartCursorUpdates);
    // The page's background option is the inverse of the rules' immediate face-lift flag.
    advanced.m_bBackgroundFaceLift = m_rules.GetFaceLiftImmediate() ? 0 : 1;
    // The system-wide flag takes priority over the session-rules flag in the type shown.
    if (m_rules.GetIfSystemWide())
        general.m_strType = RulesEditorString(IDS_TYPE_SYSTEM_WIDE);
    else if (sessionRules)
        general.m_strType = RulesEditorString(IDS_TYPE_TERMINAL_SESSION);
    else
        general.m_strType = RulesEditorString(IDS_TYPE_SESSION);
    // For session rules, the path shown is the rules' own filename, or the embedded text if they
    // have none. Otherwise it is the document's path, or the not-saved text before the first save.
    if (!sessionRules)
        general.m_strPath = GetPathName().empty() ? RulesEditorString(IDS_PATH_NOT_SAVED) : GetPathName();
    else
        general.m_strPath =
            m_rules.GetIfFilename() ? m_rules.GetFilename() : RulesEditorString(IDS_PATH_EMBEDDED);

    // On anything but OK, the rules and the modified flag are left as they were.
    if (sheet.DoModal() != IDOK)
        return;
    // What the sheet changed of the file's own options: the system-wide file keeps its modified flag
    // otherwise, but a change is not to be lost on closing.
    bool optionsChanged = general.m_bEmbed ||
                          advanced.m_bFirstLineIsOne != static_cast<DWORD>(m_rules.TopStatusLineIsLineZero) ||
                          advanced.m_bSinglePass != static_cast<DWORD>(m_rules.SinglePassFaceLifting) ||
                          advanced.m_bSticky != static_cast<DWORD>(m_rules.StickyFaceLifting) ||
                          advanced.m_bShowSmartCursorUpdates != static_cast<DWORD>(m_rules.ShowSmartCursorUpdates) ||
                          (advanced.m_bBackgroundFaceLift != 0) == (m_rules.GetFaceLiftImmediate() != 0);
    // The background comparison above tests for equality because the two flags are inverse: with
    // the immediate flag set and the background option ticked, true == true counts as a change. A
    // tooltip source that differs also counts as a change.
    for (std::size_t i = 0; i < toolTips.m_nSource.size(); ++i)
        optionsChanged |= m_rules.ToolTipSource[i] != toolTips.m_nSource[i];
    if (optionsChanged)
        SetModifiedFlag(TRUE);
    for (std::size_t i = 0; i < toolTips.m_nSource.size(); ++i)
        m_rules.ToolTipSource[i] = toolTips.m_nSource[i];
    // Options are stored normalised to 0 or 1.
    m_rules.TopStatusLineIsLineZero = advanced.m_bFirstLineIsOne ? 1 : 0;
    m_rules.SinglePassFaceLifting = advanced.m_bSinglePass ? 1 : 0;
    m_rules.StickyFaceLifting = advanced.m_bSticky ? 1 : 0;
    m_rules.ShowSmartCursorUpdates = advanced.m_bShowSmartCursorUpdates ? 1 : 0;
    m_rules.SetFaceLiftImmediate(advanced.m_bBackgroundFaceLift ? FALSE : TRUE);
    // Clearing the filename flag makes the rules embedded, so the next time the sheet opens it
    // shows the embedded path text.
    if (general.m_bEmbed)
        m_rules.SetIfFilename(FALSE);
    // For a system-wide file, the General page's settings are not applied; its controls are
    // disabled in that case.
    if (!m_rules.GetIfSystemWide()) {
        // Both sides are reduced to true or false before comparing, so that differing nonzero
        // values count as equal.
        const bool includeChanged =
            (general.m_bIncludeSystem != 0) != (m_rules.GetIfAddSystemAdvanced() != 0);
        // The views get HINT_STORE_RULES while the old include flag and the old combined system
        // rules are still in place.
        if (includeChanged)
            UpdateAllViews(nullptr, HINT_STORE_RULES);
        m_rules.SetIfActiveChecking(general.m_bEnableRules);
        m_rules.SetIfAddSystemAdvanced(general.m_bIncludeSystem);
        m_rules.SystemMergePosition = general.m_nMergePosition;
        SetModifiedFlag(TRUE);
        // Including loads the system rules and merges them into m_rules, while excluding removes
        // them; either way, every view then reloads.
        if (includeChanged) {
            if (m_rules.GetIfAddSystemAdvanced()) {
                LoadSystemRules();
                m_rules.CombineSystemWideRules(m_pSystemRules.get());
            } else {
                m_rules.ClearSystemWideRules();
            }
            UpdateAllViews(nullptr, HINT_RELOAD);
        }
    }
}
