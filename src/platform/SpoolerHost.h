// The print spooler's side of a port monitor: the records and function table of the port-monitor
// interface, and a small host that loads a monitor library, initialises it and prints raw documents
// through its ports, as the spooler does for a printer attached to such a port. The CUPS backend of the
// remote printing client runs one host per job; tests run it in process.
//
// Usage rules:
// - A host loads one monitor; its table is valid until Unload (or the host's end).
// - The monitor reports a job as handed over with SetJob(JOB_CONTROL_SENT_TO_PRINTER); the host keeps
//   that state per printer and job for GetJobControl.
// - A job deleted while its document is open (SetJob(JOB_CONTROL_DELETE), then the document's end) is
//   discarded by the monitor: nothing of it is queued.
// - Texts are 8-bit (UTF-8): the monitor is given the 8-bit table's entries.
// - A job is this process's from the start of its document on (the monitor notes it with
//   NoteSpoolerJob; SpoolerHasJob): a monitor whose queue several spoolers share leaves other
//   spoolers' jobs to them. A job's identity (CUPS's job-uuid), set by the host before its document
//   starts, goes with the queued job: an entry of another job that had the same id (a print system
//   that forgot its jobs gives their ids again) is not this job's, and the host may adopt the queued
//   job of a run that no print system will run again (AdoptSpoolerJob), which its spooler then sends.
#pragma once

#include <functional>

#include "platform/Registry.h"
#include "platform/Types.h"

struct PORT_INFO_1 {
    LPSTR pName;
};
struct PORT_INFO_2 {
    LPSTR pPortName;
    LPSTR pMonitorName;
    LPSTR pDescription;
    DWORD fPortType;
    DWORD Reserved;
};
constexpr DWORD PORT_TYPE_WRITE = 0x0001;
constexpr DWORD JOB_CONTROL_DELETE = 5;
constexpr DWORD JOB_CONTROL_SENT_TO_PRINTER = 6;

// The document information a document starts with (level 1).
struct DOC_INFO_1 {
    LPSTR pDocName;
    LPSTR pOutputFile;
    LPSTR pDatatype;
};

struct MONITOR {
    BOOL(*pfnEnumPorts)
    (LPSTR server, DWORD level, LPBYTE ports, DWORD size, LPDWORD needed, LPDWORD returned);
    BOOL (*pfnOpenPort)(LPSTR name, HANDLE* port);
    void* pfnOpenPortEx;
    BOOL (*pfnStartDocPort)(HANDLE port, LPSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo);
    BOOL (*pfnWritePort)(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD written);
    BOOL (*pfnReadPort)(HANDLE port, LPBYTE buffer, DWORD size, LPDWORD read);
    BOOL (*pfnEndDocPort)(HANDLE port);
    BOOL (*pfnClosePort)(HANDLE port);
    BOOL (*pfnAddPort)(LPSTR server, HWND owner, LPSTR monitorName);
    void* pfnAddPortEx;
    BOOL (*pfnConfigurePort)(LPSTR server, HWND owner, LPSTR portName);
    BOOL (*pfnDeletePort)(LPSTR server, HWND owner, LPSTR portName);
    void* pfnGetPrinterDataFromPort;
    void* pfnSetPortTimeOuts;
};

using PFN_InitializeMonitorEx = BOOL (*)(LPSTR registryPath, MONITOR* table);

// The registry path (under HKEY_LOCAL_MACHINE) below which the spooler keeps a monitor's settings.
CString MonitorRegistryPath(LPCSTR monitorName);
// The names of all the ports of the machine, as the spooler's level-1 port enumeration gives them: the
// local ports the system keeps (the value names of the key "CurrentVersion\Ports" below
// HKEY_LOCAL_MACHINE "Software\Microsoft\Windows NT", such as "COM1:") and the ports of every monitor
// loaded in this process. FALSE when they cannot be listed.
BOOL EnumSystemPorts(CStringArray& names);

// The spooler's job control, as the monitor reaches it; FALSE for an unknown printer or job.
BOOL SetJob(LPCSTR printerName, DWORD jobId, DWORD command);
// The last control set for the job, 0 when none.
DWORD GetJobControl(LPCSTR printerName, DWORD jobId);
// The monitor's note that a document of the job started in this process; whether one did (with an
// identity: whether that job is the one of this identity, or the host adopted the identity's job).
void NoteSpoolerJob(LPCSTR printerName, DWORD jobId);
BOOL SpoolerHasJob(LPCSTR printerName, DWORD jobId, LPCSTR identity = nullptr);
// The identity of a job that stays the same in every run of the job and is never another job's; empty
// when the host gave none.
void SetJobIdentity(LPCSTR printerName, DWORD jobId, LPCSTR identity);
CString GetJobIdentity(LPCSTR printerName, DWORD jobId);
// The host takes over the queued job of that identity: this process's spooler sends it.
void AdoptSpoolerJob(LPCSTR identity);

class CSpoolerHost {
public:
    CSpoolerHost() = default;
    ~CSpoolerHost();
    CSpoolerHost(const CSpoolerHost&) = delete;
    CSpoolerHost& operator=(const CSpoolerHost&) = delete;

    // Loads the monitor library by name and initialises it with the monitor's registry path.
    BOOL Load(LPCSTR library, LPCSTR monitorName);
    // Ends the monitor (its export "ShutdownMonitor", when it has one) and frees the library.
    void Unload();
    const MONITOR& Monitor() const { return m_table; }

    // Prints one raw document named documentName through the port: open, start, the bytes from read
    // (which returns 0 at the end and fills at most the capacity given), end, close. FALSE when a step
    // failed.
    BOOL PrintDocument(LPCSTR port, LPCSTR printerName, DWORD jobId, LPCSTR documentName,
                       const std::function<size_t(char* buffer, size_t capacity)>& read);

private:
    HMODULE m_library = nullptr;
    MONITOR m_table{};
};
