// The ping program's string helpers and command line.
#include "ping/PingStrings.h"

#include <cstdio>

#include "platform/Resources.h"

namespace {

// Only space and tab count as blanks, so any other whitespace stays inside the host or the port.
const char* kBlanks = " \t";

} // namespace

CString PingString(UINT id) {
    return LoadResourceString(nullptr, id);
}

CString PingFormat(UINT id, int a, int b, int c) {
    char buffer[256];
    // The buffer holds 255 characters, and longer output is cut off there. A format that uses
    // fewer than three ints simply ignores the ones it does not use.
    std::snprintf(buffer, sizeof buffer, PingString(id).c_str(), a, b, c);
    return buffer;
}

CString PingFormatText(UINT id, const CString& text) {
    const CString format = PingString(id);
    // Only the first "%s" is replaced, and the text goes in as it is, so a "%" inside it is never
    // read as a format.
    const auto at = format.find("%s");
    if (at == CString::npos)
        return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}

void SplitPingCommandLine(const CString& commandLine, CString& host, CString& port) {
    host.clear();
    port.clear();
    const auto first = commandLine.find_first_not_of(kBlanks);
    if (first == CString::npos)
        return;
    const auto last = commandLine.find_last_not_of(kBlanks);
    const CString text = commandLine.substr(first, last - first + 1);
    const auto blank = text.find_first_of(kBlanks);
    if (blank == CString::npos) {
        host = text;
        return;
    }
    host = text.substr(0, blank);
    // After trimming, the text ends in a non-blank, so this search always finds where the port
    // starts. For example, "h   80" gives "80".
    port = text.substr(text.find_first_not_of(kBlanks, blank));
}
