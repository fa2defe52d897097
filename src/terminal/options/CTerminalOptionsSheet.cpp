// The Terminal Properties sheet, its Terminal page and the Terminal Settings sheet.
#include "terminal/options/CTerminalOptionsSheet.h"

#include <strings.h>

#include "engine/CTeData.h"
#include "keymap/CKeyMapInfo.h"
#include "keymap/CKeyboardSettingsPage.h"
#include "platform/Registry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogGallery.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/CTETypeAdvancedOptions.h"
#include "terminal/options/OptionsResources.h"
#include "utils/CRemoteSequence.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {
namespace {

// Relative key. Each emulator has a subkey under it, and its default value under the current user
// holds the last accepted emulator.
constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kProductRoot = "Software\\Corvane\\Quorbis 2007\\";
// The update hints of an accepted sheet: everything, then the screen's dimensions.
constexpr LPARAM kHintEverything = 0;
constexpr LPARAM kHintDimensions = 6;

// Trims spaces only, not tabs. Empty or all-space text gives an empty string.
CString Trimmed(const CString& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == CString::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// With ignoreCase it compares with POSIX strcasecmp, otherwise it compares exactly.
bool IsOneOf(const CString& name, std::initializer_list<const char*> names, bool ignoreCase) {
    for (const char* candidate : names)
        if (ignoreCase ? strcasecmp(name.c_str(), candidate) == 0 : name == candidate)
            return true;
    return false;
}

// For the gallery: the sheet of a new session with the keyboard pages of its key map.
void OpenSampleTerminalOptions() {
    // A fresh document on the stack; the sheet opens only when OnNewDocument succeeds.
    CZnltermDoc document;
    if (document.OnNewDocument())
        OpenTerminalOptions(&document, nullptr, 0);
}
const qrt::ui::GallerySample kTerminalSample({IDD_TERMINAL_PAGE}, &OpenSampleTerminalOptions);

// The Terminal Settings sheet as its Configure... button opens it for an emulation chosen on the
// Terminal page: its pages follow the emulation.
qrt::ui::GallerySample::Opener ConfigureEmulation(const char* name) {
    // Picks the emulation in the type list and presses Configure..., so the settings sheet opens
    // the way a user reaches it. The captured name is a string literal, so it outlives the lambda.
    return [name](qrt::ui::ModalWindow& w) {
        w.SelectText(IDC_TERMINAL_TYPE, name);
        w.Press(IDC_TERMINAL_CONFIGURE);
    };
}
// The ids follow the page order OnConfigure gives VT220: display, answerback, DEC character set,
// printing, advanced.
const qrt::ui::GallerySample kVT220Sample({IDD_DISPLAY_PAGE, IDD_ANSWERBACK_PAGE, IDD_DEC_CHARSET_PAGE,
                                           IDD_PRINTING_PAGE, IDD_ADVANCED_PAGE},
                                          &OpenSampleTerminalOptions, ConfigureEmulation("VT220"));
const qrt::ui::GallerySample kScoSample({qrt::ui::kPageShownElsewhere, IDD_SCO_CHARSET_PAGE},
                                        &OpenSampleTerminalOptions, ConfigureEmulation("SCOANSI"));
const qrt::ui::GallerySample kWyseSample({qrt::ui::kPageShownElsewhere, qrt::ui::kPageShownElsewhere,
                                          IDD_WYSE_CHARSET_PAGE},
                                         &OpenSampleTerminalOptions, ConfigureEmulation("WY60"));

} // namespace

// Examples: "VT220" gets answerback, advanced and the DEC set. "WY60" gets answerback and the Wyse
// set with no advanced page. "THEOS" gets the SCO set only.
TerminalSettingsPages PagesForEmulator(const CString& name) {
    TerminalSettingsPages pages{};
    // The SCO console is installed as "SCOANSI" and the Wyse 60 as "WY60"; both names count.
    pages.answerBack = !IsOneOf(name, {"SCO", "SCOANSI", "AT386", "THEOS"}, false);
    pages.advanced = IsOneOf(name, {"VT220", "VT320", "VT420", "SCO", "SCOANSI", "AT386"}, true);
    if (IsOneOf(name, {"VT220", "VT320", "VT420", "TI928"}, true))
        pages.charSet = TerminalSettingsPages::CharSet::Dec;
    else if (IsOneOf(name, {"SCO", "SCOANSI", "AT386", "THEOS"}, true))
        pages.charSet = TerminalSettingsPages::CharSet::Sco;
    else if (IsOneOf(name, {"WYSE60", "WY60"}, true))
        pages.charSet = TerminalSettingsPages::CharSet::Wyse;
    else
        pages.charSet = TerminalSettingsPages::CharSet::None;
    return pages;
}

// ---- Terminal page ----

IMPLEMENT_DYNAMIC(CTerminalSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CTerminalSettingsPage, CHelpPropertyPage)
ON_CBN_SELCHANGE(IDC_TERMINAL_TYPE, OnTypeChanged)
ON_EN_CHANGE(IDC_TERM_VARIABLE, OnTermChanged)
ON_BN_CLICKED(IDC_TERMINAL_CONFIGURE, OnConfigure)
END_MESSAGE_MAP()

CTerminalSettingsPage::CTerminalSettingsPage()
    : CHelpPropertyPage(static_cast<UINT>(IDD_TERMINAL_PAGE), 0), m_pScratch(std::make_unique<CTeData>()) {
    m_lpDialogTemplate = OptionsTemplate(IDD_TERMINAL_PAGE);
}

CTerminalSettingsPage::~CTerminalSettingsPage() = default;

// The session's settings are copied into a scratch CTeData owned by the page, and m_Settings is
// pointed at it. Every page and the nested sheet edit that copy, and the session changes only
// through ApplyTerminalSettings in Apply.
void CTerminalSettingsPage::InitFromDocument(CZnltermDoc* document) {
    m_pDocument = document;
    document->GetTerminalSettings(m_Settings);
    if (CTeData* session = m_Settings.GetTeData())
        m_pScratch->CopySettings(session);
    m_Settings.SetTeData(m_pScratch.get());
    m_strTerminalType = m_Settings.GetEmulatorName();
    m_strTerm = m_pScratch->GetTerminalType();
    // Starts at 0; CTESettingsSheet::Store sets it to 1 when the settings sheet is accepted.
    m_pScratch->m_bKeepSettings = 0;
}

void CTerminalSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    // While set, OnTermChanged ignores the edit box changing as DDX fills it, so loading the value
    // does not mark the page modified.
    m_bFilling = TRUE;
    if (dx->m_bSaveAndValidate) {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_TERMINAL_TYPE));
        const int selection = combo ? combo->GetCurSel() : -1;
        // With no selection, m_strTerminalType keeps its last value.
        if (selection >= 0)
            combo->GetLBText(selection, m_strTerminalType);
    }
    DDX_Text(dx, IDC_TERM_VARIABLE, m_strTerm);
    m_bFilling = FALSE;
}

BOOL CTerminalSettingsPage::OnSetActive() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_TERMINAL_TYPE));
    // The list is filled only while it is empty, from the subkeys of the product's emulators key.
    // Later activations keep the list and the user's selection.
    if (combo && combo->GetCount() == 0) {
        HKEY key = nullptr;
        const CString root = CString(kProductRoot) + kEmulatorsKey;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, root.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
            char name[256];
            for (DWORD index = 0;; ++index) {
                DWORD size = sizeof name;
                if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) !=
                    ERROR_SUCCESS)
                    break;
                combo->AddString(name);
            }
            RegCloseKey(key);
        }
        if (combo->GetCount() > 0) {
            const int found = combo->FindStringExact(-1, m_strTerminalType.c_str());
            // An emulator that is not installed falls back to the first entry.
            m_nFirstSelection = found < 0 ? 0 : found;
            combo->SetCurSel(m_nFirstSelection);
        }
    }
    m_nCurrentSelection = m_nFirstSelection;
    return CHelpPropertyPage::OnSetActive();
}

void CTerminalSettingsPage::OnTypeChanged() {
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_TERMINAL_TYPE));
    // Once set, m_bTypeChanged stays set until OnConfigure loads the new emulation's defaults,
    // even if the original entry is chosen again.
    m_nPreviousSelection = m_nCurrentSelection;
    m_nCurrentSelection = combo->GetCurSel();
    if (m_nPreviousSelection != m_nCurrentSelection)
        m_bTypeChanged = TRUE;
    UpdateData(TRUE);
    if (m_bTypeChanged) {
        CString supported;
        GetRegValue(HKEY_LOCAL_MACHINE, (CString(kEmulatorsKey) + "\\" + m_strTerminalType).c_str(),
                    "supported keyboards", REG_SZ + REG_CSTRING, &supported, 0, 1);
        // Takes the first comma-separated keyboard, trimmed. For example, " us, de" gives "us"; a
        // value with no comma is used whole.
        const CString keyboard = Trimmed(supported.substr(0, supported.find(',')));
        const CString library = CZnltermDoc::GetEmulatorDllName(m_strTerminalType.c_str());
        // Points the sheet's key map copy at the new emulation's defaults. A sheet without a key
        // map skips this.
        if (auto* sheet = dynamic_cast<CTerminalOptionsSheet*>(GetSheet()))
            if (CKeyMapInfo* keyMap = sheet->GetKeyMapInfo()) {
                keyMap->OpenDefaults(library.c_str(), keyboard.c_str());
                keyMap->SetIfFileEmbedded(TRUE);
            }
    }
    // The TERM value is reset to the emulation's default on every selection change, even when the
    // same entry is chosen again.
    m_strTerm = CTeData::GetDefaultTermType(m_strTerminalType.c_str());
    UpdateData(FALSE);
    m_bModifiedPage = TRUE;
    SetModified(TRUE);
}

void CTerminalSettingsPage::OnTermChanged() {
    if (m_bFilling)
        return;
    m_bModifiedPage = TRUE;
    SetModified(TRUE);
}

void CTerminalSettingsPage::OnConfigure() {
    UpdateData(TRUE);
    // After a type change, the scratch data is first refilled with the new emulation's defaults,
    // so the sheet does not show the old emulation's values.
    if (m_bTypeChanged) {
        const CString library = CZnltermDoc::GetEmulatorDllName(m_strTerminalType.c_str());
        CTeData::GetTEDefaultValues(library.c_str(), m_pScratch.get());
        m_bTypeChanged = FALSE;
    }
    // The sheet edits m_Settings, and through it the scratch data. The extra pages are locals that
    // live only until DoModal returns.
    CTESettingsSheet sheet(&m_Settings, m_strTerminalType, nullptr, 0);
    sheet.m_answerBackPage.m_strMessage = CRemoteSequence::UnParse(m_pScratch->GetAnswerBackMessage(), FALSE);

    const TerminalSettingsPages pages = PagesForEmulator(m_strTerminalType);
    CDECCharSetMode decPage;
    CSCOCharSet scoPage;
    CWyse60CharSet wysePage;
    COptionsTEPrinting printingPage;
    decPage.SetData(m_pScratch.get(), m_pDocument);
    scoPage.SetData(m_pScratch.get());
    wysePage.SetData(m_pScratch.get());
    printingPage.SetPrinter(&m_pScratch->m_Printer);
    if (pages.answerBack)
        sheet.AddPage(&sheet.m_answerBackPage);
    switch (pages.charSet) {
    case TerminalSettingsPages::CharSet::Dec:
        sheet.AddPage(&decPage);
        break;
    case TerminalSettingsPages::CharSet::Sco:
        sheet.AddPage(&scoPage);
        break;
    case TerminalSettingsPages::CharSet::Wyse:
        sheet.AddPage(&wysePage);
        break;
    case TerminalSettingsPages::CharSet::None:
        break;
    }
    sheet.AddPage(&printingPage);
    // Declared outside the if so that it lives until DoModal ends.
    CTETypeAdvancedOptions advancedPage(m_pScratch.get(), m_strTerminalType);
    if (pages.advanced)
        sheet.AddPage(&advancedPage);
    // Store copies the display, answerback and newline pages into the scratch data; the Advanced
    // page writes it in its own OnOK.
    if (sheet.DoModal() == IDOK) {
        sheet.Store();
        m_bModifiedPage = TRUE;
        SetModified(TRUE);
    }
}

void CTerminalSettingsPage::OnOK() {
    Apply();
}

void CTerminalSettingsPage::Apply() {
    if (!m_pDocument || !m_pDocument->GetTeData())
        return;
    // Nothing is applied when the page was not modified and the type is still the one applied
    // last.
    if (!m_bModifiedPage && m_nCurrentSelection == m_nFirstSelection)
        return;
    m_Settings.SetEmulatorName(m_strTerminalType.c_str());
    m_pScratch->SetTerminalType(m_strTerm.c_str());
    m_pDocument->ApplyTerminalSettings(&m_Settings);
    // The empty value name writes the key's default value, which keeps this emulator as the user's
    // last accepted one.
    SetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "", REG_SZ + REG_CSTRING, &m_strTerminalType, 0, 1);
    m_bModifiedPage = FALSE;
    // The applied choice becomes the new baseline, so a second OK without edits applies nothing.
    m_nFirstSelection = m_nCurrentSelection;
}

// ---- Terminal Properties ----

IMPLEMENT_DYNAMIC(CTerminalOptionsSheet, CHelpPropertySheet)

BEGIN_MESSAGE_MAP(CTerminalOptionsSheet, CHelpPropertySheet)
ON_REGISTERED_MESSAGE(WM_KEYMAPTHREAD, OnKeyMapThread)
END_MESSAGE_MAP()

CTerminalOptionsSheet::CTerminalOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage)
    : CHelpPropertySheet(OptionsText(IDS_TERMINAL_PROPERTIES).c_str(), parent, startPage),
      m_pDocument(document), m_pSessionData(document->GetTeData()) {
    // The sheet works on its own copy of the session's key map. OpenTerminalOptions passes both to
    // BeginConfig and EndConfig.
    if (CKeyMapInfo* session = document->GetKeyMapInfo()) {
        m_pKeyMap = std::make_unique<CKeyMapInfo>();
        m_pKeyMap->LoadContents(*session);
        m_pKeyMap->SetIfFileEmbedded(session->GetIfFileEmbedded());
    }
    m_terminalPage.InitFromDocument(document);
    AddPage(&m_terminalPage);
}

CTerminalOptionsSheet::~CTerminalOptionsSheet() = default;

LRESULT CTerminalOptionsSheet::OnKeyMapThread(WPARAM, LPARAM) {
    // Answers the registered key-map message by enabling the sheet and bringing it to the
    // foreground.
    EnableWindow(TRUE);
    ::SetForegroundWindow(GetSafeHwnd());
    return 0;
}

// ---- Terminal Settings ----

IMPLEMENT_DYNAMIC(CTESettingsSheet, CHelpPropertySheet)

CTESettingsSheet::CTESettingsSheet(CTerminalSettings* settings, const CString&, CWnd* parent, UINT startPage)
    : CHelpPropertySheet(OptionsText(IDS_TERMINAL_SETTINGS).c_str(), parent, startPage),
      m_pSettings(settings), m_pData(settings->GetTeData()) {
    AddPage(&m_displayPage);
    if (m_pData) {
        m_displayPage.Load(m_pData);
        const int input = m_pData->m_nTransmitNewLineMode;
        // Transmit modes 1 to 3 become radio indices 0 to 2; for example, mode 2 gives 1. Any
        // other value selects no button (-1), and Store then leaves the mode unchanged.
        m_crlfPage.m_nInput = input >= 1 && input <= 3 ? input - 1 : -1;
        // Receive codes map 6 to 0, 4 to 1 and 5 to 2. Store's kOutputCodes is the inverse, so a
        // round trip keeps the code.
        switch (m_pData->m_nReceiveNewLineMode) {
        case 6:
            m_crlfPage.m_nOutput = 0;
            break;
        case 4:
            m_crlfPage.m_nOutput = 1;
            break;
        case 5:
            m_crlfPage.m_nOutput = 2;
            break;
        default:
            m_crlfPage.m_nOutput = -1;
        }
    }
    InitContextHelpSheet(this);
}

void CTESettingsSheet::Store() {
    // Set before the null check, so an accepted sheet with no terminal data still counts as
    // accepted.
    m_bAccepted = TRUE;
    if (!m_pData)
        return;
    m_pData->m_bKeepSettings = 1;
    m_displayPage.Store(m_pData);
    // Parses the edited text back into the raw sequence; OnConfigure fills the page with UnParse
    // of the stored sequence.
    m_pData->m_strAnswerBack =
        CRemoteSequence(m_answerBackPage.m_strMessage.c_str(), TRUE, FALSE).GetRealSequence();
    static constexpr int kInputCodes[] = {1, 2, 3};
    static constexpr int kOutputCodes[] = {6, 4, 5};
    // An index outside 0 to 2, such as -1 for no button, leaves the stored mode as it was.
    if (m_crlfPage.m_nInput >= 0 && m_crlfPage.m_nInput < 3)
        m_pData->m_nTransmitNewLineMode = kInputCodes[m_crlfPage.m_nInput];
    if (m_crlfPage.m_nOutput >= 0 && m_crlfPage.m_nOutput < 3)
        m_pData->m_nReceiveNewLineMode = kOutputCodes[m_crlfPage.m_nOutput];
}

// ---- The command ----

BOOL OpenTerminalOptions(CZnltermDoc* document, CWnd* parent, UINT startPage) {
    if (!document || !document->GetTeData())
        return FALSE;
    CTerminalOptionsSheet sheet(document, parent, startPage);
    CKeyMapInfo* session = document->GetKeyMapInfo();
    // Saved so that a cancelled sheet can put the session's embedded flag back after EndConfig.
    // With no key map the default is never used.
    const BOOL embedded = session ? session->GetIfFileEmbedded() : TRUE;
    // BeginConfig runs before DoModal and EndConfig after it, with the result, both given the
    // sheet and its key map copy.
    if (session)
        session->BeginConfig(&sheet, sheet.GetKeyMapInfo(), sheet.GetTerminalPage().GetTerminalTypeText());
    const BOOL accepted = sheet.DoModal() == IDOK;
    if (accepted) {
        // Two update passes, with the everything hint first and the dimensions hint second.
        document->UpdateAllViews(nullptr, kHintEverything, nullptr);
        document->UpdateAllViews(nullptr, kHintDimensions, nullptr);
        document->SetModifiedFlag(TRUE);
    }
    if (session) {
        session->EndConfig(&sheet, sheet.GetKeyMapInfo(), accepted);
        if (!accepted)
            session->SetIfFileEmbedded(embedded);
    }
    return accepted;
}

// Terminal and configure commands open the sheet at page 0, keyboard properties at page 1; any
// other command returns FALSE without opening anything.
BOOL OnConfigureTerminal(CZnltermDoc* document, CWnd* parent, UINT command) {
    switch (command) {
    case ID_CONFIGURE_TERMINAL:
    case ID_TERMINAL_PROPERTIES:
        return OpenTerminalOptions(document, parent, 0);
    case ID_KEYBOARD_PROPERTIES:
        return OpenTerminalOptions(document, parent, 1);
    default:
        return FALSE;
    }
}

} // namespace qrt::term::options
