// The event log on the system journal; see EventLog.h.
#include "platform/EventLog.h"

#include <mutex>

#include <syslog.h>

namespace {

// The object behind a source handle; its name is the syslog identity each report opens with, until
// DeregisterEventSource deletes it.
struct EventSource {
    CString name;
};

// Guards g_sink, and is held through each report so that one thread's openlog identity is not
// replaced by another's before its syslog call.
std::mutex g_lock;
EventLogSink g_sink;

} // namespace

HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source) {
    if (server || !source || !*source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return new EventSource{source};
}

BOOL DeregisterEventSource(HANDLE source) {
    delete static_cast<EventSource*>(source);
    return source != nullptr;
}

BOOL ReportEventA(HANDLE source, WORD type, WORD, DWORD, void*, WORD stringCount, DWORD, LPCSTR* strings,
                  void*) {
    auto* eventSource = static_cast<EventSource*>(source);
    if (!eventSource || (stringCount && !strings)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Every type other than error and warning, EVENTLOG_SUCCESS and EVENTLOG_INFORMATION_TYPE
    // included, is logged at LOG_INFO.
    int priority = type == EVENTLOG_ERROR_TYPE     ? LOG_ERR
                   : type == EVENTLOG_WARNING_TYPE ? LOG_WARNING
                                                   : LOG_INFO;
    std::lock_guard guard(g_lock);
    for (WORD i = 0; i < stringCount; ++i) {
        // A null entry becomes an empty message rather than being skipped; a count of zero writes
        // nothing and still succeeds.
        const char* text = strings[i] ? strings[i] : "";
        if (g_sink) {
            g_sink(type, eventSource->name, text);
            continue;
        }
        // The source names the message, as the event viewer shows it.
        openlog(eventSource->name.c_str(), LOG_PID, LOG_USER);
        syslog(priority, "%s", text);
        closelog();
    }
    return TRUE;
}

EventLogSink SetEventLogSink(EventLogSink sink) {
    std::lock_guard guard(g_lock);
    EventLogSink previous = std::move(g_sink);
    g_sink = std::move(sink);
    return previous;
}
