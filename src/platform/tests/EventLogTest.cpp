// The event log: each string of a reported event goes out under its source with its type.
#include <gtest/gtest.h>

#include <vector>

#include "platform/EventLog.h"

namespace {

TEST(EventLog, EachStringIsOneMessageOfItsSource) {
    std::vector<CString> seen;
    EventLogSink previous = SetEventLogSink([&](WORD type, const CString& source, const CString& text) {
        seen.push_back(std::to_string(type) + " " + source + ": " + text);
    });
    EXPECT_EQ(RegisterEventSource(nullptr, ""), nullptr);
    EXPECT_EQ(RegisterEventSource("otherhost", "Quorbis 2007"), nullptr);
    HANDLE source = RegisterEventSource(nullptr, "Quorbis 2007");
    ASSERT_NE(source, nullptr);
    LPCSTR strings[] = {"first", "second"};
    EXPECT_TRUE(ReportEvent(source, EVENTLOG_WARNING_TYPE, 0, 0, nullptr, 2, 0, strings, nullptr));
    EXPECT_FALSE(ReportEvent(nullptr, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr));
    EXPECT_TRUE(DeregisterEventSource(source));
    SetEventLogSink(previous);
    EXPECT_EQ(seen, (std::vector<CString>{"2 Quorbis 2007: first", "2 Quorbis 2007: second"}));
}

} // namespace
