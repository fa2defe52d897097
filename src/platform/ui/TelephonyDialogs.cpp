// The Telephony layer's dialogs: Dialing Properties (where the user dials from and how) and the device's
// settings, which are its port's.
#include "platform/ui/TelephonyDialogs.h"

#include <cstring>

#include <QImage>
#include <QPainter>

#include "platform/CommPorts.h"
#include "platform/Telephony.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CommConfigDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Icons.h"

namespace {

// The controls in tab order, with the ids from TelephonyDialogs.h that OnInitDialog and OnOK use;
// the number field is read-only and only ever filled from the address's translation.
const DialogItem kItems[] = {
    {DialogControl::Static, IDC_STATIC, "I am &dialing from:"},
    {DialogControl::ComboBox, IDC_DIALING_LOCATION, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Country:"},
    {DialogControl::ComboBox, IDC_DIALING_COUNTRY, nullptr, CBS_DROPDOWNLIST | WS_VSCROLL},
    {DialogControl::Static, IDC_STATIC, "&Area code:"},
    {DialogControl::Edit, IDC_DIALING_AREA_CODE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "To access an &outside line, first dial:"},
    {DialogControl::Edit, IDC_DIALING_OUTSIDE, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Calling c&ard:"},
    {DialogControl::Edit, IDC_DIALING_CARD, nullptr, ES_AUTOHSCROLL},
    {DialogControl::Static, IDC_STATIC, "Number dialled:"},
    {DialogControl::Edit, IDC_DIALING_NUMBER, nullptr, ES_AUTOHSCROLL | ES_READONLY},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
    {DialogControl::PushButton, IDCANCEL, "Cancel"},
};
const DialogTemplate kTemplate = MakeDialogTemplate("Dialing Properties", 0, 0, 0, kItems);

class CDialingPropertiesDlg : public CDialog {
public:
    CDialingPropertiesDlg(CWnd* parent, HLINEAPP app, DWORD device, const CString& address)
        : m_app(app), m_device(device), m_address(address) {
        InitModalIndirect(&kTemplate, parent);
        // The dialog's number from TelephonyDialogs.h, by which automation recognises this dialog.
        m_nIDHelp = IDD_DIALING_PROPERTIES;
    }

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        // The locations and the current location's ID are fetched again at each opening.
        lineGetTranslateCaps(m_app, TAPI_VERSION_1_4, &m_caps);
        auto* locations = static_cast<CComboBox*>(GetDlgItem(IDC_DIALING_LOCATION));
        for (const LINELOCATIONENTRY& location : m_caps.locations) {
            const int index = locations->AddString(location.locationName.c_str());
            // Only the entry whose permanent ID equals the current location's ID is selected and
            // copied; if none matches, nothing is selected and the fields below show a
            // default-constructed location.
            if (location.permanentLocationID == m_caps.currentLocationID) {
                locations->SetCurSel(index);
                m_location = location;
            }
        }
        std::vector<LINECOUNTRYENTRY> countries;
        // Country ID 0 asks for the whole list of countries, as in TAPI.
        lineGetCountry(0, TAPI_VERSION_1_4, &countries);
        auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_DIALING_COUNTRY));
        for (const LINECOUNTRYENTRY& country : countries) {
            const int index = box->AddString(country.countryName.c_str());
            // The country's ID rides on the item, so OnOK reads back the ID wherever the name
            // landed in the box.
            box->SetItemData(index, country.countryID);
            if (country.countryID == m_location.countryID)
                box->SetCurSel(index);
        }
        SetDlgItemText(IDC_DIALING_AREA_CODE, m_location.cityCode.c_str());
        SetDlgItemText(IDC_DIALING_OUTSIDE, m_location.outsideAccess.c_str());
        SetDlgItemText(IDC_DIALING_CARD, m_location.preferredCardName.c_str());
        LINETRANSLATEOUTPUT output;
        // An empty or null address, or a translation that returns nonzero, leaves the number field
        // blank; it shows the number as translated for the location current at opening and is not
        // refreshed as the fields change.
        if (!m_address.empty() &&
            lineTranslateAddress(m_app, m_device, TAPI_VERSION_1_4, m_address.c_str(), 0, 0, &output) == 0)
            SetDlgItemText(IDC_DIALING_NUMBER, output.dialableString.c_str());
        return TRUE;
    }
    void OnOK() override {
        auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_DIALING_COUNTRY));
        // With no country selected, the location keeps the country ID it was opened with.
        if (box->GetCurSel() >= 0)
            m_location.countryID = static_cast<DWORD>(box->GetItemData(box->GetCurSel()));
        GetDlgItemText(IDC_DIALING_AREA_CODE, m_location.cityCode);
        GetDlgItemText(IDC_DIALING_OUTSIDE, m_location.outsideAccess);
        GetDlgItemText(IDC_DIALING_CARD, m_location.preferredCardName);
        // The edited location is saved before CDialog::OnOK closes the dialog; Cancel saves
        // nothing.
        qrt::SaveTelephonyLocation(m_location);
        CDialog::OnOK();
    }

private:
    HLINEAPP m_app;
    DWORD m_device;
    CString m_address;
    LINETRANSLATECAPS m_caps;
    LINELOCATIONENTRY m_location;
};

} // namespace

// The third argument is ignored, and the result is 0 whether the user chose OK or Cancel.
LONG lineTranslateDialog(HLINEAPP app, DWORD device, DWORD, HWND owner, LPCSTR address) {
    CDialingPropertiesDlg dialog(CWnd::FromHandle(owner), app, device, address ? address : "");
    dialog.DoModal();
    return 0;
}

LONG lineConfigDialog(DWORD device, HWND owner, LPCSTR deviceClass) {
    std::vector<BYTE> config;
    COMMCONFIG record{};
    LINEDEVCAPS caps;
    // The stored configuration must hold at least one whole COMMCONFIG, and the device's caps
    // supply the line name shown in the dialog; otherwise nothing is shown.
    if (lineGetDevConfig(device, &config, deviceClass) != 0 || config.size() < sizeof record ||
        lineGetDevCaps(0, device, TAPI_VERSION_1_4, 0, &caps) != 0)
        return static_cast<LONG>(LINEERR_OPERATIONFAILED);
    // Copied byte for byte out of the vector so that the record is read at its own alignment.
    std::memcpy(&record, config.data(), sizeof record);
    // Only a dialog that returns true writes the record back; otherwise the result is 0 and the
    // configuration is unchanged.
    if (CommConfigDialog(caps.lineName.c_str(), owner, &record))
        return lineSetDevConfig(device, &record, sizeof record, deviceClass);
    return 0;
}

LONG lineGetIcon(DWORD device, LPCSTR, HICON* icon) {
    if (!icon)
        return static_cast<LONG>(LINEERR_INVALPOINTER);
    LINEDEVCAPS caps;
    // The caps only check that the device exists; the picture is the same for every device.
    if (lineGetDevCaps(0, device, TAPI_VERSION_1_4, 0, &caps) != 0)
        return static_cast<LONG>(LINEERR_BADDEVICEID);
    // Every line device here is an AT modem on a serial port: one picture serves them all, drawn once.
    static const HICON modem = [] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // The 0.5 offsets put the one-pixel outlines on pixel centres, so antialiasing keeps them
        // sharp.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(64, 64, 64), 1));
        painter.setBrush(QColor(200, 200, 196));
        painter.drawRoundedRect(QRectF(2.5, 11.5, 27, 12), 2, 2); // the case
        painter.setBrush(QColor(150, 150, 146));
        painter.drawRect(QRectF(4.5, 23.5, 23, 3)); // its foot
        painter.setPen(Qt::NoPen);
        const QColor lights[] = {QColor(0, 170, 0), QColor(0, 170, 0), QColor(230, 160, 0), QColor(200, 0, 0)};
        // Four 3-pixel lights at x = 6, 11, 16, 21 on row 18: two green, one amber, one red.
        for (int i = 0; i < 4; ++i) {
            painter.setBrush(lights[i]);
            painter.drawEllipse(QRectF(6 + i * 5, 18, 3, 3));
        }
        // The painter is ended so that all drawing is in the image before it becomes an icon.
        painter.end();
        return IconFromQImage(image);
    }();
    *icon = modem;
    // The icon is built only once, so if IconFromQImage gave null, this call and every later one
    // return LINEERR_NOMEM.
    return modem ? 0 : static_cast<LONG>(LINEERR_NOMEM);
}
