// Text that other programs send to the host (SendKeys, SendUnicode, SendData, a DDE poke) goes into the
// session's queue of typed text (CTypedTextQueue.h): it goes out as typing does, a piece every 50 ms,
// while the caller has its answer at once and the window stays live.
#pragma once

#include <string>
#include <string_view>

#include "platform/Types.h"
#include "platform/Variant.h"
#include "terminal/automation/CTypedTextQueue.h"

class CZnltermDoc;

namespace qrt::term {

// Queues the bytes for CZnltermDoc::SendToHost (learn kind 0, no bulk) in the session's queue; a
// document without automation sends them at once.
CTypedTextQueue::Result SendKeepingWindowLive(CZnltermDoc& document, const CString& bytes, BOOL translate);

// A client's text goes as the keyboard types it (CZnltermDoc::TextAsTyped), queued as above, up to its
// first NUL; a typed text beeps for each character the emulation cannot send.
CTypedTextQueue::Result TypeKeepingWindowLive(CZnltermDoc& document, std::u16string_view text);

// A client's text given as bytes (a DDE poke, the document's write buffer) is UTF-8, as the text the
// client reads from the screen; bytes that are not UTF-8 are Latin-1, a character a byte, as older
// clients send them.
std::u16string TextFromClient(const CString& bytes);

// The bytes of a one-dimensional array of bytes, given by value or by reference, as clients send bytes.
// S_FALSE (bytes untouched) when the value holds no array of bytes; DISP_E_TYPEMISMATCH for an array of
// bytes of another shape.
HRESULT BytesFromClient(const VARIANT& value, CString& bytes);
// A text a client gives by name: an array of bytes, read as above, or anything that reads as a text.
HRESULT TextFromClient(const VARIANT& value, std::u16string& text);
// A host a client gives by name: an array of bytes is the name's bytes as they are (a byte that begins no
// UTF-8 character is judged as that byte, not read as a Latin-1 letter), anything else a text in UTF-8.
HRESULT HostFromClient(const VARIANT& value, CString& host);

} // namespace qrt::term
