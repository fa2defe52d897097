// Dialing Details, Dial Modem and Connection in progress.
#include "connections/modem/ModemDialogs.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/CommPorts.h"
#include "platform/Module.h"
#include "platform/Registry.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Icons.h"

namespace {

// Id of the one-shot timer through which the progress dialog starts dialling; OnTimer kills it on
// its first tick, so the dial starts once, from inside the dialog's own message loop.
constexpr UINT_PTR kDialTimer = 1;
constexpr UINT kDialDelayMilliseconds = 50;
// Device class passed to every per-device call here: the icon, reading and writing the device
// configuration, and the configuration dialog.
constexpr const char kDeviceClass[] = "comm/datamodem";
// The configuration record's header before its data: six DWORDs.
constexpr DWORD kConfigHeader = 24;

// Looks the template up in the module that contains ModemString, which is the module of this code,
// rather than the process's main module.
const DialogTemplate* Template(int id) {
    HMODULE self = GetModuleHandleFromAddress(reinterpret_cast<const void*>(&ModemString));
    return FindDialogTemplate(self, MAKEINTRESOURCE(id));
}

// The fixed fields need not end in a terminator; strnlen stops at the field size, so a full 8-byte
// field gives 8 characters and never reads past it.
CString Text(const char* field, size_t size) {
    return CString(field, strnlen(field, size));
}

// Zero-fills, then copies at most size - 1 bytes, so the field always ends in a terminator; with
// size 8, "123456789" is stored as "1234567".
void Put(char* field, size_t size, const CString& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.c_str(), std::min(text.size(), size - 1));
}

// The fields of current or previous-layout modem data; false for anything else.
bool ReadModemData(const str_protocol_data* data, str_modem_data& values, std::vector<BYTE>& config) {
    // Rejects a null pointer or data of another kind before anything in values or config is
    // touched, so the caller's defaults survive.
    if (!data || data->kind != PROTOCOL_DATA_MODEM)
        return false;
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    // The old layout has no configuration: only these five fields are taken, every other member of
    // values keeps what the caller put there, and config is left unchanged.
    if (data->length == MODEM_DATA_V1_LENGTH) {
        const auto* old = reinterpret_cast<const str_modem_data_v1*>(data);
        values.countryId = old->countryId;
        std::memcpy(values.areaCode, old->areaCode, sizeof values.areaCode);
        values.useCountryAndArea = old->useCountryAndArea;
        std::memcpy(values.phoneNumber, old->phoneNumber, sizeof values.phoneNumber);
        std::memcpy(values.deviceName, old->deviceName, sizeof values.deviceName);
        return true;
    }
    // Anything shorter than the minimum current length is refused here, before the bulk copy below
    // reads it.
    if (data->length < MODEM_DATA_MIN_LENGTH)
        return false;
    std::memcpy(&values, data, sizeof values);
    // A configuration is present only when the offset has the expected value and the 24-byte
    // header fits after the fields.
    if (values.configurationOffset == MODEM_CONFIG_OFFSET && data->length >= sizeof values + kConfigHeader) {
        DWORD used = 0;
        // The byte count sits in the header's fifth DWORD (byte 16), where BuildModemData writes
        // it as header[4].
        std::memcpy(&used, bytes + sizeof values + 16, sizeof used);
        // The configuration is copied only when all of its bytes lie inside the stated length;
        // with fields of size S and 100 bytes used, length must be at least S + 124, or config
        // stays as it was.
        if (data->length >= sizeof values + kConfigHeader + used)
            config.assign(bytes + sizeof values + kConfigHeader,
                          bytes + sizeof values + kConfigHeader + used);
    }
    return true;
}

// Builds what ReadModemData reads back: kind and version are forced, and with no configuration the
// record has the fixed length and offset 0.
std::vector<BYTE> BuildModemData(const str_modem_data& values, const std::vector<BYTE>& config) {
    str_modem_data head = values;
    head.head.kind = PROTOCOL_DATA_MODEM;
    head.version = MODEM_DATA_VERSION;
    head.configurationOffset = config.empty() ? 0 : MODEM_CONFIG_OFFSET;
    // With a configuration the size is fields + 24 + n; with n = 100, total is 124 and the header
    // becomes {124, 124, 124, 1, 100, 24}, the last entry being where the data starts within the
    // header.
    std::vector<BYTE> data(config.empty() ? MODEM_DATA_LENGTH : sizeof head + kConfigHeader + config.size(),
                           0);
    // The record's own length field holds the final size, which ReadModemData checks every offset
    // against.
    head.head.length = static_cast<DWORD>(data.size());
    std::memcpy(data.data(), &head, sizeof head);
    if (!config.empty()) {
        const DWORD total = static_cast<DWORD>(kConfigHeader + config.size());
        const DWORD used = static_cast<DWORD>(config.size());
        const DWORD header[6] = {total, total, total, 1, used, kConfigHeader};
        std::memcpy(data.data() + sizeof head, header, sizeof header);
        std::memcpy(data.data() + sizeof head + kConfigHeader, config.data(), config.size());
    }
    return data;
}

// Shows the line device's icon in the dialog's icon control (none for no device).
void ShowDeviceIcon(CWnd& dialog, int device) {
    // A negative id or a failed lineGetIcon sends a null icon, which clears whatever icon the
    // control showed.
    HICON icon = nullptr;
    if (device < 0 || lineGetIcon(static_cast<DWORD>(device), kDeviceClass, &icon) != 0)
        icon = nullptr;
    dialog.SendDlgItemMessage(IDC_MODEM_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

} // namespace

// ---------------------------------------------------------------- Dialing Details

BEGIN_MESSAGE_MAP(CConnectionDetailsDlg, CHelpDialog)
ON_CBN_SELCHANGE(IDC_MODEM_COUNTRY, OnChanged)
ON_EN_CHANGE(IDC_MODEM_AREA_CODE, OnChanged)
ON_EN_CHANGE(IDC_MODEM_PHONE, OnChanged)
ON_BN_CLICKED(IDC_MODEM_USE_COUNTRY, OnDeviceChanged)
ON_CBN_SELCHANGE(IDC_MODEM_DEVICE, OnDeviceChanged)
ON_BN_CLICKED(IDC_MODEM_CONFIGURE, OnConfigure)
END_MESSAGE_MAP()

CConnectionDetailsDlg::CConnectionDetailsDlg(CWnd* parent, const str_protocol_data* current) {
    // Country and area code start from the current Telephony location; stored data read afterwards
    // overrides them, and data that cannot be read leaves those defaults with no stored
    // configuration.
    InitModalIndirect(Template(IDD_DIALING_DETAILS), parent);
    m_nIDHelp = IDD_DIALING_DETAILS;
    LINETRANSLATECAPS caps;
    lineGetTranslateCaps(TelephonyApp(), TAPI_VERSION_1_4, &caps);
    for (const LINELOCATIONENTRY& location : caps.locations) {
        if (location.permanentLocationID == caps.currentLocationID) {
            m_values.countryId = location.countryID;
            // The location's city code goes into the fixed area-code field and is cut to fit, as
            // Put does.
            Put(m_values.areaCode, sizeof m_values.areaCode, location.cityCode);
        }
    }
    if (!ReadModemData(current, m_values, m_storedConfig))
        m_storedConfig.clear();
}

BOOL CConnectionDetailsDlg::OnInitDialog() {
    // Filling the controls fires change notifications; m_updating keeps OnChanged from counting
    // them as edits, and m_modified is reset once filling is done.
    m_updating = true;
    CHelpDialog::OnInitDialog();
    auto* countries = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_COUNTRY));
    std::vector<LINECOUNTRYENTRY> list;
    lineGetCountry(0, TAPI_VERSION_1_4, &list);
    for (const LINECOUNTRYENTRY& country : list) {
        // Each entry reads "name, (code)" and carries the country id as item data, which OnOK
        // reads back.
        const int index = countries->AddString(
            (country.countryName + ", (" + std::to_string(country.countryCode) + ")").c_str());
        countries->SetItemData(index, country.countryID);
        if (country.countryID == m_values.countryId)
            countries->SetCurSel(index);
    }
    SetDlgItemText(IDC_MODEM_AREA_CODE, Text(m_values.areaCode, sizeof m_values.areaCode));
    SetDlgItemText(IDC_MODEM_PHONE, Text(m_values.phoneNumber, sizeof m_values.phoneNumber));
    CheckDlgButton(IDC_MODEM_USE_COUNTRY, m_values.useCountryAndArea ? BST_CHECKED : BST_UNCHECKED);
    auto* devices = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_DEVICE));
    const CString wanted = Text(m_values.deviceName, sizeof m_values.deviceName);
    // FindLineDevice fills the device list as well as finding the stored name's device id.
    const int found = FindLineDevice(wanted, devices->GetSafeHwnd());
    // With no line devices at all the dialog cannot be used: it reports this and ends as
    // cancelled.
    if (devices->GetCount() == 0) {
        ModemMessage(IDS_MODEM_NO_DEVICES, MB_OK | MB_ICONSTOP);
        EndDialog(IDCANCEL);
        m_updating = false;
        return TRUE;
    }
    // A stored device that no longer exists is reported and the first device is selected in its
    // place.
    if (!wanted.empty() && found < 0) {
        ModemMessage(IDS_MODEM_DEVICE_MISSING, MB_OK | MB_ICONEXCLAMATION, wanted);
        devices->SetCurSel(0);
    }
    // The stored configuration is pushed to the selected device, so the Configure dialog and
    // OnOK's read start from it; a failure is only reported.
    if (!m_storedConfig.empty() && SelectedDevice() >= 0 &&
        lineSetDevConfig(static_cast<DWORD>(SelectedDevice()), m_storedConfig.data(),
                         static_cast<DWORD>(m_storedConfig.size()), kDeviceClass) != 0)
        ModemMessage(IDS_MODEM_SET_CONFIG_FAILED);
    EnableNumber();
    m_updating = false;
    m_modified = 0;
    return TRUE;
}

// Returns the line device id kept as item data, not the list index; -1 when there is no control or
// no selection.
int CConnectionDetailsDlg::SelectedDevice() {
    auto* devices = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_DEVICE));
    const int index = devices ? devices->GetCurSel() : -1;
    return index < 0 ? -1 : static_cast<int>(devices->GetItemData(index));
}

void CConnectionDetailsDlg::EnableNumber() {
    const int device = SelectedDevice();
    ShowDeviceIcon(*this, device);
    // The number controls apply only to devices with a voice bearer; for other devices they are
    // disabled, and OnOK then does not require a number.
    const bool voice = device >= 0 && SupportsVoiceBearer(static_cast<DWORD>(device));
    for (int id :
         {IDC_MODEM_NUMBER_GROUP, IDC_MODEM_COUNTRY_LABEL, IDC_MODEM_AREA_LABEL, IDC_MODEM_PHONE_LABEL,
          IDC_MODEM_COUNTRY, IDC_MODEM_AREA_CODE, IDC_MODEM_PHONE, IDC_MODEM_USE_COUNTRY})
        if (CWnd* item = GetDlgItem(id))
            item->EnableWindow(voice);
}

void CConnectionDetailsDlg::OnChanged() {
    if (!m_updating)
        m_modified = 1;
}

// A device change can enable or disable the number group, so the controls are updated before the
// change is counted.
void CConnectionDetailsDlg::OnDeviceChanged() {
    EnableNumber();
    OnChanged();
}

// The configuration dialog changes the device's settings held by Telephony; OnOK reads them back
// with lineGetDevConfig, so only the modified flag is set here.
void CConnectionDetailsDlg::OnConfigure() {
    const int device = SelectedDevice();
    if (device < 0)
        return;
    if (lineConfigDialog(static_cast<DWORD>(device), GetSafeHwnd(), kDeviceClass) != 0) {
        ModemMessage(IDS_MODEM_CONFIG_DIALOG_FAILED);
        return;
    }
    m_modified = 1;
}

// The device configuration is read first; if it cannot be read, the record is saved without one,
// since BuildModemData writes none for an empty vector.
void CConnectionDetailsDlg::OnOK() {
    const int device = SelectedDevice();
    std::vector<BYTE> config;
    if (device >= 0 && lineGetDevConfig(static_cast<DWORD>(device), &config, kDeviceClass) != 0) {
        ModemMessage(IDS_MODEM_GET_CONFIG_FAILED);
        config.clear();
    }
    CString name;
    GetDlgItemText(IDC_MODEM_DEVICE, name);
    // The name comes from the combo box text, and an empty name keeps the dialog open.
    if (name.empty()) {
        ModemMessage(IDS_MODEM_CHOOSE_DEVICE);
        GotoDlgCtrl(GetDlgItem(IDC_MODEM_DEVICE));
        return;
    }
    CString phone;
    GetDlgItemText(IDC_MODEM_PHONE, phone);
    // An empty number is refused only while the field is enabled, i.e. for a voice-capable device.
    if (phone.empty() && GetDlgItem(IDC_MODEM_PHONE)->IsWindowEnabled()) {
        ModemMessage(IDS_MODEM_NEED_NUMBER);
        GotoDlgCtrl(GetDlgItem(IDC_MODEM_PHONE));
        return;
    }
    CString area;
    GetDlgItemText(IDC_MODEM_AREA_CODE, area);
    auto* countries = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_COUNTRY));
    // With no country selected, the previous country id is kept.
    if (countries->GetCurSel() >= 0)
        m_values.countryId = static_cast<DWORD>(countries->GetItemData(countries->GetCurSel()));
    Put(m_values.areaCode, sizeof m_values.areaCode, area);
    Put(m_values.phoneNumber, sizeof m_values.phoneNumber, phone);
    Put(m_values.deviceName, sizeof m_values.deviceName, name);
    m_values.useCountryAndArea = IsDlgButtonChecked(IDC_MODEM_USE_COUNTRY) == BST_CHECKED ? 1 : 0;
    // m_data is read by the caller after DoModal, as OnModify does.
    m_data = BuildModemData(m_values, config);
    CHelpDialog::OnOK();
}

// ---------------------------------------------------------------- Dial Modem

BEGIN_MESSAGE_MAP(CDialDetailsDlg, CHelpDialog)
ON_CBN_SELCHANGE(IDC_MODEM_LOCATION, OnLocation)
ON_BN_CLICKED(IDC_MODEM_MODIFY, OnModify)
ON_BN_CLICKED(IDC_MODEM_DIAL_PROPERTIES, OnDialProperties)
ON_BN_CLICKED(IDC_MODEM_DIAL, OnDial)
END_MESSAGE_MAP()

CDialDetailsDlg::CDialDetailsDlg(CWnd* parent, const std::vector<BYTE>& data, int slot)
    : m_data(data), m_slot(slot) {
    // Works on its own copy of the data; OnModify may replace it, and the caller can read it back
    // afterwards.
    InitModalIndirect(Template(IDD_DIAL_MODEM), parent);
    m_nIDHelp = IDD_DIAL_MODEM;
}

BOOL CDialDetailsDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    LINETRANSLATECAPS caps;
    lineGetTranslateCaps(TelephonyApp(), TAPI_VERSION_1_4, &caps);
    auto* locations = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_LOCATION));
    for (const LINELOCATIONENTRY& location : caps.locations) {
        const int index = locations->AddString(location.locationName.c_str());
        locations->SetItemData(index, location.permanentLocationID);
        if (location.permanentLocationID == caps.currentLocationID) {
            locations->SetCurSel(index);
            SetDlgItemText(IDC_MODEM_CARD, location.preferredCardName);
        }
    }
    // The current location is recorded on the slot; an id outside the table records nothing.
    if (ModemConnection* c = ModemSlot(m_slot))
        c->location = caps.currentLocationID;
    Refresh();
    return TRUE;
}

void CDialDetailsDlg::Refresh() {
    // Assumes m_data holds the current layout's fields, as BuildModemData makes them.
    const auto* data = reinterpret_cast<const str_modem_data*>(m_data.data());
    const CString name = Text(data->deviceName, sizeof data->deviceName);
    const int device = FindLineDevice(name, nullptr);
    // For a missing device the message is shown and the previous numbers stay in the dialog.
    if (device < 0) {
        ModemMessage(IDS_MODEM_DEVICE_MISSING, MB_OK | MB_ICONEXCLAMATION, name);
        return;
    }
    // If translation fails, both forms are cleared, so an empty number is shown rather than one
    // for another location.
    if (!TranslateNumber(*data, static_cast<DWORD>(device), m_displayable, m_dialable)) {
        m_displayable.clear();
        m_dialable.clear();
    }
    SetDlgItemText(IDC_MODEM_DIAL_NUMBER, m_displayable);
}

void CDialDetailsDlg::OnLocation() {
    auto* locations = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_LOCATION));
    if (locations->GetCurSel() < 0)
        return;
    // Besides the slot, the process's current location is changed, because TranslateNumber in
    // Refresh works from the current location.
    const DWORD location = static_cast<DWORD>(locations->GetItemData(locations->GetCurSel()));
    if (ModemConnection* c = ModemSlot(m_slot))
        c->location = location;
    lineSetCurrentLocation(TelephonyApp(), location);
    LINETRANSLATECAPS caps;
    lineGetTranslateCaps(TelephonyApp(), TAPI_VERSION_1_4, &caps);
    for (const LINELOCATIONENTRY& entry : caps.locations)
        if (entry.permanentLocationID == location)
            SetDlgItemText(IDC_MODEM_CARD, entry.preferredCardName);
    Refresh();
}

void CDialDetailsDlg::OnModify() {
    // The details dialog starts from the current data and, on OK, replaces all of it,
    // configuration included, before the numbers are translated again.
    CConnectionDetailsDlg details(this, reinterpret_cast<const str_protocol_data*>(m_data.data()));
    if (details.DoModal() == IDOK) {
        m_data = details.m_data;
        Refresh();
    }
}

void CDialDetailsDlg::OnDialProperties() {
    const auto* data = reinterpret_cast<const str_modem_data*>(m_data.data());
    const int device = FindLineDevice(Text(data->deviceName, sizeof data->deviceName), nullptr);
    if (device < 0)
        return;
    const CString phone = Text(data->phoneNumber, sizeof data->phoneNumber);
    const CString area = Text(data->areaCode, sizeof data->areaCode);
    // The canonical form is built from the stored fields; with useCountryAndArea, countryId 1,
    // area "555" and phone "0100", it gives "+1 (555) 0100", and without it just the phone.
    const CString canonical =
        data->useCountryAndArea ? "+" + std::to_string(data->countryId) + " (" + area + ") " + phone : phone;
    lineTranslateDialog(TelephonyApp(), static_cast<DWORD>(device), TAPI_VERSION_1_4, GetSafeHwnd(),
                        canonical.c_str());
    // The location may have changed with its settings: the list and the numbers are read again.
    auto* locations = static_cast<CComboBox*>(GetDlgItem(IDC_MODEM_LOCATION));
    // The list is emptied first so that entries are not doubled when it is filled again.
    locations->ResetContent();
    LINETRANSLATECAPS caps;
    lineGetTranslateCaps(TelephonyApp(), TAPI_VERSION_1_4, &caps);
    for (const LINELOCATIONENTRY& location : caps.locations) {
        const int index = locations->AddString(location.locationName.c_str());
        locations->SetItemData(index, location.permanentLocationID);
        if (location.permanentLocationID == caps.currentLocationID) {
            locations->SetCurSel(index);
            SetDlgItemText(IDC_MODEM_CARD, location.preferredCardName);
        }
    }
    Refresh();
}

void CDialDetailsDlg::OnDial() {
    // Ends with the dial button's id rather than IDOK, so the caller can tell a request to dial
    // from the other ways the dialog ends.
    EndDialog(IDC_MODEM_DIAL);
}

// ---------------------------------------------------------------- Connection in progress

BEGIN_MESSAGE_MAP(CDialProgressDlg, CHelpDialog)
ON_WM_TIMER()
ON_BN_CLICKED(IDC_MODEM_CANCEL, OnCancelDial)
END_MESSAGE_MAP()

CDialProgressDlg::CDialProgressDlg(CWnd* parent, int slot, const LINEDEVCAPS& caps, const CString& dialable,
                                   const CString& displayable)
    : m_slot(slot), m_caps(caps), m_dialable(dialable), m_displayable(displayable) {
    // Registers itself on the slot so that code holding the slot can reach the dialog while it
    // dials.
    InitModalIndirect(Template(IDD_DIAL_PROGRESS), parent);
    m_nIDHelp = IDD_DIAL_PROGRESS;
    if (ModemConnection* c = ModemSlot(slot))
        c->progress = this;
}

CDialProgressDlg::~CDialProgressDlg() {
    // Clears the slot's pointer only while it still names this dialog, so another progress dialog
    // registered on the slot later is not cut off.
    if (ModemConnection* c = ModemSlot(m_slot); c && c->progress == this)
        c->progress = nullptr;
}

BOOL CDialProgressDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    if (ModemConnection* c = ModemSlot(m_slot))
        ShowDeviceIcon(*this, static_cast<int>(c->device));
    SetStatus(ModemString(IDS_MODEM_DIALING));
    // Dialling starts from the timer, after the dialog exists and shows its first status, not
    // inside OnInitDialog.
    SetTimer(kDialTimer, kDialDelayMilliseconds);
    return TRUE;
}

void CDialProgressDlg::SetStatus(const CString& text) {
    // Without a window the text is dropped, so callers may set a status before creation or after
    // the dialog has gone.
    if (GetSafeHwnd())
        SetDlgItemText(IDC_MODEM_STATUS, text);
}

void CDialProgressDlg::OnTimer(UINT_PTR id) {
    if (id != kDialTimer)
        return;
    KillTimer(kDialTimer);
    ModemConnection* c = ModemSlot(m_slot);
    // Flags for the dial now starting; they are set before DialNumber so the code it drives sees
    // them.
    c->dialling = true;
    c->released = false;
    // A dial that fails is released and the dialog cancelled; per the header, ReleaseSlot shows no
    // message.
    if (!DialNumber(m_caps, m_dialable, m_displayable, m_slot)) {
        ReleaseSlot(m_slot);
        EndDialog(IDCANCEL);
        return;
    }
    // Dialled: the call connects, or goes away with the reason already shown.
    for (;;) {
        // Waits until the call connects, the call handle becomes 0, or the slot goes inactive;
        // each pass handles pending events (the Cancel click among them) and waits up to 10 ms for
        // Telephony activity.
        c = ModemSlot(m_slot);
        if (c->connected || c->call == 0 || !c->active)
            break;
        qrt::ui::ProcessPendingEvents();
        WaitForSingleObject(qrt::TelephonyActivityEvent(), 10);
    }
    c = ModemSlot(m_slot);
    c->dialling = false;
    // Success needs both a connection and a slot still active; any other outcome releases the slot
    // quietly.
    if (c->connected && c->active) {
        EndDialog(IDOK);
        return;
    }
    ReleaseSlot(m_slot);
    EndDialog(IDCANCEL);
}

void CDialProgressDlg::OnCancelDial() {
    // The button is disabled first so a second click cannot start a second release while this one
    // runs.
    if (CWnd* cancel = GetDlgItem(IDC_MODEM_CANCEL))
        cancel->EnableWindow(FALSE);
    SetStatus(ModemString(IDS_MODEM_CANCELLING));
    ReleaseSlot(m_slot);
    EndDialog(IDCANCEL);
}

// ---------------------------------------------------------------- Add Modem

namespace {

constexpr const char kModemsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Modems";
constexpr const char kDefaultInit[] = "ATE0V1";
// The ports offered: those of COM1 to COM29 that the system has.
constexpr int kProbedPorts = 29;

// Enters the modem under the first free four-digit key; false when the settings cannot be written.
bool EnterModem(const CString& name, const CString& port, const CString& init) {
    // Creates the Modems key if absent; when it cannot be opened, nothing is written.
    HKEY modems = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kModemsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                       nullptr, &modems, nullptr) != ERROR_SUCCESS)
        return false;
    bool entered = false;
    // Keys from 0000 up are tried; an index whose key already existed is closed untouched and the
    // next one tried, and a key that cannot be created ends the search with false.
    for (int index = 0; index < 10000 && !entered; ++index) {
        char subKey[8];
        // "%04d" gives names 0000 to 9999, which fit the 8-byte buffer.
        std::snprintf(subKey, sizeof subKey, "%04d", index);
        HKEY modem = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyEx(modems, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &modem,
                           &disposition) != ERROR_SUCCESS)
            break;
        if (disposition == REG_CREATED_NEW_KEY) {
            entered = true;
            // Name, Port and Init are written as strings with the terminator counted (size + 1);
            // after the first failed write, && skips the rest and entered stays false.
            for (const auto& [value, text] : {std::pair<const char*, const CString&>{"Name", name},
                                              {"Port", port},
                                              {"Init", init}})
                entered = entered && RegSetValueEx(modem, value, 0, REG_SZ,
                                                   reinterpret_cast<const BYTE*>(text.c_str()),
                                                   static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
        }
        RegCloseKey(modem);
    }
    RegCloseKey(modems);
    return entered;
}

} // namespace

BEGIN_MESSAGE_MAP(CAddModemDlg, CHelpDialog)
END_MESSAGE_MAP()

CAddModemDlg::CAddModemDlg(CWnd* parent) {
    InitModalIndirect(Template(IDD_ADD_MODEM), parent);
    m_nIDHelp = IDD_ADD_MODEM;
}

// Only ports among COM1 to COM29 for which GetDefaultCommConfig succeeds are offered, and the
// first is preselected.
BOOL CAddModemDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    auto* ports = static_cast<CComboBox*>(GetDlgItem(IDC_ADD_MODEM_PORT));
    for (int n = 1; n <= kProbedPorts; ++n) {
        const CString port = "COM" + std::to_string(n);
        COMMCONFIG config{};
        DWORD size = sizeof config;
        if (GetDefaultCommConfig(port.c_str(), &config, &size))
            ports->AddString(port.c_str());
    }
    if (ports->GetCount() > 0)
        ports->SetCurSel(0);
    SetDlgItemText(IDC_ADD_MODEM_NAME, "Modem");
    SetDlgItemText(IDC_ADD_MODEM_INIT, kDefaultInit);
    return TRUE;
}

// Name and port are required; the port is checked again because the text in the port box is not
// limited to the probed list.
void CAddModemDlg::OnOK() {
    CString name, port, init;
    GetDlgItemText(IDC_ADD_MODEM_NAME, name);
    GetDlgItemText(IDC_ADD_MODEM_PORT, port);
    GetDlgItemText(IDC_ADD_MODEM_INIT, init);
    if (name.empty()) {
        ModemMessage(IDS_MODEM_ADD_NAME_NEEDED);
        GotoDlgCtrl(GetDlgItem(IDC_ADD_MODEM_NAME));
        return;
    }
    if (port.empty()) {
        ModemMessage(IDS_MODEM_ADD_PORT_NEEDED);
        GotoDlgCtrl(GetDlgItem(IDC_ADD_MODEM_PORT));
        return;
    }
    COMMCONFIG config{};
    DWORD size = sizeof config;
    if (!GetDefaultCommConfig(port.c_str(), &config, &size)) {
        ModemMessage(IDS_MODEM_PORT_UNUSABLE, MB_OK | MB_ICONEXCLAMATION, port);
        GotoDlgCtrl(GetDlgItem(IDC_ADD_MODEM_PORT));
        return;
    }
    // An empty init string is replaced by the default before the modem is entered.
    if (!EnterModem(name, port, init.empty() ? CString(kDefaultInit) : init)) {
        ModemMessage(IDS_MODEM_ADD_FAILED, MB_OK | MB_ICONSTOP);
        return;
    }
    CHelpDialog::OnOK();
}

CString ModemPortOf(const CString& name) {
    // Reads a string value into a MAX_PATH buffer, asking for one byte less so a terminator always
    // remains; a missing or non-string value gives an empty string.
    const auto read = [](HKEY key, const char* value) {
        char text[MAX_PATH] = {};
        DWORD size = sizeof text - 1;
        DWORD type = 0;
        if (RegQueryValueEx(key, value, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            return CString();
        return CString(text);
    };
    HKEY modems = nullptr;
    // With no Modems key the result is an empty port.
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kModemsKey, 0, KEY_READ, &modems) != ERROR_SUCCESS)
        return {};
    CString port;
    char subKey[64];
    DWORD length = sizeof subKey;
    // The loop ends at the first entry whose Name matches and whose Port is non-empty; length is
    // reset each pass because RegEnumKeyEx overwrites it with the name's length.
    for (DWORD index = 0; port.empty() && RegEnumKeyEx(modems, index, subKey, &length, nullptr, nullptr,
                                                       nullptr, nullptr) == ERROR_SUCCESS;
         ++index, length = sizeof subKey) {
        HKEY modem = nullptr;
        // Entries that cannot be opened are skipped, not treated as the end.
        if (RegOpenKeyEx(modems, subKey, 0, KEY_READ, &modem) != ERROR_SUCCESS)
            continue;
        if (read(modem, "Name") == name)
            port = read(modem, "Port");
        RegCloseKey(modem);
    }
    RegCloseKey(modems);
    return port;
}

BOOL AddModem(HWND owner) {
    // TRUE only when the dialog ends with OK, which OnOK allows only after the modem was entered.
    CAddModemDlg dialog(owner ? CWnd::FromHandle(owner) : nullptr);
    return dialog.DoModal() == IDOK;
}
