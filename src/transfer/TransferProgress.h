// What a transfer object posts to the progress dialog: the status, file-name and abort texts in slots
// that stay readable while the dialog catches up, and the progress line with its percent, posted often
// enough to move the bar and rarely enough that a fast transfer cannot flood the dialog's queue.
//
// Any thread may post texts; Progress is called by the worker only.
#pragma once

#include "platform/Clock.h"
#include "platform/MessageQueue.h"
#include "platform/ui/CWnd.h"
#include "transfer/CTEFileTransfer.h"
#include "transfer/TransferEvents.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

namespace qrt::transfer {

// Texts whose addresses go out in lParam. A slot is rewritten only after kSlots newer texts of its
// kind, so a dialog a few messages behind still reads whole texts (and the latest of each kind is
// always in some slot); texts longer than a slot are cut at a character boundary.
class PostedTexts {
public:
    static constexpr size_t kSlots = 8;
    static constexpr size_t kSize = 1024; // a full path with room to spare

    const char* Store(const CString& text) {
        std::lock_guard<std::mutex> guard(m_lock);
        char* slot = m_slots[m_next];
        m_next = (m_next + 1) % kSlots;
        size_t length = text.size() < kSize ? text.size() : kSize - 1;
        while (length < text.size() && length > 0 && (static_cast<BYTE>(text[length]) & 0xC0) == 0x80)
            --length;
        std::memcpy(slot, text.data(), length);
        slot[length] = '\0';
        return slot;
    }

private:
    std::mutex m_lock; // guards m_next and the slot being written
    char m_slots[kSlots][kSize] = {};
    size_t m_next = 0;
};

// A message made ready while the transfer object is there and posted when it may already be gone (a
// worker's last message, after which the caller may destroy the object).
struct ReadyMessage {
    HWND window = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;

    BOOL Post() const { return window ? ::PostMessage(window, message, wParam, lParam) : FALSE; }
};

class TransferProgress {
public:
    // A progress line goes out at least this often while bytes move, and whenever the percent changes.
    static constexpr ULONGLONG kProgressIntervalMs = 250;

    TransferProgress() : m_texts(std::make_unique<Texts>()) {}

    // Only the window's handle is kept, never the window object: a dialog that has ended (its object
    // gone with it) takes no more messages, whatever the worker still posts. A window without a handle
    // yet counts as none: its dialog gives itself again once it is open.
    void SetWindow(CWnd* window) { m_window.store(window ? window->GetSafeHwnd() : nullptr); }
    void SetHandle(HWND window) { m_window.store(window); }
    HWND Handle() const { return m_window.load(); }

    // Posts to the progress window; FALSE when there is none or the post failed.
    BOOL Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        HWND handle = m_window.load();
        return handle ? ::PostMessage(handle, message, wParam, lParam) : FALSE;
    }
    BOOL PostStatus(const CString& text) { return PostText(WM_XFER_STATUS, m_texts->status, text); }
    BOOL PostFileName(const CString& name) { return PostText(WM_XFER_FILENAME, m_texts->fileName, name); }
    BOOL PostAbort(const CString& reason) { return PostText(WM_XFER_ABORT, m_texts->abort, reason); }
    BOOL PostNoBar() { return Post(WM_XFER_NO_BAR); }

    ReadyMessage Prepare(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return {m_window.load(), message, wParam, lParam};
    }
    ReadyMessage PrepareAbort(const CString& reason) {
        return Prepare(WM_XFER_ABORT, 0, reinterpret_cast<LPARAM>(m_texts->abort.Store(reason)));
    }

    // The progress line for bytes done of a total (0: unknown), with the percent when the total is known.
    void Progress(ULONGLONG done, ULONGLONG total) {
        const unsigned percent = ProgressPercent(done, total);
        const ULONGLONG now = GetTickCount64();
        const bool fresh = !m_posted || done == 0 || total != m_lastTotal;
        if (!fresh && done != total && percent == m_lastPercent && now - m_lastPost < kProgressIntervalMs)
            return;
        m_posted = true;
        m_lastTotal = total;
        m_lastPercent = percent;
        m_lastPost = now;
        if (PostText(WM_XFER_STATUS, m_texts->progress, FormatProgress(done, total)) && total != 0)
            Post(WM_XFER_PERCENT, percent);
    }

private:
    struct Texts {
        PostedTexts status;
        PostedTexts abort;
        PostedTexts progress;
        PostedTexts fileName;
    };

    BOOL PostText(UINT message, PostedTexts& texts, const CString& text) {
        if (!Handle())
            return FALSE;
        return Post(message, 0, reinterpret_cast<LPARAM>(texts.Store(text)));
    }

    std::atomic<HWND> m_window{nullptr};
    std::unique_ptr<Texts> m_texts;
    // The worker's throttle of progress lines.
    bool m_posted = false;
    ULONGLONG m_lastTotal = 0;
    unsigned m_lastPercent = 0;
    ULONGLONG m_lastPost = 0;
};

} // namespace qrt::transfer
