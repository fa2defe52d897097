// The spooler host: loading a port monitor and printing raw documents through its ports.
#include "platform/SpoolerHost.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/Module.h"

namespace {

struct JobState {
    DWORD control = 0; // the last control set (0: none yet)
    CString identity;
};
std::mutex g_jobsLock; // guards g_jobs and g_adopted
// The jobs whose documents this process started (or that were set a control or an identity).
std::map<std::pair<CString, DWORD>, JobState> g_jobs;
// Identities of queued jobs this process took over.
std::set<CString> g_adopted;

std::mutex g_monitorsLock; // guards g_monitors
// The tables of the monitors loaded in this process.
std::set<const MONITOR*> g_monitors;

} // namespace

BOOL EnumSystemPorts(CStringArray& names) {
    names.clear();
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Ports", 0, KEY_READ,
                     &key) == ERROR_SUCCESS) {
        for (DWORD index = 0;; ++index) {
            char name[256] = {};
            DWORD size = sizeof name;
            if (RegEnumValue(key, index, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names.push_back(CString(name, size));
        }
        RegCloseKey(key);
    }
    std::set<const MONITOR*> monitors;
    {
        std::lock_guard lock(g_monitorsLock);
        monitors = g_monitors;
    }
    for (const MONITOR* monitor : monitors) {
        DWORD needed = 0, count = 0;
        monitor->pfnEnumPorts(nullptr, 1, nullptr, 0, &needed, &count);
        std::vector<BYTE> buffer(needed + 1);
        if (!monitor->pfnEnumPorts(nullptr, 1, buffer.data(), static_cast<DWORD>(buffer.size()), &needed, &count))
            return FALSE;
        const auto* ports = reinterpret_cast<const PORT_INFO_1*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            names.push_back(ports[i].pName);
    }
    return TRUE;
}

CString MonitorRegistryPath(LPCSTR monitorName) {
    return CString("System\\CurrentControlSet\\Control\\Print\\Monitors\\") +
           (monitorName ? monitorName : "");
}

BOOL SetJob(LPCSTR printerName, DWORD jobId, DWORD command) {
    if (!printerName || !*printerName)
        return FALSE;
    std::lock_guard lock(g_jobsLock);
    g_jobs[{printerName, jobId}].control = command;
    return TRUE;
}

DWORD GetJobControl(LPCSTR printerName, DWORD jobId) {
    std::lock_guard lock(g_jobsLock);
    auto found = g_jobs.find({printerName ? printerName : "", jobId});
    return found == g_jobs.end() ? 0 : found->second.control;
}

void NoteSpoolerJob(LPCSTR printerName, DWORD jobId) {
    std::lock_guard lock(g_jobsLock);
    g_jobs.emplace(std::pair{CString(printerName ? printerName : ""), jobId}, JobState());
}

BOOL SpoolerHasJob(LPCSTR printerName, DWORD jobId, LPCSTR identity) {
    const CString wanted = identity ? identity : "";
    std::lock_guard lock(g_jobsLock);
    if (!wanted.empty() && g_adopted.count(wanted))
        return TRUE;
    auto found = g_jobs.find({printerName ? printerName : "", jobId});
    if (found == g_jobs.end())
        return FALSE;
    // Another job once had this one's id: its entry is not this job's.
    return wanted.empty() || found->second.identity.empty() || found->second.identity == wanted ? TRUE : FALSE;
}

void SetJobIdentity(LPCSTR printerName, DWORD jobId, LPCSTR identity) {
    if (!printerName || !*printerName)
        return;
    std::lock_guard lock(g_jobsLock);
    g_jobs[{printerName, jobId}].identity = identity ? identity : "";
}

CString GetJobIdentity(LPCSTR printerName, DWORD jobId) {
    std::lock_guard lock(g_jobsLock);
    auto found = g_jobs.find({printerName ? printerName : "", jobId});
    return found == g_jobs.end() ? CString() : found->second.identity;
}

void AdoptSpoolerJob(LPCSTR identity) {
    if (!identity || !*identity)
        return;
    std::lock_guard lock(g_jobsLock);
    g_adopted.insert(identity);
}

CSpoolerHost::~CSpoolerHost() {
    Unload();
}

BOOL CSpoolerHost::Load(LPCSTR library, LPCSTR monitorName) {
    Unload();
    m_library = LoadLibrary(library);
    if (!m_library)
        return FALSE;
    auto initialise =
        reinterpret_cast<PFN_InitializeMonitorEx>(GetProcAddress(m_library, "InitializeMonitorEx"));
    CString path = MonitorRegistryPath(monitorName);
    if (!initialise || !initialise(path.data(), &m_table)) {
        Unload();
        return FALSE;
    }
    std::lock_guard lock(g_monitorsLock);
    g_monitors.insert(&m_table);
    return TRUE;
}

void CSpoolerHost::Unload() {
    {
        std::lock_guard lock(g_monitorsLock);
        g_monitors.erase(&m_table);
    }
    if (m_library) {
        // A monitor's threads end before the library goes: joining them from its unload would happen
        // inside the loader's lock, which a thread resolving a host name may be waiting for.
        if (auto shutdown = reinterpret_cast<void (*)()>(GetProcAddress(m_library, "ShutdownMonitor")))
            shutdown();
        FreeLibrary(m_library);
    }
    m_library = nullptr;
    m_table = MONITOR{};
}

BOOL CSpoolerHost::PrintDocument(LPCSTR port, LPCSTR printerName, DWORD jobId, LPCSTR documentName,
                                 const std::function<size_t(char* buffer, size_t capacity)>& read) {
    if (!m_library || !m_table.pfnOpenPort)
        return FALSE;
    HANDLE handle = nullptr;
    CString portName = port ? port : "";
    if (!m_table.pfnOpenPort(portName.data(), &handle))
        return FALSE;
    CString printer = printerName ? printerName : "";
    CString document = documentName ? documentName : "";
    CString datatype = "RAW";
    DOC_INFO_1 info{document.data(), nullptr, datatype.data()};
    BOOL ok = m_table.pfnStartDocPort(handle, printer.data(), jobId, 1, reinterpret_cast<LPBYTE>(&info));
    std::vector<char> buffer(64 * 1024);
    while (ok) {
        const size_t n = read(buffer.data(), buffer.size());
        if (n == 0)
            break;
        DWORD written = 0;
        ok = m_table.pfnWritePort(handle, reinterpret_cast<LPBYTE>(buffer.data()), static_cast<DWORD>(n),
                                  &written) &&
             written == n;
    }
    if (ok)
        ok = m_table.pfnEndDocPort(handle);
    m_table.pfnClosePort(handle); // also ends a document left open
    return ok;
}
