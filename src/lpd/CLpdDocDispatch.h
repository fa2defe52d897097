// The server document as an automation object, class "QrtLpd.Document": programs that write print data
// themselves ask for a data-file path in the spool folder (StartExternalSpool) and say when they are
// done (EndExternalSpool). The object serves the document the program set with SetDocument.
#pragma once

#include "platform/Dispatch.h"

namespace qrt::lpd {

class CLpd95Doc;

inline constexpr CLSID CLSID_Lpd95Doc = MakeGuid("{4212ABE0-65BC-11CE-857E-00608CBA09AE}");

class CLpdDocDispatch final : public CComObjectImpl<CLpdDocDispatch, CDispatchImpl<CLpdDocDispatch>> {
public:
    static const CDispatchTable<CLpdDocDispatch>& GetDispatchTable();
    // The document that objects made from now on serve (null: creation fails).
    static void SetDocument(CLpd95Doc* document);

    // The document set now: an object never outlives the program's hold on its document.
    static CLpd95Doc* Document();
};

} // namespace qrt::lpd
