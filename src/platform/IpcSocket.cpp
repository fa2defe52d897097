// Unix-domain stream sockets with peer-credential checks and length-prefixed messages.
#include "platform/IpcSocket.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SpecialFolders.h"

namespace qrt {

namespace {

constexpr size_t kHeader = 4;
constexpr size_t kMaxName = 64;

using Clock = std::chrono::steady_clock;

bool ValidName(const CString& name) {
    if (name.empty() || name.size() > kMaxName || name[0] == '.')
        return false;
    for (char c : name) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

bool AddressOf(const CString& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool ReadPeer(int fd, IpcPeer& peer) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
        return false;
    peer.pid = credentials.pid;
    peer.uid = credentials.uid;
    peer.gid = credentials.gid;
    return true;
}

// Milliseconds left until deadline for poll: -1 without a limit, 0 once it has passed.
int Remaining(DWORD timeoutMs, Clock::time_point deadline) {
    if (timeoutMs == INFINITE)
        return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// Waits until fd is readable; false with the last error set on timeout or failure.
bool WaitReadable(int fd, DWORD timeoutMs, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        int ready = poll(&entry, 1, Remaining(timeoutMs, deadline));
        if (ready > 0)
            return true;
        if (ready == 0) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
        if (errno != EINTR) {
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
    }
}

// Connects to the socket at path; -1 with errno on failure.
int ConnectTo(const CString& path) {
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

} // namespace

bool IsIpcPeerAllowed(const IpcPeer& peer, unsigned ownUid) {
    return peer.uid == ownUid && peer.uid != ~0u;
}

CString IpcSocketPath(const CString& name) {
    if (!ValidName(name)) {
        SetLastError(ERROR_INVALID_NAME);
        return {};
    }
    CString folder = GetPrivateTempFolder();
    if (folder.empty())
        return {};
    CString path = folder + "/" + name + ".sock";
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        SetLastError(ERROR_BAD_PATHNAME);
        return {};
    }
    return path;
}

// ---- IpcConnection ----

std::unique_ptr<IpcConnection> IpcConnection::Connect(const CString& name) {
    CString path = IpcSocketPath(name);
    if (path.empty())
        return nullptr;
    int fd = ConnectTo(path);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ECONNREFUSED ? ERROR_FILE_NOT_FOUND : ErrorFromErrno(errno));
        return nullptr;
    }
    IpcPeer peer;
    if (!ReadPeer(fd, peer) || !IsIpcPeerAllowed(peer, getuid())) {
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return std::unique_ptr<IpcConnection>(new IpcConnection(fd, peer));
}

IpcConnection::~IpcConnection() {
    Close();
    ReleaseReceived();
    if (m_fd >= 0)
        close(m_fd);
}

void IpcConnection::Close() {
    Shutdown();
    DropMessage();
}

void IpcConnection::Shutdown() {
    // The descriptor itself stays until the object goes: another thread's Send or Receive on it must
    // never reach a descriptor that was closed and handed out again.
    if (m_open.exchange(false) && m_fd >= 0)
        shutdown(m_fd, SHUT_RDWR);
}

void IpcConnection::ReleaseReceived() {
    if (m_held > 0 && m_budget)
        m_budget->Give(m_held);
    m_held = 0;
}

void IpcConnection::DropMessage() {
    m_body.Release();
    if (m_taken > 0 && m_budget)
        m_budget->Give(m_taken);
    m_taken = 0;
    m_headerHave = 0;
    m_bodyReady = false;
    m_length = 0;
    m_bodyHave = 0;
}

// Below this a body comes from the heap; from it on, from pages of its own. The heap would keep a large
// block for the thread that freed it (and raise its own threshold for giving memory back), so that
// peers that announce large messages and vanish would leave the process large for good.
constexpr size_t kMappedBody = 64 * 1024;

bool IpcConnection::Body::Allocate(size_t size) {
    Release();
    if (size >= kMappedBody) {
        void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED)
            return false;
        m_data = static_cast<BYTE*>(pages);
        m_mapped = true;
    } else {
        m_data = new (std::nothrow) BYTE[size > 0 ? size : 1];
        if (!m_data)
            return false;
        m_mapped = false;
    }
    m_size = size;
    return true;
}

void IpcConnection::Body::Release() {
    if (!m_data)
        return;
    if (m_mapped)
        munmap(m_data, m_size);
    else
        delete[] m_data;
    m_data = nullptr;
    m_size = 0;
}

size_t IpcReceiveBudget::Left() const {
    std::lock_guard lock(m_guard);
    return m_left;
}

bool IpcReceiveBudget::Take(size_t bytes, bool limited, Clock::time_point deadline) {
    std::unique_lock lock(m_guard);
    auto fits = [&] { return m_left >= bytes; };
    if (!limited)
        m_freed.wait(lock, fits);
    else if (!m_freed.wait_until(lock, deadline, fits))
        return false;
    m_left -= bytes;
    return true;
}

void IpcReceiveBudget::Give(size_t bytes) {
    {
        std::lock_guard lock(m_guard);
        m_left = std::min(m_capacity, m_left + bytes);
    }
    m_freed.notify_all();
}

BOOL IpcConnection::Send(const void* data, size_t size) {
    if (size > kMaxIpcMessage || (size > 0 && !data)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!m_open) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    std::vector<BYTE> frame(kHeader + size);
    for (size_t i = 0; i < kHeader; ++i)
        frame[i] = static_cast<BYTE>(size >> (8 * i));
    if (size > 0)
        std::memcpy(frame.data() + kHeader, data, size);
    size_t sent = 0;
    while (sent < frame.size()) {
        ssize_t n = send(m_fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            SetLastError(errno == EPIPE || errno == ECONNRESET ? ERROR_BROKEN_PIPE : ErrorFromErrno(errno));
            return FALSE;
        }
        sent += static_cast<size_t>(n);
    }
    return TRUE;
}

BOOL IpcConnection::Receive(std::vector<BYTE>& message, DWORD timeoutMs) {
    ReleaseReceived();
    const bool limited = timeoutMs != INFINITE;
    auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    for (;;) {
        if (m_headerHave == kHeader && !m_bodyReady) {
            size_t length = 0;
            for (size_t i = 0; i < kHeader; ++i)
                length |= static_cast<size_t>(m_header[i]) << (8 * i);
            if (length > m_maxMessage) {
                Close();
                SetLastError(ERROR_INVALID_DATA);
                return FALSE;
            }
            if (m_budget && length > kIpcUnbudgetedMessage) {
                if (length > m_budget->Capacity()) {
                    Close();
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return FALSE;
                }
                if (!m_budget->Take(length, limited, deadline)) {
                    SetLastError(ERROR_TIMEOUT);
                    return FALSE;
                }
                m_taken = length;
            }
            m_length = length;
            if (!m_body.Allocate(length)) {
                Close();
                SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                return FALSE;
            }
            m_bodyReady = true;
            m_bodyHave = 0;
        }
        if (m_bodyReady && m_bodyHave == m_length) {
            message.assign(m_body.Data(), m_body.Data() + m_length);
            // The message's room stays taken while the receiver holds it.
            m_held = std::exchange(m_taken, 0);
            DropMessage();
            return TRUE;
        }
        if (!m_open) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        if (!WaitReadable(m_fd, timeoutMs, deadline))
            return FALSE;
        // Only as far as the current message: what follows stays with the kernel (and a descriptor
        // handed over after it stays where ReceiveDescriptor finds it).
        BYTE* into = m_bodyReady ? m_body.Data() + m_bodyHave : m_header + m_headerHave;
        const size_t wanted = m_bodyReady ? m_length - m_bodyHave : kHeader - m_headerHave;
        ssize_t n = recv(m_fd, into, wanted, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // The peer closed; a message it left half sent is gone with it.
            SetLastError(n == 0 || errno == ECONNRESET ? ERROR_BROKEN_PIPE : ErrorFromErrno(errno));
            Close();
            return FALSE;
        }
        (m_bodyReady ? m_bodyHave : m_headerHave) += static_cast<size_t>(n);
    }
}

// A handed-over descriptor travels with one byte of data, so that the receiver's read returns it.
constexpr BYTE kDescriptorMark = 'D';

BOOL IpcConnection::SendDescriptor(int descriptor) {
    if (!m_open) {
        SetLastError(ERROR_BROKEN_PIPE);
        return FALSE;
    }
    BYTE mark = kDescriptorMark;
    iovec data{&mark, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &descriptor, sizeof(int));
    for (;;) {
        const ssize_t n = sendmsg(m_fd, &message, MSG_NOSIGNAL);
        if (n == 1)
            return TRUE;
        if (n < 0 && errno == EINTR)
            continue;
        SetLastError(n < 0 && (errno == EPIPE || errno == ECONNRESET) ? ERROR_BROKEN_PIPE
                                                                      : ErrorFromErrno(errno));
        return FALSE;
    }
}

BOOL IpcConnection::ReceiveDescriptor(int& descriptor, DWORD timeoutMs) {
    descriptor = -1;
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    if (!m_open || m_headerHave > 0) {
        SetLastError(!m_open ? ERROR_BROKEN_PIPE : ERROR_INVALID_DATA);
        return FALSE;
    }
    for (;;) {
        if (!WaitReadable(m_fd, timeoutMs, deadline))
            return FALSE;
        BYTE mark = 0;
        iovec data{&mark, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(m_fd, &message, MSG_CMSG_CLOEXEC);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Whatever descriptors came are taken first, so none is left open if the message is refused.
        std::vector<int> received;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
            if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
                continue;
            const size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            for (size_t i = 0; i < count; ++i) {
                int fd = -1;
                std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
                received.push_back(fd);
            }
        }
        if (n == 1 && mark == kDescriptorMark && received.size() == 1 && !(message.msg_flags & MSG_CTRUNC)) {
            descriptor = received[0];
            return TRUE;
        }
        for (int fd : received)
            ::close(fd);
        SetLastError(n == 0 ? ERROR_BROKEN_PIPE : n < 0 ? ErrorFromErrno(errno) : ERROR_INVALID_DATA);
        Close();
        return FALSE;
    }
}

// ---- IpcListener ----

namespace {

// The lock of a name's socket, held: two processes creating or removing the same name at once must not
// remove each other's fresh socket. A lock file removed while we waited for it is no lock: taken anew.
// -1 with errno set when it cannot be had.
int LockName(const CString& lockPath) {
    for (;;) {
        int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lock < 0)
            return -1;
        while (flock(lock, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held {};
        struct stat named {};
        if (fstat(lock, &held) == 0 && lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino)
            return lock;
        close(lock);
    }
}

// The files of the open listeners, for a terminating signal's handler to remove: a fixed table, since
// the handler may neither allocate nor lock. A slot is published by its state (free, being filled,
// ready); the handler reads only ready ones.
struct ExitFiles {
    static constexpr int kSlots = 32;
    struct Slot {
        std::atomic<int> state{0};
        pid_t owner = 0; // a child forked without exec keeps the table, but not the files
        dev_t device = 0;
        ino_t inode = 0;
        char socket[sizeof(sockaddr_un::sun_path)] = {};
        char lock[sizeof(sockaddr_un::sun_path) + 8] = {};
    };
    Slot slots[kSlots];
};
constexpr int kSlotFree = 0, kSlotFilling = 1, kSlotReady = 2;

ExitFiles& TheExitFiles() {
    static ExitFiles files;
    return files;
}

// Async-signal-safe: only lstat and unlink over the fixed table.
void RemoveOpenListenersFiles() {
    const int saved = errno;
    const pid_t self = getpid();
    for (ExitFiles::Slot& slot : TheExitFiles().slots) {
        if (slot.state.load(std::memory_order_acquire) != kSlotReady || slot.owner != self)
            continue;
        struct stat info {};
        if (lstat(slot.socket, &info) == 0 && info.st_dev == slot.device && info.st_ino == slot.inode) {
            unlink(slot.socket);
            unlink(slot.lock);
        }
    }
    errno = saved;
}

void RemoveExitFiles(int signal) {
    RemoveOpenListenersFiles();
    // The handler was reset on entry: the signal, let through when the handler returns, ends the process
    // as it would have.
    raise(signal);
}

// Installs the handler for the signals that would end the process without a word; one the program
// handles or ignores itself stays as it is.
void InstallExitHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
                (current.sa_flags & SA_SIGINFO))
                continue;
            struct sigaction removing {};
            removing.sa_handler = RemoveExitFiles;
            sigemptyset(&removing.sa_mask);
            removing.sa_flags = SA_RESETHAND;
            sigaction(signal, &removing, nullptr);
        }
    });
}

// -1 when the table is full: the listener works, only a signal leaves its files behind.
int AddExitFiles(const CString& socketPath, dev_t device, ino_t inode) {
    InstallExitHandler();
    const CString lockPath = socketPath + ".lock";
    ExitFiles& files = TheExitFiles();
    for (int i = 0; i < ExitFiles::kSlots; ++i) {
        ExitFiles::Slot& slot = files.slots[i];
        int expected = kSlotFree;
        if (!slot.state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire))
            continue;
        slot.owner = getpid();
        slot.device = device;
        slot.inode = inode;
        std::memset(slot.socket, 0, sizeof slot.socket);
        std::memset(slot.lock, 0, sizeof slot.lock);
        std::memcpy(slot.socket, socketPath.c_str(), std::min(socketPath.size(), sizeof slot.socket - 1));
        std::memcpy(slot.lock, lockPath.c_str(), std::min(lockPath.size(), sizeof slot.lock - 1));
        slot.state.store(kSlotReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void RemoveExitFilesEntry(int index) {
    if (index >= 0 && index < ExitFiles::kSlots)
        TheExitFiles().slots[index].state.store(kSlotFree, std::memory_order_release);
}

} // namespace

void IpcListener::RemoveFilesOfOpenListeners() {
    RemoveOpenListenersFiles();
}

std::unique_ptr<IpcListener> IpcListener::Create(const CString& name) {
    CString path = IpcSocketPath(name);
    if (path.empty())
        return nullptr;
    int lock = LockName(path + ".lock");
    if (lock < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    auto fail = [&](DWORD error) -> std::unique_ptr<IpcListener> {
        close(lock);
        SetLastError(error);
        return nullptr;
    };

    struct stat info {};
    if (lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode))
            return fail(ERROR_ALREADY_EXISTS);
        int probe = ConnectTo(path);
        if (probe >= 0) {
            close(probe);
            return fail(ERROR_ALREADY_EXISTS);
        }
        if (errno != ECONNREFUSED)
            return fail(ErrorFromErrno(errno));
        unlink(path.c_str()); // left behind by a listener that ended
    }

    sockaddr_un address{};
    AddressOf(path, address);
    // Non-blocking, so that Accept never hangs on a connection that went away after poll saw it.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return fail(ErrorFromErrno(errno));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        chmod(path.c_str(), 0600) != 0 || listen(fd, SOMAXCONN) != 0) {
        DWORD error = ErrorFromErrno(errno);
        close(fd);
        unlink(path.c_str());
        return fail(error);
    }
    struct stat bound {};
    lstat(path.c_str(), &bound);
    close(lock);
    auto listener = std::unique_ptr<IpcListener>(new IpcListener(fd, path));
    listener->m_device = bound.st_dev;
    listener->m_inode = bound.st_ino;
    listener->m_exitSlot = AddExitFiles(path, bound.st_dev, bound.st_ino);
    // Without it a thread waiting in Accept without a limit could never be let go.
    listener->m_interrupt = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (listener->m_interrupt < 0) {
        const DWORD error = ErrorFromErrno(errno);
        listener.reset(); // removes the socket it made
        SetLastError(error);
        return nullptr;
    }
    return listener;
}

IpcListener::~IpcListener() {
    // Only our own socket goes, and its lock file with it while we hold the lock; a listener that took
    // the name since keeps both.
    const CString lockPath = m_path + ".lock";
    RemoveExitFilesEntry(m_exitSlot);
    int lock = LockName(lockPath);
    close(m_fd);
    if (m_interrupt >= 0)
        close(m_interrupt);
    struct stat info {};
    if (lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode) {
        unlink(m_path.c_str());
        if (lock >= 0)
            unlink(lockPath.c_str());
    }
    if (lock >= 0)
        close(lock);
}

void IpcListener::RemoveAbandoned(const CString& name) {
    const CString path = IpcSocketPath(name);
    struct stat info {};
    // No lock file: nothing was ever made under the name, and none is made now.
    if (path.empty() || lstat((path + ".lock").c_str(), &info) != 0)
        return;
    const int lock = LockName(path + ".lock");
    if (lock < 0)
        return;
    if (lstat(path.c_str(), &info) != 0) {
        // A listener whose making failed, or that was killed between its socket's removal and its lock's.
        if (errno == ENOENT)
            unlink((path + ".lock").c_str());
    } else if (S_ISSOCK(info.st_mode)) {
        const int probe = ConnectTo(path);
        if (probe >= 0) {
            close(probe);
        } else if (errno == ECONNREFUSED) {
            unlink(path.c_str());
            unlink((path + ".lock").c_str());
        }
    }
    close(lock);
}

void IpcListener::RemoveAbandonedOfEndedProcesses(const CString& prefix) {
    const CString folder = GetPrivateTempFolder();
    DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str());
    if (!directory)
        return;
    std::vector<CString> names;
    while (const dirent* entry = readdir(directory)) {
        CString leaf = entry->d_name;
        for (const char* suffix : {".sock.lock", ".sock"}) {
            const size_t length = std::strlen(suffix);
            if (leaf.size() > prefix.size() + length && leaf.compare(0, prefix.size(), prefix) == 0 &&
                leaf.compare(leaf.size() - length, length, suffix) == 0) {
                leaf.resize(leaf.size() - length);
                break;
            }
        }
        const CString digits = leaf.size() > prefix.size() ? leaf.substr(prefix.size()) : CString();
        if (leaf.compare(0, prefix.size(), prefix) != 0 || digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != CString::npos)
            continue;
        // A process that runs (or runs as someone else) keeps its name: only an ended one's is probed.
        const pid_t pid = static_cast<pid_t>(std::strtol(digits.c_str(), nullptr, 10));
        if (pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        if (std::find(names.begin(), names.end(), leaf) == names.end())
            names.push_back(leaf);
    }
    closedir(directory);
    for (const CString& name : names)
        RemoveAbandoned(name);
}

void IpcListener::Interrupt() {
    eventfd_write(m_interrupt, 1);
}

std::unique_ptr<IpcConnection> IpcListener::Accept(DWORD timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs == INFINITE ? 0 : timeoutMs);
    for (;;) {
        pollfd entries[2] = {{m_fd, POLLIN, 0}, {m_interrupt, POLLIN, 0}};
        const int ready = poll(entries, 2, Remaining(timeoutMs, deadline));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        }
        if (ready == 0) {
            SetLastError(ERROR_TIMEOUT);
            return nullptr;
        }
        if (entries[1].revents & POLLIN) {
            SetLastError(ERROR_OPERATION_ABORTED);
            return nullptr;
        }
        int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED)
                continue;
            SetLastError(ErrorFromErrno(errno));
            return nullptr;
        }
        IpcPeer peer;
        if (ReadPeer(fd, peer) && IsIpcPeerAllowed(peer, getuid()))
            return std::unique_ptr<IpcConnection>(new IpcConnection(fd, peer));
        close(fd); // another user's process: refused without a word
    }
}

} // namespace qrt
