// Serial communications on termios devices and plain files (see CommPorts.h).
#include "platform/CommPorts.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Handles.h"
#include "platform/Registry.h"

namespace {

using Clock = std::chrono::steady_clock;

// ReadIntervalTimeout that, with no total time-out, makes a read return at once with what is queued.
constexpr DWORD kNoInterval = 0xFFFFFFFF;

constexpr const char kPortPrefix[] = "\\\\.\\";
constexpr const char kDeviceMapKey[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr const char kPortsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports";

bool StartsWithNoCase(const CString& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Errors of a device that has gone away.
bool IsDeviceGone(int error) {
    return error == EIO || error == ENXIO || error == ENODEV || error == EBADF;
}

DWORD IoError(int error) {
    return IsDeviceGone(error) ? ERROR_DEVICE_NOT_CONNECTED : ErrorFromErrno(error);
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

void Complete(LPOVERLAPPED overlapped, DWORD status, DWORD bytes) {
    if (!overlapped)
        return;
    overlapped->Internal = status;
    overlapped->InternalHigh = bytes;
    if (overlapped->hEvent)
        SetEvent(overlapped->hEvent);
}

struct Speed {
    DWORD rate;
    speed_t code;
};
const Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

bool SpeedCode(DWORD rate, speed_t& code) {
    for (const Speed& s : kSpeeds)
        if (s.rate == rate) {
            code = s.code;
            return true;
        }
    return false;
}

DWORD SpeedRate(speed_t code) {
    for (const Speed& s : kSpeeds)
        if (s.code == code)
            return s.rate;
    return 9600;
}

// The parts of a device control block that termios holds, over the fields it does not.
void DcbFromTermios(const termios& tio, DCB& dcb) {
    dcb.DCBlength = sizeof(DCB);
    dcb.BaudRate = SpeedRate(cfgetospeed(&tio));
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        dcb.ByteSize = 5;
        break;
    case CS6:
        dcb.ByteSize = 6;
        break;
    case CS7:
        dcb.ByteSize = 7;
        break;
    default:
        dcb.ByteSize = 8;
        break;
    }
    if (!(tio.c_cflag & PARENB))
        dcb.Parity = NOPARITY;
    else if (tio.c_cflag & CMSPAR)
        dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
    else
        dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
    dcb.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
    if (tio.c_cflag & CSTOPB) {
        if (dcb.StopBits == ONESTOPBIT)
            dcb.StopBits = TWOSTOPBITS;
    } else {
        dcb.StopBits = ONESTOPBIT;
    }
    dcb.fOutxCtsFlow = (tio.c_cflag & CRTSCTS) ? 1 : 0;
    dcb.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
    dcb.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
    dcb.XonChar = static_cast<char>(tio.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
}

// One waiting call's wake-up descriptor; a thread keeps its own for all its waits.
int ThreadWakeDescriptor() {
    thread_local struct Holder {
        int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        ~Holder() {
            if (fd >= 0)
                close(fd);
        }
    } holder;
    return holder.fd;
}

// Lock files of the name-locking convention that serial programs share (minicom, C-Kermit, cu):
// "LCK..<device name>" in the system's lock folder, holding its owner's process number as ten characters
// and a newline. A lock whose process has ended is stale: whoever finds it may remove it.
constexpr const char* kLockFolders[] = {"/var/lock", "/run/lock"};

// The device's name in lock files: the last part of its path with links followed, so that programs that
// reach one device by different links see each other's locks.
CString LockFileName(const CString& path) {
    char* real = realpath(path.c_str(), nullptr);
    const CString device = real ? CString(real) : path;
    std::free(real);
    return "LCK.." + device.substr(device.find_last_of('/') + 1);
}

// The process number a lock file's first bytes hold; 0 when they hold none. Safe in a signal handler.
pid_t OwnerInLockText(const char* text, ssize_t n) {
    // The convention's older form holds the number as the machine's own int. A process number fits in
    // 22 bits, so that form always holds a byte that no text lock has.
    if (n == static_cast<ssize_t>(sizeof(int)) && std::any_of(text, text + n, [](char c) {
            return !(c >= '0' && c <= '9') && c != ' ' && c != '\n';
        })) {
        int pid = 0;
        std::memcpy(&pid, text, sizeof pid);
        return pid > 0 ? static_cast<pid_t>(pid) : 0;
    }
    long pid = 0;
    for (ssize_t i = 0; i < n && pid < 0x7FFFFFFF; ++i) {
        if (text[i] >= '0' && text[i] <= '9')
            pid = pid * 10 + (text[i] - '0');
        else if (text[i] != ' ' || pid != 0)
            break;
    }
    return pid < 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// The process number a lock file holds; 0 when there is no lock file or it holds no number. Safe in a
// signal handler. Anyone may write into the lock folder: a link or a pipe there is not followed or waited on.
pid_t LockFileOwner(const char* lock) {
    const int fd = open(lock, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[16];
    const ssize_t n = read(fd, text, sizeof text);
    close(fd);
    return OwnerInLockText(text, n);
}

bool IsProcessAlive(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); // another user's process lives too
}

// The program a process runs, as the system names it; empty when it cannot be read.
CString ProcessName(pid_t pid) {
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/comm", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char text[64];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    CString name(text, n > 0 ? static_cast<size_t>(n) : 0);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name;
}

// Why a port is refused for a lock that names a running process, for the user: the process number may
// have gone to another program since the lock's own ended, so the lock and the process are both named.
CString LiveLockRefusal(const CString& lock, pid_t owner) {
    const CString name = ProcessName(owner);
    return "The port's lock file " + lock + " names process " + std::to_string(owner) +
           (name.empty() ? CString() : " (" + name + ")") + ", which is running.";
}

// Whether a lock file of the device names a live process; one that names this process counts only when
// `ownCounts` (this process holds the port itself through a handle of its own). `refusal`, when given,
// gets the words that name the lock and its process.
bool IsDeviceLocked(const CString& path, bool ownCounts, CString* refusal = nullptr) {
    const CString name = LockFileName(path);
    for (const char* folder : kLockFolders) {
        const CString lock = CString(folder) + "/" + name;
        const pid_t owner = LockFileOwner(lock.c_str());
        if (IsProcessAlive(owner) && (ownCounts || owner != getpid())) {
            if (refusal)
                *refusal = LiveLockRefusal(lock, owner);
            return true;
        }
    }
    return false;
}

// How long a lock file that holds no process number yet may take to get one: its writer may make it and
// write the number in two steps. Counted from the file's last change, and from the first look at it.
constexpr auto kLockWriteGrace = std::chrono::seconds(2);

// A lock file as it was read: which file it was and the process number it held. The file is held open
// until the judgement of it is carried out, so that its inode cannot go to a file made in its place.
struct SeenLock {
    SeenLock() = default;
    SeenLock(const SeenLock&) = delete;
    SeenLock& operator=(const SeenLock&) = delete;
    ~SeenLock() { Close(); }
    void Close() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;
    timespec changed{};
    pid_t owner = 0; // 0: no number (empty, half written, no lock text, or no regular file)
    int fd = -1;
};

// Reads the lock at its name and holds it; false when the name changed files while it was read (look
// again). A link or a pipe there is held without being followed or read.
bool ReadLock(const CString& lock, SeenLock& seen) {
    seen.Close();
    seen.present = false;
    seen.owner = 0;
    struct stat named {};
    if (lstat(lock.c_str(), &named) != 0)
        return errno == ENOENT;
    seen.present = true;
    seen.device = named.st_dev;
    seen.inode = named.st_ino;
    seen.regular = S_ISREG(named.st_mode);
    seen.changed = named.st_mtim;
    seen.fd = open(lock.c_str(), (seen.regular ? O_RDONLY | O_NONBLOCK : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
    if (seen.fd < 0)
        return errno != ENOENT && errno != ELOOP;
    struct stat opened {};
    if (fstat(seen.fd, &opened) != 0 || opened.st_dev != seen.device || opened.st_ino != seen.inode)
        return false;
    if (seen.regular) {
        char text[16];
        seen.owner = OwnerInLockText(text, read(seen.fd, text, sizeof text));
    }
    return true;
}

// A process that has the file open, this one included (the writer of a lock that holds no number yet);
// 0 when none is seen. Processes of other users whose descriptors are out of sight are not found.
pid_t ProcessWithFileOpen(dev_t device, ino_t inode) {
    DIR* processes = opendir("/proc");
    if (!processes)
        return 0;
    pid_t found = 0;
    while (!found) {
        const dirent* process = readdir(processes);
        if (!process)
            break;
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])))
            continue;
        const CString fds = CString("/proc/") + process->d_name + "/fd";
        DIR* descriptors = opendir(fds.c_str());
        if (!descriptors)
            continue;
        while (const dirent* descriptor = readdir(descriptors)) {
            struct stat opened {};
            if (descriptor->d_name[0] != '.' &&
                stat((fds + "/" + descriptor->d_name).c_str(), &opened) == 0 && opened.st_dev == device &&
                opened.st_ino == inode) {
                found = static_cast<pid_t>(std::atol(process->d_name));
                break;
            }
        }
        closedir(descriptors);
    }
    closedir(processes);
    return found;
}

std::mutex g_staleLockWitnessGuard;
std::function<void(const CString&)> g_staleLockWitness; // guarded by g_staleLockWitnessGuard

void WitnessStaleLock(const CString& lock) {
    std::function<void(const CString&)> witness;
    {
        std::lock_guard guard(g_staleLockWitnessGuard);
        witness = g_staleLockWitness;
    }
    if (witness)
        witness(lock);
}

enum class StaleRemoval { Removed, Replaced, NotAllowed, Failed };

// Removes the stale lock that was read, and only that file: another program may have removed it and taken
// the name with its own lock since it was read. The file at the name is moved aside in one step, and put
// back when it is not the one read. Replaced then: the name holds another program's lock.
StaleRemoval RemoveStaleLock(const CString& folder, const CString& lock, const SeenLock& seen) {
    WitnessStaleLock(lock);
    CString aside = folder + "/LTMP.XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0)
        return StaleRemoval::Failed; // a folder this user may not write: the port goes without a lock
    close(fd);
    if (rename(lock.c_str(), aside.c_str()) != 0) {
        const int error = errno;
        unlink(aside.c_str());
        if (error == ENOENT)
            return StaleRemoval::Removed; // gone meanwhile: its remover judged it as this one did
        // Another user's lock in a sticky folder.
        return error == EPERM ? StaleRemoval::NotAllowed : StaleRemoval::Failed;
    }
    struct stat moved {};
    const bool same =
        lstat(aside.c_str(), &moved) == 0 && moved.st_dev == seen.device && moved.st_ino == seen.inode;
    if (!same)
        (void)link(aside.c_str(), lock.c_str()); // back, unless a third program took the name meanwhile
    unlink(aside.c_str());
    return same ? StaleRemoval::Removed : StaleRemoval::Replaced;
}

enum class NumberWait { Settled, Unsettled, Again };

// Reads the lock into `seen`. One that holds no number yet may be one its writer is still writing: it is
// waited for (when `wait`) while a process has it open (`writer`) or it changed lately, for a bounded
// time; Unsettled where it would be waited for but `wait` is false. Again when the name changed files.
NumberWait ReadLockWithItsNumber(const CString& lock, SeenLock& seen, pid_t& writer, bool wait) {
    writer = 0;
    if (!ReadLock(lock, seen))
        return NumberWait::Again;
    const auto start = Clock::now();
    while (seen.present && seen.regular && seen.owner == 0) {
        const dev_t device = seen.device;
        const ino_t inode = seen.inode;
        seen.Close(); // this process is no writer of it
        writer = ProcessWithFileOpen(device, inode);
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const auto age = std::chrono::seconds(now.tv_sec - seen.changed.tv_sec) +
                         std::chrono::nanoseconds(now.tv_nsec - seen.changed.tv_nsec);
        const bool last = (writer == 0 && age >= kLockWriteGrace) || Clock::now() - start >= kLockWriteGrace;
        if (!last && !wait)
            return NumberWait::Unsettled;
        if (!last)
            usleep(20000); // bounded: the writer's second step is waited for
        if (!ReadLock(lock, seen))
            return NumberWait::Again;
        if (!seen.present)
            return NumberWait::Settled;
        if (seen.device != device || seen.inode != inode)
            return NumberWait::Again;
        if (last)
            break;
    }
    return NumberWait::Settled;
}

// Whether the last refused open of this thread was refused for a lock that its running writer keeps without
// a number (see CommOpenRefusedForALockBeingWritten).
thread_local bool t_refusedForWriter = false;

// Why a port is refused for a lock file without a number that a running program has open: that program is
// writing its lock, or keeps it so.
CString WriterLockRefusal(const CString& lock, pid_t writer) {
    t_refusedForWriter = true;
    const CString program = ProcessName(writer);
    return "The port's lock file " + lock + " holds no process number, and process " +
           std::to_string(writer) + (program.empty() ? CString() : " (" + program + ")") +
           ", which is running, has it open.";
}

// Whether a lock file of the device that holds no number is kept so by a running program (`refusal`
// naming it), once every such lock has been waited for until it got its number, went, or was left alone
// long enough. Done before the device is opened: a program that writes its lock in two steps opens its
// port next, which an open of the device by this process would refuse it (TIOCEXCL), and on a modem the
// open may raise the line under it.
bool IsLockBeingWritten(const CString& path, CString& refusal) {
    const CString name = LockFileName(path);
    for (const char* folder : kLockFolders) {
        const CString lock = CString(folder) + "/" + name;
        SeenLock seen;
        pid_t writer = 0;
        NumberWait wait = NumberWait::Again;
        for (int round = 0; round < 3 && wait == NumberWait::Again; ++round)
            wait = ReadLockWithItsNumber(lock, seen, writer, true);
        if (wait == NumberWait::Settled && seen.present && seen.owner == 0 && writer != 0 &&
            writer != getpid()) {
            refusal = WriterLockRefusal(lock, writer);
            return true;
        }
    }
    return false;
}

// The judgement of one lock folder's lock for an open of the port by this process, which holds no other
// handle of the port (its flock was free): Free when nothing is there or a stale lock was removed; Held
// (`refusal` saying why) when a live process other than this one has it; NotOurs when a stale lock may
// not be removed; Again when the name changed files meanwhile; Unsettled when the lock holds no number yet
// and may still get one: judged by IsLockBeingWritten, with the device closed.
enum class LockLook { Free, Held, NotOurs, Again, Unsettled, Failed };

LockLook LookAtLock(const char* folder, const CString& lock, CString& refusal) {
    SeenLock seen;
    pid_t writer = 0;
    switch (ReadLockWithItsNumber(lock, seen, writer, false)) {
    case NumberWait::Again:
        return LockLook::Again;
    case NumberWait::Unsettled:
        return LockLook::Unsettled;
    case NumberWait::Settled:
        break;
    }
    if (!seen.present)
        return LockLook::Free;
    if (seen.owner == 0 && writer != 0 && writer != getpid()) {
        refusal = WriterLockRefusal(lock, writer);
        return LockLook::Held;
    }
    if (seen.owner != getpid() && IsProcessAlive(seen.owner)) {
        refusal = LiveLockRefusal(lock, seen.owner);
        return LockLook::Held;
    }
    switch (RemoveStaleLock(folder, lock, seen)) {
    case StaleRemoval::Removed:
        return LockLook::Free;
    case StaleRemoval::Replaced:
        return LockLook::Again;
    case StaleRemoval::NotAllowed:
        return LockLook::NotOurs;
    case StaleRemoval::Failed:
        break;
    }
    return LockLook::Failed;
}

enum class LockResult { Taken, Held, StaleNotOurs, Unsettled, NotTaken };

// Takes the device's lock file for this process: Held (`refusal` naming the lock and its process) when a
// live process other than this one has it; Unsettled when a lock without a number came after
// IsLockBeingWritten looked (the device is let go for it to be judged). A stale lock is removed; StaleNotOurs
// (`taken` naming it) when it is another user's in a folder that lets only its owner remove it: left there,
// it would make the port look free to that user's programs, which would remove it and take the line over.
// Where the lock folder cannot be written (it is not everybody's on every system), the port is used without a
// lock: NotTaken.
LockResult TakeLockFile(const CString& path, CString& taken, CString& refusal) {
    const CString name = LockFileName(path);
    const char* folder = nullptr;
    for (const char* candidate : kLockFolders) {
        struct stat info {};
        if (stat(candidate, &info) == 0 && S_ISDIR(info.st_mode)) {
            folder = candidate;
            break;
        }
    }
    if (!folder)
        return LockResult::NotTaken;
    char text[16];
    const int length = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    // Another program may take or drop the lock between the looks: a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
        bool again = false;
        for (const char* lockFolder : kLockFolders) {
            const CString lock = CString(lockFolder) + "/" + name;
            const LockLook look = LookAtLock(lockFolder, lock, refusal);
            if (look == LockLook::Held)
                return LockResult::Held;
            if (look == LockLook::Unsettled)
                return LockResult::Unsettled;
            if (look == LockLook::NotOurs) {
                taken = lock;
                return LockResult::StaleNotOurs;
            }
            if (look == LockLook::Again) { // the name changed files: looked at afresh from the first folder
                again = true;
                break;
            }
        }
        if (again)
            continue;
        // Written whole under a private name, then linked to its own: nobody reads a half-written lock.
        CString temporary = CString(folder) + "/LTMP.XXXXXX";
        const int fd = mkstemp(temporary.data());
        if (fd < 0)
            return LockResult::NotTaken;
        const bool written = fchmod(fd, 0644) == 0 && write(fd, text, length) == length;
        close(fd);
        const CString lock = CString(folder) + "/" + name;
        const bool linked = written && link(temporary.c_str(), lock.c_str()) == 0;
        const int error = errno;
        unlink(temporary.c_str());
        if (linked) {
            taken = lock;
            return LockResult::Taken;
        }
        if (!written || error != EEXIST)
            return LockResult::NotTaken;
    }
    return LockResult::NotTaken;
}

// Removes a lock file that this process holds (and only then: another may have taken the name since).
// Safe in a signal handler.
void RemoveOwnLockFile(const char* lock) {
    if (lock[0] && LockFileOwner(lock) == getpid())
        unlink(lock);
}

// The lines of this process's open ports as they were found, and their lock files, for an end that runs
// no destructor (a stop signal's default action, the loss of the display, exit with the port open): read
// by a signal handler, so fixed slots and atomics only.
struct OpenLine {
    std::atomic<int> state;
    pid_t owner;
    int fd;
    termios found;
    char lock[PATH_MAX];
};
enum : int { kLineFree = 0, kLineFilling = 1, kLineReady = 2 };
// More ports than this at once are put back only by their handles' close.
constexpr int kOpenLineSlots = 32;
OpenLine g_openLines[kOpenLineSlots];
static_assert(std::atomic<int>::is_always_lock_free);

void RestoreLine(int fd, const termios& found, const char* lock) {
    tcsetattr(fd, TCSANOW, &found);
    RemoveOwnLockFile(lock);
}

void PutLinesBackAndEnd(int signal) {
    qrt::RestoreOpenPortLines();
    // The default action came back as the handler was entered: the signal, let through as the handler
    // returns, ends the process as it would have, with its status and core.
    raise(signal);
}

// The signals whose default action ends the process (SIGKILL aside, which cannot be caught) put the
// lines back first; those the program handles or ignores stay its own, and so does what a signal does
// to the program: it ends it all the same.
void PutLinesBackAtEndingSignals() {
    constexpr int kEnding[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,
                               SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,
                               SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    auto install = [](int signal) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction action {};
        action.sa_handler = PutLinesBackAndEnd;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND;
        sigaction(signal, &action, nullptr);
    };
    for (const int signal : kEnding)
        install(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
        install(signal);
}

// Fills a slot; -1 when they are all taken.
int AddOpenLine(int fd, const termios& found, const CString& lock) {
    static std::once_flag once;
    std::call_once(once, [] {
        std::atexit(qrt::RestoreOpenPortLines);
        PutLinesBackAtEndingSignals();
    });
    if (lock.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < kOpenLineSlots; ++i) {
        OpenLine& line = g_openLines[i];
        int expected = kLineFree;
        if (!line.state.compare_exchange_strong(expected, kLineFilling, std::memory_order_acquire))
            continue;
        line.owner = getpid();
        line.fd = fd;
        line.found = found;
        std::memcpy(line.lock, lock.c_str(), lock.size() + 1);
        line.state.store(kLineReady, std::memory_order_release);
        return i;
    }
    return -1;
}

void RemoveOpenLine(int index) {
    if (index >= 0 && index < kOpenLineSlots)
        g_openLines[index].state.store(kLineFree, std::memory_order_release);
}

// Why the last SetCommState of this thread refused a character format (see CommStateRefusal).
thread_local CString t_formatRefusal;
// Why the last open of a port by this thread was refused, where its error code does not say (see
// CommOpenRefusal).
thread_local CString t_openRefusal;

class CommObject : public qrt::KernelObject {
public:
    explicit CommObject(int fd) : m_fd(fd) {}
    ~CommObject() override {
        if (m_fd >= 0)
            close(m_fd);
    }
    int Descriptor() const { return m_fd; }

protected:
    int m_fd;
};

class FileObject : public CommObject {
public:
    using CommObject::CommObject;
};

class PortObject : public CommObject {
public:
    enum class WaitResult { Ready, TimedOut, Aborted, Failed };

    // found: the line's settings before the open, put back at the close; lock: the lock file taken for the
    // port, removed at the close (empty: none).
    PortObject(int fd, const CString& name, const termios& found, const CString& lock)
        : CommObject(fd), m_name(name), m_found(found), m_lock(lock) {
        m_openLine = AddOpenLine(fd, found, lock);
        m_timeouts = COMMTIMEOUTS{};
        std::memset(&m_dcb, 0, sizeof m_dcb);
        termios tio{};
        if (tcgetattr(fd, &tio) == 0)
            DcbFromTermios(tio, m_dcb);
        serial_icounter_struct counts{};
        m_countsKnown = ioctl(fd, TIOCGICOUNT, &counts) == 0;
        if (m_countsKnown)
            m_counts = counts;
    }

    std::mutex guard; // guards everything of the port below and the waiters' list
    DCB m_dcb;
    COMMTIMEOUTS m_timeouts;
    DWORD m_mask = 0;
    bool m_countsKnown = false;
    serial_icounter_struct m_counts{};
    std::function<void(const char*, DWORD)> m_readWatcher;

    // Ends the waits under way (and those that started before this call).
    void WakeWaiters(bool reads, bool writes) {
        std::lock_guard lock(guard);
        if (reads)
            ++m_readGeneration;
        if (writes)
            ++m_writeGeneration;
        const uint64_t one = 1;
        for (int fd : m_waiters)
            (void)!write(fd, &one, sizeof one);
    }

    unsigned ReadGeneration() {
        std::lock_guard lock(guard);
        return m_readGeneration;
    }
    unsigned WriteGeneration() {
        std::lock_guard lock(guard);
        return m_writeGeneration;
    }

    // Waits until the descriptor is ready for `events` (POLLIN or POLLOUT), the deadline passes (none:
    // no limit) or the generation moves on.
    WaitResult Wait(short events, const Clock::time_point* deadline, bool reading, unsigned generation) {
        const int wake = ThreadWakeDescriptor();
        if (wake < 0)
            return WaitResult::Failed;
        {
            std::lock_guard lock(guard);
            m_waiters.push_back(wake);
        }
        WaitResult result = WaitResult::Failed;
        for (;;) {
            if ((reading ? ReadGeneration() : WriteGeneration()) != generation) {
                result = WaitResult::Aborted;
                break;
            }
            int timeout = -1;
            if (deadline) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
                if (left <= 0) {
                    result = WaitResult::TimedOut;
                    break;
                }
                timeout = static_cast<int>(std::min<long long>(left, 60000));
            }
            pollfd fds[2] = {{m_fd, events, 0}, {wake, POLLIN, 0}};
            const int n = poll(fds, 2, timeout);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t value;
                (void)!read(wake, &value, sizeof value);
            }
            if (fds[0].revents & events) {
                result = WaitResult::Ready;
                break;
            }
            if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
                result = WaitResult::Failed;
                errno = EIO;
                break;
            }
        }
        std::lock_guard lock(guard);
        m_waiters.erase(std::find(m_waiters.begin(), m_waiters.end(), wake));
        return result;
    }

    ~PortObject() override {
        if (m_fd >= 0) {
            // The line as it was found, for the program that uses it next; put back before its slot goes,
            // so that an end of the process in between still finds it to put back.
            RestoreLine(m_fd, m_found, m_lock.c_str());
            RemoveOpenLine(m_openLine);
            ioctl(m_fd, TIOCNXCL);
            flock(m_fd, LOCK_UN);
        }
    }

    const CString m_name; // as the port was named to CreateFile

private:
    const termios m_found;
    const CString m_lock;
    int m_openLine = -1;
    unsigned m_readGeneration = 0;
    unsigned m_writeGeneration = 0;
    std::vector<int> m_waiters;
};

std::shared_ptr<PortObject> Port(HANDLE handle) {
    return qrt::ObjectFromHandleAs<PortObject>(handle);
}

std::shared_ptr<CommObject> AnyObject(HANDLE handle) {
    return qrt::ObjectFromHandleAs<CommObject>(handle);
}

CString ReadText(HKEY root, const char* key, const CString& name) {
    HKEY handle = nullptr;
    if (RegOpenKeyEx(root, key, 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return {};
    char buffer[1024] = "";
    DWORD size = sizeof buffer - 1;
    DWORD type = 0;
    CString text;
    if (RegQueryValueEx(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        buffer[std::min<DWORD>(size, sizeof buffer - 1)] = '\0';
        text = buffer;
    }
    RegCloseKey(handle);
    return text;
}

// Opens a port's device without taking it, to see whether it exists.
bool DeviceExists(const CString& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY; // another program has it: it exists
    termios tio{};
    const bool tty = tcgetattr(fd, &tio) == 0;
    close(fd);
    return tty;
}

// Whether a process, this one included, has the device open. Processes of other users whose descriptors
// are out of sight are not found.
bool IsDeviceOpen(dev_t device) {
    DIR* processes = opendir("/proc");
    if (!processes)
        return false;
    bool held = false;
    while (!held) {
        const dirent* process = readdir(processes);
        if (!process)
            break;
        if (!std::isdigit(static_cast<unsigned char>(process->d_name[0])))
            continue;
        const CString fds = CString("/proc/") + process->d_name + "/fd";
        DIR* descriptors = opendir(fds.c_str());
        if (!descriptors)
            continue; // another user's, or gone meanwhile
        while (const dirent* descriptor = readdir(descriptors)) {
            struct stat opened {};
            if (descriptor->d_name[0] != '.' &&
                stat((fds + "/" + descriptor->d_name).c_str(), &opened) == 0 && S_ISCHR(opened.st_mode) &&
                opened.st_rdev == device) {
                held = true;
                break;
            }
        }
        closedir(descriptors);
    }
    closedir(processes);
    return held;
}

// Whether a process has the device open or a lock file of the convention names a live process. Processes
// of other users whose descriptors are out of sight are found only by their lock files.
bool IsDeviceHeld(const CString& path) {
    struct stat device {};
    if (stat(path.c_str(), &device) != 0 || !S_ISCHR(device.st_mode))
        return false;
    return IsDeviceLocked(path, true) || IsDeviceOpen(device.st_rdev);
}

// The port's object for a device this process opened and locked: the line goes raw until it closes.
HANDLE OpenedPort(int fd, const CString& port, const termios& found, const CString& lock) {
    termios tio = found;
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    // With VMIN 1 an empty queue reads as EAGAIN on the non-blocking descriptor, so that a read of 0
    // bytes means a hung-up device.
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &tio);
    std::shared_ptr<PortObject> object;
    try {
        object = std::make_shared<PortObject>(fd, port, found, lock);
    } catch (const std::bad_alloc&) {
        RestoreLine(fd, found, lock.c_str());
        ioctl(fd, TIOCNXCL);
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    try {
        return qrt::NewHandle(std::move(object));
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY); // the object put the line back as it went
        return INVALID_HANDLE_VALUE;
    }
}

HANDLE OpenPort(const CString& port, DWORD shareMode, DWORD creation) {
    t_formatRefusal.clear();
    t_openRefusal.clear();
    t_refusedForWriter = false;
    if (creation != OPEN_EXISTING || shareMode != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const CString path = qrt::CommPortDevicePath(port);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // The lock is judged before the device is opened, and a lock still being written is waited for with
    // the device closed: an open would refuse the lock's writer its port and could raise a modem line under
    // it. A lock without a number that comes between the look and the open lets the device go again.
    constexpr int kRounds = 3;
    for (int round = 0;; ++round) {
        // A port another program uses is not taken over: its keys and settings would go to that program's
        // line. Looked at before the open, which could raise a modem line under that program.
        struct stat device {};
        if (stat(path.c_str(), &device) == 0 && S_ISCHR(device.st_mode) &&
            (IsLockBeingWritten(path, t_openRefusal) || IsDeviceLocked(path, false, &t_openRefusal) ||
             IsDeviceOpen(device.st_rdev))) {
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Another program holds the port for itself (TIOCEXCL): the port is in use, not forbidden.
            SetLastError(errno == EBUSY ? ERROR_SHARING_VIOLATION : ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
        termios found{};
        if (tcgetattr(fd, &found) != 0) {
            close(fd);
            SetLastError(ERROR_FILE_NOT_FOUND); // not a serial device
            return INVALID_HANDLE_VALUE;
        }
        // A port is one program's at a time; flock holds against every process of this suite, TIOCEXCL
        // against programs that do not lock, and the lock file against those that keep the convention.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            SetLastError(ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        ioctl(fd, TIOCEXCL);
        CString lock;
        const LockResult locked = TakeLockFile(path, lock, t_openRefusal);
        if (locked == LockResult::Held || locked == LockResult::StaleNotOurs ||
            locked == LockResult::Unsettled) {
            ioctl(fd, TIOCNXCL);
            close(fd);
            if (locked == LockResult::Unsettled && round + 1 < kRounds)
                continue;
            if (locked == LockResult::StaleNotOurs)
                t_openRefusal = "The port's lock file " + lock +
                                " is another user's and names no running program, but you may not remove it.";
            // Still unsettled: locks keep coming and going, another program is taking the port.
            SetLastError(locked == LockResult::StaleNotOurs ? ERROR_ACCESS_DENIED : ERROR_SHARING_VIOLATION);
            return INVALID_HANDLE_VALUE;
        }
        return OpenedPort(fd, port, found, lock);
    }
}

HANDLE OpenFile(LPCSTR name, DWORD access, DWORD creation) {
    if (creation != OPEN_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool reads = access & GENERIC_READ;
    const bool writes = access & GENERIC_WRITE;
    const int mode = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    const int fd = open(name, mode | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    try {
        return qrt::NewHandle(std::make_shared<FileObject>(fd));
    } catch (const std::bad_alloc&) {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
}

void SetModemLine(int fd, int line, bool on) {
    // Pseudo-terminals have no modem lines; the request then changes nothing.
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

// The line settings of a device control block over the descriptor's settings, in raw mode.
termios TermiosFor(const DCB& dcb, speed_t speed, termios tio) {
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    static const tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag = (tio.c_cflag & ~CSIZE) | kSizes[dcb.ByteSize - 5];
    tio.c_cflag &= ~(PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    switch (dcb.Parity) {
    case ODDPARITY:
        tio.c_cflag |= PARENB | PARODD;
        break;
    case EVENPARITY:
        tio.c_cflag |= PARENB;
        break;
    case MARKPARITY:
        tio.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    case SPACEPARITY:
        tio.c_cflag |= PARENB | CMSPAR;
        break;
    default:
        break;
    }
    if (dcb.Parity != NOPARITY && dcb.fParity)
        tio.c_iflag |= INPCK;
    if (dcb.StopBits != ONESTOPBIT) // termios knows one or two; one and a half is sent as two
        tio.c_cflag |= CSTOPB;
    if (dcb.fOutxCtsFlow)
        tio.c_cflag |= CRTSCTS;
    if (dcb.fOutX)
        tio.c_iflag |= IXON;
    if (dcb.fInX)
        tio.c_iflag |= IXOFF;
    if (dcb.XonChar)
        tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    if (dcb.XoffChar)
        tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tio;
}

// The character format a device was asked for and the one it kept. A device without a setting drops it
// without an error (a pseudo-terminal keeps neither a parity bit nor fewer than 8 data bits), and once
// dropped, asking again fails with EINVAL.
bool FormatKept(const termios& asked, const termios& kept) {
    // Without the parity enable the kind of parity means nothing.
    const tcflag_t format =
        (asked.c_cflag & PARENB) ? CSIZE | PARENB | PARODD | CMSPAR | CSTOPB : CSIZE | PARENB | CSTOPB;
    return ((asked.c_cflag ^ kept.c_cflag) & format) == 0;
}

CString FormatText(tcflag_t flags) {
    const char* parity = !(flags & PARENB)  ? "no"
                         : (flags & CMSPAR) ? ((flags & PARODD) ? "Mark" : "Space")
                         : (flags & PARODD) ? "Odd"
                                            : "Even";
    const tcflag_t size = flags & CSIZE;
    const int bits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    return CString(parity) + " parity with " + std::to_string(bits) + " data bits and " +
           ((flags & CSTOPB) ? "2 stop bits" : "1 stop bit");
}

// Which character format a port's device does not take and what it keeps instead, for the user.
CString FormatRefusal(const CString& port, const termios& asked, const termios& kept) {
    return "The device of " + port + " cannot take " + FormatText(asked.c_cflag) + ": it keeps " +
           FormatText(kept.c_cflag) + ".";
}

DCB DefaultDcb() {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 9600;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.XonChar = 17;
    dcb.XoffChar = 19;
    return dcb;
}

} // namespace

namespace qrt {

bool SetCommReadWatcher(HANDLE handle, std::function<void(const char*, DWORD)> watcher) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return false;
    std::lock_guard lock(port->guard);
    port->m_readWatcher = std::move(watcher);
    return true;
}

HANDLE DuplicateCommHandle(HANDLE handle) {
    std::shared_ptr<CommObject> object = AnyObject(handle);
    return object ? NewHandle(object) : nullptr;
}

void MapSerialDevices(const CString& folder) {
    // USB adapters and USB modems: what the system numbers as ports of its own when they first appear.
    struct Device {
        CString kind;
        unsigned long number;
        CString path;
    };
    std::vector<Device> devices;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const CString name = entry->d_name;
            for (const char* kind : {"ttyACM", "ttyUSB"}) {
                const size_t n = std::strlen(kind);
                if (name.size() > n && name.size() <= n + 3 && name.compare(0, n, kind) == 0 &&
                    name.find_first_not_of("0123456789", n) == CString::npos)
                    devices.push_back({kind, std::stoul(name.substr(n)), folder + "/" + name});
            }
        }
        closedir(dir);
    }
    if (devices.empty())
        return;
    std::sort(devices.begin(), devices.end(), [](const Device& a, const Device& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, kDeviceMapKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                       nullptr) != ERROR_SUCCESS)
        return;
    std::vector<CString> names;
    std::vector<CString> mapped;
    for (DWORD index = 0;; ++index) {
        char name[64] = "";
        char data[1024] = "";
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegEnumValue(key, index, name, &nameSize, nullptr, &type,
                                         reinterpret_cast<BYTE*>(data), &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS)
            continue;
        names.emplace_back(name);
        if (type == REG_SZ) {
            data[std::min<DWORD>(dataSize, sizeof data - 1)] = '\0';
            mapped.emplace_back(data);
        }
    }
    unsigned next = 1;
    for (const auto& device : devices) {
        if (std::find(mapped.begin(), mapped.end(), device.path) != mapped.end())
            continue; // keeps the number it was given
        // A free number: not in the map, and its default device is no port.
        for (;; ++next) {
            const CString port = "COM" + std::to_string(next);
            const bool taken = std::any_of(names.begin(), names.end(), [&](const CString& name) {
                return strcasecmp(name.c_str(), port.c_str()) == 0;
            });
            if (!taken && !DeviceExists("/dev/ttyS" + std::to_string(next - 1)))
                break;
        }
        const CString port = "COM" + std::to_string(next);
        RegSetValueEx(key, port.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(device.path.c_str()),
                      static_cast<DWORD>(device.path.size() + 1));
        names.push_back(port);
        mapped.push_back(device.path);
    }
    RegCloseKey(key);
}

CString CommPortDevicePath(const CString& port) {
    if (!port.empty() && port[0] == '/')
        return port;
    if (!StartsWithNoCase(port, "COM") || port.size() < 4 || port.size() > 6)
        return {};
    unsigned number = 0;
    for (size_t i = 3; i < port.size(); ++i) {
        if (port[i] < '0' || port[i] > '9')
            return {};
        number = number * 10 + static_cast<unsigned>(port[i] - '0');
    }
    if (number == 0)
        return {};
    const CString name = "COM" + std::to_string(number);
    CString mapped = ReadText(HKEY_LOCAL_MACHINE, kDeviceMapKey, name);
    if (mapped.empty()) {
        MapSerialDevices("/dev");
        mapped = ReadText(HKEY_LOCAL_MACHINE, kDeviceMapKey, name);
    }
    if (!mapped.empty())
        return mapped;
    return "/dev/ttyS" + std::to_string(number - 1);
}

bool ParseCommMode(const CString& mode, DCB& dcb) {
    std::vector<CString> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = mode.find(',', start);
        CString part = mode.substr(start, comma == CString::npos ? CString::npos : comma - start);
        part.erase(0, part.find_first_not_of(' '));
        part.erase(part.find_last_not_of(' ') + 1);
        parts.push_back(part);
        if (comma == CString::npos)
            break;
        start = comma + 1;
    }
    if (parts.size() < 4 || parts.size() > 5)
        return false;
    DCB result = DefaultDcb();
    char* end = nullptr;
    const unsigned long rate = std::strtoul(parts[0].c_str(), &end, 10);
    speed_t code;
    if (parts[0].empty() || *end || !SpeedCode(static_cast<DWORD>(rate), code))
        return false;
    result.BaudRate = static_cast<DWORD>(rate);
    if (parts[1].size() != 1)
        return false;
    switch (std::tolower(static_cast<unsigned char>(parts[1][0]))) {
    case 'n':
        result.Parity = NOPARITY;
        break;
    case 'o':
        result.Parity = ODDPARITY;
        break;
    case 'e':
        result.Parity = EVENPARITY;
        break;
    case 'm':
        result.Parity = MARKPARITY;
        break;
    case 's':
        result.Parity = SPACEPARITY;
        break;
    default:
        return false;
    }
    result.fParity = result.Parity != NOPARITY;
    if (parts[2].size() != 1 || parts[2][0] < '5' || parts[2][0] > '8')
        return false;
    result.ByteSize = static_cast<BYTE>(parts[2][0] - '0');
    if (parts[3] == "1")
        result.StopBits = ONESTOPBIT;
    else if (parts[3] == "1.5")
        result.StopBits = ONE5STOPBITS;
    else if (parts[3] == "2")
        result.StopBits = TWOSTOPBITS;
    else
        return false;
    if (parts.size() == 5) {
        if (parts[4] == "x" || parts[4] == "X") {
            result.fOutX = 1;
            result.fInX = 1;
        } else if (parts[4] == "p" || parts[4] == "P") {
            result.fOutxCtsFlow = 1;
            result.fRtsControl = RTS_CONTROL_HANDSHAKE;
            result.fDtrControl = DTR_CONTROL_HANDSHAKE;
        } else if (!parts[4].empty()) {
            return false;
        }
    }
    dcb = result;
    return true;
}

CString CommSettingsRefusal(const CString& port, const DCB& dcb) {
    speed_t speed;
    if (!SpeedCode(dcb.BaudRate, speed) || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS)
        return {};
    const CString path = CommPortDevicePath(port);
    // Only a port nobody holds is opened to try the settings: opening and closing a port can drop and
    // raise its modem lines (DTR), which hangs up a modem another program is using; a held port's
    // settings are judged by what could be checked above, and its connection finds out the rest.
    if (path.empty() || IsDeviceHeld(path))
        return {};
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    termios before{};
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 || tcgetattr(fd, &before) != 0) {
        close(fd);
        return {};
    }
    const termios asked = TermiosFor(dcb, speed, before);
    termios kept = before;
    if (tcsetattr(fd, TCSANOW, &asked) == 0)
        tcgetattr(fd, &kept);
    tcsetattr(fd, TCSANOW, &before);
    close(fd);
    if (FormatKept(asked, kept))
        return {};
    return FormatRefusal(port, asked, kept) + " A connection could not use these settings.";
}

CString CommStateRefusal() {
    return t_formatRefusal;
}

void SetStaleLockWitness(std::function<void(const CString&)> witness) {
    std::lock_guard guard(g_staleLockWitnessGuard);
    g_staleLockWitness = std::move(witness);
}

CString CommOpenRefusal() {
    return t_openRefusal;
}

bool CommOpenRefusedForALockBeingWritten() {
    return t_refusedForWriter;
}

void RestoreOpenPortLines() {
    const int saved = errno;
    const pid_t self = getpid();
    for (OpenLine& line : g_openLines)
        if (line.state.load(std::memory_order_acquire) == kLineReady && line.owner == self)
            RestoreLine(line.fd, line.found, line.lock);
    errno = saved;
}

CString FormatCommMode(const DCB& dcb) {
    static const char kParity[] = "noems";
    CString text = std::to_string(dcb.BaudRate) + ",";
    text += kParity[dcb.Parity <= SPACEPARITY ? dcb.Parity : 0];
    text += "," + std::to_string(dcb.ByteSize) + ",";
    text += dcb.StopBits == TWOSTOPBITS ? "2" : dcb.StopBits == ONE5STOPBITS ? "1.5" : "1";
    if (dcb.fOutX || dcb.fInX)
        text += ",x";
    else if (dcb.fOutxCtsFlow)
        text += ",p";
    return text;
}

} // namespace qrt

HANDLE CreateFile(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD,
                  HANDLE) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_NAME);
        return INVALID_HANDLE_VALUE;
    }
    const CString text = name;
    if (text.compare(0, std::strlen(kPortPrefix), kPortPrefix) == 0)
        return OpenPort(text.substr(std::strlen(kPortPrefix)), shareMode, creation);
    return OpenFile(name, access, creation);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD size, DWORD* read, LPOVERLAPPED overlapped) {
    if (read)
        *read = 0;
    std::shared_ptr<CommObject> object = AnyObject(file);
    if (!object)
        return FALSE;
    if (!buffer && size)
        return Fail(ERROR_INVALID_PARAMETER);
    auto* bytes = static_cast<char*>(buffer);
    std::shared_ptr<PortObject> port = std::dynamic_pointer_cast<PortObject>(object);
    DWORD done = 0;
    DWORD status = ERROR_SUCCESS;
    if (!port) {
        const ssize_t n = ::read(object->Descriptor(), bytes, size);
        if (n < 0)
            status = ErrorFromErrno(errno);
        else
            done = static_cast<DWORD>(n);
    } else {
        COMMTIMEOUTS timeouts;
        {
            std::lock_guard lock(port->guard);
            timeouts = port->m_timeouts;
        }
        const unsigned generation = port->ReadGeneration();
        const bool immediate = timeouts.ReadIntervalTimeout == kNoInterval &&
                               timeouts.ReadTotalTimeoutConstant == 0 &&
                               timeouts.ReadTotalTimeoutMultiplier == 0;
        const DWORD total = timeouts.ReadTotalTimeoutConstant + timeouts.ReadTotalTimeoutMultiplier * size;
        const bool hasTotal = timeouts.ReadTotalTimeoutConstant || timeouts.ReadTotalTimeoutMultiplier;
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
        while (done < size) {
            const ssize_t n = ::read(port->Descriptor(), bytes + done, size - done);
            if (n > 0) {
                done += static_cast<DWORD>(n);
                if (timeouts.ReadIntervalTimeout && timeouts.ReadIntervalTimeout != kNoInterval) {
                    const auto interval =
                        Clock::now() + std::chrono::milliseconds(timeouts.ReadIntervalTimeout);
                    if (!hasTotal || interval < deadline)
                        deadline = interval;
                }
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                status = IoError(errno);
                break;
            }
            if (n == 0) { // a hung-up terminal reads as end of file
                status = ERROR_DEVICE_NOT_CONNECTED;
                break;
            }
            if (immediate || (timeouts.ReadIntervalTimeout == kNoInterval && done > 0))
                break;
            const bool limited = hasTotal || (done > 0 && timeouts.ReadIntervalTimeout);
            const auto waited = port->Wait(POLLIN, limited ? &deadline : nullptr, true, generation);
            if (waited == PortObject::WaitResult::TimedOut)
                break;
            if (waited == PortObject::WaitResult::Aborted) {
                status = ERROR_OPERATION_ABORTED;
                break;
            }
            if (waited == PortObject::WaitResult::Failed) {
                status = IoError(errno);
                break;
            }
        }
    }
    if (port && done > 0) {
        std::function<void(const char*, DWORD)> watcher;
        {
            std::lock_guard lock(port->guard);
            watcher = port->m_readWatcher;
        }
        if (watcher)
            watcher(bytes, done);
    }
    Complete(overlapped, status, done);
    if (read)
        *read = done;
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL WriteFile(HANDLE file, LPCVOID data, DWORD size, DWORD* written, LPOVERLAPPED overlapped) {
    if (written)
        *written = 0;
    std::shared_ptr<CommObject> object = AnyObject(file);
    if (!object)
        return FALSE;
    if (!data && size)
        return Fail(ERROR_INVALID_PARAMETER);
    const auto* bytes = static_cast<const char*>(data);
    std::shared_ptr<PortObject> port = std::dynamic_pointer_cast<PortObject>(object);
    DWORD done = 0;
    DWORD status = ERROR_SUCCESS;
    COMMTIMEOUTS timeouts{};
    unsigned generation = 0;
    if (port) {
        std::lock_guard lock(port->guard);
        timeouts = port->m_timeouts;
    }
    if (port)
        generation = port->WriteGeneration();
    const bool hasTotal = timeouts.WriteTotalTimeoutConstant || timeouts.WriteTotalTimeoutMultiplier;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::milliseconds(timeouts.WriteTotalTimeoutConstant +
                                                 timeouts.WriteTotalTimeoutMultiplier * size);
    while (done < size) {
        const ssize_t n = ::write(object->Descriptor(), bytes + done, size - done);
        if (n > 0)
            done += static_cast<DWORD>(n);
        if (done == size)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (!port || (n < 0 && errno != EAGAIN) || n == 0) {
            status = n < 0 ? IoError(errno) : ERROR_WRITE_FAULT;
            break;
        }
        // A short write means the queue is full: wait for room rather than try again at once.
        const auto waited = port->Wait(POLLOUT, hasTotal ? &deadline : nullptr, false, generation);
        if (waited == PortObject::WaitResult::TimedOut)
            break; // completes with fewer bytes, as a port's write time-out does
        if (waited == PortObject::WaitResult::Aborted) {
            status = ERROR_OPERATION_ABORTED;
            break;
        }
        if (waited == PortObject::WaitResult::Failed) {
            status = IoError(errno);
            break;
        }
    }
    Complete(overlapped, status, done);
    if (written)
        *written = done;
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, DWORD* transferred, BOOL) {
    if (!AnyObject(file))
        return FALSE;
    if (!overlapped)
        return Fail(ERROR_INVALID_PARAMETER);
    if (transferred)
        *transferred = static_cast<DWORD>(overlapped->InternalHigh);
    return overlapped->Internal == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(overlapped->Internal));
}

DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method) {
    std::shared_ptr<CommObject> object = AnyObject(file);
    if (!object)
        return INVALID_SET_FILE_POINTER;
    if (std::dynamic_pointer_cast<PortObject>(object) || method > 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t offset = distance;
    if (distanceHigh)
        offset = static_cast<off_t>((static_cast<uint64_t>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                    static_cast<DWORD>(distance));
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    const off_t position = lseek(object->Descriptor(), offset, kWhence[method]);
    if (position < 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
    return static_cast<DWORD>(position);
}

BOOL GetCommState(HANDLE handle, DCB* dcb) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    if (!dcb)
        return Fail(ERROR_INVALID_PARAMETER);
    termios tio{};
    if (tcgetattr(port->Descriptor(), &tio) != 0)
        return Fail(IoError(errno));
    std::lock_guard lock(port->guard);
    DcbFromTermios(tio, port->m_dcb);
    *dcb = port->m_dcb;
    return TRUE;
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    speed_t speed;
    if (!dcb || !SpeedCode(dcb->BaudRate, speed) || dcb->ByteSize < 5 || dcb->ByteSize > 8 ||
        dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS)
        return Fail(ERROR_INVALID_PARAMETER);
    const int fd = port->Descriptor();
    termios before{};
    if (tcgetattr(fd, &before) != 0)
        return Fail(IoError(errno));
    const termios tio = TermiosFor(*dcb, speed, before);
    t_formatRefusal.clear();
    // A format the device does not keep is refused, the line left as it was: taken silently, the line
    // would run on settings the user did not choose.
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        if (errno != EINVAL)
            return Fail(IoError(errno));
        // Nothing was taken: the format the line has is the one the device keeps.
        if (!FormatKept(tio, before))
            t_formatRefusal = FormatRefusal(port->m_name, tio, before);
        return Fail(ERROR_NOT_SUPPORTED);
    }
    termios kept{};
    if (tcgetattr(fd, &kept) == 0 && !FormatKept(tio, kept)) {
        tcsetattr(fd, TCSANOW, &before);
        t_formatRefusal = FormatRefusal(port->m_name, tio, kept);
        return Fail(ERROR_NOT_SUPPORTED);
    }
    SetModemLine(fd, TIOCM_DTR, dcb->fDtrControl != DTR_CONTROL_DISABLE);
    SetModemLine(fd, TIOCM_RTS, dcb->fRtsControl != RTS_CONTROL_DISABLE);
    std::lock_guard lock(port->guard);
    port->m_dcb = *dcb;
    port->m_dcb.DCBlength = sizeof(DCB);
    return TRUE;
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD) {
    // The kernel's queues have their own sizes.
    return Port(handle) ? TRUE : FALSE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    if (flags & (PURGE_RXABORT | PURGE_TXABORT))
        port->WakeWaiters(flags & PURGE_RXABORT, flags & PURGE_TXABORT);
    const bool in = flags & PURGE_RXCLEAR;
    const bool out = flags & PURGE_TXCLEAR;
    if ((in || out) && tcflush(port->Descriptor(), in && out ? TCIOFLUSH : in ? TCIFLUSH : TCOFLUSH) != 0)
        return Fail(IoError(errno));
    return TRUE;
}

BOOL GetCommModemStatus(HANDLE handle, DWORD* status) {
    if (!status)
        return Fail(ERROR_INVALID_PARAMETER);
    *status = 0;
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    int lines = 0;
    if (ioctl(port->Descriptor(), TIOCMGET, &lines) != 0)
        return Fail(errno == ENOTTY || errno == EINVAL ? ERROR_NOT_SUPPORTED : IoError(errno));
    constexpr std::pair<int, DWORD> kLines[] = {
        {TIOCM_CTS, MS_CTS_ON}, {TIOCM_DSR, MS_DSR_ON}, {TIOCM_RNG, MS_RING_ON}, {TIOCM_CAR, MS_RLSD_ON}};
    for (const auto& [line, bit] : kLines)
        if (lines & line)
            *status |= bit;
    return TRUE;
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
    if (errors)
        *errors = 0;
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    const int fd = port->Descriptor();
    int in = 0;
    int out = 0;
    if (ioctl(fd, FIONREAD, &in) != 0)
        return Fail(IoError(errno));
    if (ioctl(fd, TIOCOUTQ, &out) != 0)
        out = 0;
    if (in == 0) {
        // A hung-up device still holds what it delivered before; only an empty one counts as gone.
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN))
            return Fail(ERROR_DEVICE_NOT_CONNECTED);
    }
    DWORD found = 0;
    {
        std::lock_guard lock(port->guard);
        serial_icounter_struct counts{};
        if (port->m_countsKnown && ioctl(fd, TIOCGICOUNT, &counts) == 0) {
            if (counts.frame != port->m_counts.frame)
                found |= CE_FRAME;
            if (counts.parity != port->m_counts.parity)
                found |= CE_RXPARITY;
            if (counts.overrun != port->m_counts.overrun)
                found |= CE_OVERRUN;
            if (counts.buf_overrun != port->m_counts.buf_overrun)
                found |= CE_RXOVER;
            if (counts.brk != port->m_counts.brk)
                found |= CE_BREAK;
            port->m_counts = counts;
        }
    }
    if (errors)
        *errors = found;
    if (status) {
        status->flags = 0;
        status->cbInQue = static_cast<DWORD>(in);
        status->cbOutQue = static_cast<DWORD>(out);
    }
    return TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    {
        std::lock_guard lock(port->guard);
        port->m_mask = mask;
    }
    port->WakeWaiters(true, false);
    return TRUE;
}

BOOL GetCommMask(HANDLE handle, DWORD* mask) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    if (!mask)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->guard);
    *mask = port->m_mask;
    return TRUE;
}

BOOL WaitCommEvent(HANDLE handle, DWORD* events, LPOVERLAPPED overlapped) {
    if (events)
        *events = 0;
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    // Taken before the mask is read: a SetCommMask in between then ends the wait at once.
    const unsigned generation = port->ReadGeneration();
    DWORD mask;
    {
        std::lock_guard lock(port->guard);
        mask = port->m_mask;
    }
    // Only the character event is watched for: it is the one the plug-ins ask for.
    if (!(mask & EV_RXCHAR))
        return Fail(ERROR_INVALID_PARAMETER);
    DWORD status = ERROR_SUCCESS;
    DWORD seen = 0;
    switch (port->Wait(POLLIN, nullptr, true, generation)) {
    case PortObject::WaitResult::Ready:
        seen = EV_RXCHAR;
        break;
    case PortObject::WaitResult::Aborted:
        break;
    default:
        status = IoError(errno);
        break;
    }
    Complete(overlapped, status, 0);
    if (events)
        *events = seen;
    return status == ERROR_SUCCESS ? TRUE : Fail(status);
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    if (!timeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->guard);
    port->m_timeouts = *timeouts;
    return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    if (!timeouts)
        return Fail(ERROR_INVALID_PARAMETER);
    std::lock_guard lock(port->guard);
    *timeouts = port->m_timeouts;
    return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    const int fd = port->Descriptor();
    switch (function) {
    case SETDTR:
    case CLRDTR:
        SetModemLine(fd, TIOCM_DTR, function == SETDTR);
        return TRUE;
    case SETRTS:
    case CLRRTS:
        SetModemLine(fd, TIOCM_RTS, function == SETRTS);
        return TRUE;
    case SETXOFF:
    case SETXON:
        return tcflow(fd, function == SETXOFF ? TCOOFF : TCOON) == 0 ? TRUE : Fail(IoError(errno));
    case SETBREAK:
        return SetCommBreak(handle);
    case CLRBREAK:
        return ClearCommBreak(handle);
    default:
        return Fail(ERROR_INVALID_PARAMETER);
    }
}

BOOL SetCommBreak(HANDLE handle) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    return ioctl(port->Descriptor(), TIOCSBRK) == 0 ? TRUE : Fail(IoError(errno));
}

BOOL ClearCommBreak(HANDLE handle) {
    std::shared_ptr<PortObject> port = Port(handle);
    if (!port)
        return FALSE;
    return ioctl(port->Descriptor(), TIOCCBRK) == 0 ? TRUE : Fail(IoError(errno));
}

BOOL GetDefaultCommConfig(LPCSTR name, COMMCONFIG* config, DWORD* size) {
    if (!name || !config || !size || *size < sizeof(COMMCONFIG)) {
        if (size)
            *size = sizeof(COMMCONFIG);
        return Fail(!name || !config || !size ? ERROR_INVALID_PARAMETER : ERROR_INSUFFICIENT_BUFFER);
    }
    const CString path = qrt::CommPortDevicePath(name);
    if (path.empty() || !DeviceExists(path))
        return Fail(ERROR_FILE_NOT_FOUND);
    std::memset(config, 0, sizeof *config);
    config->dwSize = sizeof *config;
    config->wVersion = 1;
    DCB dcb = DefaultDcb();
    const CString mode = ReadText(HKEY_LOCAL_MACHINE, kPortsKey, CString(name) + ":");
    if (!mode.empty())
        qrt::ParseCommMode(mode, dcb);
    config->dcb = dcb;
    *size = sizeof *config;
    return TRUE;
}

BOOL SetDefaultCommConfig(LPCSTR name, const COMMCONFIG* config, DWORD size) {
    if (!name || !*name || !config || size < sizeof(COMMCONFIG))
        return Fail(ERROR_INVALID_PARAMETER);
    speed_t code;
    if (!SpeedCode(config->dcb.BaudRate, code) || config->dcb.ByteSize < 5 || config->dcb.ByteSize > 8)
        return Fail(ERROR_INVALID_PARAMETER);
    HKEY key = nullptr;
    LONG result =
        RegCreateKeyEx(HKEY_LOCAL_MACHINE, kPortsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return Fail(static_cast<DWORD>(result));
    const CString mode = qrt::FormatCommMode(config->dcb);
    result = RegSetValueEx(key, (CString(name) + ":").c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(mode.c_str()), static_cast<DWORD>(mode.size() + 1));
    RegCloseKey(key);
    return result == ERROR_SUCCESS ? TRUE : Fail(static_cast<DWORD>(result));
}
