// The user preferences sheet and its Audio and Advanced pages (see CpsUserPreferences.h).
#include "utils/CpsUserPreferences.h"

#include <cstring>
#include <string>

#include "platform/Handles.h"
#include "platform/Resources.h"
#include "platform/Synchronization.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "utils/LibraryStartup.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

namespace {

// Audio page.
constexpr int IDC_DISABLE_AUDIO = 22334;
constexpr int IDC_SPEECH_FIRST = 22335; // the speech controls are 22335 to 22357
constexpr int IDC_SPEECH_LAST = 22357;
constexpr int IDC_MODES = 22336;
constexpr int IDC_PITCH = 22338;
constexpr int IDC_PITCH_VALUE = 22340;
constexpr int IDC_SPEED = 22341;
constexpr int IDC_SPEED_VALUE = 22343;
constexpr int IDC_VOLUME = 22344;
constexpr int IDC_VOLUME_VALUE = 22346;
constexpr int IDC_PITCH_MAXIMUM = 22347;
constexpr int IDC_PITCH_MINIMUM = 22348;
constexpr int IDC_SPEED_MAXIMUM = 22349;
constexpr int IDC_VOLUME_MAXIMUM = 22350;
constexpr int IDC_SPEED_MINIMUM = 22351;
constexpr int IDC_VOLUME_MINIMUM = 22352;
constexpr int IDC_TEST_TEXT = 22354;
constexpr int IDC_DEFAULT = 22355;
constexpr int IDC_SPEAK = 22356;
constexpr int IDC_NOT_INSTALLED = 22357;
constexpr int IDC_ABOUT_ENGINE = 22358;
constexpr UINT IDS_WELCOME = 20208;

// Advanced page.
constexpr int IDC_PREFERENCES_TREE = 22511;
constexpr int IDC_RESTORE_DEFAULTS = 22512;
constexpr UINT IDS_SECTION_GENERAL = 22540;
constexpr UINT IDS_RESET_HINTS = 22541;
constexpr UINT IDS_SECTION_TRANSFER = 22500;
constexpr UINT IDS_TRANSFER_CHECK = 22501;
constexpr UINT IDS_SECTION_TERMINAL = 22520;
constexpr UINT IDS_TERMINAL_CHECK = 22521;
constexpr UINT IDS_WIZARD_QUESTION = 22522;
constexpr UINT IDS_DITHER_SCREEN = 22523;

// The sheet.
constexpr UINT IDS_CAPTION = 20206;
constexpr UINT IDS_NOT_PERMITTED = 22343;
constexpr UINT IDS_ALREADY_OPEN = 22344;
constexpr UINT IDI_PREFERENCES = 22323;

constexpr const char* kPolicyPreferences = "Software\\Corvane\\Quorbis 2007\\Common\\Preferences";
constexpr const char* kAudioKey = "Common\\Preferences\\Audio";
constexpr const char* kTransferKey = "File Transfer";
constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kPerformanceKey = "Common\\Preferences\\TerminalPerformance";
constexpr const char* kHintsKey = "Hints";
constexpr const char* kMutexName = "QRT_PREFS_INSTANCE_MUTEX_NAME";

// The Advanced page's switches are stored as their inverse ("Disable ...", "... Off").
struct StoredSwitch {
    const char* key;
    const char* value;
};
constexpr StoredSwitch kTransferCheck{kTransferKey, "Disable XFER Check If Default Type"};
constexpr StoredSwitch kTerminalCheck{kEmulatorsKey, "Disable TE Check If Default Type"};
constexpr StoredSwitch kWizardQuestion{kEmulatorsKey, "Wizard Question Off"};
constexpr StoredSwitch kDitherScreen{kPerformanceKey, "DisableDitherScreenWhenNotConnected"};

void ReadInverse(const StoredSwitch& stored, DWORD& on) {
    DWORD value = 0;
    if (GetRegValue(HKEY_CURRENT_USER, stored.key, stored.value, REG_DWORD, &value, 0, 1))
        on = value == 0 ? 1 : 0;
}

void WriteInverse(const StoredSwitch& stored, DWORD on) {
    DWORD value = on ? 0 : 1;
    SetRegValue(HKEY_CURRENT_USER, stored.key, stored.value, REG_DWORD, &value, 0, 1);
}

} // namespace

// ---------------------------------------------------------------- Audio

BEGIN_MESSAGE_MAP(CppTextToSpeech, CHelpPropertyPage)
ON_BN_CLICKED(IDC_DISABLE_AUDIO, OnDisableAudio)
ON_BN_CLICKED(IDC_DEFAULT, OnDefault)
ON_BN_CLICKED(IDC_SPEAK, OnSpeak)
ON_BN_CLICKED(IDC_ABOUT_ENGINE, OnAbout)
ON_CBN_SELCHANGE(IDC_MODES, OnModeChange)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CppTextToSpeech::CppTextToSpeech()
    : CHelpPropertyPage(static_cast<UINT>(IDD), 0), m_pEngine(std::make_unique<CSpeechEngine>()) {}

CppTextToSpeech::~CppTextToSpeech() = default;

void CppTextToSpeech::DoDataExchange(CDataExchange* dx) {
    CHelpPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_MODES, m_comboModes);
    DDX_Control(dx, IDC_PITCH, m_sliderPitch);
    DDX_Control(dx, IDC_SPEED, m_sliderSpeed);
    DDX_Control(dx, IDC_VOLUME, m_sliderVolume);
    DDX_Check(dx, IDC_DISABLE_AUDIO, m_bDisableAudio);
}

BOOL CppTextToSpeech::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    DWORD disabled = 0;
    DWORD lock = 0;
    GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Disabled", REG_DWORD, &disabled, 0, 1);
    GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Lock Speech", REG_DWORD, &lock, 0, 1);
    m_bDisableAudio = disabled ? TRUE : FALSE;
    m_bLockSpeech = lock ? TRUE : FALSE;
    if (EngineAvailable()) {
        BYTE stored[16] = {};
        GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Mode", REG_BINARY, stored, sizeof stored, 1);
        CStringArray names;
        m_pEngine->ListModes(&names);
        for (std::size_t i = 0; i < names.size(); ++i)
            m_comboModes.SetItemData(m_comboModes.AddString(names[i].c_str()), i);
        int chosen = 0;
        for (int i = 0; i < m_pEngine->GetModeCount(); ++i)
            if (std::memcmp(m_pEngine->GetModeId(i), stored, sizeof stored) == 0) {
                chosen = i;
                break;
            }
        for (int line = 0; line < m_comboModes.GetCount(); ++line)
            if (static_cast<int>(m_comboModes.GetItemData(line)) == chosen)
                m_comboModes.SetCurSel(line);

        Default();
        m_pEngine->InjectText("\\rst\\");
        DWORD volume = 100;
        DWORD pitch = m_pEngine->GetPitch();
        DWORD speed = m_pEngine->GetSpeed();
        GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Volume", REG_DWORD, &volume, 0, 1);
        GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Pitch", REG_DWORD, &pitch, 0, 1);
        GetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Speed", REG_DWORD, &speed, 0, 1);
        ShowValue(m_sliderVolume, IDC_VOLUME_VALUE, static_cast<long>(volume));
        ShowValue(m_sliderPitch, IDC_PITCH_VALUE, static_cast<long>(pitch));
        ShowValue(m_sliderSpeed, IDC_SPEED_VALUE, static_cast<long>(speed));
        SetDlgItemText(IDC_TEST_TEXT, LoadResourceString(nullptr, IDS_WELCOME));
    }
    UpdateData(FALSE);
    EnableControls();
    return TRUE;
}

void CppTextToSpeech::ShowValue(CSliderCtrl& slider, int editId, long value) {
    slider.SetPos(static_cast<int>(-value));
    SetDlgItemText(editId, std::to_string(value));
}

void CppTextToSpeech::EnableControls() {
    const BOOL enable = !m_bDisableAudio && !m_bLockSpeech;
    for (int id = IDC_SPEECH_FIRST; id <= IDC_SPEECH_LAST; ++id)
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(enable);
    if (!EngineAvailable()) {
        for (int id = IDC_MODES; id <= IDC_SPEAK; ++id)
            if (CWnd* control = GetDlgItem(id))
                control->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_ABOUT_ENGINE)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_NOT_INSTALLED)->ShowWindow(SW_SHOW);
    }
}

void CppTextToSpeech::Default() {
    if (!EngineAvailable())
        return;
    m_sliderVolume.SetTicFreq(10);
    m_sliderVolume.SetRange(-100, 0);
    SetDlgItemText(IDC_VOLUME_MINIMUM, "0");
    SetDlgItemText(IDC_VOLUME_MAXIMUM, "100");

    // The engine clamps what it is given: the extremes read back are its limits.
    m_sliderPitch.SetTicFreq(20);
    m_pEngine->SetPitch(0);
    const long pitchMinimum = m_pEngine->GetPitch();
    m_pEngine->SetPitch(0xFFFF);
    const long pitchMaximum = m_pEngine->GetPitch();
    m_sliderPitch.SetRange(static_cast<int>(-pitchMaximum), static_cast<int>(-pitchMinimum));
    SetDlgItemText(IDC_PITCH_MINIMUM, std::to_string(pitchMinimum));
    SetDlgItemText(IDC_PITCH_MAXIMUM, std::to_string(pitchMaximum));

    m_sliderSpeed.SetTicFreq(20);
    m_pEngine->SetSpeed(0);
    const long speedMinimum = static_cast<long>(m_pEngine->GetSpeed());
    m_pEngine->SetSpeed(0xFFFFFFFF);
    const long speedMaximum = static_cast<long>(m_pEngine->GetSpeed());
    m_sliderSpeed.SetRange(static_cast<int>(-speedMaximum), static_cast<int>(-speedMinimum));
    SetDlgItemText(IDC_SPEED_MINIMUM, std::to_string(speedMinimum));
    SetDlgItemText(IDC_SPEED_MAXIMUM, std::to_string(speedMaximum));

    m_pEngine->InjectText("\\rst\\");
    ShowValue(m_sliderVolume, IDC_VOLUME_VALUE, 100);
    ShowValue(m_sliderPitch, IDC_PITCH_VALUE, m_pEngine->GetPitch());
    ShowValue(m_sliderSpeed, IDC_SPEED_VALUE, static_cast<long>(m_pEngine->GetSpeed()));
}

void CppTextToSpeech::OnDefault() {
    Default();
}

void CppTextToSpeech::OnVScroll(UINT code, UINT, CScrollBar* bar) {
    if (code == TB_ENDTRACK || !bar)
        return;
    // The sliders come as the message's scroll bar: only their window part is used.
    const HWND source = reinterpret_cast<CWnd*>(bar)->GetSafeHwnd();
    if (source == m_sliderPitch.GetSafeHwnd())
        SetDlgItemText(IDC_PITCH_VALUE, std::to_string(ValueOf(m_sliderPitch)));
    else if (source == m_sliderSpeed.GetSafeHwnd())
        SetDlgItemText(IDC_SPEED_VALUE, std::to_string(ValueOf(m_sliderSpeed)));
    else if (source == m_sliderVolume.GetSafeHwnd())
        SetDlgItemText(IDC_VOLUME_VALUE, std::to_string(ValueOf(m_sliderVolume)));
}

void CppTextToSpeech::OnModeChange() {
    const int line = m_comboModes.GetCurSel();
    if (line < 0 || !m_pEngine)
        return;
    const CWaitCursor busy;
    m_pEngine->SelectMode(static_cast<int>(m_comboModes.GetItemData(line)));
    // The engine is given a moment with its new voice before its ranges are read back.
    KeepWindowsDrawn(kModeSettleMilliseconds);
    Default();
}

void CppTextToSpeech::OnSpeak() {
    if (!EngineAvailable())
        return;
    m_pEngine->SetPitch(static_cast<WORD>(ValueOf(m_sliderPitch)));
    m_pEngine->SetSpeed(static_cast<DWORD>(ValueOf(m_sliderSpeed)));
    m_pEngine->SetVolume(static_cast<int>(ValueOf(m_sliderVolume)));
    m_pEngine->Speak(GetDlgItemTextString(IDC_TEST_TEXT).c_str());
}

void CppTextToSpeech::OnAbout() {
    if (m_pEngine)
        m_pEngine->ShowAboutDialog();
}

void CppTextToSpeech::OnDisableAudio() {
    m_bDisableAudio = IsDlgButtonChecked(IDC_DISABLE_AUDIO) ? TRUE : FALSE;
    EnableControls();
}

void CppTextToSpeech::OnOK() {
    UpdateData(TRUE);
    DWORD disabled = m_bDisableAudio ? 1 : 0;
    SetRegValue(HKEY_CURRENT_USER, kAudioKey, "Disabled", REG_DWORD, &disabled, 0, 1);
    const int line = m_comboModes.GetSafeHwnd() ? m_comboModes.GetCurSel() : -1;
    if (line >= 0 && EngineAvailable()) {
        const BYTE* mode = m_pEngine->GetModeId(static_cast<int>(m_comboModes.GetItemData(line)));
        if (mode)
            SetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Mode", REG_BINARY, const_cast<BYTE*>(mode), 16,
                        1);
    }
    DWORD pitch = static_cast<DWORD>(ValueOf(m_sliderPitch));
    DWORD speed = static_cast<DWORD>(ValueOf(m_sliderSpeed));
    DWORD volume = static_cast<DWORD>(ValueOf(m_sliderVolume));
    SetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Pitch", REG_DWORD, &pitch, 0, 1);
    SetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Speed", REG_DWORD, &speed, 0, 1);
    SetRegValue(HKEY_CURRENT_USER, kAudioKey, "Speech Volume", REG_DWORD, &volume, 0, 1);
    CHelpPropertyPage::OnOK();
}

// ---------------------------------------------------------------- Advanced

BEGIN_MESSAGE_MAP(CppUserPrefAdvanced, CHelpPropertyPage)
ON_BN_CLICKED(IDC_RESTORE_DEFAULTS, OnRestoreDefaults)
ON_NOTIFY(NM_CLICK, IDC_PREFERENCES_TREE, OnClickTree)
ON_NOTIFY(NM_DBLCLK, IDC_PREFERENCES_TREE, OnClickTree)
ON_NOTIFY(TVN_KEYDOWN, IDC_PREFERENCES_TREE, OnKeyDownTree)
ON_MESSAGE(WM_HELP, OnHelp)
END_MESSAGE_MAP()

CppUserPrefAdvanced::CppUserPrefAdvanced() : CHelpPropertyPage(static_cast<UINT>(IDD), 0) {}

BOOL CppUserPrefAdvanced::OnInitDialog() {
    CHelpPropertyPage::OnInitDialog();
    m_tree.SubclassDlgItem(IDC_PREFERENCES_TREE, this);
    m_engine.Initialize(&m_tree);
    m_bResetHints = m_bFileTransferCheck = m_bTerminalCheck = m_bWizardQuestion = m_bDitherScreen = 1;
    ReadInverse(kTransferCheck, m_bFileTransferCheck);
    ReadInverse(kTerminalCheck, m_bTerminalCheck);
    ReadInverse(kWizardQuestion, m_bWizardQuestion);
    ReadInverse(kDitherScreen, m_bDitherScreen);
    m_bResetHints = 0;
    FillTree();
    return TRUE;
}

void CppUserPrefAdvanced::ClearTree() {
    m_engine.DeleteAllChildren(m_tree.GetRootItem());
    m_tree.DeleteAllItems();
}

void CppUserPrefAdvanced::FillTree() {
    ClearTree();
    // An installation that recorded no display name still has the product named in the switches.
    CString product;
    if (!GetProductDisplayName(&product) || product.empty())
        product = "Quorbis 2007";
    m_engine.AddAdvancedSection(IDS_SECTION_GENERAL, CAdvancedOptionsEngine::imageGears);
    m_engine.AddAdvancedOption(&m_bResetHints, IDS_RESET_HINTS);
    m_engine.AddAdvancedSection(IDS_SECTION_TRANSFER, CAdvancedOptionsEngine::imageComputerSearch);
    m_engine.AddAdvancedOption(&m_bFileTransferCheck, IDS_TRANSFER_CHECK, product.c_str());
    m_engine.AddAdvancedSection(IDS_SECTION_TERMINAL, CAdvancedOptionsEngine::imageComputer);
    m_engine.AddAdvancedOption(&m_bTerminalCheck, IDS_TERMINAL_CHECK, product.c_str());
    m_engine.AddAdvancedOption(&m_bWizardQuestion, IDS_WIZARD_QUESTION);
    m_engine.AddAdvancedOption(&m_bDitherScreen, IDS_DITHER_SCREEN);
    m_engine.AddingFinished();
}

void CppUserPrefAdvanced::OnRestoreDefaults() {
    m_engine.UpdateValuesFromTree(m_tree.GetRootItem());
    m_bResetHints = m_bFileTransferCheck = m_bTerminalCheck = m_bWizardQuestion = m_bDitherScreen = 1;
    m_engine.UpdateTreeFromValues(m_tree.GetRootItem());
}

void CppUserPrefAdvanced::OnClickTree(NMHDR* header, LRESULT* result) {
    m_engine.OnClickAdvancedOptionsTree(header, result);
}

void CppUserPrefAdvanced::OnKeyDownTree(NMHDR* header, LRESULT* result) {
    m_engine.OnKeyDownAdvancedOptionsTree(header, result);
}

LRESULT CppUserPrefAdvanced::OnHelp(WPARAM wParam, LPARAM lParam) {
    auto* info = reinterpret_cast<LPHELPINFO>(lParam);
    if (info && info->iCtrlId == IDC_PREFERENCES_TREE)
        m_engine.OnHelp(wParam, info);
    return CHelpPropertyPage::OnHelp(wParam, lParam);
}

void CppUserPrefAdvanced::OnOK() {
    m_engine.UpdateValuesFromTree(m_tree.GetRootItem());
    ClearTree();
    if (m_bResetHints) {
        std::unique_ptr<CStringArray> names(EnumRegValues(HKEY_CURRENT_USER, kHintsKey, 1));
        if (names)
            for (const CString& name : *names)
                DeleteRegValue(HKEY_CURRENT_USER, kHintsKey, name.c_str(), 1);
    }
    WriteInverse(kTransferCheck, m_bFileTransferCheck);
    WriteInverse(kDitherScreen, m_bDitherScreen);
    WriteInverse(kTerminalCheck, m_bTerminalCheck);
    WriteInverse(kWizardQuestion, m_bWizardQuestion);
    CHelpPropertyPage::OnOK();
}

void CppUserPrefAdvanced::OnCancel() {
    ClearTree();
    CHelpPropertyPage::OnCancel();
}

// ---------------------------------------------------------------- the sheet

CpsUserPreferences::CpsUserPreferences(UINT captionId, CWnd* parent, UINT firstPage)
    : CHelpPropertySheet(captionId, parent, firstPage) {
    AddAllowedPages();
}

CpsUserPreferences::CpsUserPreferences(LPCSTR caption, CWnd* parent, UINT firstPage)
    : CHelpPropertySheet(caption, parent, firstPage) {
    AddAllowedPages();
}

void CpsUserPreferences::AddAllowedPages() {
    if (!IsOptionDisabled(HKEY_CURRENT_USER, kPolicyPreferences, "DisableAudio"))
        AddPage(&m_pageAudio);
    if (!IsOptionDisabled(HKEY_CURRENT_USER, kPolicyPreferences, "DisableRemoteSystemName"))
        AddPage(&m_pageRemoteSystemName);
    if (!IsOptionDisabled(HKEY_CURRENT_USER, kPolicyPreferences, "DisableAdvanced"))
        AddPage(&m_pageAdvanced);
    m_hIcon = LoadIcon(GetResourceLibrary(), MAKEINTRESOURCE(IDI_PREFERENCES));
}

BOOL CpsUserPreferences::OnInitDialog() {
    const BOOL result = CHelpPropertySheet::OnInitDialog();
    if (m_hIcon) {
        SetIcon(m_hIcon, TRUE);
        SetIcon(m_hIcon, FALSE);
    }
    return result;
}

int ConfigureUserPreferences(HWND parent) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, kMutexName);
    const DWORD taken = mutex ? WaitForSingleObject(mutex, 0) : WAIT_TIMEOUT;
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) {
        AfxMessageBox(IDS_ALREADY_OPEN, MB_OK);
        if (mutex)
            CloseHandle(mutex);
        return 0;
    }
    {
        CpsUserPreferences sheet(IDS_CAPTION, CWnd::FromHandle(parent), 0);
        if (sheet.GetPageCount() > 0)
            sheet.DoModal();
        else
            AfxMessageBox(IDS_NOT_PERMITTED, MB_OK | MB_ICONERROR);
    }
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
}
