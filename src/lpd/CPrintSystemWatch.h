// The server's look at the print system (CUPS) on behalf of the hosts: a thread of its own that asks CUPS
// for each printer's unfinished jobs, which listings show, and cancels there the requests the server gave
// up on (withdrawn: sent again, or their job removed, see CPrintQueue::Withdraw). A host's request (lpq,
// lprm, a new job) then never waits on CUPS, however slow CUPS is to answer, nor does anything that holds
// the document's lock: they ask for a look and read the last one.
//
// Thread rules: any thread may call it; it takes no lock of the document's, and its own lock is never held
// while CUPS is asked. It outlives its owner while a question to CUPS is under way (Stop).
#pragma once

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

class CPrintSystemWatch : public std::enable_shared_from_this<CPrintSystemWatch> {
public:
    static std::shared_ptr<CPrintSystemWatch> Start();
    // Ends the thread once its question to CUPS, if any, is answered; waits at most waitMs for that, after
    // which the thread ends on its own and touches nothing but itself.
    void Stop(DWORD waitMs);

    // Asks for a look at a CUPS printer soon: its withdrawn requests cancelled, then its jobs listed. The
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

private:
    CPrintSystemWatch() = default;
    void Run();

    mutable std::mutex m_lock; // guards the fields below
    std::condition_variable m_changed;
    std::deque<CString> m_wanted; // in the order they were asked for, each once
    std::map<CString, Jobs> m_jobs;
    unsigned long long m_begun = 0;
    bool m_stop = false;
    bool m_ended = false;
};

} // namespace qrt::lpd
