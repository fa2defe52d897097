// The print worker; see CPrintThread.h.
#include "lpd/CPrintThread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "lpd/CPrintQueue.h"
#include "lpd/CPrintSystemWatch.h"
#include "lpd/CTextLayout.h"
#include "lpd/JobReasons.h"
#include "lpd/LpdTrace.h"
#include "lpd/ServerThreads.h"
#include "platform/FileSystem.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Synchronization.h"
#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/Printing.h"

namespace qrt::lpd {
namespace {

// Files are read and sent in blocks of this size; nothing more of a file is held in memory.
constexpr size_t kBlockSize = 2048;
// How often a worker waiting for its turn looks whether it was cancelled.
constexpr DWORD kTurnCheckMs = 200;
// How often a worker behind others in line looks whether it is first.
constexpr int kLineCheckMs = 20;

CString Upper(CString text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// At most limit bytes of the text, never half a UTF-8 character.
CString Cut(CString text, size_t limit) {
    if (text.size() > limit) {
        size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

// What the print system's answer to a request comes to for a job.
JobTrouble TroubleOf(PrintSystemAnswer answer) {
    switch (answer) {
    case PrintSystemAnswer::kRefused:
        return JobTrouble::kRefused;
    case PrintSystemAnswer::kNoRecord:
        return JobTrouble::kNoRecord;
    case PrintSystemAnswer::kUnreachable:
        return JobTrouble::kUnreachable;
    case PrintSystemAnswer::kNoAnswer:
        return JobTrouble::kNoAnswer;
    case PrintSystemAnswer::kDone:
        break;
    }
    return JobTrouble::kFailed;
}

// Why the calling thread's last document did not reach the printer: the printer's reason when it refused,
// what became of the request when CUPS did not answer it, or the system's reason when it never went.
CString SendFailure(size_t line) {
    const CString text = qrt::printing::LastPrinterErrorText();
    if (qrt::printing::LastPrinterErrorIsRefusal())
        return JobReason(JobStep::kSend, JobTrouble::kRefused, line, text);
    if (text.empty())
        return JobReason(JobStep::kSpool, JobTrouble::kFailed, line, SystemErrorText(GetLastError()));
    if (text == "CUPS cannot be reached")
        return JobReason(JobStep::kSend, JobTrouble::kUnreachable, line);
    const CString broken = "CUPS did not answer: ";
    return JobReason(JobStep::kSend, JobTrouble::kNoAnswer, line,
                     text.compare(0, broken.size(), broken) == 0 ? text.substr(broken.size()) : text);
}

// The reasons a document may have printed, as the hand-over log keeps them.
constexpr std::pair<JobTrouble, const char*> kOperatorWords[] = {
    {JobTrouble::kHeldAgain, "held-again"},       {JobTrouble::kHeldAgainUntold, "held-again-untold"},
    {JobTrouble::kLostReleased, "lost-released"}, {JobTrouble::kLostReleasedUntold, "lost-released-untold"},
    {JobTrouble::kForgotten, "forgotten"},
};

CString OperatorWord(JobTrouble trouble) {
    for (const auto& [known, word] : kOperatorWords)
        if (known == trouble)
            return word;
    return {};
}

bool OperatorTrouble(const CString& word, JobTrouble* trouble) {
    for (const auto& [known, text] : kOperatorWords)
        if (word == text) {
            *trouble = known;
            return true;
        }
    return false;
}

// The line of workers waiting for their turn, by ticket: only the first in line asks for the turn.
std::mutex g_lineLock; // guards g_line and g_nextTicket
std::set<unsigned long long> g_line;
unsigned long long g_nextTicket = 1;

unsigned long long JoinLine() {
    std::lock_guard guard(g_lineLock);
    g_line.insert(g_nextTicket);
    return g_nextTicket++;
}

bool FirstInLine(unsigned long long ticket) {
    std::lock_guard guard(g_lineLock);
    return !g_line.empty() && *g_line.begin() == ticket;
}

void LeaveLine(unsigned long long ticket) {
    std::lock_guard guard(g_lineLock);
    g_line.erase(ticket);
}

LONG ScaleBy(LONG value, int numerator, int denominator) {
    return static_cast<LONG>((static_cast<long long>(value) * numerator) / denominator);
}

// A printer page as the text layout's surface.
class CPageSurface : public ITextSurface {
public:
    explicit CPageSurface(CDC& dc) : m_dc(dc) {}
    int MeasureText(const WCHAR* text, int count) override { return m_dc.GetTextExtentW(text, count).cx; }
    void DrawText(int x, int y, const WCHAR* text, int count) override {
        m_dc.TextOutW(m_origin.x + x, m_origin.y + y, text, count);
    }
    void NewPage() override {
        m_dc.EndPage();
        m_dc.StartPage();
    }
    POINT m_origin{0, 0};

private:
    CDC& m_dc;
};

} // namespace

CPrintThread::CPrintThread(std::shared_ptr<Owner> owner, const CString& printer, bool forcedRaw,
                           const CString& spoolFolder)
    : m_owner(std::move(owner)), m_printer(printer), m_forcedRaw(forcedRaw), m_spoolFolder(spoolFolder) {
    m_printEvent = OpenEvent(EVENT_ALL_ACCESS, FALSE, kPrintSyncEventName);
    if (!m_printEvent)
        m_printEvent = CreateEvent(nullptr, FALSE, TRUE, kPrintSyncEventName);
}

CPrintThread::~CPrintThread() {
    if (m_printEvent)
        CloseHandle(m_printEvent);
}

bool CPrintThread::StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost,
                            const LOGFONTA* font) {
    m_controlFile = controlFile;
    m_jobName = jobName;
    m_remoteHost = remoteHost;
    if (!m_reader.Open(controlFile, m_spoolFolder))
        return false;
    m_log.Open(controlFile);
    TakeOperatorHoldFrom(0);
    // The print system's jobs of documents sent before are this job's from the start (a listing shows
    // them as the job, not as jobs of their own).
    for (const auto& [line, entry] : m_log.Entries()) {
        if (entry.answered) {
            AddDocument(entry.id, entry.uuid, entry.held);
        } else {
            std::lock_guard guard(m_jobsLock);
            m_unanswered.push_back(entry.uuid);
        }
    }
    m_user = m_reader.GetUser();
    PrintFile first;
    if (!m_reader.NextPrintFile(&first))
        return false;
    m_reader.Rewind();
    if (font) {
        m_font = *font;
        m_hasFont = true;
    }
    m_ticket = JoinLine();
    ServerThreadStarting();
    try {
        std::thread([self = shared_from_this()]() mutable {
            self->Run();
            self.reset();
            ServerThreadEnded();
        }).detach();
    } catch (const std::system_error&) {
        ServerThreadEnded();
        LeaveLine(m_ticket);
        return false;
    }
    return true;
}

CString CPrintThread::ShownUserOf(const CString& user) {
    // RFC 1179 gives a user 31 bytes; a host may send any length, which no printer or trace needs.
    return Cut(user, 31);
}

std::vector<CPrintThread::SpoolerDocument> CPrintThread::SpoolerDocuments() const {
    std::lock_guard guard(m_jobsLock);
    return m_documents;
}

ULONGLONG CPrintThread::WaitingForPrintSystem() const {
    return CAskingPrintSystem::Waited(m_askingSince);
}

std::vector<CString> CPrintThread::UnansweredUuids() const {
    std::lock_guard guard(m_jobsLock);
    return m_unanswered;
}

CString CPrintThread::OperatorHold() const {
    std::lock_guard guard(m_jobsLock);
    return m_operatorHold;
}

void CPrintThread::TakeOperatorHoldFrom(size_t from) {
    CString reason;
    for (const auto& [line, entry] : m_log.Entries()) {
        JobTrouble trouble;
        if (line >= from && OperatorTrouble(entry.operatorHold, &trouble)) {
            reason = JobReason(JobStep::kAsk, trouble, line);
            break;
        }
    }
    std::lock_guard guard(m_jobsLock);
    m_operatorHold = reason;
}

void CPrintThread::AddDocument(DWORD id, const CString& uuid, bool held) {
    std::lock_guard guard(m_jobsLock);
    const auto known = std::find_if(m_documents.begin(), m_documents.end(),
                                    [&](const SpoolerDocument& document) { return document.uuid == uuid; });
    if (known != m_documents.end())
        *known = SpoolerDocument{id, uuid, held};
    else
        m_documents.push_back(SpoolerDocument{id, uuid, held});
}

CString CPrintThread::DocumentNameOf(const CString& remoteHost, const CString& user) {
    // Print systems take job names of a few hundred bytes at most (CUPS: 255).
    return Cut("From " + Upper(remoteHost) + " for user " + ShownUserOf(user), 255);
}

void CPrintThread::Run() {
    m_reader.Rewind();
    bool turn = false;
    while (!turn && !m_cancelled) {
        if (FirstInLine(m_ticket))
            turn = WaitForSingleObject(m_printEvent, kTurnCheckMs) == WAIT_OBJECT_0;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kLineCheckMs));
    }
    LeaveLine(m_ticket);
    if (turn && m_cancelled) {
        // Cancelled while the turn came: pass it on, or the next worker would wait for ever.
        SetEvent(m_printEvent);
        turn = false;
    }
    if (turn) {
        m_holdsTurn = true;
        m_printing = true;
        m_owner->WorkerStarted(*this);
        qrt::printing::PrinterEntry printer;
        {
            CAskingPrintSystem asking(m_askingSince);
            m_toPrintSystem =
                !(qrt::printing::FindPrinter(m_printer, &printer) && !printer.outputPath.empty());
        }
        CString lastPrinted;
        PrintFile file;
        bool failed = false;
        for (size_t line = 0; !m_cancelled && !failed && m_reader.NextPrintFile(&file); ++line) {
            // A file is deleted once all its copies are with the printer, so a job taken up again
            // after a failure goes on with the files it had not printed.
            if (!lastPrinted.empty() && lastPrinted != file.localPath) {
                DeleteFile(lastPrinted.c_str());
                lastPrinted.clear();
            }
            if (const CHandOverLog::Entry* logged = m_log.Find(line)) {
                const CHandOverLog::Entry entry = *logged; // the log changes as the document is released
                const HandedOver handed = AlreadyHandedOver(line, entry);
                if (handed == HandedOver::kUnknown || handed == HandedOver::kOperator) {
                    failed = true;
                    break;
                }
                if (!entry.operatorHold.empty())
                    TakeOperatorHoldFrom(line + 1);
                if (handed == HandedOver::kYes) {
                    TraceLog(3, "Job %s from %s : document %zu is with the printer already\r\n",
                             m_jobName.c_str(), m_remoteHost.c_str(), line + 1);
                    lastPrinted = file.localPath;
                    continue;
                }
            }
            bool raw = m_forcedRaw || file.kind == kLiteral || file.kind == kPostScript;
            FileResult result = raw ? PrintRaw(file, line) : PrintText(file, line);
            if (result == FileResult::kFailed)
                failed = true;
            else if (result == FileResult::kPrinted && !m_cancelled)
                lastPrinted = file.localPath;
        }
        if (!lastPrinted.empty() && !m_cancelled && !failed)
            DeleteFile(lastPrinted.c_str());
        m_printing = false;
        m_owner->WorkerFinished(*this, m_cancelled ? Outcome::kCancelled
                                       : failed    ? Outcome::kFailed
                                                   : Outcome::kPrinted);
        if (m_holdsTurn.exchange(false))
            SetEvent(m_printEvent);
    } else {
        m_owner->WorkerFinished(*this, Outcome::kCancelled);
    }
    m_owner->WorkerEnded();
}

CString CPrintThread::Unopened() const {
    const DWORD error = GetLastError();
    if (!m_toPrintSystem)
        return JobReason(JobStep::kOpen, JobTrouble::kFailed, 0, SystemErrorText(error));
    PrintSystemAnswer answer;
    {
        CAskingPrintSystem asking(m_askingSince);
        answer = PrintSystemHasPrinter(m_printer);
    }
    return JobReason(JobStep::kOpen, TroubleOf(answer), 0,
                     answer == PrintSystemAnswer::kNoRecord ? m_printer : "");
}

CPrintThread::HandedOver CPrintThread::HoldForOperator(JobTrouble trouble, size_t line, const CString& uuid) {
    m_error = JobReason(JobStep::kAsk, trouble, line);
    m_needsOperator = true;
    TraceLog(1, "Job %s from %s held for the operator : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(),
             m_error.c_str());
    DWORD witness = 0;
    {
        std::lock_guard guard(m_sendLock);
        const CHandOverLog::Entry* entry = m_log.Find(line);
        if (m_removed || m_abandoned || (entry && entry->operatorHold == OperatorWord(trouble))) {
            // Noted before: so was what the witness said.
        } else if (m_log.HeldForOperator(line, uuid, OperatorWord(trouble))) {
            // The log says from here on what the witness said (see RestartedSinceRelease).
            if (entry && entry->releasing)
                witness = entry->witness;
        } else {
            TraceLog(2, "Could not write %s\r\n", CHandOverLog::FileName(m_controlFile).c_str());
        }
    }
    DropWitness(witness, uuid);
    return HandedOver::kOperator;
}

void CPrintThread::DropWitness(DWORD witness, const CString& uuid) {
    // Not dropped here (abandoned, or CUPS did not answer), the print-system watch drops it once no job needs
    // it (CPrintQueue::DropLeftWitnesses).
    if (!witness || m_abandoned)
        return;
    CAskingPrintSystem asking(m_askingSince);
    DropPrintSystemWitness(witness, uuid);
}

PrintSystemRestart CPrintThread::RestartedSinceRelease(size_t line, const CHandOverLog::Entry& entry) {
    // A document held for the operator after its release was dropped its witness once the log said what the
    // witness did: a restart that was seen stays seen, and one that could not be told never can be.
    JobTrouble held;
    if (OperatorTrouble(entry.operatorHold, &held)) {
        if (held == JobTrouble::kHeldAgain || held == JobTrouble::kLostReleased)
            return PrintSystemRestart::kYes;
        if (held == JobTrouble::kHeldAgainUntold || held == JobTrouble::kLostReleasedUntold)
            return PrintSystemRestart::kUnknown;
    }
    PrintSystemRestart restart;
    {
        CAskingPrintSystem asking(m_askingSince);
        restart = PrintSystemRestartedSince(entry.witness, entry.uuid);
    }
    if (restart == PrintSystemRestart::kUnasked)
        m_error = JobReason(JobStep::kAsk, JobTrouble::kNoAnswer, line);
    return restart;
}

CPrintThread::HandedOver CPrintThread::AlreadyHandedOver(size_t line, const CHandOverLog::Entry& entry) {
    if (entry.answered && !entry.held) {
        AddDocument(entry.id, entry.uuid, false);
        return HandedOver::kYes;
    }
    // Sent, and not released or not answered: the print system may have it.
    if (!m_toPrintSystem)
        return HandedOver::kNo; // a file printer keeps no jobs to ask about
    // The print system cannot be asked now (m_error says why): a document that waited for the operator
    // still does, whatever keeps the print system from answering.
    const auto unasked = [&] {
        JobTrouble trouble;
        if (m_abandoned || !OperatorTrouble(entry.operatorHold, &trouble))
            return HandedOver::kUnknown;
        TraceLog(2, "Job %s from %s : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
        return HoldForOperator(trouble, line, entry.uuid);
    };
    if (!m_askedPrintSystem) {
        PrintSystemAnswer why = PrintSystemAnswer::kDone;
        bool asked = false;
        {
            CAskingPrintSystem asking(m_askingSince);
            asked = PrintSystemJobsOf(m_printer, m_printSystemJobs, false, &why);
        }
        if (!asked) {
            m_error = JobReason(JobStep::kAsk, TroubleOf(why), line);
            return unasked();
        }
        m_askedPrintSystem = true;
    }
    if (m_abandoned)
        return HandedOver::kUnknown;
    const CString document = "document " + std::to_string(line + 1);
    // A withdrawn request is cancelled wherever it shows up; the document goes again under a new uuid.
    const PrintSystemJob* listed = nullptr;
    if (!CPrintQueue::IsWithdrawn(m_printer, entry.uuid))
        for (const PrintSystemJob& job : m_printSystemJobs)
            if (job.uuid == entry.uuid)
                listed = &job;
    if (listed && listed->held) {
        AddDocument(listed->id, entry.uuid, true);
        if (entry.releasing) {
            // Held after a release without an answer: a print system that has not restarted since it was
            // told never got the release (it does not hold a job again by itself), so it is released again.
            // One that restarted may have printed it and lost the note of it.
            const PrintSystemRestart restart = RestartedSinceRelease(line, entry);
            if (m_abandoned)
                return HandedOver::kUnknown;
            if (restart == PrintSystemRestart::kUnasked)
                return unasked();
            if (restart != PrintSystemRestart::kNo)
                return HoldForOperator(restart == PrintSystemRestart::kYes ? JobTrouble::kHeldAgain
                                                                           : JobTrouble::kHeldAgainUntold,
                                       line, entry.uuid);
            TraceLog(2,
                     "Job %s from %s : %s let print again : the print system holds it and has not restarted "
                     "since it was asked to print it, so the request never reached it\r\n",
                     m_jobName.c_str(), m_remoteHost.c_str(), document.c_str());
        }
        const Released released = Release(line, entry.uuid, listed->id);
        // The earlier witness goes once the log no longer needs it.
        const CHandOverLog::Entry* now = m_log.Find(line);
        if (entry.releasing && (!now || now->witness != entry.witness))
            DropWitness(entry.witness, entry.uuid);
        if (released == Released::kReleased) {
            TraceLog(3, "Job %s from %s : %s released\r\n", m_jobName.c_str(), m_remoteHost.c_str(),
                     document.c_str());
            return HandedOver::kYes;
        }
        return HandedOver::kUnknown; // cancelled (the document stays held), or not released (m_error says
                                     // why)
    }
    if (listed) {
        // Released (by whoever), or ended: printed, or cancelled or aborted at the print system (CUPS lists
        // the jobs it ended among its history).
        const bool completed = listed->end == PrintSystemJobEnd::kCompleted;
        if (completed && entry.held)
            TraceLog(2, "Job %s from %s : %s ended at the printer\r\n", m_jobName.c_str(),
                     m_remoteHost.c_str(), document.c_str());
        // One that still prints is watched until CUPS ends it, with the witness of its release; one CUPS
        // ended otherwise than by printing it is watched too, and the watch holds it for the operator.
        const bool printing = listed->active || !completed;
        NoteSent(line, entry.uuid, listed->id, false, printing, entry.releasing ? entry.witness : 0);
        AddDocument(listed->id, entry.uuid, false);
        if (entry.releasing && !printing)
            DropWitness(entry.witness, entry.uuid);
        return HandedOver::kYes;
    }
    if (!entry.held) {
        // Sent without a hold (by an earlier version): not listed, it may have printed and been forgotten
        // (CUPS without job history), or its request may still come and print.
        return HoldForOperator(JobTrouble::kForgotten, line, entry.uuid);
    }
    if (entry.releasing) {
        // Unknown to a print system that was let print it. Not restarted since, it took the release, and
        // ended the job and forgot it (CUPS without job history); restarted, it may have printed it and been
        // lost with its state (CUPS stopped before it saved the job).
        const PrintSystemRestart restart = RestartedSinceRelease(line, entry);
        if (m_abandoned)
            return HandedOver::kUnknown;
        if (restart == PrintSystemRestart::kUnasked)
            return unasked();
        if (restart == PrintSystemRestart::kNo) {
            TraceLog(2, "Job %s from %s : %s ended at the printer, which keeps no record of it\r\n",
                     m_jobName.c_str(), m_remoteHost.c_str(), document.c_str());
            NoteSent(line, entry.uuid, entry.id, false);
            DropWitness(entry.witness, entry.uuid);
            return HandedOver::kYes;
        }
        return HoldForOperator(restart == PrintSystemRestart::kYes ? JobTrouble::kLostReleased
                                                                   : JobTrouble::kLostReleasedUntold,
                               line, entry.uuid);
    }
    if (m_abandoned)
        return HandedOver::kUnknown;
    // Sent held, never let print, and not listed: it has not printed. Its request has not come yet, or CUPS
    // lost the job (stopped before it saved it). Should the request still come, it waits held and is
    // cancelled; the document goes again now.
    CPrintQueue::Withdraw(m_printer, entry.uuid);
    TraceLog(2, "Job %s from %s : %s sent again, the print system has no record of it%s\r\n",
             m_jobName.c_str(), m_remoteHost.c_str(), document.c_str(),
             entry.answered ? " (it lost it)" : "");
    return HandedOver::kNo;
}

void CPrintThread::Remove() {
    std::lock_guard guard(m_sendLock);
    m_removed = true;
    m_cancelled = true;
}

void CPrintThread::Abandon() {
    {
        std::lock_guard guard(m_sendLock);
        m_abandoned = true;
        m_cancelled = true;
    }
    // Whoever clears the flag first passes the turn on: here, or the worker as it ends.
    if (m_holdsTurn.exchange(false))
        SetEvent(m_printEvent);
}

bool CPrintThread::NoteSending(size_t line, const CString& uuid) {
    std::lock_guard guard(m_sendLock);
    if (m_cancelled)
        return false;
    if (m_log.Sending(line, uuid, m_toPrintSystem))
        return true;
    m_error = JobReason(JobStep::kNote, JobTrouble::kFailed, line, CHandOverLog::FileName(m_controlFile));
    TraceLog(2, "Job %s from %s kept : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
    return false;
}

void CPrintThread::NoteNotTaken(size_t line, const CString& uuid) {
    // Only a refusal says the print system has no job; a broken connection leaves that open.
    std::lock_guard guard(m_sendLock);
    if (!m_removed && !m_abandoned && qrt::printing::LastPrinterErrorIsRefusal() &&
        !m_log.NotTaken(line, uuid))
        TraceLog(2, "Could not write %s\r\n", CHandOverLog::FileName(m_controlFile).c_str());
}

void CPrintThread::NoteSent(size_t line, const CString& uuid, DWORD id, bool held, bool printing,
                            DWORD witness) {
    // Not written: at the next start the print system is asked about the document's uuid instead.
    std::lock_guard guard(m_sendLock);
    if (m_removed || m_abandoned)
        return;
    if (!m_log.Sent(line, uuid, id, held))
        TraceLog(2, "Could not write %s\r\n", CHandOverLog::FileName(m_controlFile).c_str());
    // Let print: should CUPS bring it back held (stopped before it noted the print), it is known as this
    // job's, and never let print again; should CUPS lose it before it ends it, it waits for the operator.
    if (!held && m_toPrintSystem)
        CPrintQueue::NoteReleased(m_printer, uuid, line, m_jobName, m_remoteHost, m_user, printing, witness);
}

CPrintThread::Released CPrintThread::Release(size_t line, const CString& uuid, DWORD id) {
    if (m_cancelled)
        return Released::kCancelled;
    bool noted = false;
    bool cancelled = false;
    bool unwritten = false;
    DWORD witness = 0;
    CString words;
    PrintSystemAnswer answer;
    // Recorded before CUPS makes the witness: one that nobody drops (the server stopped meanwhile, or CUPS
    // did not answer) is dropped once no job needs it.
    CPrintQueue::BeginWitness(m_printer, uuid);
    {
        CAskingPrintSystem asking(m_askingSince);
        // The check for a cancellation and the note of the release are one step for Remove: a job removed
        // before it is never let print.
        answer = ReleasePrintSystemJob(
            m_printer, id, uuid,
            [&](DWORD made) {
                std::lock_guard guard(m_sendLock);
                witness = made;
                if (m_cancelled) {
                    cancelled = true;
                    return false;
                }
                if (!m_log.Releasing(line, uuid, id, made)) {
                    unwritten = true;
                    return false;
                }
                noted = true;
                return true;
            },
            &words);
    }
    if (!cancelled && answer == PrintSystemAnswer::kDone) {
        // The witness stays while CUPS prints the document (the print-system watch drops it once CUPS says
        // the job ended): should CUPS lose the job meanwhile, it tells whether CUPS restarted. Dropping it
        // here would keep the print turn for as long as CUPS takes to answer that.
        NoteSent(line, uuid, id, false, true, witness);
        CPrintQueue::EndWitness(uuid);
        AddDocument(id, uuid, false);
        return Released::kReleased;
    }
    CPrintQueue::EndWitness(uuid);
    if (cancelled)
        return Released::kCancelled;
    if (unwritten) {
        m_error = JobReason(JobStep::kNote, JobTrouble::kFailed, line, CHandOverLog::FileName(m_controlFile));
        TraceLog(2, "Job %s from %s kept : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
        return Released::kRefused;
    }
    // Any answer, or no connection, says it was not released: held (or gone, or its number another job's
    // now), and the retry asks again. A policy that does not let this user release his jobs shows here in
    // CUPS's own words.
    if (answer != PrintSystemAnswer::kNoAnswer) {
        NoteSent(line, uuid, id, true);
        if (noted)
            DropWitness(witness, uuid);
    }
    if (answer == PrintSystemAnswer::kNoRecord && !noted)
        TraceLog(2, "Job %s from %s : job %lu at the print system is not document %zu now : left alone\r\n",
                 m_jobName.c_str(), m_remoteHost.c_str(), static_cast<unsigned long>(id), line + 1);
    m_error = JobReason(JobStep::kRelease, TroubleOf(answer), line, words);
    TraceLog(2, "Job %s from %s kept : %s\r\n", m_jobName.c_str(), m_remoteHost.c_str(), m_error.c_str());
    return answer == PrintSystemAnswer::kNoAnswer ? Released::kUnknown : Released::kRefused;
}

bool CPrintThread::LetPrint(size_t line, const CString& uuid, DWORD id) {
    if (!m_toPrintSystem)
        return true;
    const Released released = Release(line, uuid, id);
    return released == Released::kReleased || released == Released::kCancelled;
}

CPrintThread::FileResult CPrintThread::PrintRaw(const PrintFile& file, size_t line) {
    std::FILE* in = std::fopen(file.localPath.c_str(), "rb");
    if (!in) {
        // Gone: printed before the job was taken up again.
        TraceLog(3, "Data file \"%s\" is not there : passed over\r\n", file.localPath.c_str());
        return FileResult::kSkipped;
    }
    HANDLE printer = nullptr;
    bool opened = false;
    {
        CAskingPrintSystem asking(m_askingSince);
        opened = OpenPrinterA(const_cast<LPSTR>(m_printer.c_str()), &printer, nullptr);
    }
    if (!opened) {
        std::fclose(in);
        m_error = Unopened();
        TraceLog(2, "Could not open printer %s : %s\r\n", m_printer.c_str(), m_error.c_str());
        return FileResult::kFailed;
    }
    TraceLog(1,
             m_forcedRaw ? "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\" (FORCED PREFORMATTED)\r\n"
                         : "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\" (PREFORMATTED)\r\n",
             m_remoteHost.c_str(), ShownUser().c_str(), m_printer.c_str());
    TraceLog(3, "JobName:\"%s\"\tFile:\"%s\"\r\n", m_jobName.c_str(), m_controlFile.c_str());
    CString name = DocumentName();
    DOC_INFO_1 info;
    info.pDocName = const_cast<LPSTR>(name.c_str());
    info.pDatatype = const_cast<LPSTR>("RAW");
    const CString uuid = CHandOverLog::NewUuid();
    qrt::printing::SetNextJobUuid(uuid, m_toPrintSystem);
    DWORD job = StartDocPrinterA(printer, 1, reinterpret_cast<LPBYTE>(&info));
    qrt::printing::SetNextJobUuid({});
    if (job == 0) {
        ClosePrinter(printer);
        std::fclose(in);
        m_error = JobReason(JobStep::kSpool, JobTrouble::kFailed, line, SystemErrorText(GetLastError()));
        TraceLog(2, "Could not StartDocPrinter for %s : %s\r\n", m_printer.c_str(), m_error.c_str());
        return FileResult::kFailed;
    }
    bool ok = StartPagePrinter(printer) != FALSE;
    if (!ok)
        m_error = JobReason(JobStep::kSpool, JobTrouble::kFailed, line, SystemErrorText(GetLastError()));
    BYTE block[kBlockSize];
    while (ok && !m_cancelled) {
        size_t n = std::fread(block, 1, sizeof block, in);
        size_t done = 0;
        while (done < n && !m_cancelled) {
            DWORD written = 0;
            if (!WritePrinter(printer, block + done, static_cast<DWORD>(n - done), &written) ||
                written == 0) {
                m_error =
                    JobReason(JobStep::kSpool, JobTrouble::kFailed, line, SystemErrorText(GetLastError()));
                TraceLog(2, "Could not write to %s : %s\r\n", m_printer.c_str(), m_error.c_str());
                ok = false;
                break;
            }
            done += written;
        }
        if (n < sizeof block)
            break;
    }
    std::fclose(in);
    bool noted = true;
    bool released = true;
    if (ok && !m_cancelled && (noted = NoteSending(line, uuid))) {
        EndPagePrinter(printer);
        {
            CAskingPrintSystem asking(m_askingSince);
            ok = EndDocPrinter(printer) != FALSE;
        }
        if (!ok) {
            m_error = SendFailure(line);
            TraceLog(2, "Could not finish the job on %s : %s\r\n", m_printer.c_str(), m_error.c_str());
            NoteNotTaken(line, uuid);
        } else {
            const DWORD id = qrt::printing::LastDocumentJob(printer);
            NoteSent(line, uuid, id, m_toPrintSystem);
            AddDocument(id, uuid, m_toPrintSystem);
            released = LetPrint(line, uuid, id);
        }
    } else {
        AbortPrinter(printer);
    }
    ClosePrinter(printer);
    if ((!noted && !m_cancelled) || !released)
        return FileResult::kFailed;
    // A document handed over just as the job was cancelled waits held at CUPS (and is logged so): the
    // next start lets it print, a removal of the job cancels it.
    if (m_cancelled)
        return FileResult::kSkipped;
    return ok ? FileResult::kPrinted : FileResult::kFailed;
}

CPrintThread::FileResult CPrintThread::PrintText(const PrintFile& file, size_t line) {
    std::FILE* in = std::fopen(file.localPath.c_str(), "rb");
    if (!in) {
        TraceLog(3, "Data file \"%s\" is not there : passed over\r\n", file.localPath.c_str());
        return FileResult::kSkipped;
    }
    CDC dc;
    bool created = false;
    {
        CAskingPrintSystem asking(m_askingSince);
        created = dc.CreateDC(nullptr, m_printer.c_str(), nullptr, nullptr);
    }
    if (!created) {
        std::fclose(in);
        m_error = Unopened();
        TraceLog(2, "Could not open printer %s : %s\r\n", m_printer.c_str(), m_error.c_str());
        return FileResult::kFailed;
    }
    RECT area{};
    dc.GetClipBox(&area);
    LOGFONTA font = m_font;
    if (!m_hasFont) {
        // Host listings are laid out in columns: a monospaced 10-point face unless the user chose one.
        font = LOGFONTA();
        font.lfHeight = -13;
        font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "Courier New");
    }
    // The stored font is in screen units; scale it to the printer's resolution for every document.
    font.lfHeight = ScaleBy(font.lfHeight, dc.GetDeviceCaps(LOGPIXELSY), 96);
    font.lfWidth = ScaleBy(font.lfWidth, dc.GetDeviceCaps(LOGPIXELSX), 96);
    CFont printFont;
    CFont* previous = nullptr;
    if (printFont.CreateFontIndirect(&font))
        previous = dc.SelectObject(&printFont);
    TEXTMETRICA metrics{};
    dc.GetTextMetrics(&metrics);
    int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    int charWidth = metrics.tmAveCharWidth;
    bool ok = lineHeight > 0 && charWidth > 0;
    int docId = 0;
    const CString uuid = CHandOverLog::NewUuid();
    bool noted = true;
    bool released = true;
    if (ok) {
        TraceLog(1, "JOB\tRemote:\"%s\"\tUser:\"%s\"\tPrinter:\"%s\"\r\n", m_remoteHost.c_str(),
                 ShownUser().c_str(), m_printer.c_str());
        TraceLog(3, "JobName:\"%s\"\tFile:\"%s\"\r\n", m_jobName.c_str(), m_controlFile.c_str());
        CString name = DocumentName();
        DOCINFO info;
        info.lpszDocName = name.c_str();
        qrt::printing::SetNextJobUuid(uuid, m_toPrintSystem);
        docId = dc.StartDoc(&info);
        qrt::printing::SetNextJobUuid({});
        ok = docId > 0 && dc.StartPage() > 0;
        if (!ok)
            m_error = JobReason(JobStep::kSpool, JobTrouble::kFailed, line, SystemErrorText(GetLastError()));
    }
    if (ok) {
        CPageSurface surface(dc);
        surface.m_origin = POINT{area.left, area.top};
        CTextLayout layout(surface, area.right - area.left, (area.bottom - area.top) / lineHeight, lineHeight,
                           charWidth);
        BYTE block[kBlockSize];
        while (!m_cancelled) {
            size_t n = std::fread(block, 1, sizeof block, in);
            layout.Feed(block, n, [this] { return m_cancelled.load(); });
            if (n < sizeof block)
                break;
        }
        if (m_cancelled || !(noted = NoteSending(line, uuid))) {
            dc.AbortDoc();
            ok = false;
        } else {
            dc.EndPage();
            int handedOver = 0;
            {
                CAskingPrintSystem asking(m_askingSince);
                handedOver = dc.EndDoc();
            }
            ok = handedOver > 0;
            if (!ok) {
                m_error = SendFailure(line);
                TraceLog(2, "Could not finish the job on %s : %s\r\n", m_printer.c_str(), m_error.c_str());
                NoteNotTaken(line, uuid);
            } else {
                const DWORD id = static_cast<DWORD>(handedOver);
                NoteSent(line, uuid, id, m_toPrintSystem);
                AddDocument(id, uuid, m_toPrintSystem);
                released = LetPrint(line, uuid, id);
            }
        }
    }
    std::fclose(in);
    if (previous)
        dc.SelectObject(previous);
    dc.DeleteDC();
    if ((!noted && !m_cancelled) || !released)
        return FileResult::kFailed;
    if (m_cancelled)
        return FileResult::kSkipped;
    if (!ok && lineHeight > 0 && charWidth > 0)
        return FileResult::kFailed;
    // A font the printer cannot measure never prints: passed over rather than retried for ever.
    return ok ? FileResult::kPrinted : FileResult::kSkipped;
}

} // namespace qrt::lpd
