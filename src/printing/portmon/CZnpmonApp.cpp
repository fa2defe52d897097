// The port monitor module: start, port list, spool folder, trace log and the document path.
#include "printing/portmon/CZnpmonApp.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/FileSystem.h"
#include "platform/Handles.h"
#include "platform/Module.h"
#include "platform/ProcessLaunch.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/SpoolerHost.h"
#include "platform/Synchronization.h"
#include "platform/TempFiles.h"
#include "printing/portmon/PmonStrings.h"
#include "printing/portmon/RemoteSystems.h"
#include "utils/HostNames.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

CZnpmonApp theApp;

namespace {

CString InstanceNumber() {
    return std::to_string(static_cast<long>(reinterpret_cast<INT_PTR>(GetModuleHandleFromAddress(&theApp))));
}

// The arguments of a program as the trace shows them: each after a blank, quoted when it holds one.
CString Joined(const CStringArray& argv) {
    CString line;
    for (const CString& argument : argv) {
        if (!line.empty())
            line += ' ';
        line += argument.find(' ') == CString::npos ? argument : '"' + argument + '"';
    }
    return line;
}

} // namespace

CZnpmonApp::~CZnpmonApp() {
    End();
}

BOOL CZnpmonApp::Start() {
    if (m_started)
        return TRUE;
    if (m_lprLibrary) {
        m_started = true;
        return TRUE;
    }
    m_prefix = ModulePrefixFromPath(GetModuleFilePath(GetModuleHandleFromAddress(&theApp)));
    m_registryRoot = BuildRegistryRoot(m_prefix.c_str());
    // The shared resource library must be there, as for every module of the system; the monitor's own
    // dialogs and texts are its own resources, under the numbers the spooler's pages know.
    m_resourceLibrary = m_resourceLibrary ? m_resourceLibrary : LoadResourceLibraryOf(m_prefix.c_str());
    if (!m_resourceLibrary)
        return FALSE;
    const CString lprName = m_prefix + "LPR.DLL";
    m_lprLibrary = LoadLibrary(lprName.c_str());
    static const LPCSTR names[] = {
        "LprSetPrintType", "LprSetUser", "LprInit",       "LprDeinit",     "LprSendFile", "LprClose",
        "LprGetLastError", "LprOpen",    "LprSetJobName", "LprSendFileAs", nullptr};
    FARPROC procs[10] = {};
    if (!ResolveLibraryProcs(procs, names, m_lprLibrary, lprName.c_str())) {
        m_lprLibrary = nullptr;
        return FALSE;
    }
    m_lpr.SetPrintType = reinterpret_cast<PFN_LprSetPrintType>(procs[0]);
    m_lpr.SetUser = reinterpret_cast<PFN_LprSetUser>(procs[1]);
    m_lpr.Init = reinterpret_cast<PFN_LprInit>(procs[2]);
    m_lpr.Deinit = reinterpret_cast<PFN_LprDeinit>(procs[3]);
    m_lpr.SendFile = reinterpret_cast<PFN_LprSendFile>(procs[4]);
    m_lpr.Close = reinterpret_cast<PFN_LprClose>(procs[5]);
    m_lpr.GetLastError = reinterpret_cast<PFN_LprGetLastError>(procs[6]);
    m_lpr.Open = reinterpret_cast<PFN_LprOpen>(procs[7]);
    m_lpr.SetJobName = reinterpret_cast<PFN_LprSetJobName>(procs[8]);
    m_lpr.SendFileAs = reinterpret_cast<PFN_LprSendFileAs>(procs[9]);
    char hss[MAX_PATH] = {};
    m_hostSupportInstalled =
        GetRegValue(HKEY_LOCAL_MACHINE, "Common\\Host Support", "dll name", REG_SZ, hss, sizeof hss, 1) > 0;
    char windows[MAX_PATH] = {};
    GetWindowsDirectory(windows, sizeof windows);
    m_traceFile = CString(windows) + "/" + m_prefix + "PMON.LOG";
    Trace("Resource DLL loaded, instance = %lX\r\n",
          static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(m_resourceLibrary)));
    m_helpFile = m_prefix + "rpc.hlp";
    m_appName = PmonString(IsHarlow() ? IDS_APP_NAME_ZNL : IDS_APP_NAME_QRT);
    m_started = true;
    return TRUE;
}

void CZnpmonApp::Trace(const char* format, ...) const {
    // The log is written per line and only when it exists: a monitor initialisation makes it anew.
    va_list arguments;
    va_start(arguments, format);
    char line[2048];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (length > 0)
        AppendToFile(m_traceFile.c_str(), std::string_view(line, std::min<size_t>(length, sizeof line - 1)),
                     FALSE);
}

void CZnpmonApp::InitializeMonitor(const CString& registryPath, const void* table) {
    // Made anew in the monitor's own folder: a link put at its name is replaced, never written through.
    WriteFileReplacing(m_traceFile.c_str(), "", FileReplacement::LinkAtName::Replace);
    m_monitorKey = registryPath;
    Trace("InitializeMonitorEx (%s, %lX)\r\n", registryPath.c_str(),
          static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(table)));
    {
        TracedPortsLock lock(*this);
        LoadPorts();
    }
    PrepareSpooling();
}

void CZnpmonApp::LoadPorts() {
    m_ports.clear();
    m_ports.reserve(10);
    Trace("About to enumerate subkey %s of HKEY_LOCAL_MACHINE\r\n", m_monitorKey.c_str());
    // Every name a key can have: a port whose name is longer than a port's may be is listed as one that
    // cannot be read (so that it can be deleted), never taken for the end of the list.
    for (const CString& name : RegSubKeyNames(HKEY_LOCAL_MACHINE, m_monitorKey.c_str())) {
        Trace("Created new obj for printer %s\r\n", name.c_str());
        auto port = std::make_unique<CPrinterPort>(name);
        if (name.size() > kPortNameBytes)
            port->m_unreadable = "its name is " + std::to_string(name.size()) + " bytes long, more than the " +
                                 std::to_string(kPortNameBytes) + " a port's name may have";
        m_ports.push_back(std::move(port));
    }
    for (auto& port : m_ports) {
        if (!port->m_unreadable.empty()) {
            Trace("Cannot read %s: %s\r\n", port->m_name.c_str(), port->m_unreadable.c_str());
            continue;
        }
        Trace("Initializing %s...\r\n", port->m_name.c_str());
        port->Load(m_monitorKey);
        if (!port->m_unreadable.empty())
            Trace("Cannot read %s: %s\r\n", port->m_name.c_str(), port->m_unreadable.c_str());
    }
}

void CZnpmonApp::PrepareSpooling() {
    CString directory;
    if (GetRegValue(HKEY_LOCAL_MACHINE, "PcToUnixPrinting", "SpoolDirectory", REG_SZ + REG_CSTRING,
                    &directory, 0, 1) == 0 ||
        directory.empty()) {
        char system[MAX_PATH] = {};
        directory = GetSystemDirectory(system, sizeof system) ? system : "/tmp";
        if (directory.back() != '/')
            directory += '/';
        directory += "SPOOL";
        CreateDirectory(directory.c_str(), nullptr);
        directory += "/QRTLPR";
        CreateDirectory(directory.c_str(), nullptr);
    }
    if (directory.back() != '/')
        directory += '/';
    m_spoolDirectory = directory;

    if (!m_spooler.joinable()) {
        const CString closeName = "QuorbisPortMonitorSpoolerClose" + InstanceNumber();
        const CString checkName = "QuorbisPortMonitorSpoolerCheck" + InstanceNumber();
        m_closeEvent = CreateEvent(nullptr, FALSE, FALSE, closeName.c_str());
        m_checkEvent = CreateEvent(nullptr, FALSE, FALSE, checkName.c_str());
        m_spooler = std::thread(RunSpoolerThread, std::ref(*this), closeName, checkName);
    }
}

void CZnpmonApp::End() {
    if (!m_started)
        return;
    Trace("ZNPMON.DLL Terminating!\r\n");
    if (m_spooler.joinable()) {
        // The thread ends after its pass in progress; waiting for it (rather than a fixed time) keeps
        // the LPR library loaded for as long as the thread uses it.
        SetEvent(m_closeEvent);
        SetEvent(m_checkEvent);
        m_spooler.join();
    }
    if (m_closeEvent)
        CloseHandle(m_closeEvent);
    if (m_checkEvent)
        CloseHandle(m_checkEvent);
    m_closeEvent = m_checkEvent = nullptr;
    // The module ends while the loader unloads it, inside the loader's own lock: the LPR library is left
    // to the process (a further load of the module finds it loaded) rather than freed from here.
    m_started = false;
}

CPrinterPort* CZnpmonApp::FindByName(const CString& name) {
    for (auto& port : m_ports)
        if (port->m_name == name)
            return port.get();
    return nullptr;
}

CPrinterPort* CZnpmonApp::FindByHandle(HANDLE handle) {
    for (auto& port : m_ports)
        if (port->m_handle == handle)
            return port.get();
    return nullptr;
}

BOOL CZnpmonApp::StartDoc(CPrinterPort& port) {
    Trace("StartDoc, m_CID = %d\r\n", port.m_channel);
    if (port.m_channel != -1)
        return FALSE;
    port.m_channel = 0;
    Trace("  Channel %d opened for print\r\n", port.m_channel);
    port.m_ended = false;
    char name[MAX_PATH] = {};
    if (GetTempFileName(m_spoolDirectory.c_str(), "LPR", 0, name) == 0) {
        port.m_channel = -1;
        return FALSE;
    }
    Trace("StartDoc(%s), writing to file '%s'\r\n", port.m_name.c_str(), name);
    // Claimed before it is opened: a tidy that took the empty file before the claim has only removed
    // what the open below makes again.
    const CString base = CString(name).substr(FindLastPathSeparator(name) + 1);
    port.m_claim = CreateMutex(nullptr, FALSE, (kSpoolClaimPrefix + base).c_str());
    if (port.m_claim && WaitForSingleObject(port.m_claim, kClaimWaitMs) == WAIT_TIMEOUT) {
        CloseHandle(port.m_claim);
        port.m_claim = nullptr;
    }
    port.m_spoolFileName = name;
    port.m_spoolFile = std::make_unique<std::ofstream>(name, std::ios::binary | std::ios::trunc);
    if (!*port.m_spoolFile) {
        port.m_spoolFile.reset();
        DeleteFile(name);
        ReleaseClaim(port);
        port.m_channel = -1;
        return FALSE;
    }
    return TRUE;
}

void CZnpmonApp::ReleaseClaim(CPrinterPort& port) {
    if (!port.m_claim)
        return;
    ReleaseMutex(port.m_claim);
    CloseHandle(port.m_claim);
    port.m_claim = nullptr;
}

int CZnpmonApp::EndDoc(CPrinterPort& port) {
    Trace("EndDoc(%s)\r\n", port.m_name.c_str());
    int result = 0;
    if (port.m_channel != -1 && port.m_spoolFile) {
        port.m_spoolFile->close();
        const bool written = !port.m_spoolFile->fail();
        port.m_spoolFile.reset();
        std::error_code error;
        const auto size = std::filesystem::file_size(port.m_spoolFileName, error);
        if (GetJobControl(port.m_printerName.c_str(), port.m_jobId) == JOB_CONTROL_DELETE) {
            // The spooler deleted the job while its output still came: what arrived is not a job.
            Trace("  Job deleted, discarding its file\r\n");
            DeleteFile(port.m_spoolFileName.c_str());
            result = 1;
        } else if (!written || error) {
            // Output that did not all reach the spool file is never queued as a whole job.
            DeleteFile(port.m_spoolFileName.c_str());
        } else if (size == 0) {
            Trace("  Deleting zero-length file\r\n");
            DeleteFile(port.m_spoolFileName.c_str());
            result = 1;
        } else {
            Trace("  Attempting to print\r\n");
            if (port.IsLpr()) {
                Trace("SetJobForSpooler\r\n");
                const CString name =
                    port.m_spoolFileName.substr(FindLastPathSeparator(port.m_spoolFileName) + 1);
                const CString key = "PcToUnixPrinting\\SpoolJobs\\" + name;
                const DWORD printType = 9;
                // A spooler pass may read the entry while it is written: it is sent only once the last
                // value (the user) is there, so every value it sends with is written before.
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "PrintType", REG_DWORD, &printType, 0, 1);
                // The document's printer and job id let the program that printed it follow its job.
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Printer", REG_SZ, port.m_printerName.c_str(), 0,
                            1);
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobId", REG_DWORD, &port.m_jobId, 0, 1);
                // The job's identity across runs of the print system, when the spooler gave one.
                const CString identity = GetJobIdentity(port.m_printerName.c_str(), port.m_jobId);
                if (!identity.empty())
                    SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "JobUuid", REG_SZ, identity.c_str(), 0, 1);
                // The document's name is what the host shows for the job, never the spool file's path.
                const CString document = NameForHost(port.m_documentName);
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Document", REG_SZ, document.c_str(), 0, 1);
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Host", REG_SZ, port.m_host.c_str(), 0, 1);
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "Queue", REG_SZ, port.m_queue.c_str(), 0, 1);
                SetRegValue(HKEY_LOCAL_MACHINE, key.c_str(), "User", REG_SZ, port.m_user.c_str(), 0, 1);
                ReleaseClaim(port); // the spooler thread claims the job next
                SetEvent(m_checkEvent);
                result = 1;
            } else {
                result = PrintFileViaHss(port) ? 1 : 0;
                if (!result)
                    DeleteFile(port.m_spoolFileName.c_str());
            }
        }
    }
    Trace("PrintEnded\r\n");
    ReleaseClaim(port);
    port.m_channel = -1;
    port.m_spoolFile.reset();
    port.m_spoolFileName.clear();
    port.m_ended = true;
    Trace("  Returning %d\r\n", result);
    return result;
}

BOOL CZnpmonApp::PrintFileViaHss(CPrinterPort& port) {
    Trace("PrintFileViaHSS\r\n");
    // The host-support program gets its arguments as a vector: the command, the host and the file
    // names of the port reach it as they are and never pass through a shell.
    CStringArray argv;
    if (IsHarlow()) {
        // Only a node that offers host support, under a name that cannot pass for an option.
        if (!IsHostSupportAvailable({true, m_hostSupportInstalled}, port.m_host) ||
            !IsValidHostName(port.m_host)) {
            Trace("HSS not available on host %s\n", port.m_host.c_str());
            return FALSE;
        }
        argv = {"qrt-lpr", "-H" + port.m_host, "-RHSS", "-C" + port.m_hssCommand,
                "-F" + port.m_spoolFileName};
        Trace("Going to run qrt-lpr with command line:\r\n    %s\r\n", Joined(argv).c_str());
    } else {
        argv = {"qrtxfer", "-p" + port.m_hssConnectionFile, "-dsend", "-l" + port.m_spoolFileName,
                "-C" + port.m_hssCommand};
        Trace("Going to run qrtxfer with command line:\r\n    %s\r\n", Joined(argv).c_str());
    }
    if (LaunchProgram(argv) != kLaunchStarted) {
        Trace("CreateProcess failed, error %d\r\n", static_cast<int>(GetLastError()));
        return FALSE;
    }
    return TRUE;
}

bool IsValidHostName(const CString& host) {
    return !host.empty() && HostNameRefusal(host).empty();
}

CString PrinterHostRefusal(const CString& host) {
    if (host.empty())
        return "No host name is given. It was not used.";
    return HostNameRefusalFor(host, "type the host alone, as a print server is reached at its printer "
                                    "service's own port");
}

bool IsValidQueueOrUser(const CString& text, size_t limit) {
    if (text.empty() || text.size() >= limit)
        return false;
    for (unsigned char c : text)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

const char* LprSettingsProblem(const CString& host, const CString& queue, const CString& user) {
    if (!IsValidHostName(host))
        return kBadHostText;
    if (!IsValidQueueOrUser(queue, kLprQueueLimit))
        return kBadQueueText;
    if (!IsValidQueueOrUser(user, kLprUserLimit))
        return kBadUserText;
    return nullptr;
}

bool IsPlainFileName(const CString& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == CString::npos;
}

CString NameForHost(const CString& name) {
    // A control-file line ends at a line break, and the job name is its shortest field (99 bytes).
    constexpr size_t kLimit = 99;
    CString text;
    for (unsigned char c : name)
        text += (c < ' ' || c == 0x7F) ? ' ' : static_cast<char>(c);
    if (text.size() > kLimit) {
        size_t cut = kLimit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut; // never half a UTF-8 character
        text.resize(cut);
    }
    return text;
}
