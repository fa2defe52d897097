// qrtcupsbackend: the CUPS backend through which Linux printing reaches a remote printer port. A CUPS
// printer whose device is "quorbis:/PORT" hands each job to this program, which prints it through the
// port monitor's port PORT, as the print spooler would, and waits until its own job has been delivered
// to the host's queue (the job leaves CUPS only once the remote queue acknowledged it). While the host
// refuses, the monitor's spooler retries and this program reports why on standard error, where CUPS
// shows it as the printer's state. A cancelled job (SIGTERM) is taken out of the queue at once.
//
// CUPS owns the job until it ends: a backend killed by a stop of cupsd leaves its queue entry behind,
// and the restarted cupsd runs the job again. The queue entries are therefore CUPS jobs (printer and job
// id): a run replaces the entry of an earlier run of its job, removes the entries of jobs that CUPS has
// finished or cancelled, and its spooler sends its own job only. A backend whose cupsd is gone stops at
// once and leaves its entry to the job's next run.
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
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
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
const char* const kJobsKey = "PcToUnixPrinting\\SpoolJobs";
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
    CStringArray names;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return names;
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        DWORD size = sizeof name;
        if (RegEnumKeyEx(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.push_back(name);
    }
    RegCloseKey(key);
    return names;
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

// The folder and every folder above it must be safe from renames by others: owned by root or the
// running user and not writable by others, unless sticky (as /tmp is, where others cannot move it).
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
            ((st.st_mode & (S_IWGRP | S_IWOTH)) && !(st.st_mode & S_ISVTX)))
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

// "quorbis:/NAME" or "quorbis:NAME", with %XX escapes; a port name is a plain name.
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
    if (port.empty() || port.size() > 100)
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

// The queue entry of this backend's job: the one the monitor marked with the printer and job id.
CString FindOwnJob(const CString& printer, DWORD jobId) {
    for (const CString& name : Subkeys(CString(kProductRoot) + kJobsKey))
        if (ReadString(JobKey(name), "Printer") == printer && ReadNumber(JobKey(name), "JobId") == jobId)
            return name;
    return {};
}

bool JobQueued(const CString& name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, JobKey(name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Removes a queue entry and its spool file once no spooler is sending it (its claim, the monitor's
// named mutex, is taken: waited for up to wait milliseconds). False when it stayed in another's hand.
bool RemoveEntry(const CString& name, const CString& spool, DWORD wait) {
    HANDLE claim = CreateMutex(nullptr, FALSE, ("QuorbisSpoolJob." + name).c_str());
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

// Before this run queues its document: the entry an earlier run of the same job left (killed when
// cupsd stopped) is replaced, and entries whose CUPS jobs ended are removed rather than ever sent. The
// entries of jobs that CUPS still has are left to their own runs.
void TidyQueue(const CString& printer, DWORD jobId, const CString& spool) {
    // An earlier run still sending its entry has that long to finish before the entry goes anyway.
    constexpr DWORD kEarlierRunMs = 60000;
    // CUPS is asked once per printer, however many entries wait.
    std::map<CString, std::optional<std::vector<DWORD>>> active;
    const auto ended = [&](const CString& owner, DWORD id) {
        auto found = active.find(owner);
        if (found == active.end()) {
            std::vector<DWORD> ids;
            found =
                active.emplace(owner, ActivePrintSystemJobs(owner, ids) ? std::optional(ids) : std::nullopt)
                    .first;
        }
        return found->second &&
               std::find(found->second->begin(), found->second->end(), id) == found->second->end();
    };
    for (const CString& name : Subkeys(CString(kProductRoot) + kJobsKey)) {
        if (name.empty() || name.find_first_of("/\\") != CString::npos || name == "." || name == "..")
            continue;
        const CString owner = ReadString(JobKey(name), "Printer");
        if (owner.empty())
            continue;
        const DWORD id = ReadNumber(JobKey(name), "JobId");
        if (owner == printer && id == jobId) {
            if (RemoveEntry(name, spool, kEarlierRunMs))
                std::fprintf(stderr, "INFO: The queue entry of an earlier run of this job is replaced\n");
        } else if (ended(owner, id)) {
            if (RemoveEntry(name, spool, 0))
                std::fprintf(stderr, "DEBUG: Removed the queue entry of ended job %s-%lu\n", owner.c_str(),
                             static_cast<unsigned long>(id));
        }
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
    default:
        return "the job could not be handed to the host";
    }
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
    // become the system settings folder, whatever home CUPS gave.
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
    const CString spool = SpoolFolder();
    if (::access(spool.c_str(), F_OK) == 0) {
        if (const CString why = Untrusted(spool, true); !why.empty()) {
            std::fprintf(stderr, "ERROR: Quorbis spool folder refused: %s\n", why.c_str());
            return kBackendFailed;
        }
    }

    std::FILE* input = argc == 7 ? std::fopen(argv[6], "rb") : stdin;
    if (!input) {
        std::fprintf(stderr, "ERROR: Cannot open %s\n", argv[6]);
        return kBackendFailed;
    }
    const CString printer = std::getenv("PRINTER") ? std::getenv("PRINTER") : "";
    const DWORD jobId = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
    // cupsd is the parent; when it is gone (stopped, killed) the job is its next run's business.
    const pid_t cupsd = ::getppid();
    const auto cupsdGone = [&] { return ::getppid() != cupsd; };
    TidyQueue(printer, jobId, spool);

    CSpoolerHost host;
    if (!host.Load(kMonitorLibrary, kMonitorName)) {
        std::fprintf(stderr, "ERROR: The port monitor could not be loaded\n");
        return kBackendFailed;
    }
    std::fprintf(stderr, "STATE: +connecting-to-device\n");
    const BOOL printed =
        host.PrintDocument(port.c_str(), printer.c_str(), jobId, argv[3], [&](char* buffer, size_t capacity) {
            // A cancel while the data still comes must not queue the part read so far: the job is
            // deleted before its document ends, so the monitor discards the spool file. The input is
            // waited for in short steps, as the blocked SIGTERM would not interrupt a read.
            const int fd = ::fileno(input);
            for (;;) {
                sigset_t pending;
                if (::sigpending(&pending) == 0 && sigismember(&pending, SIGTERM)) {
                    if (SetJob(printer.c_str(), jobId, JOB_CONTROL_DELETE))
                        return size_t{0};
                    ::_exit(kBackendOk); // no job to delete: the document is never ended
                }
                pollfd ready{fd, POLLIN, 0};
                if (::poll(&ready, 1, 200) == 0) {
                    if (cupsdGone() && SetJob(printer.c_str(), jobId, JOB_CONTROL_DELETE))
                        return size_t{0}; // nothing of a part-read job is queued
                    continue;
                }
                const ssize_t n = ::read(fd, buffer, capacity);
                if (n < 0 && errno == EINTR)
                    continue;
                return n > 0 ? static_cast<size_t>(n) : size_t{0};
            }
        });
    if (input != stdin)
        std::fclose(input);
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
    const CString job = FindOwnJob(printer, jobId);
    std::fprintf(stderr, "INFO: Sending the job to the remote queue\n");
    CString reported;
    const timespec look{0, kLookNanoseconds};
    while (!job.empty() && JobQueued(job)) {
        if (::sigtimedwait(&terminate, nullptr, &look) == SIGTERM) {
            RegDeleteKey(HKEY_LOCAL_MACHINE, JobKey(job).c_str());
            DeleteFile((spool + "/" + job).c_str());
            std::fprintf(stderr, "INFO: Job cancelled and removed from the queue\n");
            std::fflush(stderr);
            // The spooler may be sending another job: ending here leaves it to the next spooler, as a
            // host discards a job whose control file never came.
            ::_exit(kBackendOk);
        }
        if (cupsdGone())
            ::_exit(kBackendFailed); // the entry waits for the job's next run, which replaces it
        const CString status = ReadString(JobKey(job), "Status");
        if (!status.empty() && status != reported) {
            std::fprintf(stderr, "INFO: %s: %s; retrying every 10 seconds\n", status.c_str(), Reason(status));
            reported = status;
        }
    }
    std::fprintf(stderr, "INFO: The remote queue accepted the job\n");
    std::fprintf(stderr, "STATE: -connecting-to-device\n");
    host.Unload();
    return kBackendOk;
}
