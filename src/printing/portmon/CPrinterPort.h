// One remote printer port of the port monitor: its settings as stored in the registry below the
// monitor's key, and the state of the document being printed through it.
#pragma once

#include <fstream>
#include <memory>

#include "platform/Types.h"

class CPrinterPort {
public:
    enum Type : int { HSS = 0, LPR = 1 };

    CString m_name;
    CString m_description;
    CString m_host;
    int m_type = LPR;
    CString m_hssCommand;
    CString m_user;
    CString m_queue;
    int m_channel = -1; // -1: no document open; 0 while one is
    std::unique_ptr<std::ofstream> m_spoolFile;
    bool m_ended = false;
    CString m_spoolFileName;
    const void* m_handle = nullptr; // identity given to the spooler; editing copies keep it
    CString m_hssConnectionFile;
    DWORD m_jobId = 0;
    CString m_printerName;
    CString m_documentName; // of the open document
    // The open document's claim on its spool file name (the spooler's per-job mutex): a program that
    // tidies the spool folder leaves the file of a document still being written alone.
    HANDLE m_claim = nullptr;
    // Why the stored port cannot be read whole (a name or value longer than the monitor reads), or empty.
    // Such a port is listed with the reason and can be deleted; it prints nothing and is not configured.
    CString m_unreadable;

    CPrinterPort() : m_handle(this) {}
    explicit CPrinterPort(const CString& name) : m_name(name), m_handle(this) {}

    bool IsLpr() const { return m_type == LPR; }
    // Copies the settings (not the document state) of another port; the type decides which of the
    // LPR and host-support fields are kept.
    void CopyFrom(const CPrinterPort& other);
    // Reads the settings from the port's subkey of the monitor key (HKEY_LOCAL_MACHINE); a value that is
    // missing reads as empty, one longer than kPortValueBytes or stored as other than text as empty too
    // and makes the port unreadable.
    void Load(const CString& monitorKey);
    // Writes the port's subkey; the registry's error code (0 = stored).
    LONG Store(const CString& monitorKey) const;
};

// What the monitor reads back of a port: its name, a key of at most 100 bytes, and each of its values,
// at most 99 bytes (read into 100 with the terminator).
inline constexpr size_t kPortNameBytes = 100;
inline constexpr size_t kPortValueBytes = 99;
// Why a text typed for a port is too long to be read back ("The host name is 100 bytes long; a host name
// may have at most 99 bytes."), or empty when it fits. what names the text: "host name", "command".
CString TooLongForPort(const char* what, const CString& text, size_t limit);
// Why a port name cannot be stored so that it reads back as itself, or empty when it can.
CString PortNameProblem(const CString& name);
