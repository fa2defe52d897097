// Job states from CUPS, whose library is opened at the first question (the core links no CUPS).
#include "platform/PrintSystemJobs.h"

#include <cups/cups.h>

#include "platform/SystemLibrary.h"

namespace {

struct JobCalls {
    decltype(&::ippNewRequest) newRequest = nullptr;
    decltype(&::ippAddString) addString = nullptr;
    decltype(&::ippAddStrings) addStrings = nullptr;
    decltype(&::ippAddInteger) addInteger = nullptr;
    decltype(&::httpAssembleURIf) assembleUri = nullptr;
    decltype(&::cupsDoRequest) doRequest = nullptr;
    decltype(&::cupsLastError) lastError = nullptr;
    decltype(&::cupsUser) user = nullptr;
    decltype(&::ippFirstAttribute) firstAttribute = nullptr;
    decltype(&::ippNextAttribute) nextAttribute = nullptr;
    decltype(&::ippGetName) name = nullptr;
    decltype(&::ippGetInteger) integer = nullptr;
    decltype(&::ippGetString) string = nullptr;
    decltype(&::ippGetStatusCode) statusCode = nullptr;
    decltype(&::ippDelete) deleteIpp = nullptr;
    decltype(&::cupsLastErrorString) lastErrorString = nullptr;
    decltype(&::cupsSetPasswordCB2) setPasswordCallback = nullptr;
};

// Asked for a password by CUPS: there is nobody to ask (see Calls).
const char* NoPassword(const char*, http_t*, const char*, const char*, void*) {
    return nullptr;
}

const JobCalls& Calls() {
    static const JobCalls calls = [] {
        static const qrt::SystemLibrary library("libcups.so.2");
        JobCalls bound;
        if (!library.Bind(bound.newRequest, "ippNewRequest") ||
            !library.Bind(bound.addString, "ippAddString") ||
            !library.Bind(bound.addStrings, "ippAddStrings") ||
            !library.Bind(bound.addInteger, "ippAddInteger") ||
            !library.Bind(bound.assembleUri, "httpAssembleURIf") ||
            !library.Bind(bound.doRequest, "cupsDoRequest") ||
            !library.Bind(bound.lastError, "cupsLastError") || !library.Bind(bound.user, "cupsUser") ||
            !library.Bind(bound.firstAttribute, "ippFirstAttribute") ||
            !library.Bind(bound.nextAttribute, "ippNextAttribute") ||
            !library.Bind(bound.name, "ippGetName") || !library.Bind(bound.integer, "ippGetInteger") ||
            !library.Bind(bound.string, "ippGetString") ||
            !library.Bind(bound.statusCode, "ippGetStatusCode") ||
            !library.Bind(bound.deleteIpp, "ippDelete") ||
            !library.Bind(bound.lastErrorString, "cupsLastErrorString") ||
            !library.Bind(bound.setPasswordCallback, "cupsSetPasswordCB2"))
            return JobCalls();
        return bound;
    }();
    // libcups asks for a password, when CUPS wants one, on the controlling terminal of the process, and
    // the calling thread waits there until someone types: a program started from a terminal would hang
    // unseen. The callback is the thread's own, so each thread sets it before its first request; a request
    // that needs a password then fails with CUPS's reason.
    static thread_local const bool quiet =
        calls.setPasswordCallback && (calls.setPasswordCallback(NoPassword, nullptr), true);
    (void)quiet;
    return calls;
}

// The printer's URI as the print system names it.
CString PrinterUri(const JobCalls& cups, const CString& printer) {
    char uri[1024];
    cups.assembleUri(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     printer.c_str());
    return uri;
}

// What became of a request the print system did not carry out. Without an answer the library's text is
// the system's last error of the moment (a broken connection reads "Success"), which says nothing true
// about the request: a connection that could not be made sent nothing, one that broke may have carried the
// whole request. reason gets the print system's own words when it refused.
PrintSystemAnswer Failure(const JobCalls& cups, ipp_t* response, CString* reason) {
    const ipp_status_t status = response ? cups.statusCode(response) : cups.lastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND)
        return PrintSystemAnswer::kNoRecord;
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE)
        return PrintSystemAnswer::kUnreachable;
    if (!response && (status == IPP_STATUS_ERROR_INTERNAL || status < IPP_STATUS_REDIRECTION_OTHER_SITE))
        return PrintSystemAnswer::kNoAnswer;
    if (reason) {
        const char* text = cups.lastErrorString();
        *reason = text && *text ? text : "CUPS refused it";
    }
    return PrintSystemAnswer::kRefused;
}

} // namespace

BOOL PrintSystemJobsOf(const CString& printer, std::vector<PrintSystemJob>& jobs, bool activeOnly,
                       PrintSystemAnswer* why) {
    jobs.clear();
    const JobCalls& cups = Calls();
    if (why)
        *why = PrintSystemAnswer::kUnreachable;
    if (!cups.newRequest || printer.empty())
        return FALSE;
    ipp_t* request = cups.newRequest(IPP_OP_GET_JOBS);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr,
                   activeOnly ? "not-completed" : "all");
    static const char* const wanted[] = {"job-id", "job-uuid", "job-state", "time-at-completed"};
    cups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, wanted);
    ipp_t* response = cups.doRequest(CUPS_HTTP_DEFAULT, request, "/");
    if (!response || cups.statusCode(response) > IPP_STATUS_OK_EVENTS_COMPLETE) {
        const PrintSystemAnswer failure = Failure(cups, response, nullptr);
        cups.deleteIpp(response);
        if (why)
            *why = failure;
        return failure == PrintSystemAnswer::kNoRecord ? TRUE : FALSE; // a printer that is gone has no jobs
    }
    if (why)
        *why = PrintSystemAnswer::kDone;
    // The jobs come one after the other, each a group of attributes that ends at a nameless separator.
    PrintSystemJob job;
    const auto flush = [&] {
        if (job.id != 0)
            jobs.push_back(job);
        job = PrintSystemJob();
    };
    for (ipp_attribute_t* attribute = cups.firstAttribute(response); attribute;
         attribute = cups.nextAttribute(response)) {
        const char* name = cups.name(attribute);
        if (!name) {
            flush();
            continue;
        }
        const CString attributeName = name;
        if (attributeName == "job-id") {
            job.id = static_cast<DWORD>(cups.integer(attribute, 0));
        } else if (attributeName == "job-uuid") {
            const char* value = cups.string(attribute, 0, nullptr);
            job.uuid = value ? value : "";
        } else if (attributeName == "job-state") {
            job.active = cups.integer(attribute, 0) < IPP_JSTATE_CANCELED;
            job.held = cups.integer(attribute, 0) == IPP_JSTATE_HELD;
        } else if (attributeName == "time-at-completed") {
            job.endedAt = cups.integer(attribute, 0); // 0 (no value) while the job is active
        }
    }
    flush();
    cups.deleteIpp(response);
    return TRUE;
}

PrintSystemAnswer ReleasePrintSystemJob(const CString& printer, DWORD id, CString* reason) {
    const JobCalls& cups = Calls();
    if (reason)
        reason->clear();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    if (printer.empty() || id == 0)
        return PrintSystemAnswer::kNoRecord;
    ipp_t* request = cups.newRequest(IPP_OP_RELEASE_JOB);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(id));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = cups.doRequest(CUPS_HTTP_DEFAULT, request, "/jobs/");
    const PrintSystemAnswer answer = response && cups.statusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                                         ? PrintSystemAnswer::kDone
                                         : Failure(cups, response, reason);
    cups.deleteIpp(response);
    return answer;
}

PrintSystemAnswer PrintSystemHasPrinter(const CString& printer) {
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    if (printer.empty())
        return PrintSystemAnswer::kNoRecord;
    ipp_t* request = cups.newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr,
                   "printer-state");
    ipp_t* response = cups.doRequest(CUPS_HTTP_DEFAULT, request, "/");
    const PrintSystemAnswer answer = response && cups.statusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                                         ? PrintSystemAnswer::kDone
                                         : Failure(cups, response, nullptr);
    cups.deleteIpp(response);
    return answer;
}

PrintSystemAnswer PrintSystemReachable() {
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    ipp_t* request = cups.newRequest(IPP_OP_CUPS_GET_DEFAULT);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = cups.doRequest(CUPS_HTTP_DEFAULT, request, "/");
    PrintSystemAnswer answer = response && cups.statusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
                                   ? PrintSystemAnswer::kDone
                                   : Failure(cups, response, nullptr);
    cups.deleteIpp(response);
    // Any answer (no default printer, a refusal) says it is there.
    if (answer == PrintSystemAnswer::kRefused || answer == PrintSystemAnswer::kNoRecord)
        answer = PrintSystemAnswer::kDone;
    return answer;
}
