// The button dialog and its picture list.
#include "terminal/toolbars/CToolbarSelectImage.h"

#include <strings.h>

#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "terminal/toolbars/ToolbarImages.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CBitmapFromFile.h"
#include "utils/CceBase.h"

using namespace qrt::term::toolbars;

namespace {

// Each picker row is 20 pixels high, the size of the highlight square DrawItem paints for the
// selected row.
constexpr int kPickerItemHeight = 20;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Half-open on the right and bottom, so a point on the edge two adjacent rows share belongs only
// to the lower row.
bool Contains(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

} // namespace

// ---------------------------------------------------------------- the picture list

BEGIN_MESSAGE_MAP(CImageSelectListBox, CListBox)
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

void CImageSelectListBox::MeasureItem(LPMEASUREITEMSTRUCT item) {
    item->itemHeight = kPickerItemHeight;
}

void CImageSelectListBox::DrawItem(LPDRAWITEMSTRUCT item) {
    CDC* dc = CDC::FromHandle(item->hDC);
    // An itemID of -1 (a draw with no item, such as focus on an empty list) paints nothing.
    if (!dc || static_cast<int>(item->itemID) < 0)
        return;
    const RECT r = item->rcItem;
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
    const std::size_t index = item->itemID;
    // Rectangles are cached by item index; slots not drawn yet hold left == -1, which TrackHover
    // skips. The first draw of item 3 grows the vector to four entries.
    if (m_itemRects.size() <= index)
        m_itemRects.resize(index + 1, RECT{-1, -1, -1, -1});
    // Only the first rectangle drawn for an item is kept.
    if (m_itemRects[index].left == -1)
        m_itemRects[index] = r;
    // The selection square is painted before the picture, which is drawn 2 pixels in from the
    // row's corner.
    if (item->itemState & ODS_SELECTED)
        dc->FillSolidRect(r.left, r.top, 20, 20, ::GetSysColor(COLOR_HIGHLIGHT));
    if (m_pImages)
        m_pImages->Draw(dc, static_cast<int>(index), POINT{r.left + 2, r.top + 2}, ILD_TRANSPARENT);
    // The hovered row gets a raised frame: light top and left edges, shadow bottom and right
    // edges, inside its 20-pixel cell.
    if (m_bHover && SameRect(r, m_rcHover)) {
        const COLORREF light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
        const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
        dc->FillSolidRect(r.left, r.top, 18, 1, light);
        dc->FillSolidRect(r.left, r.top + 1, 1, 17, light);
        dc->FillSolidRect(r.left + 2, r.top + 18, 18, 1, shadow);
        dc->FillSolidRect(r.left + 18, r.top + 2, 1, 17, shadow);
    }
}

// The first cached rectangle holding the point becomes the hover; when it differs, the old and new
// rectangles are both invalidated so DrawItem erases the old frame and draws the new one.
void CImageSelectListBox::TrackHover(POINT point) {
    for (const RECT& r : m_itemRects) {
        if (r.left == -1 || !Contains(r, point))
            continue;
        if (!(m_bHover && SameRect(r, m_rcHover))) {
            if (m_bHover)
                InvalidateRect(&m_rcHover, FALSE);
            m_rcHover = r;
            InvalidateRect(&m_rcHover, FALSE);
        }
        break;
    }
    m_bHover = TRUE;
}

void CImageSelectListBox::ClearHover() {
    if (!m_bHover)
        return;
    // Invalidating the last hover rectangle makes DrawItem repaint that row without its frame.
    InvalidateRect(&m_rcHover, FALSE);
    m_rcHover = RECT{};
    m_bHover = FALSE;
}

void CImageSelectListBox::OnMouseMove(UINT flags, POINT point) {
    RECT client;
    GetClientRect(&client);
    // The hover follows the pointer only inside the client area; the dialog's own OnMouseMove
    // clears it once the pointer is over the dialog instead.
    if (Contains(client, point))
        TrackHover(point);
    else
        ClearHover();
    CListBox::OnMouseMove(flags, point);
}

// ---------------------------------------------------------------- the dialog

BEGIN_MESSAGE_MAP(CToolbarSelectImage, CHelpDialog)
ON_NOTIFY(TCN_SELCHANGE, IDC_BUTTON_TABS, OnTabChanged)
ON_LBN_SELCHANGE(IDC_BUTTON_PICKER, OnPickerChanged)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_BUTTON_CUSTOM_LIST, OnCustomClicked)
ON_BN_CLICKED(IDC_BUTTON_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_BUTTON_EMBED, OnEmbed)
ON_WM_DRAWITEM()
ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CToolbarSelectImage::CToolbarSelectImage(CWnd* parent, const CceBase& entry)
    : CHelpDialog(static_cast<UINT>(IDD_TOOLBAR_BUTTON), parent) {
    m_lpDialogTemplate = ToolbarTemplate(IDD_TOOLBAR_BUTTON);
    // The dialog edits its own copy of the entry; when CreateInstance gives nothing, m_pEntry
    // stays empty and FillStandardList reports the library failure.
    m_pEntry.reset(entry.CreateInstance());
    if (m_pEntry)
        m_pEntry->Copy(entry);
    // A list for one embedded icon at button size; SetEmbeddedIcon keeps it to at most one image.
    m_embeddedImages.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 1);
}

CToolbarSelectImage::~CToolbarSelectImage() = default;

void CToolbarSelectImage::SetEmbeddedIcon(HICON icon) {
    // Every image is removed first, so a null icon leaves the list empty and ExtractEmbeddedIcon
    // then returns null.
    while (m_embeddedImages.GetImageCount() > 0)
        m_embeddedImages.Remove(0);
    if (icon)
        m_embeddedImages.Add(icon);
}

HICON CToolbarSelectImage::ExtractEmbeddedIcon() const {
    return m_embeddedImages.GetImageCount() > 0 ? m_embeddedImages.ExtractIcon(0) : nullptr;
}

void CToolbarSelectImage::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_BUTTON_TABS, m_tabs);
    DDX_Control(dx, IDC_BUTTON_PICKER, m_picker);
    DDX_Control(dx, IDC_BUTTON_CUSTOM_LIST, m_custom);
    DDX_Text(dx, IDC_BUTTON_TOOLTIP, m_strToolTip);
    DDX_Text(dx, IDC_BUTTON_STATUS, m_strStatusLine);
    DDX_Text(dx, IDC_BUTTON_FOLDER, m_strImageFolder);
}

int CToolbarSelectImage::GetCurrentTab() const {
    // Before the tab control exists the standard tab is assumed.
    return m_tabs.m_hWnd ? m_tabs.GetCurSel() : tabStandard;
}

void CToolbarSelectImage::ShowTab(int tab) {
    m_tabs.SetCurSel(tab);
    const int standard = tab == tabStandard ? SW_SHOW : SW_HIDE;
    const int custom = tab == tabCustom ? SW_SHOW : SW_HIDE;
    GetDlgItem(IDC_BUTTON_PICKER)->ShowWindow(standard);
    for (int id : {IDC_BUTTON_CUSTOM_LIST, IDC_BUTTON_BROWSE, IDC_BUTTON_FOLDER, IDC_BUTTON_FOLDER_GROUP})
        GetDlgItem(id)->ShowWindow(custom);
    // The preview's source depends on the tab, so it is repainted on each switch.
    RepaintPreview();
}

BOOL CToolbarSelectImage::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    m_tabs.InsertItem(tabStandard, "Standard");
    m_tabs.InsertItem(tabCustom, "Custom");
    CheckDlgButton(IDC_BUTTON_EMBED, m_bEmbedded ? BST_CHECKED : BST_UNCHECKED);
    // Whether the lists got an embedded first row is fixed here; OnEmbed relies on it because the
    // lists are not rebuilt when the box is toggled.
    m_bEmbeddedAtOpen = m_bEmbedded;
    m_standardImages.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    m_picker.SetIconSource(&m_standardImages);
    FillStandardList();
    m_customImages.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    m_custom.SetImageList(&m_customImages, LVSIL_SMALL);
    m_custom.InsertColumn(0, "", LVCFMT_LEFT, 1000);
    FillCustomList();
    if (m_custom.GetItemCount() > 0) {
        // Row 0 (the embedded picture when embedded) is the default; otherwise the row whose full
        // path equals m_strBitmapFile, ignoring case, wins.
        int chosen = 0;
        if (!m_bEmbedded)
            for (int i = 0; i < m_custom.GetItemCount(); ++i)
                if (strcasecmp(CustomPath(m_custom.GetItemText(i, 0)).c_str(), m_strBitmapFile.c_str()) ==
                    0) {
                    chosen = i;
                    break;
                }
        m_custom.SetItemState(chosen, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        // Scrolls to the row after the chosen one when there is one, so the row below the choice
        // is also in view.
        m_custom.EnsureVisible(chosen < m_custom.GetItemCount() - 1 ? chosen + 1 : chosen, FALSE);
    }
    // The custom tab opens only for an entry with no resource id and a bitmap file; any other
    // entry opens on the standard tab.
    ShowTab(m_nResourceID == 0 && !m_strBitmapFile.empty() ? tabCustom : tabStandard);
    UpdateData(FALSE);
    return TRUE;
}

void CToolbarSelectImage::FillStandardList() {
    m_ids.clear();
    // Pictures come from the module the entry names; a module that does not load gives a message
    // and an empty picker.
    HMODULE library = m_pEntry ? LoadLibrary(m_pEntry->GetResourceModuleName()) : nullptr;
    if (!library) {
        AfxMessageBox(ToolbarText(IDS_ICON_LIBRARY_FAILED).c_str(), MB_OK);
        return;
    }
    // Id 0 stands for the embedded picture in row 0, keeping m_ids, picker rows and image indexes
    // aligned.
    if (m_bEmbedded)
        m_ids.push_back(0);
    const BOOL enumerated = EnumResourceNames(
        library, RT_BITMAP,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR param) -> BOOL {
            // Only numeric bitmap names are collected, through the vector passed as the callback's
            // parameter; named bitmaps are skipped.
            if (IS_INTRESOURCE(name))
                reinterpret_cast<std::vector<UINT>*>(param)->push_back(
                    static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&m_ids));
    // On failure no pictures and no picker rows are added, and the module is released.
    if (!enumerated) {
        AfxMessageBox(ToolbarText(IDS_ENUMERATION_FAILED).c_str(), MB_OK);
        FreeLibrary(library);
        return;
    }
    for (UINT id : m_ids) {
        if (id == 0) {
            UniqueIcon icon(ExtractEmbeddedIcon());
            // A missing or unaddable embedded icon is replaced by the missing-image picture, so
            // the row keeps its image.
            if (!icon || m_standardImages.Add(icon.get()) < 0)
                AddProgramPicture(m_standardImages, IDB_MISSING_IMAGE);
            continue;
        }
        CBitmap bitmap;
        HBITMAP handle = ::LoadBitmap(library, MAKEINTRESOURCE(id));
        // Each id adds exactly one image, real or placeholder, so image i always belongs to
        // m_ids[i].
        if (handle && bitmap.Attach(handle))
            m_standardImages.Add(&bitmap, kButtonMaskColour);
        else
            AddProgramPicture(m_standardImages, IDB_MISSING_IMAGE);
    }
    FreeLibrary(library);
    // Picker rows carry only a dummy string; DrawItem draws image i for row i.
    for (std::size_t i = 0; i < m_ids.size(); ++i)
        m_picker.AddString(".");
    // Row 0 by default; without embedding, the last row whose id equals m_nResourceID is selected
    // instead.
    int selected = m_ids.empty() ? -1 : 0;
    if (!m_bEmbedded)
        for (std::size_t i = 0; i < m_ids.size(); ++i)
            if (m_ids[i] == m_nResourceID)
                selected = static_cast<int>(i);
    m_picker.SetCurSel(selected);
}

CString CToolbarSelectImage::CustomPath(const CString& label) const {
    CString path = m_strImageFolder;
    // A slash is added only when missing: folder "/pics" and label "tool" give "/pics/tool.bmp",
    // an empty folder gives "/tool.bmp".
    if (path.empty() || path.back() != '/')
        path += '/';
    return path + label + ".bmp";
}

void CToolbarSelectImage::FillCustomList() {
    m_custom.DeleteAllItems();
    while (m_customImages.GetImageCount() > 0)
        m_customImages.Remove(0);
    // m_customMap[row] holds the image index of each list row; it is rebuilt together with the
    // list and images.
    m_customMap.clear();
    if (m_bEmbedded) {
        UniqueIcon icon(ExtractEmbeddedIcon());
        const int image =
            icon ? m_customImages.Add(icon.get()) : AddProgramPicture(m_customImages, IDB_MISSING_IMAGE);
        m_customMap.push_back(image);
        m_custom.InsertItem(0, ToolbarText(IDS_EMBEDDED_IMAGE).c_str(), image);
    }
    WIN32_FIND_DATA found;
    CString folder = m_strImageFolder;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    HANDLE find = FindFirstFile((folder + "*.bmp").c_str(), &found);
    // A folder with no bitmaps, or one that cannot be searched, leaves only the embedded row, if
    // any.
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        CString label = found.cFileName;
        // Names too short to end in ".bmp" are skipped, and continue still reaches FindNextFile;
        // "arrow.bmp" becomes the label "arrow".
        if (label.size() < 4)
            continue;
        label.resize(label.size() - 4);
        // A bitmap that cannot be read shows the missing-image picture.
        CBitmapFromFile file;
        int image = -1;
        if (file.LoadBitmapA(CustomPath(label).c_str()) && file.GetCBitmap())
            image = m_customImages.Add(file.GetCBitmap(), kButtonMaskColour);
        if (image < 0)
            image = AddProgramPicture(m_customImages, IDB_MISSING_IMAGE);
        m_customMap.push_back(image);
        m_custom.InsertItem(m_custom.GetItemCount(), label.c_str(), image);
    } while (FindNextFile(find, &found));
    FindClose(find);
}

int CToolbarSelectImage::SelectedCustomItem() const {
    // The first selected row, or -1 when none is selected or the list has no window yet.
    return m_custom.m_hWnd ? m_custom.GetNextItem(-1, LVNI_SELECTED) : -1;
}

void CToolbarSelectImage::RepaintPreview() {
    if (CWnd* preview = GetDlgItem(IDC_BUTTON_PREVIEW))
        preview->Invalidate();
}

void CToolbarSelectImage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    // The picker's owner-draw requests reach the dialog and are passed to the list box; only the
    // preview is drawn here.
    if (id == static_cast<int>(IDC_BUTTON_PICKER)) {
        m_picker.DrawItem(item);
        return;
    }
    if (id != static_cast<int>(IDC_BUTTON_PREVIEW)) {
        CHelpDialog::OnDrawItem(id, item);
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    if (!dc)
        return;
    const RECT& r = item->rcItem;
    dc->FillSolidRect(&r, ::GetSysColor(COLOR_BTNFACE));
    CImageList* source = nullptr;
    int index = -1;
    // The standard tab uses the picker row as the image index directly; the custom tab goes
    // through m_customMap, checked against its size.
    if (GetCurrentTab() == tabStandard) {
        source = &m_standardImages;
        index = m_picker.GetCurSel();
    } else if (const int selected = SelectedCustomItem();
               selected >= 0 && selected < static_cast<int>(m_customMap.size())) {
        source = &m_customImages;
        index = m_customMap[static_cast<std::size_t>(selected)];
    }
    if (!source || index < 0)
        return;
    UniqueIcon icon(source->ExtractIcon(index));
    // The icon is stretched to fill the whole preview rectangle.
    if (icon)
        ::DrawIconEx(item->hDC, r.left, r.top, icon.get(), r.right - r.left, r.bottom - r.top, 0, nullptr,
                     DI_NORMAL);
}

void CToolbarSelectImage::OnTabChanged(NMHDR*, LRESULT* result) {
    ShowTab(m_tabs.GetCurSel());
    if (result)
        *result = 0;
}

void CToolbarSelectImage::OnPickerChanged() {
    RepaintPreview();
}

void CToolbarSelectImage::OnCustomClicked(NMHDR*, LRESULT* result) {
    RepaintPreview();
    if (result)
        *result = 0;
}

void CToolbarSelectImage::OnMouseMove(UINT flags, POINT point) {
    // Over the dialog the pointer has left the list, which no longer sees moves, so its hover is
    // cleared here.
    m_picker.ClearHover();
    CHelpDialog::OnMouseMove(flags, point);
}

void CToolbarSelectImage::OnBrowse() {
    // The display name buffer is one SHBrowseForFolder fills in; the folder path itself comes from
    // SHGetPathFromIDList.
    char name[MAX_PATH] = {};
    const CString title = ToolbarText(IDS_SELECT_BITMAP_FOLDER);
    BROWSEINFO info;
    info.hwndOwner = m_hWnd;
    info.pszDisplayName = name;
    info.lpszTitle = title.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    LPITEMIDLIST chosen = SHBrowseForFolder(&info);
    if (!chosen)
        return;
    char path[MAX_PATH] = {};
    if (SHGetPathFromIDList(chosen, path)) {
        // Reading the fields first keeps typed tool tip and status text from being overwritten by
        // UpdateData(FALSE) below.
        UpdateData(TRUE);
        m_strImageFolder = path;
        FillCustomList();
        if (m_custom.GetItemCount() > 0) {
            m_custom.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            m_custom.EnsureVisible(0, FALSE);
        }
        UpdateData(FALSE);
        RepaintPreview();
    }
    // The item list from SHBrowseForFolder is freed whether or not a path could be taken from it.
    ILFree(chosen);
}

void CToolbarSelectImage::OnEmbed() {
    m_bEmbedded = IsDlgButtonChecked(IDC_BUTTON_EMBED) == BST_CHECKED;
    // Only an entry that embedded its picture at the opening has a first picture to swap.
    if (m_bEmbeddedAtOpen) {
        // Only the visible tab's list has slot 0 swapped: for the embedded icon when checked, for
        // the missing-image picture when unchecked.
        CImageList& list = GetCurrentTab() == tabStandard ? m_standardImages : m_customImages;
        UniqueIcon icon(m_bEmbedded ? ExtractEmbeddedIcon() : nullptr);
        if (icon) {
            list.Replace(0, icon.get());
        } else {
            CBitmap missing;
            if (LoadProgramPicture(missing, IDB_MISSING_IMAGE))
                list.Replace(0, &missing, nullptr);
        }
        // Both lists are invalidated so the swapped first picture is redrawn.
        m_picker.Invalidate();
        m_custom.Invalidate();
    }
    RepaintPreview();
}

void CToolbarSelectImage::OnOK() {
    UpdateData(TRUE);
    const int tab = GetCurrentTab();
    m_bEmbedded = IsDlgButtonChecked(IDC_BUTTON_EMBED) == BST_CHECKED;
    const int picked = m_picker.GetCurSel();
    const int customItem = SelectedCustomItem();
    // With embedding, the picked picture is copied into the single embedded slot; if nothing is
    // picked the previous embedded icon stays.
    if (m_bEmbedded) {
        UniqueIcon icon;
        if (tab == tabStandard && picked >= 0)
            icon.reset(m_standardImages.ExtractIcon(picked));
        else if (tab == tabCustom && customItem >= 0 && customItem < static_cast<int>(m_customMap.size()))
            icon.reset(m_customImages.ExtractIcon(m_customMap[static_cast<std::size_t>(customItem)]));
        if (icon)
            SetEmbeddedIcon(icon.get());
    }
    if (tab == tabCustom) {
        // The custom tab clears the resource id and stores the full path, or an empty path when no
        // row is selected.
        m_nResourceID = 0;
        m_strBitmapFile = customItem >= 0 ? CustomPath(m_custom.GetItemText(customItem, 0)) : CString();
    } else {
        // Without a picture to pick (a library without bitmaps) the entry keeps no standard picture.
        m_nResourceID = picked >= 0 && picked < static_cast<int>(m_ids.size())
                            ? m_ids[static_cast<std::size_t>(picked)]
                            : 0;
        m_strBitmapFile.clear();
    }
    // The base OnOK ends the dialog; the caller reads the chosen values from the members
    // afterwards.
    CHelpDialog::OnOK();
}
