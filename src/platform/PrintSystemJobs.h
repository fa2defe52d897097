// The machine's print system (CUPS) as a program that took a job from it sees it: whether a job that
// the print system once handed over is still wanted. A CUPS backend uses it to tell the entries of jobs
// that CUPS still runs (or will run again) from those of jobs that finished or were cancelled, and from
// those of jobs that CUPS forgot (its state lost in a crash), whose ids it may give to new jobs. The LPD
// server asks it which of its documents CUPS has, and lets the ones it sent held print.
#pragma once

#include <vector>

#include "platform/Types.h"

struct PrintSystemJob {
    DWORD id = 0;
    CString uuid;        // "urn:uuid:...", the same in every run of the job and never another job's
    bool active = false; // pending, held, stopped or printing; else it ended (completed, cancelled, aborted)
    bool held = false;   // held until released (it has not printed)
    long long endedAt = 0; // when it ended, in seconds since 1970 (0 while active)
};

// Every job the print system of this process (CUPS_SERVER and IPP_PORT, as CUPS gives them to its
// backends) keeps for the printer: the active ones and the ended ones in its history. A printer it does
// not know has none. FALSE when the print system could not be asked.
BOOL PrintSystemJobsOf(const CString& printer, std::vector<PrintSystemJob>& jobs);
// What became of a request to let a held job print (IPP Release-Job).
enum class PrintSystemRelease {
    kReleased,    // the print system answered that it released the job
    kNotReleased, // it answered that it did not (a job that is not held, or no longer there, a policy that
                  // wants a password ...), or it could not be reached: the request never went
    kUnknown,     // the request went and no answer came: the job may have been released
};
// Lets a held job of the printer print. reason, when given, says why it was not released (CUPS's own words
// when it answered), or what became of the request. No request of this process ever asks for a password:
// one CUPS wants a password for is not released.
PrintSystemRelease ReleasePrintSystemJob(const CString& printer, DWORD id, CString* reason = nullptr);
