// The machine's print system (CUPS) as a program that took a job from it sees it: whether a job that
// the print system once handed over is still wanted. A CUPS backend uses it to tell the entries of jobs
// that CUPS still runs (or will run again) from those of jobs that finished or were cancelled.
#pragma once

#include "platform/Types.h"

enum class PrintSystemJobState {
    Unknown, // the print system could not be asked
    Active,  // pending, held, stopped or printing
    Ended,   // completed, cancelled, aborted, or not known to the print system
};

// The job's state at the print system of this process (CUPS_SERVER and IPP_PORT, as CUPS gives them to
// its backends).
PrintSystemJobState QueryPrintSystemJob(const CString& printer, DWORD jobId);
