// The configuration sheet; see CConfigSheet.h.
#include "lpd/app/CConfigSheet.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <strings.h>

#include "lpd/CLPDListenSocket.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "lpd/app/LpdResources.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/Printing.h"

namespace qrt::lpd {
namespace {

// For the gallery: the configuration sheet, with a spool folder and two printers as a document lists
// them.
const qrt::ui::GallerySample kConfigSample({IDD_GENERAL, IDD_PRINTERS, IDD_LOGGING, IDD_NETWORK}, [] {
    // The sheet is built from the base class, so no document is needed: each page keeps its
    // default members except those set below, and nothing is saved when it closes.
    CHelpPropertySheet sheet(IDS_CONFIG_CAPTION, nullptr, 0);
    CSpoolDirPage general;
    CQueueNamePage printers;
    CLoggingPage logging;
    CNetworkPage network;
    // A folder that exists, so that the general page lets the other pages come up.
    general.m_spoolPath = std::filesystem::temp_directory_path().string();
    // Two entries, so that the Printers list has rows and its Properties dialog can be tried.
    printers.m_queues = {{"Laser Printer on the Second Floor", "laser2", false},
                         {"Label Printer", "labels", true}};
    // Added in the order CConfigSheet's constructor uses, so the gallery shows the same tabs.
    for (CPropertyPage* page : std::initializer_list<CPropertyPage*>{&general, &printers, &logging, &network})
        sheet.AddPage(page);
    sheet.DoModal();
});

// Replaces only the first "%1" of the loaded string, and a string without one comes back
// unchanged: "Folder %1 ..." with "/var/spool" becomes "Folder /var/spool ...". Callers that need
// a second argument replace "%2" themselves afterwards.
CString Format1(unsigned id, const CString& argument) {
    CString text = LoadResourceString(nullptr, id);
    size_t at = text.find("%1");
    if (at != CString::npos)
        text.replace(at, 2, argument);
    return text;
}

CString Text(unsigned id) {
    return LoadResourceString(nullptr, id);
}

} // namespace

// General page.

BEGIN_MESSAGE_MAP(CSpoolDirPage, CHelpPropertyPage)
ON_BN_CLICKED(IDC_SPOOL_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_DEFAULT_FONT, OnFontChoice)
ON_BN_CLICKED(IDC_CHOSEN_FONT, OnFontChoice)
ON_BN_CLICKED(IDC_CHANGE_FONT, OnChangeFont)
END_MESSAGE_MAP()

CSpoolDirPage::CSpoolDirPage() : CHelpPropertyPage(IDD_GENERAL, 0) {}

// m_fontChoice is derived from whether a font is held, so a held font checks the chosen-font
// button each time the page is shown; the controls are refilled from the members that OnKillActive
// last stored.
BOOL CSpoolDirPage::OnSetActive() {
    m_fontChoice = m_font ? 1 : 0;
    SetDlgItemText(IDC_SPOOL_PATH, m_spoolPath);
    CheckDlgButton(IDC_RUN_MINIMIZED, m_runMinimized ? BST_CHECKED : BST_UNCHECKED);
    CheckRadioButton(IDC_DEFAULT_FONT, IDC_CHOSEN_FONT, m_fontChoice ? IDC_CHOSEN_FONT : IDC_DEFAULT_FONT);
    // Must follow the radio buttons, since UpdateControls reads their state, not m_fontChoice.
    UpdateControls();
    return CHelpPropertyPage::OnSetActive();
}

void CSpoolDirPage::UpdateControls() {
    if (CWnd* change = GetDlgItem(IDC_CHANGE_FONT))
        change->EnableWindow(IsDlgButtonChecked(IDC_CHOSEN_FONT) == BST_CHECKED);
}

void CSpoolDirPage::OnFontChoice() {
    m_fontChoice = IsDlgButtonChecked(IDC_CHOSEN_FONT) == BST_CHECKED ? 1 : 0;
    UpdateControls();
}

// The dialog starts from the held font only when there is one (a copy, with
// CF_INITTOLOGFONTSTRUCT); cancelling leaves m_font as it was. Picking a font does not change
// m_fontChoice, and Save uses the font only when the chosen-font button is checked.
void CSpoolDirPage::OnChangeFont() {
    LOGFONTA initial = m_font ? *m_font : LOGFONTA();
    CFontDialog dialog(m_font ? &initial : nullptr, CF_SCREENFONTS | (m_font ? CF_INITTOLOGFONTSTRUCT : 0),
                       nullptr, this);
    if (dialog.DoModal() == IDOK) {
        LOGFONTA font;
        dialog.GetCurrentFont(&font);
        m_font = font;
    }
}

// Only the edit field gets the chosen folder; m_spoolPath takes it, and checks it, when the page
// is left.
void CSpoolDirPage::OnBrowse() {
    CString title = Text(IDS_SELECT_SPOOL_FOLDER);
    char name[MAX_PATH] = {};
    BROWSEINFO info;
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    // SHBrowseForFolder returns null when cancelled; otherwise the item list is freed with ILFree
    // whether or not a path came from it.
    if (LPITEMIDLIST list = SHBrowseForFolder(&info)) {
        char path[MAX_PATH] = {};
        if (SHGetPathFromIDList(list, path))
            SetDlgItemText(IDC_SPOOL_PATH, path);
        ILFree(list);
    }
}

// The checks run in order: a path of two characters or fewer, e.g. "/a", gives IDS_SHORT_PATH; one
// not starting with '/', e.g. "spool", gives IDS_FULL_PATH; only then is creation tried.
unsigned CSpoolDirPage::CheckSpoolPath(const CString& path, CString* why) {
    if (path.size() <= 2)
        return IDS_SHORT_PATH;
    if (path[0] != '/')
        return IDS_FULL_PATH;
    // The deepest folder that exists now; what the check creates above it goes again.
    std::filesystem::path existing = path;
    std::error_code error;
    // exists with an error code does not throw, and a path it cannot examine counts as missing.
    // For "/srv/lpd/spool" with only "/srv" present, existing ends as "/srv".
    while (!existing.empty() && !std::filesystem::exists(existing, error))
        existing = existing.parent_path();
    // Creating the whole path is the test that the folder can be made; why gets the reason on
    // failure.
    if (!CLpd95Doc::CreateDirectoryPath(path, why))
        return IDS_CANNOT_CREATE_DIRECTORY;
    // Removes from the deepest folder upward until the one that existed, so in the example
    // "/srv/lpd/spool" and then "/srv/lpd" go; has_relative_path stops the walk at "/". When the
    // path already existed nothing is removed. Errors are ignored.
    for (std::filesystem::path created = path; created != existing && created.has_relative_path();
         created = created.parent_path())
        std::filesystem::remove(created, error);
    return 0;
}

// Members are taken from the controls before the check, so a rejected path stays in m_spoolPath;
// returning FALSE keeps the page open.
BOOL CSpoolDirPage::OnKillActive() {
    m_spoolPath = GetDlgItemTextString(IDC_SPOOL_PATH);
    // Trailing slashes are dropped, so "/srv/spool//" becomes "/srv/spool" and the parent walk in
    // CheckSpoolPath starts at the folder itself; "/" alone is kept.
    while (m_spoolPath.size() > 1 && m_spoolPath.back() == '/')
        m_spoolPath.pop_back();
    m_runMinimized = IsDlgButtonChecked(IDC_RUN_MINIMIZED) == BST_CHECKED;
    m_fontChoice = IsDlgButtonChecked(IDC_CHOSEN_FONT) == BST_CHECKED ? 1 : 0;
    CString why;
    if (unsigned message = CheckSpoolPath(m_spoolPath, &why)) {
        // %1 takes the path and %2 the reason from CheckSpoolPath, which is empty unless creation
        // failed.
        CString text = Format1(message, m_spoolPath);
        if (const size_t at = text.find("%2"); at != CString::npos)
            text.replace(at, 2, why);
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    return CHelpPropertyPage::OnKillActive();
}

// Queue dialog.

CQueueMapDlg::CQueueMapDlg(CWnd* parent) : CHelpDialog(IDD_QUEUE, parent) {}

// The fields come from the members that OnProperties fills before DoModal.
BOOL CQueueMapDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    SetDlgItemText(IDC_QUEUE_PRINTER, m_printerName);
    SetDlgItemText(IDC_QUEUE_NAME, m_queueName);
    CheckDlgButton(IDC_UNFORMATTED, m_unformatted ? BST_CHECKED : BST_UNCHECKED);
    return TRUE;
}

// The name is taken as typed, without trimming. Returning without calling the base OnOK keeps the
// dialog open after the message.
void CQueueMapDlg::OnOK() {
    CString name = GetDlgItemTextString(IDC_QUEUE_NAME);
    // A host's request ends the queue name at the first blank: such a name would reach no printer.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7F; })) {
        AfxMessageBox(Text(IDS_QUEUE_BLANKS), MB_OK);
        return;
    }
    // m_otherNames holds every other printer's queue name; the comparison is exact, so names
    // differing only in case both pass.
    if (std::find(m_otherNames.begin(), m_otherNames.end(), name) != m_otherNames.end()) {
        AfxMessageBox(Format1(IDS_DUPLICATE_QUEUE, name), MB_OK);
        return;
    }
    // Members change only after both checks pass, so OnProperties sees new values only with IDOK.
    m_queueName = name;
    m_unformatted = IsDlgButtonChecked(IDC_UNFORMATTED) == BST_CHECKED;
    CHelpDialog::OnOK();
}

// Printers page.

BEGIN_MESSAGE_MAP(CQueueNamePage, CHelpPropertyPage)
ON_BN_CLICKED(IDC_PROPERTIES, OnProperties)
ON_NOTIFY(NM_DBLCLK, IDC_PRINTER_LIST, OnDoubleClick)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_PRINTER_LIST, OnItemChanged)
END_MESSAGE_MAP()

CQueueNamePage::CQueueNamePage() : CHelpPropertyPage(IDD_PRINTERS, 0) {}

BOOL CQueueNamePage::OnSetActive() {
    // Columns and images are set up on the first showing only; later showings just update the
    // button.
    if (!m_listReady) {
        if (auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PRINTER_LIST))) {
            RECT client{};
            list->GetClientRect(&client);
            // The client width less 4, or 210 when the list is 100 or narrower: a 300-wide list
            // gives 296, split 177 and 119 (three fifths and the rest).
            int width = client.right - client.left > 100 ? client.right - client.left - 4 : 210;
            list->InsertColumn(0, Text(IDS_PRINTER_NAME).c_str(), LVCFMT_LEFT, width * 3 / 5);
            list->InsertColumn(1, Text(IDS_QUEUE).c_str(), LVCFMT_LEFT, width - width * 3 / 5);
            // The page may still grow with its sheet: the queue column takes what the list gains.
            list->SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
            // The bitmap is cut into 32-pixel-wide images with magenta transparent; if that fails
            // the list has no images.
            if (m_images.Create(IDB_PRINTERS, 32, 0, RGB(255, 0, 255)))
                list->SetImageList(&m_images, LVSIL_SMALL);
        }
        m_listReady = true;
        Fill();
    }
    UpdateButtons();
    return CHelpPropertyPage::OnSetActive();
}

int CQueueNamePage::ImageOf(const CLpd95Doc::QueueSettings& queue) {
    // What the document knows of the printer: the sheet asks CUPS nothing (it may not answer).
    const int image = queue.file ? 4 : queue.network ? 2 : 0;
    return image + (queue.preformatted ? 1 : 0);
}

// Rows follow m_queues' order, so a row's index is its vector index, which OnProperties uses.
void CQueueNamePage::Fill() {
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PRINTER_LIST));
    if (!list)
        return;
    list->DeleteAllItems();
    for (size_t i = 0; i < m_queues.size(); ++i) {
        int item = list->InsertItem(static_cast<int>(i), m_queues[i].printer.c_str(), ImageOf(m_queues[i]));
        list->SetItemText(item, 1, m_queues[i].queueName.c_str());
    }
}

void CQueueNamePage::Refresh(const std::vector<CLpd95Doc::QueueSettings>& queues) {
    m_queues = queues;
    // Before the first showing the list has no columns; OnSetActive fills it then from the new
    // m_queues.
    if (m_listReady)
        Fill();
    UpdateButtons();
    // The open dialog's printer is looked up by name; if it is gone the user is told and the
    // dialog ends with IDCANCEL, so OnProperties stores nothing.
    if (m_dialog && std::none_of(m_queues.begin(), m_queues.end(), [&](const auto& queue) {
            return queue.printer == m_dialog->m_printerName;
        })) {
        AfxMessageBox(Format1(IDS_PRINTER_REMOVED, m_dialog->m_printerName), MB_OK);
        m_dialog->EndDialog(IDCANCEL);
    }
}

void CQueueNamePage::UpdateButtons() {
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PRINTER_LIST));
    // Properties is enabled only while a row is selected.
    if (CWnd* button = GetDlgItem(IDC_PROPERTIES))
        button->EnableWindow(list && list->GetNextItem(-1, LVNI_SELECTED) >= 0);
}

void CQueueNamePage::OnItemChanged(NMHDR*, LRESULT* result) {
    UpdateButtons();
    *result = 0;
}

void CQueueNamePage::OnDoubleClick(NMHDR*, LRESULT* result) {
    OnProperties();
    *result = 0;
}

void CQueueNamePage::OnProperties() {
    auto* list = static_cast<CListCtrl*>(GetDlgItem(IDC_PRINTER_LIST));
    int item = list ? list->GetNextItem(-1, LVNI_SELECTED) : -1;
    // No selection gives -1 and returns, as does a row outside m_queues.
    if (item < 0 || item >= static_cast<int>(m_queues.size()))
        return;
    CQueueMapDlg dialog(this);
    dialog.m_printerName = m_queues[item].printer;
    dialog.m_queueName = m_queues[item].queueName;
    dialog.m_unformatted = m_queues[item].preformatted;
    // Every other queue's name, so that the dialog can refuse a duplicate.
    for (size_t i = 0; i < m_queues.size(); ++i)
        if (static_cast<int>(i) != item)
            dialog.m_otherNames.push_back(m_queues[i].queueName);
    // m_dialog is set only for the modal loop, during which Refresh may close the dialog.
    m_dialog = &dialog;
    const INT_PTR result = dialog.DoModal();
    m_dialog = nullptr;
    // The list may have been filled again meanwhile (the printers changed): the item is found again.
    const auto it = std::find_if(m_queues.begin(), m_queues.end(),
                                 [&](const auto& queue) { return queue.printer == dialog.m_printerName; });
    // Nothing is stored on Cancel or when the printer vanished; the index is recomputed because
    // m_queues may have been replaced.
    if (result == IDOK && it != m_queues.end()) {
        const int index = static_cast<int>(it - m_queues.begin());
        it->queueName = dialog.m_queueName;
        it->preformatted = dialog.m_unformatted;
        list->SetItemText(index, 1, dialog.m_queueName.c_str());
        // The same kind of printer, with the unformatted mark or without.
        LVITEM image{};
        image.mask = LVIF_IMAGE;
        image.iItem = index;
        list->GetItem(&image);
        // Keeps the kind and sets the unformatted bit: image 3 unticked gives 3 / 2 * 2 + 0 = 2,
        // image 4 ticked gives 5.
        image.iImage = image.iImage / 2 * 2 + (dialog.m_unformatted ? 1 : 0);
        list->SetItem(&image);
    }
}

// Logging page.

BEGIN_MESSAGE_MAP(CLoggingPage, CHelpPropertyPage)
ON_BN_CLICKED(IDC_ENABLE_LOGGING, OnEnable)
ON_BN_CLICKED(IDC_LOG_BROWSE, OnBrowse)
END_MESSAGE_MAP()

CLoggingPage::CLoggingPage() : CHelpPropertyPage(IDD_LOGGING, 0) {}

BOOL CLoggingPage::OnSetActive() {
    m_shown = true;
    SetDlgItemText(IDC_LOG_FILE, m_logFile);
    CheckDlgButton(IDC_ENABLE_LOGGING, m_enabled ? BST_CHECKED : BST_UNCHECKED);
    // Level 0 or 1 selects low, 2 medium, anything higher high; a configured level 4 therefore
    // shows as high and becomes 3 once the page is left.
    int radio = m_level <= 1 ? IDC_LOW : m_level == 2 ? IDC_MEDIUM : IDC_HIGH;
    CheckRadioButton(IDC_LOW, IDC_HIGH, radio);
    UpdateControls();
    return CHelpPropertyPage::OnSetActive();
}

void CLoggingPage::UpdateControls() {
    // Every control except the enabling checkbox follows m_enabled.
    for (int id : {IDC_LOG_GROUP, IDC_LEVEL_GROUP, IDC_LOG_FILE, IDC_LOG_BROWSE, IDC_LOW, IDC_MEDIUM,
                   IDC_HIGH, IDC_LOW_TEXT, IDC_MEDIUM_TEXT, IDC_HIGH_TEXT})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(m_enabled);
}

void CLoggingPage::OnEnable() {
    m_enabled = IsDlgButtonChecked(IDC_ENABLE_LOGGING) == BST_CHECKED;
    UpdateControls();
}

void CLoggingPage::OnBrowse() {
    // A save-style dialog, so that a log file that does not exist yet can be named; its folder
    // must exist.
    CFileDialog dialog(FALSE, nullptr, GetDlgItemTextString(IDC_LOG_FILE).c_str(),
                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, nullptr, this);
    if (dialog.DoModal() == IDOK)
        SetDlgItemText(IDC_LOG_FILE, dialog.GetPathName());
}

CString CLoggingPage::CheckLogFile(const CString& path) {
    // An empty path gets a reason of its own rather than the system's.
    if (path.empty())
        return "no name is given";
    std::error_code error;
    // Checked before opening, because opening with "ab" creates the file.
    const bool existed = std::filesystem::exists(path.c_str(), error);
    // Opened as the log opens it, so that what fails here (a folder, a folder that is not there, no
    // right to write) is what would fail for every line; a file made only to try is removed again.
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    if (!existed)
        std::filesystem::remove(path.c_str(), error);
    return {};
}

BOOL CLoggingPage::OnKillActive() {
    const CString logFile = GetDlgItemTextString(IDC_LOG_FILE);
    const bool enabled = IsDlgButtonChecked(IDC_ENABLE_LOGGING) == BST_CHECKED;
    // The check runs only with logging on; with it off any text, empty included, is kept.
    if (const CString reason = enabled ? CheckLogFile(logFile) : CString(); !reason.empty()) {
        CString text = Format1(IDS_BAD_LOG_FILE, logFile);
        const size_t at = text.find("%2");
        if (at != CString::npos)
            text.replace(at, 2, reason);
        AfxMessageBox(text, MB_OK);
        GotoDlgCtrl(GetDlgItem(IDC_LOG_FILE));
        return FALSE;
    }
    // Unlike the general page, members change only after the check passes.
    m_logFile = logFile;
    m_enabled = enabled;
    m_level = IsDlgButtonChecked(IDC_HIGH) == BST_CHECKED     ? 3
              : IsDlgButtonChecked(IDC_MEDIUM) == BST_CHECKED ? 2
                                                              : 1;
    return CHelpPropertyPage::OnKillActive();
}

// Network page.

namespace {

// A whole decimal number in [low, high]; false for anything else.
bool ParseNumber(const CString& text, unsigned long long low, unsigned long long high,
                 unsigned long long* value) {
    // Digits only, at most 12 of them, so stoull cannot overflow or throw: "0080" gives 80, while
    // "", "-1", "1e3" and "8 0" all give false.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != CString::npos)
        return false;
    *value = std::stoull(text);
    return *value >= low && *value <= high;
}

bool HasBlank(const CString& text) {
    return text.find_first_of(" \t\r\n") != CString::npos;
}

} // namespace

CNetworkPage::CNetworkPage() : CHelpPropertyPage(IDD_NETWORK, 0) {}

unsigned CNetworkPage::CheckSettings(const NetworkSettings& s) {
    // The first failing check names the message, in the order address, port, hosts, job size,
    // control size, connections.
    if (s.listenAddress.empty() || HasBlank(s.listenAddress))
        return IDS_BAD_ADDRESS;
    if (s.port < 1 || s.port > 65535)
        return IDS_BAD_PORT;
    // The host list needs one character other than blank, tab, comma or semicolon: ", ;" gives
    // IDS_NO_HOSTS.
    if (s.allowedHosts.find_first_not_of(" ,;\t") == CString::npos)
        return IDS_NO_HOSTS;
    // Byte limits match the page's KiB fields: 1 KiB to 4194303 KiB for a job, 1 KiB to 65535 KiB
    // for a control file.
    if (s.maxJobBytes < 1024 || s.maxJobBytes > 4194303ull * 1024)
        return IDS_BAD_JOB_SIZE;
    if (s.maxControlBytes < 1024 || s.maxControlBytes > 65535ull * 1024)
        return IDS_BAD_CONTROL_SIZE;
    if (s.maxConnections < 1 || s.maxConnections > 4096)
        return IDS_BAD_CONNECTIONS;
    return 0;
}

BOOL CNetworkPage::OnSetActive() {
    m_shown = true;
    SetDlgItemText(IDC_LISTEN_ADDRESS, m_settings.listenAddress);
    // The port is shown as stored, 0 included; OnKillActive accepts only 1 to 65535.
    SetDlgItemText(IDC_PORT, std::to_string(m_settings.port));
    SetDlgItemText(IDC_ALLOWED_HOSTS, m_settings.allowedHosts);
    // Sizes are shown in KiB, truncated: 1500 bytes shows as 1.
    SetDlgItemText(IDC_MAX_JOB, std::to_string(m_settings.maxJobBytes / 1024));
    SetDlgItemText(IDC_MAX_CONTROL, std::to_string(m_settings.maxControlBytes / 1024));
    SetDlgItemText(IDC_MAX_CONNECTIONS, std::to_string(m_settings.maxConnections));
    return CHelpPropertyPage::OnSetActive();
}

BOOL CNetworkPage::OnKillActive() {
    // A copy of the stored settings, so the fields the page does not show (timeouts, window, host
    // share) pass through unchanged.
    NetworkSettings s = m_settings;
    auto trimmed = [&](int id) {
        CString text = GetDlgItemTextString(id);
        // Only blanks and tabs at either end are removed; an all-blank field becomes empty.
        size_t first = text.find_first_not_of(" \t");
        size_t last = text.find_last_not_of(" \t");
        return first == CString::npos ? CString() : text.substr(first, last - first + 1);
    };
    s.listenAddress = trimmed(IDC_LISTEN_ADDRESS);
    s.allowedHosts = trimmed(IDC_ALLOWED_HOSTS);
    unsigned long long value = 0;
    // A field that is not a number is out of range: its check below names it.
    s.port = ParseNumber(trimmed(IDC_PORT), 1, 65535, &value) ? static_cast<int>(value) : 0;
    // KiB become bytes here; the largest, 4194303 KiB, is 4294966272 bytes.
    s.maxJobBytes = ParseNumber(trimmed(IDC_MAX_JOB), 1, 4194303, &value) ? value * 1024 : 0;
    s.maxControlBytes = ParseNumber(trimmed(IDC_MAX_CONTROL), 1, 65535, &value) ? value * 1024 : 0;
    s.maxConnections =
        ParseNumber(trimmed(IDC_MAX_CONNECTIONS), 1, 4096, &value) ? static_cast<int>(value) : 0;
    if (unsigned message = CheckSettings(s)) {
        AfxMessageBox(Text(message), MB_OK);
        return FALSE;
    }
    // Tried now, while the user can still mend it: after OK the server would listen nowhere.
    CString reason;
    if (!CLPDListenSocket::CheckAddress(s.listenAddress, &reason)) {
        // %1 takes the address and %2 the reason CheckAddress gives.
        CString text = Format1(IDS_CANNOT_LISTEN, s.listenAddress);
        const size_t at = text.find("%2");
        if (at != CString::npos)
            text.replace(at, 2, reason);
        AfxMessageBox(text, MB_OK);
        return FALSE;
    }
    // Stored only after every check, so a refused entry leaves the page's copy as it was.
    m_settings = s;
    return CHelpPropertyPage::OnKillActive();
}

// The sheet.

BEGIN_MESSAGE_MAP(CConfigSheet, CHelpPropertySheet)
ON_MESSAGE(WM_SETTINGCHANGE, OnSettingChange)
END_MESSAGE_MAP()

LRESULT CConfigSheet::OnSettingChange(WPARAM, LPARAM) {
    // The document reloads its printers first, so GetQueues already returns the new list when the
    // page is refreshed.
    m_document.TakePrinters();
    m_printers.Refresh(m_document.GetQueues());
    return 0;
}

CConfigSheet::CConfigSheet(CLpd95Doc& document)
    : CHelpPropertySheet(IDS_CONFIG_CAPTION), m_document(document) {
    // The pages get copies here; nothing reaches the document or the registry before Save.
    m_general.m_spoolPath = document.GetSpoolDirectory();
    m_general.m_runMinimized = ReadDword("RunMinimized", 1) != 0;
    m_general.m_font = document.GetDefaultPrinterFont();
    m_printers.m_queues = document.GetQueues();
    int level = TraceLevel();
    m_logging.m_logFile = TraceFile();
    // Trace level 0 means off; the page then offers low (1) as its level.
    m_logging.m_enabled = level != 0;
    m_logging.m_level = level == 0 ? 1 : level;
    m_network.m_settings = ReadNetworkSettings();
    AddPage(&m_general);
    AddPage(&m_printers);
    AddPage(&m_logging);
    AddPage(&m_network);
}

void CConfigSheet::Save() {
    // CheckSpoolPath removed any folders it made, so the path is created here for real before the
    // document takes it.
    CLpd95Doc::CreateDirectoryPath(m_general.m_spoolPath);
    m_document.SetSpoolDirectory(m_general.m_spoolPath);
    WriteDword("RunMinimized", m_general.m_runMinimized ? 1 : 0);
    // The font is passed only when the chosen-font button was checked and a font is held;
    // otherwise nullptr.
    m_document.SetDefaultPrinterFont(m_general.m_fontChoice == 1 && m_general.m_font ? &*m_general.m_font
                                                                                     : nullptr);
    for (const auto& queue : m_printers.m_queues)
        m_document.SetQueue(queue);
    int level = m_logging.m_enabled ? m_logging.m_level : 0;
    WriteDword("Trace", static_cast<DWORD>(level));
    WriteString("TraceFile", m_logging.m_logFile);
    // Applied at once as well as stored; a changed file lets a failure to open it be reported
    // again.
    SetTraceSettings(level, m_logging.m_logFile);
    // Network settings are written only when the page was shown and they differ from what is
    // stored; otherwise NetworkChanged stays false.
    if (m_network.m_shown) {
        NetworkSettings before = ReadNetworkSettings();
        const NetworkSettings& after = m_network.m_settings;
        m_networkChanged = !SameStoredSettings(before, after);
        if (m_networkChanged)
            WriteNetworkSettings(after);
    }
}

} // namespace qrt::lpd
