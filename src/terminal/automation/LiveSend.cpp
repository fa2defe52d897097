// Text from other programs into the session's queue (LiveSend.h).
#include "terminal/automation/LiveSend.h"

#include "platform/Beep.h"
#include "platform/SafeArray.h"
#include "platform/Variant.h"
#include "terminal/automation/CSessionAutomation.h"
#include "terminal/document/CZnltermDoc.h"

namespace qrt::term {

// With automation the queue's Add decides the answer; without it, SendToHost's nonzero return
// counts as Queued and zero as NotSent, so Queued then means the bytes went out at once.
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
    // TextAsTyped yields the bytes to send, a translate flag for each byte, and leftOut, the count
    // of characters the emulation cannot send.
    const CZnltermDoc::TypedText typed = document.TextAsTyped(text);
    // Starts as Queued, so an empty text on a document without automation sends nothing and is
    // still answered Queued.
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

HRESULT BytesFromClient(const VARIANT& given, CString& bytes) {
    const VARIANT* value = &given;
    // A variant that refers to another variant is followed one level; with a null pointer the
    // outer one stays, holds no array of bytes and gives S_FALSE.
    if (value->vt == (VT_VARIANT | VT_BYREF) && value->pvarVal)
        value = value->pvarVal;
    SAFEARRAY* array = nullptr;
    if (value->vt == (VT_ARRAY | VT_UI1))
        array = value->parray;
    else if (value->vt == (VT_ARRAY | VT_UI1 | VT_BYREF) && value->pparray)
        array = *value->pparray;
    else
        return S_FALSE;
    LONG low = 0;
    LONG high = -1;
    if (!array || SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &low)) ||
        FAILED(SafeArrayGetUBound(array, 1, &high)))
        return DISP_E_TYPEMISMATCH;
    // Bounds such as 5..4 mean an empty array: the bytes are cleared and S_OK returned without
    // locking the data.
    if (high < low) {
        bytes.clear();
        return S_OK;
    }
    BYTE* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data))))
        return E_FAIL;
    // The count is high - low + 1, so bounds 0..2 give three bytes, NULs included: 'r', 0, 'w'
    // stays three bytes.
    bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(high - low) + 1);
    SafeArrayUnaccessData(array);
    return S_OK;
}

HRESULT TextFromClient(const VARIANT& value, std::u16string& text) {
    CString bytes;
    const HRESULT read = BytesFromClient(value, bytes);
    // Only S_FALSE, no array of bytes, goes on to conversion; an error returns with the text
    // untouched.
    if (read != S_FALSE) {
        if (read == S_OK)
            text = TextFromClient(bytes);
        return read;
    }
    CComVariant converted;
    // Any other variant, a number for example, is read through its BSTR form.
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR)))
        return DISP_E_TYPEMISMATCH;
    text = BstrToUtf16(converted.bstrVal);
    return S_OK;
}

HRESULT HostFromClient(const VARIANT& value, CString& host) {
    CString bytes;
    const HRESULT read = BytesFromClient(value, bytes);
    // An array of bytes is kept as the host's bytes, never decoded and encoded again.
    if (read == S_OK)
        host = bytes;
    if (read != S_FALSE)
        return read;
    std::u16string text;
    // BytesFromClient runs again inside and again gives S_FALSE, so this is the BSTR conversion.
    if (const HRESULT converted = TextFromClient(value, text); FAILED(converted))
        return converted;
    host = Utf16ToUtf8(text);
    return S_OK;
}

} // namespace qrt::term
