// The port monitor module qrtpmon: its start and end, the port list with its lock, the spool folder,
// the trace log and the bound LPR library. One object per loaded module (theApp); the entry points
// (PortMonitorEntries.cpp) and the spooler thread (CSpoolerThread.cpp) work on it.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "platform/Types.h"
#include "printing/lpr/Lpr.h"
#include "printing/portmon/CPrinterPort.h"
#include "utils/HostNames.h"

struct LprFunctions {
    PFN_LprSetPrintType SetPrintType = nullptr;
    PFN_LprSetUser SetUser = nullptr;
    PFN_LprSendFile SendFile = nullptr;
    PFN_LprClose Close = nullptr;
    PFN_LprInit Init = nullptr;
    PFN_LprDeinit Deinit = nullptr;
    PFN_LprOpen Open = nullptr;
    PFN_LprGetLastError GetLastError = nullptr;
    PFN_LprSetJobName SetJobName = nullptr;
    PFN_LprSendFileAs SendFileAs = nullptr;
};

class CZnpmonApp {
public:
    ~CZnpmonApp();

    // The module's start: prefix, registry root, the resource library and the LPR library. FALSE when a
    // library or function is missing (after the loader's message).
    BOOL Start();
    // Recreates the trace log, loads the port list and prepares spooling (folder, events, thread).
    void InitializeMonitor(const CString& registryPath, const void* table);
    // Stops the spooler thread and frees the LPR library.
    void End();

    bool IsHarlow() const { return m_prefix == "ZNL"; }
    // Whether the host-support library was found when the monitor started.
    bool IsHostSupportInstalled() const { return m_hostSupportInstalled; }
    void Trace(const char* format, ...) const __attribute__((format(printf, 2, 3)));
    // A product-relative registry path.
    CString ProductKey(const CString& path) const { return m_registryRoot + path; }

    // Port-list lookups; callers hold m_portsLock.
    CPrinterPort* FindByName(const CString& name);
    CPrinterPort* FindByHandle(HANDLE handle);

    // Document path of a port (Part of the job entries).
    BOOL StartDoc(CPrinterPort& port);
    int EndDoc(CPrinterPort& port);

    CString m_prefix;
    CString m_registryRoot;
    CString m_monitorKey; // the monitor's registry path given by the spooler
    CString m_spoolDirectory;
    CString m_traceFile;
    CString m_helpFile; // prefix + "rpc.hlp"
    CString m_appName;
    HANDLE m_closeEvent = nullptr;
    HANDLE m_checkEvent = nullptr;
    HMODULE m_resourceLibrary = nullptr; // the shared resource library (prefix + "RES.DLL")
    HMODULE m_lprLibrary = nullptr;
    LprFunctions m_lpr;
    bool m_hostSupportInstalled = false;

    std::mutex m_portsLock; // the port-list lock: guards m_ports and every listed port
    std::vector<std::unique_ptr<CPrinterPort>> m_ports;

private:
    void LoadPorts();
    void PrepareSpooling();
    BOOL PrintFileViaHss(CPrinterPort& port);
    void ReleaseClaim(CPrinterPort& port);

    std::thread m_spooler;
    bool m_started = false;
};

extern CZnpmonApp theApp;

// The port-list lock, traced before and after it is entered and left.
class TracedPortsLock {
public:
    explicit TracedPortsLock(CZnpmonApp& app) : m_app(app) {
        m_app.Trace("  Entering port list lock\r\n");
        m_app.m_portsLock.lock();
        m_app.Trace("  Entered port list lock\r\n");
    }
    ~TracedPortsLock() {
        m_app.Trace("  Leaving port list lock\r\n");
        m_app.m_portsLock.unlock();
        m_app.Trace("  Left port list lock\r\n");
    }
    TracedPortsLock(const TracedPortsLock&) = delete;
    TracedPortsLock& operator=(const TracedPortsLock&) = delete;

private:
    CZnpmonApp& m_app;
};

// Prefix of the named mutex that claims one spool file: for its document while it is written, then for
// the spooler that sends the job. Whoever removes a job or a spool file takes it first.
inline constexpr const char* kSpoolClaimPrefix = "QuorbisSpoolJob.";
// A document waits this long for a claim that a tidy holds for a moment.
inline constexpr DWORD kClaimWaitMs = 10000;

// The spooler thread's body (CSpoolerThread.cpp).
void RunSpoolerThread(CZnpmonApp& app, CString closeEventName, CString checkEventName);

// The settings the spooler thread passes to the LPR library and a shell never sees: a host name or
// address as every program of the suite takes one (HostNameRefusal, which the dialogs show when it is
// not), a queue and a user of printable characters without blanks, within the library's limits.
bool IsValidHostName(const CString& host);
// Why a port's host can never carry a job, for the user; empty when it can. The one judgement of host
// names, whose words for a name that ends in a port say that a print server has none to choose.
CString PrinterHostRefusal(const CString& host);
inline constexpr size_t kLprQueueLimit = 128; // bytes, the terminating zero included
inline constexpr size_t kLprUserLimit = 32;
bool IsValidQueueOrUser(const CString& text, size_t limit);
// Why a port's host, queue or user could never carry a job (the text for the user), or nullptr when
// all three can: the dialogs refuse such settings, and the spooler thread logs them.
inline constexpr const char* kBadHostText = kHostNameCharacters;
inline constexpr const char* kBadQueueText = "A print queue name may not hold blanks or control characters";
inline constexpr const char* kBadUserText =
    "A user name may not hold blanks or control characters, and must be "
    "shorter than 32 bytes (a letter beyond ASCII takes two to four)";
const char* LprSettingsProblem(const CString& host, const CString& queue, const CString& user);
// A spool job's name: a plain file name inside the spool folder.
bool IsPlainFileName(const CString& name);
// A document's name as a host is sent it: control characters as spaces, at most 99 bytes.
CString NameForHost(const CString& name);
