// The machine's print system (CUPS) as a program that took a job from it sees it: whether a job that
// the print system once handed over is still wanted. A CUPS backend uses it to tell the entries of jobs
// that CUPS still runs (or will run again) from those of jobs that finished or were cancelled, and from
// those of jobs that CUPS forgot (its state lost in a crash), whose ids it may give to new jobs. The LPD
// server asks it which of its documents CUPS has, and lets the ones it sent held print.
#pragma once

#include <functional>
#include <vector>

#include "platform/Types.h"

// How a job ended: its last state at the print system.
enum class PrintSystemJobEnd { kNone, kCompleted, kCancelled, kAborted };

struct PrintSystemJob {
    DWORD id = 0;
    CString uuid;        // "urn:uuid:...", the same in every run of the job and never another job's
    bool active = false; // pending, held, stopped or printing; else it ended (completed, cancelled, aborted)
    bool held = false;   // held until released (it has not printed)
    long long endedAt = 0;                            // when it ended, in seconds since 1970 (0 while active)
    PrintSystemJobEnd end = PrintSystemJobEnd::kNone; // kNone while active
};

// What the print system made of a request.
enum class PrintSystemAnswer {
    kDone,        // it answered that it did what was asked
    kRefused,     // it answered no (a job that is not held, a policy that wants a password ...)
    kNoRecord,    // it answered that it has no such job, or no such printer
    kUnreachable, // it could not be reached: the request never went
    kNoAnswer,    // the request went and no answer came: it may have been carried out
};

// Every job the print system of this process (CUPS_SERVER and IPP_PORT, as CUPS gives them to its
// backends) keeps for the printer: the active ones and, unless activeOnly, the ended ones in its history.
// A printer it does not know has none. FALSE when the print system could not be asked (why, when given,
// says what became of the question).
BOOL PrintSystemJobsOf(const CString& printer, std::vector<PrintSystemJob>& jobs, bool activeOnly = false,
                       PrintSystemAnswer* why = nullptr);
// Lets a held job of the printer print (IPP Release-Job). Every step goes over one connection of its own,
// never made again to another print system: first it leaves a witness of the print system's restarts (0
// when it could not; dropped again on every way out before ready says yes), then makes sure that the number
// still names the job-uuid (a print system that lost a job gives its number to a new one: kNoRecord, and
// the other job is left alone), then asks ready, with the witness, and sends the release only when ready
// says so (else kRefused, without a reason: the caller chose). reason, when given, holds the print system's
// own words when it refused. No request of this process ever asks for a password: one CUPS wants a
// password for is refused.
PrintSystemAnswer ReleasePrintSystemJob(const CString& printer, DWORD id, const CString& uuid,
                                        const std::function<bool(DWORD witness)>& ready,
                                        CString* reason = nullptr);
// Cancels a job of the printer, on one connection, once the number is known to name the job-uuid still
// (kNoRecord when it names another job or none: that job is left alone).
PrintSystemAnswer CancelPrintSystemJob(const CString& printer, DWORD id, const CString& uuid);
// Whether the print system was restarted since it made a witness for the job-uuid: what it was told and had
// not saved is lost across a restart, so a held job whose release it was told before may have printed. Not
// known: there is no such witness (none was made, it lapsed after its lease or went with a restart).
// Unasked: the print system could not be asked now.
enum class PrintSystemRestart { kNo, kYes, kUnknown, kUnasked };
PrintSystemRestart PrintSystemRestartedSince(DWORD witness, const CString& uuid);
// How long the print system keeps a witness that nobody drops.
inline constexpr long long kPrintSystemWitnessLeaseSeconds = 24 * 3600;
// Drops the witness made for the job-uuid, once the number is known to name that uuid's witness still (a
// print system that lost a witness gives its number to a new one, which is left alone): kDone when it was
// dropped, kNoRecord when the print system has no such witness now, else what kept it from answering.
PrintSystemAnswer DropPrintSystemWitness(DWORD witness, const CString& uuid);
// The subscriptions that this process's user has at the print system: each one's number, the job-uuid it
// was made for (empty for a subscription that carries none) and whether it is made as ReleasePrintSystemJob
// makes its witnesses (this user's, pulled, for the print system's start and stop events alone, for no
// printer or job, marked): one made otherwise is another client's. FALSE when the print system could not be
// asked.
struct PrintSystemWitness {
    DWORD id = 0;
    CString uuid;
    bool madeAsWitness = false;
};
BOOL PrintSystemWitnesses(std::vector<PrintSystemWitness>& witnesses);
// Whether the print system has the printer (kDone) or none of that name (kNoRecord), or what kept it from
// saying.
PrintSystemAnswer PrintSystemHasPrinter(const CString& printer);
// Whether the print system answers at all (kDone), or what kept it from answering.
PrintSystemAnswer PrintSystemReachable();
