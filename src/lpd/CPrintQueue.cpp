// A print queue; see CPrintQueue.h.
#include "lpd/CPrintQueue.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "lpd/CLpd95Doc.h"
#include "lpd/CPrintSystemWatch.h"
#include "lpd/JobReasons.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "platform/EventLog.h"
#include "platform/FileSystem.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Registry.h"
#include "platform/Sockets.h"
#include "platform/ui/Printing.h"
#include "utils/LibraryStartup.h"

namespace qrt::lpd {
namespace {

bool EqualNoCase(const CString& a, const CString& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

CPrintQueue::CPrintQueue(CLpd95Doc& document, const CString& printer, bool printSystem, bool network)
    : m_document(document), m_printer(printer), m_queueName(DefaultQueueName(printer)),
      m_printSystem(printSystem), m_network(network) {}

CString CPrintQueue::PrinterKey(const CString& printer) {
    CString key = printer;
    std::replace(key.begin(), key.end(), '\\', '/');
    return CString(kSettingsKey) + "\\" + key;
}

CString CPrintQueue::DefaultQueueName(const CString& printer) {
    CString name;
    size_t blank = printer.find(' ');
    if (blank != CString::npos)
        name = printer.substr(0, blank);
    else if (!printer.empty() && printer[0] == '\\')
        name = printer.substr(printer.rfind('\\') + 1);
    else
        name = printer;
    return name.empty() ? CString("QUEUE") : name;
}

void CPrintQueue::LoadSettings(const std::vector<CString>& namesInUse) {
    CString name = ReadString("MappedName", "", PrinterKey(m_printer));
    if (name.empty())
        name = DefaultQueueName(m_printer);
    CString candidate = name;
    for (int counter = 2; std::find(namesInUse.begin(), namesInUse.end(), candidate) != namesInUse.end();
         ++counter)
        candidate = name + std::to_string(counter);
    m_queueName = candidate;
    m_preformatted = ReadDword("PreformattedJobs", 0, PrinterKey(m_printer)) != 0;
}

void CPrintQueue::SaveSettings() const {
    WriteString("MappedName", m_queueName, PrinterKey(m_printer));
    WriteDword("PreformattedJobs", m_preformatted ? 1 : 0, PrinterKey(m_printer));
}

CString CPrintQueue::RecordName(const CString& jobName, const CString& remoteHost,
                                const CString& controlFile) {
    // The control file's number ("CF" and six digits) is the job's own: no other job has it while it waits.
    const CString base = controlFile.substr(controlFile.find_last_of('/') + 1);
    return "Job " + jobName + " " + remoteHost + " " + (base.size() > 2 ? base.substr(2) : base);
}

bool CPrintQueue::ParseRecordName(const CString& recordName, CString* jobName, CString* remoteHost) {
    if (recordName.size() < 4 || !EqualNoCase(recordName.substr(0, 4), "Job "))
        return false;
    const size_t second = recordName.find(' ', 4);
    if (second == CString::npos)
        return false;
    const size_t third = recordName.find(' ', second + 1);
    *jobName = recordName.substr(4, second - 4);
    *remoteHost = recordName.substr(second + 1, third == CString::npos ? CString::npos : third - second - 1);
    return true;
}

void CPrintQueue::EndJobFiles(const CString& controlFile) {
    CHandOverLog log;
    log.Open(controlFile);
    const std::vector<CString> unsettled = log.Unsettled();
    for (const CString& uuid : unsettled)
        Withdraw(m_printer, uuid);
    // A witness the job's documents left at CUPS goes with them.
    if ((!unsettled.empty() || HasWitnesses(m_printer)) && m_printSystem)
        m_document.Watch().Want(m_printer);
    CString spool = m_document.GetSpoolDirectoryLocked();
    for (const CString& path : CControlFile::MappedFiles(controlFile, spool))
        DeleteFile(path.c_str());
    DeleteFile(CControlFile::MapFileName(controlFile).c_str());
    DeleteFile(CHandOverLog::FileName(controlFile).c_str());
    DeleteFile(controlFile.c_str());
}

bool CPrintQueue::StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost) {
    WriteString(RecordName(jobName, remoteHost, controlFile).c_str(), controlFile, PrinterKey(m_printer));
    m_shuttingDown = false;
    auto worker = std::make_shared<CPrintThread>(shared_from_this(), m_printer, m_preformatted,
                                                 m_document.GetSpoolDirectoryLocked());
    m_document.JobStarted();
    m_document.ThreadStarted();
    m_workers.push_back(worker);
    auto font = m_document.GetDefaultPrinterFontLocked();
    if (worker->StartJob(controlFile, jobName, remoteHost, font ? &*font : nullptr))
        return true;
    // Nothing of the job is left to print (its control file is gone, or every file it names is
    // printed): it must not stay "printing" nor come back at the next start.
    TraceLog(2, "Job %s from %s has nothing (left) to print : ended\r\n", jobName.c_str(),
             remoteHost.c_str());
    m_workers.pop_back();
    m_document.JobEnded();
    m_document.ThreadEndedLocked();
    DeleteValue(RecordName(jobName, remoteHost, controlFile).c_str(), PrinterKey(m_printer));
    EndJobFiles(controlFile);
    return false;
}

bool CPrintQueue::RecordJob(const CString& printer, const CString& controlFile, const CString& jobName,
                            const CString& remoteHost) {
    const CString name = RecordName(jobName, remoteHost, controlFile);
    WriteString(name.c_str(), controlFile, PrinterKey(printer));
    return ReadString(name.c_str(), "", PrinterKey(printer)) == controlFile;
}

void CPrintQueue::ForgetJob(const CString& printer, const CString& controlFile, const CString& jobName,
                            const CString& remoteHost) {
    DeleteValue(RecordName(jobName, remoteHost, controlFile).c_str(), PrinterKey(printer));
}

std::vector<std::pair<CString, CString>> CPrintQueue::RecordedJobs(const CString& printerKey) {
    std::vector<std::pair<CString, CString>> jobs;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + printerKey).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return jobs;
    for (DWORD index = 0;; ++index) {
        char name[261];
        BYTE data[4096]; // a control file's full path
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        LONG result = RegEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        CString valueName(name, nameSize);
        if (valueName.size() < 4 || !EqualNoCase(valueName.substr(0, 4), "Job "))
            continue;
        data[dataSize] = 0;
        jobs.emplace_back(valueName, CString(reinterpret_cast<char*>(data)));
    }
    RegCloseKey(key);
    return jobs;
}

void CPrintQueue::Resubmit() {
    for (const auto& [valueName, controlFile] : RecordedJobs(PrinterKey(m_printer))) {
        CString jobName, remoteHost;
        if (!ParseRecordName(valueName, &jobName, &remoteHost))
            continue;
        // A record names a control file of this server only: anything else is dropped unread.
        CString spool = m_document.GetSpoolDirectoryLocked();
        CString base = controlFile.substr(std::min(controlFile.size(), spool.size() + 1));
        bool ours = controlFile.size() == spool.size() + 9 &&
                    controlFile.compare(0, spool.size(), spool) == 0 && controlFile[spool.size()] == '/' &&
                    base.size() == 8 && base[0] == 'C' && base[1] == 'F' &&
                    std::all_of(base.begin() + 2, base.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!ours) {
            DeleteValue(valueName.c_str(), PrinterKey(m_printer));
            continue;
        }
        // Still being received: its receiver hands it over.
        if (m_document.IsBeingReceivedLocked(controlFile))
            continue;
        // A record of an earlier form goes; starting the job writes it anew.
        if (valueName != RecordName(jobName, remoteHost, controlFile))
            DeleteValue(valueName.c_str(), PrinterKey(m_printer));
        StartJob(controlFile, jobName, remoteHost);
    }
}

namespace {

// The string values of a key (relative to the registry root), in the order they were written.
std::vector<std::pair<CString, CString>> StringValues(const CString& subKey) {
    std::vector<std::pair<CString, CString>> values;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + subKey).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[261];
        BYTE data[1024];
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        const LONG result = RegEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        if (result != ERROR_SUCCESS || type != REG_SZ)
            continue;
        values.emplace_back(CString(name, nameSize), CString(reinterpret_cast<char*>(data), dataSize));
    }
    RegCloseKey(key);
    return values;
}

// A released document CUPS has not said ended is watched; one it lost meanwhile waits for the operator.
const CString kPrintingWord = "printing ";
constexpr std::pair<JobTrouble, const char*> kLostWords[] = {{JobTrouble::kLostPrinting, "lost"},
                                                             {JobTrouble::kLostPrintingUntold, "lost-untold"},
                                                             {JobTrouble::kCancelledPrinting, "cancelled"},
                                                             {JobTrouble::kAbortedPrinting, "aborted"}};
// Guards the change and removal of those records, which the watch and a removal both make.
std::mutex g_printingLock;

CString PrintingKey(const CString& printerKey) {
    return printerKey + "\\Printing";
}

// The printer's released documents CUPS has not said ended: job-uuid and witness.
std::vector<std::pair<CString, DWORD>> PrintingDocuments(const CString& printerKey) {
    std::vector<std::pair<CString, DWORD>> printing;
    for (const auto& [uuid, value] : StringValues(PrintingKey(printerKey)))
        if (CString(value.c_str()).compare(0, kPrintingWord.size(), kPrintingWord) == 0)
            printing.emplace_back(
                uuid, static_cast<DWORD>(std::strtoul(value.c_str() + kPrintingWord.size(), nullptr, 10)));
    return printing;
}

// The printer's released documents CUPS lost before it said they ended: job-uuid and why they are held.
std::vector<std::pair<CString, JobTrouble>> LostDocuments(const CString& printerKey) {
    std::vector<std::pair<CString, JobTrouble>> lost;
    for (const auto& [uuid, value] : StringValues(PrintingKey(printerKey)))
        for (const auto& [trouble, word] : kLostWords)
            if (CString(value.c_str()) == word) // as stored: with the string's end
                lost.emplace_back(uuid, trouble);
    return lost;
}

// A withdrawn request that CUPS has not listed for this long is forgotten (should it come even later, it
// stays held at CUPS and never prints).
constexpr long long kWithdrawnKeepSeconds = 7 * 24 * 3600;
const CString kWithdrawnPrefix = "Withdrawn ";
// Ends the value of a withdrawn request that CUPS said it cancelled.
const CString kCancelledMark = " cancelled";
const CString kWitnessPrefix = "Witness ";

// The values of a printer's key whose names begin with the prefix: the rest of each name (a uuid) and the
// time it holds.
std::vector<std::pair<CString, long long>> TimedValues(const CString& printerKey, const CString& prefix) {
    std::vector<std::pair<CString, long long>> requests;
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + printerKey).c_str(), 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return requests;
    for (DWORD index = 0;; ++index) {
        char name[261];
        BYTE data[32];
        DWORD nameSize = sizeof name;
        DWORD dataSize = sizeof data - 1;
        DWORD type = 0;
        LONG result = RegEnumValue(key, index, name, &nameSize, nullptr, &type, data, &dataSize);
        if (result == ERROR_NO_MORE_ITEMS)
            break;
        const CString valueName(name, result == ERROR_SUCCESS ? nameSize : 0);
        if (valueName.compare(0, prefix.size(), prefix) != 0)
            continue;
        data[type == REG_SZ ? dataSize : 0] = 0;
        requests.emplace_back(valueName.substr(prefix.size()),
                              std::strtoll(reinterpret_cast<char*>(data), nullptr, 10));
    }
    RegCloseKey(key);
    return requests;
}

} // namespace

void CPrintQueue::Withdraw(const CString& printer, const CString& uuid) {
    if (!IsWithdrawn(printer, uuid))
        WriteString((kWithdrawnPrefix + uuid).c_str(), std::to_string(std::time(nullptr)),
                    PrinterKey(printer));
}

bool CPrintQueue::IsWithdrawn(const CString& printer, const CString& uuid) {
    return !ReadString((kWithdrawnPrefix + uuid).c_str(), "", PrinterKey(printer)).empty();
}

void CPrintQueue::CancelWithdrawn(const CString& printer, const std::atomic<bool>& stop) {
    const auto withdrawn = TimedValues(PrinterKey(printer), kWithdrawnPrefix);
    if (withdrawn.empty())
        return;
    std::vector<PrintSystemJob> jobs;
    if (!PrintSystemJobsOf(printer, jobs))
        return; // asked again at the next look
    const long long now = std::time(nullptr);
    for (const auto& [uuid, since] : withdrawn) {
        if (stop)
            return;
        const CString name = kWithdrawnPrefix + uuid;
        const CString value = ReadString(name.c_str(), "", PrinterKey(printer));
        const bool cancelled =
            value.size() >= kCancelledMark.size() &&
            value.compare(value.size() - kCancelledMark.size(), CString::npos, kCancelledMark) == 0;
        const auto job =
            std::find_if(jobs.begin(), jobs.end(), [&](const PrintSystemJob& j) { return j.uuid == uuid; });
        bool done = false;
        if (job == jobs.end()) {
            // Cancelled and gone (its files with it), it cannot come back; one that never came still may.
            done = cancelled || now - since > kWithdrawnKeepSeconds;
        } else if (!job->active) {
            // A CUPS killed before it saved the job's end brings the job back as it was before: it is
            // cancelled again then, so the record stays while CUPS keeps the job in its history.
            done = now - since > kWithdrawnKeepSeconds;
        } else if (CancelPrintSystemJob(printer, job->id, uuid) == PrintSystemAnswer::kDone) {
            // By its number only while that still names the request: CUPS gives the numbers of jobs it lost
            // to new jobs, which are left alone.
            TraceLog(2,
                     cancelled ? "Job %lu on %s cancelled again : the print system lost the cancel (%s)\r\n"
                               : "Job %lu on %s cancelled : a request the server had given up on (%s)\r\n",
                     static_cast<unsigned long>(job->id), printer.c_str(), uuid.c_str());
            if (!cancelled)
                WriteString(name.c_str(), std::to_string(since) + kCancelledMark, PrinterKey(printer));
        }
        if (done)
            DeleteValue(name.c_str(), PrinterKey(printer));
    }
}

namespace {

// Guards g_witnessing, and the writing and deleting of witness records, so that a release that begins
// keeps its record.
std::mutex g_witnessLock;
// The job-uuids whose release this process is asking for now: their witnesses may not be noted yet.
std::multiset<CString> g_witnessing;

// The job-uuids whose witness a recorded job of the printer needs still: a release asked for without an
// answer, which the job's next try decides by the witness (once it decided that the document waits for the
// operator, its log says so, and the witness has said what it can).
void AddWitnessesNeeded(const CString& printerKey, std::set<CString>& needed) {
    for (const auto& [name, controlFile] : CPrintQueue::RecordedJobs(printerKey)) {
        CHandOverLog log;
        log.Open(controlFile);
        for (const auto& [line, entry] : log.Entries())
            if (entry.releasing && entry.witness != 0 && entry.operatorHold.empty())
                needed.insert(entry.uuid);
    }
    // And a document CUPS let print, until it says the job ended: should CUPS lose it, the witness tells
    // whether it restarted since.
    for (const auto& [uuid, witness] : PrintingDocuments(printerKey))
        if (witness != 0)
            needed.insert(uuid);
}

std::set<CString> WitnessesNeeded(const CString& printer) {
    std::set<CString> needed;
    AddWitnessesNeeded(CPrintQueue::PrinterKey(printer), needed);
    return needed;
}

// The job-uuids whose witness any recorded job (of any printer, one without a queue now too) or any release
// under way needs.
std::set<CString> AnyWitnessesNeeded() {
    std::set<CString> needed;
    {
        std::lock_guard guard(g_witnessLock);
        needed.insert(g_witnessing.begin(), g_witnessing.end());
    }
    HKEY settings = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, (GetRegistryRoot() + kSettingsKey).c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                     &settings) != ERROR_SUCCESS)
        return needed;
    std::vector<CString> printerKeys;
    for (DWORD k = 0;; ++k) {
        char keyName[261];
        DWORD keySize = sizeof keyName;
        if (RegEnumKeyEx(settings, k, keyName, &keySize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        printerKeys.push_back(CString(kSettingsKey) + "\\" + CString(keyName, keySize));
    }
    RegCloseKey(settings);
    for (const CString& printerKey : printerKeys)
        AddWitnessesNeeded(printerKey, needed);
    return needed;
}

} // namespace

void CPrintQueue::BeginWitness(const CString& printer, const CString& uuid) {
    std::lock_guard guard(g_witnessLock);
    g_witnessing.insert(uuid);
    WriteString((kWitnessPrefix + uuid).c_str(), std::to_string(std::time(nullptr)), PrinterKey(printer));
}

void CPrintQueue::EndWitness(const CString& uuid) {
    std::lock_guard guard(g_witnessLock);
    const auto it = g_witnessing.find(uuid);
    if (it != g_witnessing.end())
        g_witnessing.erase(it);
}

bool CPrintQueue::HasWitnesses(const CString& printer) {
    return !TimedValues(PrinterKey(printer), kWitnessPrefix).empty();
}

void CPrintQueue::DropLeftWitnesses(const CString& printer, const std::atomic<bool>& stop) {
    const CString key = PrinterKey(printer);
    const auto records = TimedValues(key, kWitnessPrefix);
    if (records.empty())
        return;
    // Of the uuids, those that no release under way and no kept job needs.
    const auto unneeded = [&](std::set<CString> uuids) {
        {
            std::lock_guard guard(g_witnessLock);
            for (const CString& uuid : g_witnessing)
                uuids.erase(uuid);
        }
        for (const CString& uuid : WitnessesNeeded(printer))
            uuids.erase(uuid);
        return uuids;
    };
    // CUPS dropped by itself the witnesses recorded longer ago than their lease.
    std::set<CString> recorded;
    {
        const long long now = std::time(nullptr);
        std::lock_guard guard(g_witnessLock);
        for (const auto& [uuid, since] : records)
            if (now - since <= kPrintSystemWitnessLeaseSeconds)
                recorded.insert(uuid);
            else if (!g_witnessing.count(uuid))
                DeleteValue((kWitnessPrefix + uuid).c_str(), key);
    }
    std::set<CString> candidates = unneeded(recorded);
    if (candidates.empty() || stop)
        return;
    std::vector<PrintSystemWitness> witnesses;
    if (!PrintSystemWitnesses(witnesses))
        return; // asked again at the next look
    // Looked at again once CUPS has listed them: a release begun since made its witness after the listing,
    // and one that ended since noted its witness in its job's log before it ended.
    candidates = unneeded(candidates);
    // CUPS restarted since it was told to drop a witness of the server's may have brought it back, with no
    // record left of it here: it goes too, as at the server's start.
    std::set<CString> broughtBack;
    {
        const std::set<CString> needed = AnyWitnessesNeeded();
        for (const PrintSystemWitness& witness : witnesses)
            if (witness.madeAsWitness && CHandOverLog::IsNewUuidForm(witness.uuid) &&
                !needed.count(witness.uuid) && !candidates.count(witness.uuid))
                broughtBack.insert(witness.uuid);
    }
    std::set<CString> kept;
    for (const PrintSystemWitness& witness : witnesses) {
        if (stop)
            return;
        if (broughtBack.count(witness.uuid)) {
            if (DropPrintSystemWitness(witness.id, witness.uuid) == PrintSystemAnswer::kDone)
                TraceLog(
                    3,
                    "Witness %lu at the print system dropped : no document of the server's needs it (%s)\r\n",
                    static_cast<unsigned long>(witness.id), witness.uuid.c_str());
            continue;
        }
        if (!candidates.count(witness.uuid))
            continue;
        const PrintSystemAnswer answer = DropPrintSystemWitness(witness.id, witness.uuid);
        if (answer == PrintSystemAnswer::kDone)
            TraceLog(3, "Witness %lu at the print system dropped : no job needs it (%s)\r\n",
                     static_cast<unsigned long>(witness.id), witness.uuid.c_str());
        else if (answer != PrintSystemAnswer::kNoRecord)
            kept.insert(witness.uuid);
    }
    std::lock_guard guard(g_witnessLock);
    for (const CString& uuid : candidates)
        if (!kept.count(uuid) && !g_witnessing.count(uuid))
            DeleteValue((kWitnessPrefix + uuid).c_str(), key);
}

void CPrintQueue::DropWitnessesOfNoDocument(const std::atomic<bool>& stop) {
    std::vector<PrintSystemWitness> witnesses;
    if (stop || !PrintSystemWitnesses(witnesses))
        return;
    // Looked at once CUPS has listed them, as in DropLeftWitnesses.
    const std::set<CString> needed = AnyWitnessesNeeded();
    for (const PrintSystemWitness& witness : witnesses) {
        if (stop)
            return;
        if (!witness.madeAsWitness || !CHandOverLog::IsNewUuidForm(witness.uuid) ||
            needed.count(witness.uuid))
            continue;
        if (DropPrintSystemWitness(witness.id, witness.uuid) == PrintSystemAnswer::kDone)
            TraceLog(
                3, "Witness %lu at the print system dropped : no document of the server's needs it (%s)\r\n",
                static_cast<unsigned long>(witness.id), witness.uuid.c_str());
    }
}

namespace {

// A document CUPS let print is known as the job's for this long, and for this many documents of the
// printer: CUPS brings back only what it had not saved when it stopped, at its next start.
constexpr long long kReleasedKeepSeconds = 7 * 24 * 3600;
constexpr size_t kReleasedKept = 500;

CString ReleasedKey(const CString& printer) {
    return CPrintQueue::PrinterKey(printer) + "\\Released";
}

// The fields of a released document's value: when, the print line, job name, host and user, a line each
// (none of them holds a line end: each came on a line of its own).
std::vector<CString> ReleasedFields(const CString& value) {
    std::vector<CString> fields;
    size_t start = 0;
    for (size_t end; fields.size() < 4 && (end = value.find('\n', start)) != CString::npos; start = end + 1)
        fields.push_back(value.substr(start, end - start));
    fields.push_back(value.substr(std::min(start, value.size())));
    return fields;
}

} // namespace

void CPrintQueue::NoteReleased(const CString& printer, const CString& uuid, size_t line,
                               const CString& jobName, const CString& remoteHost, const CString& user,
                               bool printing, DWORD witness) {
    // The released record and the watch go together for NoticeStartedAgain.
    std::lock_guard guard(g_printingLock);
    const long long now = std::time(nullptr);
    const CString key = ReleasedKey(printer);
    // Watched, or waiting for the operator: kept however old.
    std::set<CString> watched;
    for (const auto& [name, value] : StringValues(PrintingKey(PrinterKey(printer))))
        watched.insert(name);
    std::vector<std::pair<CString, long long>> kept;
    for (const auto& [name, value] : StringValues(key)) {
        const long long since = std::strtoll(ReleasedFields(value)[0].c_str(), nullptr, 10);
        if (watched.count(name) && name != uuid)
            continue;
        if (name == uuid || now - since > kReleasedKeepSeconds)
            DeleteValue(name.c_str(), key);
        else
            kept.emplace_back(name, since);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    for (size_t i = 0; i + kReleasedKept <= kept.size(); ++i)
        DeleteValue(kept[i].first.c_str(), key);
    WriteString(uuid.c_str(),
                std::to_string(now) + "\n" + std::to_string(line) + "\n" + jobName + "\n" + remoteHost +
                    "\n" + CPrintThread::ShownUserOf(user),
                key);
    if (printing)
        WriteString(uuid.c_str(), kPrintingWord + std::to_string(witness), PrintingKey(PrinterKey(printer)));
}

void CPrintQueue::NoticeStartedAgain(const CString& printer, const std::vector<PrintSystemJob>& unfinished) {
    // Said once a run: CUPS keeps the job until it ends it again, and every look would find it.
    static std::set<CString> told;
    for (const PrintSystemJob& job : unfinished) {
        if (!job.active || job.held || !CHandOverLog::IsNewUuidForm(job.uuid))
            continue;
        ReleasedDocument released;
        {
            std::lock_guard guard(g_printingLock);
            if (!ReadString(job.uuid.c_str(), "", PrintingKey(PrinterKey(printer))).empty() ||
                !FindReleased(printer, job.uuid, &released) || !told.insert(job.uuid).second)
                continue;
        }
        TraceLog(1,
                 "Job %s from %s : document %zu, which ended at the printer, is to print again : the print "
                 "system has it unfinished as job %lu again (its records restored from before the end), and "
                 "prints it by itself\r\n",
                 released.identity.jobName.c_str(), released.identity.remoteHost.c_str(), released.line + 1,
                 static_cast<unsigned long>(job.id));
    }
}

bool CPrintQueue::WatchesReleased(const CString& printer) {
    return !PrintingDocuments(PrinterKey(printer)).empty();
}

void CPrintQueue::WatchReleased(const CString& printer, const std::atomic<bool>& stop) {
    const CString key = PrintingKey(PrinterKey(printer));
    const auto printing = PrintingDocuments(PrinterKey(printer));
    if (printing.empty() || stop)
        return;
    std::vector<PrintSystemJob> jobs;
    if (!PrintSystemJobsOf(printer, jobs))
        return; // asked again at the next look
    for (const auto& [uuid, witness] : printing) {
        if (stop)
            return;
        const auto job =
            std::find_if(jobs.begin(), jobs.end(), [&](const PrintSystemJob& j) { return j.uuid == uuid; });
        if (job != jobs.end() && job->active)
            continue; // pending, printing, or brought back held (listed so)
        bool ended = true;
        JobTrouble lost = JobTrouble::kLostPrinting;
        if (job == jobs.end()) {
            // Listed before it was noted here: unlisted now, CUPS ended it and forgot it (no job history), or
            // lost it with its state.
            const PrintSystemRestart restart = PrintSystemRestartedSince(witness, uuid);
            if (restart == PrintSystemRestart::kUnasked)
                continue;
            ended = restart == PrintSystemRestart::kNo;
            if (restart == PrintSystemRestart::kUnknown)
                lost = JobTrouble::kLostPrintingUntold;
        } else if (job->end == PrintSystemJobEnd::kCancelled || job->end == PrintSystemJobEnd::kAborted) {
            // Not printed, or not whole: the server's own cancels (lprm) forgot the document before they
            // went.
            ended = false;
            lost = job->end == PrintSystemJobEnd::kCancelled ? JobTrouble::kCancelledPrinting
                                                             : JobTrouble::kAbortedPrinting;
        }
        ReleasedDocument released;
        const bool known = FindReleased(printer, uuid, &released);
        {
            std::lock_guard guard(g_printingLock);
            // Removed meanwhile: it stays removed.
            if (ReadString(uuid.c_str(), "", key) != kPrintingWord + std::to_string(witness))
                continue;
            if (ended) {
                DeleteValue(uuid.c_str(), key);
            } else {
                for (const auto& [trouble, word] : kLostWords)
                    if (trouble == lost)
                        WriteString(uuid.c_str(), word, key);
            }
        }
        if (ended) {
            // Unlisted: ended and forgotten (no job history), or removed there for good (cancel -x), which
            // CUPS does not tell apart.
            TraceLog(
                3,
                job == jobs.end()
                    ? "Job %s from %s : document %zu ended at the printer, which keeps no record of it\r\n"
                    : "Job %s from %s : document %zu ended at the printer\r\n",
                released.identity.jobName.c_str(), released.identity.remoteHost.c_str(), released.line + 1);
            continue;
        }
        const CString reason = JobReason(JobStep::kAsk, lost, known ? released.line : 0);
        TraceLog(1, "Job %s from %s held for the operator : %s\r\n", released.identity.jobName.c_str(),
                 released.identity.remoteHost.c_str(), reason.c_str());
        const CString text = "Job " + released.identity.jobName + " from " + released.identity.remoteHost +
                             " for printer " + printer + " is kept: " + reason;
        if (HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007")) {
            LPCSTR strings[] = {text.c_str()};
            ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
            DeregisterEventSource(source);
        }
    }
}

bool CPrintQueue::FindReleased(const CString& printer, const CString& uuid, ReleasedDocument* document) {
    const CString value = ReadString(uuid.c_str(), "", ReleasedKey(printer));
    const std::vector<CString> fields = ReleasedFields(value);
    if (value.empty() || fields.size() < 5)
        return false;
    document->line = static_cast<size_t>(std::strtoul(fields[1].c_str(), nullptr, 10));
    document->identity = JobIdentity{fields[2], fields[3], fields[4], {}};
    return true;
}

void CPrintQueue::ForgetReleased(const CString& printer, const CString& uuid) {
    DeleteValue(uuid.c_str(), ReleasedKey(printer));
    std::lock_guard guard(g_printingLock);
    DeleteValue(uuid.c_str(), PrintingKey(PrinterKey(printer)));
}

void CPrintQueue::CancelAll() {
    m_shuttingDown = true;
    for (auto& worker : m_workers)
        worker->Cancel();
}

void CPrintQueue::AbandonWorkers() {
    m_shuttingDown = true;
    for (auto& worker : m_workers)
        worker->Abandon();
    // Each holds the queue until it ends; the queue lets them go.
    m_workers.clear();
}

void CPrintQueue::DocumentGone() {
    std::lock_guard gate(m_gateLock);
    m_documentGone = true;
}

int CPrintQueue::RetryHeld() {
    std::vector<HeldJob> held;
    held.swap(m_held);
    int retried = 0;
    for (HeldJob& job : held) {
        if (job.forOperator) {
            m_held.push_back(std::move(job));
            continue;
        }
        StartJob(job.controlFile, job.identity.jobName, job.identity.remoteHost);
        ++retried;
    }
    return retried;
}

namespace {

// The spooler's state of a job in words.
CString SpoolerStatus(const qrt::printing::SpoolerJobEntry& job) {
    if (!job.statusText.empty())
        return job.statusText;
    switch (job.status) {
    case qrt::printing::JOB_STATUS_PAUSED:
        return "Paused";
    case qrt::printing::JOB_STATUS_ERROR:
        return "Error";
    case qrt::printing::JOB_STATUS_DELETING:
        return "Deleting";
    case qrt::printing::JOB_STATUS_SPOOLING:
        return "Spooling";
    case qrt::printing::JOB_STATUS_OFFLINE:
        return "Offline";
    case qrt::printing::JOB_STATUS_PAPEROUT:
        return "Printer out of paper";
    case qrt::printing::JOB_STATUS_PRINTED:
        return "Printed";
    default:
        return "Printing";
    }
}

CString LocalHostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

} // namespace

std::vector<CPrintQueue::Entry> CPrintQueue::Listing() {
    RefreshSpoolerJobs();
    std::vector<Entry> entries;
    for (Entry entry; NextListingEntry(&entry);)
        entries.push_back(entry);
    return entries;
}

bool CPrintQueue::NextListingEntry(Entry* entry) {
    if (m_nextEntry >= m_listing.size())
        return false;
    *entry = m_listing[m_nextEntry++];
    return true;
}

void CPrintQueue::RefreshSpoolerJobs() {
    // In the order the jobs will print: those the printer already has, then the one printing, those
    // waiting their turn (in the order they came), and last those kept for a later try.
    std::vector<Entry>& entries = m_listing;
    entries.clear();
    m_nextEntry = 0;
    CPrintSystemWatch::Jobs look;
    if (m_printSystem)
        look = m_document.Watch().Snapshot(m_printer);
    std::vector<qrt::printing::SpoolerJobEntry>& spooled = look.jobs;
    std::sort(spooled.begin(), spooled.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    // A job is the server's by its job-uuid alone: CUPS gives the number of a job it lost to another job.
    const auto uuidOf = [&](DWORD id) {
        const auto it = look.known.find(id);
        return it == look.known.end() ? CString() : it->second.uuid;
    };
    const auto listed = [&](const CString& uuid) {
        return std::any_of(spooled.begin(), spooled.end(),
                           [&](const auto& job) { return uuidOf(job.id) == uuid; });
    };
    // What CUPS no longer lists, by a look begun after the server noted it, is done with; a look CUPS did
    // not answer lists nothing and says nothing.
    m_trouble.clear();
    if (look.Answered()) {
        std::erase_if(m_spooled, [&](const auto& entry) {
            return look.look > entry.second.since && !listed(entry.first);
        });
        std::erase_if(m_withdrawn,
                      [&](const auto& entry) { return look.look > entry.second && !listed(entry.first); });
    } else {
        m_trouble = QueueReason(look.answer == PrintSystemAnswer::kUnreachable ? JobTrouble::kUnreachable
                                                                               : JobTrouble::kNoAnswer);
    }
    // A job that a worker is still handing over, or that waits for a retry, is the server's entry below,
    // not one of its own: the worker knows its documents' identifiers once each is handed over, and the one
    // being handed over carries the worker's document name. A document CUPS holds is part of its job.
    const auto known = [&](DWORD id) {
        const auto it = look.known.find(id);
        return it == look.known.end() ? nullptr : &it->second;
    };
    const auto ours = [&](const qrt::printing::SpoolerJobEntry& job, const CString& uuid) {
        const bool working = std::any_of(m_workers.begin(), m_workers.end(), [&](const auto& worker) {
            const auto documents = worker->SpoolerDocuments();
            const auto unanswered = worker->UnansweredUuids();
            return (worker->IsPrinting() && job.document == worker->DocumentName()) ||
                   (!uuid.empty() &&
                    (std::any_of(documents.begin(), documents.end(),
                                 [&](const auto& d) { return d.uuid == uuid; }) ||
                     std::find(unanswered.begin(), unanswered.end(), uuid) != unanswered.end()));
        });
        return working ||
               (!uuid.empty() && std::any_of(m_held.begin(), m_held.end(), [&](const HeldJob& held) {
                   return std::find(held.unsettled.begin(), held.unsettled.end(), uuid) !=
                          held.unsettled.end();
               }));
    };
    // Held for the operator once CUPS lost or ended it: a look begun before that may list it still.
    const auto lost =
        m_printSystem ? LostDocuments(PrinterKey(m_printer)) : std::vector<std::pair<CString, JobTrouble>>();
    CString localHost;
    for (const auto& job : spooled) {
        const PrintSystemJob* cups = known(job.id);
        const CString uuid = cups ? cups->uuid : CString();
        // Withdrawn by a removal, or a request the server gave up on: cancelled as soon as the watch can.
        if (!uuid.empty() && (m_withdrawn.count(uuid) || IsWithdrawn(m_printer, uuid)))
            continue;
        if (!uuid.empty() && std::any_of(lost.begin(), lost.end(),
                                         [&](const auto& document) { return document.first == uuid; }))
            continue;
        auto it = uuid.empty() ? m_spooled.end() : m_spooled.find(uuid);
        if (it == m_spooled.end() && ours(job, uuid))
            continue;
        ReleasedDocument released;
        const bool wasReleased = !uuid.empty() && FindReleased(m_printer, uuid, &released);
        Entry e;
        e.document = job.document;
        e.status = wasReleased && cups->held
                       ? "Held - " + JobReason(JobStep::kAsk, JobTrouble::kBroughtBack, released.line)
                       : SpoolerStatus(job);
        const JobIdentity* identity = it != m_spooled.end() ? &it->second.identity
                                      : wasReleased         ? &released.identity
                                                            : nullptr;
        if (identity) {
            e.job = identity->jobName + "\t" + identity->remoteHost;
            e.user = CPrintThread::ShownUserOf(identity->user);
        } else {
            if (localHost.empty())
                localHost = LocalHostName();
            e.job = std::to_string(job.id) + (localHost.empty() ? CString() : "\t" + localHost);
            e.user = job.user;
        }
        entries.push_back(e);
    }
    std::vector<std::shared_ptr<CPrintThread>> workers = m_workers;
    std::stable_partition(workers.begin(), workers.end(), [](const auto& w) { return w->IsPrinting(); });
    // A print system slow to answer (or stopped) keeps every job of the queue waiting: the one handing its
    // documents over, those behind it, and the look at its jobs.
    ULONGLONG silent = 0;
    if (m_printSystem) {
        silent = m_document.Watch().AskingFor();
        for (const auto& worker : workers)
            silent = std::max(silent, worker->WaitingForPrintSystem());
        if (silent >= kSlowAnswerMs && m_trouble.empty())
            m_trouble = QueueReason(JobTrouble::kNoAnswer);
    }
    for (const auto& worker : workers) {
        // Removed, and only waiting for the print system's answer to a document it will not release.
        if (worker->Removed())
            continue;
        Entry e;
        e.job = worker->JobName() + "\t" + worker->RemoteHost();
        e.document = worker->DocumentName();
        // A job that waited for the operator says so while the worker asks whether it still does.
        const CString held = worker->OperatorHold();
        const ULONGLONG waited = worker->IsPrinting() ? worker->WaitingForPrintSystem() : silent;
        e.status = !held.empty()             ? "Held - " + held
                   : waited >= kSlowAnswerMs ? WaitingState(worker->IsPrinting(), waited)
                   : worker->IsPrinting()    ? "Printing"
                                             : "Spooling";
        e.user = worker->ShownUser();
        entries.push_back(e);
    }
    // Documents CUPS let print and lost before it ended them wait for the operator as held jobs do; while the
    // job's worker still hands the rest over, its line is the job's.
    for (const auto& [uuid, trouble] : lost) {
        ReleasedDocument released;
        if (!FindReleased(m_printer, uuid, &released))
            continue;
        const JobIdentity& identity = released.identity;
        if (std::any_of(workers.begin(), workers.end(), [&](const auto& worker) {
                return !worker->Removed() && worker->JobName() == identity.jobName &&
                       worker->RemoteHost() == identity.remoteHost;
            }))
            continue;
        entries.push_back({identity.jobName + "\t" + identity.remoteHost,
                           CPrintThread::DocumentNameOf(identity.remoteHost, identity.user),
                           "Held - " + JobReason(JobStep::kAsk, trouble, released.line), identity.user});
    }
    for (const HeldJob& job : m_held)
        entries.push_back(
            {job.identity.jobName + "\t" + job.identity.remoteHost, job.identity.document,
             job.forOperator ? "Held - " + job.error : "Error - " + job.error + ", printed when it can be",
             CPrintThread::ShownUserOf(job.identity.user)});
}

void CPrintQueue::WithdrawSpooled(const CString& uuid) {
    if (!m_printSystem || uuid.empty())
        return;
    Withdraw(m_printer, uuid);
    m_withdrawn[uuid] = m_document.Watch().LastBegun();
}

int CPrintQueue::RemoveJob(const CString& operand, const CString& remoteHost, const CString& agent) {
    auto matches = [&](const CString& jobName, const CString& host, const CString& user) {
        return EqualNoCase(host, remoteHost) && user == agent && (operand == jobName || operand == user);
    };
    // Nothing here waits for CUPS: what it has of a removed job is withdrawn, and the print-system watch
    // cancels it there. The removal holds at once, whatever the worker still waits for, and across a stop.
    int removed = 0;
    for (auto& worker : m_workers) {
        if (worker->Removed() || !matches(worker->JobName(), worker->RemoteHost(), worker->User()))
            continue;
        RemoveWorker(*worker);
        ++removed;
    }
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (!matches(it->identity.jobName, it->identity.remoteHost, it->identity.user)) {
            ++it;
            continue;
        }
        for (const CString& uuid : it->unsettled)
            m_withdrawn[uuid] = m_document.Watch().LastBegun();
        EndJobFiles(it->controlFile);
        DeleteValue(RecordName(it->identity.jobName, it->identity.remoteHost, it->controlFile).c_str(),
                    PrinterKey(m_printer));
        it = m_held.erase(it);
        ++removed;
    }
    for (auto it = m_spooled.begin(); it != m_spooled.end();) {
        const JobIdentity& identity = it->second.identity;
        if (!matches(identity.jobName, identity.remoteHost, identity.user)) {
            ++it;
            continue;
        }
        WithdrawSpooled(it->first);
        ForgetReleased(m_printer, it->first);
        it = m_spooled.erase(it);
        ++removed;
    }
    // Documents CUPS was let print and lists again (it brought them back after a crash), known by their
    // job-uuid; their record keeps the user as listings show it.
    const CString shownAgent = CPrintThread::ShownUserOf(agent);
    const CPrintSystemWatch::Jobs look =
        m_printSystem ? m_document.Watch().Snapshot(m_printer) : CPrintSystemWatch::Jobs();
    for (const auto& [id, cups] : look.known) {
        ReleasedDocument released;
        if (cups.uuid.empty() || m_withdrawn.count(cups.uuid) ||
            !FindReleased(m_printer, cups.uuid, &released))
            continue;
        const JobIdentity& identity = released.identity;
        if (!EqualNoCase(identity.remoteHost, remoteHost) || identity.user != shownAgent ||
            (operand != identity.jobName && CPrintThread::ShownUserOf(operand) != identity.user))
            continue;
        WithdrawSpooled(cups.uuid);
        ForgetReleased(m_printer, cups.uuid);
        ++removed;
    }
    for (const auto& [uuid, trouble] : LostDocuments(PrinterKey(m_printer))) {
        ReleasedDocument released;
        if (!m_printSystem || !FindReleased(m_printer, uuid, &released))
            continue;
        const JobIdentity& identity = released.identity;
        if (!EqualNoCase(identity.remoteHost, remoteHost) || identity.user != shownAgent ||
            (operand != identity.jobName && CPrintThread::ShownUserOf(operand) != identity.user))
            continue;
        ForgetReleased(m_printer, uuid);
        ++removed;
    }
    if (removed > 0 && m_printSystem)
        m_document.Watch().Want(m_printer);
    return removed;
}

int CPrintQueue::RemoveActiveJob(const CString& remoteHost, const CString& agent) {
    // The print turn is the server's, so at most one worker of the queue has it.
    for (auto& worker : m_workers) {
        if (worker->Removed() || !worker->IsPrinting())
            continue;
        if (!EqualNoCase(worker->RemoteHost(), remoteHost) || worker->User() != agent)
            return 0;
        RemoveWorker(*worker);
        if (m_printSystem)
            m_document.Watch().Want(m_printer);
        return 1;
    }
    return 0;
}

void CPrintQueue::RemoveWorker(CPrintThread& worker) {
    // Nothing of the job is left to take up again at the next start (the worker has read its control
    // file, and reads a data file it has open to the end).
    worker.Remove();
    // One CUPS already prints is no longer watched: its cancel is the host's, not a reason to hold it.
    for (const auto& document : worker.SpoolerDocuments()) {
        WithdrawSpooled(document.uuid);
        if (m_printSystem && !document.held)
            ForgetReleased(m_printer, document.uuid);
    }
    EndJobFiles(worker.ControlFile());
    DeleteValue(RecordName(worker.JobName(), worker.RemoteHost(), worker.ControlFile()).c_str(),
                PrinterKey(m_printer));
}

void CPrintQueue::WorkerStarted(CPrintThread&) {}

void CPrintQueue::WorkerFinished(CPrintThread& worker, CPrintThread::Outcome outcome) {
    std::lock_guard gate(m_gateLock);
    if (m_documentGone)
        return; // the job stays recorded, and the next start takes it up
    std::lock_guard guard(m_document.Lock());
    JobIdentity identity{worker.JobName(), worker.RemoteHost(), worker.User(), worker.DocumentName()};
    // A removed job left everything behind at its removal (however the worker ended meanwhile); a file
    // printer keeps no jobs to list. The documents CUPS holds stay the job's (its log's unsettled ones).
    if (!worker.Removed() && m_printSystem) {
        const unsigned long long since = m_document.Watch().LastBegun();
        for (const auto& document : worker.SpoolerDocuments())
            if (!document.held)
                m_spooled[document.uuid] = SpooledDocument{identity, since};
    }
    if (outcome == CPrintThread::Outcome::kFailed && !worker.Removed()) {
        // Acknowledged to the host, so never dropped: kept (files and record) and tried again.
        TraceLog(2, "Job %s from %s kept : %s (%s)\r\n", worker.JobName().c_str(),
                 worker.RemoteHost().c_str(), worker.Error().c_str(), m_printer.c_str());
        CHandOverLog log;
        log.Open(worker.ControlFile());
        m_held.push_back(
            {worker.ControlFile(), identity, worker.Error(), worker.NeedsOperator(), log.Unsettled()});
        CString& reported = m_reported[worker.ControlFile()];
        if (reported != worker.Error()) {
            reported = worker.Error();
            const CString text = "Job " + worker.JobName() + " from " + worker.RemoteHost() +
                                 " for printer " + m_printer + " is kept: " + worker.Error();
            if (HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007")) {
                LPCSTR strings[] = {text.c_str()};
                ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
                DeregisterEventSource(source);
            }
        }
    } else if (worker.Removed() || !(outcome == CPrintThread::Outcome::kCancelled && m_shuttingDown)) {
        // A job cancelled by the server's shutdown stays recorded and is printed at the next start; a
        // job that ended (printed, or removed by its host) leaves nothing behind.
        m_reported.erase(worker.ControlFile());
        EndJobFiles(worker.ControlFile());
        DeleteValue(RecordName(worker.JobName(), worker.RemoteHost(), worker.ControlFile()).c_str(),
                    PrinterKey(m_printer));
    }
    auto it =
        std::find_if(m_workers.begin(), m_workers.end(), [&](const auto& w) { return w.get() == &worker; });
    if (it != m_workers.end())
        m_workers.erase(it);
    m_document.JobEnded();
}

void CPrintQueue::WorkerEnded() {
    std::lock_guard gate(m_gateLock);
    if (!m_documentGone)
        m_document.ThreadEnded();
}

CPrintQueue* CPrintQueueArray::FindQueueByPrinter(const CString& printer) const {
    for (const auto& queue : *this)
        if (queue->Printer() == printer)
            return queue.get();
    return nullptr;
}

CPrintQueue* CPrintQueueArray::FindQueueByQueueName(const CString& queueName) const {
    for (const auto& queue : *this)
        if (queue->QueueName() == queueName)
            return queue.get();
    return nullptr;
}

} // namespace qrt::lpd
