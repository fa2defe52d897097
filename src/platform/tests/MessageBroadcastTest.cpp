#include "platform/MessageBroadcast.h"

#include <chrono>
#include <cstring>
#include <functional>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/SpecialFolders.h"
#include "platform/Threads.h"
#include "support/TestSupport.h"

namespace {

constexpr int kPatienceMs = 20000;

// Runs the calling thread's messages until done() holds; false when the time ran out first.
bool PumpUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    const auto deadline = qrt::test::Deadline(timeoutMs);
    const int wake = qrt::GetMessageQueueWakeFd();
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        pollfd ready{wake, POLLIN, 0};
        poll(&ready, 1, 50);
        qrt::AcknowledgeMessageQueueWake();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
    }
    return true;
}

bool Exists(const CString& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

CString EndpointPath(long pid) {
    return qrt::IpcSocketPath(qrt::kBroadcastSocketPrefix + std::to_string(pid));
}

struct Received {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A top-level window of the calling thread that records what reaches it.
class RecordingWindow {
public:
    RecordingWindow() : m_window(qrt::NewWindowHandle()) {
        qrt::RegisterMessageTarget(
            m_window, GetCurrentThreadId(),
            [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
                received.push_back({message, wParam, lParam});
                return 0;
            },
            true);
    }
    ~RecordingWindow() { qrt::UnregisterMessageTarget(m_window); }
    HWND Handle() const { return m_window; }
    const Received* Find(UINT message) const {
        for (const Received& each : received)
            if (each.message == message)
                return &each;
        return nullptr;
    }
    std::vector<Received> received;

private:
    HWND m_window;
};

// The other program: hears the announce, checks the stand-in of the announcing window and answers it
// with its own window; then ends without leaving, as a program that crashed would.
QRT_TEST_CHILD(BroadcastPeer) {
    (void)args;
    RecordingWindow window;
    if (!qrt::JoinMessageBroadcasts())
        return 10;
    const UINT announce = RegisterWindowMessage("QrtTestAnnounce");
    const UINT answer = RegisterWindowMessage("QrtTestAnswer");
    if (!PumpUntil([&] { return window.Find(announce) != nullptr; }))
        return 11;
    // Only registered messages cross; the parent broadcast WM_USER first.
    if (window.received.size() != 1)
        return 12;
    const Received heard = *window.Find(announce);
    HWND sender = reinterpret_cast<HWND>(heard.lParam);
    DWORD process = 0;
    if (heard.wParam != 7 || !IsWindow(sender) || !qrt::IsRemoteWindow(sender) ||
        !GetWindowThreadProcessId(sender, &process) || process != static_cast<DWORD>(getppid()))
        return 13;
    // Sent: back from SendMessage once the stand-in has passed it on.
    SendMessage(sender, answer, reinterpret_cast<WPARAM>(window.Handle()), -5);
    _exit(0);
}

} // namespace

TEST(MessageBroadcast, TwoProcessesExchangeABroadcastAndAnswerEachOthersWindows) {
    RecordingWindow window;
    ASSERT_TRUE(qrt::JoinMessageBroadcasts()) << GetLastError();
    struct stat info {};
    ASSERT_EQ(stat(EndpointPath(getpid()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    const UINT announce = RegisterWindowMessage("QrtTestAnnounce");
    const UINT answer = RegisterWindowMessage("QrtTestAnswer");
    const int child = qrt::test::StartChild("BroadcastPeer");
    // Ready once its endpoint takes a connection (an empty one, which it drops).
    const CString childEndpoint = qrt::kBroadcastSocketPrefix + std::to_string(child);
    ASSERT_TRUE(PumpUntil([&] { return qrt::IpcConnection::Connect(childEndpoint) != nullptr; }));
    PostMessage(HWND_BROADCAST, WM_USER, 1, 2);
    // Sent here (the editor posts its own): other processes get it posted either way.
    SendMessage(HWND_BROADCAST, announce, 7, reinterpret_cast<LPARAM>(window.Handle()));
    ASSERT_TRUE(PumpUntil([&] { return window.Find(answer) != nullptr; }));
    EXPECT_EQ(qrt::test::WaitChild(child), 0);

    // Our own broadcast reached us too, locally (sent, so already handled) and once.
    int announces = 0;
    for (const Received& each : window.received)
        announces += each.message == announce;
    EXPECT_EQ(announces, 1);

    const Received reply = *window.Find(answer);
    EXPECT_EQ(reply.lParam, -5);
    HWND peer = reinterpret_cast<HWND>(reply.wParam);
    ASSERT_TRUE(qrt::IsRemoteWindow(peer));
    DWORD process = 0;
    GetWindowThreadProcessId(peer, &process);
    EXPECT_EQ(process, static_cast<DWORD>(child));

    // The child died with its socket in place: the first message for its window finds it dead, the
    // stand-in goes and so does the socket.
    EXPECT_TRUE(Exists(EndpointPath(child)));
    PostMessage(peer, answer, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(peer); }));
    EXPECT_FALSE(Exists(EndpointPath(child)));

    qrt::LeaveMessageBroadcasts();
    EXPECT_FALSE(Exists(EndpointPath(getpid())));
}

TEST(MessageBroadcast, MalformedAndOversizedFramesAreDropped) {
    RecordingWindow window;
    ASSERT_TRUE(qrt::JoinMessageBroadcasts());
    const UINT probe = RegisterWindowMessage("QrtTestProbe");
    const std::vector<qrt::IpcFields> bad = {
        {},
        {"post"},
        {"post", "QrtTestProbe", "1", "2"},                         // no window bits
        {"post", "QrtTestProbe", "x", "2", "0"},                    // not a number
        {"post", "QrtTestProbe", "1", "2", "4"},                    // unknown window bits
        {"post", "QrtTestProbe", "99999999999999999999", "2", "0"}, // too large
        {"post", "", "1", "2", "0"},                                // no name
        {"post", CString(300, 'n'), "1", "2", "0"},                 // name too long
        {"window", "1", "QrtTestProbe", "1", "2", "0"},             // not a window of this process
        {"other", "QrtTestProbe", "1", "2", "0"},
        {"post", "QrtTestProbe", "1", CString(2000, '1'), "0"}, // larger than a frame may be
    };
    const CString self = qrt::kBroadcastSocketPrefix + std::to_string(getpid());
    for (const auto& fields : bad) {
        auto connection = qrt::IpcConnection::Connect(self);
        ASSERT_TRUE(connection);
        connection->Send(qrt::EncodeIpcFields(fields));
    }
    // Connections are served in order: once a good frame arrives, every bad one has been looked at.
    auto connection = qrt::IpcConnection::Connect(self);
    ASSERT_TRUE(connection);
    connection->Send(qrt::EncodeIpcFields({"post", "QrtTestProbe", "3", "-4", "0"}));
    ASSERT_TRUE(PumpUntil([&] { return window.Find(probe) != nullptr; }));
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].wParam, 3u);
    EXPECT_EQ(window.received[0].lParam, -4);
    qrt::LeaveMessageBroadcasts();
}

namespace {

// Runs as another user (root tests only): listens on an endpoint, says so on the inherited descriptor
// args[0], and reports whether anything arrived.
QRT_TEST_CHILD(ForeignEndpoint) {
    const CString path = EndpointPath(getpid());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 10;
    // The listener's credentials are those of the moment it listens.
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0 || listen(fd, 4) != 0)
        return 11;
    const int ready = std::stoi(args.at(0));
    if (write(ready, "r", 1) != 1)
        return 12;
    close(ready);
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, qrt::test::Scaled(kPatienceMs)) != 1)
        return 13;
    const int connection = accept(fd, nullptr, nullptr);
    char byte;
    // The refusing side closes without a byte.
    return read(connection, &byte, 1) == 0 ? 0 : 14;
}

// Connects as another user to the endpoint args[0] and sends a well-formed broadcast.
QRT_TEST_CHILD(ForeignSender) {
    if (setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
        return 10;
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, args.at(0).c_str(), sizeof address.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return 11;
    std::vector<BYTE> frame = qrt::EncodeIpcFields({"post", "QrtTestForeign", "1", "1", "0"});
    const uint32_t length = static_cast<uint32_t>(frame.size());
    frame.insert(frame.begin(), reinterpret_cast<const BYTE*>(&length),
                 reinterpret_cast<const BYTE*>(&length) + 4);
    // Either the bytes go into the socket or the refusal already closed it; both are fine.
    const ssize_t written = write(fd, frame.data(), frame.size());
    (void)written;
    char byte;
    return read(fd, &byte, 1) <= 0 ? 0 : 12;
}

} // namespace

TEST(MessageBroadcast, AnotherUsersProcessIsNeitherHeardNorTold) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run a process as another user";
    RecordingWindow window;
    ASSERT_TRUE(qrt::JoinMessageBroadcasts());
    const CString self = qrt::kBroadcastSocketPrefix + std::to_string(getpid());
    const CString selfPath = EndpointPath(getpid());
    const UINT foreign = RegisterWindowMessage("QrtTestForeign");
    const UINT own = RegisterWindowMessage("QrtTestOwn");

    // Open the way to our socket for the other user; only the credentials check then stands in its way.
    std::vector<CString> folders;
    for (CString folder = GetPrivateTempFolder(); folder.size() > qrt::test::TestHome().size();
         folder = folder.substr(0, folder.rfind('/')))
        folders.push_back(folder);
    folders.push_back(qrt::test::TestHome());
    for (const CString& folder : folders)
        ASSERT_EQ(chmod(folder.c_str(), 0711), 0) << folder;
    ASSERT_EQ(chmod(selfPath.c_str(), 0666), 0);
    const int sender = qrt::test::StartChild("ForeignSender", {selfPath});
    EXPECT_EQ(qrt::test::WaitChild(sender), 0);
    for (const CString& folder : folders)
        chmod(folder.c_str(), 0700);
    chmod(selfPath.c_str(), 0600);

    // Served in order: once a broadcast of our own has come round, the foreign one was refused before it.
    auto connection = qrt::IpcConnection::Connect(self);
    ASSERT_TRUE(connection) << GetLastError();
    connection->Send(qrt::EncodeIpcFields({"post", "QrtTestOwn", "0", "0", "0"}));
    ASSERT_TRUE(PumpUntil([&] { return window.Find(own) != nullptr; }));
    EXPECT_EQ(window.Find(foreign), nullptr);

    // And a broadcast of ours does not go to the other user's endpoint.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const int listener = qrt::test::StartChild("ForeignEndpoint", {std::to_string(ready[1])});
    close(ready[1]);
    pollfd waiting{ready[0], POLLIN, 0};
    char byte = 0;
    ASSERT_EQ(poll(&waiting, 1, kPatienceMs), 1);
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    close(ready[0]);
    PostMessage(HWND_BROADCAST, own, 0, 0);
    EXPECT_EQ(qrt::test::WaitChild(listener), 0);
    EXPECT_TRUE(Exists(EndpointPath(listener))); // alive, so not taken for dead either
    unlink(EndpointPath(listener).c_str());
    qrt::LeaveMessageBroadcasts();
}
