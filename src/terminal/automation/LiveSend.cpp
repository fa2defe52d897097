// Text from other programs into the session's queue (LiveSend.h).
#include "terminal/automation/LiveSend.h"

#include "terminal/automation/CSessionAutomation.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

CTypedTextQueue::Result SendKeepingWindowLive(CZnltermDoc& document, const CString& bytes, BOOL translate) {
    if (CSessionAutomation* session = CSessionAutomation::Find(document))
        return session->GetTypedTextQueue().Add(bytes, translate);
    return document.SendToHost(bytes.data(), static_cast<UINT>(bytes.size()), CZnltermDoc::kLearnPlain,
                               translate, FALSE) != 0
               ? CTypedTextQueue::Result::Queued
               : CTypedTextQueue::Result::NotSent;
}

} // namespace qrt::term
