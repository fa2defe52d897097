// The machine's print system (CUPS) as a program that took a job from it sees it: whether a job that
// the print system once handed over is still wanted. A CUPS backend uses it to tell the entries of jobs
// that CUPS still runs (or will run again) from those of jobs that finished or were cancelled.
#pragma once

#include <vector>

#include "platform/Types.h"

// The jobs the print system of this process (CUPS_SERVER and IPP_PORT, as CUPS gives them to its
// backends) still has for the printer: pending, held, stopped or printing; a printer it does not know
// has none. FALSE when the print system could not be asked.
BOOL ActivePrintSystemJobs(const CString& printer, std::vector<DWORD>& jobIds);
