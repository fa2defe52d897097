// A print worker: prints one received job on one printer, on a thread of its own. It reads the job's
// control file, and for every print line whose data file the server received it prints that file raw
// (l and o lines, or every line of a queue set to unformatted jobs) or as laid-out text (f and p). The
// workers of all queues take turns through the named event "QrtLpdPrintSyncEvent", so one job prints
// at a time; within the server they take it in the order their jobs came (a ticket each), so that a
// listing shows jobs in the order they will print. A worker reports its start and end to its owner (the
// job's print queue), from its thread.
//
// Each document a worker hands over is noted in the job's hand-over log before it goes (CHandOverLog):
// a job taken up again after the server was stopped, or after its printer failed it, passes over the
// documents the printer's print system already has, and asks that print system about any document sent
// without an answer before sending it again. A document goes to CUPS held and is released once its answer
// is noted, so that one CUPS does not list can be sent again at once: should its request still reach
// CUPS, it waits there held and is cancelled (CPrintQueue::Withdraw). A release goes by the document's job
// number only while that number still names the document's job-uuid (CUPS gives the numbers of jobs it
// lost to new jobs), and is noted before it is asked for, with CUPS's witness of its restarts: a document
// whose release was not confirmed and that CUPS holds again is released again where CUPS has not restarted
// since (the release never reached it); where CUPS restarted, or that cannot be told, it may have printed
// (CUPS stopped before it noted so), and its job waits for the operator.
//
// A worker may be left inside a request to CUPS when its server ends (Abandon): it then writes nothing
// more, lets nothing print, and never reaches its owner again; its job's log says what became of each
// document, and the next start takes the job up.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "lpd/CControlFile.h"
#include "lpd/CHandOverLog.h"
#include "lpd/JobReasons.h"
#include "platform/PrintSystemJobs.h"
#include "platform/Types.h"
#include "platform/ui/Fonts.h"

namespace qrt::lpd {

inline constexpr const char* kPrintSyncEventName = "QrtLpdPrintSyncEvent";

class CPrintThread : public std::enable_shared_from_this<CPrintThread> {
public:
    // How a job ended: printed (every file handed to the printer), cancelled, or stopped because the
    // printer could not take it (the files not yet printed are still there; Error() says why).
    enum class Outcome { kPrinted, kCancelled, kFailed };
    class Owner {
    public:
        virtual ~Owner() = default;
        virtual void WorkerStarted(CPrintThread& worker) = 0;
        // After the last file; the job's files are still there.
        virtual void WorkerFinished(CPrintThread& worker, Outcome outcome) = 0;
        // After WorkerFinished, as the very last thing the thread does with the worker's owner.
        virtual void WorkerEnded() = 0;
    };

    CPrintThread(std::shared_ptr<Owner> owner, const CString& printer, bool forcedRaw,
                 const CString& spoolFolder);
    ~CPrintThread();

    // Reads the control file; false (no thread) when it names no data file that was received or the
    // thread cannot start. font may be null (a monospaced default).
    bool StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost,
                  const LOGFONTA* font);
    // Stops at the next check: between print lines, blocks and text runs (also while waiting its turn).
    void Cancel() { m_cancelled = true; }
    bool IsCancelled() const { return m_cancelled; }
    // Cancels for good (the job was removed): no document goes after this returns, so the job's log then
    // names every request that may still reach the print system.
    void Remove();
    bool Removed() const { return m_removed; }
    // Cancels for good because the server ends without waiting for the worker: from here on it notes
    // nothing, lets nothing print and passes its print turn on (at once, when it holds it).
    void Abandon();

    const CString& ControlFile() const { return m_controlFile; }
    const CString& JobName() const { return m_jobName; }
    const CString& RemoteHost() const { return m_remoteHost; }
    const CString& User() const { return m_user; }
    // The user as printers, listings and the trace are given it: bounded, however long the host's.
    CString ShownUser() const { return ShownUserOf(m_user); }
    static CString ShownUserOf(const CString& user);
    const CString& Printer() const { return m_printer; }
    // Whether the worker has its turn at the printer (else it waits for it).
    bool IsPrinting() const { return m_printing; }
    // How long the worker has waited for the print system's answer to a request, in ms (0: it waits for
    // none now).
    ULONGLONG WaitingForPrintSystem() const;
    // "From " + host (upper case) + " for user " + user: the spooler document's name.
    CString DocumentName() const { return DocumentNameOf(m_remoteHost, m_user); }
    static CString DocumentNameOf(const CString& remoteHost, const CString& user);
    // Why the printer could not take the job (after Outcome::kFailed).
    const CString& Error() const { return m_error; }
    // After Outcome::kFailed: the job waits for the operator, since trying again might print a document
    // twice (Error() says which).
    bool NeedsOperator() const { return m_needsOperator; }
    // Why the job waited for the operator when it was taken up again (its log says so), while the worker
    // asks the print system whether that still holds (any thread); empty when it did not. A print system
    // that cannot be asked leaves the job waiting for the operator for that reason.
    CString OperatorHold() const;
    // The documents of this job that the spooler has (any thread): its identifier, the job-uuid, and
    // whether it waits there held (not released).
    struct SpoolerDocument {
        DWORD id = 0;
        CString uuid;
        bool held = false;
    };
    std::vector<SpoolerDocument> SpoolerDocuments() const;
    // The job-uuids of the documents an earlier run sent without hearing the answer (any thread): a job
    // CUPS lists under one of them is this job's.
    std::vector<CString> UnansweredUuids() const;

private:
    void Run();
    enum class FileResult { kPrinted, kSkipped, kFailed };
    // line: the print line's place among the job's print lines, its key in the hand-over log.
    FileResult PrintRaw(const PrintFile& file, size_t line);
    FileResult PrintText(const PrintFile& file, size_t line);
    // Whether the print system already has the document of a print line that the log names: yes (it
    // answered, or it lists the document's uuid: released now if it waits held), no (send it: sent held,
    // never released and not listed, it has not printed; the request without an answer is withdrawn), not
    // known (it cannot be asked now, or did not release it), or only the operator can tell (it may have
    // printed, and sending or releasing it again might print it twice; Error() says why).
    enum class HandedOver { kYes, kNo, kUnknown, kOperator };
    HandedOver AlreadyHandedOver(size_t line, const CHandOverLog::Entry& entry);
    // For a document whose release was asked for without an answer: what the print system's witness says
    // of its restarts since, or said when the document was held for the operator (kUnasked: m_error says
    // why).
    PrintSystemRestart RestartedSinceRelease(size_t line, const CHandOverLog::Entry& entry);
    // The print system's witness of its restarts, made for the document's uuid, is not needed any more (0:
    // there is none).
    void DropWitness(DWORD witness, const CString& uuid);
    // Notes in the log that the document waits for the operator (so that it still does when the print system
    // cannot be asked at the next start), and drops the witness of its release, which has said what it can.
    HandedOver HoldForOperator(JobTrouble trouble, size_t line, const CString& uuid);
    // The operator hold of the first print line from line on that the log holds for the operator, or none.
    void TakeOperatorHoldFrom(size_t line);
    // Why the printer could not be opened (right after the failure).
    CString Unopened() const;
    // Notes the document in the log before it goes; false (the document must not go) when the job was
    // cancelled or the log cannot be written.
    bool NoteSending(size_t line, const CString& uuid);
    // printing: released, and CUPS has not said the job ended (watched from here on, with its witness).
    void NoteSent(size_t line, const CString& uuid, DWORD id, bool held, bool printing = false,
                  DWORD witness = 0);
    void NoteNotTaken(size_t line, const CString& uuid);
    void AddDocument(DWORD id, const CString& uuid, bool held);
    // Lets a document the print system holds print, unless the job was cancelled first (a removal then
    // finds it held and withdraws it; a stop leaves it held for the next start). The release is noted
    // before it is asked for. Refused: not released (m_error says why; the retry asks again, or sends the
    // document again where CUPS gave its number to another job); unknown: no answer came (m_error says so;
    // it may have printed).
    enum class Released { kReleased, kCancelled, kRefused, kUnknown };
    Released Release(size_t line, const CString& uuid, DWORD id);
    // Release for a document just handed over; false (m_error says why) when it was not let print.
    bool LetPrint(size_t line, const CString& uuid, DWORD id);

    std::shared_ptr<Owner> m_owner;
    CString m_printer;
    bool m_forcedRaw;
    CString m_spoolFolder;
    CString m_controlFile;
    CString m_jobName;
    CString m_remoteHost;
    CString m_user;
    CControlFile m_reader;
    CHandOverLog m_log;
    bool m_toPrintSystem = true; // the printer is CUPS's (not a file): documents go held
    bool m_askedPrintSystem = false;
    std::vector<PrintSystemJob> m_printSystemJobs; // the jobs it keeps for the printer
    bool m_needsOperator = false;
    LOGFONTA m_font{};
    bool m_hasFont = false;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_removed{false};
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_holdsTurn{false};            // has the print turn and has not passed it on
    mutable std::atomic<ULONGLONG> m_askingSince{0}; // see CAskingPrintSystem
    // A document's last check of m_cancelled and its log entry are one step for Remove and Abandon, and no
    // log entry follows a removal (it deleted the log) or an abandonment (the next start owns the log). Never
    // held while the print system is asked.
    std::mutex m_sendLock;
    std::atomic<bool> m_printing{false};
    HANDLE m_printEvent = nullptr;
    CString m_error;
    // Guards m_documents, m_unanswered and m_operatorHold, which listings read while it prints.
    mutable std::mutex m_jobsLock;
    std::vector<SpoolerDocument> m_documents;
    std::vector<CString> m_unanswered;
    CString m_operatorHold;
    unsigned long long m_ticket = 0; // place in the server's line for the printer turn
};

} // namespace qrt::lpd
