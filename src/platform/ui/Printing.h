// Printers and print jobs. The printers are the machine's CUPS destinations plus file printers, whose
// output goes to a file (tests, and users who print to files). Raw jobs (OpenPrinter, StartDocPrinter,
// WritePrinter ...) hand their bytes over unchanged: to CUPS as raw data, to a file printer byte for
// byte. Pages drawn on a printer device context (CDC.h) become a PDF document that goes the same way.
// Output reaches the printer or file only when its document ends, so an abandoned job leaves nothing.
//
// File printers come from three places: a printer name "FILE:<path>" is always one; AddFilePrinter names
// one for this process; the environment variable QRT_FILE_PRINTERS ("name=path;name=path") names them
// for every program started with it. A path that is a folder (or ends in '/') receives one file per
// job ("job-<id>.prn" raw, "job-<id>.pdf" drawn); any other path is replaced by each job as a save
// replaces a file (FileStream.h), a device or pipe there written in place. The default
// printer is the one set with SetDefaultPrinterName, else the environment variable QRT_DEFAULT_PRINTER,
// else CUPS's default destination.
#pragma once

#include "platform/Types.h"

#include <memory>

class FileStream;

constexpr int CCHDEVICENAME = 32;
constexpr int CCHFORMNAME = 32;

// The printer settings the suite sets (only the orientation is acted on).
struct DEVMODEA {
    char dmDeviceName[CCHDEVICENAME] = {};
    WORD dmSpecVersion = 0x0401;
    WORD dmDriverVersion = 0;
    WORD dmSize = sizeof(DEVMODEA);
    WORD dmDriverExtra = 0;
    DWORD dmFields = 0;
    short dmOrientation = 0;
    short dmPaperSize = 0;
    short dmPaperLength = 0;
    short dmPaperWidth = 0;
    short dmScale = 100;
    short dmCopies = 1;
    short dmDefaultSource = 0;
    short dmPrintQuality = 0;
    short dmColor = 0;
    short dmDuplex = 0;
    short dmYResolution = 0;
    short dmTTOption = 0;
    short dmCollate = 0;
    char dmFormName[CCHFORMNAME] = {};
};
using DEVMODE = DEVMODEA;
using LPDEVMODE = DEVMODEA*;
enum : DWORD {
    DM_ORIENTATION = 0x00000001,
    DM_PAPERSIZE = 0x00000002,
    DM_COPIES = 0x00000100,
};
enum : short {
    DMORIENT_PORTRAIT = 1,
    DMORIENT_LANDSCAPE = 2,
};

// Document information of a drawn (GDI) job.
struct DOCINFOA {
    int cbSize = sizeof(DOCINFOA);
    LPCSTR lpszDocName = nullptr;
    LPCSTR lpszOutput = nullptr;
    LPCSTR lpszDatatype = nullptr;
    DWORD fwType = 0;
};
using DOCINFO = DOCINFOA;

// Spooler records.
struct DOC_INFO_1A {
    LPSTR pDocName = nullptr;
    LPSTR pOutputFile = nullptr;
    LPSTR pDatatype = nullptr;
};
struct DOC_INFO_2A {
    LPSTR pDocName = nullptr;
    LPSTR pOutputFile = nullptr;
    LPSTR pDatatype = nullptr;
    DWORD dwMode = 0;
    DWORD JobId = 0;
};
using DOC_INFO_1 = DOC_INFO_1A;
using DOC_INFO_2 = DOC_INFO_2A;

struct PRINTER_DEFAULTSA {
    LPSTR pDatatype = nullptr;
    DEVMODEA* pDevMode = nullptr;
    DWORD DesiredAccess = 0;
};
struct PRINTER_INFO_1A {
    DWORD Flags;
    LPSTR pDescription;
    LPSTR pName;
    LPSTR pComment;
};
struct PRINTER_INFO_2A {
    LPSTR pServerName;
    LPSTR pPrinterName;
    LPSTR pShareName;
    LPSTR pPortName;
    LPSTR pDriverName;
    LPSTR pComment;
    LPSTR pLocation;
    DEVMODEA* pDevMode;
    LPSTR pSepFile;
    LPSTR pPrintProcessor;
    LPSTR pDatatype;
    LPSTR pParameters;
    void* pSecurityDescriptor;
    DWORD Attributes;
    DWORD Priority;
    DWORD DefaultPriority;
    DWORD StartTime;
    DWORD UntilTime;
    DWORD Status;
    DWORD cJobs;
    DWORD AveragePPM;
};
struct PRINTER_INFO_4A {
    LPSTR pPrinterName;
    LPSTR pServerName;
    DWORD Attributes;
};
using PRINTER_INFO_1 = PRINTER_INFO_1A;
using PRINTER_INFO_2 = PRINTER_INFO_2A;
using PRINTER_INFO_4 = PRINTER_INFO_4A;

enum : DWORD {
    PRINTER_ENUM_DEFAULT = 0x00000001,
    PRINTER_ENUM_LOCAL = 0x00000002,
    PRINTER_ENUM_CONNECTIONS = 0x00000004,
    PRINTER_ENUM_NAME = 0x00000008,
    PRINTER_ENUM_ICON8 = 0x00800000,
};
enum : DWORD {
    PRINTER_ATTRIBUTE_DEFAULT = 0x00000004,
    PRINTER_ATTRIBUTE_LOCAL = 0x00000040,
    PRINTER_ATTRIBUTE_NETWORK = 0x00000010,
};
enum : DWORD {
    PRINTER_ACCESS_USE = 0x00000008,
};

// Printer lists in the spooler's buffer form: records first, their strings after them in the same
// buffer. A buffer too small fails with ERROR_INSUFFICIENT_BUFFER and sets *needed; with no printer at
// all the call succeeds with *returned 0. Levels 1, 2 and 4.
BOOL EnumPrintersA(DWORD flags, LPSTR name, DWORD level, LPBYTE buffer, DWORD bufferSize, DWORD* needed,
                   DWORD* returned);
// The default printer's name; FALSE with ERROR_FILE_NOT_FOUND when there is none, with
// ERROR_INSUFFICIENT_BUFFER (and *size set, counting the NUL) when the buffer is too small.
BOOL GetDefaultPrinterA(LPSTR buffer, DWORD* size);

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults);
BOOL ClosePrinter(HANDLE printer);
// Levels 1, 2 and 4; buffer rules as EnumPrintersA.
BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, DWORD* needed);
// Level 1 or 2 document information; returns the job identifier, 0 on failure. The data type must be
// "RAW" (or none); an output file sends the job to that file instead of the printer. A CUPS printer's
// job is made at EndDocPrinter (see SpoolJob), which then gives it its identifier.
DWORD StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE documentInfo);
BOOL StartPagePrinter(HANDLE printer);
BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, DWORD* written);
BOOL EndPagePrinter(HANDLE printer);
BOOL EndDocPrinter(HANDLE printer);
BOOL AbortPrinter(HANDLE printer);

namespace qrt::printing {
// The job identifier of the last document that EndDocPrinter handed over on this handle; 0 for none.
DWORD LastDocumentJob(HANDLE printer);
} // namespace qrt::printing

namespace qrt::printing {

// File printers of this process (see above); a name already used is replaced.
void AddFilePrinter(const CString& name, const CString& path);
void RemoveFilePrinter(const CString& name);
// Empty: back to the environment and CUPS.
void SetDefaultPrinterName(const CString& name);

// A job in a printer's spooler queue, with its state as the spooler's job status bits.
enum : DWORD {
    JOB_STATUS_PAUSED = 0x01,
    JOB_STATUS_ERROR = 0x02,
    JOB_STATUS_DELETING = 0x04,
    JOB_STATUS_SPOOLING = 0x08,
    JOB_STATUS_PRINTING = 0x10,
    JOB_STATUS_OFFLINE = 0x20,
    JOB_STATUS_PAPEROUT = 0x40,
    JOB_STATUS_PRINTED = 0x80,
};
struct SpoolerJobEntry {
    DWORD id = 0;
    CString document;
    CString user;
    DWORD status = 0;
    CString statusText; // the spooler's own word for the state, when it has one
};
// The unfinished jobs of a CUPS printer (file printers keep none); empty when the spooler cannot be
// asked.
std::vector<SpoolerJobEntry> ListSpoolerJobs(const CString& printer);
// Cancels one of them; false when the spooler refuses.
bool CancelSpoolerJob(const CString& printer, DWORD id);
// Why the calling thread's last job did not reach the print system: its own words when it answered and
// refused the job, else what became of the request (CUPS cannot be reached, the connection broke); empty
// when the job was taken or never went to CUPS.
CString LastPrinterErrorText();
// Whether that reason is the print system's refusal, rather than no answer from it.
bool LastPrinterErrorIsRefusal();
// The job-uuid ("urn:uuid:...") that the next document the calling thread starts carries to CUPS, so
// that a program which did not hear CUPS's answer can ask CUPS later whether it has the document.
// held: CUPS keeps the job held until the program releases it (ReleasePrintSystemJob), so that a request
// that reaches CUPS after the program gave up on it never prints by itself. File printers ignore both.
void SetNextJobUuid(const CString& uuid, bool held = false);

// What the layer knows of one printer.
struct PrinterEntry {
    CString name;
    CString outputPath; // file printers: where jobs go; empty for CUPS printers
    CString description;
    CString location;
    CString media; // CUPS media name of the default paper, when known
    bool isDefault = false;
    bool network = false; // a queue of another server, or one whose device is reached over the network
};
// Every printer in enumeration order: file printers (in the order they were named), then CUPS's.
std::vector<PrinterEntry> ListPrinters();
// The file printers alone, without asking CUPS (which may be slow to answer, or not at all); isDefault only
// for the default this process or its environment names.
std::vector<PrinterEntry> ListFilePrinters();
// Looks a printer up by name (exact); FILE:<path> names always resolve.
bool FindPrinter(const CString& name, PrinterEntry* entry);
CString DefaultPrinterName();

// One document on its way to a printer; used by the raw calls and by printer device contexts. A CUPS
// printer's job is made only when its document is complete, in one request (Print-Job), so that a
// program that ends while it writes a document leaves no empty job behind at CUPS: until Finish the id
// is one of this process's own, after it the one CUPS gave.
class SpoolJob {
public:
    // Starts a job; rawData false means the content will be a PDF document. outputFile, when not empty,
    // overrides the printer's destination. Returns null (last error set) when the job cannot start.
    static std::unique_ptr<SpoolJob> Start(const PrinterEntry& printer, const CString& title,
                                           const CString& outputFile, bool rawData);
    virtual ~SpoolJob();
    DWORD Id() const { return m_id; }
    // The open spool file the content is written to until Finish; the job keeps it.
    int Descriptor() const { return m_fd; }
    bool Write(const void* data, size_t size);
    // Hands the spool file to its destination; false (last error set) when that fails.
    bool Finish();
    // Discards the job.
    void Abort();

private:
    SpoolJob() = default;
    PrinterEntry m_printer;
    CString m_title;
    CString m_output;
    CString m_spoolPath;
    int m_fd = -1;
    bool m_raw = true;
    bool m_done = false;
    bool m_direct = false; // the destination is written in place (a device or pipe): never renamed or removed
    std::unique_ptr<FileStream> m_stream; // an output file the user names is written through it
    CString m_finalName; // a job file in an output folder: its name there once complete
    DWORD m_id = 0;
    CString m_uuid; // the job-uuid CUPS is to give the job; empty: CUPS's own
    bool m_held = false; // CUPS holds the job until it is released
};

} // namespace qrt::printing
