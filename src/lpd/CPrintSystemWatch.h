// The server's look at the print system (CUPS): a thread of its own that lists the machine's printers, asks
// CUPS for each printer's unfinished jobs, which listings show, and cancels there the requests the server
// gave up on (withdrawn: sent again, or their job removed, see CPrintQueue::Withdraw); after each look a
// second thread drops the witnesses no job needs (CPrintQueue::DropLeftWitnesses). A host's request (lpq,
// lprm, a new job), the program's window and anything that holds the document's lock then never wait on
// CUPS, however slow CUPS is to answer: they ask for a look and read the last one.
//
// Thread rules: any thread may call it; it takes no lock of the document's, and its own lock is never held
// while CUPS is asked. It outlives its owner while a question to CUPS is under way (Stop), and once stopped
// it asks nothing more and touches nothing but itself (and the registry, while a step it began ends). So do
// its threads, which both hold it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/PrintSystemJobs.h"
#include "platform/Types.h"
#include "platform/ui/Printing.h"

namespace qrt::lpd {

// Marks a thread as waiting for the print system's answer while it lives: since holds GetTickCount64 when
// the question began (0 while none is under way), which listings read to say how long it has waited.
class CAskingPrintSystem {
public:
    explicit CAskingPrintSystem(std::atomic<ULONGLONG>& since);
    ~CAskingPrintSystem();
    CAskingPrintSystem(const CAskingPrintSystem&) = delete;
    CAskingPrintSystem& operator=(const CAskingPrintSystem&) = delete;
    // How long the question that began at since has waited, in ms (0: none under way).
    static ULONGLONG Waited(const std::atomic<ULONGLONG>& since);

private:
    std::atomic<ULONGLONG>& m_since;
};

class CPrintSystemWatch : public std::enable_shared_from_this<CPrintSystemWatch> {
public:
    static std::shared_ptr<CPrintSystemWatch> Start();
    // Ends the threads once their questions to CUPS, if any, are answered; waits at most waitMs for that,
    // after which they end on their own without asking CUPS anything more.
    void Stop(DWORD waitMs);

    // Asks for a look at a CUPS printer soon: its withdrawn requests cancelled and the witnesses no job needs
    // dropped, then its jobs listed. The
    // result is the number of the last look begun; a look begun after this call has a larger one.
    unsigned long long Want(const CString& printer);
    // The printer's jobs as the last look saw them, what CUPS said of each by its identifier (its job-uuid,
    // whether it holds it; missing when CUPS did not say), that look's number (0: never looked at) and
    // what became of its question: a look CUPS did not answer lists nothing, which says nothing of the jobs.
    struct Jobs {
        std::vector<qrt::printing::SpoolerJobEntry> jobs;
        std::map<DWORD, PrintSystemJob> known;
        unsigned long long look = 0;
        PrintSystemAnswer answer = PrintSystemAnswer::kDone;
        bool Answered() const {
            return answer != PrintSystemAnswer::kUnreachable && answer != PrintSystemAnswer::kNoAnswer;
        }
    };
    Jobs Snapshot(const CString& printer) const;
    // The number of the last look at the printer that ended (0: never looked at).
    unsigned long long LastLook(const CString& printer) const;
    // The number of the last look begun, at any printer.
    unsigned long long LastBegun() const;
    // Waits at most ms for a look at the printer numbered above after; whether one came.
    bool WaitForLook(const CString& printer, unsigned long long after, DWORD ms);

    // Asks for a look at the machine's printers soon; the result is the number of the last look begun: a
    // look begun after this call has a larger one.
    unsigned long long WantPrinters();
    // The printers as the last look saw them (look 0: none yet), and whether CUPS answered it: unanswered,
    // the look lists no CUPS printer, which says nothing of CUPS's printers.
    struct Printers {
        std::vector<qrt::printing::PrinterEntry> printers;
        bool answered = false;
        unsigned long long look = 0;
    };
    Printers LastPrinters() const;
    // Waits at most ms for a look at the printers numbered above after; whether one came.
    bool WaitForPrinters(unsigned long long after, DWORD ms);

    // Asks for the drop of the witnesses of the server's making that no document needs
    // (CPrintQueue::DropWitnessesOfNoDocument) before any other look: the server's start does.
    void WantWitnessesOfNoDocumentDropped();

    // How long the question to CUPS under way has waited for its answer, in ms (0: none under way).
    ULONGLONG AskingFor() const;

private:
    CPrintSystemWatch() = default;
    void Run();
    void LookAtPrinters(unsigned long long look);
    void LookAtJobs(const CString& printer, unsigned long long look);
    // The thread that drops the witnesses no job needs (CPrintQueue::DropLeftWitnesses) for the printers
    // looked at, so that a CUPS slow to drop one holds up no look.
    void RunDrops();

    mutable std::mutex m_lock; // guards the fields below but m_stop and m_askingSince
    std::condition_variable m_changed;
    std::deque<CString> m_wanted; // in the order they were asked for, each once
    std::map<CString, Jobs> m_jobs;
    unsigned long long m_begun = 0;
    bool m_printersWanted = false;
    bool m_witnessesWanted = false;
    Printers m_printers;
    unsigned long long m_printerLooks = 0; // begun
    bool m_ended = false;
    std::deque<CString> m_dropsWanted; // printers whose witnesses no job needs are to be dropped, each once
    bool m_dropsEnded = false;         // the drops' thread ended (or never ran: the looks drop them)
    std::atomic<bool> m_stop{false};
    std::atomic<ULONGLONG> m_askingSince{0}; // GetTickCount64 when the question under way began
};

} // namespace qrt::lpd
