// The reporting side of the Windows event log, on the system journal: an event source is a syslog
// identity, and each string of a reported event is one syslog message whose priority follows the
// event's type (error, warning, information).
//
// Tests replace the journal with SetEventLogSink.
#pragma once

#include <functional>

#include "platform/Types.h"

enum : WORD {
    EVENTLOG_SUCCESS = 0x0000,
    EVENTLOG_ERROR_TYPE = 0x0001,
    EVENTLOG_WARNING_TYPE = 0x0002,
    EVENTLOG_INFORMATION_TYPE = 0x0004,
};

// server must be NULL (this machine); NULL when the source name is empty.
HANDLE RegisterEventSourceA(LPCSTR server, LPCSTR source);
BOOL DeregisterEventSource(HANDLE source);
// Writes each of the strings; the category, event identifier, user and raw data are not kept.
BOOL ReportEventA(HANDLE source, WORD type, WORD category, DWORD eventId, void* userSid, WORD stringCount,
                  DWORD dataSize, LPCSTR* strings, void* data);
#define RegisterEventSource RegisterEventSourceA
#define ReportEvent ReportEventA

// Where reported events go instead of the journal (an empty sink restores the journal); returns the
// sink it replaces.
using EventLogSink = std::function<void(WORD type, const CString& source, const CString& text)>;
EventLogSink SetEventLogSink(EventLogSink sink);
