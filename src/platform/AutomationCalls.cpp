// The automation sockets' shared replies and arguments.
#include "platform/AutomationCalls.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/SafeArray.h"

namespace qrt {

IpcFields AutomationError(HRESULT code, const CString& text) {
    char hex[16];
    // Shows the code as "0x" and eight hex digits, for example E_INVALIDARG gives "0x80070057".
    // Sixteen bytes leave room for the terminator.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    return {"error", hex, text};
}

CString AutomationResultText(const VARIANT& result) {
    switch (result.vt) {
    case VT_EMPTY:
        return "";
    case VT_BOOL:
        // Any nonzero boolVal counts as TRUE, not only VARIANT_TRUE.
        return result.boolVal != VARIANT_FALSE ? "TRUE" : "FALSE";
    case VT_DISPATCH:
    case VT_UNKNOWN:
        // Objects only tell whether a pointer is present.
        return result.punkVal ? "(object)" : "(none)";
    case VT_BSTR:
        return BstrToText(result.bstrVal);
    default: {
        CComVariant text;
        // Other types are converted to text, and a failed conversion gives empty text, just like
        // VT_EMPTY.
        if (FAILED(VariantChangeType(&text, &result, 0, VT_BSTR)))
            return "";
        return BstrToText(text.bstrVal);
    }
    }
}

IpcFields AutomationArguments(const IpcFields& request, size_t first, std::vector<CComVariant>& args) {
    args.clear();
    // Every field is checked before any is built, so a bad one leaves args empty. Fields are
    // numbered from 1 after first, so request[first + 2] is "argument 3".
    for (size_t i = first; i < request.size(); ++i)
        if (request[i].empty() || (request[i][0] != 's' && request[i][0] != 'b'))
            return AutomationError(E_INVALIDARG, "argument " + std::to_string(i - first + 1) +
                                                     " is neither \"s\" and text nor \"b\" and bytes");
    // Walks from the last field to first, so the last request field becomes args[0].
    for (size_t i = request.size(); i-- > first;) {
        const CString& arg = request[i];
        if (arg[0] == 's') {
            args.emplace_back(arg.substr(1));
            continue;
        }
        // The length leaves out the "b" tag, so a bare "b" gives a zero-length array.
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(arg.size() - 1));
        if (!array) {
            args.clear();
            return AutomationError(E_OUTOFMEMORY, "out of memory");
        }
        BYTE* bytes = nullptr;
        SafeArrayAccessData(array, reinterpret_cast<void**>(&bytes));
        std::copy(arg.begin() + 1, arg.end(), bytes);
        SafeArrayUnaccessData(array);
        CComVariant value;
        value.vt = VT_ARRAY | VT_UI1;
        value.parray = array;
        // The variant now holds the array and frees it when it is cleared.
        args.push_back(std::move(value));
    }
    return {};
}

} // namespace qrt
