// File transfers as a user makes them: a session on the Telnet plug-in (through the comms library, in
// Telnet binary mode) to a loopback inetutils telnetd whose shell runs sz, rz and gkermit, and the
// transfer objects the terminal drives reading and writing that session's connection. Files go both
// ways with ZMODEM and Kermit and are compared byte for byte; received files land in the chosen folder,
// readable by their owner only, and are listed under their base names, with control characters replaced
// and Kermit's upper-case names in lower case; placed where the user keeps files, they never replace an
// existing file unless the user allowed it. A GET in text mode stores the host's lines with LF. A
// disconnect in the middle of a receive ends the transfer as failed; a cancelled one gives the shell back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "engine/CTeData.h"
#include "platform/Comms.h"
#include "support/TestSupport.h"
#include "transfer/GFTeDataLink.h"
#include "transfer/ReceiveFolder.h"
#include "transfer/kermit/CKermitFileTransfer.h"
#include "transfer/testing/PeerProcess.h"
#include "transfer/testing/ProgressRecorder.h"
#include "transfer/testing/RecordingEvents.h"
#include "transfer/zmodem/CZModemFileTransfer.h"
#include "transfer/zmodem/GFZmodem.h"
#include "utils/ErrorValue.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using qrt::transfer::testing::PeerProcess;
using qrt::transfer::testing::ProgressRecorder;

std::string Folder(const std::string& name) {
    std::string path = qrt::test::TestHome() + "/" + name;
    fs::remove_all(path);
    fs::create_directories(path);
    return path;
}

std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes)
        b = static_cast<char>(random());
    return bytes;
}

// How long a wait may take before the test gives up: generous, as a loaded machine (a sanitizer build
// beside the tests) slows the peers, the link and the workers alike; the waits end as soon as their
// condition holds.
constexpr auto kPatience = std::chrono::seconds(180);
constexpr UINT kPatienceMs = 180000;

// A deadline `patience` from now, scaled as every wait of the suite.
Clock::time_point After(std::chrono::milliseconds patience) {
    return Clock::now() + std::chrono::milliseconds(qrt::test::Scaled(static_cast<int>(patience.count())));
}

// Waits, as the terminal does, until a ZMODEM worker has let go of its object.
bool WorkerDone(const std::atomic<int>& running) {
    const auto deadline = After(kPatience);
    while (running.load() && Clock::now() < deadline)
        std::this_thread::yield();
    return running.load() == 0;
}

// The text of the transfer's abort message, for failure reports.
std::string AbortText(const ProgressRecorder& progress) {
    CStringArray texts = progress.Texts(WM_XFER_ABORT);
    return texts.empty() ? std::string() : texts.back();
}

// A terminal session: a Telnet connection through the comms library, and the terminal data that the
// transfer objects read and write it through.
class Session {
public:
    // binary: the session's "Use 8-bit Binary Transmission" (off is the terminal's default).
    explicit Session(unsigned short port, bool binary = true) {
        ConnectBlock block("127.0.0.1", "telnet", 10, TelnetData(port, binary));
        int hostSupport = 0;
        if (ZnlOpenConnection(block.Info(), "vt100", "", 0, &m_handle, &hostSupport, 0))
            data.m_dwConnection = m_handle;
    }
    ~Session() { Close(); }

    bool Open() const { return m_handle != 0; }
    void Close() {
        if (m_handle)
            ZnlCloseConnection(m_handle);
        m_handle = 0;
    }
    // Types a line at the host's shell.
    bool Type(const std::string& line) { return data.WriteConnection(line.c_str()) != 0; }
    // Reads what the host sends until the text has arrived (false when patience runs out or the link
    // ends).
    bool ReadUntil(const std::string& text, std::chrono::seconds patience = kPatience) {
        const auto deadline = After(patience);
        while (m_received.find(text) == std::string::npos) {
            char buffer[4096];
            unsigned long count = 0;
            if (Clock::now() > deadline || !data.ReadConnection(buffer, sizeof buffer, &count))
                return false;
            m_received.append(buffer, count);
        }
        return true;
    }
    // Runs a command line and waits for it to end; the marker printed after it is not in the line as
    // such (the shell joins the quoted halves), so the echo of the line does not end the wait.
    bool Run(const std::string& command) {
        m_received.clear();
        return Type(command + "; echo 'COMMAND''-END'\r") && ReadUntil("COMMAND-END");
    }
    const std::string& Received() const { return m_received; }
    // Starts a new record of what the host sends with bytes already read for the session.
    void Restart(const std::string& bytes = {}) { m_received = bytes; }

    CTeData data;

private:
    DWORD m_handle = 0;
    std::string m_received;
};

// How often the part occurs in the text.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A ZMODEM header as the wire carries it: a ZRINIT (hex), and the start of a sender's ZFIN.
const std::string kZrinit = "**\x18"
                            "B01";
const std::string kSendersEnd = "**\x18"
                                "B08";

// The session's connection as a link that hands on what the host sends after a change of the test's
// own, and records what the engine writes.
class AlteredLink : public qrt::transfer::ITransferLink {
public:
    explicit AlteredLink(CTeData* data) : m_inner(data) {}

    int Write(const BYTE* data, size_t length) override {
        written.append(reinterpret_cast<const char*>(data), length);
        return m_inner.Write(data, length);
    }
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override {
        while (m_passed.empty()) {
            BYTE raw[4096];
            const int n = m_inner.Read(raw, sizeof raw, timeoutMs);
            if (n <= 0)
                return n;
            Take(std::string(reinterpret_cast<const char*>(raw), static_cast<size_t>(n)));
        }
        const size_t n = std::min({capacity, m_passed.size(), Piece()});
        std::copy_n(m_passed.data(), n, buffer);
        m_passed.erase(0, n);
        return static_cast<int>(n);
    }
    void PurgeInput() override { m_inner.PurgeInput(); }
    void PurgeOutput() override { m_inner.PurgeOutput(); }
    void Cancel() override { m_inner.Cancel(); }

    std::string written;

protected:
    // What the host sent, as read: the change puts what is to be handed on into m_passed.
    virtual void Take(const std::string& raw) = 0;
    // The most one read hands on.
    virtual size_t Piece() { return SIZE_MAX; }

    std::string m_passed;

private:
    qrt::transfer::GFTeDataLink m_inner;
};

// A link that hands on what the host sends in small pieces of changing size, and loses every ZFIN of the
// host's sender (with its line end), as a host that drops what sz writes last does.
class EndDroppingLink final : public AlteredLink {
public:
    using AlteredLink::AlteredLink;

    int endsDropped = 0;

private:
    void Take(const std::string& raw) override {
        m_held += raw;
        Sort();
    }
    size_t Piece() override { return m_piece = m_piece % 13 + 1; }

    // Passes on what cannot be part of a ZFIN, drops each ZFIN through its line end, holds the rest.
    void Sort() {
        for (;;) {
            const size_t end = m_held.find(kSendersEnd);
            if (end == std::string::npos) {
                size_t keep = 0;
                for (size_t n = std::min(m_held.size(), kSendersEnd.size() - 1); n > 0 && !keep; --n)
                    if (m_held.ends_with(kSendersEnd.substr(0, n)))
                        keep = n;
                m_passed += m_held.substr(0, m_held.size() - keep);
                m_held.erase(0, m_held.size() - keep);
                return;
            }
            const size_t lineEnd = m_held.find_first_of("\n\x8a", end);
            if (lineEnd == std::string::npos)
                return; // the rest of it is still on its way
            m_passed += m_held.substr(0, end);
            m_held.erase(0, lineEnd + 1);
            ++endsDropped;
        }
    }

    std::string m_held;
    size_t m_piece = 0;
};

class TelnetTransfers : public ::testing::Test {
protected:
    // The host's shell.
    virtual std::string Shell() const { return "/bin/sh"; }

    void SetUp() override {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            GTEST_SKIP() << "inetutils telnetd or socat is not installed (scripts/setup installs them)";
        if (!PeerProcess::Available(fs::path(Shell()).filename()))
            GTEST_SKIP() << Shell() << " is not installed";
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils, Shell());
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
        m_session = std::make_unique<Session>(m_peer->Port());
        ASSERT_TRUE(m_session->Open()) << std::hex << qrtGetErrorValue(0);
        ASSERT_TRUE(m_session->Run("true")) << m_session->Received();
    }
    void TearDown() override {
        m_session.reset();
        m_peer.reset();
    }

    // The received pairs (base name, file) hold the host's files in order, in the chosen folder, each
    // readable by its owner only.
    static void ExpectReceived(const CStringArray& names, const std::string& hostFolder,
                               const std::vector<std::string>& leaves, const std::string& folder) {
        ASSERT_EQ(names.size(), 2 * leaves.size());
        for (size_t i = 0; i < leaves.size(); ++i) {
            EXPECT_EQ(names[2 * i], leaves[i]);
            const fs::path file = names[2 * i + 1];
            EXPECT_EQ(file.parent_path(), fs::path(folder));
            EXPECT_EQ(qrt::test::ReadFile(file), qrt::test::ReadFile(hostFolder + "/" + leaves[i]))
                << leaves[i];
            EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }

    // The command typed at the host's shell sends by ZMODEM, received whole into the folder: the received
    // pairs (base name, file) in `names`. It returns once the sender has ended and the shell is back: a
    // line typed while sz ends would be lost, as sz empties its terminal's queues.
    void ZmodemReceive(const std::string& command, const std::string& folder, CStringArray& names) {
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&m_session->data, &names, "");
        transfer.SetReceiveFolder(folder);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_TRUE(m_session->Type(command.substr(0, command.find_last_not_of('\r') + 1) +
                                    "; echo 'SENDER''-END'\r"));
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
        ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
        m_session->Restart(transfer.TakeUnreadInput());
        ASSERT_TRUE(m_session->ReadUntil("SENDER-END")) << m_session->Received();
    }

    std::unique_ptr<TelnetPeer> m_peer;
    std::unique_ptr<Session> m_session;
};

// Kills with SIGKILL every process of ours whose command line holds the text; how many there were.
int KillProcessesWith(const std::string& text) {
    int killed = 0;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream file(entry.path() / "cmdline"); // a process may end meanwhile
        std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(text) != std::string::npos && line.rfind("sz ", 0) == 0 &&
            ::kill(std::stoi(pid), SIGKILL) == 0)
            ++killed;
    }
    return killed;
}

// The ZMODEM transfers with each shell a host may run: sh, and bash as users' hosts do (readline, its
// bracketed paste on, its history), which reads whatever reaches it as typed lines.
class ZmodemInShells : public TelnetTransfers, public ::testing::WithParamInterface<const char*> {
protected:
    std::string Shell() const override { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Shells, ZmodemInShells, ::testing::Values("/bin/sh", "/bin/bash"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return fs::path(info.param).filename().string();
                         });

// A link that passes on what the host sends as it comes, with one byte of line noise put in right after
// the host sender's first ZEOF header (before the receive's answer to it), as a `wall` message or a
// background job's output would.
class StrayByteLink final : public AlteredLink {
public:
    using AlteredLink::AlteredLink;

    bool strayed = false;

private:
    void Take(const std::string& raw) override {
        m_passed += raw;
        Stray();
    }

    // A binary ZEOF (CRC-32) is "*", ZDLE, "C", its type, then four position and four check bytes, each
    // possibly escaped (ZDLE and the byte). The noise goes right behind the whole header; one whose end
    // has not come yet waits for the next read.
    void Stray() {
        if (strayed)
            return;
        m_held += m_passed;
        const std::string start = "*\x18"
                                  "C\x0b";
        const size_t at = m_held.find(start);
        if (at == std::string::npos) {
            m_held.erase(0, m_held.size() > start.size() ? m_held.size() - start.size() : 0);
            return;
        }
        size_t end = at + start.size();
        for (int bytes = 0; bytes < 8 && end < m_held.size(); ++bytes)
            end += m_held[end] == '\x18' ? 2 : 1;
        if (end > m_held.size() || end - at < start.size() + 8)
            return;
        const size_t fromEnd = m_held.size() - end; // the bytes of this read after the header
        if (fromEnd > m_passed.size())
            return;
        m_passed.insert(m_passed.size() - fromEnd, "x");
        strayed = true;
    }

    std::string m_held;
};

// A host's name that would put escape sequences, a line end and a bell into the user's folder.
const std::string kHostileName = "\x1b[31mPWNED\nnewline\x07.txt";
const std::string kHostileStored = "_[31mPWNED_newline_.txt";

// Received pairs (stored name, temporary file) placed in a folder where the user keeps a file of the
// same name: without leave the user's file stays as it was, mode included, and the data take a name
// beside it; with leave the data replace it and its mode stays.
void ExpectPlacedBesideTheUsersFile(const CStringArray& names, const std::string& hostFolder) {
    const std::string keep = Folder("keep");
    const std::string own = keep + "/notes.txt";
    qrt::test::WriteFile(own, "the user's own notes\n");
    const auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(own, mode);
    ASSERT_EQ(names.size(), 4u);
    for (size_t i = 0; i < names.size(); i += 2) {
        const std::string stored = names[i];
        ASSERT_TRUE(stored == "notes.txt" || stored == kHostileStored) << stored;
        const std::string sent = stored == "notes.txt" ? "notes.txt" : kHostileName;
        const std::string copy = keep + "/" + stored + ".kept";
        fs::copy_file(names[i + 1], copy);
        const qrt::transfer::PlacedFile placed =
            qrt::transfer::PlaceReceivedFile(names[i + 1], keep + "/" + stored, false);
        ASSERT_EQ(placed.reason, "");
        EXPECT_EQ(qrt::test::ReadFile(placed.path), qrt::test::ReadFile(hostFolder + "/" + sent));
        if (stored == "notes.txt") {
            EXPECT_TRUE(placed.renamed);
            EXPECT_EQ(placed.path, keep + "/notes (1).txt");
            EXPECT_EQ(qrt::test::ReadFile(own), "the user's own notes\n");
            EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, mode);
            // Allowed: the same data replace it whole, and it keeps its mode.
            const qrt::transfer::PlacedFile replaced = qrt::transfer::PlaceReceivedFile(copy, own, true);
            EXPECT_FALSE(replaced.renamed);
            EXPECT_EQ(qrt::test::ReadFile(own), qrt::test::ReadFile(hostFolder + "/notes.txt"));
            EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, mode);
        } else {
            EXPECT_FALSE(placed.renamed);
            EXPECT_EQ(placed.path, keep + "/" + kHostileStored);
        }
        fs::remove(copy);
    }
    for (const auto& entry : fs::directory_iterator(keep))
        for (unsigned char c : entry.path().filename().string())
            EXPECT_TRUE(c >= 0x20 && c != 0x7F) << entry.path();
}

} // namespace

TEST_P(ZmodemInShells, ZmodemCarriesFilesFromAndToTheHostsShell) {
    if (!PeerProcess::Available("sz") || !PeerProcess::Available("rz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-host");
    const std::string local = Folder("zmodem-local");
    qrt::test::WriteFile(host + "/first.bin", RandomBytes(300000, 1));
    qrt::test::WriteFile(host + "/second.txt", "line one\r\nline two\n\xff\xff\x18\x11\x13 end");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ASSERT_NO_FATAL_FAILURE(ZmodemReceive("sz -b first.bin second.txt\r", local, names));
    ExpectReceived(names, host, {"first.bin", "second.txt"}, local);

    const std::string inbox = Folder("zmodem-inbox");
    qrt::test::WriteFile(local + "/third.bin", RandomBytes(200000, 2));
    ASSERT_TRUE(m_session->Run("cd '" + inbox + "'"));
    CStringArray files = {local + "/third.bin"};
    {
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&m_session->data, &files, "");
        transfer.SetProgressDialog(progress.Window());
        ASSERT_TRUE(m_session->Type("rz -b -y; echo 'RZ''-END'\r"));
        ASSERT_EQ(transfer.SendFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
        ASSERT_TRUE(WorkerDone(transfer.m_bSendRunning));
    }
    ASSERT_TRUE(m_session->ReadUntil("RZ-END")) << m_session->Received();
    EXPECT_EQ(qrt::test::ReadFile(inbox + "/third.bin"), qrt::test::ReadFile(local + "/third.bin"));
}

// A receive chosen before the sender's command is typed at the shell: the shell's echo and the command's
// output come first and are the session's, handed over as they come; nothing is typed into the shell
// before sz speaks; sz's start, right behind the echo, starts the transfer.
TEST_P(ZmodemInShells, ZmodemReceiveChosenBeforeTheCommandShowsItsOutputAndGetsTheFile) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-first-host");
    const std::string local = Folder("zmodem-first-local");
    qrt::test::WriteFile(host + "/big.bin", RandomBytes(200000, 7));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ProgressRecorder progress;
    CZModemFileTransfer transfer(&m_session->data, &names, "");
    transfer.SetReceiveFolder(local);
    transfer.SetProgressDialog(progress.Window());
    std::string shown;
    bool shownBeforeTheFile = false;
    progress.onMessage = [&](const qrt::transfer::testing::ProgressMessage& m) {
        if (m.message == WM_XFER_HOST_OUTPUT)
            shown += transfer.TakeHostOutput();
        if (m.message == WM_XFER_FILENAME)
            shownBeforeTheFile = shown.find("OUTPUT-SEEN") != std::string::npos;
    };
    ASSERT_EQ(transfer.RecvFiles(), 1);
    ASSERT_TRUE(m_session->Type("echo 'OUTPUT''-SEEN'; sz -b big.bin; echo 'SENDER''-END'\r"));
    EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
        << AbortText(progress);
    ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
    shown += transfer.TakeHostOutput();
    // The echo as the shell draws it (bash's line editor may draw a character twice where it wraps).
    EXPECT_NE(shown.find("echo 'OUTPUT''-SEEN'; sz -b big."), std::string::npos) << shown;
    EXPECT_TRUE(shownBeforeTheFile) << shown;
    EXPECT_EQ(shown.find("rz\r"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("not found"), std::string::npos) << shown;
    ExpectReceived(names, host, {"big.bin"}, local);
    m_session->Restart(transfer.TakeUnreadInput());
    ASSERT_TRUE(m_session->ReadUntil("SENDER-END")) << m_session->Received();
    ASSERT_TRUE(m_session->Run("echo still here")) << m_session->Received();
    EXPECT_EQ(m_session->Received().find("not found"), std::string::npos) << m_session->Received();
}

// sz's end lost on the way after its last file (its ZFIN dropped, as inetutils telnetd can drop what sz
// writes last), through a link that splits what comes into small pieces: once sz has given up waiting
// for the answer, the shell's prompt ends the receive as done, with every file, and the terminal's
// answers never reach the shell, whose next command runs as typed.
TEST_P(ZmodemInShells, ZmodemReceiveWhoseSendersEndIsLostEndsAtTheShellsPrompt) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-lost-host");
    const std::string local = Folder("zmodem-lost-local");
    qrt::test::WriteFile(host + "/first.bin", RandomBytes(120000, 8));
    qrt::test::WriteFile(host + "/second.txt", "the last file\n");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    // sz waits three seconds for the answer to its end before it gives up.
    ASSERT_TRUE(m_session->Type("sz -b -t 30 first.bin second.txt\r"));
    EndDroppingLink link(&m_session->data);
    qrt::transfer::PlatformTransferClock clock;
    qrt::transfer::testing::RecordingEvents events;
    qrt::transfer::GFZmodem engine(link, clock, events);
    engine.SetNamesWithoutFolders(false);
    engine.SetReceiveFolder(local);
    const qrt::transfer::TransferResult result = engine.Receive();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_GE(link.endsDropped, 1);
    ASSERT_EQ(events.received.size(), 2u);
    EXPECT_EQ(qrt::test::ReadFile(events.received[0].path), qrt::test::ReadFile(host + "/first.bin"));
    EXPECT_EQ(qrt::test::ReadFile(events.received[1].path), "the last file\n");
    // Its start and each file's end are answered; the last end at most once, while sz still waits.
    EXPECT_LE(Count(link.written, kZrinit), 3u);
    ASSERT_TRUE(m_session->Run("echo still here")) << m_session->Received();
    EXPECT_EQ(m_session->Received().find("not found"), std::string::npos) << m_session->Received();
}

// sz of a list with a file it cannot open says so between the files it sends, and goes on with the next
// file or its end: the receive takes every file that comes and answers sz's end (which does not reach the
// session), sz's words and the shell's next output reach the session after it; nothing goes to the shell.
TEST_P(ZmodemInShells, ZmodemReceiveGoesOnPastWhatSzSaysBetweenFiles) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-words-host");
    const std::string local = Folder("zmodem-words-local");
    qrt::test::WriteFile(host + "/first.bin", RandomBytes(60000, 12));
    qrt::test::WriteFile(host + "/last.txt", "the last file\n");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));
    for (const char* list : {"first.bin gone.bin last.txt", "first.bin last.txt gone.bin"}) {
        SCOPED_TRACE(list);
        CStringArray names;
        std::string rest;
        {
            ProgressRecorder progress;
            CZModemFileTransfer transfer(&m_session->data, &names, "");
            transfer.SetReceiveFolder(local);
            transfer.SetProgressDialog(progress.Window());
            ASSERT_TRUE(m_session->Type(std::string("sz -b ") + list + "; echo 'SZ''-END'\r"));
            ASSERT_EQ(transfer.RecvFiles(), 1);
            EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
                << AbortText(progress);
            ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
            rest = transfer.TakeUnreadInput();
        }
        ExpectReceived(names, host, {"first.bin", "last.txt"}, local);
        m_session->Restart(rest);
        EXPECT_TRUE(m_session->ReadUntil("SZ-END")) << m_session->Received();
        const std::string& shown = m_session->Received();
        EXPECT_NE(shown.find("sz: cannot open gone.bin"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("B08"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("not found"), std::string::npos) << shown;
        for (size_t i = 1; i < names.size(); i += 2)
            fs::remove(names[i]);
    }
}

TEST_F(TelnetTransfers, KermitCarriesFilesFromAndToTheHostsShell) {
    if (!PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    const std::string host = Folder("kermit-host");
    const std::string local = Folder("kermit-local");
    qrt::test::WriteFile(host + "/first.bin", RandomBytes(120000, 3));
    qrt::test::WriteFile(host + "/second.txt", std::string(300, 'a') + "\r\n\x01\xff\x7f end");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    {
        ProgressRecorder progress;
        CKermitFileTransfer transfer(&m_session->data, &names);
        transfer.SetReceiveFolder(local);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_TRUE(m_session->Type("gkermit -q -i -P -s first.bin second.txt; echo 'GK''-END'\r"));
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
    }
    ASSERT_TRUE(m_session->ReadUntil("GK-END")) << m_session->Received();
    ExpectReceived(names, host, {"first.bin", "second.txt"}, local);

    const std::string inbox = Folder("kermit-inbox");
    qrt::test::WriteFile(local + "/third.bin", RandomBytes(90000, 4));
    ASSERT_TRUE(m_session->Run("cd '" + inbox + "'"));
    CStringArray files = {local, "third.bin"};
    {
        ProgressRecorder progress;
        CKermitFileTransfer transfer(&m_session->data, &files);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_TRUE(m_session->Type("gkermit -q -i -P -r; echo 'GK''-END'\r"));
        ASSERT_EQ(transfer.SendFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
    }
    ASSERT_TRUE(m_session->ReadUntil("GK-END")) << m_session->Received();
    EXPECT_EQ(qrt::test::ReadFile(inbox + "/third.bin"), qrt::test::ReadFile(local + "/third.bin"));
}

// The user disconnects while a file arrives: the worker's write or read meets a closed connection and
// the transfer ends as failed; the partial file is gone.
TEST_F(TelnetTransfers, DisconnectDuringAReceiveEndsTheTransferAsFailed) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("disconnect-host");
    const std::string local = Folder("disconnect-local");
    qrt::test::WriteFile(host + "/large.bin", RandomBytes(16 << 20, 5));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ProgressRecorder progress;
    bool closed = false;
    progress.onMessage = [&](const qrt::transfer::testing::ProgressMessage& m) {
        if (m.message == WM_XFER_PERCENT && m.wParam >= 1 && !closed) {
            closed = true;
            m_session->Close();
        }
    };
    CZModemFileTransfer transfer(&m_session->data, &names, "");
    transfer.SetReceiveFolder(local);
    transfer.SetProgressDialog(progress.Window());
    ASSERT_TRUE(m_session->Type("sz -b large.bin\r"));
    ASSERT_EQ(transfer.RecvFiles(), 1);
    EXPECT_EQ(progress.RunUntil(), UINT(WM_XFER_ABORT));
    EXPECT_TRUE(closed);
    ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(fs::is_empty(local));
}

// A host sends a file named like one the user keeps, and one whose name holds control characters.
TEST_P(ZmodemInShells, ZmodemReceivedNamesAreCleanAndNeverReplaceTheUsersFile) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-names-host");
    const std::string local = Folder("zmodem-names-local");
    qrt::test::WriteFile(host + "/notes.txt", "the host's notes\r\n" + RandomBytes(5000, 6));
    qrt::test::WriteFile(host + "/" + kHostileName, "pwned");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ASSERT_NO_FATAL_FAILURE(ZmodemReceive("sz -b *\r", local, names));
    ExpectPlacedBesideTheUsersFile(names, host);
}

TEST_F(TelnetTransfers, KermitReceivedNamesAreCleanAndNeverReplaceTheUsersFile) {
    if (!PeerProcess::Available("gkermit"))
        GTEST_SKIP() << "gkermit is not installed (scripts/setup installs it)";
    const std::string host = Folder("kermit-names-host");
    const std::string local = Folder("kermit-names-local");
    qrt::test::WriteFile(host + "/notes.txt", "the host's notes\r\n" + RandomBytes(5000, 7));
    qrt::test::WriteFile(host + "/" + kHostileName, "pwned");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    {
        ProgressRecorder progress;
        CKermitFileTransfer transfer(&m_session->data, &names);
        transfer.SetReceiveFolder(local);
        transfer.SetProgressDialog(progress.Window());
        // Binary, and the names as they are (no upper-case normal form).
        ASSERT_TRUE(m_session->Type("gkermit -q -i -P -s *; echo 'GK''-END'\r"));
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
    }
    ASSERT_TRUE(m_session->ReadUntil("GK-END")) << m_session->Received();
    ExpectPlacedBesideTheUsersFile(names, host);
}

// Kermit programs send names in upper case ("NOTES.TXT") and text lines with CR LF: a Linux Kermit
// stores the name in lower case and, for a text transfer, the lines with LF. Asked of C-Kermit's server
// with GET: text mode converts the line ends, binary mode keeps every byte, and so does text mode for a
// file the server finds binary and sends as it is.
TEST_F(TelnetTransfers, KermitGetInTextModeStoresLinesWithLfUnderTheLowerCaseName) {
    if (!PeerProcess::Available("kermit"))
        GTEST_SKIP() << "C-Kermit is not installed (scripts/setup installs it)";
    const std::string host = Folder("kermit-get-host");
    const std::string local = Folder("kermit-get-local");
    // Long enough that a CR LF pair falls across packets.
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += "line " + std::to_string(i) + " of the host's notes\n";
    qrt::test::WriteFile(host + "/notes.txt", text);
    const std::string binary = RandomBytes(20000, 8) + "\r\n\r\r\n";
    qrt::test::WriteFile(host + "/data.bin", binary);
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    // The window outlives the transfer object: the server's later exchanges post to it as well.
    ProgressRecorder progress;
    CKermitFileTransfer transfer(&m_session->data, &names);
    transfer.SetReceiveFolder(local);
    ASSERT_TRUE(m_session->Type("kermit -Y -C 'set file names converted, server, exit'; echo 'CK''-END'\r"));
    auto get = [&](const char* name, int binaryMode) {
        transfer.m_strGetNames = name;
        transfer.m_bBinaryMode = binaryMode;
        ASSERT_EQ(transfer.SendGetCommand(), 1);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
            << AbortText(progress);
    };
    get("notes.txt", 0);
    get("data.bin", 1);
    get("data.bin", 0);
    EXPECT_EQ(transfer.SendFinish(), 1);
    ASSERT_TRUE(m_session->ReadUntil("CK-END")) << m_session->Received();

    ASSERT_EQ(names.size(), 6u);
    EXPECT_EQ(names[0], "notes.txt");
    EXPECT_EQ(qrt::test::ReadFile(names[1]), text);
    for (std::size_t i : {2u, 4u}) {
        EXPECT_EQ(names[i], "data.bin");
        EXPECT_TRUE(qrt::test::ReadFile(names[i + 1]) == binary) << (i == 2 ? "binary mode" : "text mode");
    }
}

// The host's shell prints at once after each transfer: its output reaches the session whole and in
// order, whatever the transfer had read past its own end. Both protocols, both directions, with lrzsz,
// gkermit and C-Kermit; repeated, as what a read takes together depends on timing.
TEST_F(TelnetTransfers, TheShellsOutputRightAfterATransferReachesTheSession) {
    for (const char* program : {"sz", "rz", "gkermit", "kermit"})
        if (!PeerProcess::Available(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    const std::string host = Folder("after-host");
    const std::string local = Folder("after-local");
    qrt::test::WriteFile(host + "/down.bin", RandomBytes(20000, 9));
    qrt::test::WriteFile(local + "/up.bin", RandomBytes(20000, 10));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));
    // The quotes keep the echo of the command line from reading as the output.
    const std::string after = "; echo 'AFT''ER1'; echo 'AFT''ER2'\r";
    struct Kind {
        const char* command;
        bool zmodem;
        bool sending;
    };
    const Kind kinds[] = {
        {"sz -b down.bin", true, false},
        {"rm -f up.bin; rz -b -y", true, true},
        {"gkermit -q -i -P -s down.bin", false, false},
        {"rm -f up.bin; gkermit -q -i -P -r", false, true},
        {"kermit -Y -q -i -s down.bin", false, false},
        {"rm -f up.bin; kermit -Y -q -i -r", false, true},
    };
    for (int round = 0; round < 4; ++round) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(kind.command) + ", round " + std::to_string(round));
            CStringArray names;
            CStringArray files = {local + "/up.bin"};
            CStringArray kermitFiles = {local, "up.bin"};
            std::string rest;
            m_session->Restart();
            ASSERT_TRUE(m_session->Type(kind.command + after));
            ProgressRecorder progress;
            if (kind.zmodem) {
                CZModemFileTransfer transfer(&m_session->data, kind.sending ? &files : &names, "");
                transfer.SetReceiveFolder(local);
                transfer.SetProgressDialog(progress.Window());
                ASSERT_EQ(kind.sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
                EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
                    << AbortText(progress);
                ASSERT_TRUE(WorkerDone(kind.sending ? transfer.m_bSendRunning : transfer.m_bRecvRunning));
                rest = transfer.TakeUnreadInput();
            } else {
                CKermitFileTransfer transfer(&m_session->data, kind.sending ? &kermitFiles : &names);
                transfer.SetReceiveFolder(local);
                transfer.SetProgressDialog(progress.Window());
                ASSERT_EQ(kind.sending ? transfer.SendFiles() : transfer.RecvFiles(), 1);
                EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
                    << AbortText(progress);
                rest = transfer.TakeUnreadInput();
            }
            m_session->Restart(rest);
            EXPECT_TRUE(m_session->ReadUntil("AFTER1\r\nAFTER2\r\n", std::chrono::seconds(30)))
                << m_session->Received();
            const std::string sent = kind.sending ? host + "/up.bin" : names.empty() ? "" : names[1];
            EXPECT_TRUE(!sent.empty() &&
                        qrt::test::ReadFile(sent) ==
                            qrt::test::ReadFile(kind.sending ? local + "/up.bin" : host + "/down.bin"));
            for (std::size_t i = 1; i < names.size(); i += 2)
                fs::remove(names[i]);
        }
    }
}

// A receive the user cancels gives the host's shell back: what the host sends once its sender has
// stopped (the shell's next line and prompt) reaches the session. ZMODEM cancelled in the middle of a
// file from sz, and Kermit cancelled while it still waits for gkermit's start (gkermit sent it before the
// receive began).
TEST_F(TelnetTransfers, TheShellsOutputAfterACancelledReceiveReachesTheSession) {
    for (const char* program : {"sz", "gkermit"})
        if (!PeerProcess::Available(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    const std::string host = Folder("cancelled-host");
    const std::string local = Folder("cancelled-local");
    qrt::test::WriteFile(host + "/big.bin", RandomBytes(16 << 20, 11));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));
    {
        SCOPED_TRACE("ZMODEM");
        CStringArray names;
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&m_session->data, &names, "");
        transfer.SetReceiveFolder(local);
        transfer.SetProgressDialog(progress.Window());
        bool cancelled = false;
        progress.onMessage = [&](const qrt::transfer::testing::ProgressMessage& m) {
            if (m.message == WM_XFER_PERCENT && m.wParam >= 10 && !cancelled) {
                cancelled = true;
                transfer.CancelTransfer();
            }
        };
        m_session->Restart();
        ASSERT_TRUE(m_session->Type("sz -b big.bin; echo 'SZ''-RC='$?\r"));
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_ABORT));
        ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
        EXPECT_TRUE(cancelled);
        m_session->Restart(transfer.TakeUnreadInput());
        EXPECT_TRUE(m_session->ReadUntil("SZ-RC=", std::chrono::seconds(30)));
        EXPECT_TRUE(names.empty());
    }
    {
        SCOPED_TRACE("Kermit");
        m_session->Restart();
        ASSERT_TRUE(m_session->Type("gkermit -q -i -P -s big.bin; echo 'GK''-RC='$?\r"));
        ASSERT_TRUE(m_session->ReadUntil("\x01")); // its start, shown before the receive was chosen
        CStringArray names;
        ProgressRecorder progress;
        CKermitFileTransfer transfer(&m_session->data, &names);
        transfer.SetReceiveFolder(local);
        transfer.SetProgressDialog(progress.Window());
        ASSERT_EQ(transfer.RecvFiles(), 1);
        transfer.CancelTransfer();
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_ABORT));
        m_session->Restart(transfer.TakeUnreadInput());
        EXPECT_TRUE(m_session->ReadUntil("GK-RC=", std::chrono::seconds(30))) << m_session->Received();
        EXPECT_TRUE(names.empty());
    }
}

// sz -8 sends a text file in 8 KiB blocks of plain text. A receive cancelled in the middle of it shows
// nothing of the file, wherever sz stopped, and the shell answers the next command.
TEST_F(TelnetTransfers, NothingOfATextFileFromSz8kReachesTheSessionAfterACancel) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("cancelled-text-host");
    std::string text;
    for (int line = 0; text.size() < (8 << 20); ++line)
        text += "file line " + std::to_string(line) + " of plain text\n";
    qrt::test::WriteFile(host + "/notes.txt", text);
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));
    for (WPARAM percent : {5, 40}) {
        SCOPED_TRACE("cancelled at " + std::to_string(percent) + "%");
        CStringArray names;
        ProgressRecorder progress;
        CZModemFileTransfer transfer(&m_session->data, &names, "");
        transfer.SetReceiveFolder(Folder("cancelled-text-local"));
        transfer.SetProgressDialog(progress.Window());
        bool cancelled = false;
        progress.onMessage = [&](const qrt::transfer::testing::ProgressMessage& m) {
            if (m.message == WM_XFER_PERCENT && m.wParam >= percent && !cancelled) {
                cancelled = true;
                transfer.CancelTransfer();
            }
        };
        m_session->Restart();
        ASSERT_TRUE(m_session->Type("sz -8 notes.txt; echo 'SZ''-RC='$?\r"));
        ASSERT_EQ(transfer.RecvFiles(), 1);
        EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_ABORT));
        ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
        EXPECT_TRUE(cancelled);
        EXPECT_TRUE(names.empty());
        m_session->Restart(transfer.TakeUnreadInput());
        // Ctrl+U first: the shell may hold what it read of the cancel on its line.
        ASSERT_TRUE(m_session->Type("\025echo 'AFTER''-CANCEL'\r"));
        EXPECT_TRUE(m_session->ReadUntil("AFTER-CANCEL", std::chrono::seconds(30))) << m_session->Received();
        EXPECT_EQ(m_session->Received().find("line"), std::string::npos)
            << m_session->Received().substr(0, 300);
    }
}

// On a default session (Telnet's binary option off) binary files still go both ways byte for byte with
// Kermit, with C-Kermit and gkermit on the host: the 8th bit travels prefixed.
TEST_F(TelnetTransfers, KermitCarriesBinaryFilesOnASessionWithoutTelnetBinary) {
    for (const char* program : {"gkermit", "kermit"})
        if (!PeerProcess::Available(program))
            GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
    // The host takes one connection: the fixture's own (binary) session gives way to a default one.
    m_session.reset();
    m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils);
    ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
    m_session = std::make_unique<Session>(m_peer->Port(), false);
    ASSERT_TRUE(m_session->Open()) << std::hex << qrtGetErrorValue(0);
    ASSERT_TRUE(m_session->Run("true")) << m_session->Received();
    const std::string host = Folder("seven-host");
    const std::string local = Folder("seven-local");
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));
    const struct {
        const char* command; // the host's Kermit, to which the file's name is added when it sends
        bool upload;
        size_t size;
    } cases[] = {
        {"kermit -Y -q -i -r", true, 3000},     {"kermit -Y -q -i -r", true, 150000},
        {"kermit -Y -q -i -s", false, 3000},    {"gkermit -q -i -P -r", true, 3000},
        {"gkermit -q -i -P -r", true, 150000},  {"gkermit -q -i -P -s", false, 3000},
        {"gkermit -q -i -P -s", false, 150000},
    };
    unsigned seed = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + ", " + std::to_string(c.size) + " bytes");
        const std::string name = "b" + std::to_string(seed) + ".bin";
        const std::string bytes = RandomBytes(c.size, seed++);
        CStringArray files = {local, name};
        CStringArray names;
        qrt::test::WriteFile((c.upload ? local : host) + "/" + name, bytes);
        {
            ProgressRecorder progress;
            CKermitFileTransfer transfer(&m_session->data, c.upload ? &files : &names);
            transfer.SetReceiveFolder(Folder("seven-received"));
            transfer.SetProgressDialog(progress.Window());
            m_session->Restart();
            ASSERT_TRUE(m_session->Type(std::string(c.command) + (c.upload ? "" : " " + name) +
                                        "; echo 'K''-END'\r"));
            ASSERT_EQ(c.upload ? transfer.SendFiles() : transfer.RecvFiles(), 1);
            EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_DONE))
                << AbortText(progress);
            m_session->Restart(transfer.TakeUnreadInput());
        }
        ASSERT_TRUE(m_session->ReadUntil("K-END")) << m_session->Received();
        if (c.upload) {
            EXPECT_TRUE(qrt::test::ReadFile(host + "/" + name) == bytes);
        } else {
            ASSERT_EQ(names.size(), 2u);
            EXPECT_TRUE(qrt::test::ReadFile(names[1]) == bytes);
        }
    }
}

// A host's name longer than a data block (thousands of characters) does not end the batch: the file is
// stored under its last component, and every file after it arrives.
TEST_P(ZmodemInShells, ZmodemBatchWithAnOverlongNameArrivesWhole) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("longname-host");
    const std::string local = Folder("longname-local");
    // Folders make the announced name long: sz -f sends the path as given.
    std::string deep = host;
    std::string relative;
    for (int i = 0; i < 16; ++i) {
        const std::string part = std::string(240, static_cast<char>('a' + i));
        deep += "/" + part;
        relative += part + "/";
    }
    fs::create_directories(deep);
    const std::string last = std::string(100, 'z') + ".txt";
    qrt::test::WriteFile(deep + "/" + last, "deep");
    for (const char* name : {"one.txt", "two.txt", "three.txt"})
        qrt::test::WriteFile(host + "/" + name, std::string("data of ") + name);
    const std::string longName = relative + last;
    ASSERT_GT(longName.size(), 3900u);
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ASSERT_NO_FATAL_FAILURE(
        ZmodemReceive("sz -b -f " + longName + " one.txt two.txt three.txt\r", local, names));
    ASSERT_EQ(names.size(), 8u);
    EXPECT_EQ(names[0], last);
    EXPECT_EQ(qrt::test::ReadFile(names[1]), "deep");
    EXPECT_EQ(names[2], "one.txt");
    EXPECT_EQ(names[4], "two.txt");
    EXPECT_EQ(names[6], "three.txt");
    EXPECT_EQ(qrt::test::ReadFile(names[7]), "data of three.txt");
}

// A batch from sz with a byte of line noise between its first and second file, right behind the first
// file's end: every file arrives, the byte shows after the receive, and nothing reaches the shell.
TEST_P(ZmodemInShells, ABatchGoesOnPastAStrayByteBetweenFiles) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-stray-host");
    const std::string local = Folder("zmodem-stray-local");
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
        qrt::test::WriteFile(host + "/" + name, RandomBytes(5000, static_cast<unsigned>(name[0])));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    ASSERT_TRUE(m_session->Type("sz -b a.bin b.bin c.bin; echo 'SENDER''-END'\r"));
    StrayByteLink link(&m_session->data);
    qrt::transfer::PlatformTransferClock clock;
    qrt::transfer::testing::RecordingEvents events;
    qrt::transfer::GFZmodem engine(link, clock, events);
    engine.SetNamesWithoutFolders(false);
    engine.SetReceiveFolder(local);
    const qrt::transfer::TransferResult result = engine.Receive();
    EXPECT_TRUE(result.ok) << result.reason;
    EXPECT_TRUE(link.strayed);
    ASSERT_EQ(events.received.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(qrt::test::ReadFile(events.received[i].path),
                  qrt::test::ReadFile(host + "/" + std::string(1, static_cast<char>('a' + i)) + ".bin"));
    m_session->Restart(engine.TakeUnread());
    ASSERT_TRUE(m_session->ReadUntil("SENDER-END")) << m_session->Received();
    EXPECT_EQ(m_session->Received().find('x'), 0u) << m_session->Received();
    ASSERT_TRUE(m_session->Run("echo still here")) << m_session->Received();
    EXPECT_EQ(m_session->Received().find("not found"), std::string::npos) << m_session->Received();
}

// bash as the host's shell: its line editor reads lines however the killed sender left the terminal
// (sh leaves it raw, and never takes a line).
class ZmodemInBash : public TelnetTransfers {
protected:
    std::string Shell() const override { return "/bin/bash"; }
};

// sz killed in the middle of a file of a batch: the receive asks once for the rest, which the shell reads
// as a command line and answers; then it ends saying the host stopped sending, keeps no part, and asks no
// more, so the shell has read that one line and no other.
TEST_F(ZmodemInBash, ASenderKilledInsideAFileIsAskedForTheRestOnce) {
    if (!PeerProcess::Available("sz"))
        GTEST_SKIP() << "lrzsz is not installed (scripts/setup installs it)";
    const std::string host = Folder("zmodem-killed-host");
    const std::string local = Folder("zmodem-killed-local");
    qrt::test::WriteFile(host + "/killed-first.bin", RandomBytes(8 << 20, 21));
    qrt::test::WriteFile(host + "/killed-second.bin", RandomBytes(1000, 22));
    ASSERT_TRUE(m_session->Run("cd '" + host + "'"));

    CStringArray names;
    ProgressRecorder progress;
    CZModemFileTransfer transfer(&m_session->data, &names, "");
    transfer.SetReceiveFolder(local);
    transfer.SetProgressDialog(progress.Window());
    bool killed = false;
    progress.onMessage = [&](const qrt::transfer::testing::ProgressMessage& m) {
        if (m.message == WM_XFER_PERCENT && m.wParam >= 5 && !killed)
            killed = KillProcessesWith("killed-first.bin") > 0;
    };
    m_session->Restart();
    ASSERT_TRUE(m_session->Type("sz -b killed-first.bin killed-second.bin\r"));
    ASSERT_EQ(transfer.RecvFiles(), 1);
    EXPECT_EQ(progress.RunUntil({WM_XFER_ABORT, WM_XFER_DONE}, kPatienceMs), UINT(WM_XFER_ABORT));
    ASSERT_TRUE(WorkerDone(transfer.m_bRecvRunning));
    EXPECT_TRUE(killed);
    EXPECT_EQ(AbortText(progress), "The host stopped sending before the last of the files it announced");
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(fs::is_empty(local));
    std::string shown = transfer.TakeUnreadInput();
    ASSERT_TRUE(m_session->Run("echo still here")) << m_session->Received();
    shown += m_session->Received();
    EXPECT_LE(Count(shown, "not found"), 1u) << shown;
}
