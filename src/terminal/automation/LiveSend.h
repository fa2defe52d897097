// Text that other programs send to the host (SendKeys, SendUnicode, SendData, a DDE poke) goes into the
// session's queue of typed text (CTypedTextQueue.h): it goes out as typing does, a piece every 50 ms,
// while the caller has its answer at once and the window stays live.
#pragma once

#include "platform/Types.h"
#include "terminal/automation/CTypedTextQueue.h"

class CZnltermDoc;

namespace qrt::term {

// Queues the bytes for CZnltermDoc::SendToHost (learn kind 0, no bulk) in the session's queue; a
// document without automation sends them at once.
CTypedTextQueue::Result SendKeepingWindowLive(CZnltermDoc& document, const CString& bytes, BOOL translate);

} // namespace qrt::term
