// The text helpers of URL launching (see URLLaunch.h), kept apart from the launching itself so that
// the utility library's core has them without the windows that launching may show.
#include "utils/URLLaunch.h"

CStringArray SplitCommandParameters(const CString& parameters) {
    CStringArray arguments;
    CString current;
    bool inQuotes = false, pending = false;
    for (char c : parameters) {
        if (c == '"') {
            inQuotes = !inQuotes;
            pending = true;
        } else if ((c == ' ' || c == '\t') && !inQuotes) {
            if (pending)
                arguments.push_back(current);
            current.clear();
            pending = false;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        arguments.push_back(current);
    return arguments;
}

CString LocalPathFromDosPath(const CString& dosPath) {
    CString path = dosPath;
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] != '/')
        path.insert(0, 1, '/');
    return path;
}
