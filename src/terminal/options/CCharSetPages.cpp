// The DEC, SCO and Wyse 60 character-set pages.
#include "terminal/options/CCharSetPages.h"

#include <strings.h>

#include <algorithm>
#include <memory>

#include "charsets/CharacterSets.h"
#include "engine/CTeData.h"
#include "platform/KeyboardLayout.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "terminal/options/OptionsResources.h"
#include "utils/KeyboardLanguageNames.h"

namespace qrt::term::options {
namespace {

// One row of the layout table: a keyboard layout identifier and the DEC and Wyse 60 national-set
// details it selects.
struct LayoutSet {
    const char* layout;
    NationalSet set;
};

// Sorted by layout identifier (upper case).
const LayoutSet kLayoutSets[] = {
    {"00000406", {"Danish NRC Set", "6", "Danish NRC Set"}},
    {"00000407", {"German NRC Set", "K", "German NRC Set"}},
    {"00000409", {"ASCII 7 bit", "B", "United Kingdom NRC Set"}},
    {"0000040A", {"Spanish NRC Set", "Z", "Spanish NRC Set"}},
    {"0000040B", {"Finnish NRC Set", "C", "Finnish NRC Set"}},
    {"0000040C", {"French NRC Set", "R", "French NRC Set"}},
    {"00000410", {"Italian NRC Set", "Y", "Italian NRC Set"}},
    {"00000413", {"Dutch NRC Set", "4", "Dutch NRC Set"}},
    {"00000414", {"Norwegian NRC Set", "E", "Norwegian NRC Set"}},
    {"00000416", {"ASCII 7 bit", "B", "Portuguese NRC Set"}},
    {"0000041D", {"Swedish NRC Set", "H", "Swedish NRC Set"}},
    {"00000807", {"Swiss NRC Set", "=", "Swiss NRC Set"}},
    {"00000809", {"British", "A", "United Kingdom NRC Set"}},
    {"0000080A", {"Spanish NRC Set", "Z", "Latin America NRC Set"}},
    {"0000080C", {"French NRC Set", "R", "French NRC Set"}},
    {"00000810", {"Italian NRC Set", "Y", "Italian NRC Set"}},
    {"00000813", {"Dutch NRC Set", "4", "Dutch NRC Set"}},
    {"00000814", {"Norwegian NRC Set", "E", "Norwegian NRC Set"}},
    {"00000816", {"ASCII 7 bit", "B", "Portuguese NRC Set"}},
    {"00000C07", {"German NRC Set", "K", "German NRC Set"}},
    {"00000C09", {"British", "A", "United Kingdom NRC Set"}},
    {"00000C0A", {"Spanish NRC Set", "Z", "Spanish NRC Set"}},
    {"00000C0C", {"French Canadian NRC Set", "Q", "French Canadian NRC Set"}},
    {"00001009", {"British", "A", "United Kingdom NRC Set"}},
    {"0000100C", {"Swiss NRC Set", "=", "Swiss NRC Set"}},
    {"00001409", {"British", "A", "United Kingdom NRC Set"}},
};
// Given for every layout identifier the table does not list.
constexpr NationalSet kOtherLayouts{"ASCII 7 bit", "B", "Native mode"};

// Upper-cases byte by byte on a copy; the caller's string is unchanged.
CString Upper(CString text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// The unique_ptr owns the list ListUniKeyResources returns and deletes it after the copy; a null
// result gives an empty array.
CStringArray CharacterSetNames() {
    std::unique_ptr<CStringArray> names(ListUniKeyResources());
    return names ? *names : CStringArray();
}

// Full names of the two Polish code pages; the SCO page lists them under the short names from
// ShortName.
constexpr const char* kMazovia = "Code Page 852 Mazovia - MS-DOS Latin-2 Mazovia";
constexpr const char* kPol1 = "Code Page 852 Pol1 - MS-DOS Latin-2 Pol1";

} // namespace

// Upper-casing the key makes the match ignore case: "0000040a" finds the "0000040A" row. The scan
// is linear, so the table order is not relied on.
NationalSet NationalSetForLayout(const CString& layout) {
    const CString key = Upper(layout);
    for (const LayoutSet& entry : kLayoutSets)
        if (key == entry.layout)
            return entry.set;
    return kOtherLayouts;
}

// ---- DEC ----

IMPLEMENT_DYNAMIC(CDECCharSetMode, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CDECCharSetMode, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_DEC_MULTINATIONAL, IDC_DEC_NATIONAL, OnMode)
ON_BN_CLICKED(IDC_DEC_SHOW_ALL, OnShowAll)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CDECCharSetMode::CDECCharSetMode() : CHelpPropertyPage(static_cast<UINT>(IDD_DEC_CHARSET_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_DEC_CHARSET_PAGE);
}

void CDECCharSetMode::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    // Only the Show All box goes through DDX; the list and the mode buttons are read and set by
    // hand.
    DDX_Check(dx, IDC_DEC_SHOW_ALL, m_bShowAll);
}

void CDECCharSetMode::FillList() {
    // Reads the box first so the filter follows its current state when called from OnShowAll.
    UpdateData(TRUE);
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_DEC_SUPPLEMENTAL));
    if (!list)
        return;
    list->ResetContent();
    for (const CString& name : CharacterSetNames()) {
        const CString upper = Upper(name);
        // Show All offers every name containing SUPPLEMENTAL; otherwise only the DEC Supplemental
        // Graphics and ISO Latin-1 Supplemental sets, matched without regard to case.
        const bool offered = m_bShowAll ? upper.find("SUPPLEMENTAL") != CString::npos
                                        : upper.find("DEC SUPPLEMENTAL GRAPHICS") != CString::npos ||
                                              upper.find("ISO LATIN-1 SUPPLEMENTAL") != CString::npos;
        if (offered)
            list->AddString(name.c_str());
    }
    // The stored set is matched exactly and case-sensitively; with no match the first entry is
    // selected.
    int selection = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        CString text;
        list->GetText(i, text);
        if (text == m_pData->m_strNationalSet)
            selection = i; // the last equal entry
    }
    list->SetCurSel(selection);
}

BOOL CDECCharSetMode::OnSetActive() {
    // m_nSessionOption holds the Show All state between runs of the page.
    m_bShowAll = m_pData->m_nSessionOption;
    UpdateData(FALSE);
    FillList();
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_DEC_SUPPLEMENTAL));
    const CString& wanted = m_pData->m_strNationalSet;
    // A stored set missing from the short list forces Show All on and refills; if it is missing
    // from the full list too, the first entry stays selected.
    if (list && !wanted.empty() && list->FindStringExact(-1, wanted.c_str()) < 0 && !m_bShowAll) {
        // A set outside the usual two: show them all so that it can be selected.
        m_bShowAll = 1;
        UpdateData(FALSE);
        FillList();
    }
    // Mode 2 means national and any other value multinational; OnMode then writes 1 or 2 back into
    // the data.
    const int national = m_pData->m_nNationalMode == 2;
    CheckRadioButton(IDC_DEC_MULTINATIONAL, IDC_DEC_NATIONAL,
                     national ? IDC_DEC_NATIONAL : IDC_DEC_MULTINATIONAL);
    OnMode(national ? IDC_DEC_NATIONAL : IDC_DEC_MULTINATIONAL);
    // Clearing the remembered layout forces UpdateNationalLabel to refresh even when the layout
    // has not changed.
    m_strLastLayout.clear();
    UpdateNationalLabel();
    UpdateEnabling();
    // Polls every 250 ms so the label and designator follow a keyboard layout switch while the
    // page is shown.
    SetTimer(kTimerId, 250);
    return CHelpPropertyPage::OnSetActive();
}

void CDECCharSetMode::OnMode(UINT id) {
    m_pData->m_nNationalMode = id == IDC_DEC_NATIONAL ? 2 : 1;
    UpdateEnabling();
}

void CDECCharSetMode::OnShowAll() {
    FillList();
}

void CDECCharSetMode::UpdateNationalLabel() {
    // Compared without regard to case; an unchanged layout leaves the label and data alone.
    const CString layout = GetKeyboardLayoutNameString();
    if (strcasecmp(layout.c_str(), m_strLastLayout.c_str()) == 0)
        return;
    const NationalSet set = NationalSetForLayout(layout);
    // The designator is written into the data whenever the layout changes, whatever mode is
    // selected.
    m_pData->m_strCharacterSetText = set.decDesignator;
    m_strLastLayout = layout;
    SetDlgItemText(IDC_DEC_NATIONAL_LABEL, set.decLabel);
}

void CDECCharSetMode::UpdateEnabling() {
    const bool national = m_pData->m_nNationalMode == 2;
    // National mode enables only the label; multinational mode enables only the supplemental list
    // and Show All.
    for (int id : {IDC_DEC_NATIONAL_LABEL})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(national);
    for (int id : {IDC_DEC_SUPPLEMENTAL, IDC_DEC_SHOW_ALL})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(!national);
}

void CDECCharSetMode::OnTimer(UINT_PTR id) {
    // Other timer ids are dropped here, not passed to the base page.
    if (id != kTimerId)
        return;
    UpdateNationalLabel();
    UpdateEnabling();
}

void CDECCharSetMode::OnDestroy() {
    KillTimer(kTimerId);
    CHelpPropertyPage::OnDestroy();
}

// Failed validation keeps the page active. With no list selection the stored set is left as it
// was.
BOOL CDECCharSetMode::OnKillActive() {
    if (!UpdateData(TRUE))
        return FALSE;
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_DEC_SUPPLEMENTAL))) {
        const int selection = list->GetCurSel();
        if (selection >= 0)
            list->GetText(selection, m_pData->m_strNationalSet);
    }
    m_pData->m_nSessionOption = m_bShowAll;
    return TRUE;
}

// ---- SCO ----

IMPLEMENT_DYNAMIC(CSCOCharSet, CHelpPropertyPage)

CSCOCharSet::CSCOCharSet() : CHelpPropertyPage(static_cast<UINT>(IDD_SCO_CHARSET_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_SCO_CHARSET_PAGE);
}

// Maps the two full Polish names to short ones, ignoring case; LongName maps back, so the list
// shows short names while the data keeps full ones. Other names pass through unchanged.
CString CSCOCharSet::ShortName(const CString& name) {
    if (strcasecmp(name.c_str(), kMazovia) == 0)
        return "Polish Mazovia";
    if (strcasecmp(name.c_str(), kPol1) == 0)
        return "Polish POL1";
    return name;
}

CString CSCOCharSet::LongName(const CString& name) {
    if (strcasecmp(name.c_str(), "Polish Mazovia") == 0)
        return kMazovia;
    if (strcasecmp(name.c_str(), "Polish POL1") == 0)
        return kPol1;
    return name;
}

BOOL CSCOCharSet::OnSetActive() {
    auto* list = static_cast<CListBox*>(GetDlgItem(IDC_SCO_CHARSET));
    if (list) {
        list->ResetContent();
        for (const CString& full : CharacterSetNames()) {
            const CString name = ShortName(full);
            const CString upper = Upper(name);
            // A prefix test: names starting with CODE PAGE or ISO and not containing SUPPLEMENTAL,
            // plus shortened Polish names; "Code Page 852 Mazovia - ..." is listed as "Polish
            // Mazovia".
            const bool table = (upper.rfind("CODE PAGE", 0) == 0 || upper.rfind("ISO", 0) == 0) &&
                               upper.find("SUPPLEMENTAL") == CString::npos;
            if (table || upper.rfind("POLISH", 0) == 0)
                list->AddString(name.c_str());
        }
        // The code page the emulation reads; an unknown name gives way to the keyboard layout's.
        if (!IsKeyboardLanguageNameValid(m_pData->m_strNationalSet))
            GetDefaultKeyboardLanguageName(&m_pData->m_strNationalSet);
        // Shortened so that a stored Polish page matches its list entry; the last equal entry
        // wins, and with none the first is selected.
        const CString wanted = ShortName(m_pData->m_strNationalSet);
        int selection = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            CString text;
            list->GetText(i, text);
            if (text == wanted)
                selection = i;
        }
        list->SetCurSel(selection);
    }
    return CHelpPropertyPage::OnSetActive();
}

BOOL CSCOCharSet::OnKillActive() {
    if (auto* list = static_cast<CListBox*>(GetDlgItem(IDC_SCO_CHARSET))) {
        const int selection = list->GetCurSel();
        if (selection >= 0) {
            CString text;
            list->GetText(selection, text);
            // Turns a short Polish name back into the full name before it is stored.
            m_pData->m_strNationalSet = LongName(text);
        }
    }
    return CHelpPropertyPage::OnKillActive();
}

// ---- Wyse 60 ----

IMPLEMENT_DYNAMIC(CWyse60CharSet, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CWyse60CharSet, CHelpPropertyPage)
ON_BN_CLICKED(IDC_WYSE_NATIONAL, OnNational)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CWyse60CharSet::CWyse60CharSet() : CHelpPropertyPage(static_cast<UINT>(IDD_WYSE_CHARSET_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_WYSE_CHARSET_PAGE);
}

BOOL CWyse60CharSet::OnSetActive() {
    // Sets the box from the data and then syncs the label's enabling to it.
    CheckDlgButton(IDC_WYSE_NATIONAL, m_pData->m_bUseNationalReplacement ? BST_CHECKED : BST_UNCHECKED);
    OnNational();
    // Cleared so UpdateLabel refreshes the label on every activation.
    m_strLastLayout.clear();
    UpdateLabel();
    SetTimer(kTimerId, 250);
    return CHelpPropertyPage::OnSetActive();
}

void CWyse60CharSet::OnNational() {
    if (CWnd* label = GetDlgItem(IDC_WYSE_NATIONAL_LABEL))
        label->EnableWindow(IsDlgButtonChecked(IDC_WYSE_NATIONAL) == BST_CHECKED);
}

// Only the label follows the layout here; nothing is written to the data, unlike the DEC page.
void CWyse60CharSet::UpdateLabel() {
    const CString layout = GetKeyboardLayoutNameString();
    if (strcasecmp(layout.c_str(), m_strLastLayout.c_str()) == 0)
        return;
    m_strLastLayout = layout;
    SetDlgItemText(IDC_WYSE_NATIONAL_LABEL, NationalSetForLayout(layout).wyseLabel);
}

void CWyse60CharSet::OnTimer(UINT_PTR id) {
    if (id == kTimerId)
        UpdateLabel();
}

void CWyse60CharSet::OnDestroy() {
    KillTimer(kTimerId);
    CHelpPropertyPage::OnDestroy();
}

BOOL CWyse60CharSet::OnKillActive() {
    // The timer stops when the page is left and OnSetActive starts it again; OnDestroy also kills
    // it.
    m_pData->m_bUseNationalReplacement = IsDlgButtonChecked(IDC_WYSE_NATIONAL) == BST_CHECKED ? 1 : 0;
    KillTimer(kTimerId);
    return CHelpPropertyPage::OnKillActive();
}

} // namespace qrt::term::options
