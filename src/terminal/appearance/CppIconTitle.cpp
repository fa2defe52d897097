// The Window Title and Icon page.
#include "terminal/appearance/CppIconTitle.h"

#include <cctype>

#include "platform/FileSystem.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Icons.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/options/PersonalFolder.h"
#include "utils/IconFromFile.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::appearance {
namespace {

// Resource number of the program's own icon, loaded by ProgramIcon.
constexpr UINT kProgramIcon = 128;
// Session file name that the title preview shows beside the caption.
constexpr const char* kSampleFile = "Sample.zzt";
// The title-mode choices in combo order. Each choice's index equals its TitleMode value, so a
// combo selection is used as a mode directly.
constexpr const char* kModes[] = {"After Title", "Before Title (Default)", "Title Only"};

// Compares lengths first, then each byte ignoring ASCII case.
bool EqualNoCase(const CString& a, const CString& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Splits at the last slash of either kind. The folder keeps its trailing slash and is empty when
// there is no slash; the name loses everything from the last dot. "/a/ICONS/Disk.ico" gives
// "/a/ICONS/" and "Disk".
void SplitPath(const CString& path, CString* folder, CString* name) {
    const auto slash = path.find_last_of("/\\");
    *folder = slash == CString::npos ? CString() : path.substr(0, slash + 1);
    CString file = slash == CString::npos ? path : path.substr(slash + 1);
    const auto dot = file.rfind('.');
    *name = dot == CString::npos ? file : file.substr(0, dot);
}

// The ICONS subfolder of the installation folder, always ending in a slash, so that OnInitDialog
// can compare it with the folder part from SplitPath.
CString IconsFolder() {
    CString folder;
    GetInstallationDirectory(&folder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "ICONS/";
}

} // namespace

BEGIN_MESSAGE_MAP(CppIconTitle, CHelpPropertyPage)
ON_LBN_SELCHANGE(IDC_ICON_LIST, OnIconChosen)
ON_BN_CLICKED(IDC_ICON_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_CUSTOM_CAPTION_CHECK, OnCustomCaption)
ON_EN_CHANGE(IDC_CUSTOM_CAPTION, OnTitleChanged)
ON_CBN_SELCHANGE(IDC_TITLE_MODE, OnTitleChanged)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CppIconTitle::CppIconTitle() : CHelpPropertyPage(static_cast<UINT>(IDD_ICON_TITLE), 0) {
    m_lpDialogTemplate = AppearanceTemplate(IDD_ICON_TITLE);
}

// Destroys the icons read for listed items, except one that is also m_hIcon.
CppIconTitle::~CppIconTitle() {
    for (auto& [index, icon] : m_icons)
        if (icon && icon != m_hIcon)
            DestroyIcon(icon);
}

// Bit 0x8000 turns the file name on, and only then does 0x4000 put it before the title. 0xC000
// gives kBeforeTitle, 0x8000 gives kAfterTitle, and 0x4000 alone gives kTitleOnly.
int CppIconTitle::ModeOfFlags(DWORD flags) {
    if (!(flags & 0x8000))
        return kTitleOnly;
    return (flags & 0x4000) ? kBeforeTitle : kAfterTitle;
}

// Inverse of ModeOfFlags. Any mode other than the first two gives 0, the title alone.
DWORD CppIconTitle::FlagsOfMode(int mode) {
    switch (mode) {
    case kAfterTitle:
        return 0x8000;
    case kBeforeTitle:
        return 0xC000;
    default:
        return 0;
    }
}

void CppIconTitle::SetTitleFlags(DWORD flags) {
    m_nTitleMode = ModeOfFlags(flags);
}

DWORD CppIconTitle::GetTitleFlags() const {
    return FlagsOfMode(m_nTitleMode);
}

// With caption "Host", kAfterTitle gives "Host - Sample.zzt" and kBeforeTitle gives "Sample.zzt -
// Host".
CString CppIconTitle::PreviewTitle(const CString& caption, int mode) {
    switch (mode) {
    case kAfterTitle:
        return caption + " - " + kSampleFile;
    case kBeforeTitle:
        return CString(kSampleFile) + " - " + caption;
    default:
        return caption;
    }
}

HICON CppIconTitle::ProgramIcon() {
    return LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kProgramIcon));
}

BOOL CppIconTitle::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // Marks the controls as created, so OnKillActive reads them only from now on.
    m_bInitialised = TRUE;
    CString display;
    // The default title is the product display name with " Terminal Emulator" appended; without
    // one it is the application name, or empty when that is null.
    if (GetProductDisplayName(&display) && !display.empty())
        m_strDefaultTitle = display + " Terminal Emulator";
    else
        m_strDefaultTitle = AfxGetAppName() ? AfxGetAppName() : "";

    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_ICON_LIST));
    // Entry 0 is empty and stands for the program's own icon. The default item's data is 0, and
    // each found icon's data is its index in m_iconPaths. Only plain files ending in ".ico" in any
    // case are listed, shown without the extension.
    m_iconPaths.assign(1, CString());
    const int defaultItem = list->AddString(AppearanceText(IDS_DEFAULT_ICON).c_str());
    list->SetItemData(defaultItem, 0);
    const CString folder = IconsFolder();
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile((folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const CString file = found.cFileName;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || file.size() < 4 ||
                !EqualNoCase(file.substr(file.size() - 4), ".ico"))
                continue;
            m_iconPaths.push_back(folder + file);
            const int at = list->AddString(file.substr(0, file.size() - 4).c_str());
            list->SetItemData(at, m_iconPaths.size() - 1);
        } while (FindNextFile(find, &found));
        FindClose(find);
    }

    HICON shown = nullptr;
    // An empty icon file selects the default item, which is searched by its data because its
    // position depends on the list.
    if (m_strIconFile.empty()) {
        shown = ProgramIcon();
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetItemData(i) == 0)
                list->SetCurSel(i);
    } else {
        CString iconFolder, name;
        SplitPath(m_strIconFile, &iconFolder, &name);
        int match = -1;
        // A stored file matches a listed item only when its folder equals the icons folder as text
        // and its name equals the item's text ignoring case. Otherwise nothing is selected, the
        // file becomes the browse dialog's starting point, and OnKillActive keeps it because no
        // item is selected.
        if (iconFolder == folder)
            for (int i = 0; i < list->GetCount() && match < 0; ++i) {
                CString text;
                list->GetText(i, text);
                if (list->GetItemData(i) != 0 && EqualNoCase(text, name))
                    match = i;
            }
        list->SetCurSel(match);
        if (match < 0)
            m_strLastBrowsed = m_strIconFile;
        // The file is read only when the sheet supplied no icon handle.
        if (!m_hIcon)
            m_hIcon = ReadIconFromFile(m_strIconFile.c_str());
        shown = m_hIcon;
    }
    ShowIcon(shown);

    auto* modes = static_cast<CComboBox*>(GetDlgItem(IDC_TITLE_MODE));
    for (const char* mode : kModes)
        modes->AddString(mode);
    // A non-empty stored caption ticks the custom caption box even when the flag was off.
    if (!m_strCustomCaption.empty())
        m_bCustomCaption = 1;
    CheckDlgButton(IDC_CUSTOM_CAPTION_CHECK, m_bCustomCaption ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemText(IDC_CUSTOM_CAPTION, m_strCustomCaption.c_str());
    GetDlgItem(IDC_CUSTOM_CAPTION)->EnableWindow(m_bCustomCaption);
    // Works because the combo strings follow the TitleMode order; OnTitleChanged then draws the
    // first preview.
    modes->SetCurSel(m_nTitleMode);
    OnTitleChanged();
    return TRUE;
}

// A null icon leaves the preview as it was.
void CppIconTitle::ShowIcon(HICON icon) {
    if (icon)
        if (auto* preview = static_cast<CStatic*>(GetDlgItem(IDC_ICON_PREVIEW)))
            preview->SetIcon(icon);
}

CString CppIconTitle::SelectedPath() const {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_ICON_LIST));
    const int selection = list ? list->GetCurSel() : -1;
    // No selection gives empty, and so does the default item, whose entry 0 is empty and means the
    // program's own icon.
    if (selection < 0)
        return {};
    const auto index = static_cast<std::size_t>(list->GetItemData(selection));
    return index < m_iconPaths.size() ? m_iconPaths[index] : CString();
}

void CppIconTitle::OnIconChosen() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_ICON_LIST));
    const int selection = list->GetCurSel();
    if (selection < 0)
        return;
    const auto index = static_cast<std::size_t>(list->GetItemData(selection));
    // The default item, or data outside m_iconPaths, shows the program's icon without reading a
    // file.
    if (index == 0 || index >= m_iconPaths.size()) {
        ShowIcon(ProgramIcon());
        return;
    }
    // Each listed icon is read once and kept in m_icons by path index. Later selections reuse the
    // handle, and the destructor frees it.
    auto cached = m_icons.find(index);
    if (cached == m_icons.end())
        cached = m_icons.emplace(index, ReadIconFromFile(m_iconPaths[index].c_str())).first;
    ShowIcon(cached->second);
}

void CppIconTitle::OnBrowse() {
    CString filter = AppearanceText(IDS_ICON_FILTER);
    CFileDialog dialog(TRUE, "ico", m_strLastBrowsed.empty() ? nullptr : m_strLastBrowsed.c_str(),
                       OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, filter.c_str(), this);
    INT_PTR answer = IDCANCEL;
    {
        options::PersonalFolderScope personal;
        answer = dialog.DoModal();
    }
    if (answer != IDOK)
        return;
    m_strIconFile = m_strLastBrowsed = dialog.GetPathName();
    // A readable icon becomes m_hIcon and the list selection is cleared, so OnKillActive keeps the
    // browsed path instead of a listed one.
    if (HICON icon = ReadIconFromFile(m_strIconFile.c_str())) {
        m_hIcon = icon;
        static_cast<CListBox*>(GetDlgItem(IDC_ICON_LIST))->SetCurSel(-1);
        ShowIcon(icon);
    } else {
        m_hIcon = nullptr;
        AfxMessageBox(AppearanceText(IDS_INVALID_ICON));
    }
}

void CppIconTitle::OnCustomCaption() {
    // The caption field is enabled only while the box is ticked, and the preview follows the
    // change.
    GetDlgItem(IDC_CUSTOM_CAPTION)->EnableWindow(IsDlgButtonChecked(IDC_CUSTOM_CAPTION_CHECK) == BST_CHECKED);
    OnTitleChanged();
}

void CppIconTitle::OnTitleChanged() {
    // The preview is owner-drawn, so invalidating it makes OnDrawItem rebuild the title from the
    // current controls.
    if (CWnd* preview = GetDlgItem(IDC_TITLE_PREVIEW))
        preview->Invalidate();
}

void CppIconTitle::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != IDC_TITLE_PREVIEW) {
        CHelpPropertyPage::OnDrawItem(id, item);
        return;
    }
    // Reads the controls rather than the members, so the preview follows edits that OnKillActive
    // has not yet taken. With no combo selection, the stored mode is used.
    const bool custom = IsDlgButtonChecked(IDC_CUSTOM_CAPTION_CHECK) == BST_CHECKED;
    const CString caption = custom ? GetDlgItemTextString(IDC_CUSTOM_CAPTION) : m_strDefaultTitle;
    auto* modes = static_cast<CComboBox*>(GetDlgItem(IDC_TITLE_MODE));
    const int mode = modes && modes->GetCurSel() >= 0 ? modes->GetCurSel() : m_nTitleMode;
    CDC* dc = CDC::FromHandle(item->hDC);
    RECT area = item->rcItem;
    // Paints in the system caption colours, with the text inset 4 pixels on one vertically centred
    // line.
    dc->FillSolidRect(&area, GetSysColor(COLOR_ACTIVECAPTION));
    dc->SetTextColor(GetSysColor(COLOR_CAPTIONTEXT));
    dc->SetBkMode(TRANSPARENT);
    area.left += 4;
    dc->DrawText(PreviewTitle(caption, mode), &area, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
}

void CppIconTitle::ReadControls() {
    m_bCustomCaption = IsDlgButtonChecked(IDC_CUSTOM_CAPTION_CHECK) == BST_CHECKED ? 1 : 0;
    m_strCustomCaption = GetDlgItemTextString(IDC_CUSTOM_CAPTION);
    const int mode = static_cast<CComboBox*>(GetDlgItem(IDC_TITLE_MODE))->GetCurSel();
    // With no combo selection (-1), the stored mode is kept.
    if (mode >= 0)
        m_nTitleMode = mode;
}

BOOL CppIconTitle::OnKillActive() {
    // Before OnInitDialog there are no controls to read, and the members stay as the sheet set
    // them.
    if (m_bInitialised) {
        ReadControls();
        // Only a list selection replaces the icon file; after browsing nothing is selected and the
        // browsed path stays. The default item gives an empty path, which also drops m_hIcon.
        if (static_cast<CListBox*>(GetDlgItem(IDC_ICON_LIST))->GetCurSel() >= 0)
            m_strIconFile = SelectedPath();
        if (m_strIconFile.empty())
            m_hIcon = nullptr;
        // An unticked box discards the caption, and the field is cleared to match.
        if (!m_bCustomCaption)
            m_strCustomCaption.clear();
        SetDlgItemText(IDC_CUSTOM_CAPTION, m_strCustomCaption.c_str());
    }
    return CHelpPropertyPage::OnKillActive();
}

} // namespace qrt::term::appearance
