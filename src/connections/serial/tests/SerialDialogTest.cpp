// Configure Port Settings, FILE Properties and the port's own settings, driven through the automation
// hook as a user would: the port list, the chosen port stored as "MRU Comm Port", the file of the FILE
// port, the port's default settings, and a port that is missing.
#include "connections/serial/SerialPlugin.h"
#include "connections/serial/SerialPortDialog.h"
#include "connections/serial/SerialResources.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "SerialPeers.h"
#include "connections/common/tests/ConnectionDialogTest.h"
#include "platform/CommPorts.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommConfigDialog.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "utils/RegistryHelpers.h"

using qrt::ui::ModalWindow;

namespace {

class SerialDialogs : public ConnectionDialogTest {
protected:
    void SetUp() override {
        ConnectionDialogTest::SetUp();
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0,
                                 KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueEx(key, "COM5", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_pty.Port().c_str()),
                      static_cast<DWORD>(m_pty.Port().size() + 1));
        RegCloseKey(key);
        DeleteRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", 1);
    }

    // ConfigureProtocol over the parent; the port name on OK, "" on Cancel.
    CString Configure(const CString& current) {
        str_serial_data data{};
        MakeSerialData(current, nullptr, data);
        str_protocol_data* result = nullptr;
        if (!ConfigureProtocol(m_parent, &data.head, &result))
            return "";
        CString port = reinterpret_cast<str_serial_data*>(result)->portName;
        EXPECT_EQ(result->length, 140u);
        std::free(result);
        return port;
    }
    DWORD Changed() {
        DWORD changed = 99;
        EXPECT_EQ(GetProtocolSpecific(SERIAL_SPECIFIC_CHANGED, nullptr, &changed), 1);
        return changed;
    }
    CString MruPort() {
        char name[80] = "";
        GetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ, name, sizeof name - 1, 1);
        return name;
    }
    static CString Image(const char* name) { return qrt::test::BinaryDir() + "/serial-" + name; }

    PtyPair m_pty;
};

TEST_F(SerialDialogs, ThePortIsChosenFromTheListAndRemembered) {
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Configure Port Settings");
        EXPECT_EQ(w.GetText(IDC_PORT_LIST), "Communications Port (COM5:)");
        EXPECT_TRUE(w.IsEnabled(IDC_PORT_PROPERTIES));
        EXPECT_EQ(w.GetCheck(IDC_ADVANCED_PORTS), BST_UNCHECKED);
        EXPECT_TRUE(w.SaveImage(Image("pick-port.png")));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Configure("COM5"), "COM5");
    EXPECT_EQ(Changed(), 0u);
    EXPECT_EQ(MruPort(), "COM5");
}

TEST_F(SerialDialogs, AMissingPortIsReportedAndTheFirstEntryTaken) {
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    CString first;
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [&first](ModalWindow& w) {
        first = w.ItemText(IDC_PORT_LIST, 0);
        EXPECT_EQ(w.GetText(IDC_PORT_LIST), first);
        EXPECT_TRUE(w.Press(IDOK));
    });
    const CString chosen = Configure("COM29");
    EXPECT_EQ(chosen, PortOfListEntry(first));
    EXPECT_EQ(shown, "The requested port, COM29 does not exist on this machine.");
    EXPECT_EQ(Changed(), 1u);
}

// USB adapters and modems get port numbers of their own when first seen, keep them while unplugged, and are
// offered in the list.
TEST_F(SerialDialogs, UsbAdaptersAreNumberedOnceAndListed) {
    const std::string folder = qrt::test::TestHome() + "/usb-devices";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PtyPair usb, acm, later;
    std::filesystem::create_symlink(usb.Port(), folder + "/ttyUSB0");
    std::filesystem::create_symlink(acm.Port(), folder + "/ttyACM0");
    std::filesystem::create_symlink(later.Port(), folder + "/ttyUSBx"); // no device name
    auto portOf = [](const std::string& path) -> CString {
        for (int n = 1; n <= 29; ++n)
            if (qrt::CommPortDevicePath("COM" + std::to_string(n)) == path)
                return "COM" + std::to_string(n);
        return "";
    };

    qrt::MapSerialDevices(folder);
    const CString usbPort = portOf(folder + "/ttyUSB0");
    const CString acmPort = portOf(folder + "/ttyACM0");
    ASSERT_FALSE(usbPort.empty());
    ASSERT_FALSE(acmPort.empty());
    EXPECT_NE(usbPort, acmPort);
    EXPECT_NE(usbPort, "COM5") << "a mapped number is not free";
    EXPECT_NE(acmPort, "COM5");
    EXPECT_EQ(portOf(folder + "/ttyUSBx"), "");

    // Unplugged, the adapter keeps its number; one plugged in next takes another.
    std::filesystem::remove(folder + "/ttyUSB0");
    std::filesystem::create_symlink(later.Port(), folder + "/ttyUSB1");
    qrt::MapSerialDevices(folder);
    qrt::MapSerialDevices(folder); // seen again: nothing changes
    const CString laterPort = portOf(folder + "/ttyUSB1");
    ASSERT_FALSE(laterPort.empty());
    EXPECT_NE(laterPort, usbPort);
    EXPECT_NE(laterPort, acmPort);
    EXPECT_EQ(qrt::CommPortDevicePath(usbPort), folder + "/ttyUSB0");
    EXPECT_EQ(portOf(folder + "/ttyACM0"), acmPort);

    std::vector<CString> listed;
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [&listed](ModalWindow& w) {
        for (int i = 0; i < 40; ++i)
            listed.push_back(w.ItemText(IDC_PORT_LIST, i));
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    Configure("COM5");
    auto shown = [&listed](const CString& port) {
        return std::find(listed.begin(), listed.end(), "Communications Port (" + port + ":)") != listed.end();
    };
    EXPECT_TRUE(shown(acmPort));
    EXPECT_TRUE(shown(laterPort));
    EXPECT_FALSE(shown(usbPort)) << "an unplugged adapter is not offered";
}

TEST_F(SerialDialogs, TheFilePortTakesItsFileFromFileProperties) {
    const CString file = qrt::test::TestHome() + "/capture.log";
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetCheck(IDC_ADVANCED_PORTS, BST_CHECKED));
        EXPECT_TRUE(w.SelectText(IDC_PORT_LIST, "Reads a file from disk (FILE:)"));
        EXPECT_TRUE(w.Press(IDC_PORT_PROPERTIES));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_FILE_PROPERTIES, [file](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "FILE Properties");
        EXPECT_EQ(w.GetCheck(IDC_FILE_ASK), BST_CHECKED);
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), "c:\\Dynamic.log");
        EXPECT_FALSE(w.IsEnabled(IDC_FILE_NAME));
        EXPECT_TRUE(w.SetCheck(IDC_FILE_ALWAYS, BST_CHECKED));
        EXPECT_TRUE(w.IsEnabled(IDC_FILE_BROWSE));
        EXPECT_TRUE(w.SetText(IDC_FILE_NAME, file));
        EXPECT_TRUE(w.SaveImage(Image("file-properties.png")));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Configure("COM5"), "FILE:" + file);
    EXPECT_EQ(Changed(), 1u);
    EXPECT_EQ(MruPort(), "FILE") << "the port without its file";

    // Reopened on that data, "Ask" drops the file again.
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_ADVANCED_PORTS), BST_CHECKED);
        EXPECT_EQ(w.GetText(IDC_PORT_LIST), "Reads a file from disk (FILE:)");
        EXPECT_TRUE(w.Press(IDC_PORT_PROPERTIES));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectDialog(IDD_FILE_PROPERTIES, [file](ModalWindow& w) {
        EXPECT_EQ(w.GetCheck(IDC_FILE_ALWAYS), BST_CHECKED);
        EXPECT_EQ(w.GetText(IDC_FILE_NAME), file);
        EXPECT_TRUE(w.SetCheck(IDC_FILE_ASK, BST_CHECKED));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Configure("FILE:" + file), "FILE");
}

// The field counts characters, the session keeps bytes: a typed name that fits the one and not the other
// is refused with the reason where it was typed, and the dialog stays for a shorter one.
TEST_F(SerialDialogs, AFileNameTooLongInBytesIsRefusedWhereItIsTyped) {
    std::string umlauts;
    for (int i = 0; i < 20; ++i)
        umlauts += "\xc3\xbc";
    const CString tooLong = "/x/" + umlauts + std::string(48, 'a'); // 71 characters, 91 bytes
    const CString fits = "/x/" + std::string(68, 'a');
    ASSERT_EQ(tooLong.size(), 91u);
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [](ModalWindow& w) {
        EXPECT_TRUE(w.SetCheck(IDC_ADVANCED_PORTS, BST_CHECKED));
        EXPECT_TRUE(w.SelectText(IDC_PORT_LIST, "Reads a file from disk (FILE:)"));
        EXPECT_TRUE(w.Press(IDC_PORT_PROPERTIES));
        EXPECT_TRUE(w.Press(IDOK));
    });
    CString message;
    qrt::ui::ExpectDialog(IDD_FILE_PROPERTIES, [&](ModalWindow& w) {
        EXPECT_TRUE(w.SetCheck(IDC_FILE_ALWAYS, BST_CHECKED));
        EXPECT_TRUE(w.SetText(IDC_FILE_NAME, tooLong));
        qrt::ui::ExpectMessageBox(IDOK, &message);
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "the name was taken";
        EXPECT_TRUE(w.HasFocus(IDC_FILE_NAME));
        EXPECT_TRUE(w.SetText(IDC_FILE_NAME, fits));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Configure("COM5"), "FILE:" + fits);
    EXPECT_EQ(message,
              "The file name is too long to be kept with the session: at most 74 bytes can be stored "
              "(a letter beyond ASCII takes two to four).");
}

// The port's settings are what its device keeps, or they are refused at once with the reason: COM5 is a
// pseudo-terminal, which has no parity bit and only 8 data bits. Nobody holds the port: it is tried.
TEST_F(SerialDialogs, PropertiesEditThePortsDefaultSettings) {
    qrt::ui::ExpectDialog(IDD_PICK_PORT, [](ModalWindow& w) {
        EXPECT_TRUE(w.Press(IDC_PORT_PROPERTIES));
        EXPECT_TRUE(w.Press(IDCANCEL)); // the port's settings are stored at once, whatever this dialog does
    });
    CString refusal;
    qrt::ui::ExpectDialog(IDD_COMM_CONFIG, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "COM5 Properties");
        EXPECT_EQ(w.GetText(IDC_COMM_SPEED), "9600");
        EXPECT_EQ(w.GetText(IDC_COMM_FLOW), "None");
        EXPECT_TRUE(w.SelectText(IDC_COMM_SPEED, "19200"));
        EXPECT_TRUE(w.SelectText(IDC_COMM_PARITY, "Even"));
        EXPECT_TRUE(w.SelectText(IDC_COMM_DATA_BITS, "7"));
        EXPECT_TRUE(w.SelectText(IDC_COMM_FLOW, "Hardware"));
        EXPECT_TRUE(w.SaveImage(Image("port-settings.png")));
        qrt::ui::ExpectMessageBox(IDOK, &refusal);
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "the settings stay to be changed";
        EXPECT_TRUE(w.SelectText(IDC_COMM_PARITY, "None"));
        EXPECT_TRUE(w.SelectText(IDC_COMM_DATA_BITS, "8"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Configure("COM5"), "");
    EXPECT_EQ(
        refusal,
        "The device of COM5 cannot take Even parity with 7 data bits and 1 stop bit: it keeps no parity "
        "with 8 data bits and 1 stop bit. A connection could not use these settings.");
    COMMCONFIG config{};
    DWORD size = sizeof config;
    ASSERT_TRUE(GetDefaultCommConfig("COM5", &config, &size));
    EXPECT_EQ(qrt::FormatCommMode(config.dcb), "19200,n,8,1,p");
}

// Trying a setting opens the device, and opening and closing a port can drop and raise its modem lines:
// a port that a program holds (another one, or this one as a terminal program holds its modem) is not
// opened, and the setting is taken as it is. A port nobody holds is tried.
TEST_F(SerialDialogs, APortAProgramHoldsIsNotOpenedToTryASetting) {
    DCB sevenEven{};
    ASSERT_TRUE(qrt::ParseCommMode("9600,e,7,1", sevenEven));
    for (const bool thisProgram : {false, true}) {
        SCOPED_TRACE(thisProgram ? "held by this program" : "held by another program");
        std::optional<PortUser> other;
        HANDLE own = INVALID_HANDLE_VALUE;
        if (thisProgram)
            own = CreateFile(("\\\\.\\" + m_pty.Port()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        else
            other.emplace(m_pty.Port());
        ASSERT_TRUE(thisProgram ? own != INVALID_HANDLE_VALUE : other->Running());
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, m_pty.Port().c_str(), IN_OPEN), 0);
        const auto opened = [watch] {
            alignas(inotify_event) char events[4096];
            return read(watch, events, sizeof events) > 0;
        };
        EXPECT_EQ(qrt::CommSettingsRefusal("COM5", sevenEven), "");
        EXPECT_FALSE(opened()) << "the held port was opened";
        if (thisProgram)
            CloseHandle(own);
        else
            other->Stop();
        EXPECT_NE(qrt::CommSettingsRefusal("COM5", sevenEven), "");
        EXPECT_TRUE(opened()) << "the port nobody holds was not tried";
        close(watch);
    }
}

TEST(CommMode, TextsParseAndFormatBothWays) {
    for (const char* text : {"9600,n,8,1", "115200,e,7,2,x", "300,o,5,1.5,p", "2400,m,6,1", "57600,s,8,2"}) {
        DCB dcb{};
        ASSERT_TRUE(qrt::ParseCommMode(text, dcb)) << text;
        EXPECT_EQ(qrt::FormatCommMode(dcb), text);
    }
    for (const char* bad :
         {"", "9600", "9601,n,8,1", "9600,q,8,1", "9600,n,9,1", "9600,n,8,3", "9600,n,8,1,z"}) {
        DCB dcb{};
        EXPECT_FALSE(qrt::ParseCommMode(bad, dcb)) << bad;
    }
}

} // namespace
