// Job states from CUPS, whose library is opened at the first question (the core links no CUPS).
#include "platform/PrintSystemJobs.h"

#include <cups/cups.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>

#include <strings.h>
#include <sys/socket.h>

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
    decltype(&::httpConnect2) connect = nullptr;
    decltype(&::httpClose) close = nullptr;
    decltype(&::httpGetFd) fd = nullptr;
    decltype(&::httpGetField) field = nullptr;
    decltype(&::cupsServer) server = nullptr;
    decltype(&::ippPort) port = nullptr;
    decltype(&::cupsEncryption) encryption = nullptr;
    decltype(&::ippAddOctetString) addOctetString = nullptr;
    decltype(&::ippFindAttribute) findAttribute = nullptr;
    decltype(&::ippGetOctetString) octetString = nullptr;
    decltype(&::ippAddBoolean) addBoolean = nullptr;
    decltype(&::ippGetCount) count = nullptr;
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
            !library.Bind(bound.setPasswordCallback, "cupsSetPasswordCB2") ||
            !library.Bind(bound.connect, "httpConnect2") || !library.Bind(bound.close, "httpClose") ||
            !library.Bind(bound.fd, "httpGetFd") || !library.Bind(bound.field, "httpGetField") ||
            !library.Bind(bound.server, "cupsServer") || !library.Bind(bound.port, "ippPort") ||
            !library.Bind(bound.encryption, "cupsEncryption") ||
            !library.Bind(bound.addOctetString, "ippAddOctetString") ||
            !library.Bind(bound.findAttribute, "ippFindAttribute") ||
            !library.Bind(bound.octetString, "ippGetOctetString") ||
            !library.Bind(bound.addBoolean, "ippAddBoolean") || !library.Bind(bound.count, "ippGetCount"))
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

// A connection of its own to the print system, closed with the object. libcups makes a connection again by
// itself when it finds it closed, which may reach a print system that restarted meanwhile: what is asked
// about a job number must reach the print system that gave it, so a step that depends on an earlier answer
// goes only while the connection that carried that answer still stands (Standing).
class CConnection {
public:
    explicit CConnection(const JobCalls& cups) : m_cups(cups) {
        if (cups.connect)
            m_http = cups.connect(cups.server(), cups.port(), nullptr, AF_UNSPEC, cups.encryption(), 1, 30000,
                                  nullptr);
    }
    ~CConnection() {
        if (m_http)
            m_cups.close(m_http);
    }
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    bool Open() const { return m_http != nullptr; }
    ipp_t* Ask(ipp_t* request, const char* resource) { return m_cups.doRequest(m_http, request, resource); }
    // Whether the print system that answered last is still at the other end: it did not close the
    // connection, nor end (a restart closes it).
    bool Standing() const {
        const char* connection = m_cups.field(m_http, HTTP_FIELD_CONNECTION);
        if (connection && strcasecmp(connection, "close") == 0)
            return false;
        char byte = 0;
        const ssize_t n = ::recv(m_cups.fd(m_http), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

private:
    const JobCalls& m_cups;
    http_t* m_http = nullptr;
};

// The answer to a request, and what it comes to (kDone when the print system did what was asked).
PrintSystemAnswer AnswerOf(const JobCalls& cups, ipp_t* response, CString* reason) {
    return response && cups.statusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE
               ? PrintSystemAnswer::kDone
               : Failure(cups, response, reason);
}

void SetState(PrintSystemJob* job, int state) {
    job->active = state < IPP_JSTATE_CANCELED;
    job->held = state == IPP_JSTATE_HELD;
    job->end = state == IPP_JSTATE_CANCELED    ? PrintSystemJobEnd::kCancelled
               : state == IPP_JSTATE_ABORTED   ? PrintSystemJobEnd::kAborted
               : state >= IPP_JSTATE_COMPLETED ? PrintSystemJobEnd::kCompleted
                                               : PrintSystemJobEnd::kNone;
}

// What the print system has under the number: kDone with the job's uuid and state, kNoRecord, or what kept
// it from saying.
PrintSystemAnswer JobById(const JobCalls& cups, CConnection& connection, const CString& printer, DWORD id,
                          PrintSystemJob* job, CString* reason) {
    ipp_t* request = cups.newRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(id));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    static const char* const wanted[] = {"job-uuid", "job-state"};
    cups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
    ipp_t* response = connection.Ask(request, "/");
    const PrintSystemAnswer answer = AnswerOf(cups, response, reason);
    if (answer == PrintSystemAnswer::kDone) {
        job->id = id;
        if (ipp_attribute_t* uuid = cups.findAttribute(response, "job-uuid", IPP_TAG_URI))
            job->uuid = cups.string(uuid, 0, nullptr) ? cups.string(uuid, 0, nullptr) : "";
        if (ipp_attribute_t* state = cups.findAttribute(response, "job-state", IPP_TAG_ENUM)) {
            SetState(job, cups.integer(state, 0));
        }
    }
    cups.deleteIpp(response);
    return answer;
}

// Whether the number names the job-uuid still, on the connection (kNoRecord when it names another job or
// none).
PrintSystemAnswer StillNames(const JobCalls& cups, CConnection& connection, const CString& printer, DWORD id,
                             const CString& uuid, CString* reason = nullptr) {
    PrintSystemJob job;
    const PrintSystemAnswer answer = JobById(cups, connection, printer, id, &job, reason);
    if (answer == PrintSystemAnswer::kDone && job.uuid != uuid)
        return PrintSystemAnswer::kNoRecord;
    return answer;
}

constexpr const char* kServerUri = "ipp://localhost/";
// CUPS keeps at most 63 bytes of a subscription's user data.
constexpr size_t kUserDataBytes = 63;

// The job-uuid a subscription's attributes carry as its user data (empty: none).
CString UserData(const JobCalls& cups, ipp_attribute_t* data) {
    int length = 0;
    const void* bytes = data ? cups.octetString(data, 0, &length) : nullptr;
    return bytes && length > 0 ? CString(static_cast<const char*>(bytes), static_cast<size_t>(length))
                               : CString();
}

// Whether the number names the job-uuid's witness still, on the connection: kDone, kNoRecord (no such
// subscription, or another's: a print system that lost a witness in a crash gives its number to a new
// subscription), or what kept the print system from saying.
PrintSystemAnswer WitnessFor(const JobCalls& cups, CConnection& connection, DWORD witness,
                             const CString& uuid) {
    ipp_t* request = cups.newRequest(IPP_OP_GET_SUBSCRIPTION_ATTRIBUTES);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kServerUri);
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                    static_cast<int>(witness));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = connection.Ask(request, "/");
    PrintSystemAnswer answer = AnswerOf(cups, response, nullptr);
    if (answer == PrintSystemAnswer::kDone &&
        UserData(cups, cups.findAttribute(response, "notify-user-data", IPP_TAG_STRING)) !=
            uuid.substr(0, kUserDataBytes))
        answer = PrintSystemAnswer::kNoRecord;
    cups.deleteIpp(response);
    return answer;
}

// The events a witness hears.
constexpr const char* kWitnessEvents[] = {"server-started", "server-stopped", "server-restarted"};

// A subscription of the print system's own events of its starts and stops, marked with the job-uuid: it
// hears of every restart after it was made (and is gone when the print system lost it in a crash). 0 when
// the print system would not make one.
DWORD MakeWitness(const JobCalls& cups, CConnection& connection, const CString& uuid) {
    ipp_t* request = cups.newRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kServerUri);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    cups.addStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                    static_cast<int>(std::size(kWitnessEvents)), nullptr, kWitnessEvents);
    cups.addString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    cups.addInteger(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_INTEGER, "notify-lease-duration",
                    static_cast<int>(kPrintSystemWitnessLeaseSeconds));
    cups.addOctetString(request, IPP_TAG_SUBSCRIPTION, "notify-user-data", uuid.data(),
                        static_cast<int>(std::min(uuid.size(), kUserDataBytes)));
    ipp_t* response = connection.Ask(request, "/");
    DWORD witness = 0;
    if (AnswerOf(cups, response, nullptr) == PrintSystemAnswer::kDone)
        if (ipp_attribute_t* id = cups.findAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER))
            witness = static_cast<DWORD>(std::max(0, cups.integer(id, 0)));
    cups.deleteIpp(response);
    return witness;
}

// Drops the job-uuid's witness, on the connection, once the number is known to name it still.
PrintSystemAnswer DropWitness(const JobCalls& cups, CConnection& connection, DWORD witness,
                              const CString& uuid) {
    const PrintSystemAnswer found = WitnessFor(cups, connection, witness, uuid);
    if (found != PrintSystemAnswer::kDone)
        return found;
    if (!connection.Standing())
        return PrintSystemAnswer::kUnreachable;
    ipp_t* request = cups.newRequest(IPP_OP_CANCEL_SUBSCRIPTION);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kServerUri);
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-id",
                    static_cast<int>(witness));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = connection.Ask(request, "/");
    const PrintSystemAnswer answer = AnswerOf(cups, response, nullptr);
    cups.deleteIpp(response);
    return answer;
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
            SetState(&job, cups.integer(attribute, 0));
        } else if (attributeName == "time-at-completed") {
            job.endedAt = cups.integer(attribute, 0); // 0 (no value) while the job is active
        }
    }
    flush();
    cups.deleteIpp(response);
    return TRUE;
}

PrintSystemAnswer ReleasePrintSystemJob(const CString& printer, DWORD id, const CString& uuid,
                                        const std::function<bool(DWORD witness)>& ready, CString* reason) {
    const JobCalls& cups = Calls();
    if (reason)
        reason->clear();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    if (printer.empty() || id == 0)
        return PrintSystemAnswer::kNoRecord;
    CConnection connection(cups);
    if (!connection.Open())
        return PrintSystemAnswer::kUnreachable;
    const DWORD witness = MakeWitness(cups, connection, uuid);
    const auto drop = [&] {
        if (witness)
            DropWitness(cups, connection, witness, uuid);
    };
    PrintSystemAnswer answer = StillNames(cups, connection, printer, id, uuid, reason);
    if (answer != PrintSystemAnswer::kDone) {
        drop();
        return answer;
    }
    if (!ready(witness)) {
        drop();
        return PrintSystemAnswer::kRefused;
    }
    // The print system that said whose the number is must be the one that gets the release.
    if (!connection.Standing())
        return PrintSystemAnswer::kUnreachable;
    ipp_t* request = cups.newRequest(IPP_OP_RELEASE_JOB);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(id));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = connection.Ask(request, "/jobs/");
    answer = AnswerOf(cups, response, reason);
    cups.deleteIpp(response);
    return answer;
}

PrintSystemAnswer CancelPrintSystemJob(const CString& printer, DWORD id, const CString& uuid) {
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    if (printer.empty() || id == 0)
        return PrintSystemAnswer::kNoRecord;
    CConnection connection(cups);
    if (!connection.Open())
        return PrintSystemAnswer::kUnreachable;
    const PrintSystemAnswer checked = StillNames(cups, connection, printer, id, uuid);
    if (checked != PrintSystemAnswer::kDone)
        return checked;
    if (!connection.Standing())
        return PrintSystemAnswer::kUnreachable;
    ipp_t* request = cups.newRequest(IPP_OP_CANCEL_JOB);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr,
                   PrinterUri(cups, printer).c_str());
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", static_cast<int>(id));
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    ipp_t* response = connection.Ask(request, "/jobs/");
    const PrintSystemAnswer answer = AnswerOf(cups, response, nullptr);
    cups.deleteIpp(response);
    return answer;
}

PrintSystemRestart PrintSystemRestartedSince(DWORD witness, const CString& uuid) {
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return PrintSystemRestart::kUnasked;
    if (witness == 0)
        return PrintSystemRestart::kUnknown;
    CConnection connection(cups);
    if (!connection.Open())
        return PrintSystemRestart::kUnasked;
    // The witness must be there, and be this document's.
    const PrintSystemAnswer found = WitnessFor(cups, connection, witness, uuid);
    if (found == PrintSystemAnswer::kUnreachable || found == PrintSystemAnswer::kNoAnswer)
        return PrintSystemRestart::kUnasked;
    if (found != PrintSystemAnswer::kDone)
        return PrintSystemRestart::kUnknown;
    // Its events are kept only while the print system runs: any there, a start or a stop, says it restarted.
    ipp_t* request = cups.newRequest(IPP_OP_GET_NOTIFICATIONS);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kServerUri);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-subscription-ids",
                    static_cast<int>(witness));
    cups.addInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "notify-sequence-numbers", 1);
    ipp_t* response = connection.Ask(request, "/");
    PrintSystemRestart restart = PrintSystemRestart::kUnasked;
    if (AnswerOf(cups, response, nullptr) == PrintSystemAnswer::kDone)
        restart = cups.findAttribute(response, "notify-subscribed-event", IPP_TAG_KEYWORD)
                      ? PrintSystemRestart::kYes
                      : PrintSystemRestart::kNo;
    cups.deleteIpp(response);
    return restart;
}

PrintSystemAnswer DropPrintSystemWitness(DWORD witness, const CString& uuid) {
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return PrintSystemAnswer::kUnreachable;
    if (witness == 0)
        return PrintSystemAnswer::kNoRecord;
    CConnection connection(cups);
    if (!connection.Open())
        return PrintSystemAnswer::kUnreachable;
    return DropWitness(cups, connection, witness, uuid);
}

BOOL PrintSystemWitnesses(std::vector<PrintSystemWitness>& witnesses) {
    witnesses.clear();
    const JobCalls& cups = Calls();
    if (!cups.newRequest)
        return FALSE;
    ipp_t* request = cups.newRequest(IPP_OP_GET_SUBSCRIPTIONS);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, kServerUri);
    cups.addString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cups.user());
    cups.addBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 1);
    static const char* const wanted[] = {
        "notify-subscription-id", "notify-user-data",   "notify-events", "notify-pull-method",
        "notify-recipient-uri",   "notify-printer-uri", "notify-job-id", "notify-subscriber-user-name"};
    cups.addStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                    static_cast<int>(std::size(wanted)), nullptr, wanted);
    ipp_t* response = cups.doRequest(CUPS_HTTP_DEFAULT, request, "/");
    const PrintSystemAnswer answer = AnswerOf(cups, response, nullptr);
    if (answer != PrintSystemAnswer::kDone) {
        cups.deleteIpp(response);
        return answer == PrintSystemAnswer::kNoRecord ? TRUE : FALSE; // CUPS's answer when it has none
    }
    // The subscriptions come one after the other, each a group of attributes that ends at a nameless
    // separator.
    PrintSystemWitness witness;
    std::set<CString> events;
    bool pulled = false;
    bool elsewhere = false; // for a printer or a job, or pushed to a recipient
    CString owner;
    const auto flush = [&] {
        witness.madeAsWitness =
            !witness.uuid.empty() && pulled && !elsewhere && owner == cups.user() &&
            events == std::set<CString>(std::begin(kWitnessEvents), std::end(kWitnessEvents));
        if (witness.id != 0)
            witnesses.push_back(witness);
        witness = PrintSystemWitness();
        events.clear();
        pulled = elsewhere = false;
        owner.clear();
    };
    const auto text = [&](ipp_attribute_t* attribute, int index) {
        const char* value = cups.string(attribute, index, nullptr);
        return CString(value ? value : "");
    };
    for (ipp_attribute_t* attribute = cups.firstAttribute(response); attribute;
         attribute = cups.nextAttribute(response)) {
        const char* name = cups.name(attribute);
        if (!name) {
            flush();
            continue;
        }
        const CString attributeName = name;
        if (attributeName == "notify-subscription-id")
            witness.id = static_cast<DWORD>(std::max(0, cups.integer(attribute, 0)));
        else if (attributeName == "notify-user-data")
            witness.uuid = UserData(cups, attribute);
        else if (attributeName == "notify-events")
            for (int i = 0; i < cups.count(attribute); ++i)
                events.insert(text(attribute, i));
        else if (attributeName == "notify-pull-method")
            pulled = text(attribute, 0) == "ippget";
        else if (attributeName == "notify-subscriber-user-name")
            owner = text(attribute, 0);
        else if (attributeName == "notify-recipient-uri" || attributeName == "notify-printer-uri" ||
                 attributeName == "notify-job-id")
            elsewhere = true;
    }
    flush();
    cups.deleteIpp(response);
    return TRUE;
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
