/*
 * Tests a named local IPC layer built on Unix stream sockets. A listener owns a "name.sock" socket
 * and a "name.sock.lock" file in the private temp folder. Connections exchange frames made of a
 * 4-byte length in host byte order followed by that many bytes. Peers are checked by user id,
 * large incoming frames reserve room in an optional shared receive budget, and failures are
 * reported through GetLastError codes. Child processes declared with QRT_TEST_CHILD are started by
 * name with string arguments. RawClient bypasses the framing so that partial, oversized and cut
 * frames can be put on the wire.
 */
#include "platform/IpcSocket.h"
#include "platform/SpecialFolders.h"

#include <cstring>
#include <filesystem>
#include <future>
#include <thread>

#include <csignal>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

using qrt::IpcConnection;
using qrt::IpcListener;
using qrt::IpcPeer;
using qrt::IpcReceiveBudget;

namespace {

std::vector<BYTE> Bytes(const std::string& text) {
    return std::vector<BYTE>(text.begin(), text.end());
}

// A client that writes raw bytes, to put broken frames on the wire.
class RawClient {
public:
    // address is zeroed and strncpy copies at most sun_path less one byte, so the path always ends
    // in a zero. A failed connect is only reported through Connected, and the descriptor is still
    // closed by Close.
    explicit RawClient(const CString& path) : m_fd(socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { Close(); }
    bool Connected() const { return m_connected; }
    void Write(const std::string& bytes) {
        // A fatal assertion inside a helper returns only from Write, and the test goes on.
        ASSERT_EQ(write(m_fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Resetting to -1 makes a second Close, such as the destructor's after an explicit Close, do
    // nothing.
    void Close() {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
    bool m_connected = false;
};

// Copies the length's in-memory bytes, so 5 on a little-endian machine gives 05 00 00 00, the
// header a frame starts with.
std::string Header(uint32_t length) {
    return std::string(reinterpret_cast<const char*>(&length), 4);
}

} // namespace

// The second peer field is the user id checked against own. Only an equal uid passes: a matching
// group and root do not. All-ones credentials are refused even when own is all-ones too.
TEST(IpcSocket, OnlyTheSameUserIsAllowed) {
    struct Case {
        IpcPeer peer;
        unsigned own;
        bool allowed;
    } cases[] = {
        {{100, 1000, 1000}, 1000, true}, {{100, 1001, 1000}, 1000, false}, // same group is not enough
        {{100, 0, 0}, 1000, false},                                        // not even root
        {{100, 0, 0}, 0, true},          {{0, ~0u, ~0u}, ~0u, false}, // credentials that could not be read
    };
    for (const Case& c : cases)
        EXPECT_EQ(qrt::IsIpcPeerAllowed(c.peer, c.own), c.allowed) << c.peer.uid << " for " << c.own;
}

// A valid name maps to name + ".sock" in the private folder. Empty, leading-dot, path-like, spaced
// and 65-character names give an empty path with ERROR_INVALID_NAME.
TEST(IpcSocket, NamesStayInThePrivateFolder) {
    EXPECT_EQ(qrt::IpcSocketPath("qrt-dde_1.0"), GetPrivateTempFolder() + "/qrt-dde_1.0.sock");
    for (const CString& bad : {CString(), CString(".hidden"), CString("../escape"), CString("a/b"),
                               CString("with space"), CString(65, 'x')}) {
        // Clearing the error first proves that each rejection sets it.
        SetLastError(0);
        EXPECT_EQ(qrt::IpcSocketPath(bad), "") << bad;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME) << bad;
    }
}

// Connects to the name in args[0], checks that the listener is its parent, and echoes each frame
// reversed until "quit". Exit codes 10 to 13 tell which step failed: 13 means a Receive failed or
// timed out before "quit".
QRT_TEST_CHILD(IpcEcho) {
    auto connection = IpcConnection::Connect(args.at(0));
    if (!connection)
        return 10;
    if (connection->Peer().pid != getppid())
        return 11;
    std::vector<BYTE> message;
    while (connection->Receive(message, 10000)) {
        if (message == Bytes("quit"))
            return 0;
        std::vector<BYTE> reply(message.rbegin(), message.rend());
        if (!connection->Send(reply))
            return 12;
    }
    return 13;
}

TEST(IpcSocket, TwoProcessesExchangeFramedMessages) {
    auto listener = IpcListener::Create("echo-test");
    ASSERT_TRUE(listener) << GetLastError();
    struct stat info {};
    ASSERT_EQ(stat(qrt::IpcSocketPath("echo-test").c_str(), &info), 0);
    // The socket is readable and writable by its owner only, inside a folder that only the owner
    // can enter.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(GetPrivateTempFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    int child = qrt::test::StartChild("IpcEcho", {"echo-test"});
    auto connection = listener->Accept(10000);
    ASSERT_TRUE(connection) << GetLastError();
    // Accept fills Peer from the connecting process, so its pid matches the started child.
    EXPECT_EQ(connection->Peer().pid, child);
    EXPECT_EQ(connection->Peer().uid, getuid());

    // A 1 MiB message with a byte pattern of i*7, so a reordered or lost chunk changes the reply.
    std::vector<BYTE> large(1 << 20);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<BYTE>(i * 7);
    // An empty frame and embedded zeros check that length, not content, bounds a frame.
    const std::vector<std::vector<BYTE>> messages = {{}, Bytes("hello"), {0, 1, 0, 2}, large};
    // All sent before any answer is read: frames keep their bounds in the byte stream.
    for (const auto& message : messages)
        ASSERT_TRUE(connection->Send(message));
    for (const auto& message : messages) {
        // Starting non-empty shows that Receive replaces the contents, so the empty message comes
        // back empty.
        std::vector<BYTE> reply{9};
        ASSERT_TRUE(connection->Receive(reply, 10000)) << GetLastError();
        EXPECT_EQ(reply, std::vector<BYTE>(message.rbegin(), message.rend()));
    }
    ASSERT_TRUE(connection->Send(Bytes("quit")));
    // After "quit" the child exits 0, closing its end.
    EXPECT_EQ(qrt::test::WaitChild(child), 0);

    std::vector<BYTE> none;
    // Once the peer is gone, both directions fail with ERROR_BROKEN_PIPE.
    EXPECT_FALSE(connection->Receive(none, 10000));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    EXPECT_FALSE(connection->Send(Bytes("late")));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST(IpcSocket, PartialOversizedAndCutFrames) {
    auto listener = IpcListener::Create("raw-test");
    ASSERT_TRUE(listener);
    const CString path = qrt::IpcSocketPath("raw-test");
    std::vector<BYTE> message;

    RawClient partial(path);
    ASSERT_TRUE(partial.Connected());
    auto connection = listener->Accept(10000);
    ASSERT_TRUE(connection);
    // The header promises 5 bytes but only 2 arrive: a zero timeout returns at once with
    // ERROR_TIMEOUT.
    partial.Write(Header(5) + "ab");
    EXPECT_FALSE(connection->Receive(message, 0));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // The rest of the first frame and the next header arrive in one write. Receive stops at the
    // frame bound and keeps the extra header for the next call.
    partial.Write("cde" + Header(1));
    ASSERT_TRUE(connection->Receive(message, 10000));
    EXPECT_EQ(message, Bytes("abcde")) << "the part received before the timeout was kept";
    partial.Write("!");
    ASSERT_TRUE(connection->Receive(message, 10000));
    EXPECT_EQ(message, Bytes("!"));

    // A length above kMaxIpcMessage is refused with ERROR_INVALID_DATA before any body is read,
    // and the connection is closed.
    partial.Write(Header(qrt::kMaxIpcMessage + 1));
    EXPECT_FALSE(connection->Receive(message, 10000));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_FALSE(connection->Receive(message, 0)) << "the connection was dropped";

    RawClient cut(path);
    auto second = listener->Accept(10000);
    ASSERT_TRUE(second);
    // 3 of 10 promised bytes, then end of stream: broken pipe, not a timeout.
    cut.Write(Header(10) + "abc");
    cut.Close();
    EXPECT_FALSE(second->Receive(message, 10000));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);

    // The length is checked before the data pointer is used, so nullptr reaches only the
    // ERROR_INVALID_PARAMETER path.
    EXPECT_FALSE(second->Send(nullptr, qrt::kMaxIpcMessage + 1));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(IpcSocket, OneListenerPerNameAndLeftoverSocketsReplaced) {
    auto first = IpcListener::Create("unique");
    ASSERT_TRUE(first);
    EXPECT_FALSE(IpcListener::Create("unique"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    first.reset();
    EXPECT_FALSE(IpcConnection::Connect("unique"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // A socket file whose listener has gone is replaced; another kind of file is not touched.
    const CString path = qrt::IpcSocketPath("unique");
    // Bound and closed without listen, as a killed program leaves its socket: nothing accepts on
    // it, so Create may replace it.
    int leftover = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(leftover, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(leftover);
    auto replaced = IpcListener::Create("unique");
    ASSERT_TRUE(replaced) << GetLastError();
    auto client = IpcConnection::Connect("unique");
    ASSERT_TRUE(client);
    EXPECT_TRUE(replaced->Accept(10000));
    replaced.reset();

    // A regular file at the socket path blocks Create, and its contents are left untouched.
    qrt::test::WriteFile(path, "not a socket");
    EXPECT_FALSE(IpcListener::Create("unique"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(qrt::test::ReadFile(path), "not a socket");
}

TEST(IpcSocket, AClosingListenerRemovesItsOwnFilesOnly) {
    const CString path = qrt::IpcSocketPath("owned");
    const CString lockPath = path + ".lock";
    auto first = IpcListener::Create("owned");
    ASSERT_TRUE(first);
    first.reset();
    EXPECT_FALSE(std::filesystem::exists(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(lockPath.c_str()));

    // The name was taken over while the first still listened: its closing leaves the newer files alone.
    first = IpcListener::Create("owned");
    ASSERT_TRUE(first);
    // Unlinking the socket lets a second listener claim the name while the first still runs. The
    // first's teardown must then spare the lock file and the new socket, which still accepts.
    ASSERT_EQ(unlink(path.c_str()), 0);
    auto second = IpcListener::Create("owned");
    ASSERT_TRUE(second);
    first.reset();
    EXPECT_TRUE(std::filesystem::exists(lockPath.c_str()));
    auto client = IpcConnection::Connect("owned");
    ASSERT_TRUE(client);
    EXPECT_TRUE(second->Accept(10000));
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(lockPath.c_str()));
}

// Interrupt may run before the thread reaches Accept. Because the interrupt persists, the wait
// ends with ERROR_OPERATION_ABORTED in either order.
TEST(IpcSocket, AnAcceptWithoutALimitIsLetGoByInterrupt) {
    auto listener = IpcListener::Create("interrupted");
    ASSERT_TRUE(listener);
    std::promise<DWORD> error;
    std::thread waiter([&] {
        const bool accepted = static_cast<bool>(listener->Accept());
        error.set_value(accepted ? 0 : GetLastError());
    });
    listener->Interrupt();
    auto result = error.get_future();
    // Bounded so that a regression fails instead of hanging the run.
    ASSERT_EQ(result.wait_for(std::chrono::milliseconds(qrt::test::Scaled(10000))),
              std::future_status::ready);
    waiter.join();
    EXPECT_EQ(result.get(), DWORD(ERROR_OPERATION_ABORTED));
    EXPECT_FALSE(listener->Accept());
    EXPECT_EQ(GetLastError(), DWORD(ERROR_OPERATION_ABORTED)) << "the interrupt stays";
}

// Large messages take their whole length from the shared room before their bytes are read; one that
// finds it taken waits (small ones pass meanwhile), and what a connection took comes back once the
// receiver is done with its message or its peer goes.
TEST(IpcSocket, LargeMessagesShareABoundedRoom) {
    auto listener = IpcListener::Create("budget-test");
    ASSERT_TRUE(listener);
    const CString path = qrt::IpcSocketPath("budget-test");
    // The smallest budgeted size. A room of 2*large+10 fits two such messages with 10 bytes to
    // spare.
    const size_t large = qrt::kIpcUnbudgetedMessage + 1;
    auto budget = std::make_shared<IpcReceiveBudget>(2 * large + 10);
    struct Peer {
        std::unique_ptr<RawClient> raw;
        std::unique_ptr<IpcConnection> connection;
    };
    auto connect = [&] {
        Peer peer{std::make_unique<RawClient>(path), nullptr};
        peer.connection = listener->Accept(10000);
        if (peer.connection)
            peer.connection->ShareReceiveBudget(budget);
        return peer;
    };
    Peer first = connect(), second = connect(), third = connect();
    ASSERT_TRUE(first.connection && second.connection && third.connection);
    std::vector<BYTE> message;

    // Header plus 5 body bytes: the Receive below times out but has already reserved the whole
    // length, so two of these leave 10.
    first.raw->Write(Header(uint32_t(large)) + "begun");
    second.raw->Write(Header(uint32_t(large)) + "begun");
    EXPECT_FALSE(first.connection->Receive(message, 0));
    EXPECT_FALSE(second.connection->Receive(message, 0));
    EXPECT_EQ(budget->Left(), 10u) << "each half-sent message holds its whole length";

    const std::string body(large, 'x');
    third.raw->Write(Header(uint32_t(large)) + body);
    // The full body is written, but without room Receive does not start reading it and times out
    // after 50 ms.
    EXPECT_FALSE(third.connection->Receive(message, 50));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT) << "no room: the third waits";
    third.raw->Write(Header(3) + "big"); // queued behind the large one, which must come first

    Peer small = connect();
    ASSERT_TRUE(small.connection);
    small.raw->Write(Header(5) + "small");
    ASSERT_TRUE(small.connection->Receive(message, 10000));
    EXPECT_EQ(message, Bytes("small")) << "small messages need no room";

    // The first peer's close fails its Receive and releases its reservation (room L+10), which
    // lets the third take L and leaves 10.
    first.raw->Close();
    EXPECT_FALSE(first.connection->Receive(message, 10000));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    ASSERT_TRUE(third.connection->Receive(message, 10000)) << GetLastError();
    EXPECT_EQ(message, Bytes(body));
    EXPECT_EQ(budget->Left(), 10u) << "a received message keeps its room while the receiver holds it";
    ASSERT_TRUE(third.connection->Receive(message, 10000));
    EXPECT_EQ(message, Bytes("big"));
    // Receiving "big", which is small and unbudgeted, releases the third's earlier message, so the
    // room goes back to L+10.
    EXPECT_EQ(budget->Left(), large + 10) << "the next receive gave its room back";

    Peer greedy = connect();
    ASSERT_TRUE(greedy.connection);
    // Asking for more than the whole capacity can never fit, so it fails at once instead of
    // waiting.
    greedy.raw->Write(Header(uint32_t(budget->Capacity() + 1)));
    EXPECT_FALSE(greedy.connection->Receive(message, 10000));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY) << "longer than the whole room: refused at once";
    EXPECT_FALSE(greedy.connection->Receive(message, 0)) << "and the connection dropped";

    // Destroying a connection returns its reservation, so the room is full again.
    second.connection.reset();
    EXPECT_EQ(budget->Left(), budget->Capacity());
}

// Holds a listener and sleeps in pause until a signal ends the process.
QRT_TEST_CHILD(ListenUntilKilled) {
    auto listener = IpcListener::Create(args.at(0));
    if (!listener)
        return 10;
    for (;;)
        pause();
}

// A signal that ends the program by default first takes the program's socket and lock file away.
TEST(IpcSocket, AProgramEndedBySignalLeavesNoFilesBehind) {
    // The listener starts asynchronously in the child, so the test probes with Connect every 10 ms
    // for up to 10 s before sending the signal. Each probe connection is dropped at once.
    for (int signal : {SIGTERM, SIGHUP}) {
        const CString name = "signalled-" + std::to_string(signal);
        const CString path = qrt::IpcSocketPath(name);
        const int child = qrt::test::StartChild("ListenUntilKilled", {name});
        bool listening = false;
        for (const auto deadline = qrt::test::Deadline(10000);
             !listening && std::chrono::steady_clock::now() < deadline;) {
            if (auto probe = IpcConnection::Connect(name))
                listening = true;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(listening) << signal;
        ASSERT_TRUE(std::filesystem::exists((path + ".lock").c_str()));
        kill(child, signal);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The files are removed, yet the exit status still shows death by that signal rather than
        // a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "it still ends by the signal";
        EXPECT_FALSE(std::filesystem::exists(path.c_str())) << signal;
        EXPECT_FALSE(std::filesystem::exists((path + ".lock").c_str())) << signal;
    }
}

// Files of a name whose process ended are taken away; those of a running process, and names of another
// form, stay.
TEST(IpcSocket, AbandonedFilesOfEndedProcessesAreRemoved) {
    // Forks a child that exits at once and reaps it, giving a pid whose process has ended.
    auto endedProcess = [] {
        const pid_t pid = fork();
        if (pid == 0)
            _exit(0);
        waitpid(pid, nullptr, 0);
        return pid;
    };
    const pid_t ended = endedProcess(), alsoEnded = endedProcess();
    ASSERT_GT(ended, 0);
    ASSERT_GT(alsoEnded, 0);

    const CString folder = GetPrivateTempFolder();
    // Always leaves a lock file. With socketToo it also leaves a bound socket that nothing listens
    // on.
    auto leave = [&](const CString& name, bool socketToo) {
        const CString path = folder + "/" + name + ".sock";
        qrt::test::WriteFile(path + ".lock", "");
        if (!socketToo)
            return;
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(fd); // a socket nobody listens on, as a killed program leaves it
    };
    // Names are the prefix plus a pid. "sweepy." does not begin with "sweep.", so it must survive
    // the sweep even with an ended pid.
    const CString dead = "sweep." + std::to_string(ended);
    const CString deadLockOnly = "sweep." + std::to_string(alsoEnded);
    const CString running = "sweep." + std::to_string(getpid());
    const CString other = "sweepy." + std::to_string(ended);
    leave(dead, true);
    leave(deadLockOnly, false);
    leave(running, true);
    leave(other, true);

    // Removes both files of prefixed names whose pid has ended, including a lock file whose socket
    // is missing. Names of running processes stay.
    IpcListener::RemoveAbandonedOfEndedProcesses("sweep.");
    auto exists = [&](const CString& name, const char* suffix) {
        return std::filesystem::exists((folder + "/" + name + suffix).c_str());
    };
    EXPECT_FALSE(exists(dead, ".sock"));
    EXPECT_FALSE(exists(dead, ".sock.lock"));
    EXPECT_FALSE(exists(deadLockOnly, ".sock.lock")) << "a lock file without its socket";
    EXPECT_TRUE(exists(running, ".sock")) << "its process runs";
    EXPECT_TRUE(exists(other, ".sock")) << "another prefix";
    // The survivors are removed by hand so later runs start from a clean folder.
    for (const CString& name : {running, other}) {
        std::filesystem::remove((folder + "/" + name + ".sock").c_str());
        std::filesystem::remove((folder + "/" + name + ".sock.lock").c_str());
    }
}
