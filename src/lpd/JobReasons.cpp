// Why a job does not print; see JobReasons.h.
#include "lpd/JobReasons.h"

#include <string>

namespace qrt::lpd {

// Every trouble case returns from inside the switch, so the text depends first on trouble and, for
// kNoAnswer, kRefused, kNoRecord and kFailed, on step as well; words is spliced in only where a
// case has a slot for it and is ignored elsewhere.
CString JobReason(JobStep step, JobTrouble trouble, size_t line, const CString& words) {
    const CString document = "document " + std::to_string(line + 1);
    // Shared opening of the kept-job reasons below, where only the operator can tell whether the
    // document came out.
    const CString mayHavePrinted = "the print system may have printed " + document + " already";
    // What the server knows of its request to let the document print: it asked, and heard no answer (the
    // request may not have reached the print system at all).
    const CString asked = "it was asked to print it and did not answer";
    switch (trouble) {
    case JobTrouble::kUnreachable:
        return "the print system cannot be reached";
    case JobTrouble::kNoAnswer: {
        const CString how = " (" + (words.empty() ? CString("the connection to it broke") : words) + ")";
        switch (step) {
        case JobStep::kOpen:
            return "the print system did not answer whether it has the printer" + how;
        case JobStep::kSend:
            return "the print system did not answer whether it took " + document + how;
        case JobStep::kRelease:
            return "the print system did not answer whether it lets " + document + " print" + how;
        // kSpool, kNote and kAsk all land here.
        default:
            return "the print system did not answer whether it has " + document + how;
        }
    }
    case JobTrouble::kRefused:
        switch (step) {
        case JobStep::kOpen:
            // At kOpen a refusal reads the same as a local failure, so it recurses once into the
            // kFailed branch with the same words.
            return JobReason(step, JobTrouble::kFailed, line, words);
        case JobStep::kRelease:
            return "the print system holds " + document + " and did not let it print: " + words;
        case JobStep::kAsk:
            return "the print system did not say whether it has " + document + ": " + words;
        default:
            return "printer refused the job: " + words;
        }
    case JobTrouble::kNoRecord:
        switch (step) {
        case JobStep::kOpen:
            // At kOpen, words is the printer name that was asked for, not a reason.
            return "the print system has no printer " + words;
        case JobStep::kRelease:
            // Held there, it had not printed: the print system lost it (it was restarted before it saved
            // it), and the server sends it again. Its number at the print system names nothing now.
            return "the print system lost " + document + " before printing it; it is sent again";
        default:
            return "the print system has no record of " + document;
        }
    case JobTrouble::kFailed:
        switch (step) {
        case JobStep::kOpen:
            // Empty words drop the colon, so this reason never ends in a dangling ": ".
            return words.empty() ? CString("printer not available") : "printer not available: " + words;
        case JobStep::kNote:
            // At kNote, words names what could not be written.
            return "cannot write " + words;
        default:
            return document + " could not be spooled: " + words;
        }
    case JobTrouble::kHeldAgain:
        // The four held-again and lost-released cases differ only in whether a restart of the
        // print system is known (the Untold forms say it cannot be told) and whether it now holds
        // the document or has no record of it; none of them uses words.
        return mayHavePrinted + ": " + asked +
               ", was restarted since and now holds it again; held, not let print again (lprm removes the "
               "job)";
    case JobTrouble::kHeldAgainUntold:
        return mayHavePrinted + ": " + asked +
               " and now holds it again, and whether it was restarted since cannot be told; held, not let "
               "print again (lprm removes the job)";
    case JobTrouble::kLostReleased:
        return mayHavePrinted + ": " + asked +
               ", was restarted since and now has no record of it; held, not sent again (lprm removes the "
               "job)";
    case JobTrouble::kLostReleasedUntold:
        return mayHavePrinted + ": " + asked +
               " and now has no record of it, and whether it was restarted since cannot be told; held, not "
               "sent again (lprm removes the job)";
    case JobTrouble::kForgotten:
        return mayHavePrinted + " and keeps no record of it: held, not sent again (lprm removes the job)";
    case JobTrouble::kLostPrinting:
        return mayHavePrinted + ": it let it print, was restarted since and now has no record of it; held, "
                                "not sent again (lprm "
                                "removes the job)";
    case JobTrouble::kLostPrintingUntold:
        return mayHavePrinted +
               ": it let it print and now has no record of it, and whether it was restarted since cannot be "
               "told; held, not sent again (lprm removes the job)";
    case JobTrouble::kCancelledPrinting:
        return document +
               " was cancelled at the print system before it ended and may not have printed, or not whole; "
               "held, not sent again (lprm removes the job)";
    case JobTrouble::kAbortedPrinting:
        return "the print system aborted " + document +
               " (its printer or a filter failed) and it may not have printed, or not whole; held, not sent "
               "again (lprm removes the job)";
    case JobTrouble::kBroughtBack:
        return mayHavePrinted +
               ": it printed it and, restarted, holds it again; not let print again (lprm removes it)";
    }
    // Reached only when trouble holds a value that is none of the enumerators, since every case
    // above returns.
    return words;
}

CString WaitingState(bool printing, ULONGLONG waitedMs) {
    // Whole seconds, rounded down: a waitedMs of 4999 gives "4 s".
    const CString silent = "the print system has not answered for " + std::to_string(waitedMs / 1000) + " s";
    // printing picks the text for the job handing its documents over now; false gives the one for
    // a job waiting behind it.
    return printing ? "Printing - " + silent + "; the job goes on once it answers"
                    : "Spooling - waits for the print system: " + silent;
}

CString QueueReason(JobTrouble trouble) {
    const CString kept = ": jobs wait here, and print once it answers";
    // Any trouble but kUnreachable reads as not answering, so kNoAnswer and any other value share
    // the second text.
    return trouble == JobTrouble::kUnreachable ? "The print system cannot be reached" + kept
                                               : "The print system does not answer" + kept;
}

} // namespace qrt::lpd
