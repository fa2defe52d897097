// The Font page.
#include "terminal/options/CTeFontPropertyPage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "charsets/CharacterSets.h"
#include "platform/SystemColors.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {
namespace {

// The bitmap family's common name, under which all its faces appear in the face list.
constexpr const char* kBitmapFace = CTeData::kBitmapFace;
constexpr const char* kCourierNew = "Courier New";
constexpr const char* kFontListFailed = "Error: Failed to get list of fonts";

// Upper-cases byte by byte through unsigned char, so toupper never gets a negative value for bytes
// above 127.
CString Upper(CString text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// A case-insensitive substring test, so every face whose name contains the bitmap face name
// counts, numbered variants included.
bool IsBitmapFace(const CString& face) {
    return Upper(face).find(Upper(kBitmapFace)) != CString::npos;
}

// Copies sizeof(ENUMLOGFONTA) bytes from the enumerated font. The record's buffer therefore starts
// with the LOGFONT, with lfHeight as its first LONG and lfWidth as its second.
TeFontDescription FromEnumerated(const LOGFONTA* font) {
    TeFontDescription record;
    std::memcpy(record.bytes.data(), font, sizeof(ENUMLOGFONTA));
    return record;
}

// Reads lfHeight, the first LONG of the stored LOGFONT. It can be negative, hence the abs in
// OnInitDialog.
LONG Height(const TeFontDescription& record) {
    LONG height = 0;
    std::memcpy(&height, record.bytes.data(), sizeof height);
    return height;
}

// Writes the height and zeroes lfWidth, the second LONG, so the font mapper picks the width that
// suits the height.
void SetHeightAndWidth(TeFontDescription& record, LONG height) {
    const LONG width = 0;
    std::memcpy(record.bytes.data(), &height, sizeof height);
    std::memcpy(record.bytes.data() + sizeof height, &width, sizeof width);
}

// State handed to AddFace through the enumeration's LPARAM. bitmapAdded keeps the bitmap family to
// a single entry.
struct FaceEnumeration {
    std::vector<TeFontDescription>* faces;
    bool showAll;
    bool bitmapAdded = false;
};

// A face that cannot be kept stops the enumeration, which then reports failure.
int Keep(std::vector<TeFontDescription>& faces, const TeFontDescription& record) {
    try {
        faces.push_back(record);
        return 1;
    } catch (const std::bad_alloc&) {
        // Returning 0 ends EnumFontFamilies early, and FillFaces then reads its result as failure.
        return 0;
    }
}

// Called once per family. Non-TrueType faces are dropped unless they belong to the bitmap family.
// The bitmap family is kept once, under its common name, and only in supported mode when it is
// supported, so show-all mode leaves it out. TrueType faces pass in show-all mode, or when they
// are supported.
int AddFace(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM data) {
    auto* enumeration = reinterpret_cast<FaceEnumeration*>(data);
    const CString face = font->lfFaceName;
    const bool bitmap = IsBitmapFace(face);
    if (!(type & TRUETYPE_FONTTYPE) && !bitmap)
        return 1;
    if (bitmap) {
        if (enumeration->bitmapAdded || enumeration->showAll || !IsSupportedTerminalFont(face))
            return 1;
        TeFontDescription record = FromEnumerated(font);
        record.SetFaceName(kBitmapFace);
        enumeration->bitmapAdded = true;
        return Keep(*enumeration->faces, record);
    }
    if (enumeration->showAll || IsSupportedTerminalFont(face))
        return Keep(*enumeration->faces, FromEnumerated(font));
    return 1;
}

struct StyleEnumeration {
    std::vector<TeFontDescription>* styles;
    CString face; // upper case
};

// Called per style of the enumerated faces. enumeration->face is upper-cased once by the caller,
// so each call upper-cases only the record's name.
int AddStyle(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    auto* enumeration = reinterpret_cast<StyleEnumeration*>(data);
    TeFontDescription record = FromEnumerated(font);
    const bool bitmap = IsBitmapFace(record.GetFaceName());
    // The bitmap face is listed under one name for all its numbered faces.
    const bool wanted =
        bitmap ? IsBitmapFace(enumeration->face) : Upper(record.GetFaceName()) == enumeration->face;
    if (!wanted)
        return 1;
    // Every bitmap face is listed with the one style "Regular", so the duplicate check below keeps
    // just one of them.
    if (bitmap)
        record.SetStyle("Regular");
    // Returning 0 at the first repeated style ends the enumeration. For example, in the bitmap
    // family, the second numbered face repeats "Regular" and stops the walk.
    for (const TeFontDescription& known : *enumeration->styles)
        if (known.GetStyle() == record.GetStyle())
            return 0; // the styles have come round again
    enumeration->styles->push_back(record);
    return 1;
}

} // namespace

// The supported list is read on the first call and reused after that. A face matches an entry by
// exact, case-sensitive name, or when both contain the bitmap face name.
BOOL IsSupportedTerminalFont(const CString& face) {
    static const CStringArray supported = [] {
        CStringArray fonts;
        GetSupportedFonts(fonts);
        return fonts;
    }();
    for (const CString& entry : supported)
        if (entry == face ||
            (face.find(kBitmapFace) != CString::npos && entry.find(kBitmapFace) != CString::npos))
            return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CTeFontPropertyPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CTeFontPropertyPage, CHelpPropertyPage)
ON_CBN_SELCHANGE(IDC_FONT_FACE, OnFaceChosen)
ON_CBN_SELCHANGE(IDC_FONT_STYLE, OnStyleChosen)
ON_CBN_SELCHANGE(IDC_FONT_SIZE, OnSizeChosen)
ON_CBN_EDITCHANGE(IDC_FONT_FACE, OnFaceTyped)
ON_CBN_EDITCHANGE(IDC_FONT_STYLE, OnStyleTyped)
ON_CBN_EDITCHANGE(IDC_FONT_SIZE, OnSizeTyped)
ON_BN_CLICKED(IDC_FONT_SUPPORTED, OnShowSupported)
ON_BN_CLICKED(IDC_FONT_ALL, OnShowAll)
ON_BN_CLICKED(IDC_FONT_PRESERVE_ASPECT, OnPreserveAspect)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CTeFontPropertyPage::CTeFontPropertyPage(TeFontDescription* target, BOOL sizeFixed)
    : CHelpPropertyPage(static_cast<UINT>(IDD_FONT_PAGE), 0), m_pTarget(target), m_bSizeFixed(sizeFixed) {
    m_lpDialogTemplate = OptionsTemplate(IDD_FONT_PAGE);
    // Without a target the working record keeps its default contents.
    if (target)
        m_Working = *target;
}

CTeFontPropertyPage::CTeFontPropertyPage(BOOL sizeFixed) : CTeFontPropertyPage(nullptr, sizeFixed) {}

// Offers sizes up to a 25th of the maximised height, converted to points and rounded up. For
// example, height 1040 at 96 dpi gives 1040/25 = 41 (integer division), 41*72/96 = 30.75, plus
// 0.99 truncates to 31, so the list runs from 6 to 30.
int CTeFontPropertyPage::SizeBound(int maximisedHeight, int pixelsPerInch) {
    return static_cast<int>((maximisedHeight / 25) * 72.0 / pixelsPerInch + 0.99);
}

void CTeFontPropertyPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Check(dx, IDC_FONT_PRESERVE_ASPECT, m_bPreserveAspect);
    DDX_Check(dx, IDC_FONT_DEFAULT_WIDTH_ONLY, m_bDefaultWidthOnly);
}

CString CTeFontPropertyPage::SelectedText(int id) const {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
    const int selection = combo ? combo->GetCurSel() : -1;
    CString text;
    if (selection >= 0)
        combo->GetLBText(selection, text);
    return text;
}

BOOL CTeFontPropertyPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // Starts from the check state set before the dialog, so choosing a bitmap face first can still
    // restore it later.
    m_bRememberedPreserve = m_bPreserveAspect;
    HDC screen = GetDC(nullptr);
    if (screen) {
        // max(1, …) keeps the later divisions by pixels per inch off zero. Without a screen DC the
        // default of 96 stays.
        m_nPixelsPerInch = std::max(1, GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_SIZE));
    const int bound = SizeBound(GetSystemMetrics(SM_CYMAXIMIZED), m_nPixelsPerInch);
    m_nSizeBound = bound;
    // ItemData holds each size as a number, so ApplyHeight never parses list text.
    for (int size = kMinPointSize; size < bound; ++size)
        sizes->SetItemData(sizes->AddString(std::to_string(size).c_str()), static_cast<DWORD_PTR>(size));
    // Converts the stored pixel height to points, rounding up. For example, height -13 at 96 dpi
    // gives 13*72/96 = 9.75, which becomes 10. A size not in the list leaves no entry selected.
    const int current = static_cast<int>(std::abs(Height(m_Working)) * 72.0 / m_nPixelsPerInch + 0.99);
    sizes->SetCurSel(sizes->FindStringExact(-1, std::to_string(current).c_str()));
    sizes->EnableWindow(!m_bSizeFixed);
    // A face outside the supported list opens the page in show-all mode.
    m_bShowAll = !IsSupportedTerminalFont(m_Working.GetFaceName());
    CheckRadioButton(IDC_FONT_SUPPORTED, IDC_FONT_ALL, m_bShowAll ? IDC_FONT_ALL : IDC_FONT_SUPPORTED);
    FillFaces();
    SelectFace();
    // SelectFace runs on through OnSizeChosen, which sets the flag. It is cleared here so that
    // only the user's own choices count as a change.
    m_bFontChanged = FALSE;
    // Sets whether the width-only box is enabled, from the preserve-aspect check.
    OnPreserveAspect();
    return TRUE;
}

void CTeFontPropertyPage::FillFaces() {
    auto* faces = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_FACE));
    // The combo and m_Faces are rebuilt together, so their entries correspond.
    faces->ResetContent();
    m_Faces.clear();
    FaceEnumeration enumeration{&m_Faces, m_bShowAll != FALSE};
    HDC screen = GetDC(nullptr);
    // EnumFontFamilies returns the last callback result, so 0 means the enumeration stopped at a
    // face that Keep could not store.
    bool listed = EnumFontFamilies(screen, nullptr, AddFace, reinterpret_cast<LPARAM>(&enumeration)) != 0;
    ReleaseDC(nullptr, screen);
    for (const TeFontDescription& face : m_Faces) {
        const int added = faces->AddString(face.GetFaceName().c_str());
        if (added < 0) { // CB_ERR or CB_ERRSPACE
            listed = false;
            break;
        }
    }
    // On failure the faces gathered before the stop stay listed.
    if (!listed)
        AfxMessageBox(kFontListFailed, MB_OK | MB_ICONEXCLAMATION);
}

void CTeFontPropertyPage::SelectFace() {
    auto* faces = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_FACE));
    const CString face = m_Working.GetFaceName();
    // Any numbered bitmap face is looked up by the family's common name, the only name the list
    // holds for it.
    int index = faces->FindStringExact(-1, IsBitmapFace(face) ? kBitmapFace : face.c_str());
    // Falls back to Courier New, then to the first entry. With an empty list nothing is selected,
    // and OnFaceChosen sees an empty face.
    if (index < 0)
        index = faces->FindStringExact(-1, kCourierNew);
    faces->SetCurSel(index < 0 ? 0 : index);
    OnFaceChosen();
}

void CTeFontPropertyPage::OnFaceChosen() {
    const CString face = SelectedText(IDC_FONT_FACE);
    // On a bitmap face the preserve-aspect box is saved into m_bRememberedPreserve, forced on and
    // disabled. Moving to a TrueType face restores the saved state.
    if (IsBitmapFace(face)) {
        m_bRememberedPreserve = IsDlgButtonChecked(IDC_FONT_PRESERVE_ASPECT) == BST_CHECKED;
        m_bBitmapFont = TRUE;
        CheckDlgButton(IDC_FONT_PRESERVE_ASPECT, BST_CHECKED);
        GetDlgItem(IDC_FONT_PRESERVE_ASPECT)->EnableWindow(FALSE);
        SetDlgItemText(IDC_FONT_NOTE, OptionsText(IDS_BITMAP_NOTE).c_str());
    } else {
        // The box is restored only when coming from a bitmap face, so switching between TrueType
        // faces keeps what the user set.
        if (m_bBitmapFont)
            CheckDlgButton(IDC_FONT_PRESERVE_ASPECT, m_bRememberedPreserve ? BST_CHECKED : BST_UNCHECKED);
        m_bBitmapFont = FALSE;
        GetDlgItem(IDC_FONT_PRESERVE_ASPECT)->EnableWindow(TRUE);
        SetDlgItemText(IDC_FONT_NOTE, OptionsText(IDS_TRUETYPE_NOTE).c_str());
    }
    auto* styles = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_STYLE));
    styles->ResetContent();
    m_Styles.clear();
    if (!face.empty()) {
        HDC screen = GetDC(nullptr);
        StyleEnumeration enumeration{&m_Styles, Upper(face)};
        // For the bitmap family every family is enumerated (null name), and AddStyle keeps only
        // members of that family. Otherwise only the chosen face is enumerated.
        EnumFontFamilies(screen, IsBitmapFace(face) ? nullptr : face.c_str(), AddStyle,
                         reinterpret_cast<LPARAM>(&enumeration));
        ReleaseDC(nullptr, screen);
    }
    for (const TeFontDescription& style : m_Styles)
        styles->AddString(style.GetStyle().c_str());
    // The style in use when the new face has it, else the face's own (its regular style); the sorted
    // list's first entry would often be a bold or italic one.
    int index = styles->FindStringExact(-1, m_Working.GetStyle().c_str());
    if (index < 0)
        for (const TeFontDescription& record : m_Faces)
            if (record.GetFaceName() == face) {
                index = styles->FindStringExact(-1, record.GetStyle().c_str());
                break;
            }
    // With no match at all the first style is used. With an empty list index stays -1, nothing is
    // selected, and OnStyleChosen finds no record.
    if (index < 0 && styles->GetCount() > 0)
        index = 0;
    styles->SetCurSel(index);
    OnStyleChosen();
}

void CTeFontPropertyPage::OnStyleChosen() {
    const CString style = SelectedText(IDC_FONT_STYLE);
    // The size list sets the height; a size that cannot be chosen (fixed, and not in the list) leaves
    // the height the font had.
    const LONG height = Height(m_Working);
    for (const TeFontDescription& record : m_Styles)
        if (record.GetStyle() == style) {
            // The style's record replaces the whole working record but keeps the height in use;
            // the width is zeroed.
            m_Working = record;
            SetHeightAndWidth(m_Working, height);
            break;
        }
    // Reapplies the size to the new record and repaints the sample.
    OnSizeChosen();
}

// Examples: " 10,5 " gives whole 10 and fraction 0.5, so 10.5. "1.2" followed by a second
// separator, or "." with no digits, give -1. "4" gives -1 because it is below 6, and "31" with
// bound 31 gives -1 because the bound is exclusive.
double CTeFontPropertyPage::ParseTypedSize(const CString& text, int bound) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == CString::npos)
        return 0;
    const CString number = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    // Checked by hand: strtod would also take signs, exponents, hex and the locale's own separators.
    double whole = 0;
    double fraction = 0;
    double scale = 1;
    bool separator = false;
    bool digits = false;
    for (const char c : number) {
        if (c == '.' || c == ',') {
            if (separator)
                return -1;
            separator = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (separator) {
                scale /= 10;
                fraction += (c - '0') * scale;
            } else if (whole < 1e6) {
                whole = whole * 10 + (c - '0');
            }
        } else {
            return -1;
        }
    }
    const double points = whole + fraction;
    if (!digits || points < kMinPointSize || points >= bound)
        return -1;
    return points;
}

void CTeFontPropertyPage::ApplyHeight() {
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_SIZE));
    int selection = sizes->GetCurSel();
    CString shown;
    sizes->GetWindowText(shown);
    // What the box shows counts, not the entry chosen before the user typed over it.
    if (!m_bSizeFixed && shown != SelectedText(IDC_FONT_SIZE)) {
        const double points = ParseTypedSize(shown, m_nSizeBound);
        if (points > 0) {
            // Points to pixels, truncated and stored as a positive height. For example, 10.5
            // points at 96 dpi gives 14.
            SetHeightAndWidth(m_Working, static_cast<LONG>(points * m_nPixelsPerInch / 72));
            RepaintSample();
            return;
        }
        if (points < 0) // refused when the page is left; the height stays meanwhile
            return;
        selection = -1;
    }
    // A blank or unselected size box falls back to the "10" entry when the size may change.
    if (selection < 0 && !m_bSizeFixed) {
        selection = sizes->FindStringExact(-1, "10");
        sizes->SetCurSel(selection);
    }
    // With the size fixed and none chosen the record keeps its height.
    if (selection >= 0)
        SetHeightAndWidth(m_Working,
                          static_cast<LONG>(sizes->GetItemData(selection)) * m_nPixelsPerInch / 72);
    // The sample is repainted in every case, including when the height stayed the same.
    RepaintSample();
}

// The base page validates first. Then, when the size is editable, text that is neither the
// selected entry nor a valid size keeps the user on the page, with a message and the focus on the
// size box. Blank text parses to 0 and passes.
BOOL CTeFontPropertyPage::OnKillActive() {
    if (!CHelpPropertyPage::OnKillActive())
        return FALSE;
    auto* sizes = static_cast<CComboBox*>(GetDlgItem(IDC_FONT_SIZE));
    if (m_bSizeFixed || !sizes)
        return TRUE;
    CString typed;
    sizes->GetWindowText(typed);
    if (typed == SelectedText(IDC_FONT_SIZE) || ParseTypedSize(typed, m_nSizeBound) >= 0)
        return TRUE;
    const CString message = "Enter a font size from " + std::to_string(kMinPointSize) + " to " +
                            std::to_string(m_nSizeBound - 1) + " points.";
    AfxMessageBox(message.c_str(), MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(sizes);
    return FALSE;
}

void CTeFontPropertyPage::RepaintSample() {
    if (CWnd* sample = GetDlgItem(IDC_FONT_SAMPLE))
        sample->Invalidate();
}

// Owner-draws the sample. It fills with the button-face colour, then draws six letters followed by
// six line characters in the working font, each in a cell of its own.
void CTeFontPropertyPage::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != IDC_FONT_SAMPLE) {
        CHelpPropertyPage::OnDrawItem(id, item);
        return;
    }
    CDC* dc = CDC::FromHandle(item->hDC);
    const RECT& area = item->rcItem;
    dc->FillSolidRect(&area, GetSysColor(COLOR_BTNFACE));
    // Nothing is drawn before a face and height are set, for example after the working record was
    // cleared.
    if (Height(m_Working) == 0 || m_Working.GetFaceName().empty())
        return;
    static_assert(sizeof(LOGFONTA) == 60, "the record starts with the stored LOGFONT");
    LOGFONTA logical;
    std::memcpy(&logical, m_Working.bytes.data(), sizeof logical);
    // Width 0 lets the mapper choose the width for the height.
    logical.lfWidth = 0;
    const bool bitmap = m_Working.GetFaceName().find(CTeData::kBitmapFace) != CString::npos;
    auto face = [&](const char* name) {
        std::snprintf(logical.lfFaceName, sizeof logical.lfFaceName, "%s", name);
    };
    // For the bitmap family the sample swaps in two fixed face names, one for the letters and one
    // for the lines. It also uses PROOF_QUALITY, which makes GDI pick a raster size rather than
    // scale it.
    if (bitmap) {
        face("Quorbis 2000 terminal 00");
        logical.lfQuality = PROOF_QUALITY;
    }
    dc->SetTextColor(GetSysColor(COLOR_BTNTEXT));
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    // Each character stands in a cell of the font's advance, as the terminal screen places it.
    auto drawRun = [&](CFont& font, const WCHAR* text, int x) {
        CFont* old = dc->SelectObject(&font);
        TEXTMETRICA metrics{};
        dc->GetTextMetrics(&metrics);
        // Uses tmMaxCharWidth when the TMPF_FIXED_PITCH bit is set, else tmAveCharWidth.
        const int advance =
            (metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) ? metrics.tmMaxCharWidth : metrics.tmAveCharWidth;
        // Draws six cells, each clipped to the sample's right edge; a cell wholly past the edge is
        // skipped. Each cell draws one UTF-16 unit over an opaque background.
        for (int i = 0; i < 6; ++i) {
            RECT cell{x + i * advance, area.top, std::min<LONG>(x + (i + 1) * advance, area.right),
                      area.bottom};
            if (cell.left < cell.right)
                dc->ExtTextOutW(cell.left, area.top, ETO_CLIPPED | ETO_OPAQUE, &cell, text + i, 1, nullptr);
        }
        dc->SelectObject(old);
        // Returns the advance so that the second run starts right after the six letter cells.
        return advance;
    };
    CFont letters;
    // If the font cannot be made, the sample stays just the filled background.
    if (!letters.CreateFontIndirect(&logical))
        return;
    static const WCHAR kLetters[] = {0x41, 0x61, 0x42, 0x62, 0x43, 0x63};
    const int advance = drawRun(letters, kLetters, area.left);
    if (bitmap)
        face("Quorbis 2000 terminal 25");
    CFont lines;
    if (!lines.CreateFontIndirect(&logical))
        return;
    static const WCHAR kLines[] = {0x2500, 0x2502, 0x2518, 0x250C, 0x2551, 0x2524};
    static const WCHAR kGlyphs[] = {0, 2, 24, 12, 81, 36}; // the bitmap line font's own positions
    // The second run starts six letter advances from the left edge, whatever the second font's own
    // advance is.
    drawRun(lines, bitmap ? kGlyphs : kLines, area.left + 6 * advance);
}

void CTeFontPropertyPage::OnSizeChosen() {
    ApplyHeight();
    // Set on every pass through here, including those caused by a face or style change or by
    // typing.
    m_bFontChanged = TRUE;
}

BOOL CTeFontPropertyPage::SelectTyped(int id) {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(id));
    if (!combo)
        return FALSE;
    CString typed;
    combo->GetWindowText(typed);
    // FindStringExact ignores case, so typing "courier new" selects the "Courier New" entry.
    const int index = combo->FindStringExact(-1, typed.c_str());
    if (index < 0)
        return FALSE;
    if (combo->GetCurSel() != index)
        combo->SetCurSel(index);
    return TRUE;
}

void CTeFontPropertyPage::OnFaceTyped() {
    if (SelectTyped(IDC_FONT_FACE))
        OnFaceChosen();
}

void CTeFontPropertyPage::OnStyleTyped() {
    if (SelectTyped(IDC_FONT_STYLE))
        OnStyleChosen();
}

void CTeFontPropertyPage::OnSizeTyped() {
    CString typed;
    GetDlgItemText(IDC_FONT_SIZE, typed);
    // A typed size that is no list entry but parses, such as "10.5", applies at once. Blank or
    // invalid text waits for OnKillActive.
    if (SelectTyped(IDC_FONT_SIZE) || ParseTypedSize(typed, m_nSizeBound) > 0)
        OnSizeChosen();
}

void CTeFontPropertyPage::OnShowSupported() {
    m_bShowAll = FALSE;
    // An unsupported face will not be in the supported list, so the working record is cleared
    // before the list is refilled.
    if (!IsSupportedTerminalFont(m_Working.GetFaceName()))
        m_Working.Clear();
    FillFaces();
    SelectFace();
}

void CTeFontPropertyPage::OnShowAll() {
    m_bShowAll = TRUE;
    FillFaces();
    SelectFace();
}

void CTeFontPropertyPage::OnPreserveAspect() {
    // Reads both checks into the members, then enables the width-only box only while
    // preserve-aspect is on.
    UpdateData(TRUE);
    if (CWnd* widthOnly = GetDlgItem(IDC_FONT_DEFAULT_WIDTH_ONLY))
        widthOnly->EnableWindow(m_bPreserveAspect);
}

void CTeFontPropertyPage::OnOK() {
    UpdateData(TRUE);
    // With no target, or no face chosen (an empty list, or nothing selected), the target keeps its
    // font.
    if (!m_pTarget || SelectedText(IDC_FONT_FACE).empty())
        return;
    // Applied again so that a typed size counts even if no edit-change message arrived for it.
    ApplyHeight();
    *m_pTarget = m_Working;
    // The font's own width: the terminal fits the width to its cells.
    SetHeightAndWidth(*m_pTarget, Height(m_Working));
    const CString face = m_Working.GetFaceName();
    // The flags are worked out from the face name here. ConfigureFont copies them into the
    // terminal data after the sheet closes.
    m_bTerminalFont = face.find(CTeData::kProductFace) != CString::npos;
    m_bBitmapFont = face.find(kBitmapFace) != CString::npos;
    if (!IsSupportedTerminalFont(face))
        AfxMessageBox(OptionsText(IDS_UNSUPPORTED_FONT).c_str(), MB_OK | MB_ICONEXCLAMATION);
    const CString style = m_Working.GetStyle();
    // Face and style are kept for the current user.
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontName", REG_SZ + REG_CSTRING, &face, 0, 1);
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "FontStyle", REG_SZ + REG_CSTRING, &style, 0, 1);
}

// Edits the session's data->m_TerminalFont directly through the page's target. Font flags and
// fitting are copied in before the sheet and out after OK. Views are told, and the document is
// marked modified, only when the font or the fitting changed.
BOOL ConfigureFont(CZnltermDoc* document, CWnd* parent, BOOL sizeFixed) {
    CTeData* data = document ? document->GetTeData() : nullptr;
    if (!data)
        return FALSE;
    CTeFontPropertyPage page(&data->m_TerminalFont, sizeFixed);
    page.SetTerminalFontFlag(data->IsQrtFont());
    page.SetBitmapFontFlag(data->IsQrtBitmapFont());
    page.m_bPreserveAspect = document->m_Session.fontFitting[0] ? 1 : 0;
    page.m_bDefaultWidthOnly = document->m_Session.fontFitting[1] ? 1 : 0;
    CHelpPropertySheet sheet("Font", parent, 0);
    sheet.AddPage(&page);
    if (sheet.DoModal() != IDOK)
        return FALSE;
    data->SetQrtFont(page.GetTerminalFontFlag());
    data->SetQrtBitmapFont(page.GetBitmapFontFlag());
    // Compared before the assignment below overwrites the session's values.
    const bool fittingChanged =
        document->m_Session.fontFitting[0] != static_cast<DWORD>(page.m_bPreserveAspect) ||
        document->m_Session.fontFitting[1] != static_cast<DWORD>(page.m_bDefaultWidthOnly);
    document->m_Session.fontFitting = {static_cast<DWORD>(page.m_bPreserveAspect),
                                       static_cast<DWORD>(page.m_bDefaultWidthOnly)};
    if (page.IsFontChanged() || fittingChanged) {
        document->UpdateAllViews(nullptr, TE_HINT_FONT_CHANGED, nullptr);
        document->SetModifiedFlag(TRUE);
    }
    return TRUE;
}

} // namespace qrt::term::options
