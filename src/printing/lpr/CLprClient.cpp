// The RFC 1179 client: tables of job handles and the commands, subcommands and acknowledgements of
// print jobs, queue states and removals.
#include "printing/lpr/CLprClient.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

// One open handle: the job record with its connection. A job is broken once the daemon refused a step
// or a data file was left half-sent: from then on the connection carries nothing more, so that the
// daemon discards the job instead of queuing a control file that names data it never accepted.
struct CLprClient::Job {
    // The job owns its connection. Close and Abort reset it, so a null link marks a handle whose
    // connection is finished; SendLine then reports failure.
    std::unique_ptr<ILprLink> link;
    int timeoutSeconds = 0;
    std::string queue;
    // Stays 0 until the first command goes out, then holds that command's code. From then on it
    // decides which calls the handle accepts.
    int state = 0;
    std::string jobClass;
    std::string jobName;
    std::string mailUser;
    std::string user;
    int indent = 0;
    int printType = 0;
    int width = 0;
    std::string title;
    // Bytes promised by SetSize for the current data file, and bytes sent against that promise.
    // SendAnnounced sets both back to 0 once the data file is complete.
    long announced = 0;
    long sent = 0;
    // Set once the daemon acknowledges the receive-data-file subcommand, and cleared when that
    // data file ends.
    bool dataFileAnnounced = false;
    // Remains -1 until the first data file draws a number from the transport. Every later data
    // file and the control file reuse it.
    int jobNumber = -1;
    // One-based sequence that picks the data file's letter. AnnounceDataFile advances it before
    // sending, so a refused announcement still uses up a letter.
    int dataSequence = 1;
    // Control-file lines gathered per data file. Close sends them after the header lines.
    std::string dataLines;
    std::string headerLines;
    // Set only after a list or removal line was actually sent. The receive calls refuse to read
    // without it.
    bool listLineSent = false;
    bool broken = false;
};

namespace {

// These values are the command bytes sent on the wire. List sends `command` as its first byte, and
// `state` stores the same codes.
enum : int {
    kCommandPrintWaiting = 1,
    kCommandReceiveJob = 2,
    kCommandShortList = 3,
    kCommandLongList = 4,
    kCommandRemove = 5
};

// Pieces read from a file per send: the wire carries the same bytes whatever the piece size, and large
// pieces keep a big job from costing one system call per 128 bytes.
constexpr size_t kFilePiece = 64 * 1024;
// Pieces a producer fills, and received text handed to a consumer (plus its terminating zero).
constexpr int kProducerPiece = 128;
// The consumer text buffer holds 128 bytes, one of them kept for the terminating zero.
constexpr int kConsumerPiece = 127;

// Letters of successive data files: A to Z, then a to z, as RFC 1179 daemons expect; a job holds at
// most 52 data files.
constexpr int kMaxDataFiles = 52;

// Example: sequence 1 gives 'A', 26 gives 'Z', 27 gives 'a' and 52 gives 'z'. Callers keep the
// sequence within 1..kMaxDataFiles.
char DataFileLetter(int sequence) {
    return sequence <= 26 ? static_cast<char>('A' + sequence - 1) : static_cast<char>('a' + sequence - 27);
}

// A text placed into a command or control-file line may not end the line early or carry a NUL.
bool FitsLine(const char* text) {
    // The scan ends at the terminating zero, so only CR and LF can reject the text.
    for (const char* p = text; *p; ++p)
        if (*p == '\n' || *p == '\r')
            return false;
    return true;
}

// A queue, or the user that names the agent of a removal, is one blank-separated field of a command
// line: a blank inside it would make the rest of the text the daemon's next field (another agent, or
// jobs to remove).
bool IsOneField(const char* text) {
    return FitsLine(text) && std::strpbrk(text, " \t\v\f") == nullptr;
}

// Example: kind 'd', letter 'A', job 7 and host "pc1" give "dfA007pc1". "%03d" pads the number to
// at least three digits.
std::string FileName(char kind, char letter, int jobNumber, const std::string& host) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", jobNumber);
    return std::string(1, kind) + 'f' + letter + number + host;
}

} // namespace

// The transport opens connections and supplies job numbers and the local host name.
CLprClient::CLprClient(std::unique_ptr<ILprTransport> transport) : m_transport(std::move(transport)) {}

CLprClient::~CLprClient() = default;

// The code goes to the calling thread's record if that thread registered through Init, and
// otherwise to the shared library-wide slot. Returning -1 lets callers write `return Fail(...)`.
int CLprClient::Fail(int code) {
    std::lock_guard lock(m_tablesLock);
    auto record = m_errorRecords.find(std::this_thread::get_id());
    if (record != m_errorRecords.end())
        record->second = code;
    else
        m_libraryError = code;
    return -1;
}

// A registered thread reads its record and leaves it set. Any other thread reads the shared slot
// and clears it to 0.
int CLprClient::GetLastError() {
    std::lock_guard lock(m_tablesLock);
    auto record = m_errorRecords.find(std::this_thread::get_id());
    if (record != m_errorRecords.end())
        return record->second;
    return std::exchange(m_libraryError, 0);
}

// Counts nested Init calls. Each call registers the calling thread; a repeat from the same thread
// keeps its existing record but still raises the count. Fail is called only after the locked scope
// closes, because Fail takes m_tablesLock itself.
int CLprClient::Init() {
    {
        std::lock_guard lock(m_tablesLock);
        // The first Init after a full shutdown empties the handle table and every error record.
        if (m_initCount == 0) {
            m_jobs = {};
            m_errorRecords.clear();
        }
        if (m_errorRecords.size() < static_cast<size_t>(kTableSize)) {
            ++m_initCount;
            m_errorRecords.emplace(std::this_thread::get_id(), 0);
            return 0;
        }
    }
    return Fail(LPR_ERR_ERROR_RECORDS);
}

// The last Deinit empties the handle table. The jobs are moved into `freed` so they are destroyed
// after the lock is released; callers still holding a job from Find keep it alive.
int CLprClient::Deinit() {
    std::vector<std::shared_ptr<Job>> freed; // closed outside the lock
    {
        std::lock_guard lock(m_tablesLock);
        if (m_initCount > 0) {
            auto record = m_errorRecords.find(std::this_thread::get_id());
            if (record != m_errorRecords.end())
                m_errorRecords.erase(record);
            if (--m_initCount == 0) {
                m_errorRecords.clear();
                for (auto& job : m_jobs)
                    if (job)
                        freed.push_back(std::move(job));
            }
            return 0;
        }
    }
    return Fail(LPR_ERR_NOT_INITIALISED);
}

// Returns a shared copy, so a job released by another thread stays valid while the caller uses it.
// An out-of-range handle or an empty slot yields null.
std::shared_ptr<CLprClient::Job> CLprClient::Find(int handle) {
    std::lock_guard lock(m_tablesLock);
    if (handle < 0 || handle >= kTableSize)
        return nullptr;
    return m_jobs[static_cast<size_t>(handle)];
}

// Frees only the table slot. Any shared copy from Find keeps the Job itself alive.
void CLprClient::Release(int handle) {
    std::lock_guard lock(m_tablesLock);
    if (handle >= 0 && handle < kTableSize)
        m_jobs[static_cast<size_t>(handle)].reset();
}

// On success the handle returned is the index of the table slot that holds the job.
int CLprClient::Open(const char* host, const char* queue, int timeoutSeconds) {
    if (!host || !*host || !queue)
        return Fail(LPR_ERR_HOST_NOT_FOUND);
    // The queue travels in command lines: it may neither overflow its field nor end it early.
    if (std::strlen(queue) >= 128 || !IsOneField(queue))
        return Fail(LPR_ERR_TOO_LONG);
    // Checking for a free slot before connecting avoids opening a connection that could never get
    // a handle.
    bool full = false;
    {
        std::lock_guard lock(m_tablesLock);
        full = std::none_of(m_jobs.begin(), m_jobs.end(), [](const auto& job) { return !job; });
    }
    if (full)
        return Fail(LPR_ERR_HANDLE);
    int error = 0;
    // The transport may report its own error code; 0 falls back to LPR_ERR_CONNECTION.
    auto link = m_transport->Connect(host, error);
    if (!link)
        return Fail(error ? error : LPR_ERR_CONNECTION);
    auto job = std::make_shared<Job>();
    job->link = std::move(link);
    job->timeoutSeconds = timeoutSeconds;
    job->queue = queue;
    {
        std::lock_guard lock(m_tablesLock);
        for (int i = 0; i < kTableSize; ++i) {
            if (!m_jobs[static_cast<size_t>(i)]) {
                m_jobs[static_cast<size_t>(i)] = std::move(job);
                return i;
            }
        }
    }
    // Reached when other threads filled the last slots between the two scans. The new job and its
    // link are destroyed on return.
    return Fail(LPR_ERR_HANDLE);
}

// The member pointer picks which text field to set, and a null text stores an empty string. The
// limit is exclusive: SetUser's 32 accepts at most 31 characters.
int CLprClient::SetText(int handle, const char* text, size_t limit, std::string Job::*field) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (!text)
        text = "";
    if (std::strlen(text) >= limit || !FitsLine(text))
        return Fail(LPR_ERR_TOO_LONG);
    (*job).*field = text;
    return 0;
}

int CLprClient::SetUser(int handle, const char* user) {
    return SetText(handle, user, 32, &Job::user);
}
int CLprClient::SetClass(int handle, const char* jobClass) {
    return SetText(handle, jobClass, 32, &Job::jobClass);
}
int CLprClient::SetJobName(int handle, const char* jobName) {
    return SetText(handle, jobName, 100, &Job::jobName);
}
int CLprClient::SetMail(int handle, const char* mailUser) {
    return SetText(handle, mailUser, 128, &Job::mailUser);
}
int CLprClient::SetTitle(int handle, const char* title) {
    return SetText(handle, title, 80, &Job::title);
}

int CLprClient::SetIndent(int handle, int indent) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    return job->indent = indent;
}

// Returns the stored value. A nonzero width adds a W line to each later data file's control lines.
int CLprClient::SetWidth(int handle, int width) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    return job->width = width;
}

// The print type indexes kPrintTypeLetters, and that range is checked only when a data file is
// announced. Type 1 also adds a T title line.
int CLprClient::SetPrintType(int handle, int printType) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    return job->printType = printType;
}

// Only one announcement may be open at a time. SendAnnounced returns `announced` to 0 when the
// data file completes, which allows the next SetSize. A size of 0 leaves nothing announced, so the
// send calls then fail with LPR_ERR_NO_SIZE.
long CLprClient::SetSize(int handle, long size) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (job->announced != 0)
        return Fail(LPR_ERR_SIZE_ANNOUNCED);
    if (size < 0)
        return Fail(LPR_ERR_NO_SIZE);
    return job->announced = size;
}

bool CLprClient::SendLine(Job& job, const std::string& line) {
    return job.link && job.link->Send(line.data(), line.size(), job.timeoutSeconds);
}

// The byte starts nonzero, so only a zero actually received from the daemon counts as acceptance.
// A zero count maps to LPR_ERR_ACKNOWLEDGEMENT and a negative count to LPR_ERR_CONNECTION.
int CLprClient::Acknowledge(Job& job) {
    char byte = 1;
    int n = job.link->Receive(&byte, 1, job.timeoutSeconds);
    if (n > 0)
        return byte == 0 ? 0 : LPR_ERR_PROTOCOL;
    return n == 0 ? LPR_ERR_ACKNOWLEDGEMENT : LPR_ERR_CONNECTION;
}

// Only LPR_ERR_ACKNOWLEDGEMENT passes through unchanged; every other code, LPR_ERR_CONNECTION
// included, becomes `otherwise`.
int CLprClient::StepFailure(int acknowledgement, int otherwise) {
    // A host that never answered is told apart from one that refused or broke off: the first may only
    // be slow or unreachable behind a firewall, the second has seen the job.
    return acknowledgement == LPR_ERR_ACKNOWLEDGEMENT ? LPR_ERR_ACKNOWLEDGEMENT : otherwise;
}

// The first send call on a fresh handle opens the receive-job command. The state is set before
// sending, so a failed start leaves the handle broken in receive-job state, and later sends fail
// with LPR_ERR_PROTOCOL. A handle already used for another command gets LPR_ERR_STATE.
int CLprClient::StartReceiveJob(Job& job) {
    if (job.state == 0) {
        job.state = kCommandReceiveJob;
        const int ack =
            SendLine(job, std::string(1, '\2') + job.queue + '\n') ? Acknowledge(job) : LPR_ERR_PROTOCOL;
        if (ack != 0) {
            job.broken = true;
            return StepFailure(ack, LPR_ERR_PROTOCOL);
        }
        return 0;
    }
    if (job.state != kCommandReceiveJob)
        return LPR_ERR_STATE;
    return job.broken ? LPR_ERR_PROTOCOL : 0;
}

// Queues this data file's control lines and sends the receive-data-file subcommand. Example: size
// 1024 with name "dfA007pc1" sends "\3" then "1024 dfA007pc1\n". The lines queued are any I/W/T
// lines, then the type letter and name, then "UdfA007pc1", then "N" with the source name.
int CLprClient::AnnounceDataFile(Job& job, long size, const std::string& sourceName) {
    if (job.printType < 0 || job.printType >= static_cast<int>(std::strlen(kPrintTypeLetters)))
        return LPR_ERR_TOO_LONG;
    if (job.dataSequence > kMaxDataFiles || !FitsLine(sourceName.c_str()))
        return LPR_ERR_TOO_LONG;
    if (job.jobNumber == -1) {
        // A job number below 1 is treated as a transport failure.
        job.jobNumber = m_transport->NextJobNumber();
        if (job.jobNumber < 1)
            return LPR_ERR_SOCKETS;
    }
    const std::string host = m_transport->LocalHostName();
    if (host.empty())
        return LPR_ERR_SOCKETS;
    const std::string name = FileName('d', DataFileLetter(job.dataSequence), job.jobNumber, host);

    std::string lines;
    if (job.indent != 0)
        lines += "I" + std::to_string(job.indent) + "\n";
    if (job.width != 0)
        lines += "W" + std::to_string(job.width) + "\n";
    // The job title takes precedence; the source name serves as the title only when no title was
    // set.
    if (job.printType == 1 && (!job.title.empty() || !sourceName.empty()))
        lines += "T" + (job.title.empty() ? sourceName : job.title) + "\n";
    lines += kPrintTypeLetters[job.printType] + name + "\n";
    lines += "U" + name + "\n";
    lines += "N" + sourceName + "\n";
    job.dataLines += lines;
    ++job.dataSequence;

    const int ack =
        SendLine(job, "\3" + std::to_string(size) + " " + name + "\n") ? Acknowledge(job) : LPR_ERR_PROTOCOL;
    if (ack != 0) {
        job.broken = true;
        return StepFailure(ack, LPR_ERR_PROTOCOL);
    }
    job.dataFileAnnounced = true;
    return 0;
}

// The path doubles as the source name for the N line and for the fallback T title.
long CLprClient::SendFile(int handle, const char* path) {
    return SendFileAs(handle, path, path);
}

// Sends one whole file as one data file, so a pending SetSize announcement blocks it. The file's
// size comes from opening it at its end, after which the stream rewinds to the start. The return
// value is the number of bytes sent.
long CLprClient::SendFileAs(int handle, const char* path, const char* sourceName) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (job->announced != 0)
        return Fail(LPR_ERR_SIZE_ANNOUNCED);
    if (!job->link)
        return Fail(LPR_ERR_NO_CONNECTION);
    if (int error = StartReceiveJob(*job))
        return Fail(error);

    std::ifstream file(path ? path : "", std::ios::binary | std::ios::ate);
    if (!file)
        return Fail(LPR_ERR_FILE);
    const std::streamoff measured = file.tellg();
    if (measured < 0 || !file.seekg(0))
        return Fail(LPR_ERR_FILE);
    const long size = static_cast<long>(measured);

    if (int error = AnnounceDataFile(*job, size, sourceName ? sourceName : ""))
        return Fail(StepFailure(error, LPR_ERR_PROTOCOL));
    // The buffer has at least one byte even for an empty file. In that case the loop is skipped
    // and the terminating zero follows the announcement directly.
    std::vector<char> piece(std::min(kFilePiece, static_cast<size_t>(std::max(size, 1L))));
    long sent = 0;
    while (sent < size) {
        const size_t want = static_cast<size_t>(std::min<long>(static_cast<long>(piece.size()), size - sent));
        file.read(piece.data(), static_cast<std::streamsize>(want));
        if (static_cast<size_t>(file.gcount()) != want) {
            job->broken = true; // the file shrank: its data file can never be completed
            return Fail(LPR_ERR_FILE);
        }
        if (!job->link->Send(piece.data(), want, job->timeoutSeconds)) {
            job->broken = true;
            return Fail(LPR_ERR_PROTOCOL);
        }
        sent += static_cast<long>(want);
    }
    // Every announced byte is out at this point; only the terminating zero and its acknowledgement
    // remain.
    job->dataFileAnnounced = false;
    const char zero = 0;
    const int ack = job->link->Send(&zero, 1, job->timeoutSeconds) ? Acknowledge(*job) : LPR_ERR_PROTOCOL;
    if (ack != 0) {
        job->broken = true;
        return Fail(StepFailure(ack, LPR_ERR_PROTOCOL));
    }
    return sent;
}

// Shared by the buffer and callback senders, Close and Abort. It returns negated error codes
// rather than calling Fail, so each caller decides whether to report them. Example: after
// SetSize(300), sending 200 returns 200. Sending 100 more returns 300, resets the counters and
// ends the file with a zero byte. Sending 150 after the first 200 would instead fail without
// sending anything.
long CLprClient::SendAnnounced(Job& job, const char* data, long length, int announceFailure) {
    if (length > job.announced - job.sent)
        return -LPR_ERR_MORE_THAN_SIZE;
    // The data file is announced lazily, with the full announced size, on the first chunk.
    if (!job.dataFileAnnounced) {
        if (int error = AnnounceDataFile(job, job.announced, ""))
            return -StepFailure(error, announceFailure);
    }
    if (length > 0 && !job.link->Send(data, static_cast<size_t>(length), job.timeoutSeconds)) {
        job.broken = true;
        return -LPR_ERR_PROTOCOL;
    }
    job.sent += length;
    // The total is captured before the counters reset, so the call that completes the file reports
    // the full count.
    const long total = job.sent;
    if (job.sent == job.announced) {
        job.sent = job.announced = 0;
        job.dataFileAnnounced = false;
        const char zero = 0;
        const int ack = job.link->Send(&zero, 1, job.timeoutSeconds) ? Acknowledge(job) : LPR_ERR_PROTOCOL;
        if (ack != 0) {
            job.broken = true;
            return -StepFailure(ack, announceFailure);
        }
    }
    return total;
}

// A zero length is accepted: it announces the data file if needed and sends no data. The result is
// the running total within the current data file.
long CLprClient::SendDataBuffer(int handle, const char* data, long length) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (!job->link)
        return Fail(LPR_ERR_NO_CONNECTION);
    if (int error = StartReceiveJob(*job))
        return Fail(error);
    if (job->announced == 0 || job->sent >= job->announced)
        return Fail(LPR_ERR_NO_SIZE);
    if (length < 0 || (length > 0 && !data))
        return Fail(LPR_ERR_MORE_THAN_SIZE);
    long result = SendAnnounced(*job, data, length, LPR_ERR_PROTOCOL);
    return result < 0 ? Fail(static_cast<int>(-result)) : result;
}

// Each request asks the producer for at most 128 bytes and never more than remain announced. The
// loop stops when the producer returns zero or less, or when the data file completes, and the
// result counts bytes delivered in this call. Failures of the announcement or the final
// acknowledgement are reported as LPR_ERR_CONNECTION unless the daemon never answered.
long CLprClient::SendDataCallback(int handle, LprProducer producer) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (!job->link)
        return Fail(LPR_ERR_NO_CONNECTION);
    if (int error = StartReceiveJob(*job))
        return Fail(error);
    if (job->announced == 0 || job->sent >= job->announced || !producer)
        return Fail(LPR_ERR_NO_SIZE);
    long delivered = 0;
    char piece[kProducerPiece];
    while (job->announced > 0 && job->sent < job->announced) {
        const int capacity = static_cast<int>(std::min<long>(kProducerPiece, job->announced - job->sent));
        const int n = producer(handle, piece, capacity, 2);
        if (n <= 0)
            break;
        if (n > capacity)
            return Fail(LPR_ERR_MORE_THAN_SIZE);
        // Computed beforehand because SendAnnounced resets `sent` and `announced` to 0 on
        // completion.
        const bool completes = job->sent + n == job->announced;
        long result = SendAnnounced(*job, piece, n, LPR_ERR_CONNECTION);
        if (result < 0)
            return Fail(static_cast<int>(-result));
        delivered += n;
        if (completes)
            break;
    }
    return delivered;
}

// The handle is released first, so it is freed even when sending fails. In receive-job state a
// broken job sends nothing more, and a job with nothing left owed gets its control file. A partly
// sent job is padded and aborted. Handles in any other state only drop their link.
int CLprClient::Close(int handle) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    Release(handle);
    if (!job->link)
        return Fail(LPR_ERR_NO_CONNECTION);
    int error = 0;
    if (job->state == kCommandReceiveJob && job->broken) {
        error = LPR_ERR_PROTOCOL;
    } else if (job->state == kCommandReceiveJob && job->sent == job->announced) {
        std::string header;
        const std::string host = m_transport->LocalHostName();
        if (host.empty()) {
            error = LPR_ERR_SOCKETS;
        } else if (job->dataLines.empty()) {
            // Nothing was ever announced, so no control file is sent and the job ends with this
            // error.
            error = LPR_ERR_NO_DATA_FILE;
        } else {
            if (!job->jobName.empty())
                header += "J" + job->jobName + "\n";
            header += "H" + host + "\n";
            if (!job->user.empty())
                header += "P" + job->user + "\n";
            if (!job->mailUser.empty())
                header += "M" + job->mailUser + "\n";
            if (!job->jobClass.empty())
                header += "C" + job->jobClass + "\n";
            if (!job->user.empty())
                header += "L" + job->user + "\n";
            job->headerLines = header;
            // The control file ends with an explicit zero byte, sent together with the content.
            // The announced count (`control.size() - 1`) leaves that byte out.
            const std::string control = header + job->dataLines + std::string(1, '\0');
            const std::string name = FileName('c', 'A', job->jobNumber, host);
            // The job number was set by AnnounceDataFile, which must have run because dataLines is
            // not empty.
            int ack = SendLine(*job, "\2" + std::to_string(control.size() - 1) + " " + name + "\n")
                          ? Acknowledge(*job)
                          : LPR_ERR_PROTOCOL;
            if (ack == 0)
                ack = SendLine(*job, control) ? Acknowledge(*job) : LPR_ERR_PROTOCOL;
            if (ack != 0)
                error = StepFailure(ack, LPR_ERR_PROTOCOL);
        }
    } else if (job->state == kCommandReceiveJob) {
        // Announced data missing: complete the data file with zero bytes, then abort the job.
        std::vector<char> zeros(static_cast<size_t>(job->announced - job->sent));
        // Results are ignored here, and the abort line below is attempted whether or not the
        // padding succeeded. SendAnnounced also announces the data file first if SetSize was
        // called but no data followed.
        SendAnnounced(*job, zeros.data(), static_cast<long>(zeros.size()), LPR_ERR_PROTOCOL);
        // Under RFC 1179, receive-job subcommand 1 tells the daemon to abort the job.
        SendLine(*job, "\1\n");
    }
    // The error goes through Fail only after the link is dropped.
    job->link.reset();
    return error ? Fail(error) : 0;
}

// Returns 0 for any valid handle, whatever the sends do. Padding happens only for an intact job
// whose data file is announced and still short of its size.
int CLprClient::Abort(int handle) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    Release(handle);
    if (job->link) {
        if (job->state == kCommandReceiveJob && !job->broken && job->announced > job->sent &&
            job->dataFileAnnounced) {
            std::vector<char> zeros(static_cast<size_t>(job->announced - job->sent));
            SendAnnounced(*job, zeros.data(), static_cast<long>(zeros.size()), LPR_ERR_PROTOCOL);
        }
        SendLine(*job, "\1\n");
        job->link.reset();
    }
    return 0;
}

// Allowed only on a fresh handle. Afterwards the state blocks every other command on it.
int CLprClient::PrintWaiting(int handle) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (job->state != 0)
        return Fail(LPR_ERR_STATE);
    job->state = kCommandPrintWaiting;
    const int ack = SendLine(*job, "\1" + job->queue + "\n") ? Acknowledge(*job) : LPR_ERR_PROTOCOL;
    if (ack != 0)
        return Fail(StepFailure(ack, LPR_ERR_PROTOCOL));
    return 0;
}

// The line is the command byte, the queue, a blank, then the operands. No acknowledgement is read;
// the daemon's answer is read through the receive calls. The state is set before sending, so a
// failed send still leaves the handle unusable for other commands.
int CLprClient::List(int handle, int command, const char* list) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (job->state != 0)
        return Fail(LPR_ERR_STATE);
    if (!list)
        list = "";
    if (!FitsLine(list))
        return Fail(LPR_ERR_TOO_LONG);
    job->state = command;
    if (!SendLine(*job, std::string(1, static_cast<char>(command)) + job->queue + " " + list + "\n"))
        return Fail(LPR_ERR_PROTOCOL);
    job->listLineSent = true;
    return 0;
}

int CLprClient::ShortList(int handle, const char* list) {
    return List(handle, kCommandShortList, list);
}
int CLprClient::LongList(int handle, const char* list) {
    return List(handle, kCommandLongList, list);
}

// May be repeated. The first call sends the remove command, e.g. queue "lp", user "bob", list "12"
// gives "\5lp bob 12\n". Later calls send only further operand lines such as "bob 13\n".
int CLprClient::Remove(int handle, const char* list) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    if (job->user.empty())
        return Fail(LPR_ERR_NO_USER);
    if (job->state != 0 && job->state != kCommandRemove)
        return Fail(LPR_ERR_STATE);
    if ((list && !FitsLine(list)) || !IsOneField(job->user.c_str()))
        return Fail(LPR_ERR_TOO_LONG);
    std::string line = list ? job->user + " " + list + "\n" : job->user + "\n";
    if (job->state == 0) {
        job->state = kCommandRemove;
        line = "\5" + job->queue + " " + line;
    }
    if (!SendLine(*job, line))
        return Fail(LPR_ERR_PROTOCOL);
    job->listLineSent = true;
    return 0;
}

// Returns the bytes read, or 0 once the daemon closes. Only kLinkFailed counts as an error; any
// other negative result also reads as 0.
int CLprClient::ReceiveBuffer(int handle, char* buffer, int capacity, bool removal) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    const bool stateFits = removal ? job->state == kCommandRemove
                                   : (job->state == kCommandShortList || job->state == kCommandLongList);
    if (!stateFits || !job->listLineSent)
        return Fail(LPR_ERR_STATE);
    if (!buffer || capacity <= 0)
        return 0;
    const int n = job->link->Receive(buffer, static_cast<size_t>(capacity), job->timeoutSeconds);
    if (n == ILprLink::kLinkFailed)
        return Fail(LPR_ERR_CONNECTION);
    return std::max(n, 0); // the daemon ends its answer by closing the connection
}

// Each received chunk is offered to the consumer as zero-terminated text together with the
// handle's state. Bytes the consumer leaves are moved to the front and offered again at once. The
// call returns when the daemon closes, or when the consumer takes nothing. The total counts bytes
// received, including any the consumer did not take.
long CLprClient::ReceiveCallback(int handle, LprConsumer consumer, bool removal) {
    auto job = Find(handle);
    if (!job)
        return Fail(LPR_ERR_HANDLE);
    const bool stateFits = removal ? job->state == kCommandRemove
                                   : (job->state == kCommandShortList || job->state == kCommandLongList);
    if (!stateFits || !job->listLineSent || !consumer)
        return Fail(LPR_ERR_STATE);
    char text[kConsumerPiece + 1];
    int pending = 0;
    long total = 0;
    for (;;) {
        const int n = job->link->Receive(text + pending, static_cast<size_t>(kConsumerPiece - pending),
                                         job->timeoutSeconds);
        if (n == 0)
            return total;
        // An error after some data has arrived still returns the count received so far.
        if (n < 0)
            return total > 0 ? total : Fail(LPR_ERR_CONNECTION);
        total += n;
        pending += n;
        while (pending > 0) {
            text[pending] = '\0';
            // A consumer that claims more than it was offered is treated as having taken exactly
            // the bytes offered.
            const int consumed = std::min(consumer(handle, text, pending, job->state), pending);
            if (consumed <= 0)
                return total;
            std::memmove(text, text + consumed, static_cast<size_t>(pending - consumed));
            pending -= consumed;
        }
    }
}

// These wrappers differ only in which command state the receive calls require: list states here,
// the remove state for the removal variants.
int CLprClient::RecvListBuffer(int handle, char* buffer, int capacity) {
    return ReceiveBuffer(handle, buffer, capacity, false);
}
long CLprClient::RecvListCallback(int handle, LprConsumer consumer) {
    return ReceiveCallback(handle, consumer, false);
}
int CLprClient::RemoveResponseBuffer(int handle, char* buffer, int capacity) {
    return ReceiveBuffer(handle, buffer, capacity, true);
}
long CLprClient::RemoveResponseCallback(int handle, LprConsumer consumer) {
    return ReceiveCallback(handle, consumer, true);
}
