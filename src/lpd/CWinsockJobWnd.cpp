// The LPD receiver; see CWinsockJobWnd.h.
#include "lpd/CWinsockJobWnd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "lpd/CControlFile.h"
#include "lpd/CLpd95Doc.h"
#include "lpd/LpdTrace.h"
#include "platform/FileSystem.h"

namespace qrt::lpd {
namespace {

// The local data files of one job are numbered with three digits.
constexpr UINT kMaxDataFiles = 1000;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<CString> SplitOperands(const CString& text) {
    std::vector<CString> operands;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i]))
            ++i;
        size_t start = i;
        while (i < text.size() && !IsBlank(text[i]))
            ++i;
        if (i > start)
            operands.push_back(text.substr(start, i - start));
    }
    return operands;
}

// Text echoed to a host or written to the trace: control bytes become '?'.
CString Printable(const CString& text) {
    CString clean = text;
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return clean;
}

std::atomic<unsigned long> g_receivers{0};

} // namespace

char CWinsockJobWnd::UnprintedFormat(const std::string& controlFile) {
    for (const CString& line : CControlFile::SplitLines(controlFile))
        if (!line.empty() && std::strchr("vcdgnrt1234", line[0]))
            return line[0];
    return 0;
}

std::vector<CString> CWinsockJobWnd::PrintedFiles(const std::string& controlFile) {
    std::vector<CString> names;
    for (const CString& line : CControlFile::SplitLines(controlFile))
        if (line.size() >= 2 && std::strchr("flop", line[0]))
            names.push_back(line.substr(1));
    return names;
}

CJobWnd::CJobWnd(CLpd95Doc& document, const CString& remoteHost)
    : m_document(document), m_remoteHost(remoteHost) {
    m_document.AddReceiver();
}

CJobWnd::~CJobWnd() {
    m_document.RemoveReceiver();
}

void CJobWnd::ResetJob() {
    m_dataFiles.clear();
    m_controlFile.clear();
    m_jobName.clear();
    m_localJob = 0; // drawn with the job's first file
    m_dataFileCounter = 0;
    m_jobBytes = 0;
    m_handedOver = false;
    m_recorded = false;
    m_dataFileReceived = false;
    m_controlFileReceived = false;
    m_currentJobNumber.clear();
}

CWinsockJobWnd::CWinsockJobWnd(CLpd95Doc& document, ILpdLink& link, const CString& remoteHost,
                               const Limits& limits)
    : CJobWnd(document, remoteHost), m_link(link), m_limits(limits) {
    m_identity = ++g_receivers;
    ResetJob();
    TraceLog(4, "Socket creation TIMER Started (%lX)\r\n", m_identity);
    m_idleDeadline = m_link.Now() + kIdleTimeoutMs;
    WaitForLine();
    ArmTimer();
}

CWinsockJobWnd::~CWinsockJobWnd() {
    m_link.KillTimer();
    if (m_output) {
        std::fclose(m_output);
        m_output = nullptr;
    }
    EndJob();
}

void CWinsockJobWnd::Receive(const BYTE* data, size_t size) {
    // Any bytes stop the two protocol timers: the silent-peer one for good, the job-complete one until the
    // next complete file.
    m_idleDeadline = 0;
    m_jobCompleteDeadline = 0;
    size_t p = 0;
    while (p < size && m_state != CLOSING) {
        switch (m_state) {
        case RECEIVING_COMMAND:
        case RECEIVED_COMMAND:
        case RECEIVED_FILE: {
            TraceLog(4, m_state == RECEIVING_COMMAND ? "RECV:\tRECEIVING_COMMAND\r\n"
                                                     : "RECV:\tRECEIVED_COMMAND | RECEIVED_FILE\r\n");
            bool complete = false;
            p += TakeLine(data + p, size - p, &complete);
            if (m_line.size() > kMaxLine) {
                // Never cut: the rest of the line would be read as something else.
                TraceLog(3, "Command line too long from %s\r\n", m_remoteHost.c_str());
                Refuse();
                m_state = CLOSING;
                break;
            }
            if (!complete)
                break;
            CString line;
            line.swap(m_line);
            if (m_state == RECEIVING_COMMAND)
                CommandLine(line);
            else if (!SubcommandLine(line))
                m_state = CLOSING;
            if (m_state == RECEIVED_COMMAND)
                WaitForLine();
            break;
        }
        case RECEIVING_CTRLFILE:
        case RECEIVING_DATAFILES:
            p += FileBytes(data + p, size - p);
            break;
        case LISTING: // the host has nothing more to say: the answer comes, then the end
            p = size;
            break;
        case CLOSING:
            break;
        }
    }
    if (m_state == RECEIVING_CTRLFILE || m_state == RECEIVING_DATAFILES)
        CheckWindow(m_link.Now());
    if (m_state != CLOSING)
        ArmTimer();
}

void CWinsockJobWnd::WaitForLine() {
    m_lineDeadline = m_link.Now() + m_limits.lineMs;
}

void CWinsockJobWnd::CheckWindow(ULONGLONG now) {
    if (now - m_windowStart < m_limits.windowMs)
        return;
    if (m_windowBytes < m_limits.minWindowBytes) {
        Drop("file data too slow");
        return;
    }
    m_windowStart = now;
    m_windowBytes = 0;
}

void CWinsockJobWnd::ArmTimer() {
    ULONGLONG next = 0;
    auto consider = [&](ULONGLONG deadline) {
        if (deadline && (!next || deadline < next))
            next = deadline;
    };
    consider(m_idleDeadline);
    consider(m_jobCompleteDeadline);
    consider(m_lineDeadline);
    consider(m_listingPoll);
    if (m_state == RECEIVING_CTRLFILE || m_state == RECEIVING_DATAFILES)
        consider(m_windowStart + m_limits.windowMs);
    if (!next) {
        m_link.KillTimer();
        return;
    }
    ULONGLONG now = m_link.Now();
    m_link.SetTimer(static_cast<DWORD>(next > now ? std::min<ULONGLONG>(next - now, 0x7FFFFFFF) : 0));
}

void CWinsockJobWnd::Drop(const char* why) {
    TraceLog(3, "DROPPED (%lX) %s : %s\r\n", m_identity, Printable(m_remoteHost).c_str(), why);
    m_link.KillTimer();
    m_state = CLOSING;
}

size_t CWinsockJobWnd::TakeLine(const BYTE* data, size_t size, bool* complete) {
    const BYTE* end = static_cast<const BYTE*>(std::memchr(data, '\n', size));
    size_t take = end ? static_cast<size_t>(end - data) : size;
    if (m_line.size() <= kMaxLine)
        m_line.append(reinterpret_cast<const char*>(data), std::min(take, kMaxLine + 1 - m_line.size()));
    *complete = end != nullptr;
    return end ? take + 1 : take;
}

void CWinsockJobWnd::CommandLine(const CString& line) {
    if (line.empty()) {
        Refuse();
        m_state = CLOSING;
        return;
    }
    BYTE code = static_cast<BYTE>(line[0]);
    size_t end = 1;
    while (end < line.size() && !IsBlank(line[end]))
        ++end;
    CString queue = line.substr(1, end - 1);
    m_printer.clear();
    if (!m_document.FindPrinterByQueueName(queue, &m_printer)) {
        TraceLog(2, "RECEIVING\tQueue:\"%s\" (QUEUE NOT AVAILABLE)\r\n", Printable(queue).c_str());
        if (code == 3 || code == 4) {
            // lpq shows what it gets: say why there is no listing.
            const CString why = m_document.MissingQueueReason();
            CString reply = "Queue \"" + Printable(queue) + "\" " +
                            (why.empty() ? CString("does not exist") : "is not known now: " + why) + "\r\n";
            reply.push_back('\0');
            m_link.Send(reply.data(), reply.size());
        } else {
            Refuse();
        }
        m_state = CLOSING;
        return;
    }
    TraceLog(2, "RECEIVING\tQueue:\"%s\"\r\n", Printable(queue).c_str());
    std::vector<CString> operands = SplitOperands(line.substr(end));
    switch (code) {
    case 1:
        TraceLog(4, "COMMAND:\tPRINT_WAITING\r\n");
        m_state = CLOSING;
        break;
    case 2:
        TraceLog(4, "COMMAND:\tRECEIVE_JOB\r\n");
        Acknowledge();
        m_state = RECEIVED_COMMAND;
        break;
    case 3:
        TraceLog(4, "COMMAND:\tSHORT_QUEUE_STATE\r\n");
        QueueState(operands, false);
        break;
    case 4:
        TraceLog(4, "COMMAND:\tLONG_QUEUE_STATE\r\n");
        QueueState(operands, true);
        break;
    case 5:
        TraceLog(4, "COMMAND:\tREMOVE_JOBS\r\n");
        RemoveJobs(operands);
        m_state = CLOSING;
        break;
    default:
        TraceLog(4, "COMMAND:\t(ignored \"%c\" = %x)\r\n", code >= 0x20 && code < 0x7F ? code : '?', code);
        m_state = CLOSING;
        break;
    }
}

bool CWinsockJobWnd::SubcommandLine(const CString& line) {
    BYTE code = line.empty() ? 0 : static_cast<BYTE>(line[0]);
    if (code != 2 && code != 3) {
        TraceLog(4, "SUBCOMMAND:\t%s\r\n", code == 1 ? "ABORT_JOB" : "(refused)");
        if (code == 1 && m_recorded && !m_handedOver) {
            // The host takes back a job it had sent whole: it is not printed.
            m_document.ForgetReceivedJob(m_printer, m_controlFile, m_jobName, m_remoteHost);
            m_recorded = false;
        }
        Refuse();
        return false;
    }
    ULONGLONG limit = code == 2 ? m_limits.maxControlBytes : m_limits.maxJobBytes;
    if (code == 3)
        limit = limit > m_jobBytes ? limit - m_jobBytes : 0;
    size_t i = 1;
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    const size_t countStart = i;
    ULONGLONG count = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
        count = count * 10 + static_cast<ULONGLONG>(line[i] - '0');
        if (count > limit) {
            TraceLog(2, "%s from %s is larger than allowed : refused\r\n",
                     code == 2 ? "Control file" : "Data file", m_remoteHost.c_str());
            Refuse();
            return false;
        }
        ++i;
    }
    // The count ends at a blank: anything else there ("-5", "3x") is no count, and taken as 0 it would make
    // the file end at its first 0x00, its name the count's rest.
    if (i < line.size() && !IsBlank(line[i])) {
        size_t end = i;
        while (end < line.size() && !IsBlank(line[end]))
            ++end;
        TraceLog(2, "%s from %s : count \"%s\" is not a number : refused\r\n",
                 code == 2 ? "Control file" : "Data file", Printable(m_remoteHost).c_str(),
                 Printable(line.substr(countStart, end - countStart)).c_str());
        Refuse();
        return false;
    }
    while (i < line.size() && IsBlank(line[i]))
        ++i;
    CString name = line.substr(i);
    // The server's map of the job's files holds a name a line: one with a line end (or any control byte)
    // would write a line of the host's own there, and no host names its files so. Refused before anything
    // of the file is kept.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        TraceLog(2, "Job from %s : %s file name \"%s\" holds control characters : refused\r\n",
                 Printable(m_remoteHost).c_str(), code == 2 ? "control" : "data", Printable(name).c_str());
        Refuse();
        return false;
    }
    // The job number: characters 3 to 5 of the name (fewer for a shorter name); it names the job in
    // the registry record and the listing, so blanks and control bytes become '_'.
    CString fileJob = name.size() > 3 ? name.substr(3, 3) : CString();
    for (char& c : fileJob)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            c = '_';
    m_announcedSize = count;
    m_receivedSize = 0;
    m_terminatorDue = false;

    if (code == 2) {
        if (m_controlFileReceived && m_dataFileReceived) {
            // The next job on the same connection, control file first.
            SubmitJob();
            ResetJob();
        } else if (m_controlFileReceived) {
            Refuse();
            return false;
        }
    } else if (!m_currentJobNumber.empty() && m_currentJobNumber != fileJob) {
        TraceLog(4, "SUBCOMMAND:\tDATA_FILE_SUBCMD, printing previous job\r\n");
        SubmitJob();
        ResetJob();
    }
    if (code == 3 && m_controlFileReceived &&
        std::find(m_printedFiles.begin(), m_printedFiles.end(), name) == m_printedFiles.end()) {
        // The job's control file is in and prints no such file: it would never be printed.
        TraceLog(2, "Job from %s : data file \"%s\" is not in the control file : refused\r\n",
                 Printable(m_remoteHost).c_str(), Printable(name).c_str());
        Refuse();
        return false;
    }
    if (m_output) {
        std::fclose(m_output);
        m_output = nullptr;
    }
    if (!m_localJob && !ReserveJobNumber()) {
        TraceLog(2, "Could not create a spool file in \"%s\"\r\n", m_document.GetSpoolDirectory().c_str());
        Refuse();
        return false;
    }
    CString path;
    if (code == 2) {
        // The reserved control file is this job's own.
        path = m_controlFile;
        m_output = std::fopen(path.c_str(), "wb");
        m_state = RECEIVING_CTRLFILE;
    } else {
        if (m_currentJobNumber.empty()) {
            m_currentJobNumber = fileJob;
            m_jobName = fileJob;
        }
        // Created exclusively: a file left in the spool folder is never written over.
        while (!m_output && m_dataFileCounter < kMaxDataFiles) {
            path = m_document.MakeDataFileName(m_localJob, m_dataFileCounter++);
            if (path.empty())
                break;
            m_output = std::fopen(path.c_str(), "wbx");
            if (!m_output && errno != EEXIST)
                break;
        }
        if (m_output)
            m_dataFiles.emplace_back(name, path);
        m_currentFile = path;
        m_state = RECEIVING_DATAFILES;
    }
    if (!m_output) {
        TraceLog(2, "Could not create spool file \"%s\"\r\n", path.c_str());
        Refuse();
        return false;
    }
    m_lineDeadline = 0;
    m_windowStart = m_link.Now();
    m_windowBytes = 0;
    Acknowledge();
    return true;
}

bool CWinsockJobWnd::ReserveJobNumber() {
    // The job takes the next number whose control file it can create: numbers wrap, and a job still in
    // the spool folder keeps its number until it is printed.
    for (int attempt = 0; attempt < 10000; ++attempt) {
        DWORD number = m_document.NextJobNumber();
        CString path = m_document.MakeControlFileName(number);
        if (path.empty())
            return false;
        if (std::FILE* file = std::fopen(path.c_str(), "wbx")) {
            std::fclose(file);
            m_localJob = number;
            m_controlFile = path;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

size_t CWinsockJobWnd::FileBytes(const BYTE* data, size_t size) {
    TraceLog(4, m_state == RECEIVING_CTRLFILE ? "RECV:\tRECEIVING_CTRLFILE\r\n"
                                              : "RECV:\tRECEIVING_DATAFILES\r\n");
    m_windowBytes += size;
    if (m_terminatorDue) {
        // RFC 1179 ends every counted file with one 0x00 byte, which is not part of the file; anything
        // else there means the host sent more than it announced.
        if (data[0] != 0) {
            TraceLog(2, "File from %s is longer than announced : refused\r\n",
                     Printable(m_remoteHost).c_str());
            static const BYTE longer = 0x02;
            m_link.Send(&longer, 1);
            m_state = CLOSING;
            return size;
        }
        FileComplete();
        return 1;
    }
    size_t take = size;
    bool ended = false;
    if (m_announcedSize == 0) {
        ULONGLONG limit =
            m_state == RECEIVING_CTRLFILE ? m_limits.maxControlBytes : m_limits.maxJobBytes - m_jobBytes;
        if (m_receivedSize + size > limit) {
            TraceLog(2, "File from %s is larger than allowed : refused\r\n", m_remoteHost.c_str());
            Refuse();
            m_state = CLOSING;
            return size;
        }
        // An uncounted file ends at a read whose last byte is 0x00, which is not part of the file.
        ended = data[size - 1] == 0;
        take = ended ? size - 1 : size;
    } else {
        take = static_cast<size_t>(std::min<ULONGLONG>(size, m_announcedSize - m_receivedSize));
    }
    m_receivedSize += take;
    if (m_state == RECEIVING_DATAFILES)
        m_jobBytes += take;
    TraceLog(4, "File Size (%llu / %llu)\r\n", static_cast<unsigned long long>(m_receivedSize),
             static_cast<unsigned long long>(m_announcedSize));
    if (!StoreBytes(data, take)) {
        Refuse();
        m_state = CLOSING;
        return size;
    }
    if (ended) {
        FileComplete();
        return size;
    }
    if (m_announcedSize != 0 && m_receivedSize == m_announcedSize)
        m_terminatorDue = true;
    return take;
}

bool CWinsockJobWnd::StoreBytes(const BYTE* data, size_t size) {
    if (size == 0)
        return true;
    if (!m_output || std::fwrite(data, 1, size, m_output) != size) {
        TraceLog(2, "Could not write spool file : job refused\r\n");
        return false;
    }
    return true;
}

void CWinsockJobWnd::FileComplete() {
    m_terminatorDue = false;
    bool written = m_output && std::fclose(m_output) == 0;
    m_output = nullptr;
    if (!written) {
        TraceLog(2, "Could not write spool file : job refused\r\n");
        Refuse();
        m_state = CLOSING;
        return;
    }
    TraceLog(4, "END-OF_FILE\r\n");
    if (m_state == RECEIVING_CTRLFILE) {
        std::ifstream in(m_controlFile, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // Acknowledging would tell the host its job is in hand while nothing, or not all, of it would
        // print: a format the server does not print, no print line at all, or (the control file coming
        // after the data files, as the job's last file) a print line for a file that was never sent.
        const char format = UnprintedFormat(text.str());
        const std::vector<CString> printed = PrintedFiles(text.str());
        const auto missing = std::find_if(printed.begin(), printed.end(),
                                          [&](const CString& name) { return !HasDataFile(name); });
        CString why;
        if (format)
            why = CString("format \"") + format + "\" is not printed";
        else if (printed.empty())
            why = "it prints no file";
        else if (!m_dataFiles.empty() && missing != printed.end())
            why = "data file \"" + Printable(*missing) + "\" was never sent";
        if (!why.empty()) {
            TraceLog(2, "Job from %s : %s : control file refused\r\n", Printable(m_remoteHost).c_str(),
                     why.c_str());
            Refuse();
            m_state = CLOSING;
            return;
        }
        m_printedFiles = printed;
        m_controlFileReceived = true;
    } else {
        m_dataFileReceived = true;
    }
    if (m_controlFileReceived && m_dataFileReceived) {
        // Recorded before the host is told it has the whole job, so that the job outlives the server.
        if (!m_recorded && AllNamedFilesIn() && !RecordJob()) {
            TraceLog(2, "Could not record the job from %s : refused\r\n", Printable(m_remoteHost).c_str());
            Refuse();
            m_state = CLOSING;
            return;
        }
        TraceLog(4, "TIMER Started (%lX)\r\n", m_identity);
        m_jobCompleteDeadline = m_link.Now() + kJobCompleteMs;
    }
    Acknowledge();
    m_state = RECEIVED_FILE;
    WaitForLine();
}

void CWinsockJobWnd::PeerClosed() {
    // A host that closed its side after its command still reads the answer.
    if (m_state == LISTING)
        return;
    // A file announced with count 0 runs to the end of the connection.
    if ((m_state == RECEIVING_CTRLFILE || m_state == RECEIVING_DATAFILES) && m_announcedSize == 0) {
        bool written = m_output && std::fclose(m_output) == 0;
        m_output = nullptr;
        if (written) {
            (m_state == RECEIVING_CTRLFILE ? m_controlFileReceived : m_dataFileReceived) = true;
            m_state = RECEIVED_FILE;
        }
    }
    ClosePeer();
}

void CWinsockJobWnd::TimerExpired() {
    if (m_state == CLOSING)
        return;
    ULONGLONG now = m_link.Now();
    auto passed = [&](ULONGLONG deadline) { return deadline && now >= deadline; };
    if (m_state == LISTING) {
        if (passed(m_listingDeadline) || m_document.ListingReady(m_printer, m_listingTicket)) {
            SendQueueState();
            m_listingPoll = 0;
            m_state = CLOSING;
            m_link.KillTimer();
            return;
        }
        m_listingPoll = now + kListingPollMs;
        ArmTimer();
        return;
    }
    if (passed(m_idleDeadline) || passed(m_jobCompleteDeadline)) {
        TraceLog(3, "TIMEOUT (%lX) Current Print Job Presumed Finished...\r\n", m_identity);
        ClosePeer();
        TraceLog(3, "return\r\n");
        return;
    }
    if (passed(m_lineDeadline)) {
        // A job whose files are all in is still handed over.
        TraceLog(3, "TIMEOUT (%lX) command line not complete from %s\r\n", m_identity,
                 Printable(m_remoteHost).c_str());
        ClosePeer();
        return;
    }
    if (m_state == RECEIVING_CTRLFILE || m_state == RECEIVING_DATAFILES)
        CheckWindow(now);
    if (m_state != CLOSING)
        ArmTimer();
}

void CWinsockJobWnd::ClosePeer() {
    m_link.KillTimer();
    TraceLog(4, "CLOSING...\r\n");
    if (m_state == RECEIVED_FILE && !m_handedOver) {
        TraceLog(4, "PRINTING...\r\n");
        SubmitJob();
    }
    m_state = CLOSING;
}

bool CWinsockJobWnd::WriteMap() {
    // The server's own record of where each data file went, kept apart from what the host sent.
    CString mapPath = CControlFile::MapFileName(m_controlFile);
    std::string map;
    for (const auto& [remote, local] : m_dataFiles)
        map += "[" + remote + "=" + local + "\n";
    const bool written = CControlFile::WriteSpoolFile(mapPath, map);
    if (!written)
        TraceLog(2, "Could not write \"%s\" : job not printed\r\n", mapPath.c_str());
    return written;
}

bool CWinsockJobWnd::AllNamedFilesIn() const {
    std::ifstream in(m_controlFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::vector<CString> printed = PrintedFiles(text.str());
    return std::all_of(printed.begin(), printed.end(),
                       [&](const CString& name) { return HasDataFile(name); });
}

bool CWinsockJobWnd::HasDataFile(const CString& name) const {
    return std::any_of(m_dataFiles.begin(), m_dataFiles.end(),
                       [&](const auto& file) { return file.first == name; });
}

bool CWinsockJobWnd::RecordJob() {
    if (!WriteMap() || !m_document.RecordReceivedJob(m_printer, m_controlFile, m_jobName, m_remoteHost))
        return false;
    m_recorded = true;
    return true;
}

bool CWinsockJobWnd::SubmitJob() {
    if (m_handedOver || !m_controlFileReceived || !m_dataFileReceived || m_controlFile.empty())
        return false;
    if (!WriteMap())
        return false;
    m_handedOver = true;
    const bool started = m_document.StartJob(m_printer, m_controlFile, m_jobName, m_remoteHost);
    if (m_recorded)
        m_document.ReleaseReceivedJob(m_controlFile);
    if (!started) {
        m_handedOver = false;
        return false;
    }
    return true;
}

void CWinsockJobWnd::EndJob() {
    if (m_handedOver)
        return;
    if (m_recorded) {
        // Acknowledged whole: never lost. A job that cannot start now keeps its record and files and
        // starts at the next start.
        if (!SubmitJob())
            m_document.ReleaseReceivedJob(m_controlFile);
        m_handedOver = true;
        return;
    }
    DiscardJobFiles();
}

void CWinsockJobWnd::ResetJob() {
    if (m_output) {
        std::fclose(m_output);
        m_output = nullptr;
    }
    EndJob();
    m_currentFile.clear();
    m_printedFiles.clear();
    CJobWnd::ResetJob();
}

void CWinsockJobWnd::DiscardJobFiles() {
    if (m_output) {
        std::fclose(m_output);
        m_output = nullptr;
    }
    for (const auto& [remote, local] : m_dataFiles)
        DeleteFile(local.c_str());
    if (!m_controlFile.empty()) {
        DeleteFile(CControlFile::MapFileName(m_controlFile).c_str());
        DeleteFile(m_controlFile.c_str());
    }
    m_controlFile.clear();
    m_dataFiles.clear();
}

void CWinsockJobWnd::Refuse() {
    static const BYTE negative = 0x01;
    m_link.Send(&negative, 1);
}

void CWinsockJobWnd::Acknowledge() {
    static const BYTE positive = 0x00;
    m_link.Send(&positive, 1);
}

void CWinsockJobWnd::QueueState(const std::vector<CString>& operands, bool longForm) {
    m_listingOperands = operands;
    m_listingLong = longForm;
    // The print system's word on the printer's jobs is waited for here, on the connection's timer: the
    // network thread serves every other connection meanwhile.
    if (!m_document.StartListing(m_printer, &m_listingTicket)) {
        SendQueueState();
        m_state = CLOSING;
        return;
    }
    m_idleDeadline = m_jobCompleteDeadline = m_lineDeadline = 0;
    m_listingDeadline = m_link.Now() + CLpd95Doc::kListingWaitMs;
    m_listingPoll = m_link.Now() + kListingPollMs;
    m_state = LISTING;
}

void CWinsockJobWnd::SendQueueState() {
    CString trouble;
    CString lines;
    for (const auto& entry : m_document.CurrentListing(m_printer, &trouble)) {
        if (!m_listingOperands.empty()) {
            CString job = entry.job.substr(0, entry.job.find('\t'));
            if (std::none_of(m_listingOperands.begin(), m_listingOperands.end(),
                             [&](const CString& o) { return o == job || o == entry.user; }))
                continue;
        }
        lines += entry.job + "\t" + entry.document;
        if (m_listingLong)
            lines += "\t" + entry.status + "\t" + entry.user;
        lines += "\r\n";
    }
    // What keeps every job from printing comes first, in both forms: lpq shows what it gets.
    CString reply =
        (trouble.empty() ? CString() : trouble + "\r\n") + (lines.empty() ? "No entries\r\n" : lines);
    reply.push_back('\0');
    m_link.Send(reply.data(), reply.size());
}

void CWinsockJobWnd::RemoveJobs(const std::vector<CString>& operands) {
    if (operands.empty())
        return;
    const CString& agent = operands[0];
    if (operands.size() == 1) {
        // The agent alone (what lprm sends with no job named) asks for the job printing now, and only
        // the agent's own: a job of another user, or the agent's jobs still waiting, stay.
        int removed = m_document.RemoveActiveJob(m_printer, m_remoteHost, agent);
        TraceLog(3, "REMOVE\t(printing now) from %s for %s : %d\r\n", m_remoteHost.c_str(), agent.c_str(),
                 removed);
        return;
    }
    for (size_t i = 1; i < operands.size(); ++i) {
        int removed = m_document.RemoveJobs(m_printer, operands[i], m_remoteHost, agent);
        TraceLog(3, "REMOVE\t%s from %s for %s : %d\r\n", operands[i].c_str(), m_remoteHost.c_str(),
                 agent.c_str(), removed);
    }
}

} // namespace qrt::lpd
