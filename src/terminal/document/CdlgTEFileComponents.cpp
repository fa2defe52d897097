// The session components dialog.
#include "terminal/document/CdlgTEFileComponents.h"

#include "connections/settings/CConnectInfo.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/CException.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDocument.h"
#include "platform/ui/CommonDialogs.h"
#include "rules/CParseDetails.h"
#include "terminal/document/CTerminalSettings.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "utils/CMenuCustomData.h"

using qrt::term::DocumentText;

namespace {

// Dialog control ids for the location text and the embed button, used by OnSelectComponent.
constexpr int IDC_LOCATION = 22315;
constexpr int IDC_EMBED = 22319;

} // namespace

// Each entry in m_table pairs a component with a resource id and a pointer to the component
// object. The key map entry holds a null pointer when the document has no key map. EnableOptions,
// ChooseFile and OnSaveComponent read that pointer to refuse file operations on such an entry.
CdlgTEFileComponents::CdlgTEFileComponents(CZnltermDoc& document, CWnd* parent)
    : CdlgFileComponents(parent), m_document(document) {
    CKeyMapInfo* keyMap = document.GetKeyMapInfo();
    m_table[kConnection] = {22301, nullptr, document.GetConnectInfo()};
    m_table[kTerminalSettings] = {22302, nullptr, &document.GetTerminalSettingsRecord()};
    m_table[kKeyMap] = {22303, nullptr, keyMap};
    m_table[kRules] = {22304, nullptr, &document.GetSessionRules()};
    m_table[kPopupMenu] = {22305, nullptr, &document.GetPopupMenu()};
    m_table[kToolbar] = {22313, nullptr, &document.GetConfigToolbar()};
    ComponentInfo(m_table, kComponents);
    m_strMainFile =
        document.GetPathName().empty() ? DocumentText(qrt::term::IDS_UNTITLED) : document.GetPathName();
}

// The 1 or 0 returned is also the tree image index in FillComponentTree, so embedded and
// file-based parts show different images.
int CdlgTEFileComponents::IsEmbedded(UINT index) const {
    switch (index) {
    case kConnection:
        // A missing connection counts as not embedded, while a missing key map counts as embedded.
        return m_document.GetConnectInfo() && m_document.GetConnectInfo()->GetIfFileEmbedded() ? 1 : 0;
    case kTerminalSettings:
        return m_document.GetTerminalSettingsRecord().GetIfFileEmbedded() ? 1 : 0;
    case kKeyMap: {
        // A session without the key-map library keeps its key map in the session file.
        CKeyMapInfo* keyMap = m_document.GetKeyMapInfo();
        return !keyMap || keyMap->GetIfFileEmbedded() ? 1 : 0;
    }
    case kRules:
        // Rules have no embedded flag; they count as embedded whenever they do not refer to a
        // file.
        return m_document.GetSessionRules().GetIfFilename() ? 0 : 1;
    case kPopupMenu:
        return m_document.GetPopupMenu().GetIfFileEmbedded() ? 1 : 0;
    case kToolbar:
        return m_document.GetConfigToolbar().GetIfFileEmbedded() ? 1 : 0;
    default:
        return 0;
    }
}

CString CdlgTEFileComponents::GetComponentFileName(UINT index) const {
    switch (index) {
    case kConnection:
        // An empty name comes back for a connection or key map the document does not have.
        return m_document.GetConnectInfo() ? m_document.GetConnectInfo()->GetFileName() : CString();
    case kTerminalSettings:
        return m_document.GetTerminalSettingsRecord().GetFileName();
    case kKeyMap:
        return m_document.GetKeyMapInfo() ? m_document.GetKeyMapInfo()->GetFileName() : CString();
    case kRules:
        return m_document.GetSessionRules().GetFilename();
    case kPopupMenu:
        return m_document.GetPopupMenu().GetFileName();
    case kToolbar:
        return m_document.GetConfigToolbar().GetFileName();
    default:
        return {};
    }
}

void CdlgTEFileComponents::FileStrings(UINT index, CString& filter, CString& extension) const {
    // The rows are indexed by component index, so their order must follow the k constants that
    // ChooseFile passes in.
    static const struct {
        UINT filter;
        UINT extension;
        bool shared; // in the shared resource library, else the terminal's own
    } kStrings[kComponents] = {
        {22306, 22307, true},
        {qrt::term::IDS_TERMINAL_SETTINGS_FILTER, qrt::term::IDS_TERMINAL_SETTINGS_EXTENSION, false},
        {22308, 22309, true},
        {22310, 22311, true},
        {qrt::term::IDS_POPUP_MENU_FILTER, qrt::term::IDS_POPUP_MENU_EXTENSION, false},
        {qrt::term::IDS_TOOLBAR_FILTER, qrt::term::IDS_TOOLBAR_EXTENSION, false},
    };
    // An index out of range leaves `filter` and `extension` as the caller passed them.
    if (index >= kComponents)
        return;
    const auto& entry = kStrings[index];
    filter = entry.shared ? LoadResourceString(nullptr, entry.filter) : DocumentText(entry.filter);
    extension = entry.shared ? LoadResourceString(nullptr, entry.extension) : DocumentText(entry.extension);
}

BOOL CdlgTEFileComponents::OnInitDialog() {
    CdlgFileComponents::OnInitDialog();
    // Clearing the selection flag makes the first fill select the first component and open its
    // options.
    m_bHasSelection = FALSE;
    FillComponentTree();
    return TRUE;
}

void CdlgTEFileComponents::FillComponentTree() {
    m_treeComponents.DeleteAllItems();
    HTREEITEM selected = nullptr;
    for (UINT i = 0; i < kComponents; ++i) {
        const int image = IsEmbedded(i);
        HTREEITEM item = m_treeComponents.InsertItem(ComponentTitle(i).c_str(), image, image);
        m_treeComponents.SetItemData(item, i);
        // The first item is kept unless a remembered selection matches. For example, with
        // m_nSelected 3 and a selection held, item 3 is selected; with none held, item 0 is.
        if (!selected || (m_bHasSelection && i == m_nSelected))
            selected = item;
    }
    if (selected)
        m_treeComponents.SelectItem(selected);
    // EnableOptions sets m_bHasSelection, so later refills after open, save or embed return to the
    // same component.
    EnableOptions(m_bHasSelection ? m_nSelected : 0);
}

void CdlgTEFileComponents::OnSelectComponent(UINT index) {
    const BOOL embedded = IsEmbedded(index);
    // The embed button is disabled when the part is already embedded, since embedding it again
    // would change nothing.
    SetDlgItemText(IDC_LOCATION, embedded ? "Embedded" : GetComponentFileName(index).c_str());
    if (CWnd* button = GetDlgItem(IDC_EMBED))
        button->EnableWindow(!embedded);
}

void CdlgTEFileComponents::EnableOptions(UINT index) {
    m_bHasSelection = TRUE;
    m_nSelected = index;
    // The selection is stored before the location is shown, and the handlers below read it from
    // m_nSelected.
    OnSelectComponent(index);
    // Without the key-map library the key map has no file form.
    for (int id : {22316, 22317, 22318})
        if (CWnd* button = GetDlgItem(id))
            button->EnableWindow(m_table[index].pComponent != nullptr);
}

// Returns false for a part with no object or when the dialog is cancelled. An embedded part starts
// with no file name. Opening requires an existing file, and saving asks before overwriting one.
bool CdlgTEFileComponents::ChooseFile(UINT index, BOOL open, CString& path) {
    if (!m_table[index].pComponent)
        return false;
    CString filter;
    CString extension;
    FileStrings(index, filter, extension);
    const CString initial = IsEmbedded(index) ? CString() : GetComponentFileName(index);
    CFileDialog dialog(open, extension.c_str(), initial.c_str(),
                       (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT) | OFN_HIDEREADONLY, filter.c_str(),
                       this);
    if (dialog.DoModal() != IDOK)
        return false;
    path = dialog.GetPathName();
    return true;
}

void CdlgTEFileComponents::OnOpenComponent() {
    // Whatever a branch does, m_bChanged is set and the tree refilled after the switch, including
    // when loading was declined or failed.
    const UINT index = m_nSelected;
    CString path;
    if (!ChooseFile(index, TRUE, path))
        return;
    switch (index) {
    case kConnection:
        // The connection is changed only if the running session may be ended. The embedded flag is
        // cleared before loading, and a message appears when the loaded settings have a protocol
        // type whose low 16 bits are not 1 and host support is off.
        if (m_document.ConfirmTerminateSession()) {
            CConnectInfo* settings = m_document.GetConnectInfo();
            settings->SetIfFileEmbedded(FALSE);
            if (settings->LoadFromFile(path.c_str()) &&
                !((settings->GetProtocolType() & 0xFFFF) == 1 || settings->IsHostSupportEnabled()))
                AfxMessageBox(DocumentText(qrt::term::IDS_ZZC_NOT_COMPATIBLE).c_str(), MB_OK | MB_ICONSTOP);
        }
        break;
    case kTerminalSettings:
        // The record is switched to the file only after OpenURL succeeds.
        if (m_document.OpenURL(path.c_str())) {
            m_document.GetTerminalSettingsRecord().SetIfFileEmbedded(FALSE);
            m_document.GetTerminalSettingsRecord().SetFileName(path.c_str());
        }
        break;
    case kKeyMap:
        // The key map pointer is non-null here: ChooseFile returns false when the entry's
        // pComponent, the same key map pointer, is null.
        m_document.GetKeyMapInfo()->SetIfFileEmbedded(FALSE);
        m_document.GetKeyMapInfo()->LoadFromFile(path.c_str());
        break;
    case kRules:
        // The rules take the new file and are restarted only after a successful reload; on failure
        // only the message is shown.
        if (m_document.ReloadRules(path.c_str(), nullptr)) {
            m_document.GetSessionRules().SetFilename(path);
            m_document.GetSessionRules().SetIfFilename(TRUE);
            m_document.RestartRules();
        } else {
            AfxMessageBox((path + "\n\r" + DocumentText(qrt::term::IDS_ERROR_LOADING_FILE)).c_str(), MB_OK);
        }
        break;
    case kPopupMenu:
    case kToolbar: {
        CMenuCustomData& menu =
            index == kPopupMenu ? m_document.GetPopupMenu() : m_document.GetConfigToolbar();
        // The menu is reinitialised and given the new file name before reading. The toolbar is
        // flagged as reloaded, while the popup menu updates its static items from the file.
        menu.ReInitialise(FALSE);
        menu.SetIfFileEmbedded(FALSE);
        menu.SetFileName(path.c_str());
        try {
            if (menu.ReadFromFile()) {
                if (index == kToolbar)
                    m_bToolbarReloaded = TRUE;
                else
                    menu.UpdateStaticItemsWithDataReadFromFile();
            }
        } catch (const CException& error) {
            AfxMessageBox((path + "\n\r" + DocumentText(qrt::term::IDS_ERROR_LOADING_FILE) + ": " +
                           error.GetReason() + ".")
                              .c_str(),
                          MB_OK);
        }
        break;
    }
    default:
        break;
    }
    m_bChanged = TRUE;
    FillComponentTree();
}

// `rename` marks a Save As. The part is switched to `path` before writing, so that what is written
// names its own file, and it is switched back if the write fails.
BOOL CdlgTEFileComponents::WriteComponent(UINT index, const CString& path, BOOL rename) {
    // A part whose file could not be written keeps the file (or embedding) it had, and the person is
    // told why: it must not look saved under a name that holds nothing of it.
    BOOL written = FALSE;
    switch (index) {
    case kConnection: {
        CConnectInfo* connection = m_document.GetConnectInfo();
        const int embedded = connection->GetIfFileEmbedded();
        if (rename)
            connection->SetIfFileEmbedded(FALSE);
        written = connection->SaveToFile(path.c_str());
        if (!written)
            connection->SetIfFileEmbedded(embedded);
        break;
    }
    case kTerminalSettings: {
        CTerminalSettings& record = m_document.GetTerminalSettingsRecord();
        const BOOL embedded = record.GetIfFileEmbedded();
        const CString name = record.GetFileName();
        if (rename) {
            record.SetIfFileEmbedded(FALSE);
            record.SetFileName(path.c_str());
        }
        written = record.SaveToFile(path.c_str());
        if (!written) {
            record.SetIfFileEmbedded(embedded);
            record.SetFileName(name.c_str());
        }
        break;
    }
    case kKeyMap: {
        CKeyMapInfo* keyMap = m_document.GetKeyMapInfo();
        const BOOL embedded = keyMap->GetIfFileEmbedded();
        if (rename)
            keyMap->SetIfFileEmbedded(FALSE);
        written = keyMap->SaveToFile(path.c_str());
        if (!written)
            keyMap->SetIfFileEmbedded(embedded);
        break;
    }
    case kRules: {
        CParseDetails& rules = m_document.GetSessionRules();
        const BOOL referred = rules.GetIfFilename();
        // Archived as rules of their own, not as a reference to a file.
        rules.SetIfFilename(FALSE);
        written = rules.ArchiveToFile(path.c_str());
        rules.SetIfFilename(rename && written ? TRUE : referred);
        if (rename && written)
            rules.SetFilename(path);
        break;
    }
    case kPopupMenu:
    case kToolbar: {
        CMenuCustomData& menu =
            index == kPopupMenu ? m_document.GetPopupMenu() : m_document.GetConfigToolbar();
        const BOOL embedded = menu.GetIfFileEmbedded();
        const CString name = menu.GetFileName();
        if (rename) {
            menu.SetIfFileEmbedded(FALSE);
            menu.SetFileName(path.c_str());
        }
        // The menus say themselves when they could not be written.
        if (!menu.WriteToFile()) {
            menu.SetIfFileEmbedded(embedded);
            menu.SetFileName(name.c_str());
            return FALSE;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
    // Only the connection, terminal settings, key map and rules cases reach this; the menus return
    // above.
    if (!written) {
        const CString reason = FileErrorReason();
        AfxMessageBox((path + "\n\r" + LoadResourceString(nullptr, AFX_IDP_FAILED_TO_SAVE_DOC) +
                       (reason.empty() ? CString() : " " + reason + "."))
                          .c_str(),
                      MB_OK);
    }
    return written;
}

void CdlgTEFileComponents::OnSaveComponentAs() {
    const UINT index = m_nSelected;
    CString path;
    if (!ChooseFile(index, FALSE, path))
        return;
    // The tree and the changed flag are touched only after a successful write.
    if (!WriteComponent(index, path, TRUE))
        return;
    m_bChanged = TRUE;
    FillComponentTree();
}

void CdlgTEFileComponents::OnSaveComponent() {
    const UINT index = m_nSelected;
    if (!m_table[index].pComponent)
        return;
    // An embedded part has no file to write into, so saving it becomes a Save As.
    if (IsEmbedded(index)) {
        OnSaveComponentAs();
        return;
    }
    // A plain save rewrites the part's current file without switching it, and does not mark the
    // dialog changed.
    WriteComponent(index, GetComponentFileName(index), FALSE);
}

void CdlgTEFileComponents::OnEmbedComponent() {
    const UINT index = m_nSelected;
    switch (index) {
    case kConnection:
        m_document.GetConnectInfo()->SetIfFileEmbedded(TRUE);
        break;
    case kTerminalSettings:
        m_document.GetTerminalSettingsRecord().SetIfFileEmbedded(TRUE);
        break;
    case kKeyMap:
        if (m_document.GetKeyMapInfo())
            m_document.GetKeyMapInfo()->SetIfFileEmbedded(TRUE);
        break;
    case kRules:
        // Rules are embedded by dropping their file reference, matching how IsEmbedded reads them.
        m_document.GetSessionRules().SetIfFilename(FALSE);
        break;
    case kPopupMenu:
        m_document.GetPopupMenu().SetIfFileEmbedded(TRUE);
        break;
    case kToolbar:
        m_document.GetConfigToolbar().SetIfFileEmbedded(TRUE);
        break;
    default:
        break;
    }
    m_bChanged = TRUE;
    FillComponentTree();
}
