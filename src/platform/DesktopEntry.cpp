#include "platform/DesktopEntry.h"

#include "platform/ProcessLaunch.h"

namespace qrt {

CString DesktopExecArgument(const CString& argument) {
    CString quoted = "\"";
    for (char c : argument) {
        switch (c) {
        case '"':
        case '`':
        case '$':
            quoted += "\\\\";
            quoted += c;
            break;
        case '\\':
            quoted += "\\\\\\\\";
            break;
        case '%':
            quoted += "%%";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\t':
            quoted += "\\t";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    return quoted + "\"";
}

void RefreshDesktopCaches(const CString& dataHome, bool types, bool entries) {
    auto refresh = [&](const char* tool, const char* folder) {
        if (!FindProgram(tool).empty())
            LaunchProgram(CStringArray{tool, dataHome + "/" + folder});
    };
    if (types)
        refresh("update-mime-database", "mime");
    if (entries)
        refresh("update-desktop-database", "applications");
}

} // namespace qrt
