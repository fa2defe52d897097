// A print queue: one printer of the machine under the queue name that hosts address it, with its
// settings ("MappedName", "PreformattedJobs" under "UnixToPcPrinting\" + the printer's key), the print
// workers of its jobs and the registry record of every job handed to it and not yet printed ("Job " +
// job name + " " + host + " " + the local job number = the control file; the number keeps two jobs of
// one host with the same job name apart), so that jobs survive a restart. Requests to CUPS that may
// still arrive after the server gave up on them, and the CUPS jobs of removed jobs, are kept as withdrawn
// ("Withdrawn " + job-uuid = when, and " cancelled" once CUPS said so) and cancelled when CUPS lists them
// (they arrive held, see CPrintThread), again should CUPS bring one back that it lost the cancel of.
// The documents CUPS confirmed it let print are kept for a while (below the printer's key, "Released",
// job-uuid = when, print line and who the job is), so that one CUPS brings back held after a crash is known
// as the job's: listed with the reason, never let print again, and removed by its own user. Until CUPS says
// such a document ended, it is watched ("Printing", job-uuid = "printing " + its witness): one CUPS loses
// meanwhile, or ends otherwise than by printing it, stays listed, held for the operator ("lost",
// "lost-untold", "cancelled" or "aborted"), until its user removes it. Every document whose release the
// server asks for is recorded ("Witness " + job-uuid = when) until no witness CUPS made for it (see
// CPrintThread) is left that no job needs: the print-system watch drops those, so that neither a document
// that ended nor a server that was stopped in the middle of a release leaves one at CUPS.
//
// Thread rules: the document's lock guards every queue; workers call back through CPrintThread::Owner
// from their threads and take that lock themselves. Nothing under that lock asks CUPS: the queue lists
// CUPS's jobs as the document's print-system watch last saw them, and leaves the cancelling to it. A queue
// outlives its document while a worker left inside a request to CUPS holds it: once the document is gone
// (DocumentGone), no call back reaches it.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "lpd/CPrintThread.h"
#include "platform/Types.h"

namespace qrt::lpd {

class CLpd95Doc;

class CPrintQueue : public CPrintThread::Owner, public std::enable_shared_from_this<CPrintQueue> {
public:
    // printSystem: the printer is one of CUPS's (not a file printer), whose jobs the queue lists; network:
    // CUPS reaches it over the network (or it is another server's queue).
    CPrintQueue(CLpd95Doc& document, const CString& printer, bool printSystem = true, bool network = false);

    // The printer name with every backslash made a slash: the queue's registry key below the settings.
    static CString PrinterKey(const CString& printer);
    // The part before the first blank; a name starting with a backslash: after the last one; "QUEUE"
    // for an empty result.
    static CString DefaultQueueName(const CString& printer);

    const CString& Printer() const { return m_printer; }
    const CString& QueueName() const { return m_queueName; }
    bool Preformatted() const { return m_preformatted; }
    bool UsesPrintSystem() const { return m_printSystem; }
    bool IsNetworkPrinter() const { return m_network; }
    void SetNetworkPrinter(bool network) { m_network = network; }
    void SetQueueName(const CString& name) { m_queueName = name; }
    void SetPreformatted(bool on) { m_preformatted = on; }

    // Reads the settings; a queue name already among namesInUse gets a counter ("HP2", "HP3" ...).
    void LoadSettings(const std::vector<CString>& namesInUse);
    void SaveSettings() const;

    // Records the job and starts its worker; a job whose worker cannot start is ended at once (its
    // record and files removed). Called with the document's lock held.
    bool StartJob(const CString& controlFile, const CString& jobName, const CString& remoteHost);
    // The recorded jobs of the previous run, started again.
    void Resubmit();
    // Records a job (the receiver does so before it acknowledges the job's last file, and for a printer
    // that has no queue now): it starts at the next start, or when the printer's queue comes back.
    // False when the record could not be written.
    static bool RecordJob(const CString& printer, const CString& controlFile, const CString& jobName,
                          const CString& remoteHost);
    // Removes a job's record (a job its host aborted before it was handed over).
    static void ForgetJob(const CString& printer, const CString& controlFile, const CString& jobName,
                          const CString& remoteHost);
    // The job records below a printer's key (relative to the registry root): record name ("Job NAME
    // HOST NUMBER", or "Job NAME HOST" as earlier versions wrote it) and control file of each.
    static std::vector<std::pair<CString, CString>> RecordedJobs(const CString& printerKey);
    // A record's name, and the job name and host read back from one; false for a name of another form.
    static CString RecordName(const CString& jobName, const CString& remoteHost, const CString& controlFile);
    static bool ParseRecordName(const CString& recordName, CString* jobName, CString* remoteHost);
    // A document sent under that uuid is given up on (sent again, or its job removed): should CUPS have it
    // or get its request, it is cancelled there. Any thread; no question to CUPS.
    static void Withdraw(const CString& printer, const CString& uuid);
    static bool IsWithdrawn(const CString& printer, const CString& uuid);
    // Cancels the withdrawn requests that CUPS lists unfinished, also those it brings back after it lost
    // their cancel (killed before it saved it); those it no longer lists once cancelled, or that it has not
    // listed unfinished within a week, are forgotten. Nothing to do (no question to CUPS) when none is
    // withdrawn. Asks CUPS: never with the document's lock held (the print-system watch calls it); asks
    // nothing more once stop is set.
    static void CancelWithdrawn(const CString& printer, const std::atomic<bool>& stop);
    // A release of the document is asked for now: its record is written, and its witnesses are left alone
    // until EndWitness (from then on its job's log holds the one it needs, if any). Any thread.
    static void BeginWitness(const CString& printer, const CString& uuid);
    static void EndWitness(const CString& uuid);
    static bool HasWitnesses(const CString& printer);
    // Drops at CUPS the witnesses of the printer's recorded documents that no release under way and no kept
    // job needs, and forgets the records of those it has no witness of now; from the same listing, also those
    // of the server's making, unrecorded, that no document needs (CUPS brought them back after a crash).
    // Nothing to do (no question to CUPS) while every record is needed. Asks CUPS: never with the document's
    // lock held (the print-system watch calls it); asks nothing more once stop is set.
    static void DropLeftWitnesses(const CString& printer, const std::atomic<bool>& stop);
    // Drops at CUPS every witness of the server's making (this user's, shaped as the server makes them, with
    // a job-uuid of the server's form) that no recorded job of any printer and no release under way needs,
    // whether a record names it or not: CUPS killed before it saved the drop of a witness brings it back at
    // its restart, after the server forgot it. Called at the server's start. Asks CUPS; asks nothing more
    // once stop is set.
    static void DropWitnessesOfNoDocument(const std::atomic<bool>& stop);
    // CUPS confirmed it let the document of the line-th print line of the job print. Printing: CUPS has not
    // said yet that the job ended, and the document is watched (WatchReleased) until it does, its witness
    // (made before the release; 0: none) kept meanwhile. Any thread.
    static void NoteReleased(const CString& printer, const CString& uuid, size_t line, const CString& jobName,
                             const CString& remoteHost, const CString& user, bool printing = false,
                             DWORD witness = 0);
    // Asks CUPS what became of the printer's documents it let print and has not yet said ended: one it
    // completed is done with; one it aborted or cancelled (its operator did, not lprm), and one it no longer
    // knows, are held for the operator (lpq lists them, the trace and the system journal say so, lprm removes
    // them), the last unless its witness says that CUPS has not restarted since (a CUPS without job history
    // forgets the jobs it ended). Nothing to do (no question to CUPS) while none is watched. Asks CUPS: never
    // with the document's lock held (the print-system watch calls it); asks nothing more once stop is set.
    static void WatchReleased(const CString& printer, const std::atomic<bool>& stop);
    // Says in the trace, once a run, of each of the printer's unfinished jobs at CUPS (as a look lists them)
    // that is a document CUPS let print and the server saw end, that CUPS has it to print again: a CUPS
    // whose records were restored from before the end (a backup, or killed before it saved the end) prints
    // it again by itself. Any thread; no question to CUPS.
    static void NoticeStartedAgain(const CString& printer, const std::vector<PrintSystemJob>& unfinished);
    // Whether a document of the printer is watched that way.
    static bool WatchesReleased(const CString& printer);
    // Starts again the jobs that the printer could not take; returns how many.
    int RetryHeld();
    void CancelAll();
    // The server ends without waiting for the workers still at work: see CPrintThread::Abandon.
    void AbandonWorkers();
    // The document is going: its workers' calls back stop here. Without the document's lock.
    void DocumentGone();
    bool HasWorkers() const { return !m_workers.empty(); }
    // Jobs printing, waiting or kept for a retry.
    bool HasPendingJobs() const { return !m_workers.empty() || !m_held.empty(); }
    // Jobs the printer could not take, kept for a retry.
    bool HasHeldJobs() const { return !m_held.empty(); }

    // A print system that has not answered a question for this long is listed as not answering: the
    // queue's first line says so, and so does every job that waits for it.
    static constexpr ULONGLONG kSlowAnswerMs = 3000;
    struct Entry {
        CString job; // job name + tab + host
        CString document;
        CString status; // "Printing", "Spooling" (waiting for its turn), "Error - ..." or the spooler's
        CString user;
    };
    // Every job of the printer (the server's and any other of its spooler), in the order they will print;
    // the spooler's as the document's print-system watch last saw them.
    std::vector<Entry> Listing();
    // A listing a piece at a time: RefreshSpoolerJobs takes the printer's spooler jobs and the queue's
    // own into a new list, in the order they will print; NextListingEntry gives its entries one by one
    // (false after the last).
    void RefreshSpoolerJobs();
    bool NextListingEntry(Entry* entry);
    // Why none of the queue's jobs can print now, as of the last refreshed listing (empty: nothing keeps
    // them).
    const CString& Trouble() const { return m_trouble; }
    // Removes the jobs that the operand names (job name, or the user) when the request comes from the
    // job's own host (compared without regard to case) and user: jobs printing or waiting here, and
    // jobs already with the printer's spooler. What CUPS has of them is withdrawn, and cancelled there by
    // the print-system watch. Returns the number removed.
    int RemoveJob(const CString& operand, const CString& remoteHost, const CString& agent);
    // Removes the job printing now (the worker with the print turn: handing its documents to CUPS, or
    // waiting for CUPS to let one print) when it comes from that host and user; any other job, or none
    // printing, is left alone. Returns the number removed (0 or 1).
    int RemoveActiveJob(const CString& remoteHost, const CString& agent);

    // CPrintThread::Owner
    void WorkerStarted(CPrintThread& worker) override;
    void WorkerFinished(CPrintThread& worker, CPrintThread::Outcome outcome) override;
    void WorkerEnded() override;

private:
    // Removes a worker's job: stopped for good, what CUPS has of it withdrawn, its files and record gone.
    void RemoveWorker(CPrintThread& worker);
    // Deletes a job's files; the documents it sent and did not release are withdrawn.
    void EndJobFiles(const CString& controlFile);
    // Withdraws a CUPS job of the server's (by its job-uuid) and leaves it out of listings until CUPS no
    // longer lists it.
    void WithdrawSpooled(const CString& uuid);

    // Who a job is, for listings and removal.
    struct JobIdentity {
        CString jobName;
        CString remoteHost;
        CString user;
        CString document;
    };
    // A job the printer could not take: its files and record stay until a retry prints it.
    struct HeldJob {
        CString controlFile;
        JobIdentity identity;
        CString error;
        bool forOperator = false; // not tried again: only lprm (or the next start) ends the wait
        // The job-uuids of its documents sent and not let print (those CUPS holds among them): the job's, not
        // listed on their own.
        std::vector<CString> unsettled;
    };
    // A document CUPS confirmed it let print, as NoteReleased keeps it.
    struct ReleasedDocument {
        JobIdentity identity;
        size_t line = 0;
    };
    static bool FindReleased(const CString& printer, const CString& uuid, ReleasedDocument* document);
    static void ForgetReleased(const CString& printer, const CString& uuid);
    std::vector<HeldJob> m_held;
    std::vector<Entry> m_listing; // the last refreshed listing, and the next entry to give
    size_t m_nextEntry = 0;
    CString m_trouble;
    // Control file -> the reason last reported to the event log for it, so that a job retried every
    // 30 s is reported once for each reason, not at every retry.
    std::map<CString, CString> m_reported;
    // Job-uuid of a document CUPS has -> the job it came from, while CUPS lists it. A CUPS job is known to be
    // gone only when a look begun after it was noted (the watch's look numbers) no longer lists it. Never by
    // the job's number: CUPS gives the number of a job it lost to another job.
    struct SpooledDocument {
        JobIdentity identity;
        unsigned long long since = 0;
    };
    std::map<CString, SpooledDocument> m_spooled;
    // Job-uuids of CUPS jobs withdrawn by a removal, left out of listings until CUPS no longer lists them (by
    // look, as above).
    std::map<CString, unsigned long long> m_withdrawn;

    CLpd95Doc& m_document;
    // Guards m_documentGone; a worker's call back holds it throughout, so the document waits for it.
    std::mutex m_gateLock;
    bool m_documentGone = false;
    CString m_printer;
    CString m_queueName;
    bool m_preformatted = false;
    bool m_printSystem = true;
    bool m_network = false;
    bool m_shuttingDown = false;
    std::vector<std::shared_ptr<CPrintThread>> m_workers;
};

// The document's print queues, one per printer, each shared with its workers while they print.
class CPrintQueueArray : public std::vector<std::shared_ptr<CPrintQueue>> {
public:
    // The first queue whose printer, respectively queue name, is exactly the name; null when none.
    CPrintQueue* FindQueueByPrinter(const CString& printer) const;
    CPrintQueue* FindQueueByQueueName(const CString& queueName) const;
};

} // namespace qrt::lpd
