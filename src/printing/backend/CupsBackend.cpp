// qrtcupsbackend: the CUPS backend through which Linux printing reaches a remote printer port. A CUPS
// printer whose device is "quorbis:/PORT" hands each job to this program, which prints it through the
// port monitor's port PORT, as the print spooler would, and waits until its own job has been delivered
// to the host's queue (the job leaves CUPS only once the remote queue acknowledged it). While the host
// refuses, the monitor's spooler retries and this program reports why on standard error, where CUPS
// shows it as the printer's state. A cancelled job (SIGTERM) is taken out of the queue at once.
//
// CUPS owns the job until it ends, and may run it again: a stopped cupsd runs the jobs it stopped, a
// killed one those whose end it had not yet written down (delivered ones among them), and a killed cupsd
// may forget a job altogether and give its id to the next one. Queue entries therefore carry the CUPS
// job's job-uuid, the same in every run of the job and never another job's: a run of a job the host
// already accepted (the monitor records each delivered uuid) ends at once; a run replaces the entry of an
// earlier run of its own job, removes the entries of jobs that CUPS has finished or cancelled, and takes
// over (sends) the entries of jobs that CUPS no longer knows. A delivery under way is always finished
// before the backend ends, whether it is stopped, cancelled or loses its cupsd, so that the record of a
// job the host took is never lost; a backend whose cupsd is gone leaves its undelivered entry to the
// job's next run (or, if no run comes, to the next backend).
//
// cupsd ends a backend's whole process group with SIGKILL when it stops. The work therefore runs in a
// child of its own session, which cupsd's stop does not reach: it finishes a delivery it has begun and
// then ends by itself. The process cupsd started stands in for it: it hands the job's data over in
// counted pieces and a closing empty one (so that data cut short by a stop is never taken for a whole
// document), passes a cancel (SIGTERM) on and ends with the child's exit status.
//
// CUPS runs the backend as root. Everything root acts on therefore comes from the system settings
// folder (QRT_SYSTEM_HOME in the backend's environment, which only cupsd's configuration sets; else
// the folder chosen at build time), never from a home a user could write: the folder and its database
// must be root's own and not writable by anyone else, or the job is refused. The job's data comes only
// from CUPS (standard input or the file CUPS names).
//
// Arguments (CUPS backend convention): none to list the configured ports as devices; else job-id user
// title copies options [file]. Exit status 0 when delivered (or cancelled), 1 on failure.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Handles.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/Synchronization.h"

#ifndef QRT_SYSTEM_SETTINGS_DIR
#define QRT_SYSTEM_SETTINGS_DIR "/var/lib/quorbis"
#endif

namespace {

constexpr int kBackendOk = 0;
constexpr int kBackendFailed = 1;

const char* const kMonitorLibrary = "QRTPMON.DLL";
const char* const kMonitorName = "Quorbis 2007 Remote Printer Port";
const char* const kScheme = "quorbis:";
// The longest port name the port monitor reads back.
constexpr size_t kPortNameBytes = 100;
const char* const kJobsKey = "PcToUnixPrinting\\SpoolJobs";
// The monitor's record of delivered jobs: one subkey per day, one value per job-uuid.
const char* const kDeliveredKey = "PcToUnixPrinting\\Delivered";
// How long a delivered job is remembered: longer than cupsd is ever down before it runs a job again.
constexpr int kDeliveredDays = 30;
// How long an end waits for a delivery under way (each of its steps has a 5-second time-out).
constexpr DWORD kDeliveryMs = 30000;
// The spooler's per-job claim (the monitor's kSpoolClaimPrefix).
const char* const kClaimPrefix = "QuorbisSpoolJob.";
// How often the backend looks at its job while the spooler delivers (it retries every 10 seconds).
constexpr long kLookNanoseconds = 200L * 1000 * 1000;

// The product's registry root, as the monitor (prefix QRT) builds it. The backend reads the registry
// with the platform's calls only: the utility library registers names in its folder as it loads, and
// that must happen after the folder has become the system one (the monitor loads it then).
const char* const kProductRoot = "Software\\Corvane\\Quorbis 2007\\";

CString ReadString(const CString& path, LPCSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    char value[1024] = {};
    DWORD type = 0, size = sizeof value - 1;
    const bool ok =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    RegCloseKey(key);
    return ok ? CString(value) : CString();
}

DWORD ReadNumber(const CString& path, LPCSTR name) {
    HKEY key = nullptr;
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return 0;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD)
        value = 0;
    RegCloseKey(key);
    return value;
}

// The names of a key's subkeys, in the registry's order.
CStringArray Subkeys(const CString& path) {
    return RegSubKeyNames(HKEY_LOCAL_MACHINE, path.c_str());
}

CString JobKey(const CString& name) {
    return CString(kProductRoot) + kJobsKey + "\\" + name;
}

CString SystemFolder() {
    const char* folder = std::getenv("QRT_SYSTEM_HOME");
    return folder && *folder == '/' ? folder : QRT_SYSTEM_SETTINGS_DIR;
}

// Why a file or folder that root acts on cannot be trusted; empty when it is root's own (the running
// user's, when not run as root) and nobody else may write it. Links are not followed.
CString Untrusted(const CString& path, bool folder) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return path + " cannot be examined (" + std::strerror(errno) + ")";
    if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return path + (folder ? " is not a folder" : " is not a regular file");
    if (st.st_uid != ::geteuid())
        return path + " is owned by user " + std::to_string(st.st_uid) + ", not by user " +
               std::to_string(::geteuid());
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return path + " is writable by others";
    return {};
}

// The folder and every folder above it must be root's (or the running user's) and writable by nobody
// else: a shared folder such as /tmp is refused even though it is sticky, as the guide says.
CString UntrustedSettings(const CString& folder, bool& missing) {
    missing = false;
    if (CString why = Untrusted(folder, true); !why.empty()) {
        missing = ::access(folder.c_str(), F_OK) != 0;
        return why;
    }
    for (CString parent = folder; parent.size() > 1;) {
        parent = parent.substr(0, std::max<size_t>(parent.find_last_of('/'), 1));
        struct stat st {};
        if (::stat(parent.c_str(), &st) != 0 || (st.st_uid != 0 && st.st_uid != ::geteuid()) ||
            (st.st_mode & (S_IWGRP | S_IWOTH)))
            return parent + " (above the settings folder) is writable by others";
    }
    const CString database = folder + "/registry.db";
    if (::access(database.c_str(), F_OK) != 0) {
        missing = true;
        return database + " does not exist";
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const CString file = database + suffix;
        if (*suffix && ::access(file.c_str(), F_OK) != 0)
            continue;
        if (CString why = Untrusted(file, false); !why.empty())
            return why;
    }
    return {};
}

// "quorbis:/NAME" or "quorbis:NAME", with %XX escapes; a port name is a plain name, of any length here
// (a key named longer than a port's name may be is listed as a device too, and its job must say why it
// cannot print).
bool PortFromUri(const char* uri, CString& port) {
    if (!uri || std::strncmp(uri, kScheme, std::strlen(kScheme)) != 0)
        return false;
    const char* name = uri + std::strlen(kScheme);
    while (*name == '/')
        ++name;
    port.clear();
    for (; *name; ++name) {
        if (*name == '%') {
            unsigned value = 0;
            if (std::sscanf(name + 1, "%2x", &value) != 1 || !std::isxdigit(name[1]) ||
                !std::isxdigit(name[2]))
                return false;
            port += static_cast<char>(value);
            name += 2;
        } else {
            port += *name;
        }
    }
    if (port.empty())
        return false;
    for (unsigned char c : port)
        if (c < ' ' || c == '/' || c == '\\' || c == 0x7F)
            return false;
    return true;
}

CString UriOfPort(const CString& port) {
    CString uri = CString(kScheme) + "/";
    for (unsigned char c : port) {
        if (std::isalnum(c) || std::strchr("-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}

// The configured ports, by their exact names.
CStringArray Ports() {
    return Subkeys(MonitorRegistryPath(kMonitorName));
}

// The monitor's spool folder, as it chooses it: the setting, else its default below the settings.
CString SpoolFolder() {
    CString folder = ReadString(CString(kProductRoot) + "PcToUnixPrinting", "SpoolDirectory");
    if (folder.empty())
        folder = SystemFolder() + "/SPOOL/QRTLPR";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The queue entry of this backend's job: the one the monitor marked with its job-uuid (without one,
// with the printer and job id).
CString FindOwnJob(const CString& printer, DWORD jobId, const CString& identity) {
    for (const CString& name : Subkeys(CString(kProductRoot) + kJobsKey)) {
        const CString uuid = ReadString(JobKey(name), "JobUuid");
        if (!identity.empty() ? uuid == identity
                              : uuid.empty() && ReadString(JobKey(name), "Printer") == printer &&
                                    ReadNumber(JobKey(name), "JobId") == jobId)
            return name;
    }
    return {};
}

// "job-uuid" of the options CUPS gives a backend (name=value pairs separated by blanks).
CString OptionValue(const char* options, const CString& wanted) {
    const CString text = options ? options : "";
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find(' ', at), text.size());
        const CString pair = text.substr(at, end - at);
        if (pair.compare(0, wanted.size() + 1, wanted + "=") == 0)
            return pair.substr(wanted.size() + 1);
        at = end + 1;
    }
    return {};
}

CString Today(int daysBack = 0) {
    const std::time_t when = std::time(nullptr) - static_cast<std::time_t>(daysBack) * 24 * 60 * 60;
    std::tm local{};
    localtime_r(&when, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return day;
}

// Whether the host accepted the job of this uuid in an earlier run.
bool Delivered(const CString& identity) {
    if (identity.empty())
        return false;
    const CString root = CString(kProductRoot) + kDeliveredKey;
    for (const CString& day : Subkeys(root)) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (root + "\\" + day).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        const bool found = RegQueryValueEx(key, identity.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(key);
        if (found)
            return true;
    }
    return false;
}

// Forgets the deliveries of days long gone.
void ForgetOldDeliveries() {
    const CString root = CString(kProductRoot) + kDeliveredKey;
    const CString oldest = Today(kDeliveredDays);
    for (const CString& day : Subkeys(root))
        if (day < oldest)
            RegDeleteKey(HKEY_LOCAL_MACHINE, (root + "\\" + day).c_str());
}

bool JobQueued(const CString& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, JobKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Takes the spooler's claim on a job (its spool file), waiting up to wait milliseconds for a delivery
// under way; null when another holds it still.
HANDLE Claim(const CString& name, DWORD wait) {
    HANDLE claim = CreateMutex(nullptr, FALSE, (kClaimPrefix + name).c_str());
    const DWORD claimed = claim ? WaitForSingleObject(claim, wait) : WAIT_FAILED;
    if (claimed == WAIT_OBJECT_0 || claimed == WAIT_ABANDONED)
        return claim;
    if (claim)
        CloseHandle(claim);
    return nullptr;
}

// Removes a queue entry and its spool file once no spooler is sending it (its claim, the monitor's
// named mutex, is taken: waited for up to wait milliseconds). False when it stayed in another's hand.
bool RemoveEntry(const CString& name, const CString& spool, DWORD wait) {
    HANDLE claim = CreateMutex(nullptr, FALSE, (kClaimPrefix + name).c_str());
    const DWORD claimed = claim ? WaitForSingleObject(claim, wait) : WAIT_FAILED;
    const bool mine = claimed == WAIT_OBJECT_0 || claimed == WAIT_ABANDONED;
    if (mine) {
        RegDeleteKey(HKEY_LOCAL_MACHINE, JobKey(name).c_str());
        DeleteFile((spool + "/" + name).c_str());
        ReleaseMutex(claim);
    }
    if (claim)
        CloseHandle(claim);
    return mine;
}

// Before this run queues its document: the entry an earlier run of the same job left (stopped or killed
// with cupsd) is replaced, entries whose CUPS jobs ended are removed rather than ever sent, and entries
// of jobs that CUPS no longer knows (a killed cupsd forgot them) are taken over: this run's spooler sends
// them. The entries of jobs that CUPS still has are left to their own runs. Spool files of documents that
// never ended (their backend was killed while it wrote them) are removed.
void TidyQueue(const CString& printer, DWORD jobId, const CString& identity, const CString& spool) {
    // An earlier run still sending its entry has that long to finish before the entry goes anyway.
    constexpr DWORD kEarlierRunMs = 60000;
    // CUPS is asked once per printer, however many entries wait.
    std::map<CString, std::optional<std::vector<PrintSystemJob>>> known;
    const auto jobsOf = [&](const CString& owner) -> const std::optional<std::vector<PrintSystemJob>>& {
        auto found = known.find(owner);
        if (found == known.end()) {
            std::vector<PrintSystemJob> jobs;
            found = known.emplace(owner, PrintSystemJobsOf(owner, jobs) ? std::optional(jobs) : std::nullopt)
                        .first;
        }
        return found->second;
    };
    const CStringArray entries = Subkeys(CString(kProductRoot) + kJobsKey);
    for (const CString& name : entries) {
        if (name.empty() || name.find_first_of("/\\") != CString::npos || name == "." || name == "..")
            continue;
        const CString owner = ReadString(JobKey(name), "Printer");
        if (owner.empty())
            continue;
        const DWORD id = ReadNumber(JobKey(name), "JobId");
        const CString uuid = ReadString(JobKey(name), "JobUuid");
        const bool own = uuid.empty() ? owner == printer && id == jobId : uuid == identity;
        if (own) {
            if (RemoveEntry(name, spool, kEarlierRunMs))
                std::fprintf(stderr, "INFO: The queue entry of an earlier run of this job is replaced\n");
            continue;
        }
        const auto& jobs = jobsOf(owner);
        if (!jobs)
            continue;
        const auto job = std::find_if(jobs->begin(), jobs->end(), [&](const PrintSystemJob& j) {
            return uuid.empty() ? j.id == id : j.uuid == uuid;
        });
        if (job != jobs->end() && job->active)
            continue; // its own run sends it
        if (job != jobs->end() || uuid.empty()) {
            if (RemoveEntry(name, spool, 0))
                std::fprintf(stderr, "DEBUG: Removed the queue entry of ended job %s-%lu\n", owner.c_str(),
                             static_cast<unsigned long>(id));
        } else {
            // CUPS lost the job (and may have given its id to another): nobody else will send it.
            AdoptSpoolerJob(uuid.c_str());
            std::fprintf(stderr, "INFO: Also sending job %s-%lu, which cupsd no longer knows\n", owner.c_str(),
                         static_cast<unsigned long>(id));
        }
    }
    // A spool file without a queue entry whose claim is free belongs to no document being written.
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((spool + "/LPR*.TMP").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    CStringArray files;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            files.push_back(data.cFileName);
    } while (FindNextFile(find, &data));
    FindClose(find);
    for (const CString& file : files) {
        if (std::find(entries.begin(), entries.end(), file) != entries.end())
            continue;
        HANDLE claim = Claim(file, 0);
        if (!claim)
            continue; // a document still being written
        // Its entry may have been written since the list was read.
        if (!JobQueued(file) && DeleteFile((spool + "/" + file).c_str()))
            std::fprintf(stderr, "DEBUG: Removed spool file %s of a document that never ended\n", file.c_str());
        ReleaseMutex(claim);
        CloseHandle(claim);
    }
}

// What the LPR library's code in a spooler status means for the person looking at the printer.
const char* Reason(const CString& status) {
    int code = 0;
    std::sscanf(status.c_str(), "Error %d", &code);
    switch (code) {
    case 1001:
        return "the host refused the connection or closed it";
    case 1003:
        return "the host name is not known";
    case 1010:
        return "the host refused the job or stopped taking its data";
    case 1011:
        return "the host did not answer in time";
    case 1016:
        return "the port's queue or user cannot be sent as it is; change it in the port's settings";
    default:
        return "the job could not be handed to the host";
    }
}

// Whether a status carries its own reason after the library's words ("..., queue Q: The host name ..."):
// a setting that the spooler refused before trying it, which retrying does not mend.
bool CarriesItsReason(const CString& status) {
    const size_t queue = status.find(", queue ");
    return queue != CString::npos && status.find(": ", queue) != CString::npos;
}

int ListDevices() {
    bool missing = false;
    if (const CString why = UntrustedSettings(SystemFolder(), missing); !why.empty()) {
        // Listing nothing is the answer when there are no settings; unsafe ones are reported.
        if (!missing)
            std::fprintf(stderr, "ERROR: Quorbis settings refused: %s\n", why.c_str());
        return kBackendOk;
    }
    for (const CString& port : Ports())
        std::printf("network %s \"Unknown\" \"%s (Quorbis remote printer port)\"\n", UriOfPort(port).c_str(),
                    port.c_str());
    return kBackendOk;
}

// Writes all of the bytes to a non-blocking pipe, waiting in short steps; false when the reader is gone
// or stop() says so meanwhile.
bool WriteAll(int fd, const void* data, size_t size, const std::function<bool()>& stop) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (stop())
            return false;
        pollfd ready{fd, POLLOUT, 0};
        if (::poll(&ready, 1, 200) == 0)
            continue;
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The process cupsd started, once the work runs in child: copies the job's data from input to the
// child's pipe as pieces of a 4-byte length and the bytes, then an empty piece at the end; passes
// SIGTERM on; returns the child's exit status.
int StandIn(pid_t child, int input, int pipe, const sigset_t& terminate) {
    const auto passCancel = [&] {
        sigset_t pending;
        if (::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) {
            const timespec now{0, 0};
            ::sigtimedwait(&terminate, nullptr, &now);
            ::kill(child, SIGTERM);
            return true;
        }
        return false;
    };
    const auto ended = [&](int* code) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) != child)
            return false;
        *code = WIFEXITED(status) ? WEXITSTATUS(status) : kBackendFailed;
        return true;
    };
    int code = kBackendFailed;
    bool over = false; // the child ended
    bool cancelled = false;
    const auto stop = [&] {
        cancelled = cancelled || passCancel();
        over = over || ended(&code);
        return cancelled || over;
    };
    ::fcntl(pipe, F_SETFL, ::fcntl(pipe, F_GETFL) | O_NONBLOCK);
    std::vector<char> buffer(64 * 1024);
    for (bool sending = true; sending && !stop();) {
        pollfd ready{input, POLLIN, 0};
        if (::poll(&ready, 1, 200) <= 0)
            continue;
        const ssize_t n = ::read(input, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        const uint32_t length = n > 0 ? static_cast<uint32_t>(n) : 0;
        // A failed read (or a cancel) ends the pipe without the closing piece: the child takes nothing
        // of the document.
        if (n < 0 || !WriteAll(pipe, &length, sizeof length, stop) ||
            (n > 0 && !WriteAll(pipe, buffer.data(), length, stop)))
            break;
        sending = n > 0;
    }
    ::close(pipe);
    if (over)
        return code;
    const timespec look{0, kLookNanoseconds};
    for (;;) {
        if (::sigtimedwait(&terminate, nullptr, &look) == SIGTERM)
            ::kill(child, SIGTERM);
        if (ended(&code))
            return code;
    }
}

// Reads exactly size bytes from the pipe, waiting in short steps; false at its end or when stop() says
// so meanwhile.
bool ReadPiece(int fd, void* data, size_t size, const std::function<bool()>& stop) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (stop())
            return false;
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, 200) == 0)
            continue;
        const ssize_t n = ::read(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Files made here (spool files, logs, the database's journals) are root's alone.
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    // SIGTERM (a cancel) is taken by the main thread only, at a point where it can clean up; every
    // thread the monitor starts inherits the block.
    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, nullptr);

    // The suite's libraries read their settings below QRT_HOME and lock below the runtime folder: both
    // become the system settings folder, whatever home CUPS gave (cupsd empties the temporary folder it
    // gives its backends whenever it starts, which would part a stopped run's locks from the next run's).
    const CString folder = SystemFolder();
    ::setenv("QRT_HOME", folder.c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");

    if (argc == 1)
        return ListDevices();
    if (argc < 6 || argc > 7) {
        std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
        return kBackendFailed;
    }
    CString port;
    if (!PortFromUri(std::getenv("DEVICE_URI"), port)) {
        std::fprintf(stderr, "ERROR: The device URI must be quorbis:/PORT with a port name\n");
        return kBackendFailed;
    }
    bool missing = false;
    if (const CString why = UntrustedSettings(folder, missing); !why.empty()) {
        if (missing)
            std::fprintf(stderr, "ERROR: No settings: %s; make the ports with qrtports as root\n",
                         why.c_str());
        else
            std::fprintf(stderr, "ERROR: Quorbis settings refused: %s\n", why.c_str());
        return kBackendFailed;
    }
    const CString runtime = folder + "/run";
    if (::mkdir(runtime.c_str(), 0700) == 0 || errno == EEXIST)
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    std::FILE* input = argc == 7 ? std::fopen(argv[6], "rb") : stdin;
    if (!input) {
        std::fprintf(stderr, "ERROR: Cannot open %s\n", argv[6]);
        return kBackendFailed;
    }
    // Before anything opens the settings database, which a child must not share with its parent.
    int pieces[2];
    if (::pipe2(pieces, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "ERROR: No pipe for the job's data (%s)\n", std::strerror(errno));
        return kBackendFailed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        std::fprintf(stderr, "ERROR: The backend could not start its work (%s)\n", std::strerror(errno));
        return kBackendFailed;
    }
    if (child > 0) {
        ::close(pieces[0]);
        return StandIn(child, ::fileno(input), pieces[1], terminate);
    }
    ::close(pieces[1]);
    ::setsid();
    if (input != stdin)
        std::fclose(input);
    const int data = pieces[0];

    const CStringArray ports = Ports();
    if (ports.empty()) {
        std::fprintf(stderr, "ERROR: No settings: no remote printer port is configured in %s\n",
                     folder.c_str());
        return kBackendFailed;
    }
    if (std::find(ports.begin(), ports.end(), port) == ports.end()) {
        std::fprintf(stderr,
                     "ERROR: Unknown port \"%s\": no remote printer port of that name is configured\n",
                     port.c_str());
        return kBackendFailed;
    }
    if (port.size() > kPortNameBytes) {
        std::fprintf(stderr,
                     "ERROR: The job could not be spooled through port %s: its name is %zu bytes long, more than "
                     "the %zu a port's name may have\n",
                     port.c_str(), port.size(), kPortNameBytes);
        return kBackendFailed;
    }
    const CString spool = SpoolFolder();
    if (::access(spool.c_str(), F_OK) == 0) {
        if (const CString why = Untrusted(spool, true); !why.empty()) {
            std::fprintf(stderr, "ERROR: Quorbis spool folder refused: %s\n", why.c_str());
            return kBackendFailed;
        }
    }
    const CString printer = std::getenv("PRINTER") ? std::getenv("PRINTER") : "";
    const DWORD jobId = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    // The stand-in is the parent; when it is gone (cupsd stopped or was killed) the job is its next run's
    // business.
    const pid_t standIn = ::getppid();
    const auto cupsdGone = [&] { return ::getppid() != standIn; };
    const CString identity = OptionValue(argv[5], "job-uuid");
    ForgetOldDeliveries();
    TidyQueue(printer, jobId, identity, spool);
    if (Delivered(identity)) {
        // cupsd runs again a job whose end it never wrote down (it was stopped or killed meanwhile).
        std::fprintf(stderr, "INFO: The remote queue accepted this job in an earlier run\n");
        return kBackendOk;
    }
    SetJobIdentity(printer.c_str(), jobId, identity.c_str());

    CSpoolerHost host;
    if (!host.Load(kMonitorLibrary, kMonitorName)) {
        std::fprintf(stderr, "ERROR: The port monitor could not be loaded\n");
        return kBackendFailed;
    }
    std::fprintf(stderr, "STATE: +connecting-to-device\n");
    uint32_t left = 0; // of the current piece
    bool whole = false;  // the closing piece came
    const BOOL printed =
        host.PrintDocument(port.c_str(), printer.c_str(), jobId, argv[3], [&](char* buffer, size_t capacity) {
            // A cancel while the data still comes must not queue the part read so far, nor must data that
            // a stop of cupsd cut short: the job is deleted before its document ends, so the monitor
            // discards the spool file. The pipe is waited for in short steps, as the blocked SIGTERM would
            // not interrupt a read.
            const auto stop = [&] {
                sigset_t pending;
                return (::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) || cupsdGone();
            };
            const auto discard = [&] {
                if (SetJob(printer.c_str(), jobId, JOB_CONTROL_DELETE))
                    return size_t{0};
                ::_exit(kBackendOk); // no job to delete: the document is never ended
            };
            if (whole)
                return size_t{0};
            if (left == 0) {
                if (!ReadPiece(data, &left, sizeof left, stop))
                    return discard();
                if (left == 0) {
                    whole = true;
                    return size_t{0};
                }
            }
            const size_t take = std::min<size_t>(capacity, left);
            if (!ReadPiece(data, buffer, take, stop))
                return discard();
            left -= static_cast<uint32_t>(take);
            return take;
        });
    ::close(data);
    if (GetJobControl(printer.c_str(), jobId) == JOB_CONTROL_DELETE) {
        std::fprintf(stderr, "INFO: Job cancelled before it was queued\n");
        std::fflush(stderr);
        // The spooler may be sending another job: ending here leaves it to the next spooler.
        ::_exit(kBackendOk);
    }
    if (!printed || GetJobControl(printer.c_str(), jobId) != JOB_CONTROL_SENT_TO_PRINTER) {
        std::fprintf(stderr, "ERROR: The job could not be spooled through port %s\n", port.c_str());
        return kBackendFailed;
    }

    // Wait for this job only: other jobs in the queue (another printer's, a refused host's) are not
    // this job's business. An entry that is gone was delivered by one of the spoolers.
    const CString job = FindOwnJob(printer, jobId, identity);
    std::fprintf(stderr, "INFO: Sending the job to the remote queue\n");
    CString reported;
    const timespec look{0, kLookNanoseconds};
    // Ends the backend: a delivery of the job under way is finished first, so that the host never has a
    // job whose delivery is not recorded (a stop of cupsd ends its backends with SIGTERM, as a cancel
    // does, and the restarted cupsd runs the job again). The claim is kept until the end, so that no
    // further try starts. A SIGTERM removes the undelivered entry (a run to come queues the job afresh).
    const auto end = [&](bool removeEntry) {
        HANDLE claim = Claim(job, kDeliveryMs);
        if (!JobQueued(job)) {
            std::fprintf(stderr, "INFO: The remote queue accepted the job\n");
            std::fflush(stderr);
            ::_exit(kBackendOk);
        }
        if (removeEntry && claim) {
            RegDeleteKey(HKEY_LOCAL_MACHINE, JobKey(job).c_str());
            DeleteFile((spool + "/" + job).c_str());
            std::fprintf(stderr, "INFO: Job cancelled and removed from the queue\n");
            std::fflush(stderr);
            // The spooler may be sending another job: ending here leaves it to the next spooler, as a
            // host discards a job whose control file never came.
            ::_exit(kBackendOk);
        }
        // The entry waits for the job's next run, which replaces it (or, should cupsd have forgotten
        // the job, for the next backend, which sends it).
        ::_exit(kBackendFailed);
    };
    while (!job.empty() && JobQueued(job)) {
        if (::sigtimedwait(&terminate, nullptr, &look) == SIGTERM)
            end(true);
        if (cupsdGone())
            end(false);
        const CString status = ReadString(JobKey(job), "Status");
        if (!status.empty() && status != reported) {
            if (CarriesItsReason(status))
                std::fprintf(stderr,
                             "INFO: %s Cancel this job, change the port's host (qrtports configure %s) and "
                             "print it again\n",
                             status.c_str(), port.c_str());
            else
                std::fprintf(stderr, "INFO: %s: %s; retrying every 10 seconds\n", status.c_str(),
                             Reason(status));
            reported = status;
        }
    }
    std::fprintf(stderr, "INFO: The remote queue accepted the job\n");
    std::fprintf(stderr, "STATE: -connecting-to-device\n");
    host.Unload();
    return kBackendOk;
}
