// Messages between the suite's own processes of one user (conversations between programs, hand-overs
// between a program and its helper): a named Unix-domain stream socket in the user's private runtime
// folder, carrying framed messages.
//
// Usage rules:
// - A name is 1 to 64 characters of letters, digits, '.', '_' and '-', not starting with '.'; the socket
//   is "<name>.sock" in GetPrivateTempFolder() (a folder of mode 0700 owned by the user), with mode 0600.
// - Both ends check the other's credentials (SO_PEERCRED): only a process of the same user is talked to;
//   another is refused with ERROR_ACCESS_DENIED and its connection closed.
// - A message is a 32-bit little-endian byte count and that many bytes; at most kMaxIpcMessage bytes. A
//   longer announced message means the peer is broken: the connection is closed (ERROR_INVALID_DATA).
// - Calls block the calling thread; Receive and Accept wait at most the given time (INFINITE for no
//   limit). A message that arrives in parts across several timed-out calls is kept, not lost.
// - One thread may Send while another Receives on the same connection; Shutdown may come from any
//   thread and ends both. The descriptor is closed only with the object.
// - A connection reads no further than the message it is receiving, and holds only that message's
//   bytes; a server with many peers shares an IpcReceiveBudget among them, so that what their half-sent
//   messages hold together stays bounded. Large messages live in pages of their own that go back to the
//   system the moment the message is complete or its connection closed.
// - A signal that ends the process by default (SIGTERM, SIGINT, SIGHUP) first removes the socket and
//   lock files of its open listeners; a program that takes those signals itself, or ends without its
//   destructors, calls RemoveFilesOfOpenListeners; a name whose process ended without that is reclaimed
//   by RemoveAbandoned.
// - Failures return null or FALSE with the last error set.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <sys/types.h>

#include "platform/Types.h"

namespace qrt {

inline constexpr size_t kMaxIpcMessage = 16 * 1024 * 1024;
// A message up to this size needs nothing of a shared budget: small requests keep flowing while large
// ones wait.
inline constexpr size_t kIpcUnbudgetedMessage = 64 * 1024;

// Room for the large messages that several connections are receiving at once. A connection takes a
// message's whole length before it reads the message's bytes, and waits (reading nothing more, so that
// its peer's writes block) while the room is taken: a message once begun always has room to finish, so
// peers sending large messages together wait for each other instead of deadlocking.
class IpcReceiveBudget {
public:
    explicit IpcReceiveBudget(size_t bytes) : m_capacity(bytes), m_left(bytes) {}
    IpcReceiveBudget(const IpcReceiveBudget&) = delete;
    IpcReceiveBudget& operator=(const IpcReceiveBudget&) = delete;
    size_t Capacity() const { return m_capacity; }
    size_t Left() const;

private:
    friend class IpcConnection;
    // false when the room did not come free by the deadline (none: wait without a limit).
    bool Take(size_t bytes, bool limited, std::chrono::steady_clock::time_point deadline);
    void Give(size_t bytes);

    const size_t m_capacity;
    mutable std::mutex m_guard; // guards m_left
    std::condition_variable m_freed;
    size_t m_left;
};

// Who is at the other end of a connection, as the kernel reports it.
struct IpcPeer {
    long pid = 0;
    unsigned uid = ~0u;
    unsigned gid = ~0u;
};

// Whether a peer may talk to a process running as ownUid: only the same user.
bool IsIpcPeerAllowed(const IpcPeer& peer, unsigned ownUid);

// The path of a name's socket; "" (ERROR_INVALID_NAME) for a name outside the rules, or with the error
// of GetPrivateTempFolder when there is no private folder, or ERROR_BAD_PATHNAME when the
// path does not fit a socket address.
CString IpcSocketPath(const CString& name);

class IpcConnection {
public:
    // Connects to a listener of this user; ERROR_FILE_NOT_FOUND when none listens on the name.
    static std::unique_ptr<IpcConnection> Connect(const CString& name);
    ~IpcConnection();
    IpcConnection(const IpcConnection&) = delete;
    IpcConnection& operator=(const IpcConnection&) = delete;

    // Sends one message whole; ERROR_BROKEN_PIPE when the peer has gone, ERROR_INVALID_PARAMETER for
    // one longer than kMaxIpcMessage.
    BOOL Send(const void* data, size_t size);
    BOOL Send(const std::vector<BYTE>& message) { return Send(message.data(), message.size()); }
    // Receives the next message; ERROR_TIMEOUT when none is complete in time, ERROR_BROKEN_PIPE when
    // the peer closed (also in the middle of a message), ERROR_INVALID_DATA as above.
    BOOL Receive(std::vector<BYTE>& message, DWORD timeoutMs = INFINITE);

    // Hands a descriptor (a connected socket, say) to the peer with SCM_RIGHTS; the caller keeps its own
    // copy. Not to be mixed with a message the peer has not read yet.
    BOOL SendDescriptor(int descriptor);
    // Takes a descriptor the peer handed over; the caller owns it. ERROR_INVALID_DATA when what came
    // carried none (the connection is then closed), otherwise the errors of Receive.
    BOOL ReceiveDescriptor(int& descriptor, DWORD timeoutMs = INFINITE);

    const IpcPeer& Peer() const { return m_peer; }
    // Lowers the longest message this end accepts (a protocol of small messages need not hold 16 MiB for
    // a broken peer); a longer one is refused as above.
    void SetMaxMessage(size_t bytes) { m_maxMessage = std::min(bytes, kMaxIpcMessage); }
    // Makes messages longer than kIpcUnbudgetedMessage take their room from a budget shared with other
    // connections. A message longer than the whole budget is refused (ERROR_NOT_ENOUGH_MEMORY, the
    // connection closed); one that finds the room taken waits, which a timed Receive reports as
    // ERROR_TIMEOUT. A received message keeps its room until the next Receive or ReleaseReceived: what
    // the receiver makes of it meanwhile counts against the budget too. Set before the first Receive.
    void ShareReceiveBudget(std::shared_ptr<IpcReceiveBudget> budget) { m_budget = std::move(budget); }
    // The receiver is done with the message it received last: its room goes back to the budget.
    void ReleaseReceived();
    // Ends the connection both ways (the peer sees it closed); callable from any thread, at once.
    void Shutdown();

private:
    friend class IpcListener;
    // The bytes of the message being received.
    class Body {
    public:
        Body() = default;
        ~Body() { Release(); }
        Body(const Body&) = delete;
        Body& operator=(const Body&) = delete;
        bool Allocate(size_t size);
        void Release();
        BYTE* Data() { return m_data; }

    private:
        BYTE* m_data = nullptr;
        size_t m_size = 0;
        bool m_mapped = false;
    };

    IpcConnection(int fd, const IpcPeer& peer) : m_fd(fd), m_peer(peer) {}
    void Close();
    // Lets go of the message being received and of the room it took.
    void DropMessage();
    const int m_fd;
    std::atomic<bool> m_open{true};
    IpcPeer m_peer;
    size_t m_maxMessage = kMaxIpcMessage;
    std::shared_ptr<IpcReceiveBudget> m_budget;
    BYTE m_header[4] = {};
    size_t m_headerHave = 0;
    bool m_bodyReady = false; // the header is whole, the room taken and the body allocated
    size_t m_length = 0;      // the body's length, once the header is whole
    size_t m_taken = 0;       // what the body took of m_budget
    size_t m_held = 0;        // what the message last handed out still holds of m_budget
    Body m_body;
    size_t m_bodyHave = 0;
};

class IpcListener {
public:
    // Listens on a name. A socket left behind by a process that ended is replaced; a name that another
    // listener serves gives ERROR_ALREADY_EXISTS.
    static std::unique_ptr<IpcListener> Create(const CString& name);
    // Removes the socket and its lock file, unless another listener has taken the name since.
    ~IpcListener();
    // Removes a name's socket and lock file when no listener answers there any more (its process ended).
    static void RemoveAbandoned(const CString& name);
    // The same for every name "<prefix><process id>" whose process no longer runs: what programs that
    // were killed left behind.
    static void RemoveAbandonedOfEndedProcesses(const CString& prefix);
    // Removes the socket and lock files of every listener this process has open, at once, for a process
    // that is about to end without its destructors (ended by its stop's backstop, or by the loss of its
    // display). Safe in a signal handler. No new connection reaches those listeners afterwards.
    static void RemoveFilesOfOpenListeners();
    IpcListener(const IpcListener&) = delete;
    IpcListener& operator=(const IpcListener&) = delete;

    // The next connection of this user; connections of other users are closed and skipped until the
    // time is up (ERROR_TIMEOUT).
    std::unique_ptr<IpcConnection> Accept(DWORD timeoutMs = INFINITE);
    // Makes a waiting Accept, and every later one, return at once with ERROR_OPERATION_ABORTED: a thread
    // that waits without a limit is let go this way. Callable from any thread.
    void Interrupt();
    // Readable when a connection waits, for a thread that watches other descriptors too.
    int Descriptor() const { return m_fd; }

private:
    IpcListener(int fd, const CString& path) : m_fd(fd), m_path(path) {}
    int m_fd;
    int m_interrupt = -1; // an event descriptor, readable once Interrupt was called
    CString m_path;
    // The socket file this listener made, told apart from one made later under the same name.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    int m_exitSlot = -1; // its entry among the files a terminating signal removes
};

} // namespace qrt
