// The server document; see CLpd95Doc.h.
#include "lpd/CLpd95Doc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lpd/CControlFile.h"
#include "lpd/CHandOverLog.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "platform/Synchronization.h"
#include "platform/ui/Printing.h"
#include "utils/LibraryStartup.h"
#include "utils/RegistryHelpers.h"

namespace qrt::lpd {
namespace {

// How long the document's end waits for a question its print-system watch is asking CUPS.
constexpr DWORD kWatchStopMs = 500;
// The CUPS printers CUPS last listed, a name a line: the queues a server started while CUPS does not answer
// takes jobs for.
constexpr const char* kKnownPrinters = "PrintSystemPrinters";

// True only when each of the first count characters is a decimal digit, so a count of 0 gives
// true. It reads count characters without checking length; each caller below first checks the name
// is long enough.
bool IsDigits(const char* text, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

// "CF" + 6 digits, optionally + ".map" or ".sent"; "DF" + 6 digits + "." + 3 digits.
bool IsSpoolFileName(const CString& name) {
    // A control name is "CF" and six digits, alone or followed exactly by ".map" or ".sent":
    // "CF000042", "CF000042.map" and "CF000042.sent" pass, while "CF000042x" and "CF000042.mapx"
    // do not. A data name must be exactly twelve characters, as in "DF000042.007". These are the
    // names that MakeControlFileName, MakeDataFileName and the map file produce.
    if (name.size() >= 8 && name.compare(0, 2, "CF") == 0 && IsDigits(name.c_str() + 2, 6))
        return name.size() == 8 || name.compare(8, CString::npos, ".map") == 0 ||
               name.compare(8, CString::npos, ".sent") == 0;
    return name.size() == 12 && name.compare(0, 2, "DF") == 0 && IsDigits(name.c_str() + 2, 6) &&
           name[8] == '.' && IsDigits(name.c_str() + 9, 3);
}

// Adds '/' unless the text already ends with one, so an empty folder becomes "/".
CString WithSlash(CString folder) {
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// The print-system watch is started in the member initializer, before the body runs, so it exists
// before LoadQueues asks it for printers. The event is auto-reset, so each wait on it lets through
// one worker.
CLpd95Doc::CLpd95Doc() : m_watch(CPrintSystemWatch::Start()) {
    // Created signalled: the first worker prints at once, each one sets it again when its job is done.
    m_printEvent = CreateEvent(nullptr, FALSE, TRUE, kPrintSyncEventName);
}

// Shutdown runs in a fixed order. Workers are cancelled, then given up to kWorkerStopMs to bring
// m_threads to zero. Queues still kept alive by a worker are then abandoned and told the document
// is gone. The watch is stopped last.
CLpd95Doc::~CLpd95Doc() {
    CancelAllWorkers();
    std::unique_lock guard(m_lock);
    m_idle.wait_for(guard, std::chrono::milliseconds(kWorkerStopMs), [this] { return m_threads == 0; });
    // The workers still at work wait for CUPS: they are left to end on their own, touching nothing here.
    std::vector<std::shared_ptr<CPrintQueue>> queues;
    // m_madeQueues holds weak references. A queue dropped from m_queues but still held by a
    // running worker is reached here; one that has already been freed fails lock() and is skipped.
    for (const auto& made : m_madeQueues)
        if (auto queue = made.lock()) {
            queue->AbandonWorkers();
            queues.push_back(std::move(queue));
        }
    // DocumentGone is called only after m_lock is released.
    guard.unlock();
    for (auto& queue : queues)
        queue->DocumentGone();
    m_watch->Stop(kWatchStopMs);
    if (m_printEvent)
        CloseHandle(m_printEvent);
}

// Order matters here. Queues are loaded first, waiting up to printerWaitMs for the print system's
// printers. The spool folder is settled next. Only then are jobs resubmitted, because resubmitting
// needs the spool folder.
void CLpd95Doc::OnNewDocument(DWORD printerWaitMs) {
    LoadQueues(false, printerWaitMs);
    LOGFONTA font{};
    // The font is taken only when the stored value is exactly the size of a LOGFONTA. Otherwise
    // m_font keeps whatever it held.
    if (GetRegValue(HKEY_CURRENT_USER, kSettingsKey, "DefaultPrinterFont", REG_BINARY, &font, sizeof font,
                    1) == sizeof font) {
        std::lock_guard guard(m_lock);
        m_font = font;
    }
    CString spool = ReadString("SpoolDirectory", "");
    // The runtime folder, where an earlier default lay, is emptied at logout and at boot: the jobs kept
    // for a printer that is away would be lost there. They move along.
    const CString runtimeDefault = WithSlash(GetPrivateTempFolder()) + "SPOOL";
    // There are three cases. No setting at all: the default folder is created and saved, with
    // nothing to move. A setting equal to the old runtime default: the default is used and the
    // jobs recorded in the old folder are moved into it. Any other folder is kept as it is.
    // SetSpoolDirectory runs before MoveRecordedJobs because the new file names are made in the
    // current spool folder.
    if (spool.empty() || spool == runtimeDefault) {
        const CString old = spool;
        spool = DefaultSpoolDirectory();
        SetSpoolDirectory(spool);
        if (!old.empty())
            MoveRecordedJobs(old, spool);
    } else {
        std::lock_guard guard(m_lock);
        m_spoolDirectory = spool;
    }
    // m_lock is held across every queue's Resubmit. printSystem ends up true if at least one queue
    // uses the print system.
    std::lock_guard guard(m_lock);
    bool printSystem = false;
    for (auto& queue : m_queues) {
        queue->Resubmit();
        printSystem = printSystem || queue->UsesPrintSystem();
        // Witnesses a server stopped in the middle of a release left at CUPS go at once, and the documents
        // CUPS was printing are looked at.
        if (queue->UsesPrintSystem() &&
            (CPrintQueue::HasWitnesses(queue->Printer()) || CPrintQueue::WatchesReleased(queue->Printer())))
            m_watch->Want(queue->Printer());
    }
    // So do those CUPS brought back after the server had dropped them and forgotten their records.
    if (printSystem)
        m_watch->WantWitnessesOfNoDocumentDropped();
}

// The folder is created with private rights before its path is returned.
CString CLpd95Doc::DefaultSpoolDirectory() {
    // A folder of this user only (spool files hold other people's print jobs) beside the settings that
    // record its jobs, so that both last.
    const CString folder = WithSlash(GetWindowsFolder()) + "LPDSPOOL";
    CreatePrivateFolderPath(folder);
    return folder;
}

CString CLpd95Doc::GetSpoolDirectory() const {
    std::lock_guard guard(m_lock);
    return m_spoolDirectory;
}

// Trailing slashes are removed, but a lone "/" is kept: "/var/spool//" becomes "/var/spool". The
// member is set under the lock; the setting is written after the lock is released.
void CLpd95Doc::SetSpoolDirectory(const CString& folder) {
    CString clean = folder;
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    {
        std::lock_guard guard(m_lock);
        m_spoolDirectory = clean;
    }
    WriteString("SpoolDirectory", clean);
}

// Job numbers cycle through 1 to 10000. The stored value is returned and its successor is saved.
// For example, a stored 10000 returns 10000 and saves 1. A stored 0 or 12345 is out of range and
// counts as 1, so it returns 1 and saves 2. The lock keeps two threads from getting the same
// number.
DWORD CLpd95Doc::NextJobNumber() {
    std::lock_guard guard(m_lock);
    DWORD number = ReadDword("JobNumber", 1);
    if (number < 1 || number > 10000)
        number = 1;
    WriteDword("JobNumber", number % 10000 + 1);
    return number;
}

// Each prefix of the path that ends just before a '/' is checked in turn, ending with the whole
// path. For "/a/b" the search starts at index 1, which skips the leading slash, so "/a" is checked
// and then "/a/b". An existing folder is passed over. A prefix that exists as a file stops the
// walk with a reason. A missing prefix is created.
bool CLpd95Doc::CreateDirectoryPath(const CString& path, CString* why) {
    if (path.empty()) {
        if (why)
            *why = "no folder is named";
        return false;
    }
    CString partial;
    size_t pos = 0;
    while (pos != CString::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (partial.empty())
            continue;
        DWORD attributes = GetFileAttributes(partial.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
                if (why)
                    *why = partial + " is a file, not a folder";
                return false;
            }
            continue;
        }
        // The reason uses the system's error text, or "error" and the code number when the system
        // gives no text.
        if (!CreateDirectory(partial.c_str(), nullptr)) {
            const DWORD error = GetLastError();
            const CString text = SystemErrorText(error);
            if (why)
                *why = partial +
                       " cannot be created: " + (text.empty() ? "error " + std::to_string(error) : text);
            return false;
        }
    }
    return true;
}

// The name is "CF" plus the job number zero-padded to six digits, in the current spool folder: job
// 42 gives ".../CF000042". The result is empty when the folder cannot be created.
CString CLpd95Doc::MakeControlFileName(DWORD jobNumber) {
    CString folder = GetSpoolDirectory();
    if (!CreateDirectoryPath(folder))
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "CF%06lu", static_cast<unsigned long>(jobNumber));
    return WithSlash(folder) + name;
}

// The counter is taken modulo 1000 and written as three digits, so job 42 with counter 1007 gives
// "DF000042.007". This is the form IsSpoolFileName accepts.
CString CLpd95Doc::MakeDataFileName(DWORD jobNumber, UINT counter) {
    CString folder = GetSpoolDirectory();
    if (!CreateDirectoryPath(folder))
        return {};
    char name[32];
    std::snprintf(name, sizeof name, "DF%06lu.%03u", static_cast<unsigned long>(jobNumber), counter % 1000);
    return WithSlash(folder) + name;
}

namespace {

// Calls action with the path of every plain file in the folder and whether it is a spool file.
template <typename Action> void ForEachFile(const CString& folder, Action action) {
    // Subfolders are skipped. Files that are not spool files are still passed to action, marked
    // false, so callers can count them.
    WIN32_FIND_DATA data{};
    HANDLE find = FindFirstFile((WithSlash(folder) + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            action(WithSlash(folder) + data.cFileName, IsSpoolFileName(data.cFileName));
    } while (FindNextFile(find, &data));
    FindClose(find);
}

} // namespace

// Collects every file owned by a job recorded in this folder: its control file, map file,
// hand-over log and the data files its map names, gathered from every printer's subkey. The paths
// are listed whether or not the files exist. If the settings key cannot be opened, the list is
// empty, and then no file counts as kept.
std::vector<CString> CLpd95Doc::RecordedJobFiles(const CString& spoolFolder) {
    std::vector<CString> files;
    CString folder = spoolFolder;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    HKEY settings = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + kSettingsKey).c_str(), 0,
                     KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &settings) != ERROR_SUCCESS)
        return files;
    // keySize is reset on each pass because RegEnumKeyEx overwrites it. The loop ends at the first
    // index the call does not return.
    for (DWORD k = 0;; ++k) {
        char keyName[261];
        DWORD keySize = sizeof keyName;
        if (RegEnumKeyEx(settings, k, keyName, &keySize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        for (const auto& [record, control] :
             CPrintQueue::RecordedJobs(CString(kSettingsKey) + "\\" + keyName)) {
            // The prefix is compared with a trailing '/', so the folder "/spool" does not claim
            // "/spool2/CF000001".
            if (control.compare(0, folder.size() + 1, folder + "/") != 0)
                continue;
            files.push_back(control);
            files.push_back(CControlFile::MapFileName(control));
            files.push_back(CHandOverLog::FileName(control));
            for (const CString& file : CControlFile::MappedFiles(control, folder))
                files.push_back(file);
        }
    }
    RegCloseKey(settings);
    return files;
}

namespace {

// A file moved, across file systems too; false (nothing lost) when it could not be.
bool MoveFileTo(const CString& from, const CString& to) {
    // rename is tried first. When it fails, for example across file systems, the file is copied
    // with fail-if-exists, so an existing target is never overwritten. The source is deleted only
    // after the copy succeeds. The result is true once the copy exists, even if the source could
    // not be deleted.
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    if (!CopyFile(from.c_str(), to.c_str(), TRUE))
        return false;
    DeleteFile(from.c_str());
    return true;
}

// Each message goes three ways: to the trace, to standard error and, as a warning, to the system
// event log.
void ReportMove(const CString& text) {
    TraceLog(2, "%s\r\n", text.c_str());
    std::fprintf(stderr, "qrtlpd: %s\n", text.c_str());
    if (HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007")) {
        LPCSTR strings[] = {text.c_str()};
        ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(source);
    }
}

} // namespace

// Every record pointing into the old folder is gathered before any registry value is changed, so
// the enumeration does not run while values are deleted and rewritten. The count returned covers
// only jobs that were fully moved and re-recorded.
int CLpd95Doc::MoveRecordedJobs(const CString& from, const CString& to) {
    CString old = from;
    while (old.size() > 1 && old.back() == '/')
        old.pop_back();
    struct Record {
        CString printerKey;
        CString name;
        CString control;
    };
    std::vector<Record> records;
    HKEY settings = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + kSettingsKey).c_str(), 0,
                     KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, &settings) == ERROR_SUCCESS) {
        for (DWORD k = 0;; ++k) {
            char keyName[261];
            DWORD keySize = sizeof keyName;
            if (RegEnumKeyEx(settings, k, keyName, &keySize, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            const CString printerKey = CString(kSettingsKey) + "\\" + keyName;
            for (const auto& [name, control] : CPrintQueue::RecordedJobs(printerKey))
                if (control.compare(0, old.size() + 1, old + "/") == 0)
                    records.push_back({printerKey, name, control});
        }
        RegCloseKey(settings);
    }
    int moved = 0;
    for (const Record& record : records) {
        CString jobName, remoteHost;
        CPrintQueue::ParseRecordName(record.name, &jobName, &remoteHost);
        // A record whose control file is gone is dropped and reported as lost. It is not counted.
        if (GetFileAttributes(record.control.c_str()) == INVALID_FILE_ATTRIBUTES) {
            DeleteValue(record.name.c_str(), record.printerKey);
            ReportMove("Job " + jobName + " from " + remoteHost +
                       " was lost: its files went with the folder " + old);
            continue;
        }
        // The job keeps its number unless the new folder has a job of that number.
        DWORD number =
            static_cast<DWORD>(std::strtoul(record.control.substr(old.size() + 3).c_str(), nullptr, 10));
        CString control = MakeControlFileName(number);
        for (int attempt = 0;
             !control.empty() && GetFileAttributes(control.c_str()) != INVALID_FILE_ATTRIBUTES &&
             attempt < 10000;
             ++attempt)
            control = MakeControlFileName(number = NextJobNumber());
        // When no name can be made or the move fails, the job stays in the old folder and keeps
        // its record.
        if (control.empty() || !MoveFileTo(record.control, control)) {
            ReportMove("Job " + jobName + " from " + remoteHost + " stays in " + old +
                       ": it could not be moved to " + to);
            continue;
        }
        // The whole map file is read. A missing map gives empty text, and the new map then names
        // no files.
        std::string map;
        {
            std::ifstream in(CControlFile::MapFileName(record.control), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            map = text.str();
        }
        CString newMap;
        // For each map line, the last '=' whose right side is a data file of this job in the old
        // folder is found, scanning leftward past any '=' inside the part before it. Lines not
        // starting with '[', or with no such separator, are dropped. The counter comes from the
        // last three characters: "DF000042.007" keeps 7 under the new number. A data file that
        // cannot be moved loses its line.
        for (const CString& line : CControlFile::SplitLines(map)) {
            size_t separator = line.rfind('=');
            while (separator != CString::npos && separator > 0 &&
                   !CControlFile::IsSpoolDataFile(line.substr(separator + 1), old, record.control))
                separator = line.rfind('=', separator - 1);
            if (line.empty() || line[0] != '[' || separator == CString::npos || separator < 1)
                continue;
            const CString local = line.substr(separator + 1);
            const UINT counter =
                static_cast<UINT>(std::strtoul(local.substr(local.size() - 3).c_str(), nullptr, 10));
            const CString data = MakeDataFileName(number, counter);
            if (MoveFileTo(local, data))
                newMap += line.substr(0, separator + 1) + data + "\n";
        }
        // The new map is written under the new control name before the old map is deleted.
        CControlFile::WriteSpoolFile(CControlFile::MapFileName(control), newMap);
        DeleteFile(CControlFile::MapFileName(record.control).c_str());
        // What the printer already has goes along (its lines name print lines, not files).
        const CString log = CHandOverLog::FileName(record.control);
        if (GetFileAttributes(log.c_str()) != INVALID_FILE_ATTRIBUTES)
            MoveFileTo(log, CHandOverLog::FileName(control));
        // The old registry value is removed and a new one is written, keyed by job, host and new
        // control path, under the same printer.
        DeleteValue(record.name.c_str(), record.printerKey);
        WriteString(CPrintQueue::RecordName(jobName, remoteHost, control).c_str(), control,
                    record.printerKey);
        ReportMove("Job " + jobName + " from " + remoteHost + " moved from " + old + " to the spool folder " +
                   to);
        ++moved;
    }
    return moved;
}

// Deletes the spool-named files that no recorded job owns. *others counts everything left: files
// that are not spool files, kept files and files whose deletion failed.
int CLpd95Doc::CleanSpoolFolder(const CString& folder, int* others) {
    std::vector<CString> keep = RecordedJobFiles(folder);
    int deleted = 0;
    int left = 0;
    ForEachFile(folder, [&](const CString& path, bool spoolFile) {
        if (spoolFile && std::find(keep.begin(), keep.end(), path) == keep.end() && DeleteFile(path.c_str()))
            ++deleted;
        else
            ++left;
    });
    if (others)
        *others = left;
    return deleted;
}

// Counts the same files that StraySpoolFiles lists.
int CLpd95Doc::CountSpoolFiles(const CString& folder) {
    return static_cast<int>(StraySpoolFiles(folder).size());
}

std::vector<CString> CLpd95Doc::StraySpoolFiles(const CString& folder) {
    std::vector<CString> keep = RecordedJobFiles(folder);
    std::vector<CString> strays;
    ForEachFile(folder, [&](const CString& path, bool spoolFile) {
        if (spoolFile && std::find(keep.begin(), keep.end(), path) == keep.end())
            strays.push_back(path);
    });
    return strays;
}

// Only the files given are touched, and each is checked again against the jobs recorded now.
int CLpd95Doc::DeleteStraySpoolFiles(const CString& folder, const std::vector<CString>& files) {
    // Asked about while the server ran: a file that a job recorded since then holds stays.
    std::vector<CString> keep = RecordedJobFiles(folder);
    int deleted = 0;
    for (const CString& file : files)
        if (std::find(keep.begin(), keep.end(), file) == keep.end() && DeleteFile(file.c_str()))
            ++deleted;
    return deleted;
}

// Empty when no default font is set.
std::optional<LOGFONTA> CLpd95Doc::GetDefaultPrinterFont() const {
    std::lock_guard guard(m_lock);
    return m_font;
}

// Null clears the font and removes its setting. Otherwise the font is stored and saved while the
// lock is held.
void CLpd95Doc::SetDefaultPrinterFont(const LOGFONTA* font) {
    std::lock_guard guard(m_lock);
    if (font) {
        m_font = *font;
        SetRegValue(HKEY_CURRENT_USER, kSettingsKey, "DefaultPrinterFont", REG_BINARY, font, sizeof *font, 1);
    } else {
        m_font.reset();
        DeleteValue("DefaultPrinterFont");
    }
}

namespace {

// The stored text holds one printer name per line. Empty lines are skipped, so "a\n\nb" gives "a"
// and "b".
std::vector<CString> KnownPrintSystemPrinters() {
    std::vector<CString> names;
    const CString text = ReadString(kKnownPrinters, "");
    for (size_t start = 0; start < text.size();) {
        // When no '\n' is left, find gives npos and min turns it into the text's end.
        const size_t end = std::min(text.find('\n', start), text.size());
        if (end > start)
            names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

} // namespace

// The last printer list is applied even if the wait ran out before a new look arrived.
int CLpd95Doc::LoadQueues(bool keep, DWORD waitMs) {
    LookAtPrinters(waitMs);
    return ApplyPrinters(m_watch->LastPrinters(), keep);
}

// WantPrinters returns the look number at the time of asking, and WaitForPrinters waits for a
// later look. With waitMs 0 the look is only asked for, and the result is false.
bool CLpd95Doc::LookAtPrinters(DWORD waitMs) {
    const unsigned long long begun = m_watch->WantPrinters();
    return waitMs > 0 && m_watch->WaitForPrinters(begun, waitMs);
}

// Look 0 means no look has come yet, so only the file printers are listed. A printer with an empty
// output path is one of the print system's printers. When the print system answered, those names
// are saved, but only if they differ from the stored list. Otherwise the remembered names are
// added as print-system printers.
int CLpd95Doc::ApplyPrinters(const CPrintSystemWatch::Printers& look, bool keep) {
    std::vector<qrt::printing::PrinterEntry> printers =
        look.look == 0 ? qrt::printing::ListFilePrinters() : look.printers;
    if (!look.answered) {
        // CUPS has not answered yet, or does not: its printers as it last listed them, so that hosts can
        // send their jobs, which wait until it answers.
        for (const CString& name : KnownPrintSystemPrinters()) {
            if (std::any_of(printers.begin(), printers.end(), [&](const auto& p) { return p.name == name; }))
                continue;
            qrt::printing::PrinterEntry entry;
            entry.name = name;
            printers.push_back(entry);
        }
    } else {
        CString names;
        for (const auto& printer : printers)
            if (printer.outputPath.empty())
                names += printer.name + "\n";
        if (ReadString(kKnownPrinters, "") != names)
            WriteString(kKnownPrinters, names);
    }
    // back is true only on the step from not answered, or not yet heard, to answered. That step
    // makes print-system queues retry their held jobs below.
    const bool unreachable = !look.answered;
    const bool back = (m_printSystemUnreachable || m_printSystemUnheard) && !unreachable;
    m_printSystemUnreachable = unreachable;
    m_printSystemUnheard = look.look == 0;
    std::lock_guard guard(m_lock);
    // m_printersLook never moves backwards. Look 0 leaves it unchanged.
    if (look.look != 0)
        m_printersLook = std::max(m_printersLook, look.look);
    CPrintQueueArray queues;
    std::vector<std::shared_ptr<CPrintQueue>> added;
    std::vector<CString> namesInUse;
    // With keep false the queue list is built afresh from the printers alone. With keep true the
    // current queues are kept or cancelled first.
    if (keep) {
        for (auto& queue : m_queues) {
            const auto listed = std::find_if(printers.begin(), printers.end(),
                                             [&](const auto& p) { return p.name == queue->Printer(); });
            // A queue with jobs the printer could not take yet stays (CUPS may be down for a while):
            // its jobs stay listed and removable, and print when the printer is back. So do CUPS's queues
            // while CUPS cannot be asked: hosts are told why nothing prints, and their jobs are kept.
            if (listed != printers.end() || queue->HasPendingJobs() ||
                (unreachable && queue->UsesPrintSystem())) {
                if (listed != printers.end() && listed->outputPath.empty())
                    queue->SetNetworkPrinter(listed->network);
                queues.push_back(queue);
                namesInUse.push_back(queue->QueueName());
            } else {
                // Its workers still hold it and end on their own.
                queue->CancelAll();
            }
        }
    }
    // Each listed printer without a queue gets a new one, named to avoid the names already in use.
    // Expired entries are pruned from m_madeQueues before the new queue is recorded there for the
    // destructor.
    for (const auto& printer : printers) {
        bool known = std::any_of(queues.begin(), queues.end(),
                                 [&](const auto& q) { return q->Printer() == printer.name; });
        if (known)
            continue;
        auto queue =
            std::make_shared<CPrintQueue>(*this, printer.name, printer.outputPath.empty(), printer.network);
        queue->LoadSettings(namesInUse);
        namesInUse.push_back(queue->QueueName());
        queues.push_back(queue);
        added.push_back(queue);
        std::erase_if(m_madeQueues, [](const auto& made) { return made.expired(); });
        m_madeQueues.push_back(queue);
    }
    m_queues = std::move(queues);
    for (auto& queue : m_queues)
        queue->SaveSettings();
    // A printer that comes back (CUPS restarted, a printer added again) gets its recorded jobs; at
    // start the document resubmits once the spool folder is known.
    if (keep)
        for (auto& queue : added)
            queue->Resubmit();
    // CUPS answers again: what its queues kept waits no longer.
    if (back)
        for (auto& queue : m_queues)
            if (queue->UsesPrintSystem())
                queue->RetryHeld();
    // The count includes remembered names added while the print system did not answer.
    return static_cast<int>(printers.size());
}

// Compares the sorted printer names of the last look with the sorted printers of the current
// queues. Before any look it reports no change.
bool CLpd95Doc::PrintersChanged() const {
    const CPrintSystemWatch::Printers look = m_watch->LastPrinters();
    if (look.look == 0)
        return false;
    std::vector<CString> printers;
    for (const auto& printer : look.printers)
        printers.push_back(printer.name);
    std::vector<CString> queued;
    for (const auto& queue : GetQueues())
        queued.push_back(queue.printer);
    std::sort(printers.begin(), printers.end());
    std::sort(queued.begin(), queued.end());
    return printers != queued;
}

// Only a look newer than the last one taken counts. An answered look that changes nothing just
// advances the mark. The result is true when the queues' printers changed or the print system's
// reachability changed.
bool CLpd95Doc::TakePrinters() {
    const CPrintSystemWatch::Printers look = m_watch->LastPrinters();
    {
        std::lock_guard guard(m_lock);
        if (look.look <= m_printersLook)
            return false;
    }
    // While CUPS does not answer, every look is taken: the one it answers brings its printers back.
    const bool wasUnreachable = m_printSystemUnheard || m_printSystemUnreachable;
    if (!wasUnreachable && look.answered && !PrintersChanged()) {
        std::lock_guard guard(m_lock);
        m_printersLook = look.look;
        return false;
    }
    const auto printers = [this] {
        std::vector<CString> names;
        for (const auto& queue : GetQueues())
            names.push_back(queue.printer);
        return names;
    };
    const std::vector<CString> before = printers();
    ApplyPrinters(look, true);
    return printers() != before || wasUnreachable != m_printSystemUnreachable;
}

void CLpd95Doc::ReloadQueuesIfPrintersChanged(DWORD waitMs) {
    LookAtPrinters(waitMs);
    TakePrinters();
}

// A copy made under the lock. The fourth field is true for queues that do not use the print
// system.
std::vector<CLpd95Doc::QueueSettings> CLpd95Doc::GetQueues() const {
    std::lock_guard guard(m_lock);
    std::vector<QueueSettings> result;
    for (const auto& queue : m_queues)
        result.push_back({queue->Printer(), queue->QueueName(), queue->Preformatted(),
                          !queue->UsesPrintSystem(), queue->IsNetworkPrinter()});
    return result;
}

// Settings for a printer without a queue are ignored.
void CLpd95Doc::SetQueue(const QueueSettings& settings) {
    std::lock_guard guard(m_lock);
    if (CPrintQueue* queue = FindQueueByPrinter(settings.printer)) {
        queue->SetQueueName(settings.queueName);
        queue->SetPreformatted(settings.preformatted);
        queue->SaveSettings();
    }
}

CPrintQueue* CLpd95Doc::FindQueueByPrinter(const CString& printer) const {
    return m_queues.FindQueueByPrinter(printer);
}

CPrintQueue* CLpd95Doc::FindQueueByQueueName(const CString& queueName) const {
    return m_queues.FindQueueByQueueName(queueName);
}

bool CLpd95Doc::FindPrinterByQueueName(const CString& queueName, CString* printer) const {
    // A queue without a name is offered to no host (a request without a queue name reaches nothing).
    if (queueName.empty())
        return false;
    std::lock_guard guard(m_lock);
    CPrintQueue* queue = FindQueueByQueueName(queueName);
    if (queue)
        *printer = queue->Printer();
    return queue != nullptr;
}

// A job arriving for a printer with no queue is still recorded under that printer's name. The
// recorded job is resubmitted when a queue for that printer is added.
bool CLpd95Doc::StartJob(const CString& printer, const CString& controlFile, const CString& jobName,
                         const CString& remoteHost) {
    std::lock_guard guard(m_lock);
    if (CPrintQueue* queue = FindQueueByPrinter(printer))
        return queue->StartJob(controlFile, jobName, remoteHost);
    // The printer went away while the job came in (CUPS stopped): the job was acknowledged, so it is
    // kept for when the printer's queue comes back.
    if (printer.empty())
        return false;
    TraceLog(2, "Job %s from %s kept : no queue for %s now\r\n", jobName.c_str(), remoteHost.c_str(),
             printer.c_str());
    CPrintQueue::RecordJob(printer, controlFile, jobName, remoteHost);
    return true;
}

// The job is marked as being received only if recording it succeeded.
bool CLpd95Doc::RecordReceivedJob(const CString& printer, const CString& controlFile, const CString& jobName,
                                  const CString& remoteHost) {
    std::lock_guard guard(m_lock);
    if (!CPrintQueue::RecordJob(printer, controlFile, jobName, remoteHost))
        return false;
    m_receiving.insert(controlFile);
    return true;
}

// Removes both the job's record and its receiving mark. ReleaseReceivedJob removes only the mark.
void CLpd95Doc::ForgetReceivedJob(const CString& printer, const CString& controlFile, const CString& jobName,
                                  const CString& remoteHost) {
    std::lock_guard guard(m_lock);
    CPrintQueue::ForgetJob(printer, controlFile, jobName, remoteHost);
    m_receiving.erase(controlFile);
}

void CLpd95Doc::ReleaseReceivedJob(const CString& controlFile) {
    std::lock_guard guard(m_lock);
    m_receiving.erase(controlFile);
}

// Returns the total of every queue's RetryHeld count.
int CLpd95Doc::RetryFailedJobs() {
    std::lock_guard guard(m_lock);
    int count = 0;
    for (auto& queue : m_queues)
        count += queue->RetryHeld();
    return count;
}

// Asks the watch for a new look at each print-system queue's printer.
void CLpd95Doc::CancelWithdrawnRequests() {
    std::lock_guard guard(m_lock);
    for (auto& queue : m_queues)
        if (queue->UsesPrintSystem())
            m_watch->Want(queue->Printer());
}

// The ticket is the look number at the time of asking. ListingReady turns true once a later look
// of that printer is done. File printers return false, so their listing is read at once.
bool CLpd95Doc::StartListing(const CString& printer, unsigned long long* ticket) {
    std::lock_guard guard(m_lock);
    CPrintQueue* queue = FindQueueByPrinter(printer);
    if (!queue || !queue->UsesPrintSystem())
        return false;
    *ticket = m_watch->Want(printer);
    return true;
}

bool CLpd95Doc::ListingReady(const CString& printer, unsigned long long ticket) const {
    return m_watch->LastLook(printer) > ticket;
}

// trouble is set empty when the printer has no queue.
std::vector<CPrintQueue::Entry> CLpd95Doc::CurrentListing(const CString& printer, CString* trouble) {
    std::lock_guard guard(m_lock);
    CPrintQueue* queue = FindQueueByPrinter(printer);
    std::vector<CPrintQueue::Entry> entries;
    if (queue)
        entries = queue->Listing();
    if (trouble)
        *trouble = queue ? queue->Trouble() : CString();
    return entries;
}

// Not yet heard is checked first: no look has arrived, which is distinct from a look the print
// system did not answer.
CString CLpd95Doc::MissingQueueReason() const {
    if (m_printSystemUnheard)
        return "the print system has not answered yet, and its printers are not known until it answers";
    return m_printSystemUnreachable
               ? CString("the print system cannot be reached, and its printers are not known "
                         "until it answers")
               : CString();
}

// The wait lasts up to kListingWaitMs. The listing is then read from whatever state the queue is
// in.
std::vector<CPrintQueue::Entry> CLpd95Doc::Listing(const CString& printer) {
    unsigned long long ticket = 0;
    if (StartListing(printer, &ticket))
        m_watch->WaitForLook(printer, ticket, kListingWaitMs);
    return CurrentListing(printer);
}

// Returns 0 when the printer has no queue.
int CLpd95Doc::RemoveJobs(const CString& printer, const CString& operand, const CString& remoteHost,
                          const CString& agent) {
    std::lock_guard guard(m_lock);
    CPrintQueue* queue = FindQueueByPrinter(printer);
    return queue ? queue->RemoveJob(operand, remoteHost, agent) : 0;
}

int CLpd95Doc::RemoveActiveJob(const CString& printer, const CString& remoteHost, const CString& agent) {
    std::lock_guard guard(m_lock);
    CPrintQueue* queue = FindQueueByPrinter(printer);
    return queue ? queue->RemoveActiveJob(remoteHost, agent) : 0;
}

void CLpd95Doc::AddReceiver() {
    std::lock_guard guard(m_lock);
    ++m_receivers;
}

void CLpd95Doc::RemoveReceiver() {
    std::lock_guard guard(m_lock);
    --m_receivers;
}

bool CLpd95Doc::HasReceivers() const {
    std::lock_guard guard(m_lock);
    return m_receivers > 0;
}

bool CLpd95Doc::IsPrinting() const {
    std::lock_guard guard(m_lock);
    return m_printing > 0;
}

bool CLpd95Doc::HasHeldJobs() const {
    std::lock_guard guard(m_lock);
    return std::any_of(m_queues.begin(), m_queues.end(),
                       [](const auto& queue) { return queue->HasHeldJobs(); });
}

// Each queue's CancelAll runs under the document lock.
void CLpd95Doc::CancelAllWorkers() {
    std::lock_guard guard(m_lock);
    for (auto& queue : m_queues)
        queue->CancelAll();
}

// True when no job is printing and no worker thread is left before the timeout. The predicate is
// checked again after each wake-up.
bool CLpd95Doc::WaitUntilIdle(DWORD timeoutMs) {
    std::unique_lock guard(m_lock);
    return m_idle.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                           [this] { return m_printing == 0 && m_threads == 0; });
}

// Wakes every waiter on m_idle, which then checks m_printing and m_threads again.
void CLpd95Doc::JobEnded() {
    --m_printing;
    m_idle.notify_all();
}

// For callers that already hold m_lock. ThreadEnded takes the lock itself.
void CLpd95Doc::ThreadEndedLocked() {
    --m_threads;
    m_idle.notify_all();
}

void CLpd95Doc::ThreadEnded() {
    std::lock_guard guard(m_lock);
    ThreadEndedLocked();
}

} // namespace qrt::lpd
