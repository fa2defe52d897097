// The Patterned Border page.
#include "terminal/appearance/CPatternedBorder.h"

#include <algorithm>
#include <cctype>

#include "engine/CTeData.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Controls.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/options/PersonalFolder.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::appearance {
namespace {

// Gives the file name without its folder or extension. It splits at the last slash of either kind,
// then at the last dot, so "C:\Art\Page.1.bmp" gives "Page.1". A name with no dot stays whole.
CString BaseName(const CString& path) {
    const auto slash = path.find_last_of("/\\");
    CString name = slash == CString::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == CString::npos ? name : name.substr(0, dot);
}

// Compares the end of text with ending, ignoring ASCII case. Text shorter than the ending never
// matches, so "x.BMP" and ".bmp" match but "bmp" does not.
bool EndsWithNoCase(const CString& text, const char* ending) {
    const CString end(ending);
    if (text.size() < end.size())
        return false;
    for (std::size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
            std::tolower(static_cast<unsigned char>(end[i])))
            return false;
    return true;
}

// Item data of the "(None)" item. It is an index no path can have, so FindItemOfPath and
// SelectedPath never read m_paths through it.
constexpr DWORD_PTR kNoPath = static_cast<DWORD_PTR>(-1);

} // namespace

IMPLEMENT_DYNAMIC(CPatternedBorder, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CPatternedBorder, CHelpPropertyPage)
ON_LBN_SELCHANGE(IDC_BORDER_LIST, OnSelectionChange)
ON_BN_CLICKED(IDC_BORDER_BROWSE, OnBrowse)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CPatternedBorder::CPatternedBorder() : CHelpPropertyPage(static_cast<UINT>(IDD_PATTERNED_BORDER), 0) {
    m_lpDialogTemplate = AppearanceTemplate(IDD_PATTERNED_BORDER);
    m_strNone = AppearanceText(IDS_BORDER_NONE);
}

CPatternedBorder::~CPatternedBorder() = default;

// The path is appended to m_paths and its index becomes the item's data. This is needed because
// the item's position in the list need not equal that index, for example when the list sorts its
// strings.
int CPatternedBorder::AddPath(const CString& path) {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    m_paths.push_back(path);
    const int at = list->AddString(BaseName(path).c_str());
    list->SetItemData(at, static_cast<DWORD_PTR>(m_paths.size() - 1));
    return at;
}

// Finds a path by comparing whole stored paths, never the shown names, and gives -1 when no item
// holds it.
int CPatternedBorder::FindItemOfPath(const CString& path) const {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    for (int i = 0; i < list->GetCount(); ++i) {
        const DWORD_PTR index = list->GetItemData(i);
        if (index != kNoPath && index < m_paths.size() && m_paths[index] == path)
            return i;
    }
    return -1;
}

BOOL CPatternedBorder::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    list->ResetContent();
    m_paths.clear();
    // Without terminal data the page starts on "(None)".
    CString current = m_pData ? m_pData->m_strAltLineDrawingName : m_strNone;

    CString folder;
    // The installation folder gets a trailing slash before names are appended. Only plain files
    // ending in ".bmp" in any case are offered, and subfolders are skipped.
    GetInstallationDirectory(&folder);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    WIN32_FIND_DATA found;
    HANDLE find = FindFirstFile((folder + "*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const CString name = found.cFileName;
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && EndsWithNoCase(name, ".bmp"))
                AddPath(folder + name);
        } while (FindNextFile(find, &found));
        FindClose(find);
    }
    // "(None)" is inserted after the scan at position 0, so it is the first item. SelectedPath and
    // OnDrawItem read selection 0 as no border.
    list->InsertString(0, m_strNone.c_str());
    list->SetItemData(0, kNoPath);

    // A stored file that no longer exists falls back to "(None)" with a message instead of being
    // listed.
    if (current != m_strNone && GetFileAttributes(current.c_str()) == INVALID_FILE_ATTRIBUTES) {
        current = m_strNone;
        AfxMessageBox(AppearanceText(IDS_BORDER_FAILED));
    }
    int selection = 0;
    // A stored file that the scan did not list, such as one outside the installation folder, gets
    // its own item so it can stay selected.
    if (current != m_strNone) {
        selection = FindItemOfPath(current);
        if (selection < 0)
            selection = AddPath(current);
    }
    list->SetCurSel(selection);
    LoadSelection();
    return TRUE;
}

CString CPatternedBorder::SelectedPath() const {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    // Gives empty for no selection (-1), for "(None)" at 0, and for item data that is not a valid
    // index, which covers kNoPath.
    const int selection = list ? list->GetCurSel() : -1;
    if (selection <= 0)
        return {};
    const DWORD_PTR index = list->GetItemData(selection);
    return index < m_paths.size() ? m_paths[index] : CString();
}

void CPatternedBorder::LoadSelection() {
    // Reads the selected bitmap into m_pBitmap, replacing the earlier one. The file is first
    // opened only to see whether it can be read, so an unreadable file gives the failure message
    // instead of a read attempt. For "(None)" nothing is read and only the preview is redrawn.
    const CString path = SelectedPath();
    if (!path.empty()) {
        CFile file;
        if (file.Open(path.c_str(), CFile::modeRead)) {
            file.Close();
            auto bitmap = std::make_unique<CDib>();
            if (!bitmap->ReadAndHoldDIBFilename(path.c_str()))
                bitmap.reset();
            else if (bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) {
                bitmap.reset();
                AfxMessageBox("DIB too big");
            }
            m_pBitmap = std::move(bitmap);
        } else {
            AfxMessageBox(AppearanceText(IDS_BORDER_FAILED).c_str());
        }
    }
    // The preview is owner-drawn, so invalidating it makes OnDrawItem paint the new choice.
    if (CWnd* preview = GetDlgItem(IDC_BORDER_PREVIEW))
        preview->Invalidate();
}

void CPatternedBorder::OnSelectionChange() {
    LoadSelection();
}

void CPatternedBorder::OnBrowse() {
    CFileDialog dialog(TRUE, "bmp", nullptr, OFN_PATHMUSTEXIST | OFN_HIDEREADONLY, "Bitmap Files|*.bmp||",
                       this);
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    int selection = 0;
    INT_PTR answer = IDCANCEL;
    {
        // The scope object exists only while the file dialog runs.
        options::PersonalFolderScope personal;
        answer = dialog.DoModal();
    }
    // An accepted file that is already listed is selected where it is; any other file gets a new
    // item.
    if (answer == IDOK) {
        const CString path = dialog.GetPathName();
        selection = FindItemOfPath(path);
        if (selection < 0)
            selection = AddPath(path);
    }
    list->SetCurSel(selection);
    LoadSelection();
}

CPatternedBorder::Tiling CPatternedBorder::TileLayout(int width, int height, int previewWidth,
                                                      int previewHeight) {
    // Any non-positive size gives an empty tiling, so OnDrawItem draws no tiles.
    if (width <= 0 || height <= 0 || previewWidth <= 0 || previewHeight <= 0)
        return {0, 0, 0, 0};
    // A bitmap as wide as the preview, or as tall, is shrunk by the smallest divisor from 2 upward
    // that makes both sides smaller than the preview. For example, 300 x 100 over 120 x 60 stops
    // at divisor 3 and gives 100 x 33 tiles.
    if (width >= previewWidth || height >= previewHeight) {
        int divisor = 2;
        while (height / divisor >= previewHeight || width / divisor >= previewWidth)
            ++divisor;
        width = std::max(width / divisor, 1);
        height = std::max(height / divisor, 1);
    }
    // Uses one column and one row more than fit whole, so the last partial tile reaches the edge.
    // 100 x 33 tiles over 120 x 60 give 2 columns and 2 rows; a 16 x 16 bitmap gives 8 columns and
    // 4 rows.
    return {width, height, previewWidth / width + 1, previewHeight / height + 1};
}

void CPatternedBorder::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != IDC_BORDER_PREVIEW) {
        CHelpPropertyPage::OnDrawItem(id, item);
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT& area = item->rcItem;
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_BORDER_LIST));
    // "(None)" or no selection paints the preview black, whatever bitmap was last loaded.
    if (!list || list->GetCurSel() <= 0) {
        dc->FillSolidRect(&area, RGB(0, 0, 0));
        return;
    }
    // When no bitmap could be read, nothing is drawn.
    if (!m_pBitmap)
        return;
    const int pw = area.right - area.left, ph = area.bottom - area.top;
    const Tiling tiles = TileLayout(m_pBitmap->GetWidth(), m_pBitmap->GetHeight(), pw, ph);
    const RECT whole{0, 0, m_pBitmap->GetWidth(), m_pBitmap->GetHeight()};
    // Tells PaintDIB whether the tiles are smaller than the bitmap. Width alone decides, because
    // both sides were cut by the same divisor.
    const bool shrunk = tiles.width != m_pBitmap->GetWidth();
    for (int row = 0; row < tiles.rows; ++row)
        for (int column = 0; column < tiles.columns; ++column) {
            // Each tile draws the whole bitmap into its own rectangle, offset from the item's
            // top-left corner by whole tile sizes.
            const RECT tile{area.left + column * tiles.width, area.top + row * tiles.height,
                            area.left + (column + 1) * tiles.width, area.top + (row + 1) * tiles.height};
            CDib::PaintDIB(dc, &tile, m_pBitmap->GetHDIB(), &whole, m_pBitmap->GetPalette(), shrunk);
        }
}

void CPatternedBorder::OnOK() {
    // m_hWnd is null when the page was never shown, and then the stored choice is left untouched.
    // "(None)" is stored as its text, not as an empty string.
    if (m_pData && m_hWnd) {
        const CString path = SelectedPath();
        m_pData->m_strAltLineDrawingName = path.empty() ? m_strNone : path;
    }
    CHelpPropertyPage::OnOK();
}

} // namespace qrt::term::appearance
