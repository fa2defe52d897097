// The module qrtxtc: registers the thin-client session class and exports the standard entry points.
#include "platform/Com.h"
#include "thinclient/ThinClientSession.h"

namespace {

const ComClassInfo kThinClientSession{CLSID_ThinClientSession,
                                      "Qrtxtc.ThinClientSession.1",
                                      "Qrtxtc.ThinClientSession",
                                      "ThinClientSession Class",
                                      "both",
                                      &CreateComInstance<ThinClientSession>};
const ComClassRegistration kThinClientSessionRegistration(kThinClientSession);

} // namespace

QRT_COM_SERVER_EXPORTS()
