// The server document's automation object; see CLpdDocDispatch.h.
#include "lpd/CLpdDocDispatch.h"

#include <atomic>
#include <cstdio>

#include "lpd/CLpd95Doc.h"

namespace qrt::lpd {
namespace {

// The document every new object serves, set by SetDocument; kept atomic so it can be set and read
// from different threads without a lock.
std::atomic<CLpd95Doc*> g_document{nullptr};

HRESULT CreateDocumentObject(IUnknown* outer, REFIID riid, void** object) {
    // The out pointer is cleared first, so a refused creation leaves no stale pointer behind.
    if (object)
        *object = nullptr;
    // While no document is set, creation fails with E_FAIL instead of making an object that would
    // serve nothing.
    if (!g_document)
        return E_FAIL;
    return CreateComInstance<CLpdDocDispatch>(outer, riid, object);
}

const ComClassInfo kDocumentClass{CLSID_Lpd95Doc,    "QrtLpd.Document", "QrtLpd.Document",
                                  "QrtLpd Document", "apartment",       &CreateDocumentObject};
const ComClassRegistration kDocumentRegistration(kDocumentClass);

// A new data file's path, "DF" + the next job number + ".000"; no file is made.
HRESULT StartExternalSpool(CLpdDocDispatch&, DispatchCall& call) {
    CLpd95Doc* document = CLpdDocDispatch::Document();
    // With no document set, the call still succeeds and returns an empty path.
    CString path = document ? document->MakeDataFileName(document->NextJobNumber(), 0) : CString();
    call.Result() = CComVariant(path);
    return S_OK;
}

HRESULT EndExternalSpool(CLpdDocDispatch&, DispatchCall& call) {
    // The name argument is not looked at: the call always answers true.
    call.Result() = CComVariant(true);
    return S_OK;
}

} // namespace

const CDispatchTable<CLpdDocDispatch>& CLpdDocDispatch::GetDispatchTable() {
    // Both methods take one string argument; a call by name resolves to the id given here (1 or
    // 2), which selects the handler.
    static const CDispatchTable<CLpdDocDispatch> table{
        {"StartExternalSpool", 1, DISPATCH_METHOD, VT_BSTR, {{VT_BSTR, "name"}}, &StartExternalSpool},
        {"EndExternalSpool", 2, DISPATCH_METHOD, VT_BOOL, {{VT_BSTR, "name"}}, &EndExternalSpool},
    };
    return table;
}

void CLpdDocDispatch::SetDocument(CLpd95Doc* document) {
    g_document = document;
}

CLpd95Doc* CLpdDocDispatch::Document() {
    return g_document;
}

} // namespace qrt::lpd
