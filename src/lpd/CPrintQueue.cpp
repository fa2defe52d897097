// A print queue; see CPrintQueue.h.
#include "lpd/CPrintQueue.h"

#include <algorithm>

#include "lpd/CLpd95Doc.h"
#include "lpd/LpdSettings.h"
#include "lpd/LpdTrace.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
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

CPrintQueue::CPrintQueue(CLpd95Doc& document, const CString& printer)
    : m_document(document), m_printer(printer), m_queueName(DefaultQueueName(printer)) {}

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

CString CPrintQueue::RecordName(const CString& jobName, const CString& remoteHost) {
    return "Job " + jobName + " " + remoteHost;
}

void CPrintQueue::EndJobFiles(const CString& controlFile) {
    CString spool = m_document.GetSpoolDirectoryLocked();
    for (const CString& path : CControlFile::MappedFiles(controlFile, spool))
        DeleteFile(path.c_str());
    DeleteFile(CControlFile::MapFileName(controlFile).c_str());
    DeleteFile(controlFile.c_str());
}

bool CPrintQueue::StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost) {
    WriteString(RecordName(jobName, remoteHost).c_str(), controlFile, PrinterKey(m_printer));
    m_shuttingDown = false;
    auto worker = std::make_shared<CPrintThread>(shared_from_this(), m_printer, m_preformatted,
                                                 m_document.GetSpoolDirectoryLocked());
    m_document.JobStarted();
    m_document.ThreadStarted();
    m_workers.push_back(worker);
    auto font = m_document.GetDefaultPrinterFontLocked();
    if (worker->StartJob(controlFile, jobName, remoteHost, font ? &*font : nullptr))
        return true;
    // Nothing of the job can be printed: it must not stay "printing" nor come back at the next start.
    TraceLog(2, "Job %s from %s names no received data file : not printed\r\n", jobName.c_str(),
             remoteHost.c_str());
    m_workers.pop_back();
    m_document.JobEnded();
    m_document.ThreadEndedLocked();
    DeleteValue(RecordName(jobName, remoteHost).c_str(), PrinterKey(m_printer));
    EndJobFiles(controlFile);
    return false;
}

void CPrintQueue::Resubmit() {
    HKEY key = nullptr;
    CString path = GetRegistryRoot() + PrinterKey(m_printer);
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return;
    std::vector<std::pair<CString, CString>> jobs;
    for (DWORD index = 0;; ++index) {
        char name[261];
        BYTE data[262];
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
        size_t second = valueName.find(' ', 4);
        if (second == CString::npos)
            continue;
        data[dataSize] = 0;
        jobs.emplace_back(valueName, CString(reinterpret_cast<char*>(data)));
    }
    RegCloseKey(key);
    for (const auto& [valueName, controlFile] : jobs) {
        size_t second = valueName.find(' ', 4);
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
        StartJob(controlFile, valueName.substr(4, second - 4), valueName.substr(second + 1));
    }
}

void CPrintQueue::CancelAll() {
    m_shuttingDown = true;
    for (auto& worker : m_workers)
        worker->Cancel();
}

std::vector<CPrintQueue::Entry> CPrintQueue::Listing() const {
    std::vector<Entry> entries;
    for (const auto& worker : m_workers) {
        Entry e;
        e.job = worker->JobName() + "\t" + worker->RemoteHost();
        e.document = worker->DocumentName();
        e.status = worker->IsPrinting() ? "Printing" : "Spooling";
        e.user = worker->User();
        entries.push_back(e);
    }
    return entries;
}

int CPrintQueue::RemoveJobs(const CString& operand, const CString& remoteHost, const CString& agent) {
    int removed = 0;
    for (auto& worker : m_workers) {
        if (!EqualNoCase(worker->RemoteHost(), remoteHost) || worker->User() != agent)
            continue;
        if (operand != worker->JobName() && operand != worker->User())
            continue;
        worker->Cancel();
        ++removed;
    }
    return removed;
}

void CPrintQueue::WorkerStarted(CPrintThread&) {}

void CPrintQueue::WorkerFinished(CPrintThread& worker, bool cancelled) {
    std::lock_guard guard(m_document.Lock());
    // A job cancelled by the server's shutdown stays recorded and is printed at the next start; a job
    // that ended (printed, or removed by its host) leaves nothing behind.
    if (!(cancelled && m_shuttingDown)) {
        EndJobFiles(worker.ControlFile());
        DeleteValue(RecordName(worker.JobName(), worker.RemoteHost()).c_str(), PrinterKey(m_printer));
    }
    auto it =
        std::find_if(m_workers.begin(), m_workers.end(), [&](const auto& w) { return w.get() == &worker; });
    if (it != m_workers.end())
        m_workers.erase(it);
    m_document.JobEnded();
}

void CPrintQueue::WorkerEnded() {
    m_document.ThreadEnded();
}

} // namespace qrt::lpd
