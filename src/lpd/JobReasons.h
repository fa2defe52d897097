// Why a job of the server's does not print (yet), as hosts read it in lpq and the trace and the system
// journal give it. Every reason a kept job, or a document of the server's that CUPS brought back, is
// listed with is made here, from what the server was doing and what came of it.
#pragma once

#include <cstddef>

#include "platform/Types.h"

namespace qrt::lpd {

// What the server was doing with the job's document.
enum class JobStep {
    kOpen,    // opening the printer
    kSpool,   // writing the document to its spool file
    kNote,    // noting the document in the job's hand-over log
    kSend,    // handing the document to CUPS
    kRelease, // letting the document print
    kAsk,     // asking CUPS whether it has the document
};

// What came of it.
enum class JobTrouble {
    kUnreachable, // CUPS could not be reached
    kNoAnswer,    // the request went and no answer came (words: what became of it)
    kRefused,     // CUPS answered no (words: its reason)
    kNoRecord,    // CUPS has no record of the document (at kOpen: no printer of the name in words)
    kFailed,      // it failed on this machine (words: the system's reason)
    // The document may have printed, and only the operator can tell: it is neither sent nor let print again.
    // Its release was asked for without an answer, and CUPS restarted since (which loses what it had not
    // saved), or whether it did cannot be told (Untold); CUPS holds it again, or has no record of it.
    kHeldAgain,
    kHeldAgainUntold,
    kLostReleased,
    kLostReleasedUntold,
    kForgotten,   // sent without a hold (by an earlier version), unheard, and CUPS has no record of it
    kBroughtBack, // CUPS let it print, and holds it again (a CUPS stopped before it noted the print)
    // CUPS let it print and, before the server saw the job end, has no record of it: it restarted since (it
    // may have lost the job with its state, maybe in the middle of the print, or ended it and lost the note
    // of its end), or whether it did cannot be told.
    kLostPrinting,
    kLostPrintingUntold,
    // CUPS let it print and then ended the job otherwise than by printing it: cancelled there (by its
    // operator), or aborted (its backend or a filter failed). Nothing says what came out.
    kCancelledPrinting,
    kAbortedPrinting,
};

// The reason, for the document of the line-th print line (from 0).
CString JobReason(JobStep step, JobTrouble trouble, size_t line, const CString& words = {});
// Why no job of a printer's queue prints now, as a listing's first line (trouble: kUnreachable or
// kNoAnswer, the print system's trouble at the last look, or what the question under way waits for).
CString QueueReason(JobTrouble trouble);
// A job's state in a listing while the print system has not answered a question for it for that long:
// the job printing now (handing its documents over) or one waiting for its turn behind it.
CString WaitingState(bool printing, ULONGLONG waitedMs);

} // namespace qrt::lpd
