// The modem plug-in against the test modem on a pseudo-terminal, with its dialogs answered through the
// automation hook: a dial through to a shell and the hang-up, each failure of the call with its own
// message, a dial paused at a modifier the modem cannot obey, the Dialing Details dialog, the protocol
// data's layouts and services, and the dial texts the Telephony layer refuses.
#include "connections/modem/ModemPlugin.h"
#include "connections/modem/ModemResources.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestModem.h"
#include "connections/settings/CConnectInfo.h"
#include "platform/Comms.h"
#include "platform/Registry.h"
#include "platform/Synchronization.h"
#include "platform/Telephony.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommConfigDialog.h"
#include "platform/ui/Icons.h"
#include "platform/ui/TelephonyDialogs.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"
#include "utils/ErrorValue.h"

using qrt::ui::ModalWindow;

namespace {

// Key under which RegisterModem writes the one test modem and RemoveModems deletes every subkey;
// the dial dialogs in these tests then show the modem registered there as "Test Modem".
constexpr const char kModemsKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Telephony\\Modems";

// Writes the modem as subkey 0000 with Name "Test Modem", the given Port and DevCapFlags. A second
// call writes the same subkey again, so only one modem is ever registered at a time. String sizes
// include the terminating null (size() + 1). The ASSERT inside this void helper returns only from
// the helper, so a test goes on after a failed create.
void RegisterModem(const std::string& port, DWORD devCapFlags) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, (CString(kModemsKey) + "\\0000").c_str(), 0, nullptr, 0,
                             KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const CString name = "Test Modem";
    RegSetValueEx(key, "Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                  static_cast<DWORD>(name.size() + 1));
    RegSetValueEx(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>(port.c_str()),
                  static_cast<DWORD>(port.size() + 1));
    RegSetValueEx(key, "DevCapFlags", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&devCapFlags), 4);
    RegCloseKey(key);
}

// Builds a zeroed buffer of MODEM_DATA_LENGTH bytes laid out as str_modem_data, with the current
// version, country 1, and the given phone and device. Every other field stays zero, among them
// areaCode, useCountryAndArea and configurationOffset. strcpy needs phone and device to fit their
// arrays.
std::vector<BYTE> ModemData(const char* phone, const char* device = "Test Modem") {
    std::vector<BYTE> bytes(MODEM_DATA_LENGTH, 0);
    auto* data = reinterpret_cast<str_modem_data*>(bytes.data());
    data->head = {PROTOCOL_DATA_MODEM, MODEM_DATA_LENGTH};
    data->version = MODEM_DATA_VERSION;
    data->countryId = 1;
    std::strcpy(data->phoneNumber, phone);
    std::strcpy(data->deviceName, device);
    return bytes;
}

// The progress dialog dials by itself and closes; the script keeps its loop going until then.
void WaitUntilClosed(ModalWindow& w) {
    // Each pass delivers pending UI events and then waits at most 10 ms on the Telephony activity
    // event, so dialog messages and line events are both handled. Deadline(30000) bounds a dial
    // that never ends, and the script then returns with the window still open.
    for (const auto deadline = qrt::test::Deadline(30000);
         w.IsOpen() && std::chrono::steady_clock::now() < deadline;) {
        qrt::ui::ProcessPendingEvents();
        WaitForSingleObject(qrt::TelephonyActivityEvent(), 10);
    }
}

// SetUp clears the automation scripts and the registered modems, then loads the plug-in's function
// table. TearDown closes a transport still recorded in m_id, unloads the plug-in, reports
// automation failures and scripts that never ran, and clears the modems again.
class ModemPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        RemoveModems();
        // InitTransport fills m_table with the plug-in's entry points, and 1 is the success result
        // checked here. ProtocolDataOfTheOldLayoutIsRefusedUntilUpdated later checks that two of
        // the entries stay null.
        ASSERT_EQ(InitTransport(&m_table, 0), 1);
    }
    void TearDown() override {
        if (m_id >= 0)
            CloseTransport(m_id);
        DeInitTransport();
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        // A dialog or message box that was scripted but never appeared fails the test, so each
        // test scripts only the windows its calls actually show.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        qrt::ui::ResetAutomation();
        // Events left queued after the reset are delivered here, before the registry is cleared
        // and before the next test's SetUp.
        qrt::ui::ProcessPendingEvents();
        RemoveModems();
    }
    // Each test has the modems it registers itself, none that another test left in the registry.
    static void RemoveModems() {
        for (const CString& name : RegSubKeyNames(HKEY_LOCAL_MACHINE, kModemsKey))
            RegDeleteKey(HKEY_LOCAL_MACHINE, (CString(kModemsKey) + "\\" + name).c_str());
    }
    // Wraps the data in connection settings under the protocol name "modem" and calls the
    // plug-in's OpenTransport directly, unlike the tests that go through ZnlOpenConnection. The id
    // is kept in m_id for TearDown, and -1 means the open failed.
    int Open(const std::vector<BYTE>& data) {
        CConnectInfo settings;
        settings.SetProtocolName("modem");
        settings.SetProtocolData(reinterpret_cast<const str_protocol_data*>(data.data()));
        str_open_transport request{settings.GetConnectionInfo(), "vt100", "", 1};
        m_id = OpenTransport(&request);
        return m_id;
    }
    // Scripts the Dial Modem dialog: it checks the caption and the number shown, then presses
    // Dial. The number appears as the user will dial it; for example, "9W5551234" keeps its W.
    static void ExpectDial(const char* shown) {
        qrt::ui::ExpectDialog(IDD_DIAL_MODEM, [shown](ModalWindow& w) {
            EXPECT_EQ(w.Caption(), "Dial Modem");
            EXPECT_EQ(w.GetText(IDC_MODEM_DIAL_NUMBER), shown);
            EXPECT_TRUE(w.Press(IDC_MODEM_DIAL));
        });
    }
    // Screenshot path in the test binary directory; for example, Image("dial.png") gives
    // BinaryDir() + "/modem-dial.png".
    static CString Image(const char* name) { return qrt::test::BinaryDir() + "/modem-" + name; }

    // Filled by InitTransport in SetUp.
    str_transport_functions m_table{};
    // Id of the transport that Open created, or -1 when none is open, in which case TearDown skips
    // CloseTransport.
    int m_id = -1;
};

// Each call's data begins with the modem's connect line, whole, as a terminal wired to the modem shows
// it: the host's first line then starts at the left margin of a line of its own, also after a redial
// that follows a host's prompt (its line feed alone would move the cursor down in the prompt's column).
TEST_F(ModemPlugin, DialsThroughToAShellAndHangsUp) {
    // The test modem answers an unscripted number with "CONNECT 9600" and starts a real shell,
    // which runs the command written below.
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The scripts are queued again for each round, because one open uses up one Dial Modem and
        // one progress script. Screenshots are saved only in round 0.
        qrt::ui::ExpectDialog(IDD_DIAL_MODEM, [round](ModalWindow& w) {
            EXPECT_EQ(w.GetText(IDC_MODEM_DIAL_NUMBER), "5551234");
            EXPECT_EQ(w.GetText(IDC_MODEM_LOCATION), "Default Location");
            if (round == 0) {
                EXPECT_TRUE(w.SaveImage(Image("dial.png")));
            }
            EXPECT_TRUE(w.Press(IDC_MODEM_DIAL));
        });
        qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, [round](ModalWindow& w) {
            if (round == 0) {
                EXPECT_TRUE(w.SaveImage(Image("progress.png")));
            }
            // The progress dialog closes by itself once the modem's CONNECT reply arrives.
            WaitUntilClosed(w);
        });
        // Through the comms library, as the terminal connects: the protocol "modem" finds this plug-in.
        const std::vector<BYTE> data = ModemData("5551234");
        CConnectInfo settings;
        settings.SetProtocolName("modem");
        settings.SetProtocolData(reinterpret_cast<const str_protocol_data*>(data.data()));
        DWORD handle = 0;
        int hostSupport = 0;
        // On failure, the error value is printed in hex.
        ASSERT_TRUE(ZnlOpenConnection(settings.GetConnectionInfo(), "vt100", "", 1, &handle, &hostSupport, 0))
            << std::hex << qrtGetErrorValue(0);
        // One TestModem serves both rounds, so its list of dials grows: one entry after round 0
        // and two after round 1.
        EXPECT_EQ(modem.Dials().size(), static_cast<std::size_t>(round + 1));

        // The command contains "$((6*7))" and not "42", so "modem-42> " can only come from the
        // shell's output. The shell reads from a pipe, so it prints no prompt of its own, and the
        // raw terminal echoes nothing back.
        const std::string command = "printf 'modem-%d> ' $((6*7))\n";
        DWORD count = 0;
        ASSERT_TRUE(ZnlWriteConnection(handle, command.data(), static_cast<DWORD>(command.size()), &count));
        std::string seen;
        // Reads until the prompt arrives or 20000 ms pass. A failed read stops the test through
        // the ASSERT.
        for (const auto deadline = qrt::test::Deadline(20000);
             seen.find("modem-42> ") == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
            char buffer[256];
            ASSERT_TRUE(ZnlReadConnection(handle, buffer, sizeof buffer, &count));
            seen.append(buffer, count);
        }
        // The modem's reply is framed as "\r\n" + text + "\r\n", followed directly by the shell's
        // output.
        EXPECT_EQ(seen, "\r\nCONNECT 9600\r\nmodem-42> ");
        DWORD bits = 0;
        // Only checks that the call succeeds on a modem connection; the bit count is not examined.
        EXPECT_TRUE(ZnlNumberOfDataBits(handle, &bits));

        EXPECT_TRUE(ZnlCloseConnection(handle));
        // The test modem counts a hang-up only when every handle of the port closes while a call
        // is connected.
        EXPECT_TRUE(modem.WaitForHangUp()) << "closing the connection hangs the line up";
    }
}

// The host hanging up leaves the modem in command mode with "NO CARRIER": the line reports the call
// disconnected, the user is told, and the reading side (the terminal's reader thread) sees the end.
TEST_F(ModemPlugin, TheFarSideHangingUpEndsTheConnection) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    ExpectDial("5551234");
    qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, [](ModalWindow& w) { WaitUntilClosed(w); });
    const std::vector<BYTE> data = ModemData("5551234");
    CConnectInfo settings;
    settings.SetProtocolName("modem");
    settings.SetProtocolData(reinterpret_cast<const str_protocol_data*>(data.data()));
    DWORD handle = 0;
    int hostSupport = 0;
    ASSERT_TRUE(ZnlOpenConnection(settings.GetConnectionInfo(), "vt100", "", 1, &handle, &hostSupport, 0))
        << std::hex << qrtGetErrorValue(0);

    // seen is shared with the reader thread, so every access goes through guard.
    std::mutex guard;
    std::string seen; // guarded by guard
    std::atomic<bool> ended{false};
    // Stands in for the terminal's reader thread: it reads until ZnlReadConnection fails, then
    // sets ended.
    std::thread reader([&] {
        char buffer[256];
        DWORD count = 0;
        while (ZnlReadConnection(handle, buffer, sizeof buffer, &count)) {
            std::lock_guard lock(guard);
            seen.append(buffer, count);
        }
        ended = true;
    });
    auto seenText = [&] {
        std::lock_guard lock(guard);
        return seen;
    };
    // The same loop as WaitUntilClosed but with a predicate and 10000 ms. It returns a final check
    // of the predicate, so a timeout yields false.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        for (const auto deadline = qrt::test::Deadline(10000);
             !done() && std::chrono::steady_clock::now() < deadline;) {
            qrt::ui::ProcessPendingEvents();
            WaitForSingleObject(qrt::TelephonyActivityEvent(), 10);
        }
        return done();
    };
    const std::string command = "echo modem-$((6*7))\n";
    DWORD count = 0;
    ASSERT_TRUE(ZnlWriteConnection(handle, command.data(), static_cast<DWORD>(command.size()), &count));
    EXPECT_TRUE(pumpUntil([&] { return seenText().find("modem-42") != std::string::npos; })) << seenText();
    // The host's own output of the words, inside a line, is data.
    const std::string inLine = "echo 'x NO CARRIER'; echo still-$((1+1))\n";
    ASSERT_TRUE(ZnlWriteConnection(handle, inLine.data(), static_cast<DWORD>(inLine.size()), &count));
    EXPECT_TRUE(pumpUntil([&] { return seenText().find("still-2") != std::string::npos; })) << seenText();
    EXPECT_FALSE(ended);

    CString shown;
    // The disconnect notice is answered with OK, and its text is captured into shown.
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    // Writes 'h' to the test modem's stop pipe. Run then kills the shell and replies "NO CARRIER"
    // on the line.
    modem.HangUpRemote();
    EXPECT_TRUE(pumpUntil([&] { return ended.load(); })) << "the read fails once the line is gone";
    // If the read never failed, closing the handle ends the blocked read, so reader.join() does
    // not hang; the failure is already recorded above.
    if (!ended)
        ZnlCloseConnection(handle); // lets the reader go
    reader.join();
    // A client that reads only what has arrived counts first: the count says the connection is lost.
    DWORD waiting = 0;
    // The error value is cleared first, so the check below sees what ZnlGetRXCount set rather than
    // a leftover.
    qrtSetErrorValue(0, 0);
    EXPECT_FALSE(ZnlGetRXCount(handle, 0, &waiting));
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_LOST);
    EXPECT_EQ(shown, "Disconnected, remote party closed connection.");
    EXPECT_NE(seenText().find("NO CARRIER"), std::string::npos);
    // The handle stays valid after the line is lost and still has to be closed.
    EXPECT_TRUE(ZnlCloseConnection(handle));
}

TEST_F(ModemPlugin, EachFailedCallIsReportedWithItsOwnMessage) {
    struct Case {
        const char* outcome;
        const char* message;
    };
    const Case cases[] = {
        {"BUSY", "Modem connection failed.\nDialed telephone line is Busy."},
        {"NO ANSWER", "Modem connection failed\nThe remote machine is not responding to the modem."},
        {"NO CARRIER", "Disconnected, unavailable."},
        {"NO DIALTONE", "Disconnected, no dial tone."},
    };
    // Each case gets a fresh TestModem on a new port, and RegisterModem overwrites subkey 0000
    // with that port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.outcome);
        TestModem modem;
        RegisterModem(modem.Port(), 0x1C0);
        // Only the whole number "5550000" gets the scripted reply instead of "CONNECT 9600".
        modem.Script("5550000", c.outcome);
        CString shown;
        ExpectDial("5550000");
        qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, WaitUntilClosed);
        // One box: the reason. No second box claims a missing dial tone.
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        // Every outcome ends the open with -1 and TRANSPORT_ERROR_CANCELLED; only the message
        // differs.
        EXPECT_EQ(Open(ModemData("5550000")), -1);
        EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_CANCELLED);
        EXPECT_EQ(shown, c.message);
        m_id = -1;
        // TearDown runs only once, after the loop, so each case checks its own scripts here.
        // ResetAutomation then clears them before the next case.
        EXPECT_EQ(qrt::ui::PendingScripts(), 0u);
        for (const CString& failure : qrt::ui::AutomationFailures())
            ADD_FAILURE() << failure;
        qrt::ui::ResetAutomation();
    }
}

TEST_F(ModemPlugin, ADialPausesAtAModifierTheModemCannotObey) {
    TestModem modem;
    RegisterModem(modem.Port(), 0); // the modem waits for no second dial tone itself
    CString paused;
    ExpectDial("9W5551234");
    bool icon = false;
    qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, [&](ModalWindow& w) {
        // A nonzero STM_GETICON result means the icon control holds an icon.
        icon = w.SendToItem(IDC_MODEM_ICON, STM_GETICON) != 0;
        WaitUntilClosed(w);
    });
    // The "Dialing Paused" box appears between the two parts of the dial, and pressing OK lets the
    // rest be dialled.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box("Dialing Paused"), [&](ModalWindow& box) {
        paused = box.Text();
        box.Press(IDOK);
    });
    ASSERT_GE(Open(ModemData("9W5551234")), 0) << std::hex << qrtGetErrorValue(0);
    EXPECT_EQ(paused, "Wait for the second dial tone.");
    EXPECT_TRUE(icon) << "the progress dialog shows the device's icon";
    // "9W5551234" reaches the modem as two dials. First comes "9;", which TestModem answers with
    // OK and keeps as a piece. Then "5551234" completes "95551234", which is unscripted and so
    // connects.
    EXPECT_EQ(modem.Dials(), (std::vector<std::string>{"9;", "5551234"}));
}

TEST_F(ModemPlugin, DialPropertiesChangeHowTheNumberIsDialledAndCancelDialsNothing) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    qrt::ui::ExpectDialog(IDD_DIAL_MODEM, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_MODEM_DIAL_NUMBER), "5551234");
        // Press returns after the Dialing Properties dialog, scripted below, has closed. The
        // number then shows the new outside-line prefix in front of it.
        EXPECT_TRUE(w.Press(IDC_MODEM_DIAL_PROPERTIES));
        EXPECT_EQ(w.GetText(IDC_MODEM_DIAL_NUMBER), "9,5551234");
        // Cancelling the Dial Modem dialog ends the open before anything is sent to the modem.
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    qrt::ui::ExpectDialog(IDD_DIALING_PROPERTIES, [](ModalWindow& w) {
        EXPECT_EQ(w.GetText(IDC_DIALING_NUMBER), "5551234");
        EXPECT_TRUE(w.SetText(IDC_DIALING_OUTSIDE, "9,"));
        EXPECT_TRUE(w.SaveImage(Image("dialing-properties.png")));
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(Open(ModemData("5551234")), -1);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_CANCELLED);
    EXPECT_TRUE(modem.Dials().empty());
    m_id = -1;
    // The location keeps its outside line for later dials; put it back for the other tests.
    LINETRANSLATECAPS caps;
    // The outside-line prefix entered in the dialog was saved to the single Telephony location.
    ASSERT_EQ(lineGetTranslateCaps(0, TAPI_VERSION_1_4, &caps), 0);
    ASSERT_EQ(caps.locations.size(), 1u);
    EXPECT_EQ(caps.locations[0].outsideAccess, "9,");
    // Saving an empty prefix lets later dials of "5551234" go out unchanged, as the other tests
    // expect.
    caps.locations[0].outsideAccess.clear();
    qrt::SaveTelephonyLocation(caps.locations[0]);
}

// A modem whose port is no serial device (a folder here) is said so before a number is asked for; the
// dial used to end with no progress and no word.
TEST_F(ModemPlugin, APortThatIsNoSerialDeviceIsSaidSo) {
    // A directory registered as the modem's port; no dial dialog is scripted, because the open
    // fails before one is shown.
    const std::string folder = qrt::test::TestHome();
    RegisterModem(folder, 0x1C0);
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_EQ(Open(ModemData("5551234")), -1);
    // rfind with position 0 checks that the text starts with the expected words; the rest of the
    // message is not compared.
    EXPECT_EQ(shown.rfind(folder + " is not a serial port of this system", 0), 0u) << shown;
    m_id = -1;
}

// A port another program holds: the line's refusal reaches the user (the call's end right after it
// used to sweep the reply away, and the dial ended without a word).
TEST_F(ModemPlugin, APortHeldElsewhereIsReported) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    // Opens the port with share mode 0 and keeps it open across the plug-in's attempt to open it.
    const HANDLE held = CreateFile(("\\\\.\\" + modem.Port()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    ExpectDial("5551234");
    qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, WaitUntilClosed);
    CString shown;
    // The box is answered with Cancel, and its text is captured into shown.
    qrt::ui::ExpectMessageBox(IDCANCEL, &shown);
    EXPECT_EQ(Open(ModemData("5551234")), -1);
    EXPECT_EQ(shown.rfind("A Telephony resource is temporarily unavailable.", 0), 0u) << shown;
    // The port could not be opened, so no dial command reached the modem.
    EXPECT_TRUE(modem.Dials().empty());
    m_id = -1;
    CloseHandle(held);
}

TEST_F(ModemPlugin, CancelInTheProgressDialogEndsTheOpen) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    ExpectDial("5551234");
    qrt::ui::ExpectDialog(IDD_DIAL_PROGRESS, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Connection in progress");
        // Cancel is pressed at once, before the dial completes.
        EXPECT_TRUE(w.Press(IDC_MODEM_CANCEL));
    });
    EXPECT_EQ(Open(ModemData("5551234")), -1);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_CANCELLED);
    m_id = -1;
}

TEST_F(ModemPlugin, ConfigureEditsTheModemsPortSettings) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    // Configure opens the port-settings dialog scripted next. Cancel then closes Dialing Details,
    // so ConfigureProtocol returns 0.
    qrt::ui::ExpectDialog(IDD_DIALING_DETAILS, [](ModalWindow& w) {
        EXPECT_TRUE(w.Press(IDC_MODEM_CONFIGURE));
        EXPECT_TRUE(w.Press(IDCANCEL));
    });
    qrt::ui::ExpectDialog(IDD_COMM_CONFIG, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Test Modem Properties");
        EXPECT_TRUE(w.SelectText(IDC_COMM_SPEED, "57600"));
        EXPECT_TRUE(w.Press(IDOK));
    });
    str_protocol_data* result = nullptr;
    EXPECT_EQ(ConfigureProtocol(nullptr, nullptr, &result), 0);
    std::vector<BYTE> config;
    // The speed chosen in the port-settings dialog is kept in the line's device configuration,
    // even though Dialing Details was cancelled.
    ASSERT_EQ(lineGetDevConfig(0, &config, "comm/datamodem"), 0);
    COMMCONFIG record{};
    // The first sizeof(COMMCONFIG) bytes of the configuration are read as the record whose DCB
    // holds the speed.
    std::memcpy(&record, config.data(), sizeof record);
    EXPECT_EQ(record.dcb.BaudRate, 57600u);
}

TEST_F(ModemPlugin, ProtocolDataOfTheOldLayoutIsRefusedUntilUpdated) {
    // Builds the version-1 layout, MODEM_DATA_V1_LENGTH bytes long, with country 44.
    std::vector<BYTE> old(MODEM_DATA_V1_LENGTH, 0);
    auto* v1 = reinterpret_cast<str_modem_data_v1*>(old.data());
    v1->head = {PROTOCOL_DATA_MODEM, MODEM_DATA_V1_LENGTH};
    v1->countryId = 44;
    std::strcpy(v1->phoneNumber, "0123");
    std::strcpy(v1->deviceName, "Test Modem");
    CString shown;
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    // An open with the old layout fails with TRANSPORT_ERROR_BAD_PROTOCOL_DATA and shows a message
    // box.
    EXPECT_EQ(Open(old), -1);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_BAD_PROTOCOL_DATA);
    EXPECT_EQ(shown, "Modem connection details cannot be found");
    m_id = -1;

    str_protocol_data* fresh = nullptr;
    // UpdateProtocolData returns a new block of MODEM_DATA_MIN_LENGTH bytes that carries over the
    // country, number and device; the block is released with std::free below.
    ASSERT_EQ(UpdateProtocolData(&v1->head, &fresh), 1);
    const auto* current = reinterpret_cast<const str_modem_data*>(fresh);
    EXPECT_EQ(fresh->length, MODEM_DATA_MIN_LENGTH);
    EXPECT_EQ(current->countryId, 44u);
    EXPECT_STREQ(current->phoneNumber, "0123");
    EXPECT_STREQ(current->deviceName, "Test Modem");
    EXPECT_EQ(UpdateProtocolData(fresh, &fresh), 0) << "only the old layout is converted";
    std::free(fresh);

    std::vector<BYTE> data = ModemData("555");
    auto* modemData = reinterpret_cast<str_protocol_data*>(data.data());
    // useCountryAndArea is set first, so the check after the number is set shows that setting a
    // number clears the flag.
    reinterpret_cast<str_modem_data*>(data.data())->useCountryAndArea = 1;
    char number[] = "0800 123 456";
    EXPECT_EQ(SetProtocolSpecific(MODEM_SPECIFIC_PHONE_NUMBER_SET, modemData, number), 1);
    char back[256] = "";
    EXPECT_EQ(GetProtocolSpecific(MODEM_SPECIFIC_PHONE_NUMBER, modemData, back), 1);
    EXPECT_STREQ(back, "0800 123 456");
    EXPECT_EQ(reinterpret_cast<str_modem_data*>(data.data())->useCountryAndArea, 0u);
    // The plug-in leaves these two entries of the function table null.
    EXPECT_EQ(m_table.RegisterProtocolExtras, nullptr);
    EXPECT_EQ(m_table.TelnetBinaryMode, nullptr);
}

// Without a modem the Telephony layer's message names the modem control panel; here Add Modem stands in
// for it, offered beside the message, and a modem it enters is there at once.
TEST_F(ModemPlugin, WithoutAModemAddModemIsOfferedAndEntersOne) {
    // The modem is created but not registered: it only supplies a real port for Add Modem.
    TestModem modem;
    HWND parent = CreateWindowEx(0, "Static", "Session", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0,
                                 nullptr, nullptr);
    CString declined;
    // In the first call the offer is declined with No, and ConfigureProtocol returns 0.
    qrt::ui::ExpectMessageBox(IDNO, &declined);
    str_protocol_data* result = nullptr;
    EXPECT_EQ(ConfigureProtocol(parent, nullptr, &result), 0);
    EXPECT_EQ(
        declined.rfind("There are no devices configured for Telephony use.\nUse the Modem Control Panel "
                       "to add a modem.\n\n",
                       0),
        0u)
        << declined;
    // The offer follows the Telephony layer's message in the same box.
    EXPECT_NE(declined.find("Add a modem now?"), CString::npos) << declined;

    // In the second call the offer is accepted, and Add Modem opens.
    qrt::ui::ExpectMessageBox(IDYES);
    qrt::ui::ExpectDialog(IDD_ADD_MODEM, [&](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Add Modem");
        EXPECT_EQ(w.GetText(IDC_ADD_MODEM_INIT), "ATE0V1");
        EXPECT_TRUE(w.SaveImage(Image("add-modem.png")));
        // With an empty name, OK shows a box, answered with OK, and the dialog stays open.
        EXPECT_TRUE(w.SetText(IDC_ADD_MODEM_NAME, ""));
        qrt::ui::ExpectMessageBox(IDOK);
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "a modem needs a name";
        EXPECT_TRUE(w.SetText(IDC_ADD_MODEM_NAME, "Desk Modem"));
        // A folder is no port: said so, and the dialog stays.
        EXPECT_TRUE(w.SetText(IDC_ADD_MODEM_PORT, qrt::test::TestHome()));
        CString refused;
        qrt::ui::ExpectMessageBox(IDOK, &refused);
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "a folder was taken as the modem's port";
        EXPECT_NE(refused.find("is not a serial port of this system"), CString::npos) << refused;
        EXPECT_TRUE(w.SetText(IDC_ADD_MODEM_PORT, modem.Port()));
        // Once Add Modem accepts, Dialing Details opens with the new modem already chosen.
        // Cancelling it leaves result null and makes ConfigureProtocol return 0.
        qrt::ui::ExpectDialog(IDD_DIALING_DETAILS, [](ModalWindow& details) {
            EXPECT_EQ(details.GetText(IDC_MODEM_DEVICE), "Desk Modem");
            EXPECT_TRUE(details.Press(IDCANCEL));
        });
        EXPECT_TRUE(w.Press(IDOK));
    });
    EXPECT_EQ(ConfigureProtocol(parent, nullptr, &result), 0);
    EXPECT_EQ(result, nullptr);
    DestroyWindow(parent);
}

TEST_F(ModemPlugin, DialingDetailsBuildsTheProtocolData) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    HWND parent = CreateWindowEx(0, "Static", "Session", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, 0,
                                 nullptr, nullptr);
    CString missing;
    qrt::ui::ExpectDialog(IDD_DIALING_DETAILS, [](ModalWindow& w) {
        EXPECT_EQ(w.Caption(), "Dialing Details");
        EXPECT_EQ(w.GetText(IDC_MODEM_DEVICE), "Test Modem");
        EXPECT_NE(w.SendToItem(IDC_MODEM_ICON, STM_GETICON), 0) << "the device's icon";
        EXPECT_TRUE(w.IsEnabled(IDC_MODEM_PHONE));
        // OK with no phone number shows the box scripted after this dialog, since all scripts are
        // queued before ConfigureProtocol runs. The dialog stays open.
        EXPECT_TRUE(w.Press(IDOK));
        EXPECT_TRUE(w.IsOpen()) << "a phone number is needed";
        EXPECT_TRUE(w.SelectText(IDC_MODEM_COUNTRY, "United Kingdom, (44)"));
        EXPECT_TRUE(w.SetText(IDC_MODEM_AREA_CODE, "20"));
        EXPECT_TRUE(w.SetText(IDC_MODEM_PHONE, "7946 0000"));
        EXPECT_TRUE(w.SetCheck(IDC_MODEM_USE_COUNTRY, BST_CHECKED));
        EXPECT_TRUE(w.SaveImage(Image("dialing-details.png")));
        EXPECT_TRUE(w.Press(IDOK));
    });
    qrt::ui::ExpectMessageBox(IDOK, &missing);
    str_protocol_data* result = nullptr;
    // On success, ConfigureProtocol returns 1 and allocates result, which is released with
    // std::free below.
    ASSERT_EQ(ConfigureProtocol(parent, nullptr, &result), 1);
    EXPECT_EQ(missing, "Please specifiy the phone number to dial.");
    const auto* data = reinterpret_cast<const str_modem_data*>(result);
    EXPECT_EQ(data->head.kind, PROTOCOL_DATA_MODEM);
    EXPECT_EQ(data->version, MODEM_DATA_VERSION);
    EXPECT_EQ(data->countryId, 44u);
    EXPECT_STREQ(data->areaCode, "20");
    EXPECT_STREQ(data->phoneNumber, "7946 0000");
    EXPECT_EQ(data->useCountryAndArea, 1u);
    EXPECT_STREQ(data->deviceName, "Test Modem");
    // The port settings are stored after the fixed fields at MODEM_CONFIG_OFFSET, so the block is
    // longer than MODEM_DATA_LENGTH.
    EXPECT_EQ(data->configurationOffset, MODEM_CONFIG_OFFSET) << "the modem's settings travel with the data";
    EXPECT_GT(result->length, MODEM_DATA_LENGTH);
    DWORD changed = 0;
    // The changed flag reads 1 for data just built by the dialog.
    EXPECT_EQ(GetProtocolSpecific(MODEM_SPECIFIC_CHANGED, result, &changed), 1);
    EXPECT_EQ(changed, 1u);
    std::free(result);
    DestroyWindow(parent);
}

// Calls the Telephony layer directly, without the fixture or the plug-in, after registering a test
// modem.
TEST(Telephony, NumbersTranslateForTheLocationAndDialTextsAreChecked) {
    TestModem modem;
    RegisterModem(modem.Port(), 0x1C0);
    struct Case {
        const char* canonical;
        DWORD options;
        const char* dialable; // nullptr: refused
    };
    // At the default location (country 1), "+1 (212) 5551234" loses its formatting, giving
    // "12125551234". "+44 (20) 79460000" gets "011" in front of 44, 20 and the number, and
    // FORCELOCAL keeps only "79460000". A carriage return, a ';' and a 65-digit number are each
    // refused.
    const Case cases[] = {
        {"5551234", 0, "5551234"},
        {"+1 (212) 5551234", 0, "12125551234"},
        {"+44 (20) 79460000", 0,
         "0114420"
         "79460000"},
        {"+44 (20) 79460000", LINETRANSLATEOPTION_FORCELOCAL, "79460000"},
        {"555\rATH", 0, nullptr},
        {"555;ATZ", 0, nullptr},
        {"12345678901234567890123456789012345678901234567890123456789012345", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.canonical);
        LINETRANSLATEOUTPUT output;
        const LONG result = lineTranslateAddress(0, 0, TAPI_VERSION_1_4, c.canonical, 0, c.options, &output);
        if (c.dialable) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(output.dialableString, c.dialable);
        } else {
            EXPECT_EQ(static_cast<DWORD>(result), LINEERR_INVALADDRESS);
        }
    }
    std::vector<LINECOUNTRYENTRY> countries;
    // Country 44 gives a single entry, whose name is the one Dialing Details lists as "United
    // Kingdom, (44)".
    ASSERT_EQ(lineGetCountry(44, TAPI_VERSION_1_4, &countries), 0);
    ASSERT_EQ(countries.size(), 1u);
    EXPECT_EQ(countries[0].countryName, "United Kingdom");
}

} // namespace
