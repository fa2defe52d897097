// The clipboard: text and the suite's registered formats (RegisterClipboardFormat) travel between the
// suite's windows through Qt's clipboard; data is handed over in global memory blocks, as the suite's
// code builds them. A program opens the clipboard, empties it, sets one block per format (the clipboard
// then owns the block) and closes it; readers get blocks that stay valid until the clipboard is closed
// (they copy what they need first).
#pragma once

#include "platform/GlobalMemory.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/WindowTypes.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_BITMAP = 2;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_DIB = 8;
inline constexpr UINT CF_UNICODETEXT = 13;

// FALSE with ERROR_ACCESS_DENIED while another window has it open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes ownership of the block (freed by the clipboard); NULL when the clipboard is not open, and the
// caller then still owns the block.
HANDLE SetClipboardData(UINT format, HANDLE data);
// A block owned by the clipboard, valid until CloseClipboard or EmptyClipboard; NULL when the format is
// missing or the clipboard is not open.
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);
// The formats present, one after the other (0 starts; 0 ends).
UINT EnumClipboardFormats(UINT format);
int CountClipboardFormats();
HWND GetClipboardOwner();
HWND GetOpenClipboardWindow();

namespace qrt::ui {
// The MIME type a clipboard format travels as.
CString ClipboardMimeType(UINT format);
// The clipboard format of a MIME type (0 for none of ours).
UINT ClipboardFormatOfMime(const CString& mime);
} // namespace qrt::ui
