// Printers from CUPS and file printers, the spooler's printer lists in their buffer form, and raw print
// jobs. A job's content is spooled to a private file and handed over whole when its document ends. CUPS
// is opened at the first use: it and its network, security and directory libraries would otherwise be
// loaded at every start of every program with windows, most of which never print.
#include "platform/ui/Printing.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileStream.h"
#include "platform/SpecialFolders.h"
#include "platform/SystemLibrary.h"

namespace fs = std::filesystem;

namespace {

// The CUPS calls used here. Without the library every call answers as a system without a print server
// does: no printers, no jobs, and jobs to a printer of its fail.
struct CupsCalls {
    decltype(&::cupsGetOption) cupsGetOption = [](const char*, int, cups_option_t*) -> const char* {
        return nullptr;
    };
    decltype(&::cupsGetDests2) cupsGetDests2 = [](http_t*, cups_dest_t** dests) {
        *dests = nullptr;
        return 0;
    };
    decltype(&::cupsGetNamedDest) cupsGetNamedDest = [](http_t*, const char*, const char*) -> cups_dest_t* {
        return nullptr;
    };
    decltype(&::cupsFreeDests) cupsFreeDests = [](int, cups_dest_t*) {};
    decltype(&::cupsGetJobs2) cupsGetJobs2 = [](http_t*, cups_job_t** jobs, const char*, int, int) {
        *jobs = nullptr;
        return -1;
    };
    decltype(&::cupsFreeJobs) cupsFreeJobs = [](int, cups_job_t*) {};
    decltype(&::cupsCancelJob2) cupsCancelJob2 = [](http_t*, const char*, int, int) {
        return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    };
    decltype(&::cupsLastError) cupsLastError = []() { return IPP_STATUS_ERROR_SERVICE_UNAVAILABLE; };
    decltype(&::cupsLastErrorString) cupsLastErrorString = []() -> const char* { return ""; };
    decltype(&::cupsUser) cupsUser = []() -> const char* { return ""; };
    decltype(&::ippNewRequest) ippNewRequest = [](ipp_op_t) -> ipp_t* { return nullptr; };
    decltype(&::ippAddString) ippAddString = [](ipp_t*, ipp_tag_t, ipp_tag_t, const char*, const char*,
                                                const char*) -> ipp_attribute_t* { return nullptr; };
    decltype(&::ippDelete) ippDelete = [](ipp_t*) {};
    decltype(&::ippFindAttribute) ippFindAttribute = [](ipp_t*, const char*, ipp_tag_t) -> ipp_attribute_t* {
        return nullptr;
    };
    decltype(&::ippGetInteger) ippGetInteger = [](ipp_attribute_t*, int) { return 0; };
    // Without CUPS no request was ever made, so there is none to free.
    decltype(&::cupsDoIORequest) cupsDoIORequest = [](http_t*, ipp_t*, const char*, int, int) -> ipp_t* {
        return nullptr;
    };
    decltype(&::cupsSetPasswordCB2) cupsSetPasswordCB2 = [](cups_password_cb2_t, void*) {};
};

// Asked for a password by CUPS: there is nobody to ask (see Cups).
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

#define QRT_CUPS_CALLS(X)                                                                                    \
    X(cupsGetOption)                                                                                         \
    X(cupsGetDests2)                                                                                         \
    X(cupsGetNamedDest)                                                                                      \
    X(cupsFreeDests)                                                                                         \
    X(cupsGetJobs2) X(cupsFreeJobs) X(cupsCancelJob2) X(cupsLastError) X(cupsLastErrorString) X(cupsUser)    \
        X(ippNewRequest) X(ippAddString) X(ippDelete) X(ippFindAttribute) X(ippGetInteger)                   \
            X(cupsDoIORequest) X(cupsSetPasswordCB2)
#define QRT_BIND_CUPS_CALL(name) &&library.Bind(bound.name, #name)

const CupsCalls& Cups() {
    static const CupsCalls calls = [] {
        const qrt::SystemLibrary library("libcups.so.2");
        CupsCalls bound;
        return (true QRT_CUPS_CALLS(QRT_BIND_CUPS_CALL)) ? bound : CupsCalls();
    }();
    // libcups asks for a password, when CUPS wants one, on the controlling terminal of the process, and
    // the calling thread (a print worker, a window's) waits there until someone types: a program started
    // from a terminal would hang unseen. The callback is the thread's own, so each thread sets it before
    // its first request; a request that needs a password then fails with CUPS's reason.
    static thread_local const bool quiet = (calls.cupsSetPasswordCB2(NoPassword, nullptr), true);
    (void)quiet;
    return calls;
}

constexpr DWORD ERROR_INVALID_LEVEL = 124;
constexpr DWORD ERROR_INVALID_PRINTER_NAME = 1801;
constexpr DWORD ERROR_INVALID_DATATYPE = 1804;
constexpr DWORD ERROR_SPL_NO_STARTDOC = 3003;
constexpr DWORD ERROR_PRINTER_NOT_FOUND = 3012;
constexpr char kFilePrefix[] = "FILE:";

struct FilePrinter {
    CString name;
    CString path;
};

// Guards the process's file printers and default-printer override.
std::mutex& SettingsLock() {
    static std::mutex lock;
    return lock;
}
std::vector<FilePrinter>& ProcessFilePrinters() {
    static std::vector<FilePrinter> printers;
    return printers;
}
CString& DefaultOverride() {
    static CString name;
    return name;
}

bool SameName(const CString& a, const CString& b) {
    return a.size() == b.size() && strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// QRT_FILE_PRINTERS: "name=path;name=path".
std::vector<FilePrinter> EnvironmentFilePrinters() {
    std::vector<FilePrinter> printers;
    const char* value = std::getenv("QRT_FILE_PRINTERS");
    if (!value)
        return printers;
    CString text = value;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == CString::npos)
            end = text.size();
        CString item = text.substr(start, end - start);
        size_t equals = item.find('=');
        if (equals != CString::npos && equals > 0 && equals + 1 < item.size())
            printers.push_back(FilePrinter{item.substr(0, equals), item.substr(equals + 1)});
        start = end + 1;
    }
    return printers;
}

std::vector<FilePrinter> AllFilePrinters() {
    std::vector<FilePrinter> printers;
    {
        std::lock_guard lock(SettingsLock());
        printers = ProcessFilePrinters();
    }
    for (FilePrinter& printer : EnvironmentFilePrinters()) {
        bool known = std::any_of(printers.begin(), printers.end(),
                                 [&](const FilePrinter& p) { return SameName(p.name, printer.name); });
        if (!known)
            printers.push_back(std::move(printer));
    }
    return printers;
}

qrt::printing::PrinterEntry FromDest(const cups_dest_t& dest) {
    qrt::printing::PrinterEntry entry;
    entry.name = dest.name;
    if (const char* info = Cups().cupsGetOption("printer-info", dest.num_options, dest.options))
        entry.description = info;
    if (const char* location = Cups().cupsGetOption("printer-location", dest.num_options, dest.options))
        entry.location = location;
    if (const char* media = Cups().cupsGetOption("media", dest.num_options, dest.options))
        entry.media = media;
    entry.isDefault = dest.is_default != 0;
    if (const char* type = Cups().cupsGetOption("printer-type", dest.num_options, dest.options))
        entry.network = (std::strtoul(type, nullptr, 10) & CUPS_PRINTER_REMOTE) != 0;
    if (const char* uri = Cups().cupsGetOption("device-uri", dest.num_options, dest.options)) {
        const CString scheme = CString(uri).substr(0, CString(uri).find(':'));
        for (const char* remote : {"ipp", "ipps", "http", "https", "lpd", "socket", "smb", "dnssd"})
            entry.network = entry.network || scheme == remote;
    }
    return entry;
}

bool IsFolderPath(const CString& path) {
    std::error_code error;
    return (!path.empty() && path.back() == '/') || fs::is_directory(path, error);
}

// A private folder for spool files of jobs that go to CUPS, in the private temporary folder (which, run
// as root, takes no folder of another user's from the environment).
CString SpoolFolder() {
    const CString base = GetPrivateTempFolder();
    if (base.empty())
        return {};
    CString folder = base + "/spool";
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    struct stat info;
    // The folder must be ours and closed to others, or spool files could be read or replaced.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 077) != 0)
        return {};
    return folder;
}

bool WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::atomic<DWORD> g_nextFileJob{1};

// Open raw jobs by printer handle.
struct PrinterHandle {
    qrt::printing::PrinterEntry printer;
    std::unique_ptr<qrt::printing::SpoolJob> job;
    DWORD lastJob = 0; // of the last document handed over
};
std::mutex& HandleLock() {
    static std::mutex lock;
    return lock;
}
std::set<PrinterHandle*>& Handles() {
    static std::set<PrinterHandle*> handles;
    return handles;
}
PrinterHandle* FindHandle(HANDLE handle) {
    std::lock_guard lock(HandleLock());
    auto* printer = static_cast<PrinterHandle*>(handle);
    return Handles().count(printer) ? printer : nullptr;
}

int ActiveCupsJobs(const CString& printer) {
    cups_job_t* jobs = nullptr;
    int count = Cups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (jobs)
        Cups().cupsFreeJobs(count, jobs);
    return std::max(count, 0);
}

// Packs printer records into a spooler buffer: the records, then their strings.
class RecordPacker {
public:
    RecordPacker(size_t recordSize, size_t count)
        : m_recordSize(recordSize), m_count(count), m_size(recordSize * count) {}
    void CountString(const CString& text) { m_size += text.size() + 1; }
    size_t Size() const { return m_size; }
    void Begin(LPBYTE buffer) {
        m_buffer = buffer;
        m_strings = buffer + m_recordSize * m_count;
    }
    LPSTR String(const CString& text) {
        auto* at = reinterpret_cast<LPSTR>(m_strings);
        std::memcpy(at, text.c_str(), text.size() + 1);
        m_strings += text.size() + 1;
        return at;
    }
    void* Record(size_t index) { return m_buffer + m_recordSize * index; }

private:
    size_t m_recordSize;
    size_t m_count;
    size_t m_size;
    LPBYTE m_buffer = nullptr;
    LPBYTE m_strings = nullptr;
};

size_t RecordSize(DWORD level) {
    switch (level) {
    case 1:
        return sizeof(PRINTER_INFO_1A);
    case 2:
        return sizeof(PRINTER_INFO_2A);
    case 4:
        return sizeof(PRINTER_INFO_4A);
    default:
        return 0;
    }
}

CString PortOf(const qrt::printing::PrinterEntry& printer) {
    return printer.outputPath.empty() ? CString("CUPS") : CString(kFilePrefix) + printer.outputPath;
}

DWORD AttributesOf(const qrt::printing::PrinterEntry& printer) {
    return (printer.network ? DWORD{PRINTER_ATTRIBUTE_NETWORK} : DWORD{PRINTER_ATTRIBUTE_LOCAL}) |
           (printer.isDefault ? DWORD{PRINTER_ATTRIBUTE_DEFAULT} : DWORD{0});
}

// Fills buffer with the records of printers at level; the spooler's size protocol.
BOOL PackPrinters(const std::vector<qrt::printing::PrinterEntry>& printers, DWORD level, LPBYTE buffer,
                  DWORD bufferSize, DWORD* needed, DWORD* returned) {
    const size_t recordSize = RecordSize(level);
    if (!recordSize) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    std::vector<int> jobs(printers.size(), 0);
    RecordPacker packer(recordSize, printers.size());
    for (size_t i = 0; i < printers.size(); ++i) {
        const auto& p = printers[i];
        packer.CountString(p.name);
        if (level == 1) {
            packer.CountString(p.name + "," + PortOf(p) + "," + p.location);
            packer.CountString(p.description);
        } else if (level == 2) {
            jobs[i] = p.outputPath.empty() ? ActiveCupsJobs(p.name) : 0;
            for (const CString& s :
                 {PortOf(p), CString("Quorbis"), p.description, p.location, CString("RAW")})
                packer.CountString(s);
        }
    }
    if (needed)
        *needed = static_cast<DWORD>(packer.Size());
    if (returned)
        *returned = 0;
    if (packer.Size() > bufferSize || (!buffer && packer.Size() > 0)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    if (!buffer)
        return TRUE;
    packer.Begin(buffer);
    for (size_t i = 0; i < printers.size(); ++i) {
        const auto& p = printers[i];
        if (level == 1) {
            auto* record = static_cast<PRINTER_INFO_1A*>(packer.Record(i));
            record->Flags = PRINTER_ENUM_ICON8;
            record->pName = packer.String(p.name);
            record->pDescription = packer.String(p.name + "," + PortOf(p) + "," + p.location);
            record->pComment = packer.String(p.description);
        } else if (level == 2) {
            auto* record = static_cast<PRINTER_INFO_2A*>(packer.Record(i));
            std::memset(record, 0, sizeof *record);
            record->pPrinterName = packer.String(p.name);
            record->pPortName = packer.String(PortOf(p));
            record->pDriverName = packer.String("Quorbis");
            record->pComment = packer.String(p.description);
            record->pLocation = packer.String(p.location);
            record->pDatatype = packer.String("RAW");
            record->Attributes = AttributesOf(p);
            record->cJobs = static_cast<DWORD>(jobs[i]);
        } else {
            auto* record = static_cast<PRINTER_INFO_4A*>(packer.Record(i));
            record->pPrinterName = packer.String(p.name);
            record->pServerName = nullptr;
            record->Attributes = AttributesOf(p);
        }
    }
    if (returned)
        *returned = static_cast<DWORD>(printers.size());
    return TRUE;
}

} // namespace

namespace qrt::printing {

void AddFilePrinter(const CString& name, const CString& path) {
    std::lock_guard lock(SettingsLock());
    auto& printers = ProcessFilePrinters();
    for (FilePrinter& printer : printers) {
        if (SameName(printer.name, name)) {
            printer.path = path;
            return;
        }
    }
    printers.push_back(FilePrinter{name, path});
}

void RemoveFilePrinter(const CString& name) {
    std::lock_guard lock(SettingsLock());
    auto& printers = ProcessFilePrinters();
    printers.erase(std::remove_if(printers.begin(), printers.end(),
                                  [&](const FilePrinter& p) { return SameName(p.name, name); }),
                   printers.end());
}

void SetDefaultPrinterName(const CString& name) {
    std::lock_guard lock(SettingsLock());
    DefaultOverride() = name;
}

namespace {

// The default printer this process or its environment names; empty when CUPS's own is the default.
CString ChosenDefaultName() {
    {
        std::lock_guard lock(SettingsLock());
        if (!DefaultOverride().empty())
            return DefaultOverride();
    }
    if (const char* name = std::getenv("QRT_DEFAULT_PRINTER"); name && *name)
        return name;
    return {};
}

} // namespace

CString DefaultPrinterName() {
    if (CString chosen = ChosenDefaultName(); !chosen.empty())
        return chosen;
    cups_dest_t* dest = Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    CString name = dest->name;
    Cups().cupsFreeDests(1, dest);
    return name;
}

std::vector<PrinterEntry> ListFilePrinters() {
    std::vector<PrinterEntry> list;
    const CString defaultName = ChosenDefaultName();
    for (const FilePrinter& printer : AllFilePrinters()) {
        PrinterEntry entry;
        entry.name = printer.name;
        entry.outputPath = printer.path;
        entry.description = "Prints to " + printer.path;
        entry.isDefault = SameName(printer.name, defaultName);
        list.push_back(std::move(entry));
    }
    return list;
}

std::vector<PrinterEntry> ListPrinters() {
    std::vector<PrinterEntry> list = ListFilePrinters();
    const CString defaultName = DefaultPrinterName();
    for (PrinterEntry& entry : list)
        entry.isDefault = SameName(entry.name, defaultName);
    cups_dest_t* dests = nullptr;
    int count = Cups().cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        if (dests[i].instance)
            continue;
        PrinterEntry entry = FromDest(dests[i]);
        entry.isDefault = SameName(entry.name, defaultName);
        list.push_back(std::move(entry));
    }
    Cups().cupsFreeDests(count, dests);
    return list;
}

bool FindPrinter(const CString& name, PrinterEntry* entry) {
    PrinterEntry found;
    if (name.size() > sizeof kFilePrefix - 1 &&
        strncasecmp(name.c_str(), kFilePrefix, sizeof kFilePrefix - 1) == 0) {
        found.name = name;
        found.outputPath = name.substr(sizeof kFilePrefix - 1);
    } else if (name.empty()) {
        return false;
    } else {
        bool known = false;
        for (const FilePrinter& printer : AllFilePrinters()) {
            if (SameName(printer.name, name)) {
                found.name = printer.name;
                found.outputPath = printer.path;
                known = true;
                break;
            }
        }
        if (!known) {
            cups_dest_t* dest = Cups().cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
            if (!dest)
                return false;
            found = FromDest(*dest);
            Cups().cupsFreeDests(1, dest);
        }
    }
    // A file printer is found without asking CUPS (which may not answer): CUPS's default is one of its own.
    found.isDefault =
        SameName(found.name, found.outputPath.empty() ? DefaultPrinterName() : ChosenDefaultName());
    if (entry)
        *entry = std::move(found);
    return true;
}

// Why this thread's last job did not reach the print system, and whether CUPS answered and said no.
static thread_local CString t_printerErrorText;
static thread_local bool t_printerRefused = false;

// The job-uuid of the next document this thread starts, and whether CUPS is to hold it.
static thread_local CString t_nextJobUuid;
static thread_local bool t_nextJobHeld = false;

void SetNextJobUuid(const CString& uuid, bool held) {
    t_nextJobUuid = uuid;
    t_nextJobHeld = held;
}

// After a print request that made no job: CUPS's own reason when it answered (an HTTP refusal such as
// "Forbidden" is an answer too), else what became of the request. When no answer came the library's text
// is the system's last error of the moment (a broken connection reads "Success"), which says nothing true
// about the job.
static void KeepPrinterErrorText(bool answered) {
    const CupsCalls& cups = Cups();
    const ipp_status_t status = cups.cupsLastError();
    const char* text = cups.cupsLastErrorString();
    const bool unreachable = status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE;
    const bool broken = status == IPP_STATUS_ERROR_INTERNAL || status < IPP_STATUS_REDIRECTION_OTHER_SITE;
    t_printerRefused = status >= IPP_STATUS_REDIRECTION_OTHER_SITE && (answered || (!unreachable && !broken));
    if (t_printerRefused)
        t_printerErrorText = text && *text ? text : "CUPS refused the job";
    else if (answered)
        t_printerErrorText = "CUPS answered without a job number";
    else if (unreachable)
        t_printerErrorText = "CUPS cannot be reached";
    else
        t_printerErrorText = "CUPS did not answer: the connection to it broke";
}

namespace {

// Opens the pipe a name leads to once a program reads it (the open waits for that); -1 with the last
// error set when the name no longer leads to that pipe.
int OpenPipeWhenRead(const CString& name) {
    CString target;
    struct stat judged {};
    if (!FollowLinksForWriting(name.c_str(), target) || ::lstat(target.c_str(), &judged) != 0 ||
        !S_ISFIFO(judged.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat opened {};
    if (fd >= 0 &&
        (::fstat(fd, &opened) != 0 || opened.st_dev != judged.st_dev || opened.st_ino != judged.st_ino)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    if (fd < 0)
        SetLastError(ErrorFromErrno(errno));
    return fd;
}

} // namespace

std::unique_ptr<SpoolJob> SpoolJob::Start(const PrinterEntry& printer, const CString& title,
                                          const CString& outputFile, bool rawData) {
    t_printerErrorText.clear();
    t_printerRefused = false;
    std::unique_ptr<SpoolJob> job(new SpoolJob);
    job->m_printer = printer;
    job->m_title = title;
    job->m_raw = rawData;
    job->m_uuid.swap(t_nextJobUuid);
    t_nextJobUuid.clear();
    job->m_held = t_nextJobHeld;
    t_nextJobHeld = false;
    job->m_output = outputFile.empty() ? printer.outputPath : outputFile;
    const char* extension = rawData ? ".prn" : ".pdf";
    if (!job->m_output.empty()) {
        if (IsFolderPath(job->m_output)) {
            // One file per job; the hidden part file reserves the number until the job ends. Both are
            // made in the folder as every file the user names is written: in a folder others may write
            // to, not through their links.
            CString folder = job->m_output;
            if (folder.back() != '/')
                folder += '/';
            for (DWORD id = g_nextFileJob++;; id = g_nextFileJob++) {
                CString final = "job-" + std::to_string(id) + extension;
                std::error_code error;
                if (fs::exists(folder + final, error))
                    continue;
                auto stream = std::make_unique<FileStream>();
                if (!stream->Open((folder + "." + final + ".part").c_str(), FileStream::Mode::Create, 0644)) {
                    if (GetLastError() == ERROR_FILE_EXISTS)
                        continue;
                    t_printerErrorText = job->m_output + ": " + stream->Reason();
                    return nullptr;
                }
                job->m_fd = stream->TakeDescriptor();
                job->m_stream = std::move(stream);
                job->m_id = id;
                job->m_finalName = final;
                job->m_output = folder + final;
                break;
            }
        } else {
            // A file is saved as every save is: written aside and put in place whole when the job ends,
            // through a link to the file it leads to, keeping that file's mode and owner. A device or
            // pipe (/dev/null, a printer's device) is written in place, and waited on as a printer is.
            job->m_stream = std::make_unique<FileStream>();
            int fd = -1;
            if (job->m_stream->Open(job->m_output.c_str(), FileStream::Mode::Replace, 0666,
                                    FileStream::Special::WriteInPlace)) {
                fd = job->m_stream->TakeDescriptor();
                job->m_direct = job->m_stream->IsSpecial() != FALSE;
            } else {
                // A pipe the routine would write in place but nobody reads yet is waited on, as a printer
                // is, until its reader comes.
                if (job->m_stream->Reason() != "a named pipe that no program reads") {
                    t_printerErrorText = job->m_output + ": " + job->m_stream->Reason();
                    return nullptr;
                }
                fd = OpenPipeWhenRead(job->m_output);
                if (fd < 0)
                    return nullptr;
                job->m_stream.reset();
                job->m_direct = true;
            }
            job->m_fd = fd;
            job->m_id = g_nextFileJob++;
            if (const int flags = ::fcntl(fd, F_GETFL);
                job->m_direct && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
                SetLastError(ErrorFromErrno(errno));
                job->Abort();
                return nullptr;
            }
        }
        return job;
    }
    CString folder = SpoolFolder();
    if (folder.empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    CString pattern = folder + "/job-XXXXXX";
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    job->m_fd = fd;
    job->m_spoolPath = pattern;
    job->m_id = g_nextFileJob++; // the CUPS job is made when the document is complete
    return job;
}

CString LastPrinterErrorText() {
    return t_printerErrorText;
}

bool LastPrinterErrorIsRefusal() {
    return t_printerRefused;
}

std::vector<SpoolerJobEntry> ListSpoolerJobs(const CString& printer) {
    std::vector<SpoolerJobEntry> result;
    PrinterEntry entry;
    if (!FindPrinter(printer, &entry) || !entry.outputPath.empty())
        return result;
    cups_job_t* jobs = nullptr;
    int count = Cups().cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) {
        SpoolerJobEntry job;
        job.id = static_cast<DWORD>(jobs[i].id);
        job.document = jobs[i].title ? jobs[i].title : "";
        job.user = jobs[i].user ? jobs[i].user : "";
        switch (jobs[i].state) {
        case IPP_JSTATE_PENDING:
            job.statusText = "Pending";
            break;
        case IPP_JSTATE_HELD:
            job.status = JOB_STATUS_PAUSED;
            break;
        case IPP_JSTATE_PROCESSING:
            job.status = JOB_STATUS_PRINTING;
            break;
        case IPP_JSTATE_STOPPED:
            job.status = JOB_STATUS_PAUSED | JOB_STATUS_ERROR;
            job.statusText = "Stopped";
            break;
        case IPP_JSTATE_CANCELED:
        case IPP_JSTATE_ABORTED:
            job.status = JOB_STATUS_DELETING;
            break;
        case IPP_JSTATE_COMPLETED:
            job.status = JOB_STATUS_PRINTED;
            break;
        }
        result.push_back(job);
    }
    if (jobs)
        Cups().cupsFreeJobs(count, jobs);
    return result;
}

bool CancelSpoolerJob(const CString& printer, DWORD id) {
    return Cups().cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), static_cast<int>(id), 0) ==
           IPP_STATUS_OK;
}

SpoolJob::~SpoolJob() {
    if (!m_done)
        Abort();
}

bool SpoolJob::Write(const void* data, size_t size) {
    if (m_done || m_fd < 0) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return false;
    }
    if (!WriteAll(m_fd, data, size)) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    return true;
}

bool SpoolJob::Finish() {
    if (m_done) {
        SetLastError(ERROR_SPL_NO_STARTDOC);
        return false;
    }
    m_done = true;
    if (m_fd >= 0 && ::close(m_fd) != 0) {
        m_fd = -1;
        SetLastError(ERROR_WRITE_FAULT);
        if (m_stream)
            m_stream->Abandon();
        else if (!m_direct)
            ::unlink(m_spoolPath.c_str());
        return false;
    }
    m_fd = -1;
    // A job file takes its number's name, or the next free one if another file took it meanwhile.
    for (int tries = 0; m_stream && !m_finalName.empty(); ++tries) {
        if (m_stream->CommitUnder(m_finalName))
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS || tries == 100) {
            t_printerErrorText = m_output + ": " + m_stream->Reason();
            m_stream->Abandon();
            return false;
        }
        m_finalName = "job-" + std::to_string(g_nextFileJob++) + (m_raw ? ".prn" : ".pdf");
        m_output = m_output.substr(0, m_output.find_last_of('/') + 1) + m_finalName;
    }
    if (m_stream)
        return m_stream->Commit() != FALSE;
    if (m_direct)
        return true;
    const CupsCalls& cups = Cups();
    const char* format = m_raw ? CUPS_FORMAT_RAW : CUPS_FORMAT_PDF;
    const char* title = m_title.empty() ? "Untitled" : m_title.c_str();
    int fd = ::open(m_spoolPath.c_str(), O_RDONLY | O_CLOEXEC);
    int id = 0;
    bool answered = false;
    if (ipp_t* request = fd >= 0 ? cups.ippNewRequest(IPP_OP_PRINT_JOB) : nullptr) {
        // CUPS printer names hold no characters that a URI must escape.
        const CString uri = "ipp://localhost/printers/" + m_printer.name;
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                          cups.cupsUser());
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title);
        cups.ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
        if (!m_uuid.empty())
            cups.ippAddString(request, IPP_TAG_JOB, IPP_TAG_URI, "job-uuid", nullptr, m_uuid.c_str());
        if (m_held)
            cups.ippAddString(request, IPP_TAG_JOB, IPP_TAG_KEYWORD, "job-hold-until", nullptr, "indefinite");
        // One request, the document in its body: CUPS makes the job only once the whole of it has come.
        const CString resource = "/printers/" + m_printer.name;
        ipp_t* response = cups.cupsDoIORequest(CUPS_HTTP_DEFAULT, request, resource.c_str(), fd, -1);
        answered = response != nullptr;
        if (ipp_attribute_t* attribute =
                response ? cups.ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr)
            id = cups.ippGetInteger(attribute, 0);
        cups.ippDelete(response);
    }
    const bool ok = id > 0;
    if (fd >= 0)
        ::close(fd);
    ::unlink(m_spoolPath.c_str());
    if (!ok) {
        KeepPrinterErrorText(answered);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    m_id = static_cast<DWORD>(id);
    return true;
}

void SpoolJob::Abort() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (m_stream)
        m_stream->Abandon();
    else if (!m_spoolPath.empty() && !m_direct)
        ::unlink(m_spoolPath.c_str());
    m_done = true;
}

} // namespace qrt::printing

using namespace qrt::printing;

BOOL EnumPrintersA(DWORD flags, LPSTR, DWORD level, LPBYTE buffer, DWORD bufferSize, DWORD* needed,
                   DWORD* returned) {
    std::vector<PrinterEntry> printers = ListPrinters();
    if (flags & PRINTER_ENUM_DEFAULT) {
        printers.erase(std::remove_if(printers.begin(), printers.end(),
                                      [](const PrinterEntry& p) { return !p.isDefault; }),
                       printers.end());
    }
    return PackPrinters(printers, level, buffer, bufferSize, needed, returned);
}

BOOL GetDefaultPrinterA(LPSTR buffer, DWORD* size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CString name = DefaultPrinterName();
    if (name.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    const DWORD length = static_cast<DWORD>(name.size() + 1);
    if (!buffer || *size < length) {
        *size = length;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), length);
    *size = length;
    return TRUE;
}

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA*) {
    if (!printer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *printer = nullptr;
    PrinterEntry entry;
    if (!name || !FindPrinter(name, &entry)) {
        SetLastError(ERROR_INVALID_PRINTER_NAME);
        return FALSE;
    }
    auto* handle = new PrinterHandle{std::move(entry), nullptr};
    std::lock_guard lock(HandleLock());
    Handles().insert(handle);
    *printer = handle;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard lock(HandleLock());
        Handles().erase(handle);
    }
    delete handle; // an open document is abandoned
    return TRUE;
}

BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD bufferSize, DWORD* needed) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD returned = 0;
    return PackPrinters({handle->printer}, level, buffer, bufferSize, needed, &returned);
}

DWORD StartDocPrinterA(HANDLE printer, DWORD level, LPBYTE documentInfo) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if ((level != 1 && level != 2) || !documentInfo) {
        SetLastError(ERROR_INVALID_LEVEL);
        return 0;
    }
    // Level 2 begins with the level-1 fields.
    const auto* info = reinterpret_cast<const DOC_INFO_1A*>(documentInfo);
    if (info->pDatatype && *info->pDatatype && strcasecmp(info->pDatatype, "RAW") != 0) {
        SetLastError(ERROR_INVALID_DATATYPE);
        return 0;
    }
    if (handle->job) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    handle->job = SpoolJob::Start(handle->printer, info->pDocName ? info->pDocName : "",
                                  info->pOutputFile ? info->pOutputFile : "", true);
    return handle->job ? handle->job->Id() : 0;
}

BOOL StartPagePrinter(HANDLE printer) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle || !handle->job) {
        SetLastError(handle ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, DWORD* written) {
    if (written)
        *written = 0;
    PrinterHandle* handle = FindHandle(printer);
    if (!handle || !handle->job) {
        SetLastError(handle ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (size > 0 && (!data || !handle->job->Write(data, size)))
        return FALSE;
    if (written)
        *written = size;
    return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
    return StartPagePrinter(printer);
}

BOOL EndDocPrinter(HANDLE printer) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle || !handle->job) {
        SetLastError(handle ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    bool ok = handle->job->Finish();
    handle->lastJob = ok ? handle->job->Id() : 0;
    handle->job.reset();
    return ok ? TRUE : FALSE;
}

DWORD qrt::printing::LastDocumentJob(HANDLE printer) {
    PrinterHandle* handle = FindHandle(printer);
    return handle ? handle->lastJob : 0;
}

BOOL AbortPrinter(HANDLE printer) {
    PrinterHandle* handle = FindHandle(printer);
    if (!handle || !handle->job) {
        SetLastError(handle ? ERROR_SPL_NO_STARTDOC : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    handle->job->Abort();
    handle->job.reset();
    return TRUE;
}
