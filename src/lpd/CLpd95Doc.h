// The server document: the spool folder, the job counter, the default printer font, one print queue
// per printer of the machine, the count of open receivers and of jobs being printed. The receivers (on
// the network thread), the print workers (each on its own thread) and the configuration sheet (on the
// user-interface thread) all reach it, so every operation takes the document's lock. What CUPS must be
// asked or told for the hosts' requests, its print-system watch does on a thread of its own, never under
// that lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "lpd/CPrintQueue.h"
#include "lpd/CPrintSystemWatch.h"
#include "platform/Types.h"
#include "platform/ui/Fonts.h"

namespace qrt::lpd {

class CLpd95Doc {
public:
    CLpd95Doc();
    ~CLpd95Doc();
    CLpd95Doc(const CLpd95Doc&) = delete;
    CLpd95Doc& operator=(const CLpd95Doc&) = delete;

    // Loads the queues and the settings, chooses a spool folder when none is set, and starts the jobs
    // that the last run left unprinted. The queues come from the print-system watch's first look at the
    // printers, waited for at most printerWaitMs (the program waits for nothing: CUPS may not answer at
    // all); until it comes, they are those of the file printers and of the CUPS printers CUPS last listed.
    void OnNewDocument(DWORD printerWaitMs = kListingWaitMs);
    CString GetSpoolDirectory() const;
    // Also writes "SpoolDirectory".
    void SetSpoolDirectory(const CString& folder);
    // 1 .. 10000, then 1 again; "JobNumber" holds the next.
    DWORD NextJobNumber();
    // Paths in the spool folder ("CF%06lu", "DF%06lu.%03u"), the folder created when missing; empty
    // when it cannot be.
    CString MakeControlFileName(DWORD jobNumber);
    CString MakeDataFileName(DWORD jobNumber, UINT counter);
    // Creates a folder with its missing parents; why, when given, gets the reason it could not be.
    static bool CreateDirectoryPath(const CString& path, CString* why = nullptr);
    // Deletes the server's own spool files (control, map and data files by their names) in the folder;
    // nothing else. Returns the number deleted; *others counts the files it left.
    // Files of recorded jobs are kept.
    static int CleanSpoolFolder(const CString& folder, int* others = nullptr);
    // The number of the server's own spool files in the folder that no recorded job holds.
    static int CountSpoolFiles(const CString& folder);
    // Those files, by path.
    static std::vector<CString> StraySpoolFiles(const CString& folder);
    // Deletes those of the files that still no recorded job holds; the number deleted.
    static int DeleteStraySpoolFiles(const CString& folder, const std::vector<CString>& files);
    // The spool folder when none is set: private to the user, beside the suite's settings (created).
    static CString DefaultSpoolDirectory();
    // Moves the recorded jobs whose files lie in the folder from into the folder to (taking new numbers
    // where theirs are in use there) and rewrites their records; a record whose control file is gone is
    // dropped. Each is reported in the trace, on standard error and in the event log. Returns the number
    // of jobs moved.
    int MoveRecordedJobs(const CString& from, const CString& to);

    std::optional<LOGFONTA> GetDefaultPrinterFont() const;
    // Writes "DefaultPrinterFont" (60 bytes) or deletes it.
    void SetDefaultPrinterFont(const LOGFONTA* font);

    // Loads the queues from the printers of the machine as the print-system watch sees them, waiting at
    // most waitMs for a fresh look (else the last look serves; before any, the printers known without
    // CUPS); keep: the queues of printers still there stay as they are. Returns the number of printers.
    int LoadQueues(bool keep, DWORD waitMs = kListingWaitMs);
    // Asks the watch for a fresh look at the printers; waits at most waitMs for it, and says whether it
    // came. Nothing changes until the look is taken (TakePrinters, or the calls below).
    bool LookAtPrinters(DWORD waitMs = 0);
    // Takes the watch's last look at the printers when it is newer than the one the queues follow and the
    // printers differ from the queues (LoadQueues(true)); whether the queues changed. Asks nobody.
    bool TakePrinters();
    // A fresh look (waited for at most waitMs) taken when the printers are not those of the queues.
    void ReloadQueuesIfPrintersChanged(DWORD waitMs = kListingWaitMs);
    // Whether the printers of the watch's last look are not those of the queues. Asks nobody.
    bool PrintersChanged() const;
    struct QueueSettings {
        CString printer;
        CString queueName;
        bool preformatted = false;
        // What the printer is (for the sheet's pictures; SetQueue ignores them): a file printer, or one
        // reached over the network.
        bool file = false;
        bool network = false;
    };
    std::vector<QueueSettings> GetQueues() const;
    // Sets and saves one queue's name and flag.
    void SetQueue(const QueueSettings& settings);

    // The printer of the queue with that exact name, if any.
    bool FindPrinterByQueueName(const CString& queueName, CString* printer) const;
    bool StartJob(const CString& printer, const CString& controlFile, const CString& jobName,
                  const CString& remoteHost);
    // A receiver's record of a complete job, written before the job's last file is acknowledged, so that
    // a job the host was told it has is printed even when the server ends before the hand-over (it
    // starts again at the next start). False when it could not be written. Until the receiver hands the
    // job over or forgets it (its host aborted it), nothing else starts it.
    bool RecordReceivedJob(const CString& printer, const CString& controlFile, const CString& jobName,
                           const CString& remoteHost);
    void ForgetReceivedJob(const CString& printer, const CString& controlFile, const CString& jobName,
                           const CString& remoteHost);
    // The receiver is done with the job (handed over or forgotten).
    void ReleaseReceivedJob(const CString& controlFile);
    bool IsBeingReceivedLocked(const CString& controlFile) const {
        return m_receiving.count(controlFile) > 0;
    }
    // How long a listing waits for CUPS's word on the printer's jobs; CUPS slower than that, the listing
    // gives the jobs as CUPS last listed them.
    static constexpr DWORD kListingWaitMs = 3000;
    // A listing from a fresh look at CUPS, waited for (at most kListingWaitMs).
    std::vector<CPrintQueue::Entry> Listing(const CString& printer);
    // A listing in steps for a caller that must not wait (the network thread): StartListing asks for a
    // fresh look at the printer's CUPS jobs (false: the printer is not CUPS's, there is nothing to wait
    // for), ListingReady says whether it came, CurrentListing gives the listing with the last look.
    bool StartListing(const CString& printer, unsigned long long* ticket);
    bool ListingReady(const CString& printer, unsigned long long ticket) const;
    // trouble, when given, gets why none of the queue's jobs can print now (empty when nothing keeps them).
    std::vector<CPrintQueue::Entry> CurrentListing(const CString& printer, CString* trouble = nullptr);
    // Why a queue name a host asked for may be missing: CUPS's printers are not known while it cannot be
    // reached or has not answered yet (empty otherwise). Any thread; asks nobody.
    CString MissingQueueReason() const;
    // Starts again the jobs that their printers could not take (the server does so on a timer).
    int RetryFailedJobs();
    // Has the withdrawn requests that CUPS got late cancelled, on every queue (the server does so on a
    // timer); returns at once.
    void CancelWithdrawnRequests();
    // The spool files of the jobs recorded in the registry (control, map and data files), which the
    // clean-up at start keeps: those jobs are printed again.
    static std::vector<CString> RecordedJobFiles(const CString& spoolFolder);
    int RemoveJobs(const CString& printer, const CString& operand, const CString& remoteHost,
                   const CString& agent);
    // The job printing now on the printer, when it is that host's and user's (see CPrintQueue).
    int RemoveActiveJob(const CString& printer, const CString& remoteHost, const CString& agent);

    void AddReceiver();
    void RemoveReceiver();
    bool HasReceivers() const;
    bool IsPrinting() const;
    // Whether jobs are kept because their printer could not take them.
    bool HasHeldJobs() const;
    // Cancels every worker (their jobs stay recorded and are printed at the next start).
    void CancelAllWorkers();
    // How long the document's end waits for workers that were told to stop: one still inside a request to
    // CUPS after that is left to end on its own (CPrintThread::Abandon), its job's state in its log.
    static constexpr DWORD kWorkerStopMs = 2000;
    // Waits until no job is printing or waiting; false when the time ran out.
    bool WaitUntilIdle(DWORD timeoutMs);

    // Used by the queues and their workers. The Locked calls and the counters expect m_lock held;
    // ThreadEnded takes it.
    std::mutex& Lock() const { return m_lock; }
    // Any thread, with or without the lock.
    CPrintSystemWatch& Watch() const { return *m_watch; }
    CString GetSpoolDirectoryLocked() const { return m_spoolDirectory; }
    std::optional<LOGFONTA> GetDefaultPrinterFontLocked() const { return m_font; }
    void JobStarted() { ++m_printing; }
    void JobEnded();
    void ThreadStarted() { ++m_threads; }
    void ThreadEndedLocked();
    void ThreadEnded();

private:
    // The queues made to follow the printers of a look (look 0: none yet, the printers known without CUPS).
    int ApplyPrinters(const CPrintSystemWatch::Printers& look, bool keep);
    // The first queue whose printer, respectively queue name, is exactly the name; m_lock held.
    CPrintQueue* FindQueueByPrinter(const CString& printer) const;
    CPrintQueue* FindQueueByQueueName(const CString& queueName) const;

    // m_lock guards every field below and the queues' state.
    mutable std::mutex m_lock;
    std::condition_variable m_idle;
    CString m_spoolDirectory;
    CPrintQueueArray m_queues;
    std::optional<LOGFONTA> m_font;
    int m_receivers = 0;
    std::set<CString> m_receiving; // control files of recorded jobs their receivers still hold
    int m_printing = 0;
    int m_threads = 0;
    HANDLE m_printEvent = nullptr;
    std::shared_ptr<CPrintSystemWatch> m_watch; // set for the document's life
    unsigned long long m_printersLook = 0;      // the watch's look at the printers the queues follow
    // Every queue made, also those dropped while their workers still held them: each is told at the end.
    std::vector<std::weak_ptr<CPrintQueue>> m_madeQueues;
    // CUPS did not answer when the printers were last listed, or has not yet (not guarded: any thread
    // reads them).
    std::atomic<bool> m_printSystemUnreachable{false};
    std::atomic<bool> m_printSystemUnheard{true};
};

} // namespace qrt::lpd
