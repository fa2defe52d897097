// Job states from CUPS, whose library is opened at the first question (the core links no CUPS).
#include "platform/PrintSystemJobs.h"

#include <cups/cups.h>

#include "platform/SystemLibrary.h"

namespace {

struct JobCalls {
    decltype(&::cupsGetJobs2) getJobs = nullptr;
    decltype(&::cupsFreeJobs) freeJobs = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
};

const JobCalls& Calls() {
    static const JobCalls calls = [] {
        static const qrt::SystemLibrary library("libcups.so.2");
        JobCalls bound;
        if (!library.Bind(bound.getJobs, "cupsGetJobs2") || !library.Bind(bound.freeJobs, "cupsFreeJobs") ||
            !library.Bind(bound.lastError, "cupsLastError"))
            return JobCalls();
        return bound;
    }();
    return calls;
}

} // namespace

BOOL ActivePrintSystemJobs(const CString& printer, std::vector<DWORD>& jobIds) {
    jobIds.clear();
    const JobCalls& cups = Calls();
    if (!cups.getJobs || printer.empty())
        return FALSE;
    cups_job_t* jobs = nullptr;
    const int count = cups.getJobs(CUPS_HTTP_DEFAULT, &jobs, printer.c_str(), 0, CUPS_WHICHJOBS_ACTIVE);
    if (count < 0) // a printer that is gone has no jobs left
        return cups.lastError() == IPP_STATUS_ERROR_NOT_FOUND ? TRUE : FALSE;
    for (int i = 0; i < count; ++i)
        jobIds.push_back(static_cast<DWORD>(jobs[i].id));
    cups.freeJobs(count, jobs);
    return TRUE;
}
