// Connecting: the message of every error code the plug-ins report, the cases that stay silent, and what
// disconnecting leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "connections/settings/CConnectInfo.h"
#include "connections/ssh/SshErrors.h"
#include "engine/CTeData.h"
#include "engine/tests/IThinClientFake.h"
#include "platform/Clock.h"
#include "platform/Transport.h"
#include "platform/ui/Automation.h"
#include "support/RefusedHostNames.h"
#include "support/TestSupport.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/document/tests/DocTestSupport.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

namespace {

class ConnectTest : public ::testing::Test {
protected:
    void SetUp() override {
        qrt::ui::ResetAutomation();
        m_document.SetComms(&m_comms);
        ASSERT_TRUE(m_document.OnNewDocument());
        GiveConnection(m_document);
    }
    void TearDown() override { EXPECT_TRUE(qrt::ui::AutomationFailures().empty()); }

    TestKeyMapFactory m_keyMaps;
    MemoryComms m_comms;
    CZnltermDoc m_document;
};

TEST_F(ConnectTest, ErrorCodesShowTheirMessages) {
    const struct {
        DWORD code;
        const char* text;
    } cases[] = {
        {TRANSPORT_ERROR_TRANSPORT, "A transport error occurred while trying to open the connection."},
        {TRANSPORT_ERROR_REFUSED, "The connection has been refused."},
        {TRANSPORT_ERROR_TIMED_OUT, "The connection timed out."},
        {TRANSPORT_ERROR_HOST_NOT_FOUND, "The specified host could not be found."},
        {TRANSPORT_ERROR_NO_LIBRARY, "The required protocol DLL could not be found."},
        {TRANSPORT_ERROR_NO_EXPORT, "Error initializing the specified protocol."},
        {TRANSPORT_ERROR_NOT_REGISTERED,
         "An error occurred while trying to read information from the registry."},
        {TRANSPORT_ERROR_NO_SLOT, "Exceeded maximum number of allowed transport connections."},
        {TRANSPORT_ERROR_TOO_MANY_CONNECTIONS, "Exceeded maximum number of allowed connections."},
        {TRANSPORT_ERROR_TOO_MANY_PROTOCOLS, "Exceeded maximum number of allowed protocols."},
        {0x20000213, "The maximum number of Host Support connections to the remote host are in use."},
        {0x20000517,
         "Error encountered while communicating with remote server\nBad or corrupt packet received"},
        {0x20000515, "Error encountered while encrypting/decrypting data"},
        {0x20000511, "Password authentication requries a password"},
        {0x20000512, "Remote server did not accept password"},
        {0x20000513, "Remote server failed to create terminal session"},
        {0x20000011, "Error encountered in Host Support Client!\n\nMemory allocation failure."},
        {0x20000519, "Error encountered in Host Support Client!\n\nMemory allocation failure."},
        // The plug-ins' system codes, worded as the system words them.
        {5, "The following error occurred while attempting to access the device specified\n\nAccess is "
            "denied."},
        {32, "The following error occurred while attempting to access the device specified\n\nThe process "
             "cannot access the file because it is being used by another process."},
        {111, "An unexpected error 111 has occurred"},
        {0x2000FFFF, "An unexpected error 536936447 has occurred"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        m_comms.FailOpenWith(static_cast<int>(c.code));
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(m_document.OpenConnection(), 0);
        EXPECT_EQ(shown, c.text);
        EXPECT_FALSE(m_document.IsConnected());
    }
}

// A serial port another session or program holds is said to be in use; a port the user may not open is
// still "access denied".
TEST_F(ConnectTest, ASerialPortHeldElsewhereIsSaidToBeInUse) {
    m_document.GetConnectInfo()->SetProtocolName("RS232");
    DeleteRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", 1);
    const std::pair<DWORD, const char*> cases[] = {
        {ERROR_SHARING_VIOLATION, "The port is in use by another session or program. End that connection, or "
                                  "choose another port (Connection Properties, Configure)."},
        {ERROR_ACCESS_DENIED, "Access is denied."},
    };
    for (const auto& [code, reason] : cases) {
        m_comms.FailOpenWith(static_cast<int>(code));
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(m_document.OpenConnection(), 0);
        EXPECT_EQ(shown, CString("The following error occurred while attempting to access device: COM1\n\n") +
                             reason);
    }
}

TEST_F(ConnectTest, EveryTableCodeHasAText) {
    for (DWORD code :
         {0x20000011u, 0x20000101u, 0x2000010Cu, 0x20000110u, 0x20000116u, 0x2000012Bu, 0x20000206u,
          0x20000211u, 0x20000511u, 0x20000513u, 0x20000519u, 0x2000051Au, 0x20000529u}) {
        SCOPED_TRACE(code);
        const UINT string = qrt::term::ConnectErrorString(code);
        ASSERT_NE(string, 0u);
        EXPECT_FALSE(qrt::term::DocumentText(string).empty());
    }
    EXPECT_EQ(qrt::term::ConnectErrorString(0x2000051A), 1555u);
    EXPECT_EQ(qrt::term::ConnectErrorString(0x20000529), 1570u);
    EXPECT_EQ(qrt::term::ConnectErrorString(0x20000105), 25025u);
    EXPECT_EQ(qrt::term::ConnectErrorString(0x2000010C), 25018u);
}

// The SSH plug-in's failures from the cipher check on are shown with the text of their own code: an
// SSH-2-only server must not be reported as a key-exchange failure.
TEST_F(ConnectTest, SshFailuresShowTheTextOfTheirCode) {
    size_t count = 0;
    const SshErrorEntry* table = SshErrorTable(count);
    int checked = 0;
    for (size_t i = 0; i < count; ++i) {
        const auto code = static_cast<DWORD>(table[i].code);
        if (code < 0x2000051A || code > 0x20000529)
            continue;
        SCOPED_TRACE(code);
        m_comms.FailOpenWith(static_cast<int>(code));
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(m_document.OpenConnection(), 0);
        EXPECT_EQ(shown, table[i].text);
        ++checked;
    }
    EXPECT_EQ(checked, 15);
}

// A host a session file brings (edited by hand, or written before names were judged) is judged at connect
// as a typed one is: refused with its reason, it reaches no look-up. A serial line's label is its own but
// for control characters.
TEST_F(ConnectTest, AHostFromASessionFileIsJudgedBeforeAnyLookUp) {
    const std::string path = qrt::test::TestHome() + "/edited.zzt";
    const auto reopened = [&](const char* protocol, const char* host) {
        {
            CZnltermDoc written;
            EXPECT_TRUE(written.OnNewDocument());
            written.GetConnectInfo()->SetProtocolName(protocol);
            written.GetConnectInfo()->SetHostName(host);
            EXPECT_TRUE(written.OnSaveDocument(path.c_str()));
        }
        auto document = std::make_unique<CZnltermDoc>();
        document->SetComms(&m_comms);
        EXPECT_TRUE(document->OnOpenDocument(path.c_str()));
        EXPECT_STREQ(document->GetConnectInfo()->GetHostName(), host);
        return document;
    };
    for (const auto& [name, reason] : qrt::test::kRefusedHostNames) {
        SCOPED_TRACE(name);
        const auto document = reopened("telnet", name);
        const int opens = m_comms.Opens();
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(document->OpenConnection(), 0);
        EXPECT_NE(shown.find(reason), CString::npos) << shown;
        EXPECT_NE(shown.find("It was not used."), CString::npos) << shown;
        EXPECT_EQ(m_comms.Opens(), opens) << "the name reached the connection";
    }
    {
        const auto label = reopened("RS232", "esc\x1b]0;X\x07");
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        EXPECT_EQ(label->OpenConnection(), 0);
        EXPECT_NE(shown.find("control character"), CString::npos) << shown;
    }
    const auto label = reopened("RS232", "lab bench \xe2\x82\xac");
    EXPECT_EQ(label->OpenConnection(), 1);
    label->CloseConnection(TRUE);
}

TEST_F(ConnectTest, CancelledConnectAndMissingHostStaySilent) {
    m_comms.FailOpenWith(TRANSPORT_ERROR_CANCELLED);
    EXPECT_EQ(m_document.OpenConnection(), 0);
    // Without a person to ask, a session without a host fails at once without any window.
    CZnltermDoc bare;
    bare.SetComms(&m_comms);
    ASSERT_TRUE(bare.OnNewDocument());
    EXPECT_EQ(bare.OpenConnection(), 0);
    EXPECT_EQ(m_comms.Opens(), 1);
}

// The next connection starts outside what the last host left unfinished: a request cut off, or printing in
// place of the screen. The screen stays as the last host left it.
TEST_F(ConnectTest, ANewConnectionEndsWhatTheLastHostLeft) {
    qrt::test::FakeThinClient printer; // the host's printing goes here, not to a printer
    CTeData* data = m_document.GetTeData();
    data->m_Printer.SetVendrelPrinting(&printer);
    for (const std::string leftover : {"\x1b[0~p/usr/bin/true ", "\x1b[5i"}) {
        ASSERT_EQ(m_document.OpenConnection(), 1);
        m_document.ProcessReceivedData("\x1b[2J\x1b[Hold\r\n", 12);
        m_document.ProcessReceivedData(leftover.c_str(), static_cast<UINT>(leftover.size()));
        ASSERT_TRUE(m_document.Disconnect());
        ASSERT_EQ(m_document.OpenConnection(), 1);
        m_document.ProcessReceivedData("new", 3);
        const std::string screen = ScreenText(data);
        EXPECT_NE(screen.find("old\nnew"), std::string::npos) << leftover.substr(1) << ":\n" << screen;
        EXPECT_EQ(data->m_Printer.GetTEPrintingMode(), TE_PRINTING_OFF) << leftover.substr(1);
        ASSERT_TRUE(m_document.Disconnect());
    }
    data->m_Printer.SetVendrelPrinting(nullptr);
}

TEST_F(ConnectTest, ADisconnectTheLibraryFailsStillEndsTheSession) {
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_comms.FailClose();
    EXPECT_TRUE(m_document.Disconnect());
    EXPECT_FALSE(m_document.IsConnected());
    EXPECT_EQ(m_document.GetReadThread(), nullptr);
}

TEST_F(ConnectTest, ConnectingTwiceKeepsOneConnection) {
    ASSERT_EQ(m_document.OpenConnection(), 1);
    EXPECT_EQ(m_document.OpenConnection(), 1);
    EXPECT_EQ(m_comms.Opens(), 1);
    EXPECT_TRUE(m_document.Disconnect());
    EXPECT_FALSE(m_document.Disconnect());
}

TEST_F(ConnectTest, OneSessionConnectAtATimeAndAThinClientHearsOfAFailure) {
    qrt::test::FakeThinClient client;
    m_document.GetTeData()->m_pThinClient = &client;
    m_comms.FailOpenWith(TRANSPORT_ERROR_REFUSED);
    // The failure's message box runs the message loop: a connect asked for from there is refused.
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Box(), [&](qrt::ui::ModalWindow& box) {
        EXPECT_FALSE(m_document.ConnectSession());
        EXPECT_EQ(m_comms.Opens(), 1);
        box.Press(IDOK);
    });
    EXPECT_FALSE(m_document.ConnectSession());
    const auto texts = client.Texts();
    const auto count = [&](const char* text) {
        return std::count_if(texts.begin(), texts.end(),
                             [&](const std::string& call) { return call.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("Failed to connect to remote system"), 1) << "told once";
    EXPECT_EQ(count("ServerExit"), 1);
    m_document.GetTeData()->m_pThinClient = nullptr;

    m_comms.FailOpenWith(0);
    EXPECT_TRUE(m_document.ConnectSession());
    EXPECT_TRUE(m_document.ConnectSession()) << "already connected";
    EXPECT_EQ(m_comms.Opens(), 2);
}

TEST_F(ConnectTest, ProtocolFamilySetsTheNewLineModes) {
    const struct {
        DWORD type;
        int transmit;
        int receive;
    } cases[] = {{0x100003, 2, 6}, {0x200001, 3, 6}, {0x400000, 1, 4}, {0x80FFFF, 1, 5}, {0x1, 1, 6}};
    for (const auto& c : cases) {
        m_document.GetConnectInfo()->SetProtocolType(c.type);
        m_document.SetProtocolFamilyValues();
        EXPECT_EQ(m_document.GetTeData()->m_nTransmitNewLineMode, c.transmit) << c.type;
        EXPECT_EQ(m_document.GetTeData()->m_nReceiveNewLineMode, c.receive) << c.type;
    }
}

TEST_F(ConnectTest, NewSessionWhileConnectedAsksFirst) {
    ASSERT_EQ(m_document.OpenConnection(), 1);
    // The framework names the new session before asking; a refused New gives the session its title back.
    m_document.SetPathName("/sessions/work.zzt", FALSE);
    m_document.SetTitle("work.zzt");
    m_document.SaveTitleForNew();
    m_document.SetTitle("Untitled");
    CString shown;
    qrt::ui::ExpectMessageBox(IDNO, &shown);
    EXPECT_FALSE(m_document.OnNewDocument());
    EXPECT_TRUE(m_document.IsConnected());
    EXPECT_EQ(m_document.GetTitle(), "work.zzt");
    EXPECT_EQ(m_document.GetPathName(), "/sessions/work.zzt");
    EXPECT_EQ(shown,
              "The current connection will be closed. This may cause a remote application to terminate and "
              "lose unsaved data.\nDo you wish to continue ?");
    m_document.GetClosureInfo()->SetSendSequence(TRUE, "bye");
    qrt::ui::ExpectMessageBox(IDOK, &shown);
    EXPECT_FALSE(m_document.OnNewDocument());
    EXPECT_EQ(shown, "Please disconnect before attempting this operation.");
    m_document.GetClosureInfo()->SetSendSequence(FALSE, nullptr);
    qrt::ui::ExpectMessageBox(IDYES);
    EXPECT_TRUE(m_document.OnNewDocument());
    EXPECT_FALSE(m_document.IsConnected());
}

} // namespace

namespace {

BOOL Enabled(CZnltermDoc& document, UINT id) {
    CCmdUI command;
    command.m_nID = id;
    command.DoUpdate(&document, TRUE);
    return command.m_bEnabled;
}

TEST_F(ConnectTest, ResetTerminalIsOfferedWhileConnectedUnlessPolicyForbidsIt) {
    EXPECT_FALSE(Enabled(m_document, CZnltermDoc::kCommandResetTerminal));
    ASSERT_EQ(m_document.OpenConnection(), 1);
    EXPECT_TRUE(Enabled(m_document, CZnltermDoc::kCommandResetTerminal));
    const DWORD one = 1;
    SetRegValue(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Emulators", "DisableTEReset",
                REG_DWORD, &one, 0, 0);
    EXPECT_FALSE(Enabled(m_document, CZnltermDoc::kCommandResetTerminal));
    DeleteRegValue(HKEY_CURRENT_USER, "Software\\Corvane\\Quorbis 2007\\Common\\Emulators", "DisableTEReset",
                   0);
    EXPECT_FALSE(Enabled(m_document, CZnltermDoc::kCommandStartHostSupport));
}

TEST_F(ConnectTest, ResetTerminalAsksFirst) {
    ASSERT_EQ(m_document.OpenConnection(), 1);
    m_document.ProcessReceivedData("text", 4);
    qrt::ui::ExpectMessageBox(IDNO);
    m_document.OnCmdMsg(CZnltermDoc::kCommandResetTerminal, 0, nullptr);
    EXPECT_EQ(ScreenText(m_document.GetTeData()).substr(0, 4), "text");
    CString shown;
    qrt::ui::ExpectMessageBox(IDYES, &shown);
    m_document.OnCmdMsg(CZnltermDoc::kCommandResetTerminal, 0, nullptr);
    EXPECT_EQ(shown, "Are you sure you want to reset the terminal?");
    EXPECT_EQ(ScreenText(m_document.GetTeData()).find("text"), std::string::npos);
}

TEST_F(ConnectTest, LoginPromptFillsTheSessionOrEndsTheAttemptQuietly) {
    m_document.GetConnectInfo()->SetPasswordRequired(1);
    // Cancelled: no attempt, no message.
    qrt::ui::ExpectDialog(20106, [](qrt::ui::ModalWindow& w) { w.Press(IDCANCEL); });
    EXPECT_EQ(m_document.OpenConnection(), 0);
    EXPECT_EQ(m_comms.Opens(), 0);
    // Entered: the attempt goes on with the user and password, which stay out of the session file.
    qrt::ui::ExpectDialog(20106, [](qrt::ui::ModalWindow& w) {
        w.SetText(20108, "alice");
        w.SetText(20109, "pw");
        w.Press(IDOK);
    });
    EXPECT_EQ(m_document.OpenConnection(), 1);
    EXPECT_STREQ(m_document.GetConnectInfo()->GetUserNameA(), "alice");
    EXPECT_STREQ(m_document.GetConnectInfo()->GetPassword(), "pw");
}

TEST_F(ConnectTest, HostAskingForAUserPromptsAndTriesAgain) {
    m_comms.FailOpenWith(TRANSPORT_ERROR_NO_USER);
    qrt::ui::ExpectDialog(20106, [&](qrt::ui::ModalWindow& w) {
        m_comms.FailOpenWith(0);
        w.SetText(20108, "bob");
        w.Press(IDOK);
    });
    EXPECT_EQ(m_document.OpenConnection(), 1);
    EXPECT_EQ(m_comms.Opens(), 2);
}

} // namespace

// Disconnect drops the line, or, when the closure options send a sequence, sends only that and leaves
// the end to the host; an empty sequence cannot end anything, so Disconnect is not offered.
TEST_F(ConnectTest, DisconnectSendsTheClosureSequenceInsteadOfDroppingTheLine) {
    const struct {
        BOOL send;
        const char* sequence;
        bool offered;
        std::string written;
        bool stillConnected;
    } cases[] = {
        {FALSE, "", true, "", false},
        {TRUE, "logout\\r", true, "logout\r", true},
        {TRUE, "", false, "", true},
    };
    for (const auto& c : cases) {
        const CClosureInfo closure(FALSE, c.send, c.sequence, FALSE);
        m_document.SetClosureInfo(&closure);
        ASSERT_EQ(m_document.OpenConnection(), 1);
        const std::string before = m_comms.Written();
        EXPECT_EQ(m_document.CanDisconnect(), c.offered) << c.sequence;
        m_document.OnDisconnectCommand();
        EXPECT_EQ(m_comms.Written().substr(before.size()), c.written) << c.sequence;
        EXPECT_EQ(m_document.IsConnected(), c.stillConnected) << c.sequence;
        m_document.CloseConnection(TRUE);
    }
}

// At a stop the closure sequence stays until the host has answered it: the echo its terminal gives at once,
// before its shell has read the line, is no answer. Hung up then, a busy host ends its shell first.
TEST_F(ConnectTest, AtAStopTheHostsEchoOfTheClosureSequenceIsNoAnswer) {
    qrt::ManualClock clock(1000);
    qrt::Clock* const previous = qrt::SetClock(&clock);
    const CClosureInfo closure(FALSE, TRUE, "echo done >> k.log\\r", FALSE);
    m_document.SetClosureInfo(&closure);
    m_comms.SetReadWait(std::chrono::milliseconds(5));
    ASSERT_EQ(m_document.OpenConnection(), 1);
    // The host's time moves only as the host moves it, each time after the stop has read a few times.
    bool openWhenTheShellAnswered = false;
    std::thread host([&] {
        const auto limit = std::chrono::milliseconds(qrt::test::Scaled(10000));
        const auto deadline = qrt::test::Deadline(30000);
        while (m_comms.Written().find("echo done") == std::string::npos && m_comms.IsOpen() &&
               std::chrono::steady_clock::now() < deadline) {
            m_comms.WaitForMoreReads(3, limit);
            clock.Advance(100); // quiet: the sequence goes
        }
        m_comms.HostSends("echo done >> k.log\r\n"); // the echo of its terminal
        m_comms.WaitForMoreReads(3, limit);
        clock.Advance(900); // longer than the quiet after an answer; the shell has not run yet
        m_comms.WaitForMoreReads(3, limit);
        openWhenTheShellAnswered = m_comms.IsOpen();
        m_comms.HostSends("$ "); // the shell ran the line: its prompt
        m_comms.WaitForMoreReads(3, limit);
        clock.Advance(1000);
    });
    m_document.EndConnectionAtStop();
    host.join();
    qrt::SetClock(previous);
    EXPECT_EQ(m_comms.Written(), "echo done >> k.log\r");
    EXPECT_TRUE(openWhenTheShellAnswered) << "the connection ended after the echo, before the shell answered";
    EXPECT_FALSE(m_document.IsConnected());
}

// At a stop the closure sequence waits until the host is quiet, read on the program's own thread; a reader
// thread stuck in a read that does not let it go is still the connection's reader: nothing else reads
// beside it, and the sequence is sent all the same.
TEST_F(ConnectTest, AtAStopAReaderThatDoesNotEndIsTheOnlyReader) {
    const CClosureInfo closure(FALSE, TRUE, "logout\\r", FALSE);
    m_document.SetClosureInfo(&closure);
    m_comms.SetMode(MemoryComms::Mode::Wedged);
    ASSERT_EQ(m_document.OpenConnection(), 1);
    ASSERT_TRUE(m_comms.WaitForReadsAtOnce(1, std::chrono::milliseconds(qrt::test::Scaled(10000))));
    // A second read would wait with the first: both are let go then, and the test fails.
    std::thread rescue([this] {
        if (m_comms.WaitForReadsAtOnce(2, std::chrono::milliseconds(qrt::test::Scaled(60000))))
            m_comms.Release();
    });
    const auto start = std::chrono::steady_clock::now();
    m_document.EndConnectionAtStop();
    const auto took = std::chrono::steady_clock::now() - start;
    m_comms.Release();
    rescue.join();
    EXPECT_EQ(m_comms.MostReadsAtOnce(), 1);
    EXPECT_EQ(m_comms.Written(), "logout\r");
    EXPECT_FALSE(m_document.IsConnected());
    EXPECT_LT(took, std::chrono::milliseconds(qrt::test::Scaled(6000)));
}
