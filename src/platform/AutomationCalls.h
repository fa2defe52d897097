// What the suite's automation sockets share: an error reply, a result as text, and a request's tagged
// arguments ("s" and text, "b" and bytes) as the VARIANTs IDispatch takes.
#pragma once

#include <vector>

#include "platform/IpcFields.h"
#include "platform/Variant.h"

namespace qrt {

IpcFields AutomationError(HRESULT code, const CString& text);
CString AutomationResultText(const VARIANT& result);
// The fields from `first` on, last first as Invoke takes them; an error reply (non-empty) for an argument
// without its kind.
IpcFields AutomationArguments(const IpcFields& request, size_t first, std::vector<CComVariant>& args);

} // namespace qrt
