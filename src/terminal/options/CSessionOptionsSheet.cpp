// The Session Properties sheet and its Startup and General pages.
#include "terminal/options/CSessionOptionsSheet.h"

#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/DialogGallery.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/options/PersonalFolder.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::options {

// ---- Startup ----

IMPLEMENT_DYNAMIC(COptionsOthersPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(COptionsOthersPage, CHelpPropertyPage)
ON_COMMAND_RANGE(IDC_STARTUP_NONE, IDC_STARTUP_REPLAY, OnStartup)
ON_COMMAND_RANGE(IDC_WINDOW_LAST_SAVED, IDC_WINDOW_MAXIMIZED, OnWindow)
ON_BN_CLICKED(IDC_STARTUP_BROWSE, OnBrowse)
END_MESSAGE_MAP()

COptionsOthersPage::COptionsOthersPage() : CHelpPropertyPage(static_cast<UINT>(IDD_STARTUP_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_STARTUP_PAGE);
}

void COptionsOthersPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Radio(dx, IDC_STARTUP_NONE, m_nStartupOption);
    DDX_Text(dx, IDC_STARTUP_SCRIPT, m_strScript);
    // The script is required only when saving, with auto replay (2) chosen and checking not
    // suspended by OnBrowse; Fail ends the exchange, so UpdateData returns FALSE and the page
    // stays.
    if (dx->m_bSaveAndValidate && m_bCheckScript && m_nStartupOption == 2 && m_strScript.empty()) {
        AfxMessageBox(OptionsText(IDS_ENTER_SCRIPT).c_str(), MB_OK | MB_ICONEXCLAMATION);
        dx->PrepareEditCtrl(IDC_STARTUP_SCRIPT);
        dx->Fail();
    }
}

BOOL COptionsOthersPage::OnSetActive() {
    // A mode outside the radio range falls back to the first radio, since the window radios are
    // not part of DDX and are only set here and in OnWindow.
    if (m_nWindowMode < IDC_WINDOW_LAST_SAVED || m_nWindowMode > IDC_WINDOW_MAXIMIZED)
        m_nWindowMode = IDC_WINDOW_LAST_SAVED;
    CheckRadioButton(IDC_WINDOW_LAST_SAVED, IDC_WINDOW_MAXIMIZED, static_cast<int>(m_nWindowMode));
    // The base call fills the controls from the members on first activation, so the replay radio's
    // state is read only after it.
    const BOOL result = CHelpPropertyPage::OnSetActive();
    ApplyScriptRule();
    return result;
}

void COptionsOthersPage::ApplyScriptRule() {
    // The script field and Browse button are enabled only while the auto replay radio is checked.
    const BOOL replay = IsDlgButtonChecked(IDC_STARTUP_REPLAY) == BST_CHECKED;
    for (int id : {IDC_STARTUP_SCRIPT, IDC_STARTUP_BROWSE})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(replay);
}

// Any startup radio click re-evaluates the rule, whatever its id.
void COptionsOthersPage::OnStartup(UINT) {
    ApplyScriptRule();
}

void COptionsOthersPage::OnWindow(UINT id) {
    m_nWindowMode = id;
}

void COptionsOthersPage::OnBrowse() {
    // Checking is suspended so that Browse works while replay is chosen and the field is still
    // empty; the exchange only pulls the typed text to seed the file dialog.
    m_bCheckScript = FALSE;
    UpdateData(TRUE);
    m_bCheckScript = TRUE;
    PersonalFolderScope personal;
    CFileDialog dialog(TRUE, OptionsText(IDS_SCRIPT_EXTENSION).c_str(), m_strScript.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, OptionsText(IDS_SCRIPT_FILTER).c_str(), this);
    // Cancelling leaves the script and its field unchanged.
    if (dialog.DoModal() == IDOK) {
        m_strScript = dialog.GetPathName();
        SetDlgItemText(IDC_STARTUP_SCRIPT, m_strScript.c_str());
    }
}

// ---- General ----

IMPLEMENT_DYNAMIC(CConnectionSettingsPage, CHelpPropertyPage)

BEGIN_MESSAGE_MAP(CConnectionSettingsPage, CHelpPropertyPage)
ON_WM_HSCROLL()
END_MESSAGE_MAP()

CConnectionSettingsPage::CConnectionSettingsPage()
    : CHelpPropertyPage(static_cast<UINT>(IDD_GENERAL_PAGE), 0) {
    m_lpDialogTemplate = OptionsTemplate(IDD_GENERAL_PAGE);
}

void CConnectionSettingsPage::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_READ_BUFFER, m_nBufferSize);
    // A size outside 4..100000 fails the exchange and keeps the page open.
    DDV_MinMaxInt(dx, m_nBufferSize, kMinBuffer, kMaxBuffer);
    DDX_Check(dx, IDC_IMMEDIATE_UPDATE, m_bImmediateUpdate);
    DDX_Check(dx, IDC_SUSPEND_INACTIVE, m_bSuspendInactive);
    DDX_Check(dx, IDC_MERGE_BORDERS, m_bMergeBorders);
    DDX_Check(dx, IDC_REPORT_WHEN_IDLE, m_bReportWhenIdle);
    DDX_Check(dx, IDC_SUSPEND_DDE, m_bSuspendDde);
    DDX_Text(dx, IDC_HOST_URL_SCHEMES, m_strHostUrlSchemes);
    DDX_Check(dx, IDC_HOST_ADDRESS, m_bHostMayAskAddress);
}

BOOL CConnectionSettingsPage::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    // The slider has two stops, 0 and 1, matching m_nImageSupport; any nonzero stored value shows
    // as 1.
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_IMAGE_SUPPORT))) {
        slider->SetRange(0, 1);
        slider->SetPos(m_nImageSupport ? 1 : 0);
    }
    return TRUE;
}

void CConnectionSettingsPage::OnHScroll(UINT code, UINT, CScrollBar*) {
    // Every other notification reads the thumb's current position into the member.
    if (code == SB_ENDSCROLL) // the end of tracking (TB_ENDTRACK) changes nothing
        return;
    if (auto* slider = static_cast<CSliderCtrl*>(GetDlgItem(IDC_IMAGE_SUPPORT)))
        m_nImageSupport = slider->GetPos() != 0 ? 1 : 0;
}

// ---- Session Properties ----

namespace {

// For the gallery: the sheet of a new session, its connection's pages after its own.
const qrt::ui::GallerySample kSessionSample({IDD_STARTUP_PAGE, IDD_GENERAL_PAGE, IDD_CAPTURE_PAGE}, [] {
    // A temporary document backs the sample; the sheet is shown only if the new document
    // initialises.
    CZnltermDoc document;
    if (document.OnNewDocument())
        OnConfigureSession(&document, nullptr, 0);
});

} // namespace

IMPLEMENT_DYNAMIC(CSessionOptionsSheet, CHelpPropertySheet)

CSessionOptionsSheet::CSessionOptionsSheet(CZnltermDoc* document, CWnd* parent, UINT startPage)
    : CHelpPropertySheet(OptionsText(IDS_SESSION_PROPERTIES).c_str(), parent, startPage),
      m_pDocument(document), m_pData(document->GetTeData()) {
    const CZnltermDoc::SessionValues& v = document->m_Session;
    // The pages work on copies; nothing reaches the document until StoreIntoDocument runs after
    // OK.
    m_startupPage.m_nStartupOption = static_cast<int>(document->GetStartupOption());
    m_startupPage.m_strScript = document->GetStartupScript();
    m_startupPage.m_nWindowMode = v.initialWindow;
    m_generalPage.m_bImmediateUpdate = v.immediateUpdate ? 1 : 0;
    m_generalPage.m_bSuspendInactive = v.suspendWhenInactive ? 1 : 0;
    m_generalPage.m_nBufferSize = static_cast<int>(v.readBufferSize);
    m_generalPage.m_bReportWhenIdle = document->GetReportChangesWhenIdle();
    m_generalPage.m_bSuspendDde = document->GetSuspendDdeUpdates();
    m_generalPage.m_nImageSupport = document->GetImageSupportSpeed() ? 1 : 0;
    m_generalPage.m_bMergeBorders = document->GetMergeVerticalBorders();
    m_generalPage.m_strHostUrlSchemes = v.hostUrlSchemes;
    m_generalPage.m_bHostMayAskAddress = v.hostMayAskAddress ? 1 : 0;
    m_capturePage.LoadFromDocument(document);
    // The order of these pages makes them 0, 1 and 2; connection pages that BeginConfig adds
    // follow them, so the first one is 3.
    AddPage(&m_startupPage);
    AddPage(&m_generalPage);
    AddPage(&m_capturePage);
}

void CSessionOptionsSheet::StoreIntoDocument() {
    CZnltermDoc::SessionValues& v = m_pDocument->m_Session;
    m_pDocument->SetStartupOption(
        static_cast<DWORD>(m_startupPage.m_nStartupOption < 0 ? 0 : m_startupPage.m_nStartupOption));
    // The stored option, read back after it is set, decides this: the script survives only for
    // auto replay and is cleared otherwise.
    m_pDocument->SetStartupScript(m_pDocument->GetStartupOption() == CZnltermDoc::kStartupAutoReplay
                                      ? m_startupPage.m_strScript
                                      : CString());
    m_pDocument->SetReadBufferSize(static_cast<DWORD>(m_generalPage.m_nBufferSize));
    v.immediateUpdate = static_cast<DWORD>(m_generalPage.m_bImmediateUpdate);
    v.suspendWhenInactive = static_cast<DWORD>(m_generalPage.m_bSuspendInactive);
    m_pDocument->SetReportChangesWhenIdle(m_generalPage.m_bReportWhenIdle);
    m_pDocument->SetSuspendDdeUpdates(m_generalPage.m_bSuspendDde);
    m_pDocument->SetImageSupportSpeed(static_cast<DWORD>(m_generalPage.m_nImageSupport));
    m_pDocument->SetMergeVerticalBorders(m_generalPage.m_bMergeBorders);
    v.hostUrlSchemes = m_generalPage.m_strHostUrlSchemes;
    v.hostMayAskAddress = static_cast<DWORD>(m_generalPage.m_bHostMayAskAddress);
    // Runs after the URL schemes and address flag are set, so it applies the new values.
    m_pDocument->ApplyHostRequestSettings();
    m_capturePage.StoreIntoDocument(m_pDocument);
    v.initialWindow = m_startupPage.m_nWindowMode;
}

IMPLEMENT_DYNAMIC(CConnectInfoSheet, CHelpPropertySheet)

CConnectInfoSheet::CConnectInfoSheet(CWnd* parent, UINT startPage)
    : CHelpPropertySheet(OptionsText(IDS_CONNECTION_PROPERTIES).c_str(), parent, startPage) {}

BOOL EditConnection(CZnltermDoc* document, CWnd* parent, UINT startPage) {
    // Without a document or a connection, no sheet is shown and FALSE is returned.
    CConnectInfo* connection = document ? document->GetConnectInfo() : nullptr;
    if (!connection)
        return FALSE;
    CConnectInfoSheet sheet(parent, startPage);
    connection->BeginConfig(&sheet);
    const BOOL accepted = sheet.DoModal() == IDOK;
    DWORD userLevel = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common\\Emulators", "user level", REG_DWORD, &userLevel, sizeof userLevel,
                1);
    // The document is marked modified only when bit 0 of the user level is clear.
    if (accepted && !(userLevel & 1))
        document->SetModifiedFlag(TRUE);
    // EndConfig always follows BeginConfig and gets the outcome, so the connection can keep or
    // drop its edits.
    connection->EndConfig(&sheet, accepted);
    return accepted;
}

BOOL OnConfigureSession(CZnltermDoc* document, CWnd* parent, UINT startPage) {
    if (!document)
        return FALSE;
    CSessionOptionsSheet sheet(document, parent, startPage);
    CConnectInfo* connection = document->GetConnectInfo();
    if (connection)
        connection->BeginConfig(&sheet);
    // The page values are stored before the reconnect question, so answering No still keeps them
    // in the document.
    BOOL accepted = sheet.DoModal() == IDOK;
    if (accepted) {
        sheet.StoreIntoDocument();
        document->SetModifiedFlag(TRUE);
        // The question is asked only when the connection needs a reconnect and the session is
        // connected.
        if (connection && connection->ReconnectRequired() && document->IsConnected()) {
            if (AfxMessageBox(OptionsText(IDS_TERMINATE_SESSION).c_str(), MB_YESNO | MB_ICONQUESTION) ==
                IDYES)
                document->Disconnect();
            else
                accepted = FALSE; // the connection changes are dropped; the other values stay
        }
    }
    // With accepted turned FALSE by a No answer, EndConfig drops the connection edits and
    // SetProtocolFamilyValues is skipped.
    if (connection)
        connection->EndConfig(&sheet, accepted);
    if (accepted)
        document->SetProtocolFamilyValues();
    return accepted;
}

} // namespace qrt::term::options
