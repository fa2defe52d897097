// The terminal view: Copy, Paste and Quick Copy & Paste of marked screen text.
#include <cstring>

#include "engine/CGenTePage.h"
#include "engine/CTeData.h"
#include "platform/GlobalMemory.h"
#include "platform/RegisteredNames.h"
#include "platform/Variant.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Clipboard.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"

namespace {

HGLOBAL MakeBlock(const void* data, std::size_t bytes) {
    // A moveable block is what the clipboard takes. Null comes back if allocation or locking
    // fails, and a block that could not be locked is freed here. The caller owns a non-null result
    // until SetClipboardData accepts it.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    if (!block)
        return nullptr;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, data, bytes);
        GlobalUnlock(block);
        return block;
    }
    GlobalFree(block);
    return nullptr;
}

} // namespace

std::u16string CZnltermView::CleanPastedText(const char16_t* data, std::size_t units) {
    // Text from another program reaches the host as typed keys: it ends at its NUL or its block's end,
    // and control characters other than tab and line ends are dropped, so that a paste cannot carry
    // escape sequences or control commands the user never saw.
    std::u16string text;
    text.reserve(units);
    for (std::size_t i = 0; i < units && data[i] != 0; ++i) {
        const char16_t ch = data[i];
        // C0 controls other than tab, CR and LF are dropped, along with DEL and the C1 range 0x80
        // to 0x9F: ESC (0x1B) and 0x85 are left out, while 'A' and '\t' stay.
        if ((ch < 0x20 && ch != '\t' && ch != '\r' && ch != '\n') || (ch >= 0x7F && ch <= 0x9F))
            continue;
        text.push_back(ch);
    }
    return text;
}

std::u16string CZnltermView::ReadClipboardText() {
    std::u16string text;
    // If the clipboard cannot be opened, the paste is empty text.
    if (!OpenClipboard(GetSafeHwnd()))
        return text;
    // Unicode text is preferred, and CF_TEXT is read only when no Unicode data is there.
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* p = static_cast<const char16_t*>(GlobalLock(block))) {
            // The length in units comes from the block's byte size: a 10-byte block gives 5 units,
            // and CleanPastedText still stops at an earlier NUL.
            text = CleanPastedText(p, GlobalSize(block) / sizeof(char16_t));
            GlobalUnlock(block);
        }
    } else if (HANDLE ansi = GetClipboardData(CF_TEXT)) {
        if (const auto* p = static_cast<const char*>(GlobalLock(ansi))) {
            const SIZE_T size = GlobalSize(ansi);
            // The scan stays inside the block, so text with no NUL ends at the block's end; its
            // bytes are then read as UTF-8.
            std::size_t n = 0;
            while (n < size && p[n] != 0)
                ++n;
            const std::u16string wide = Utf8ToUtf16(CString(p, n));
            text = CleanPastedText(wide.data(), wide.size());
            GlobalUnlock(ansi);
        }
    }
    // Every path after a successful open reaches this, so the clipboard is always released.
    CloseClipboard();
    return text;
}

void CZnltermView::OnEditCopy() {
    if (!ClipboardAllowed())
        return;
    std::string ansi;
    const std::wstring marked = GetSelectionText(&ansi);
    if (!marked.empty() && OpenClipboard(GetSafeHwnd())) {
        const std::u16string unicode(marked.begin(), marked.end());
        // Emptying drops the formats already there, so only those set below remain.
        EmptyClipboard();
        // The +1 keeps the terminating NUL: "abc" gives 4 units, 8 bytes. If SetClipboardData
        // refuses the block it is still ours, so it is freed.
        if (HGLOBAL block = MakeBlock(unicode.c_str(), (unicode.size() + 1) * sizeof(char16_t))) {
            if (!SetClipboardData(CF_UNICODETEXT, block))
                GlobalFree(block);
        }
        if (HGLOBAL block = MakeBlock(ansi.c_str(), ansi.size() + 1)) {
            if (!SetClipboardData(CF_TEXT, block))
                GlobalFree(block);
        }
        // A DDE client can paste a live link to the copied cells.
        CZnltermDoc* document = GetDocument();
        CGenTePage* page = GetCurrentPage();
        if (ISessionWatcher* watcher = document && page ? document->GetSessionWatcher() : nullptr) {
            RECT cells = m_rectSelection;
            // The rows are shifted by the page's view top: a selection top of 105 with a view top
            // of 100 becomes 5.
            cells.top -= page->m_nViewTop;
            cells.bottom -= page->m_nViewTop;
            const CString link = watcher->LinkFormatData(cells, m_nFinishedSelection == 4);
            if (!link.empty())
                if (HGLOBAL block = MakeBlock(link.data(), link.size()))
                    if (!SetClipboardData(RegisterClipboardFormat("Link"), block))
                        GlobalFree(block);
        }
        CloseClipboard();
    }
    // The selection is cancelled whether or not anything was copied, but not when the clipboard is
    // refused.
    CancelSelection();
}

void CZnltermView::OnEditPaste() {
    if (!ClipboardAllowed())
        return;
    CZnltermDoc* document = GetDocument();
    CTeData* data = GetTeData();
    // Without a document or terminal data nothing is read, and the empty text still goes to
    // TypeText.
    const std::u16string text = document && data ? ReadClipboardText() : std::u16string();
    TypeText(text, TRUE);
    CancelSelection();
}

void CZnltermView::TypeText(const std::u16string& text, BOOL bulk) {
    // The text is dropped unless both the document and the terminal data exist.
    if (CZnltermDoc* document = GetDocument(); document && GetTeData())
        document->TypeText(text, bulk);
}

void CZnltermView::OnQuickCopyPaste() {
    // Order matters: copy puts the marked text on the clipboard and cancels the selection, then
    // paste reads it back and types it.
    OnEditCopy();
    OnEditPaste();
}

BOOL CZnltermView::ClipboardAllowed() {
    // A user level with bit 1 keeps screen text from the clipboard and the mail.
    return (CZnltermDoc::GetApplicationUserLevel() & 2) == 0;
}

void CZnltermView::OnUpdateEditCopy(CCmdUI* ui) {
    ui->Enable(ClipboardAllowed() && HasSelection());
}

void CZnltermView::OnUpdateEditPaste(CCmdUI* ui) {
    CZnltermDoc* document = GetDocument();
    // Paste needs a connected document and either of the two text formats that ReadClipboardText
    // reads.
    ui->Enable(ClipboardAllowed() && document && document->IsConnected() &&
               (IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_UNICODETEXT)));
}
