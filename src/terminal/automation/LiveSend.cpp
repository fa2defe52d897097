// Text from other programs into the session's queue (LiveSend.h).
#include "terminal/automation/LiveSend.h"

#include "platform/Beep.h"
#include "platform/Variant.h"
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

CTypedTextQueue::Result TypeKeepingWindowLive(CZnltermDoc& document, std::u16string_view text) {
    // A text ends at its first NUL, as the text a keyboard types does: what follows is not typed.
    text = text.substr(0, text.find(u'\0'));
    const CZnltermDoc::TypedText typed = document.TextAsTyped(text);
    CTypedTextQueue::Result result = CTypedTextQueue::Result::Queued;
    if (CSessionAutomation* session = CSessionAutomation::Find(document))
        result = session->GetTypedTextQueue().Add(typed.bytes, TRUE, typed.translate);
    else if (!typed.bytes.empty() &&
             !document.SendToHost(typed.bytes.data(), static_cast<UINT>(typed.bytes.size()),
                                  CZnltermDoc::kLearnPlain, TRUE, FALSE, typed.translate.data()))
        result = CTypedTextQueue::Result::NotSent;
    // A refused text is not typed: nothing of it beeps.
    if (result == CTypedTextQueue::Result::Queued)
        for (std::size_t i = 0; i < typed.leftOut; ++i)
            MessageBeep(0xFFFFFFFF);
    return result;
}

std::u16string TextFromClient(const CString& bytes) {
    return Utf8OrLatin1ToUtf16(bytes);
}

} // namespace qrt::term
