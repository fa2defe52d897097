// The add-port wizard driven headless through the monitor's add entry: a name already in use is refused,
// without host support the remote-system page leads straight to the LPR page with its defaults, and the
// finished port is listed and stored.
#include <gtest/gtest.h>

#include <filesystem>

#include "MonitorState.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/UserName.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "utils/HostNames.h"
#include "utils/RegistryHelpers.h"

namespace {

using qrt::ui::ModalMatch;
using qrt::ui::ModalWindow;

constexpr int kNameEdit = 1103, kHostCombo = 1203, kUserEdit = 1503, kQueueEdit = 1505;
const char* const kMonitor = "Quorbis 2007 Remote Printer Port";

class AddPortWizard : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        ClearMonitorState();
        const CString key = MonitorRegistryPath(kMonitor) + "\\LPT1:";
        SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ, "pc1", 0, 0);
        // A local port of the machine, as the system keeps them.
        SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports",
                    "COM1:", REG_SZ, "9600,n,8,1", 0, 0);
        const CString spool = qrt::test::TestHome() + "/spool/";
        std::filesystem::create_directories(spool);
        SetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ, spool.c_str(), 0, 1);
        ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    }
    void TearDown() override {
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
    }
    CSpoolerHost host;
};

TEST_F(AddPortWizard, LprPortIsMadeWithDefaultsAndStored) {
    CString warning, localWarning;
    qrt::ui::ExpectModal(ModalMatch::Sheet("Add QRT Remote Printer Port"), [&](ModalWindow& w) {
        EXPECT_EQ(w.ActivePage(), 0);
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "lpt1"); // the monitor's port LPT1: in another case
        qrt::ui::ExpectMessageBox(IDOK, &warning);
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 1);
        w.SetText(kNameEdit, "com1"); // the machine's port COM1:
        qrt::ui::ExpectMessageBox(IDOK, &localWarning);
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 1);
        w.SetText(kNameEdit, "office laser");
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 2);
        EXPECT_EQ(w.GetText(1201).substr(0, 33), "Remote Printer Name: office laser");
        w.SetText(kHostCombo, "pc2");
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 5) << "without host support the protocol pages are skipped";
        EXPECT_EQ(w.GetText(kQueueEdit), "office");
        char logon[100] = {};
        DWORD size = sizeof logon;
        GetUserName(logon, &size);
        EXPECT_EQ(w.GetText(kUserEdit), logon);
        qrt::ui::SaveWindowImage(w.Handle(), qrt::test::TestHome() + "/add-port-wizard.png");
        w.SetText(kQueueEdit, "");
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen()) << "Finish is disabled without a queue";
        w.SetText(kUserEdit, "tester");
        w.SetText(kQueueEdit, "laserq");
        w.Press(ID_WIZFINISH);
    });
    CString server, monitor = kMonitor;
    EXPECT_TRUE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(warning, "A port called 'lpt1' already exists. Please enter a different name.");
    EXPECT_EQ(localWarning, "A port called 'com1' already exists. Please enter a different name.");

    const CString key = MonitorRegistryPath(kMonitor) + "\\office laser";
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "laserq");
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "HostType", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "LPR");
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "pc2");
    HANDLE port = nullptr;
    CString name = "office laser";
    EXPECT_TRUE(host.Monitor().pfnOpenPort(name.data(), &port));
    host.Monitor().pfnClosePort(port);
}

// Every page draws the wizard picture in its frame: the bitmap centred, the rest of the frame in the
// colour of the bitmap's top-left pixel, a black one-pixel border.
TEST_F(AddPortWizard, EveryPageDrawsTheWizardPicture) {
    const auto drawn = [](ModalWindow& w) {
        HWND picture = w.Item(1001);
        EXPECT_NE(picture, nullptr);
        if (!picture)
            return std::vector<COLORREF>();
        constexpr int kWidth = 130, kHeight = 240;
        HDC memory = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateBitmap(kWidth, kHeight, 1, 32, nullptr);
        HGDIOBJ old = SelectObject(memory, target);
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = 1001;
        item.hwndItem = picture;
        item.hDC = memory;
        item.rcItem = RECT{0, 0, kWidth, kHeight};
        ::SendMessage(GetParent(picture), WM_DRAWITEM, 1001, reinterpret_cast<LPARAM>(&item));
        CDC* dc = CDC::FromHandle(memory);
        // Corner (border), just inside it (filled), the middle (the picture's own pixels).
        std::vector<COLORREF> pixels = {dc->GetPixel(0, 0), dc->GetPixel(kWidth - 1, kHeight - 1),
                                        dc->GetPixel(2, 2), dc->GetPixel(kWidth - 3, kHeight - 3),
                                        dc->GetPixel(kWidth / 2, kHeight / 2 - 40)};
        SelectObject(memory, old);
        DeleteObject(target);
        DeleteDC(memory);
        return pixels;
    };
    std::vector<std::vector<COLORREF>> pages;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        pages.push_back(drawn(w));
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "picture");
        pages.push_back(drawn(w));
        w.Press(ID_WIZNEXT);
        pages.push_back(drawn(w));
        w.SetText(kHostCombo, "pc2");
        w.Press(ID_WIZNEXT);
        pages.push_back(drawn(w));
        qrt::ui::SaveWindowImage(w.Handle(), qrt::test::TestHome() + "/add-port-wizard-picture.png");
        w.Press(IDCANCEL);
    });
    CString server, monitor = kMonitor;
    EXPECT_FALSE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    ASSERT_EQ(pages.size(), 4u);
    for (const auto& pixels : pages) {
        ASSERT_EQ(pixels.size(), 5u);
        EXPECT_EQ(pixels[0], RGB(0, 0, 0));
        EXPECT_EQ(pixels[1], RGB(0, 0, 0));
        EXPECT_EQ(pixels[2], RGB(16, 64, 128)); // the bitmap's ground fills the frame
        EXPECT_EQ(pixels[3], RGB(16, 64, 128));
        EXPECT_NE(pixels[4], RGB(16, 64, 128)); // the picture itself
    }
}

// Settings no job could carry are refused with the reason on their own step (the host at Next, the queue
// and user at Finish), the wizard kept open; a user name beyond ASCII is taken as typed.
TEST_F(AddPortWizard, SettingsNoJobCouldCarryAreRefusedOnTheirStep) {
    std::vector<CString> warnings(3);
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "hall");
        w.Press(ID_WIZNEXT);
        w.SetText(kHostCombo, "print server");
        qrt::ui::ExpectMessageBox(IDOK, &warnings[0]);
        w.Press(ID_WIZNEXT);
        EXPECT_EQ(w.ActivePage(), 2) << "the host is refused on its own step";
        w.SetText(kHostCombo, "pc2");
        w.Press(ID_WIZNEXT);
        ASSERT_EQ(w.ActivePage(), 5);
        w.SetText(kUserEdit, "ü€中");
        w.SetText(kQueueEdit, "hall queue");
        qrt::ui::ExpectMessageBox(IDOK, &warnings[1]);
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(kQueueEdit, "hallq");
        w.SetText(kUserEdit, "J Doe");
        qrt::ui::ExpectMessageBox(IDOK, &warnings[2]);
        w.Press(ID_WIZFINISH);
        EXPECT_TRUE(w.IsOpen());
        w.SetText(kUserEdit, "ü€中");
        w.Press(ID_WIZFINISH);
    });
    CString server, monitor = kMonitor;
    EXPECT_TRUE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(warnings[0], HostNameRefusal("print server"));
    EXPECT_EQ(warnings[1].substr(0, 26), "A print queue name may not");
    EXPECT_EQ(warnings[2].substr(0, 19), "A user name may not");
    const CString key = MonitorRegistryPath(kMonitor) + "\\hall";
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "User", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "ü€中");
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ + REG_CSTRING, &value, 0, 0);
    EXPECT_EQ(value, "hallq");
}

// The fields count characters, the port is read back by bytes (a name of at most 100, a host or queue of
// at most 99): each text is refused on its step with its length in bytes, and what is kept at the limit
// reads back whole. A field cuts nothing typed or pasted: a longer text is refused with its own length. A
// name of 100 bytes is taken; the queue proposed from it is one a port keeps (its whole letters within 99
// bytes), so that Finish takes it.
TEST_F(AddPortWizard, TextsThatCouldNotBeReadBackAreRefusedByTheirBytes) {
    const auto repeated = [](const char* text, int times) {
        CString result;
        for (int i = 0; i < times; ++i)
            result += text;
        return result;
    };
    const CString name = repeated("ü", 50), hostName = CString(63, 'h') + "." + CString(35, 'h'),
                  queue = repeated("中", 33), user = repeated("ü", 15) + "x";
    struct Step {
        int page, field;
        CString text;
        int button; // 0: only typed
        const char* refusal;
    };
    const Step steps[] = {
        {1, kNameEdit, "a" + repeated("中", 40), ID_WIZNEXT,
         "The port name is 121 bytes long; a port name may have at most 100 bytes (a letter beyond ASCII "
         "takes two to four)."},
        {1, kNameEdit, CString(150, 'n'), ID_WIZNEXT,
         "The port name is 150 bytes long; a port name may have at most 100 bytes."},
        {1, kNameEdit, "lab\\one", ID_WIZNEXT, "A port name may not hold a backslash (\\)."},
        {1, kNameEdit, name, ID_WIZNEXT, nullptr},
        {2, kHostCombo, CString(100, 'h'), ID_WIZNEXT,
         "The host name is 100 bytes long; a host name may have at most 99 bytes."},
        {2, kHostCombo, CString(150, 'h'), ID_WIZNEXT,
         "The host name is 150 bytes long; a host name may have at most 99 bytes."},
        {2, kHostCombo, hostName, ID_WIZNEXT, nullptr},
        {5, kQueueEdit, name, ID_WIZFINISH,
         "The print queue name is 100 bytes long; a print queue name may have at most 99 bytes (a letter "
         "beyond ASCII takes two to four)."},
        {5, kQueueEdit, repeated("中", 40), ID_WIZFINISH,
         "The print queue name is 120 bytes long; a print queue name may have at most 99 bytes (a letter "
         "beyond ASCII takes two to four)."},
        {5, kQueueEdit, queue, 0, nullptr},
        {5, kUserEdit, repeated("ü", 16), ID_WIZFINISH,
         "A user name may not hold blanks or control characters, and must be shorter than 32 bytes (a "
         "letter beyond ASCII takes two to four)"},
        {5, kUserEdit, user, ID_WIZFINISH, nullptr},
    };
    CString defaultQueue;
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        w.Press(ID_WIZNEXT);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.text);
            ASSERT_EQ(w.ActivePage(), step.page);
            if (step.page == 5 && defaultQueue.empty())
                defaultQueue = w.GetText(kQueueEdit);
            w.SetText(step.field, step.text);
            if (!step.button)
                continue;
            CString warning;
            if (step.refusal)
                qrt::ui::ExpectMessageBox(IDOK, &warning);
            w.Press(step.button);
            if (step.refusal) {
                EXPECT_EQ(warning, step.refusal);
                EXPECT_TRUE(w.IsOpen());
                EXPECT_EQ(w.ActivePage(), step.page);
            }
        }
    });
    CString server, monitor = kMonitor;
    EXPECT_TRUE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(defaultQueue, repeated("ü", 49));

    // Read back by a monitor loaded afresh, as the backend's and the sheet's.
    host.Unload();
    ASSERT_TRUE(host.Load("QRTPMON.DLL", kMonitor));
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [&](ModalWindow& w) {
        EXPECT_EQ(w.GetText(1702), hostName);
        w.SelectPage(1);
        EXPECT_EQ(w.GetText(1904), queue);
        EXPECT_EQ(w.GetText(1902), user);
        w.Press(IDCANCEL);
    });
    CString port = name;
    EXPECT_FALSE(host.Monitor().pfnConfigurePort(nullptr, nullptr, port.data()));
    HANDLE handle = nullptr;
    EXPECT_TRUE(host.Monitor().pfnOpenPort(port.data(), &handle));
    host.Monitor().pfnClosePort(handle);
}

TEST_F(AddPortWizard, CancelledWizardAddsNothing) {
    auto ports = [this] {
        DWORD needed = 0, returned = 0;
        host.Monitor().pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &returned);
        std::vector<BYTE> buffer(needed);
        host.Monitor().pfnEnumPorts(nullptr, 1, buffer.data(), needed, &needed, &returned);
        return returned;
    };
    const DWORD before = ports();
    qrt::ui::ExpectModal(ModalMatch::Sheet(), [](ModalWindow& w) {
        w.Press(ID_WIZNEXT);
        w.SetText(kNameEdit, "draft");
        w.Press(ID_WIZNEXT);
        w.Press(IDCANCEL);
    });
    CString server, monitor = kMonitor;
    EXPECT_FALSE(host.Monitor().pfnAddPort(server.data(), nullptr, monitor.data()));
    EXPECT_EQ(ports(), before);
}

} // namespace
