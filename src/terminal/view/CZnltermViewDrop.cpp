// The terminal view as a drop target: text and URL lists dragged from other programs are typed at the
// host. The data comes from another program, so it is checked as pasted text is (control characters
// other than tab, CR and LF are left out) and URL lists are read entry by entry against their size; a
// URL's password is never typed.
#include "platform/GlobalMemory.h"
#include "platform/RegisteredNames.h"
#include "platform/Variant.h"
#include "terminal/view/CZnltermView.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/CURL.h"
#include "utils/URLList.h"

namespace {

std::u16string Widened(const CString& utf8) {
    const std::u16string wide = Utf8ToUtf16(utf8);
    return CZnltermView::CleanPastedText(wide.data(), wide.size());
}

// The text of a block up to its first NUL.
CString BlockText(HGLOBAL block) {
    CString text;
    if (const auto* p = static_cast<const char*>(GlobalLock(block))) {
        const SIZE_T size = GlobalSize(block);
        std::size_t n = 0;
        while (n < size && p[n] != 0)
            ++n;
        text.assign(p, n);
        GlobalUnlock(block);
    }
    return text;
}

} // namespace

CLIPFORMAT CZnltermView::UrlListFormat() {
    static const auto format =
        static_cast<CLIPFORMAT>(RegisterClipboardFormat(TerminalMessages::kUrlListFormatName));
    return format;
}

DWORD CZnltermView::OnDragEnter(COleDataObject*, DWORD, POINT) {
    return DROPEFFECT_COPY;
}

DWORD CZnltermView::OnDragOver(COleDataObject* data, DWORD, POINT) {
    if (data && (data->IsDataAvailable(CF_TEXT) || data->IsDataAvailable(UrlListFormat())))
        return DROPEFFECT_COPY;
    return DROPEFFECT_NONE;
}

BOOL CZnltermView::OnDrop(COleDataObject* data, DWORD, POINT) {
    if (!data)
        return TRUE;
    std::u16string text;
    // Dragged text travels as UTF-8.
    if (HGLOBAL ansi = data->IsDataAvailable(CF_TEXT) ? data->GetGlobalData(CF_TEXT) : nullptr) {
        text = Widened(BlockText(ansi));
        GlobalFree(ansi);
    } else if (HGLOBAL list =
                   data->IsDataAvailable(UrlListFormat()) ? data->GetGlobalData(UrlListFormat()) : nullptr) {
        const int count = GetNoOfURLs(list);
        for (int i = 0; i < count; ++i) {
            CString url;
            CString address;
            if (!GetURLFromList(list, i, url, address))
                break;
            CURL parsed(url.c_str());
            text += Widened(parsed.GetDisplayableURL() + " ");
        }
        GlobalFree(list);
    }
    TypeText(text, FALSE);
    return TRUE;
}
