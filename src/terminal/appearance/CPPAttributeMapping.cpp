// The Attribute Mapping page and its reset dialog.
#include "terminal/appearance/CPPAttributeMapping.h"

#include <algorithm>
#include <cstdio>

#include "engine/CTeData.h"
#include "platform/Resources.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "rules/RulesResources.h"
#include "terminal/appearance/AppearanceResources.h"

namespace qrt::term::appearance {
namespace {

// Codes from this base up are colour codes. Below it, codes are attribute bit sets.
constexpr int kColourBase = 0x01000000;
constexpr int kForegroundBit = 0x4000;
constexpr int kBackgroundBit = 0x8000;
constexpr int kEdgeWidth = 2;   // the list's sunken edge
// Every shared control moves down by this many dialog units, and the template grows by the same
// amount.
constexpr short kListRoom = 62; // dialog units above the shared controls, where the list stands

// Attribute bits in the order their names join a label.
constexpr struct {
    // The labels join names in this table's order, not bit order. Example: code 0x05 reads as the
    // reverse name, then " + ", then the underline name.
    int bit;
    UINT text;
} kAttributeNames[] = {{0x08, IDS_INVISIBLE}, {0x01, IDS_REVERSE}, {0x04, IDS_UNDERLINE},
                       {0x10, IDS_BOLD},      {0x02, IDS_BLINK},   {0x20, IDS_DIM}};

// The colour names of the coded colours 1 .. 23.
constexpr UINT kColourNames[] = {IDS_COLOUR_BLACK,
                                 IDS_COLOUR_GRAY,
                                 265,
                                 264,
                                 263,
                                 262,
                                 261,
                                 260,
                                 259,
                                 258,
                                 257,
                                 256,
                                 255,
                                 254,
                                 253,
                                 252,
                                 251,
                                 250,
                                 249,
                                 248,
                                 247,
                                 246,
                                 245};

// The match is exact and case-sensitive. LoadMappings upper-cases the emulator name so that it can
// match these.
bool IsOneOf(const CString& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

CString Upper(CString text) {
    // The cast to unsigned char keeps bytes above 127 valid for toupper.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(CPPAttributeMapping, CPPCharacterEffects)
ON_NOTIFY(LVN_ITEMCHANGED, IDC_ATTRIBUTE_LIST, OnItemChanged)
ON_BN_CLICKED(IDC_CE_ADVANCED, OnAdvanced)
ON_CBN_SELCHANGE(IDC_CE_FOREGROUND_STYLE, OnForegroundStyle)
ON_CBN_SELCHANGE(IDC_CE_BACKGROUND_STYLE, OnBackgroundStyle)
ON_BN_CLICKED(IDC_CE_FOREGROUND_SELECT, OnForegroundSelect)
ON_BN_CLICKED(IDC_CE_BACKGROUND_SELECT, OnBackgroundSelect)
END_MESSAGE_MAP()

CPPAttributeMapping::CPPAttributeMapping() : CPPCharacterEffects(FALSE, FALSE) {
    // When the shared template is found, its items are copied and shifted. m_template.items then
    // points into m_items, so m_items must not be resized afterwards. When it is not found, the
    // page keeps its own template.
    if (const DialogTemplate* shared = FindDialogTemplate(nullptr, MAKEINTRESOURCE(IDD_APPEARANCE))) {
        m_items.assign(shared->items, shared->items + shared->itemCount);
        for (DialogItem& item : m_items)
            item.y = static_cast<short>(item.y + kListRoom);
        m_template = *shared;
        m_template.items = m_items.data();
        m_template.cy = static_cast<short>(shared->cy + kListRoom);
        m_lpDialogTemplate = &m_template;
    }
    // PSP_USETITLE makes the tab show this caption instead of the template's title.
    m_strCaption = AppearanceText(IDS_ATTRIBUTE_MAPPING);
    m_psp.dwFlags |= PSP_USETITLE;
}

CPPAttributeMapping::~CPPAttributeMapping() = default;

CString CPPAttributeMapping::MappingLabel(int code, int index, const CString& emulator, int* pass) {
    // Pass 1 holds attribute rows and pass 2 holds colour rows. An empty label means the row is
    // not listed.
    if (pass)
        *pass = 1;
    if (code == 0) {
        if (index == 0)
            return AppearanceText(IDS_DEFAULT_TEXT);
        char text[32];
        // A zero code anywhere but row 0 is listed with an error label naming the row.
        std::snprintf(text, sizeof text, "!!!Error @ %d", index);
        return text;
    }
    if (code > 0 && code < kColourBase) {
        // The invisible bit is not listed for the VT100 family. Bold is listed only off the Wyse,
        // and dim only on it.
        if ((code & 0x08) && IsOneOf(emulator, {"VT100", "VT220", "VT320", "VT420"}))
            return {};
        // The Wyse 60 has dim and no bold; it is installed as "WY60".
        const bool wyse = emulator == "WY60" || emulator == "WYSE60";
        if ((code & 0x10) && wyse)
            return {};
        if ((code & 0x20) && !wyse)
            return {};
        CString label;
        for (const auto& name : kAttributeNames)
            if (code & name.bit)
                label += (label.empty() ? "" : " + ") + AppearanceText(name.text);
        return label;
    }
    if (pass)
        *pass = 2;
    // The SCO console is installed as "SCOANSI".
    if (!IsOneOf(emulator, {"VT320", "SCO", "SCOANSI", "AT386", "TI928", "THEOS", "VT420"}))
        return {};
    // Example: 0x01004003 minus the foreground bit is 0x01000003, and minus the base that gives 3.
    // The result is kColourNames[2] followed by the foreground text. A code with neither bit reads
    // as background.
    const int colour = (code & ~(kForegroundBit | kBackgroundBit)) - kColourBase;
    // Only colours 1..23 have names; other values, negative codes included, give no row.
    if (colour < 1 || colour > static_cast<int>(std::size(kColourNames)))
        return {};
    return AppearanceText(kColourNames[colour - 1]) + " " +
           AppearanceText((code & kForegroundBit) ? IDS_FOREGROUND : IDS_BACKGROUND);
}

void CPPAttributeMapping::LoadMappings(CTeData* data, const CString& emulatorName, CPalette* palette) {
    m_strEmulator = Upper(emulatorName);
    // The page edits its own copies of the maps, not the session's.
    for (int i = 0; i < kMappings; ++i)
        m_mappings[static_cast<std::size_t>(i)] = *data->GetAttributeMap(i);
    m_dwDefaultForeground = data->m_dwDefaultForeground;
    m_dwDefaultBackground = data->m_dwDefaultBackground;
    Sample().m_defaultForeground = m_dwDefaultForeground;
    Sample().m_defaultBackground = m_dwDefaultBackground;
    Sample().SetOptionalPalette(palette);
    // The sample shows the session's face at a fixed height, so every mapping compares at one size.
    m_sampleFont.DeleteObject();
    // The negative height asks for a 16-unit character height.
    m_sampleFont.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, data->IsQrtBitmapFont() ? PROOF_QUALITY : DEFAULT_QUALITY,
                            FIXED_PITCH, data->m_TerminalFont.GetFaceName().c_str());
    // Only the first of the four handles is set. The sample keeps a pointer into this member
    // array, so the array must outlive its use.
    m_sampleFonts = {static_cast<HFONT>(m_sampleFont.GetSafeHandle()), nullptr, nullptr, nullptr};
    SetFontHandles(m_sampleFonts.data());
}

BOOL CPPAttributeMapping::OnInitDialog() {
    RECT sample{};
    if (CWnd* frame = GetDlgItem(IDC_CE_SAMPLE_FRAME)) {
        frame->GetWindowRect(&sample);
        ScreenToClient(&sample);
    }
    // The list spans the sample frame's width, from y 10 down to 8 pixels above the frame.
    const RECT place{sample.left, 10, sample.right, sample.top - 8};
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER |
                      LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                  place, this, IDC_ATTRIBUTE_LIST);
    m_list.SetExtendedStyle(LVS_EX_FULLROWSELECT);

    CPPCharacterEffects::OnInitDialog();
    RECT client{};
    m_list.GetClientRect(&client);
    // The column width leaves room for the two edges and a vertical scroll bar. FillList widens it
    // for longer labels.
    m_list.InsertColumn(0, "", LVCFMT_LEFT,
                        client.right - client.left - 2 * kEdgeWidth - GetSystemMetrics(SM_CXVSCROLL));
    FillList();
    // Selecting row 0 goes through OnItemChanged, which loads that mapping into the controls.
    m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    m_list.SetFocus();
    // FALSE keeps the focus on the list, which was set here.
    return FALSE;
}

void CPPAttributeMapping::FillList() {
    // While this is set, OnItemChanged ignores the notifications from deleting and inserting rows.
    m_bFilling = TRUE;
    m_list.DeleteAllItems();
    int widest = 0;
    CClientDC dc(&m_list);
    // Two passes list every attribute row before any colour row.
    for (int wanted : {1, 2})
        for (int i = 0; i < kMappings; ++i) {
            int pass = 0;
            // Maps read from old files may carry no key of their own; their place in the table gives it.
            const int key = m_mappings[static_cast<std::size_t>(i)].AttributeKey;
            const int code =
                key >= 0 ? key : static_cast<int>(CTeData::kAttributeMapKeys[static_cast<std::size_t>(i)]);
            const CString label = MappingLabel(code, i, m_strEmulator, &pass);
            if (label.empty() || pass != wanted)
                continue;
            const int row = m_list.InsertItem(m_list.GetItemCount(), label.c_str());
            // Item data is the index into m_mappings, which differs from the row once rows are
            // skipped or reordered.
            m_list.SetItemData(row, static_cast<DWORD_PTR>(i));
            widest = std::max(widest, static_cast<int>(dc.GetTextExtent(label).cx));
        }
    // The column only grows, to the widest label plus 10 pixels.
    if (m_list.GetColumnWidth(0) < widest + 10)
        m_list.SetColumnWidth(0, widest + 10);
    m_bFilling = FALSE;
}

int CPPAttributeMapping::SelectedRow() const {
    // The list allows one selection, so the first hit from the end is the selected row. It returns
    // -1 when none is selected.
    for (int row = m_list.GetItemCount() - 1; row >= 0; --row)
        if (m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)
            return row;
    return -1;
}

void CPPAttributeMapping::SetSampleBase(const CAttributeMap& mapping) {
    CSampleText& sample = Sample();
    sample.m_defaultForeground = m_dwDefaultForeground;
    sample.m_defaultBackground = m_dwDefaultBackground;
    sample.m_defaultForegroundKind = 0;
    sample.m_defaultBackgroundKind = 0;
    // Only a base mode of 2 draws the sample over the default text mapping (row 0). Otherwise the
    // sample keeps the plain session defaults.
    if (mapping.BaseChangesOn != 2)
        return;
    const CAttributeMap& text = m_mappings[0];
    sample.m_underlying = text;
    // An application-styled colour takes the text mapping's style, and its colour too when that
    // style is custom.
    if (mapping.ForegroundStyle == COLOUR_STYLE_APPLICATION) {
        sample.m_defaultForegroundKind = text.ForegroundStyle;
        if (text.ForegroundStyle == COLOUR_STYLE_CUSTOM)
            sample.m_defaultForeground = text.ForegroundColour;
    }
    if (mapping.BackgroundStyle == COLOUR_STYLE_APPLICATION) {
        sample.m_defaultBackgroundKind = text.BackgroundStyle;
        if (text.BackgroundStyle == COLOUR_STYLE_CUSTOM)
            sample.m_defaultBackground = text.BackgroundColour;
    }
}

void CPPAttributeMapping::OnItemChanged(NMHDR* header, LRESULT* result) {
    *result = 0;
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
    // Notifications are ignored while filling, for no item, or when the state did not change.
    if (m_bFilling || change->iItem < 0 || !(change->uChanged & LVIF_STATE))
        return;
    const auto index = static_cast<std::size_t>(m_list.GetItemData(change->iItem));
    if (index >= m_mappings.size())
        return;
    const bool lost = (change->uOldState & LVIS_SELECTED) && !(change->uNewState & LVIS_SELECTED);
    const bool gained = !(change->uOldState & LVIS_SELECTED) && (change->uNewState & LVIS_SELECTED);
    // On deselection the controls' values are saved into the old row's mapping. On selection the
    // new row's mapping is loaded into the controls and the sample.
    if (lost) {
        UpdateData(TRUE);
        m_mappings[index] = GetAppearance();
    } else if (gained) {
        m_strSelectedLabel = m_list.GetItemText(change->iItem, 0);
        SetFromClass(m_mappings[index]);
        SetSampleBase(m_mappings[index]);
        UpdateData(FALSE);
        Sample().Invalidate();
    }
}

void CPPAttributeMapping::AfterBaseEdit() {
    // The sample base is rebuilt from the controls' current values after a style or colour edit,
    // before it is redrawn.
    SetSampleBase(GetAppearance());
    Sample().Invalidate();
}

void CPPAttributeMapping::OnAdvanced() {
    OnAu2ceAdvanced();
    AfterBaseEdit();
}

void CPPAttributeMapping::OnForegroundStyle() {
    OnSelchangeFGStyle();
    AfterBaseEdit();
}

void CPPAttributeMapping::OnBackgroundStyle() {
    OnSelchangeBGStyle();
    AfterBaseEdit();
}

void CPPAttributeMapping::OnForegroundSelect() {
    OnAu2ceColourforeset();
    AfterBaseEdit();
}

void CPPAttributeMapping::OnBackgroundSelect() {
    OnAu2ceColourbackset();
    AfterBaseEdit();
}

BOOL CPPAttributeMapping::OnKillActive() {
    const int row = SelectedRow();
    // Leaving the page brings no deselection, so the selected row's edits are saved here.
    if (row >= 0) {
        const auto index = static_cast<std::size_t>(m_list.GetItemData(row));
        if (index < m_mappings.size()) {
            UpdateData(TRUE);
            m_mappings[index] = GetAppearance();
        }
    }
    return CPPCharacterEffects::OnKillActive();
}

void CPPAttributeMapping::DoDefault() {
    CdlgDefaultAttribute dialog(this);
    dialog.m_strSelectedLabel = m_strSelectedLabel;
    const INT_PTR choice = dialog.DoModal();
    // Choice 2 resets every mapping copy. Choices 1 and 2 both reset the controls through the
    // base, while 0 changes nothing.
    if (choice == 2)
        for (CAttributeMap& mapping : m_mappings)
            mapping.SetToDefault();
    if (choice == 1 || choice == 2)
        CPPCharacterEffects::DoDefault();
}

CdlgDefaultAttribute::CdlgDefaultAttribute(CWnd* parent)
    : CHelpDialog(static_cast<UINT>(IDD_DEFAULT_ATTRIBUTE), parent) {
    m_lpDialogTemplate = AppearanceTemplate(IDD_DEFAULT_ATTRIBUTE);
}

BOOL CdlgDefaultAttribute::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    SetDlgItemText(IDC_RESET_LABEL, m_strSelectedLabel.c_str());
    // A stored choice of 1 preselects "all"; otherwise "one" is checked.
    CheckRadioButton(IDC_RESET_ONE, IDC_RESET_ALL, m_nChoice == 1 ? IDC_RESET_ALL : IDC_RESET_ONE);
    return TRUE;
}

void CdlgDefaultAttribute::OnOK() {
    m_nChoice = IsDlgButtonChecked(IDC_RESET_ALL) == BST_CHECKED ? 1 : 0;
    // Adding 1 keeps the results apart from cancel's 0: "one" gives 1 and "all" gives 2.
    EndDialog(m_nChoice + 1);
}

void CdlgDefaultAttribute::OnCancel() {
    EndDialog(0);
}

} // namespace qrt::term::appearance
