// The entry points the print spooler calls: InitializeMonitorEx and the port functions of the table.
#include <cstring>

#include "platform/MessageBox.h"
#include "platform/Registry.h"
#include "platform/SpoolerHost.h"
#include "printing/portmon/CAddWizard.h"
#include "printing/portmon/CConfigPropSheet.h"
#include "printing/portmon/CZnpmonApp.h"
#include "printing/portmon/PmonStrings.h"
#include "utils/Policy.h"

namespace {

// The QRT and ZNL prefixes have texts of their own. For any other prefix, "%1" in text 40 is
// replaced by the prefix, so "ABC" gives "Remote Printer Port (ABC)".
CString MonitorName(const CZnpmonApp& app) {
    if (app.m_prefix == "QRT")
        return PmonString(IDS_MONITOR_NAME_QRT);
    if (app.m_prefix == "ZNL")
        return PmonString(IDS_MONITOR_NAME_ZNL);
    CString name = PmonString(IDS_MONITOR_NAME_OTHER);
    name.replace(name.find("%1"), 2, app.m_prefix);
    return name;
}

// A worker's result, traced as it leaves.
BOOL Leave(const char* worker, BOOL result) {
    // Each entry point returns through here, so every result is traced as TRUE or FALSE.
    theApp.Trace("Leaving %s (%s)\r\n", worker, result ? "TRUE" : "FALSE");
    return result;
}

// What the port list shows as a port's description: the stored one, or why the port cannot be read or
// print (a host stored before today's judgement of names, which no job would reach).
CString ShownDescription(const CPrinterPort& port) {
    // An unreadable port is reported before the host check, so its reason wins even for an LPR
    // port whose host is also refused. A port that is not LPR shows its stored description
    // whatever its host.
    if (!port.m_unreadable.empty())
        return "Cannot be read (" + port.m_unreadable + "): delete this port and add it again";
    if (port.IsLpr() && !IsValidHostName(port.m_host))
        return "Cannot print: " + PrinterHostRefusal(port.m_host) +
               " Configure this port to change its host.";
    return port.m_description;
}

// Deletes a port's key with the keys inside it (ports whose names held a backslash).
LONG DeletePortKey(HKEY parent, const CString& name) {
    // Subkeys are deleted depth-first before their parent, because RegDeleteKey cannot remove a
    // key that still has subkeys. After the first failure, the remaining subkeys are skipped. That
    // failure code is returned without deleting the parent.
    HKEY key = nullptr;
    LONG rc = RegOpenKeyEx(parent, name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS)
        for (const CString& inner : RegSubKeyNames(key, ""))
            if (rc == ERROR_SUCCESS)
                rc = DeletePortKey(key, inner);
    // The key is closed before its parent deletes it by name.
    if (key)
        RegCloseKey(key);
    return rc == ERROR_SUCCESS ? RegDeleteKey(parent, name.c_str()) : rc;
}

// ERROR_ACCESS_DENIED always shows the access text (26). Any other code shows the caller's own
// message, under the caller's caption.
void ShowRegistryError(LONG error, UINT otherMessage, UINT caption) {
    theApp.Trace("Error %d updating registry\r\n", static_cast<int>(error));
    MessageBox(nullptr, PmonString(error == ERROR_ACCESS_DENIED ? IDS_ACCESS_DENIED : otherMessage).c_str(),
               PmonString(caption).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

extern "C" {

// Two passes run under one hold of the lock. The first sums the bytes needed and the second fills
// the buffer. Level 1 needs the structure plus the name and its terminator. Level 2 needs the
// structure plus three strings and three terminators; for example, a 4-byte name adds
// sizeof(PORT_INFO_2) + 4 + monitor + description + 3.
BOOL MonEnumPorts(LPSTR /*server*/, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed,
                  LPDWORD returned) {
    TracedPortsLock lock(theApp);
    theApp.Trace("EnumPorts (level %lu, size %lu)\r\n", static_cast<unsigned long>(level),
                 static_cast<unsigned long>(size));
    const CString monitor = MonitorName(theApp);
    DWORD total = 0;
    for (const auto& port : theApp.m_ports) {
        if (level == 1)
            total += sizeof(PORT_INFO_1) + port->m_name.size() + 1;
        else if (level == 2)
            total += sizeof(PORT_INFO_2) + port->m_name.size() + monitor.size() +
                     ShownDescription(*port).size() + 3;
    }
    if (needed)
        *needed = total;
    if (returned)
        *returned = 0;
    // On failure, *needed already holds the full size, so the caller can retry with that much. A
    // null buffer is accepted only when no bytes are needed.
    if (size < total || (total > 0 && !buffer)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return Leave("EnumPorts", FALSE);
    }
    // Structures from the start of the buffer, their strings packed downwards from its end.
    LPBYTE end = buffer ? buffer + size : nullptr;
    // The structures grow up from the start of the buffer and the strings grow down from its end.
    // The total from the first pass guarantees that the two regions never meet.
    auto pack = [&end](const CString& text) {
        end -= text.size() + 1;
        std::memcpy(end, text.c_str(), text.size() + 1);
        return reinterpret_cast<LPSTR>(end);
    };
    DWORD index = 0;
    for (const auto& port : theApp.m_ports) {
        if (level == 1) {
            auto* info = reinterpret_cast<PORT_INFO_1*>(buffer) + index;
            info->pName = pack(port->m_name);
        } else if (level == 2) {
            auto* info = reinterpret_cast<PORT_INFO_2*>(buffer) + index;
            info->pPortName = pack(port->m_name);
            info->pMonitorName = pack(monitor);
            // ShownDescription is computed again here. It yields the same length as in the sizing
            // pass because the lock is held across both passes.
            info->pDescription = pack(ShownDescription(*port));
            info->fPortType = PORT_TYPE_WRITE;
            info->Reserved = 0;
        }
        ++index;
    }
    if (returned)
        *returned = static_cast<DWORD>(theApp.m_ports.size());
    return Leave("EnumPorts", TRUE);
}

// A port's handle is the address of its own CPrinterPort, as MonAddPort sets it. FindByHandle
// relies on that.
BOOL MonOpenPort(LPSTR name, HANDLE* handle) {
    TracedPortsLock lock(theApp);
    theApp.Trace("OpenPort (%s)\r\n", name ? name : "");
    CPrinterPort* port = name ? theApp.FindByName(name) : nullptr;
    if (!port || !handle)
        return Leave("OpenPort", FALSE);
    // Settings that did not read back whole would send jobs elsewhere than the user said.
    if (!port->m_unreadable.empty())
        return Leave("OpenPort", FALSE);
    *handle = const_cast<void*>(port->m_handle);
    // The handle is written before this check, so the caller may receive it even on FALSE. LPR
    // Init runs before the channel test, and the result is TRUE only if Init returns 0 and no
    // document is open.
    return Leave("OpenPort", theApp.m_lpr.Init() == 0 && port->m_channel == -1);
}

// A document that was started but never ended is ended before LPR Deinit. Each Init in MonOpenPort
// is balanced by one Deinit here.
BOOL MonClosePort(HANDLE handle) {
    TracedPortsLock lock(theApp);
    theApp.Trace("ClosePort (%lX)\r\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    CPrinterPort* port = theApp.FindByHandle(handle);
    if (!port)
        return Leave("ClosePort", FALSE);
    if (port->m_channel != -1 && !port->m_ended)
        theApp.EndDoc(*port);
    theApp.m_lpr.Deinit();
    return Leave("ClosePort", TRUE);
}

BOOL MonStartDocPort(HANDLE handle, LPSTR printerName, DWORD jobId, DWORD level, LPBYTE docInfo) {
    theApp.Trace("StartDocPort (%lX, %s, %lu, %lu, %lX)\r\n",
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)),
                 printerName ? printerName : "", static_cast<unsigned long>(jobId),
                 static_cast<unsigned long>(level),
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(docInfo)));
    TracedPortsLock lock(theApp);
    CPrinterPort* port = theApp.FindByHandle(handle);
    if (!port) {
        return Leave("StartDocPort", FALSE);
    }
    // A second StartDocPort while a channel is open fails and leaves the open job untouched.
    if (port->m_channel != -1)
        return Leave("StartDocPort", FALSE); // the open document stays as it is
    port->m_jobId = jobId;
    port->m_printerName = printerName ? printerName : "";
    NoteSpoolerJob(port->m_printerName.c_str(), jobId);
    // Only a level-1 DOC_INFO is read. Any other level, or a null name, gives an empty document
    // name.
    const auto* info = level == 1 ? reinterpret_cast<const DOC_INFO_1*>(docInfo) : nullptr;
    port->m_documentName = info && info->pDocName ? info->pDocName : "";
    return Leave("StartDocPort", theApp.StartDoc(*port));
}

BOOL MonWritePort(HANDLE handle, LPBYTE bytes, DWORD count, LPDWORD written) {
    theApp.Trace(
        "WritePort (%lu, %lX, %lu, %lX)\r\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)),
        static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(bytes)), static_cast<unsigned long>(count),
        static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(written)));
    // *written is cleared first, so every failure below reports 0 bytes written.
    if (written)
        *written = 0;
    TracedPortsLock lock(theApp);
    CPrinterPort* port = theApp.FindByHandle(handle);
    // Writing needs an open document and spool file. A count of 0 with a null byte pointer is
    // accepted and writes nothing.
    if (!port || port->m_channel == -1 || !port->m_spoolFile || (count > 0 && !bytes))
        return Leave("WritePort", FALSE);
    theApp.Trace("  Writing %lu bytes from %lX\r\n", static_cast<unsigned long>(count),
                 static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(bytes)));
    port->m_spoolFile->write(reinterpret_cast<const char*>(bytes), count);
    // The stream state is checked after the write. On failure, *written stays at 0 even if part of
    // the data reached the file.
    if (!*port->m_spoolFile)
        return Leave("WritePort", FALSE);
    if (written)
        *written = count;
    return Leave("WritePort", TRUE);
}

BOOL MonReadPort(HANDLE handle, LPBYTE buffer, DWORD size, LPDWORD read) {
    theApp.Trace(
        "ReadPort (%lu, %lX, %lu, %lX)\r\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)),
        static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(buffer)), static_cast<unsigned long>(size),
        static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(read)));
    if (read)
        *read = 0;
    // Reading always fails with ERROR_READ_FAULT, matching the PORT_TYPE_WRITE that EnumPorts
    // reports.
    SetLastError(ERROR_READ_FAULT);
    return Leave("ReadPort", FALSE);
}

BOOL MonEndDocPort(HANDLE handle) {
    theApp.Trace("EndDocPort (%lu)\r\n", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(handle)));
    CString printer;
    DWORD jobId = 0;
    // ended stays 0 when no port matches the handle, so an unknown handle also shows the
    // printing-error box.
    int ended = 0;
    {
        // Only the printer name and job number are copied out under the lock. The message box and
        // the spooler calls run after the lock is released.
        TracedPortsLock lock(theApp);
        if (CPrinterPort* port = theApp.FindByHandle(handle)) {
            printer = port->m_printerName;
            jobId = port->m_jobId;
            ended = theApp.EndDoc(*port);
        }
    }
    if (!ended) {
        MessageBox(nullptr, PmonString(IDS_PRINT_ERROR).c_str(), PmonString(IDS_PRINT_ERROR_TITLE).c_str(),
                   MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        return Leave("EndDocPort", FALSE);
    }
    // A job that has been marked for deletion is not flagged as sent to the printer.
    if (GetJobControl(printer.c_str(), jobId) == JOB_CONTROL_DELETE)
        return Leave("EndDocPort", TRUE); // discarded, nothing was sent
    if (!SetJob(printer.c_str(), jobId, JOB_CONTROL_SENT_TO_PRINTER))
        theApp.Trace("\tFAILED (%0X)\r\n", static_cast<unsigned>(GetLastError()));
    return Leave("EndDocPort", TRUE);
}

BOOL MonAddPort(LPSTR /*server*/, HWND owner, LPSTR /*monitorName*/) {
    theApp.Trace("AddPort\r\n");
    // The policy check runs before the wizard, so a disabled component never opens the wizard.
    if (IsComponentDisabled(QRT_COMPONENT_LPR, 0)) {
        MessageBox(
            owner,
            "You are not permitted to run this component of Quorbis 2007.\n\nPlease contact your system "
            "administrator.",
            PmonString(IDS_ADD_TITLE).c_str(), MB_OK | MB_ICONERROR);
        return Leave("AddPort", FALSE);
    }
    // The wizard runs modally on the calling thread, whose loop keeps dispatching its messages.
    CAddWizard wizard({theApp.IsHarlow(), theApp.IsHostSupportInstalled()});
    if (!wizard.CreateWizard(owner) || !wizard.Port())
        return Leave("AddPort", FALSE);
    // The remote system is recorded before the registry store, so it stays recorded even when the
    // store fails.
    AddRemoteSystem(wizard.Port()->m_host, wizard.Port()->m_user);
    TracedPortsLock lock(theApp);
    // Each port lives behind its own unique_ptr, so its address, which is also its handle, stays
    // the same when the vector grows.
    auto port = std::make_unique<CPrinterPort>();
    port->CopyFrom(*wizard.Port());
    port->m_handle = port.get();
    // The port is stored in the registry before it is listed. If the store fails, the unique_ptr
    // frees the new port and the list is unchanged.
    const LONG rc = port->Store(theApp.m_monitorKey);
    if (rc != ERROR_SUCCESS) {
        ShowRegistryError(rc, IDS_ADD_FAILED, IDS_ADD_TITLE);
        return Leave("AddPort", FALSE);
    }
    theApp.m_ports.push_back(std::move(port));
    return Leave("AddPort", TRUE);
}

// The port is copied under the lock, the sheet runs without the lock, and then the port is found
// again by name under a new lock. The port may have been deleted in between, which makes the call
// return FALSE.
BOOL MonConfigurePort(LPSTR /*server*/, HWND owner, LPSTR portName) {
    theApp.Trace("ConfigurePort (%s)\r\n", portName ? portName : "");
    std::unique_ptr<CConfigPropSheet> sheet;
    CString unreadable;
    {
        TracedPortsLock lock(theApp);
        CPrinterPort* port = portName ? theApp.FindByName(portName) : nullptr;
        if (!port)
            return Leave("ConfigurePort", FALSE);
        if (!port->m_unreadable.empty())
            unreadable = "The port '" + port->m_name + "' cannot be read: " + port->m_unreadable +
                         ".\n\nDelete it and add it again.";
        else
            sheet = std::make_unique<CConfigPropSheet>(
                *port, RemoteSystemVariant{theApp.IsHarlow(), theApp.IsHostSupportInstalled()});
    }
    // Shown outside the port-list lock, as the sheet is.
    if (!unreadable.empty()) {
        MessageBox(owner, unreadable.c_str(), PmonString(IDS_CONFIGURE_TITLE).c_str(),
                   MB_OK | MB_ICONEXCLAMATION);
        return Leave("ConfigurePort", FALSE);
    }
    // The sheet edits a copy; the listed port changes only when the edit is accepted and stored.
    if (!sheet->Run())
        return Leave("ConfigurePort", FALSE);
    TracedPortsLock lock(theApp);
    CPrinterPort* port = theApp.FindByName(portName);
    if (!port)
        return Leave("ConfigurePort", FALSE);
    // The backup restores the listed port if the registry store fails, so the list keeps the
    // settings it held before the edit.
    CPrinterPort backup;
    backup.CopyFrom(*port);
    port->CopyFrom(sheet->Port());
    const LONG rc = port->Store(theApp.m_monitorKey);
    if (rc != ERROR_SUCCESS) {
        ShowRegistryError(rc, IDS_CONFIGURE_FAILED, IDS_CONFIGURE_TITLE);
        port->CopyFrom(backup);
        return Leave("ConfigurePort", FALSE);
    }
    return Leave("ConfigurePort", TRUE);
}

BOOL MonDeletePort(LPSTR /*server*/, HWND owner, LPSTR portName) {
    // The lock is held for the whole call, the confirmation box included.
    TracedPortsLock lock(theApp);
    theApp.Trace("DeletePort (%s)\r\n", portName ? portName : "");
    CPrinterPort* port = portName ? theApp.FindByName(portName) : nullptr;
    if (!port)
        return Leave("DeletePort", FALSE);
    CString question = PmonString(IDS_DELETE_QUESTION);
    // The port name replaces "%s" in text 24.
    question.replace(question.find("%s"), 2, port->m_name);
    if (MessageBox(owner, question.c_str(), PmonString(IDS_DELETE).c_str(), MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return Leave("DeletePort", FALSE);
    HKEY key = nullptr;
    // The port keys live under the monitor's path in HKEY_LOCAL_MACHINE. A failure to open that
    // path is reported in the same way as a failure to delete.
    LONG rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, theApp.m_monitorKey.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (rc == ERROR_SUCCESS) {
        rc = DeletePortKey(key, port->m_name);
        RegCloseKey(key);
    }
    if (rc != ERROR_SUCCESS) {
        ShowRegistryError(rc, IDS_DELETE_FAILED, IDS_DELETE_FAILED_TITLE);
        return Leave("DeletePort", FALSE);
    }
    // Erasing the entry destroys the port, so port must not be used after this line.
    std::erase_if(theApp.m_ports, [port](const auto& listed) { return listed.get() == port; });
    return Leave("DeletePort", TRUE);
}

// Called by the host before it frees the library: the spooler thread is ended here, outside the
// loader's lock, since a thread that resolves a host name may need that lock itself.
void ShutdownMonitor() {
    theApp.End();
}

BOOL InitializeMonitorEx(LPSTR registryPath, MONITOR* table) {
    // If Start fails, FALSE is returned and the table is left untouched.
    if (!table || !registryPath || !theApp.Start())
        return FALSE;
    theApp.InitializeMonitor(registryPath, table);
    *table = MONITOR{};
    // The table has just been zeroed, so any function not assigned below stays null.
    table->pfnEnumPorts = MonEnumPorts;
    table->pfnOpenPort = MonOpenPort;
    table->pfnStartDocPort = MonStartDocPort;
    table->pfnWritePort = MonWritePort;
    table->pfnReadPort = MonReadPort;
    table->pfnEndDocPort = MonEndDocPort;
    table->pfnClosePort = MonClosePort;
    table->pfnAddPort = MonAddPort;
    table->pfnConfigurePort = MonConfigurePort;
    table->pfnDeletePort = MonDeletePort;
    return TRUE;
}
}
