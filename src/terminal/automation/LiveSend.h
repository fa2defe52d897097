// Text that other programs send to the host (SendKeys, SendData, a DDE poke) goes out as the session's
// send routine writes it, in pieces 50 ms apart, which takes long for a long text: a minute for 50 000
// characters. Meanwhile the window stays live as the message loop keeps it: it draws, the user types
// (the keys go out between the pieces), the host's data is shown and other requests are answered.
#pragma once

#include "platform/Types.h"

class CZnltermDoc;

namespace qrt::term {

// Sends the bytes with CZnltermDoc::SendToHost (learn kind 0, no bulk), one piece a call. FALSE when
// nothing more could be sent: no connection, the connection ended or changed, or the session went away
// meanwhile (the document is then not touched again).
BOOL SendKeepingWindowLive(CZnltermDoc& document, const CString& bytes, BOOL translate);

} // namespace qrt::term
