// The spooler thread: delivers the queued LPR jobs through the LPR library, retries those that could
// not be delivered every 10 seconds and records each failure in the spool folder's "Error.log" and in
// the job's own queue entry ("Status"), where the program that queued the job reads why it waits.
//
// Several processes may run a spooler over the one queue (every CUPS backend carries one). An entry that
// names the printer and job it came from belongs to the spooler that printed that job: the others leave
// it alone (whether its job still lives is for that job's printing program to know, not for a spooler
// that happens to run). A job is delivered by exactly one of them: each claims the job (a named mutex
// per job, which the system releases when its holder dies) and looks again that the entry still exists
// before sending it.
//
// A job that carries its identity ("JobUuid", the print system's job-uuid) is recorded as delivered
// ("Delivered\DAY" holds it) before its entry goes: a print system that runs the job again after a
// restart (it lost the news that the job was done) finds it delivered and sends it no more.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>

#include "platform/FileSystem.h"
#include "platform/Handles.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "platform/Synchronization.h"
#include "printing/portmon/CZnpmonApp.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr DWORD kRetryMs = 10000;
constexpr DWORD kClaimedLookMs = 1000;
constexpr int kAcknowledgementSeconds = 5;
// The LPR library's codes for a host it cannot find and a text that does not fit its line.
constexpr int kHostNotFound = 1003;
constexpr int kTextDoesNotFit = 1016;
const char* const kJobsKey = "PcToUnixPrinting\\SpoolJobs\\";
const char* const kDeliveredKey = "PcToUnixPrinting\\Delivered";

// The error-log line, followed by the reason where the library's words do not say it; also the job's
// "Status" while its key exists (opened, never created again, so that a job cancelled meanwhile stays gone).
void LogError(const CString& spoolDirectory, const CString& jobKey, const char* format, int code,
              const CString& host, const CString& queue, const CString& reason = {}) {
    char when[128] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(when, sizeof when, "%c", &local);
    char text[1024];
    std::snprintf(text, sizeof text, format, code, host.c_str(), queue.c_str());
    const CString message = reason.empty() ? CString(text) : text + (": " + reason);
    const CString line = "[" + CString(when) + "]: " + message + "\r\n";
    AppendToFile((spoolDirectory + "Error.log").c_str(), line, TRUE);
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (GetRegistryRoot() + jobKey).c_str(), 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegSetValueEx(key, "Status", 0, REG_SZ, reinterpret_cast<const BYTE*>(message.c_str()),
                      static_cast<DWORD>(message.size() + 1));
        RegCloseKey(key);
    }
}

// Notes a delivered job's identity under the day's key (days are dropped whole when old).
void RecordDelivered(const CString& identity) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    const DWORD when = static_cast<DWORD>(now);
    SetRegValue(HKEY_LOCAL_MACHINE, (CString(kDeliveredKey) + "\\" + day).c_str(), identity.c_str(),
                REG_DWORD, &when, 0, 1);
}

bool JobExists(const CString& jobKey) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, (GetRegistryRoot() + jobKey).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

CString ReadString(const CString& key, LPCSTR name) {
    CString value;
    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), name, REG_SZ + REG_CSTRING, &value, 0, 1);
    return value;
}

// Delivers one job; true only when the daemon acknowledged its control file. The host is given the
// document's name for the job and its file, never the spool file's path.
bool Deliver(CZnpmonApp& app, const CString& jobKey, const CString& file, const CString& host,
             const CString& queue, const CString& user, DWORD printType, const CString& document) {
    const LprFunctions& lpr = app.m_lpr;
    const int handle = lpr.Open(host.c_str(), queue.c_str(), kAcknowledgementSeconds);
    if (handle < 0) {
        LogError(app.m_spoolDirectory, jobKey, "Error %i connecting to host %s, queue %s", lpr.GetLastError(),
                 host, queue);
        return false;
    }
    // Without a document name the file is named by the spool file's own name, never its path.
    const CString shownName = document.empty() ? file.substr(file.find_last_of('/') + 1) : document;
    const char* failure = nullptr;
    if (lpr.SetPrintType(handle, static_cast<int>(printType)) < 0)
        failure = "Error %i setting print job type, host %s, queue %s";
    else if (lpr.SetUser(handle, user.c_str()) < 0)
        failure = "Error %i setting user, host %s, queue %s";
    else if (!document.empty() && lpr.SetJobName(handle, document.c_str()) < 0)
        failure = "Error %i setting job name, host %s, queue %s";
    else if (lpr.SendFileAs(handle, file.c_str(), shownName.c_str()) < 0)
        failure = "Error %i sending print job to host %s, queue %s";
    if (failure) {
        LogError(app.m_spoolDirectory, jobKey, failure, lpr.GetLastError(), host, queue);
        lpr.Close(handle);
        return false;
    }
    // The close sends the control file: only its acknowledgement makes the job the daemon's.
    if (lpr.Close(handle) < 0) {
        LogError(app.m_spoolDirectory, jobKey, "Error %i sending print job to host %s, queue %s",
                 lpr.GetLastError(), host, queue);
        return false;
    }
    return true;
}

} // namespace

void RunSpoolerThread(CZnpmonApp& app, CString closeEventName, CString checkEventName) {
    app.Trace("SPOOLER\tThread Starting\r\n");
    app.Trace("SPOOLER\tUsing directory %s\r\n", app.m_spoolDirectory.c_str());
    HANDLE closeEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, closeEventName.c_str());
    app.Trace("%s\r\n", closeEventName.c_str());
    HANDLE checkEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, checkEventName.c_str());
    app.Trace("%s\r\n", checkEventName.c_str());
    // The thread keeps the library initialised while it works, whatever ports open and close.
    app.m_lpr.Init();

    DWORD wait = INFINITE;
    do {
        app.Trace("SPOOLER\tCheck Start\r\n");
        std::unique_ptr<CStringArray> jobs(EnumRegKey(HKEY_LOCAL_MACHINE, "PcToUnixPrinting\\SpoolJobs", 1));
        if (jobs && !jobs->empty()) {
            app.Trace("SPOOLER\tJobs waiting = %d\r\n", static_cast<int>(jobs->size()));
            size_t delivered = 0;
            std::set<CString> troubled; // destinations with a problem in this pass
            bool elsewhere = false;     // a job was claimed by another spooler
            for (const CString& name : *jobs) {
                app.Trace("SPOOLER\tNew Job \"%s\"\r\n", name.c_str());
                const CString key = kJobsKey + name;
                if (!IsPlainFileName(name)) {
                    // A job name that is not a plain file name never names a spool file.
                    app.Trace("SPOOLER\t\tInvalid job details\r\n");
                    DeleteRegKey(HKEY_LOCAL_MACHINE, key.c_str(), 1);
                    continue;
                }
                const CString file = app.m_spoolDirectory + name;
                const CString printer = ReadString(key, "Printer");
                DWORD jobId = 0;
                GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobId", REG_DWORD, &jobId, 0, 1);
                const CString identity = ReadString(key, "JobUuid");
                const bool deleted = GetJobControl(printer.c_str(), jobId) == JOB_CONTROL_DELETE &&
                                     (identity.empty() || GetJobIdentity(printer.c_str(), jobId) == identity);
                if (!printer.empty() &&
                    (!SpoolerHasJob(printer.c_str(), jobId, identity.c_str()) || deleted)) {
                    app.Trace("SPOOLER\t\tJob of another spooler\r\n");
                    ++delivered; // not this spooler's to wait for
                    continue;
                }
                HANDLE claim = CreateMutex(nullptr, FALSE, (kSpoolClaimPrefix + name).c_str());
                const DWORD claimed = claim ? WaitForSingleObject(claim, 0) : WAIT_FAILED;
                if (claimed != WAIT_OBJECT_0 && claimed != WAIT_ABANDONED) {
                    app.Trace("SPOOLER\t\tJob in hand elsewhere\r\n");
                    if (claim)
                        CloseHandle(claim);
                    elsewhere = true;
                    continue;
                }
                if (!JobExists(key)) { // delivered or cancelled since the list was read
                    ReleaseMutex(claim);
                    CloseHandle(claim);
                    ++delivered;
                    continue;
                }
                bool done = false;
                bool sent = false;
                if (GetFileAttributes(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
                    app.Trace("SPOOLER\t\tFile not found in spool dir\r\n");
                    done = true;
                } else {
                    const CString host = ReadString(key, "Host");
                    const CString queue = ReadString(key, "Queue");
                    const CString user = ReadString(key, "User");
                    DWORD printType = 0;
                    GetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
                    app.Trace("SPOOLER\t\t Host  = \"%s\"\r\n", host.c_str());
                    app.Trace("SPOOLER\t\t Queue = \"%s\"\r\n", queue.c_str());
                    app.Trace("SPOOLER\t\t User  = \"%s\"\r\n", user.c_str());
                    app.Trace("SPOOLER\t\t Type  = %d\r\n", static_cast<int>(printType));
                    const CString destination = host + queue + user;
                    if (LprSettingsProblem(host, queue, user)) {
                        // Never sent as they are; the log and the entry say why the job waits, in the
                        // words of the library's own refusals (no such host, a text that does not fit).
                        // A host is judged as every program judges one (a port may have kept one from
                        // before that judgement), and the entry says so whole.
                        app.Trace("SPOOLER\t\tInvalid job details\r\n");
                        if (!IsValidHostName(host))
                            LogError(app.m_spoolDirectory, key, "Error %i connecting to host %s, queue %s",
                                     kHostNotFound, host, queue, PrinterHostRefusal(host));
                        else
                            LogError(app.m_spoolDirectory, key,
                                     IsValidQueueOrUser(queue, kLprQueueLimit)
                                         ? "Error %i setting user, host %s, queue %s"
                                         : "Error %i connecting to host %s, queue %s",
                                     kTextDoesNotFit, host, queue);
                    } else {
                        if (troubled.count(destination))
                            app.Trace("SPOOLER\t\tDemon already booked, sorry\r\n");
                        done = sent = Deliver(app, key, file, host, queue, user, printType,
                                              NameForHost(ReadString(key, "Document")));
                    }
                    if (!done) {
                        troubled.insert(destination);
                        app.Trace("SPOOLER\t\tProblem occurred\r\n");
                    }
                }
                if (done) {
                    app.Trace("SPOOLER\t\tSuccess\r\n");
                    if (sent && !identity.empty())
                        RecordDelivered(identity);
                    DeleteRegKey(HKEY_LOCAL_MACHINE, key.c_str(), 1);
                    DeleteFile(file.c_str());
                    ++delivered;
                }
                ReleaseMutex(claim);
                CloseHandle(claim);
            }
            wait = delivered == jobs->size() ? INFINITE : kRetryMs;
            // A job another spooler holds is no failure: look again soon whether it let go of it
            // without delivering (it may have read the entry before its last value was written).
            if (elsewhere)
                wait = kClaimedLookMs;
        }
        app.Trace("SPOOLER\tWaiting for job, (timeout=%d) ...\r\n",
                  wait == INFINITE ? -1 : static_cast<int>(wait));
        WaitForSingleObject(checkEvent, wait);
    } while (WaitForSingleObject(closeEvent, 0) != WAIT_OBJECT_0);

    app.m_lpr.Deinit();
    CloseHandle(closeEvent);
    CloseHandle(checkEvent);
}
