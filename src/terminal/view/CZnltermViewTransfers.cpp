// The terminal view: ZMODEM and Kermit transfers started from the Transfer menu. The reader thread is
// held while a transfer owns the connection; received files arrive under their base names in the
// private temporary folder and are then copied where the user chooses.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <tuple>
#include <utility>

#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CFileProgress.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CHandOverComms.h"
#include "terminal/view/CZnltermView.h"
#include "transfer/ReceiveFolder.h"
#include "transfer/kermit/CKermitFileTransfer.h"
#include "transfer/kermit/KermitPacket.h"
#include "transfer/zmodem/CZModemFileTransfer.h"
#include "utils/DataFolders.h"

namespace {

constexpr const char* kSevenBitText = "Zmodem is not supported on a 7-bit data connection.";
constexpr const char* kOpenFilesError = "Error opening files.  Try sending a smaller number of files.";
constexpr const char* kMoreFilesText =
    "More than one file has been received.\n\nDo you want other files to be copied to %1";
constexpr const char* kSendTitle = "Select file(s) to send";
constexpr const char* kDestinationTitle = "Select destination for the received file(s)";
constexpr const char* kGetRefused = "Failed to change remote Kermit server transfer mode";
constexpr const char* kFinishTitle = "Kermit Finish";
constexpr const char* kFinishStatus = "Ending the host's Kermit server";
constexpr const char* kAllFilesFilter = "All Files (*.*)|*.*||";
// A worker ends soon after its dialog; this bounds the wait should it not.
constexpr DWORD kWorkerEndMilliseconds = 30000;
// The reader pauses within one read of the connection; a loaded machine may take long, so the bound
// only catches a reader that is stuck. The windows stay drawn meanwhile.
constexpr ULONGLONG kReaderPauseMilliseconds = 15000;
constexpr const char* kReaderBusyText =
    "The transfer could not start: the connection is still busy receiving. Try again.";
constexpr const char* kRenamedText =
    "A file of the same name already existed and has been kept. The received file was saved as:\n\n";
constexpr const char* kNotKeptText = "These received files were not kept, as asked:\n\n";
constexpr const char* kStoppedText = "The transfer stopped before it was complete.";
constexpr const char* kUnfinishedText = "\"%1\" had not arrived whole and was not kept.";
constexpr const char* kWholeKeptText = "The files that arrived whole are kept: choose where to save them.";
constexpr const char* kDropText = "The received file \"%1\" has not been saved.\n\nDo you want to drop it?";
constexpr const char* kSkippedText = "The host skipped these files, which were not sent:\n";
// A received file is never thrown away because its copy failed: the user learns where it is.
CString CopyFailedText(const CString& destination, const CString& reason, const CString& kept) {
    return "The received file could not be copied to\n\"" + destination + "\"\n(" + reason +
           ").\n\nIt has been kept as\n\"" + kept + "\"";
}

void RemoveQuietly(const CString& path) {
    std::error_code error;
    std::filesystem::remove(path, error);
}

// Puts a received file, under its own name, into a folder of the user's, beside any file of that name
// (never over it), so that it outlives the temporary folder it arrived in; where that fails too it stays
// there. Returns where it is.
CString KeepInFolder(const CString& hostName, const CString& temporary, const CString& folder) {
    if (folder.empty())
        return temporary;
    const qrt::transfer::PlacedFile placed = qrt::transfer::PlaceReceivedFile(
        temporary,
        (std::filesystem::path(folder) / std::filesystem::path(hostName.c_str()).filename()).string(), false);
    if (placed.path.empty())
        return temporary;
    RemoveQuietly(temporary);
    return placed.path;
}

// A received file whose copy to the place the user chose failed goes to the documents folder.
CString KeepInDocuments(const CString& hostName, const CString& temporary) {
    CString documents;
    InitPersonalFolder(&documents);
    return KeepInFolder(hostName, temporary, documents);
}

// The program is ending with nobody left to answer where a received file goes: it is kept in the folder
// the user chose for this receive's files, else in the documents folder. Standard error says where.
void KeepForLater(const CString& hostName, const CString& temporary, CString folder) {
    if (folder.empty())
        InitPersonalFolder(&folder);
    const CString kept = KeepInFolder(hostName, temporary, folder);
    std::fprintf(stderr,
                 "The program ended before the received file \"%s\" was saved: it has been kept as \"%s\"\n",
                 hostName.c_str(), kept.c_str());
}

// The received files from `from` on (pairs of the host's name and the temporary file), kept as above.
void KeepReceivedFiles(const CStringArray& names, std::size_t from, const CString& folder) {
    for (std::size_t k = from; k + 1 < names.size(); k += 2)
        KeepForLater(names[k], names[k + 1], folder);
}

// The files the user picks to send; false when the dialog was cancelled.
bool ChooseFilesToSend(CWnd* parent, CStringArray& files) {
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_ALLOWMULTISELECT,
                       kAllFilesFilter, parent);
    dialog.m_ofn.lpstrTitle = kSendTitle;
    if (dialog.DoModal() != IDOK)
        return false;
    POSITION position = dialog.GetStartPosition();
    while (position)
        files.push_back(dialog.GetNextPathName(position));
    if (files.empty())
        AfxMessageBox(kOpenFilesError, MB_OK | MB_ICONEXCLAMATION);
    return !files.empty();
}

// After a send: why it stopped, when it did, and which files the host skipped, in one box.
void TellSendEnd(const CFileProgress& progress, const CStringArray& skipped) {
    CString text = progress.AbortMessage();
    if (!skipped.empty()) {
        if (!text.empty())
            text += "\n\n";
        text += kSkippedText;
        for (const CString& name : skipped)
            text += "\n" + name;
    }
    if (!text.empty())
        AfxMessageBox(text,
                      MB_OK | (progress.AbortMessage().empty() ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
}

// A ZMODEM sender's announcement (ZDLE, "B", "00" of its ZRQINIT), and the command for a receiver that it
// sends before its pads.
constexpr std::string_view kAnnouncement = "\x18"
                                           "B00";
constexpr std::string_view kReceiverCommand = "rz\r";
// The most of a sender's start that the screen may have shown before its announcement came: the command
// and its pads, with room for a few more pads.
constexpr std::size_t kShownStartMost = 8;

// How much of the host's output shown last is kept to find a waiting sender's start in: a whole start
// with room for a few line ends after it.
constexpr std::size_t kRecentShownMost = 64;

// A ZMODEM sender's start (ZRQINIT: its announcement, 14 hex digits) at the end of what was shown, with
// nothing after it but line ends and flow control: that header, for the receive to answer; else "".
std::string WaitingSenderStart(const std::string& shown) {
    const std::size_t at = shown.rfind(kAnnouncement);
    constexpr std::size_t kDigits = 14;
    if (at == std::string::npos || shown.size() < at + kAnnouncement.size() + kDigits - 2)
        return {};
    const std::size_t digits = at + kAnnouncement.size() - 2; // "00", the type, is the first pair
    for (std::size_t i = digits; i < digits + kDigits; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(shown[i])))
            return {};
    for (std::size_t i = digits + kDigits; i < shown.size(); ++i) {
        const int c = static_cast<unsigned char>(shown[i]) & 0x7F;
        if (c != '\r' && c != '\n' && c != 0 && c != 0x11 && c != 0x13)
            return {};
    }
    return "**" + shown.substr(at, kAnnouncement.size() - 2 + kDigits) + "\r\n";
}

// A sender's start that was shown as the host's text stands on a line of its own, and the cursor is at
// the start of that line or of the next (its line end): that line is cleared, so that what the host
// prints next is not written over what is left of it. A line that holds anything else is left alone.
void TakeShownHeaderOffScreen(CTeData* data, const std::string& header) {
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    if (!page || page->m_nCursorCol != 0)
        return;
    std::string drawn; // the emulator draws neither ZDLE nor the line end
    for (const char c : header)
        if (c != '\x18' && c != '\r' && c != '\n')
            drawn += c;
    for (const int row : {page->m_nCursorRow, page->m_nCursorRow - 1}) {
        CLineInfo* line = row >= 0 ? page->GetCurrentLineInfo(row) : nullptr;
        if (!line)
            return;
        std::string text;
        for (int column = 0; column < line->GetCount(); ++column)
            text += static_cast<char>(line->GetChar(column));
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.pop_back();
        if (text == drawn) {
            data->DoCursorMotion(page, row, 0, 1);
            data->ClearChar(static_cast<int>(drawn.size()), 0, 0, 1, 0, 0);
            if (row != page->m_nCursorRow)
                data->DoCursorMotion(page, row + 1, 0, 1);
            return;
        }
        if (!text.empty())
            return;
    }
}

// How many bytes at the end begin an announcement without completing it.
std::size_t AnnouncementBegun(std::string_view bytes) {
    for (std::size_t n = std::min(bytes.size(), kAnnouncement.size() - 1); n > 0; --n)
        if (bytes.substr(bytes.size() - n) == kAnnouncement.substr(0, n))
            return n;
    return 0;
}

// A ZMODEM sender's start cut short: "rz", CR, its pads and the beginning of its announcement, then a byte
// at `breakFrom` or later that does not go on with it (sz ends by emptying its terminal's queues, which
// may drop the rest of what it wrote, and the shell's output comes next), looked for from `searchFrom`
// on. {begin, end} of the first, or {npos, npos}.
std::pair<std::size_t, std::size_t> StartCutShort(std::string_view seen, std::size_t searchFrom,
                                                  std::size_t breakFrom) {
    constexpr std::string_view kPadded = "rz\r*";
    for (std::size_t at = seen.find(kPadded, searchFrom); at != std::string_view::npos;
         at = seen.find(kPadded, at + 1)) {
        std::size_t end = at + kReceiverCommand.size();
        while (end < seen.size() && seen[end] == '*')
            ++end;
        for (std::size_t n = 0;
             n + 1 < kAnnouncement.size() && end < seen.size() && seen[end] == kAnnouncement[n]; ++n)
            ++end;
        if (end >= breakFrom && end < seen.size())
            return {at, end};
    }
    return {std::string_view::npos, std::string_view::npos};
}

// Bytes that show nothing between a Kermit sender's packets: line ends, flow control, padding.
bool OnlyLineControl(const char* bytes, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i)
        if (bytes[i] != '\r' && bytes[i] != '\n' && bytes[i] != 0x11 && bytes[i] != 0x13 && bytes[i] != 0)
            return false;
    return true;
}

void WaitForWorker(const std::atomic<int>& running) {
    const DWORD start = GetTickCount();
    while (running.load() != 0 && GetTickCount() - start < kWorkerEndMilliseconds)
        Sleep(10);
}

void StopKermitWorker(CKermitFileTransfer& transfer) {
    transfer.CancelTransfer();
    const DWORD start = GetTickCount();
    while (transfer.IsWorkerRunning() && GetTickCount() - start < kWorkerEndMilliseconds)
        Sleep(10);
}

} // namespace

void CZnltermView::SetAsideTransferStart(LPARAM block) {
    CZnltermDoc* document = GetDocument();
    CTeData* data = GetTeData();
    if (!document || !data || m_bTransferRunning)
        return;
    UINT length = 0;
    const char* bytes = qrt::term::CReadThread::BlockData(block, &length);
    std::string shown; // the host's output that ended a sender's remains, shown before the block
    // What still comes of a stopped receive's sender is no one's: neither the screen's, which would
    // answer sequences in its data, nor a new transfer's.
    if (m_senderResidue) {
        const std::size_t taken = m_senderResidue->Take(reinterpret_cast<const BYTE*>(bytes), length, shown);
        qrt::term::CReadThread::CutBlock(block, 0, static_cast<UINT>(taken));
        bytes = qrt::term::CReadThread::BlockData(block, &length);
        if (!m_senderResidue->Ended())
            return;
        m_senderResidue.reset();
    }
    // The receive that a sender's start offered has not begun yet: what follows the start is its too.
    if (data->m_bZmodemPromptPending && !m_strTransferStart.empty()) {
        ShowBeforeBlock(shown);
        m_strTransferStart.append(bytes, length);
        qrt::term::CReadThread::CutBlock(block, 0, length);
        return;
    }
    if (data->m_bZmodemDetection && !data->m_bZmodemPromptPending) {
        // A ZMODEM sender announces itself with its ZRQINIT ("**", ZDLE, "B00..."), after the command that
        // starts a receiver where there is none ("rz", CR); from there what comes is the receive's that
        // the announcement starts. However the host's output is split into blocks: an announcement begun
        // at a block's end is held back until the next block says whether it is one, and what of the start
        // the screen showed before its announcement came is taken off again.
        const std::size_t old = m_strShownTail.size(); // shown already; the rest is new
        const std::string seen = m_strShownTail + shown + std::exchange(m_strStartHeld, std::string()) +
                                 std::string(bytes, length);
        const std::size_t blockAt = seen.size() - length;
        std::size_t start = seen.find(kAnnouncement, old);
        if (start != std::string::npos) {
            while (start > 0 && seen[start - 1] == '*')
                --start;
            if (std::string_view(seen).substr(0, start).ends_with(kReceiverCommand))
                start -= kReceiverCommand.size();
            if (start < old)
                TakeStartOffScreen(std::string_view(seen).substr(start, old - start));
            const std::size_t from = std::max(start, old);
            ShowBeforeBlock(seen.substr(old, std::min(from, blockAt) - old));
            m_strShownTail.clear();
            m_strTransferStart = seen.substr(start);
            m_strKermitStart.clear();
            const std::size_t cut = std::max(from, blockAt) - blockAt;
            qrt::term::CReadThread::CutBlock(block, static_cast<UINT>(cut), length - static_cast<UINT>(cut));
            data->PromptZmodemSendFile();
            return;
        }
        auto [begin, end] = StartCutShort(seen, 0, old);
        if (begin != std::string::npos) {
            // A start that the host's own output cut short belongs to no one: what of it the screen
            // showed is taken off again, and the rest is never shown.
            if (begin < old)
                TakeStartOffScreen(std::string_view(seen).substr(begin, old - begin));
            m_strShownTail.clear();
            std::string rest;
            std::size_t next = old;
            for (; begin != std::string::npos; std::tie(begin, end) = StartCutShort(seen, next, next)) {
                rest += seen.substr(next, std::max(begin, next) - next);
                next = end;
            }
            rest += seen.substr(next);
            const std::size_t keep = rest.size() - AnnouncementBegun(rest);
            ShowBeforeBlock(rest.substr(0, keep));
            m_strStartHeld = rest.substr(keep);
            qrt::term::CReadThread::CutBlock(block, 0, length);
            if (!OnlyLineControl(rest.data(), keep))
                m_strKermitStart.clear(); // the host has gone on to other output
        } else {
            const std::size_t keep = std::max(seen.size() - AnnouncementBegun(seen), old);
            ShowBeforeBlock(seen.substr(old, std::min(keep, blockAt) - old));
            m_strStartHeld = seen.substr(keep);
            const std::size_t cut = std::max(keep, blockAt) - blockAt;
            qrt::term::CReadThread::CutBlock(block, static_cast<UINT>(cut), length - static_cast<UINT>(cut));
        }
        bytes = qrt::term::CReadThread::BlockData(block, &length);
    } else {
        ShowBeforeBlock(shown + std::exchange(m_strStartHeld, std::string()));
    }
    // A Kermit sender repeats its Send-Init until a receiver answers: kept, the last of them, for a
    // receive chosen while it waits.
    std::size_t begin = 0;
    std::size_t end = 0;
    bool found = false;
    while (qrt::transfer::FindKermitSendInit(bytes, length, begin, end)) {
        m_strKermitStart.assign(bytes + begin, end - begin);
        qrt::term::CReadThread::CutBlock(block, static_cast<UINT>(begin), static_cast<UINT>(end - begin));
        bytes = qrt::term::CReadThread::BlockData(block, &length);
        found = true;
    }
    const std::size_t after = found ? begin : 0;
    if (!m_strKermitStart.empty() && !OnlyLineControl(bytes + after, length - after))
        m_strKermitStart.clear(); // the host has gone on to other output
    NoteShown(std::string_view(bytes, length));
}

void CZnltermView::ShowBeforeBlock(const std::string& bytes) {
    if (bytes.empty())
        return;
    NoteShown(bytes);
    if (CZnltermDoc* document = GetDocument())
        document->ProcessReceivedData(bytes.data(), static_cast<UINT>(bytes.size()));
}

void CZnltermView::NoteShown(std::string_view bytes) {
    m_strRecentShown.append(bytes.substr(bytes.size() - std::min(bytes.size(), kRecentShownMost)));
    if (m_strRecentShown.size() > kRecentShownMost)
        m_strRecentShown.erase(0, m_strRecentShown.size() - kRecentShownMost);
    if (bytes.size() >= kShownStartMost) {
        m_strShownTail.assign(bytes.substr(bytes.size() - kShownStartMost));
        return;
    }
    m_strShownTail.append(bytes);
    if (m_strShownTail.size() > kShownStartMost)
        m_strShownTail.erase(0, m_strShownTail.size() - kShownStartMost);
}

void CZnltermView::TakeStartOffScreen(std::string_view shown) {
    // The emulator drew the start's characters at the cursor. The receiver's command begins a line of its
    // own, and the carriage return after it puts the pads over it; a line that holds anything else is
    // left as it is.
    CTeData* data = GetTeData();
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    CLineInfo* line = page ? page->GetCurrentLineInfo(page->m_nCursorRow) : nullptr;
    if (!line)
        return;
    const std::size_t cr = shown.find('\r');
    std::string cells(shown.substr(0, cr));
    int first = page->m_nCursorCol - static_cast<int>(cells.size());
    if (cr != std::string_view::npos) {
        const std::string_view pads = shown.substr(cr + 1);
        if (page->m_nCursorCol != static_cast<int>(pads.size()))
            return;
        cells.resize(std::max(cells.size(), pads.size()), ' ');
        cells.replace(0, pads.size(), pads);
        first = 0;
    }
    if (first < 0 || line->GetCount() < first + static_cast<int>(cells.size()))
        return;
    for (std::size_t i = 0; i < cells.size(); ++i)
        if (line->GetChar(first + static_cast<int>(i)) != static_cast<BYTE>(cells[i]))
            return;
    if (cr != std::string_view::npos)
        for (int column = static_cast<int>(cells.size()); column < line->GetCount(); ++column)
            if (line->GetChar(column) != ' ' && line->GetChar(column) != 0)
                return;
    data->DoCursorMotion(page, page->m_nCursorRow, first, 1);
    data->ClearChar(static_cast<int>(cells.size()), 0, 0, 1, 0, 0);
}

BOOL CZnltermView::SetTransferHold(BOOL hold) {
    CZnltermDoc* document = GetDocument();
    qrt::term::CReadThread* reader = document ? document->GetReadThread() : nullptr;
    CTeData* data = document ? document->GetTeData() : nullptr;
    if (!hold) {
        // What the transfer left of the reader's bytes belongs to the screen, in order, before the next.
        if (m_pHandOver && data && data->GetComms() == m_pHandOver.get()) {
            data->SetComms(m_pHandOver->Inner());
            const std::string rest = m_pHandOver->TakeRest();
            if (!rest.empty())
                document->ProcessReceivedData(rest.data(), static_cast<UINT>(rest.size()));
        }
        if (reader)
            reader->Resume();
        return TRUE;
    }
    if (!reader || !data)
        return TRUE;
    if (data->GetComms() != m_pHandOver.get()) {
        if (!m_pHandOver || m_pHandOver->Inner() != data->GetComms())
            m_pHandOver = std::make_unique<qrt::term::CHandOverComms>(data->GetComms());
        data->SetComms(m_pHandOver.get());
    }
    // The sender's start set aside came before whatever the reader has read since, and so did bytes held
    // back as the beginning of one.
    m_pHandOver->Append(m_strTransferStart.data(), m_strTransferStart.size());
    m_pHandOver->Append(m_strStartHeld.data(), m_strStartHeld.size());
    m_senderResidue.reset(); // the transfer reads what comes from here
    m_strTransferStart.clear();
    m_strStartHeld.clear();
    m_strShownTail.clear();
    m_strKermitStart.clear();
    reader->Hold();
    // The reader pauses between reads. Until it has, whatever it reads belongs to the transfer: its
    // blocks are taken from the queue and set aside for it, never shown, and the reader is let go on to
    // its pause. Any other message is handled, and the windows are drawn, so the window stays alive
    // meanwhile; the user's input waits until the command is done.
    const HWND readerWindow = document->GetReaderWindow();
    const UINT readMessage = CZnltermDoc::GetReadThreadMessage();
    BOOL endNoticed = FALSE;
    BOOL quitting = FALSE;
    auto takeQueued = [&]() -> BOOL {
        if (const LPARAM held = document->TakeHeldBlock()) {
            UINT length = 0;
            const char* bytes = qrt::term::CReadThread::BlockData(held, &length);
            m_pHandOver->Append(bytes, length);
            qrt::term::CReadThread::FreeBlock(held);
            reader->Restart();
        }
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                quitting = TRUE;
                return FALSE;
            }
            if (msg.hwnd == readerWindow && msg.message == readMessage) {
                if (msg.wParam == 1 && msg.lParam) {
                    UINT length = 0;
                    const char* bytes = qrt::term::CReadThread::BlockData(msg.lParam, &length);
                    m_pHandOver->Append(bytes, length);
                    qrt::term::CReadThread::FreeBlock(msg.lParam);
                    reader->Restart();
                } else if (msg.wParam == 2) {
                    endNoticed = TRUE;
                }
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return TRUE;
    };
    const ULONGLONG start = GetTickCount64();
    BOOL paused = FALSE;
    // Drawing the windows runs the toolkit's loop, which may hand a block to the session on its own:
    // meanwhile the session keeps it for the transfer to take.
    document->HoldReader();
    for (;;) {
        const auto state = reader->State();
        const BOOL settled =
            state == qrt::term::ReaderShared::State::Paused || state == qrt::term::ReaderShared::State::Ended;
        // A block posted just before the pause is still queued: taken after the pause is seen.
        if (!takeQueued())
            break;
        if (settled) {
            paused = TRUE;
            break;
        }
        if (GetTickCount64() - start >= kReaderPauseMilliseconds)
            break;
        KeepWindowsDrawn(1);
    }
    document->ReleaseReader();
    if (endNoticed)
        ::PostMessage(readerWindow, readMessage, 2, 0); // the session learns of the end as usual
    if (paused)
        return TRUE;
    SetTransferHold(FALSE);
    if (!quitting)
        AfxMessageBox(kReaderBusyText, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

void CZnltermView::ReturnUnreadInput(const std::string& bytes) {
    if (m_pHandOver && !bytes.empty())
        m_pHandOver->PutBack(bytes);
}

void CZnltermView::PlaceReceivedFiles(const CStringArray& names, CTheosFileTransfer* rules) {
    // Pairs of the host's name (already reduced to its last component) and the temporary file. A file
    // the user keeps is replaced only by the user's word: the save dialog asks before it takes an
    // existing name, and a file copied into the folder meets an existing one as the rules say (when that
    // one stays, the received file is offered its own save dialog); without rules, unless the session's
    // "Overwrite existing file" is on, it takes a new name beside it. A received file is dropped only by
    // the user's word: Cancel in its own save dialog, confirmed, drops that file alone, and Cancel to the
    // question about the rest drops those the user is then told of by name.
    CTeData* data = GetTeData();
    const bool overwrite = data && data->m_nZmodemOption != 0;
    CString folder;
    CString renamed;
    CString dropped;
    CString notices; // what files replaced could not keep, for the user
    const auto notice = [&notices](const CString& said) {
        if (!said.empty())
            notices += (notices.empty() ? "" : "\n") + said;
    };
    int copyAll = 0; // 0 not asked, IDYES into the folder, IDNO ask for each
    // Once the program is ending every box is cancelled unanswered, or the display is gone under one:
    // what is not placed yet is kept.
    std::size_t next = 0; // the first file not placed yet
    qrt::ui::StopKeeper keeper([&] { KeepReceivedFiles(names, next, folder); });
    for (std::size_t i = 0; i + 1 < names.size(); i += 2) {
        next = i;
        const CString& hostName = names[i];
        const CString& temporary = names[i + 1];
        if (qrt::ui::IsProgramEnding()) {
            keeper.KeepNow();
            break;
        }
        if (copyAll == 0 && !folder.empty()) {
            const CString format = kMoreFilesText;
            const auto at = format.find("%1");
            // Its Cancel drops the rest, so it is the person's to answer like the save dialog before it,
            // also where a client hid the window: an icon keeps it from being answered unseen.
            copyAll = AfxMessageBox(format.substr(0, at) + folder + format.substr(at + 2),
                                    MB_YESNOCANCEL | MB_ICONQUESTION);
            if (qrt::ui::IsProgramEnding()) {
                keeper.KeepNow();
                break;
            }
            if (copyAll == IDCANCEL) {
                for (std::size_t k = i; k + 1 < names.size(); k += 2) {
                    RemoveQuietly(names[k + 1]);
                    dropped += names[k] + "\n";
                }
                break;
            }
        }
        // A name outside the pattern the host asked for is never put in the folder unasked.
        const bool fitsRules =
            !rules || rules->m_strFirstName.empty() ||
            CTheosFileTransfer::IsFileNameValidForWildCard(hostName, rules->m_strFirstName);
        bool intoFolder = copyAll == IDYES && fitsRules;
        CString offerIn; // the folder the save dialog opens in, when not its own choice
        // Until the file has its place, stays where it is (the user is told), or the user drops it.
        for (;;) {
            if (qrt::ui::IsProgramEnding()) {
                keeper.KeepNow();
                break;
            }
            CString destination;
            if (intoFolder) {
                destination = folder + "/" + hostName;
            } else {
                // A name longer than a file may have is offered shortened: the dialog would not take it.
                CFileDialog dialog(FALSE, nullptr, qrt::transfer::FitNameLength(hostName).c_str(),
                                   OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kAllFilesFilter, this);
                dialog.m_ofn.lpstrTitle = kDestinationTitle;
                if (!offerIn.empty())
                    dialog.m_ofn.lpstrInitialDir = offerIn.c_str();
                if (dialog.DoModal() == IDOK) {
                    destination = dialog.GetPathName();
                } else if (qrt::ui::IsProgramEnding()) {
                    continue;
                } else if (CommDlgExtendedError() != 0) {
                    // Not the user's Cancel: the file stays where it is, and the user learns where.
                    AfxMessageBox("No place to save the received file \"" + hostName +
                                      "\" could be offered.\n\nIt has been kept as\n\"" + temporary + "\"",
                                  MB_OK | MB_ICONEXCLAMATION);
                    break;
                }
            }
            if (destination.empty()) {
                // Cancel in this file's own dialog drops this file alone, once the user has said so in a
                // box that no key typed before it came answers: an Escape meant for the progress box
                // can land on this dialog as it comes up. No offers the dialog again.
                CString question = kDropText;
                question.replace(question.find("%1"), 2, hostName);
                if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES ||
                    qrt::ui::IsProgramEnding())
                    continue;
                RemoveQuietly(temporary);
                break;
            }
            std::error_code missing;
            const bool existing = std::filesystem::symlink_status(destination, missing).type() !=
                                  std::filesystem::file_type::not_found;
            if (rules && intoFolder &&
                (existing || (rules->m_byReceiveFlags & CTheosFileTransfer::ConvertLineEnds))) {
                // No one chose this place: an existing file there is met as the rules say (asked about,
                // kept, refused or replaced).
                const int copied = rules->CopyFileUsingReceiveFlags(temporary.c_str(), destination.c_str());
                if (copied == 0) {
                    AfxMessageBox(CopyFailedText(destination, "the file could not be written",
                                                 KeepInDocuments(hostName, temporary)),
                                  MB_OK | MB_ICONEXCLAMATION);
                    break;
                }
                if (copied == 1)
                    notice(TakeFileReplacementNotice());
                if (copied != 1) {
                    // The file there stays as it was; the received one is offered a place of its own.
                    intoFolder = false;
                    offerIn = folder;
                    continue;
                }
            } else {
                // The save dialog asked before it took an existing name; a file new in the folder is made
                // as the first one was (a name taken meanwhile is kept, the data going beside it).
                const qrt::transfer::PlacedFile placed = qrt::transfer::PlaceReceivedFile(
                    temporary, destination, !intoFolder || (overwrite && !rules));
                if (placed.path.empty()) {
                    AfxMessageBox(
                        CopyFailedText(destination, placed.reason, KeepInDocuments(hostName, temporary)),
                        MB_OK | MB_ICONEXCLAMATION);
                    break;
                }
                if (placed.renamed)
                    renamed += placed.path + "\n";
                notice(placed.notice);
            }
            RemoveQuietly(temporary);
            if (folder.empty())
                folder = std::filesystem::path(destination).parent_path().string();
            break;
        }
    }
    next = names.size();
    if (!renamed.empty())
        AfxMessageBox(kRenamedText + renamed, MB_OK | MB_ICONINFORMATION);
    if (!notices.empty())
        AfxMessageBox(notices, MB_OK | MB_ICONINFORMATION);
    if (!dropped.empty())
        AfxMessageBox(kNotKeptText + dropped, MB_OK | MB_ICONINFORMATION);
}

void CZnltermView::TellReceiveEnd(INT_PTR result, const CFileProgress& progress, const CStringArray& names) {
    if (result != IDOK) {
        const std::size_t whole = names.size() / 2;
        CString text = progress.AbortMessage().empty() ? CString(kStoppedText) : progress.AbortMessage();
        const bool unfinished = progress.FilesNamed() > static_cast<int>(whole);
        if (unfinished) {
            const CString name = qrt::transfer::SafeBaseName(progress.LastFileName());
            CString line = kUnfinishedText;
            line.replace(line.find("%1"), 2, name);
            text += "\n\n" + line;
        }
        if (whole > 0)
            text += CString("\n\n") + kWholeKeptText;
        if (whole > 0 || unfinished || !progress.AbortMessage().empty())
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    }
}

BOOL CZnltermView::PrepareZmodem(CTeData* data) {
    data->TelnetBinaryMode(1);
    unsigned long bits = 8;
    data->NumberOfDataBits(&bits);
    if (bits == 7) {
        AfxMessageBox(kSevenBitText, MB_OK | MB_ICONEXCLAMATION);
        data->TelnetBinaryMode(0);
        return FALSE;
    }
    return TRUE;
}

void CZnltermView::OnZmodemReceive() {
    CTeData* data = GetTeData();
    if (!data || !IsConnected() || !PrepareZmodem(data))
        return;
    CStringArray names;
    // Any name is taken; the session's "Overwrite existing file" replaces a file already there, else the
    // user is asked.
    CTheosFileTransfer& rules = data->m_HostFileTransfer;
    rules.ResetData();
    rules.m_strFirstName = "*";
    rules.m_byReceiveFlags = data->m_nZmodemOption ? 0 : CTheosFileTransfer::AskBeforeOverwrite;
    {
        CZModemFileTransfer transfer(data, &names, "");
        CFileProgress progress(TRUE, &transfer, this);
        transfer.SetProgressDialog(&progress);
        progress.KeepAbortMessage();
        // Until the host's sender starts, what the user types is for the host (the sender's command), and
        // what the host sends meanwhile (its echo, the command's output) is the screen's.
        progress.PassKeysTo(m_hWnd, TRUE);
        progress.ShowHostOutputWith([this, &transfer] {
            const std::string shown = transfer.TakeHostOutput();
            if (CZnltermDoc* document = GetDocument(); document && !shown.empty())
                document->ProcessReceivedData(shown.data(), static_cast<UINT>(shown.size()));
        });
        // A sender started before the command waits for an answer to the start the screen showed: the
        // receive is given that start, and answers it (it sends nothing to the host before a sender spoke).
        if (m_strTransferStart.empty()) {
            m_strTransferStart = WaitingSenderStart(m_strRecentShown);
            if (!m_strTransferStart.empty())
                TakeShownHeaderOffScreen(GetTeData(), m_strTransferStart);
        }
        m_strRecentShown.clear();
        if (!SetTransferHold(TRUE)) {
            rules.ResetData();
            data->TelnetBinaryMode(0);
            return;
        }
        m_bTransferRunning = TRUE;
        // Until the files have their place: the display gone stops the transfer and keeps the whole ones.
        std::optional<qrt::ui::StopKeeper> keeper(std::in_place, [&] {
            transfer.Abandon();
            WaitForWorker(transfer.m_bRecvRunning);
            KeepReceivedFiles(names, 0, {});
        });
        const INT_PTR result = progress.DoModal();
        // Ended from outside: nobody waits for the rest of what the host sends.
        if (qrt::ui::IsProgramEnding())
            transfer.Abandon();
        WaitForWorker(transfer.m_bRecvRunning);
        const std::string hostOutput = transfer.TakeHostOutput();
        ReturnUnreadInput(hostOutput + transfer.TakeUnreadInput());
        m_senderResidue = transfer.TakeSenderResidue();
        TellReceiveEnd(result, progress, names);
        keeper.reset();
        PlaceReceivedFiles(names, &rules);
    }
    rules.ResetData();
    SetTransferHold(FALSE);
    m_bTransferRunning = FALSE;
    data->TelnetBinaryMode(0);
}

void CZnltermView::OnZmodemSend() {
    CTeData* data = GetTeData();
    CZnltermDoc* document = GetDocument();
    if (!data || !document || !IsConnected() || !PrepareZmodem(data))
        return;
    CStringArray files;
    if (ChooseFilesToSend(this, files)) {
        if (data->m_bZmodemAutoStart && !data->m_bZmodemSendPending &&
            !data->m_strZmodemReceiveCommand.empty()) {
            const CString command = data->m_strZmodemReceiveCommand + "\r";
            document->SendToHost(command.data(), static_cast<UINT>(command.size()), CZnltermDoc::kLearnPlain,
                                 TRUE, FALSE);
            data->m_bZmodemSendPending = 1;
        }
        RunZmodemSend(data, files, "");
    }
    data->m_bZmodemSendPending = 0;
    data->TelnetBinaryMode(0);
}

void CZnltermView::RunZmodemSend(CTeData* data, CStringArray& files, const CString& sendAs) {
    CZModemFileTransfer transfer(data, &files, sendAs);
    CFileProgress progress(FALSE, &transfer, this);
    transfer.SetProgressDialog(&progress);
    progress.KeepAbortMessage();
    if (SetTransferHold(TRUE)) {
        m_bTransferRunning = TRUE;
        // The display gone: the host's receiver is told to stop before the session ends.
        qrt::ui::StopKeeper keeper([&] {
            transfer.Abandon();
            WaitForWorker(transfer.m_bSendRunning);
        });
        progress.DoModal();
        WaitForWorker(transfer.m_bSendRunning);
        ReturnUnreadInput(transfer.TakeUnreadInput());
        SetTransferHold(FALSE);
        m_bTransferRunning = FALSE;
        if (!qrt::ui::IsProgramEnding())
            TellSendEnd(progress, transfer.SkippedFiles());
    }
}

LRESULT CZnltermView::OnZmodemOffer(WPARAM, LPARAM) {
    CTeData* data = GetTeData();
    if (!data)
        return 0;
    // A transfer of the user's own already owns the connection: it answers the host itself.
    if (!m_bTransferRunning && IsConnected())
        OnZmodemReceive();
    data->m_bZmodemPromptPending = 0;
    // No receive could take the sender's start: it is the screen's after all.
    if (!m_strTransferStart.empty()) {
        const std::string start = std::exchange(m_strTransferStart, std::string());
        if (CZnltermDoc* document = GetDocument())
            document->ProcessReceivedData(start.data(), static_cast<UINT>(start.size()));
    }
    return 0;
}

void CZnltermView::SendHostRequestedFile() {
    CTeData* data = GetTeData();
    if (!data || !IsConnected() || m_bTransferRunning || data->m_HostFileTransfer.m_strFirstName.empty() ||
        !PrepareZmodem(data))
        return;
    CStringArray files{data->m_HostFileTransfer.m_strFirstName};
    RunZmodemSend(data, files, data->m_HostFileTransfer.m_strSecondName);
    data->m_bZmodemSendPending = 0;
    data->TelnetBinaryMode(0);
}

void CZnltermView::OnKermitReceive() {
    CTeData* data = GetTeData();
    if (!data || !IsConnected())
        return;
    CStringArray names;
    CKermitFileTransfer transfer(data, &names);
    // The host's Kermit started first: its Send-Init, kept off the screen, is the receive's first packet.
    m_strTransferStart = std::exchange(m_strKermitStart, std::string());
    ReceiveKermitFiles(transfer, names);
    ReturnUnreadInput(transfer.TakeUnreadInput());
    SetTransferHold(FALSE);
}

void CZnltermView::OnKermitSend() {
    CTeData* data = GetTeData();
    if (!data || !IsConnected())
        return;
    CStringArray files;
    if (ChooseFilesToSend(this, files)) {
        // The Kermit object takes a folder followed by names in it.
        CStringArray list;
        for (const CString& path : files) {
            const std::filesystem::path p(path);
            list.push_back(p.parent_path().string());
            list.push_back(p.filename().string());
        }
        CStringArray entries{list.empty() ? CString() : list[0]};
        for (std::size_t i = 1; i < list.size(); i += 2)
            entries.push_back(list[i]);
        CKermitFileTransfer transfer(data, &entries);
        CFileProgress progress(FALSE, &transfer, this);
        transfer.SetProgressDialog(&progress);
        qrt::ui::StopKeeper keeper([&] { StopKermitWorker(transfer); });
        if (SetTransferHold(TRUE))
            progress.DoModal();
        ReturnUnreadInput(transfer.TakeUnreadInput());
    }
    SetTransferHold(FALSE);
}

void CZnltermView::OnZmodemConfigure() {
    if (CTeData* data = GetTeData()) {
        const auto options = [data] {
            return std::make_tuple(data->m_bZmodemAutoStart, data->m_strZmodemReceiveCommand,
                                   data->m_nZmodemOption, data->m_bZmodemDetection);
        };
        const auto before = options();
        CStringArray none;
        CZModemFileTransfer(data, &none, "").Configure();
        // The options are the session's: a change is kept only if the session is saved, so closing asks.
        if (options() != before)
            if (CZnltermDoc* document = GetDocument())
                document->SetModifiedFlag(TRUE);
    }
}

void CZnltermView::OnKermitConfigure() {
    CKermitFileTransfer().Configure();
}

void CZnltermView::OnUpdateTransfer(CCmdUI* ui) {
    ui->Enable(IsConnected());
}

void CZnltermView::ReceiveKermitFiles(CKermitFileTransfer& transfer, CStringArray& names) {
    CFileProgress progress(TRUE, &transfer, this);
    transfer.SetProgressDialog(&progress);
    progress.KeepAbortMessage();
    if (!SetTransferHold(TRUE)) {
        names.clear();
        return;
    }
    std::optional<qrt::ui::StopKeeper> keeper(std::in_place, [&] {
        StopKermitWorker(transfer);
        KeepReceivedFiles(names, 0, {});
    });
    const INT_PTR result = progress.DoModal();
    TellReceiveEnd(result, progress, names);
    keeper.reset();
    // As after a ZMODEM receive: a file already in the folder is replaced when the session's "Overwrite
    // existing file" is on, else the user is asked.
    if (CTeData* data = GetTeData()) {
        CTheosFileTransfer& rules = data->m_HostFileTransfer;
        rules.ResetData();
        rules.m_strFirstName = "*";
        rules.m_byReceiveFlags = data->m_nZmodemOption ? 0 : CTheosFileTransfer::AskBeforeOverwrite;
        PlaceReceivedFiles(names, &rules);
        rules.ResetData();
    } else {
        PlaceReceivedFiles(names, nullptr);
    }
    names.clear();
}

void CZnltermView::EndKermitServer(CKermitFileTransfer& transfer) {
    CFileProgress progress(FALSE, &transfer, this);
    transfer.SetProgressDialog(&progress);
    progress.SetStart(kFinishTitle, kFinishStatus, [&transfer] { return transfer.StartSendFinish(); });
    progress.PassKeysTo(m_hWnd, FALSE);
    progress.DoModal();
}

void CZnltermView::OnKermitGet() {
    CTeData* data = GetTeData();
    if (!data || !IsConnected())
        return;
    CStringArray names;
    CKermitFileTransfer transfer(data, &names);
    transfer.SetFinishCtrlID(kCommandKermitFinish);
    m_bKermitGetRunning = TRUE;
    m_bKermitGetFinishSeen = FALSE;
    SetTransferHold(FALSE);
    // The Get Files dialog comes at once and the host starts its server meanwhile, what it prints going
    // to the screen; the connection is the transfer's only from the first packet on.
    if (transfer.StartKermitServer()) {
        BOOL held = FALSE;
        BOOL refused = FALSE;
        const auto takeConnection = [&]() -> BOOL {
            if (!held && !refused) {
                transfer.AwaitKermitServer();
                held = SetTransferHold(TRUE);
                refused = !held;
            }
            return held;
        };
        while (transfer.GetFiles()) {
            if (!takeConnection() || !SetTransferHold(TRUE))
                break;
            if (transfer.SendGetCommand())
                ReceiveKermitFiles(transfer, names);
            else
                AfxMessageBox(kGetRefused, MB_OK | MB_ICONEXCLAMATION);
        }
        if (transfer.GetFinishCtrlID() != 0) {
            // The dialog's Finish posted Kermit Finish as well: that one is passed over when it comes.
            if (!m_bKermitGetFinishSeen)
                ++m_nKermitFinishesToSkip;
            // Typed meanwhile, keys would reach the server, which drops them: they wait for its end.
            m_bHoldTyping = TRUE;
            if (takeConnection())
                EndKermitServer(transfer);
        }
        ReturnUnreadInput(transfer.TakeUnreadInput());
    }
    SetTransferHold(FALSE);
    m_bKermitGetRunning = FALSE;
    m_bHoldTyping = FALSE;
    ReplayHeldKeys();
}

void CZnltermView::OnKermitFinish() {
    if (m_bKermitGetRunning) {
        m_bKermitGetFinishSeen = TRUE;
        return;
    }
    if (m_nKermitFinishesToSkip > 0) {
        --m_nKermitFinishesToSkip;
        return;
    }
    CTeData* data = GetTeData();
    if (!data || !IsConnected())
        return;
    CStringArray none;
    CKermitFileTransfer transfer(data, &none);
    m_bHoldTyping = TRUE;
    if (SetTransferHold(TRUE))
        EndKermitServer(transfer);
    ReturnUnreadInput(transfer.TakeUnreadInput());
    SetTransferHold(FALSE);
    m_bHoldTyping = FALSE;
    ReplayHeldKeys();
}
