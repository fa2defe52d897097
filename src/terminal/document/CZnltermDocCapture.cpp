// Capture: the received bytes go to a capture file while capture is on; when it stops they are kept in
// the named file, copied to a file the user chooses, or printed. The named file is written as every file
// the user names is (FileStream): its links and another user's files in a shared folder are judged on what
// is opened. A capture file that stops taking writes (a full disk, a folder gone, a pipe whose reader
// went) hands the capture on to another file at once, and the user is told; one moved or removed while it
// still takes writes is read back at the stop and kept in the documents. A name that is no file (a pipe, a
// terminal, a device) is written into as it is, never replaced and never waited on.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <limits>
#include <thread>

#include "engine/CTEPrinter.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/Clock.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/WriteBehind.h"
#include "terminal/document/CaptureDeliveries.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "utils/DataFolders.h"

namespace {

// Copies the first `count` bytes of the open source (all of it with the largest count) to the end of
// `to`. FALSE with the reason when the source cannot be read; an exception when `to` cannot be written.
BOOL CopyFilePart(CFile& source, ULONGLONG count, CFile& to, CString* reason) {
    char buffer[65536];
    while (count > 0) {
        const UINT wanted = count < sizeof buffer ? static_cast<UINT>(count) : UINT(sizeof buffer);
        UINT got = 0;
        try {
            got = source.Read(buffer, wanted);
        } catch (const CException& e) {
            *reason = e.GetReason();
            return FALSE;
        }
        if (got == 0)
            break;
        to.Write(buffer, got);
        count -= got;
    }
    return TRUE;
}

BOOL CopyFilePart(const CString& from, ULONGLONG count, CFile& to, CString* reason) {
    CFile source;
    CFileException error;
    if (!source.Open(from.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        *reason = error.GetReason();
        return FALSE;
    }
    return CopyFilePart(source, count, to, reason);
}

// Copies smaller than this run where they are asked for; larger ones (a capture of hundreds of megabytes)
// run beside the window thread, whose windows keep drawing meanwhile while the user's input waits, so
// nothing else touches the capture until the copy is done.
constexpr ULONGLONG kCopyInPlace = 1 << 20;

template <class Work>
auto BesideTheWindows(ULONGLONG bytes, Work work) -> decltype(work()) {
    // At the program's end, and with the display gone, there is no window to keep drawn.
    if (bytes < kCopyInPlace || qrt::ui::IsProgramEnding() || !AfxGetApp())
        return work();
    std::packaged_task<decltype(work())()> task(std::move(work));
    auto done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        KeepWindowsDrawn(0);
    worker.join();
    return done.get();
}

// Received bytes held in memory while no file can take them. A long outage then costs the host's output
// past this, said to the user, rather than the program's memory.
constexpr std::size_t kHeldLimit = std::size_t(16) << 20;

ULONGLONG FileSize(const CString& path) {
    CFile file;
    return file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone) ? file.GetLength() : 0;
}

struct Delivered {
    BOOL ok = FALSE;
    BOOL handed = FALSE; // `from` went to a reader that takes it in the background, and is the delivery's
    CString reason;      // why not
    CString notice;      // what a replaced file could not keep
};

// The captured data goes to the file the user named as every such file is written: a file there is
// replaced as a save replaces one (through a link, its mode and owner kept), a new one is the user's
// alone. A pipe, terminal or device is written into as it is, never replaced and never waited on: its
// reader takes the data at its own pace after any capture still going to it, from `from`, which the
// delivery then owns; `ended` hears when the reader goes, and `keep` keeps what it did not take at an
// unexpected end.
Delivered DeliverToFile(const CString& from, const CString& to, std::function<void()> ended,
                        CaptureDeliveries::Keep keep) {
    Delivered result;
    auto out = std::make_unique<CFile>();
    CFileException error;
    auto stream = std::make_shared<FileStream>(); // an uncommitted replacement goes with it
    if (!out->OpenStream(to.c_str(), *stream, FileStream::Mode::Replace, &error, 0600,
                         FileStream::Special::WriteInPlace)) {
        result.reason = error.GetReason();
        return result;
    }
    if (out->IsSpecial()) {
        auto behind = std::make_unique<WriteBehind>(*out, kHeldLimit, std::move(ended),
                                                    CaptureDeliveries::TurnBefore(*out));
        if (!behind->FollowWith(from, &result.reason))
            return result;
        CaptureDeliveries::Hand(std::move(out), std::move(behind), to, std::move(keep), from);
        result.ok = result.handed = TRUE;
        return result;
    }
    return BesideTheWindows(FileSize(from), [from, out = std::move(out), stream, result]() mutable {
        try {
            if (!CopyFilePart(from, std::numeric_limits<ULONGLONG>::max(), *out, &result.reason))
                return result;
            out->Flush();
            out->Close();
        } catch (const CException& e) {
            out->Abort();
            result.reason = e.GetReason();
            return result;
        }
        if (!stream->Commit()) {
            result.reason = stream->Reason();
            return result;
        }
        result.notice = stream->Notice();
        result.ok = TRUE;
        return result;
    });
}

// What became of the named file that is no longer the one the capture wrote, for the user.
CString WhatBecameOf(const CString& named) {
    return GetFileAttributes(named.c_str()) == INVALID_FILE_ATTRIBUTES
               ? "was moved or removed while capture ran"
               : "was moved or replaced while capture ran (the file there now is left as it is)";
}

// The named capture file when the session names none: the user's own data folder, never a folder
// other users share.
CString DefaultCaptureFile() {
    const CString folder = GetApplicationDataFolder();
    CreatePrivateFolderPath(folder);
    return folder + "/ZNLTE.LOG";
}

// Whether any printer exists, and then whether the capture printer (the default one when it names
// none) can be reached.
bool PrinterUsable(const CTEPrinter& printer) {
    DWORD needed = 0;
    DWORD returned = 0;
    if (EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 1, nullptr, 0, &needed,
                      &returned))
        return false; // the call succeeds only when there is no printer at all
    if (printer.m_strPrinterName.empty()) {
        char name[256];
        DWORD size = sizeof name;
        return GetDefaultPrinterA(name, &size) && name[0] != '\0';
    }
    CString name = printer.m_strPrinterName;
    HANDLE handle = nullptr;
    if (!OpenPrinterA(name.data(), &handle, nullptr))
        return false;
    ClosePrinter(handle);
    return true;
}

// The job closes as soon as the file is out, so the printout does not wait for the printer's linger.
void PrintFile(CTEPrinter& printer, const CString& file) {
    const BYTE closeDelay = printer.m_byCloseDelay;
    printer.m_byCloseDelay = 0;
    printer.TellNextFailure();
    printer.StartPrintJob(TE_PRINTING_PASSTHROUGH);
    printer.SendFileToPrinter(file.c_str());
    printer.StopPrintJob();
    printer.m_byCloseDelay = closeDelay;
}

// The file a capture writes straight into, when the settings name one: output to a file with the
// selected file name; empty otherwise.
CString NamedCaptureFile(const CZnltermDoc::SessionValues& session) {
    if (!session.captureToNamedFile || session.captureOutput != CZnltermDoc::kCaptureToFile)
        return {};
    return session.captureFileName.empty() ? DefaultCaptureFile() : session.captureFileName;
}

// The name a kept capture takes in the user's documents: the capture file's (capture.log when none).
std::filesystem::path KeptName(const CString& named) {
    const std::filesystem::path name(named.empty() ? "capture.log" : named.c_str());
    return name.filename().empty() ? std::filesystem::path("capture.log") : name.filename();
}

// A new file of the user's alone in the documents folder under the name, or beside a file of that name
// ("name (1).log"), never over one; "" when none can be made.
CString NewFileInDocuments(const CString& named) {
    CString folder;
    InitPersonalFolder(&folder);
    if (folder.empty())
        return {};
    const std::filesystem::path name = KeptName(named);
    const CString stem = folder + "/" + name.stem().string();
    const CString extension = name.extension().string();
    for (int number = 0; number < 1000; ++number) {
        const CString path = stem + (number ? " (" + std::to_string(number) + ")" : CString()) + extension;
        if (std::FILE* file = CreateExclusiveFile(path.c_str())) {
            std::fclose(file);
            return path;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return {};
}

// Captured data nobody delivered goes into the user's documents under the capture file's name, beside
// any file of that name; the runtime folder that held it is emptied when the user logs out. Where it is
// now: the copy (the buffer is gone), or the buffer itself when no copy could be made.
CString KeepInDocuments(const CString& buffer, const CString& named) {
    CString folder;
    InitPersonalFolder(&folder);
    const std::filesystem::path name = KeptName(named);
    // The copy keeps the private file's mode: the host's output is the user's alone.
    const CString kept = folder.empty() ? CString() : BesideTheWindows(FileSize(buffer), [&] {
        return qrt::ui::CopyToFreeName(buffer, folder, name.stem().string(), name.extension().string());
    });
    if (kept.empty())
        return buffer;
    DeleteFile(buffer.c_str());
    return kept;
}

// The program ends with nobody left to answer where the captured data goes: it is not the user's to lose
// unasked. It is kept in the documents, and standard error says where.
void KeepCaptureForLater(const CString& buffer, const CString& named) {
    std::fprintf(stderr, "The program ended before the captured data was saved: it has been kept as \"%s\"\n",
                 KeepInDocuments(buffer, named).c_str());
}

constexpr ULONGLONG kWholeFile = std::numeric_limits<ULONGLONG>::max();

// A reader that went took with it, unread, what its pipe held: the person is told how much that may be
// and where what is kept starts. Empty when nothing went to it.
CString WhatTheReaderMissed(ULONGLONG sent, UINT pipeHeld) {
    if (sent == 0)
        return {};
    const CString last = pipeHeld > 0
                             ? "up to the last " + std::to_string(std::min<ULONGLONG>(sent, pipeHeld)) +
                                   " of them (what the pipe holds)"
                             : "the last of them (what the device holds)";
    return "The first " + std::to_string(sent) + " bytes went to it; " + last +
           " may not have reached the program reading it. What is kept follows them, from byte " +
           std::to_string(sent + 1) + " on.\n";
}

// How often another file is tried for held bytes: not for every block, which would make and remove files
// on the window thread as fast as the host sends.
constexpr ULONGLONG kRetryMs = 1000;

CZnltermDoc::CaptureQuestions& Questions() {
    static CZnltermDoc::CaptureQuestions questions;
    return questions;
}

} // namespace

void CZnltermDoc::SetCaptureQuestions(CaptureQuestions questions) {
    Questions() = std::move(questions);
}

void CZnltermDoc::StartCapture() {
    if (m_bCapturing)
        return; // the first capture file stays open
    const CString named = NamedCaptureFile(m_Session);
    CString buffer = named;
    auto file = std::make_unique<CFile>();
    auto stream = std::make_unique<FileStream>();
    CFileException error;
    CString namedFault; // why the named file cannot take the capture
    ULONGLONG kept = 0;
    // The named file is opened as every file the user names is written (its links, another user's file
    // or link in a shared folder, a set-ID file): what is opened is what was judged. A pipe, terminal
    // or device there is written into as it is, never waited on.
    if (!named.empty() && !file->OpenStream(named.c_str(), *stream, FileStream::Mode::Append, &error, 0666,
                                            FileStream::Special::WriteInPlace)) {
        namedFault = "The capture file\n" + named + "\ncannot be written: " + error.GetReason() + ".\n";
        buffer.clear();
    } else if (!named.empty() && stream->Existed() && !file->IsSpecial() && (kept = file->GetLength()) > 0) {
        // What an earlier capture kept there is the user's: replaced only when the user says so. The
        // question names the file that would be replaced, not a link to it.
        const CString& target = stream->Target();
        const CString which = target == named ? named + "\n" : named + "\nleads to\n" + target + "\nwhich ";
        const int answer = AfxMessageBox(
            "The capture file\n" + which + "already exists. Replace it?\n(No adds the new data to its end.)",
            MB_YESNOCANCEL | MB_ICONQUESTION);
        if (answer == IDCANCEL)
            return; // the file was there before: nothing of it changed
        if (answer == IDYES) {
            try {
                file->SetLength(0);
                kept = 0;
            } catch (const CException& e) {
                namedFault = "The capture file\n" + named + "\ncannot be written: " + e.GetReason() + ".\n";
                file->Abort();
                buffer.clear();
            }
        }
    }
    if (buffer.empty()) {
        // The data is not lost for a named file that cannot be written: it goes to a temporary file,
        // copied there when capture stops or kept where the user is told, as for a file chosen then.
        stream.reset();
        kept = 0;
        buffer = CreatePrivateTempFile("QRT");
        if (buffer.empty() || !file->Open(buffer.c_str(), CFile::modeCreate | CFile::modeWrite, &error)) {
            const CString reason =
                buffer.empty() ? CString("no temporary file can be made") : error.GetReason();
            if (!buffer.empty())
                DeleteFile(buffer.c_str());
            AfxMessageBox(namedFault + "Capture has not started: " + reason + ".",
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    m_nCaptureKept = kept;
    m_pCaptureFile = std::move(file);
    m_pCaptureNamed = std::move(stream);
    m_strCaptureBuffer = buffer;
    m_bCaptureInNamedFile = buffer == named;
    m_strCaptureTarget.clear();
    m_captureParts.clear();
    m_captureHeld.clear();
    m_nCaptureLost = 0;
    m_nCaptureRetryAt = 0;
    m_strCaptureNotice.clear();
    m_bCapturing = TRUE;
    if (!namedFault.empty())
        AfxMessageBox(namedFault + "The captured data is kept in\n" + buffer + "\nuntil capture stops.",
                      MB_OK | MB_ICONEXCLAMATION);
}

BOOL CZnltermDoc::ReopenCaptureFile(CString* reason) {
    auto file = std::make_unique<CFile>();
    auto stream = std::make_unique<FileStream>();
    CFileException error;
    if (m_strCaptureBuffer.empty() ||
        !file->OpenStream(m_strCaptureBuffer.c_str(), *stream, FileStream::Mode::Append, &error, 0666,
                          FileStream::Special::WriteInPlace)) {
        if (reason)
            *reason = error.GetReason();
        return FALSE;
    }
    // A pipe or device keeps nothing to count: what it took is with whoever reads it.
    m_nCaptureKept = file->IsSpecial() ? 0 : file->GetLength();
    m_pCaptureFile = std::move(file);
    if (m_bCaptureInNamedFile)
        m_pCaptureNamed = std::move(stream);
    return TRUE;
}

UINT CZnltermDoc::GetCaptureNoticeMessage() {
    static const UINT message = RegisterWindowMessage("QuorbisCaptureNotice");
    return message;
}

void CZnltermDoc::WriteCapture(const BYTE* data, UINT length) {
    // Nothing to write but what a pipe, terminal or device whose reader stopped or went did not take.
    if (!m_bCapturing || (length == 0 && !(m_pCaptureBehind && m_pCaptureBehind->Ended())))
        return;
    CString failed; // the file that stopped taking writes, when it is no longer the capture's buffer
    CString missed; // what a reader that went may not have got
    if (m_captureHeld.empty()) {
        CString fault;
        if (m_pCaptureFile || ReopenCaptureFile(&fault)) {
            if (m_pCaptureFile->IsSpecial()) {
                // A pipe, terminal or device takes the capture at its reader's pace, however slow, from a
                // thread of its own: the window never waits on it, and a reader that pauses is not gone.
                // What its reader has not taken when it goes, or falls too far behind, is held before the
                // block, in order; what it took is with whoever reads it. The window hears at once when
                // the reader goes, whether or not more comes. A capture still going to the same pipe (one
                // stopped just now) goes first, whole.
                if (!m_pCaptureBehind)
                    m_pCaptureBehind =
                        std::make_unique<WriteBehind>(*m_pCaptureFile, kHeldLimit, NoticeOfAReaderGone(),
                                                      CaptureDeliveries::TurnBefore(*m_pCaptureFile));
                if (m_pCaptureBehind->Write(data, length))
                    return;
                fault = m_pCaptureBehind->Reason();
                if (m_pCaptureBehind->Ended())
                    missed = WhatTheReaderMissed(m_pCaptureBehind->Sent(), m_pCaptureBehind->PipeHeld());
                m_captureHeld = m_pCaptureBehind->TakeUnsent();
                m_pCaptureBehind.reset();
            } else {
                try {
                    m_pCaptureFile->Write(data, length);
                    m_pCaptureFile->Flush();
                    m_nCaptureKept += length;
                    return;
                } catch (const CException& e) {
                    fault = e.GetReason();
                }
            }
            // What a failed write may have left in a file behind the capture's bytes is not read back.
            if (!m_pCaptureFile->IsSpecial() && m_bCaptureInNamedFile && m_pCaptureNamed &&
                !m_pCaptureNamed->IsAtName()) {
                // Moved away before it stopped taking writes: only the open file still reaches what it
                // holds. It is read back now, and its old name is never written (the stop sees the
                // named stream gone from it and keeps the capture in the documents).
                const CString rescued = RescueCaptureFile();
                if (!rescued.empty()) {
                    failed = m_strCaptureBuffer;
                    m_strCaptureTarget = m_strCaptureBuffer;
                    m_strCaptureBuffer = rescued;
                    m_bCaptureInNamedFile = FALSE;
                }
            }
            m_pCaptureFile->Abort();
            m_pCaptureFile.reset();
        } else {
            m_nCaptureKept = kWholeFile; // a file that cannot even be opened: all it holds is the capture's
        }
        m_strCaptureFault = fault;
        m_bCaptureHeldTold = FALSE;
        m_nCaptureRetryAt = 0; // a file that just failed is handed on at once
    }
    // What no file takes is held up to a bound; when another file is about to be tried, the block goes
    // along whole, so that a file that takes them loses none of it.
    const ULONGLONG now = GetTickCount64();
    const bool retry = now >= m_nCaptureRetryAt;
    const std::size_t room = kHeldLimit - std::min(kHeldLimit, m_captureHeld.size());
    const std::size_t taken = retry ? length : std::min<std::size_t>(room, length);
    m_captureHeld.append(reinterpret_cast<const char*>(data), taken);
    const auto lose = [this](std::size_t bytes) {
        if (bytes == 0)
            return;
        if (m_nCaptureLost == 0)
            PostCaptureNotice("No file has taken the captured data for a while, and the " +
                              std::to_string(kHeldLimit >> 20) +
                              " MB held meanwhile are all that can be held: what the host sends now is "
                              "lost until a file can take the capture.");
        m_nCaptureLost += bytes;
    };
    if (!retry) {
        lose(length - taken);
        return;
    }
    const CString from = failed.empty() ? m_strCaptureBuffer : failed;
    const CString cannot = "The capture file\n" + from + "\ncannot be written: " + m_strCaptureFault + ".\n";
    if (MoveCaptureOn()) {
        PostCaptureNotice(cannot + missed + "The captured data is kept in\n" + m_strCaptureBuffer +
                          "\nuntil capture stops.");
    } else {
        m_nCaptureRetryAt = now + kRetryMs;
        if (!m_bCaptureHeldTold)
            PostCaptureNotice(cannot +
                              "No other file can take the captured data either: it is held until one can, "
                              "and capture stops when you stop it.");
        if (m_captureHeld.size() > kHeldLimit) {
            lose(m_captureHeld.size() - kHeldLimit);
            m_captureHeld.resize(kHeldLimit);
        }
    }
    m_bCaptureHeldTold = TRUE;
}

BOOL CZnltermDoc::MoveCaptureOn() {
    const CString from = m_strCaptureBuffer;
    const CString named = m_bCaptureInNamedFile ? from : m_strCaptureTarget;
    // A private temporary file first, as at the start; the user's documents when the temporary folder
    // cannot take it either (it is often the full one).
    for (int place = 0; place < 2; ++place) {
        const CString path = place == 0 ? CreatePrivateTempFile("QRT") : NewFileInDocuments(named);
        if (path.empty())
            continue;
        auto file = std::make_unique<CFile>();
        if (!file->Open(path.c_str(), CFile::modeWrite)) {
            DeleteFile(path.c_str());
            continue;
        }
        // What the old file holds comes along, so that the capture stays one file; where it cannot
        // (unreadable, or too much for the new place) the old file stays a part of its own. A pipe or
        // device holds nothing (its reader has what it took), and a named file read only while its name
        // still leads to it: what stands there now is not the capture's.
        const BOOL inNamed = m_bCaptureInNamedFile && m_pCaptureNamed;
        BOOL carried = m_nCaptureKept == 0 || (inNamed && m_pCaptureNamed->IsSpecial());
        if (!carried && (!inNamed || m_pCaptureNamed->IsAtName())) {
            const ULONGLONG count = m_nCaptureKept;
            CFile* into = file.get();
            carried = BesideTheWindows(count == kWholeFile ? FileSize(from) : count, [&from, count, into] {
                CString unread;
                try {
                    return CopyFilePart(from, count, *into, &unread);
                } catch (const CException&) {
                    return FALSE;
                }
            });
        }
        try {
            if (!carried)
                file->SetLength(0);
            file->Write(m_captureHeld.data(), static_cast<UINT>(m_captureHeld.size()));
            file->Flush();
        } catch (const CException&) {
            file->Abort();
            DeleteFile(path.c_str());
            continue;
        }
        if (carried && m_bCaptureInNamedFile)
            m_strCaptureTarget = from; // delivered there at the stop, whole
        else if (carried)
            DeleteFile(from.c_str()); // a temporary file, all of whose data moved on
        else
            m_captureParts.push_back({from, m_bCaptureInNamedFile});
        m_nCaptureKept = file->GetLength();
        m_pCaptureFile = std::move(file);
        m_strCaptureBuffer = path;
        m_bCaptureInNamedFile = FALSE;
        m_captureHeld.clear();
        return TRUE;
    }
    return FALSE;
}

std::function<void()> CZnltermDoc::NoticeOfAReaderGone() const {
    return [window = m_hReaderWindow] { ::PostMessage(window, GetCaptureNoticeMessage(), 0, 0); };
}

CaptureDeliveries::Keep CZnltermDoc::KeepAtTheEnd() {
    return [](const CaptureDeliveries::Left& left) { KeepUndelivered(left, FALSE); };
}

void CZnltermDoc::PostCaptureNotice(const CString& text) {
    m_strCaptureNotice = text;
    ::PostMessage(m_hReaderWindow, GetCaptureNoticeMessage(), 0, 0);
}

void CZnltermDoc::KeepUndelivered(const CaptureDeliveries::Left& left, BOOL mayAsk) {
    // Into a private file first, then beside the user's other kept captures, as any capture kept: what
    // was held for the reader, then the rest of the file it followed.
    const ULONGLONG restSize = left.rest.empty() ? 0 : FileSize(left.rest);
    const ULONGLONG rest = restSize > left.restFrom ? restSize - left.restFrom : 0;
    const ULONGLONG size = left.unsent.size() + rest;
    const auto removeRest = [&left] {
        if (!left.rest.empty())
            DeleteFile(left.rest.c_str());
    };
    if (size == 0) {
        removeRest();
        return;
    }
    const CString buffer = CreatePrivateTempFile("QRT");
    BOOL written = FALSE;
    if (!buffer.empty()) {
        CFile out;
        if (out.Open(buffer.c_str(), CFile::modeWrite)) {
            try {
                out.Write(left.unsent.data(), static_cast<UINT>(left.unsent.size()));
                written = TRUE;
                CFile source;
                if (rest > 0) {
                    written = source.Open(left.rest.c_str(), CFile::modeRead | CFile::shareDenyNone);
                    CString unread;
                    if (written) {
                        source.Seek(static_cast<LONGLONG>(left.restFrom), CFile::begin);
                        written =
                            BesideTheWindows(rest, [&] { return CopyFilePart(source, rest, out, &unread); });
                    }
                }
                out.Close();
            } catch (const CException&) {
                written = FALSE;
                out.Abort();
            }
        }
    }
    if (!written) {
        if (!buffer.empty())
            DeleteFile(buffer.c_str());
        removeRest();
        TellCapture(std::to_string(size) + " bytes that the program reading\n" + left.file +
                        "\ndid not take could not be kept in any file and are lost.",
                    mayAsk);
        return;
    }
    removeRest();
    const CString kept = KeepInDocuments(buffer, left.file);
    const CString missed = WhatTheReaderMissed(left.sent, left.pipeHeld);
    if (missed.empty()) {
        TellCaptureKept(left.file, kept, mayAsk, left.reason);
        return;
    }
    const CString why = left.reason.empty() ? CString() : " (" + left.reason + ")";
    TellCapture("The program reading\n" + left.file + "\ndid not take all of the capture" + why + ".\n" +
                    missed + "It has been kept in\n" + kept,
                mayAsk,
                "The program reading \"" + left.file + "\" did not take all of the capture" + why + ": " +
                    missed.substr(0, missed.size() - 1) + " It has been kept as \"" + kept + "\"");
}

void CZnltermDoc::FinishCaptureDeliveries(BOOL mayAsk) {
    for (const CaptureDeliveries::Left& left : CaptureDeliveries::Finish())
        KeepUndelivered(left, mayAsk);
}

void CZnltermDoc::ShowCaptureNotice() {
    // A reader that went on taking a stopped capture and then stopped for good.
    for (const CaptureDeliveries::Left& left : CaptureDeliveries::TakeStopped())
        KeepUndelivered(left, TRUE);
    if (m_pCaptureBehind && m_pCaptureBehind->Ended())
        WriteCapture(reinterpret_cast<const BYTE*>(""), 0); // hands the capture on, and says so
    const CString text = std::move(m_strCaptureNotice);
    m_strCaptureNotice.clear();
    if (!text.empty())
        TellCapture(text, TRUE);
}

void CZnltermDoc::TellCapture(const CString& text, BOOL mayAsk, const CString& line) {
    const CString said = line.empty() ? text : line;
    if (mayAsk && !qrt::ui::IsProgramEnding()) {
        // The program's end may close the box (or the display go under it) before anyone read it.
        qrt::ui::StopKeeper teller([&said] { std::fprintf(stderr, "%s\n", said.c_str()); });
        AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        if (qrt::ui::IsProgramEnding())
            teller.KeepNow();
        return;
    }
    std::fprintf(stderr, "%s\n", said.c_str());
}

void CZnltermDoc::TellCaptureKept(const CString& wanted, const CString& kept, BOOL mayAsk, const CString& reason) {
    const CString why = reason.empty() ? CString() : " (" + reason + ")";
    TellCapture("The captured data could not be copied to\n" + wanted + why + "\nIt has been kept in\n" + kept,
                mayAsk,
                "The captured data could not be copied to \"" + wanted + "\"" + why + ": it has been kept as \"" +
                    kept + "\"");
}

CString CZnltermDoc::RescueCaptureFile() {
    CFile reader;
    if (!m_pCaptureFile->OpenSameForReading(reader))
        return {};
    const CString named = m_bCaptureInNamedFile ? m_strCaptureBuffer : m_strCaptureTarget;
    const ULONGLONG size = reader.GetLength();
    for (int place = 0; place < 2; ++place) {
        const CString path = place == 0 ? CreatePrivateTempFile("QRT") : NewFileInDocuments(named);
        if (path.empty())
            continue;
        CFile out;
        const BOOL copied = out.Open(path.c_str(), CFile::modeWrite) && BesideTheWindows(size, [&] {
            reader.SeekToBegin();
            CString unread;
            try {
                return CopyFilePart(reader, kWholeFile, out, &unread);
            } catch (const CException&) {
                return FALSE;
            }
        });
        out.Abort();
        if (copied)
            return path;
        DeleteFile(path.c_str());
    }
    return {};
}

void CZnltermDoc::StopCapture(BOOL mayAsk) {
    if (!m_bCapturing)
        return;
    // A capture file moved, removed or replaced while capture ran (or its folder) still takes writes, and
    // its data would go with its last descriptor: it is read back first. The named file's name now leads
    // elsewhere or nowhere, and what stands there is not the capture's: the capture is kept in the
    // documents instead, never written there. A temporary file is delivered as usual; a pipe, terminal or
    // device holds nothing to read back, its reader having what it took.
    CString left; // the named file that no longer is the capture's
    const BOOL inNamed = m_bCaptureInNamedFile && m_pCaptureNamed;
    if (m_pCaptureFile && !(inNamed ? m_pCaptureNamed->IsSpecial() || m_pCaptureNamed->IsAtName()
                                    : m_pCaptureFile->IsAtItsPath())) {
        const CString gone = m_strCaptureBuffer;
        const CString rescued = RescueCaptureFile();
        if (rescued.empty()) {
            TellCapture(
                "The capture file\n" + gone +
                    "\nwas moved or removed while capture ran, and what it held could not be read back: "
                    "the captured data is lost.",
                mayAsk);
        } else {
            if (m_bCaptureInNamedFile)
                left = gone;
            m_strCaptureBuffer = rescued;
            m_bCaptureInNamedFile = FALSE;
        }
    }
    // Every block was flushed as it was written: nothing is left for the close to fail on.
    // A reader slower than the host gets the rest in the background, with its file, and nobody waits on
    // it; the file closes once it has it all, so that the reader sees the end of the capture. What a
    // reader that went already did not take is kept with the capture.
    if (std::unique_ptr<WriteBehind> behind = std::move(m_pCaptureBehind)) {
        if (behind->Ended()) {
            m_strCaptureFault = behind->Reason();
            m_captureHeld = behind->TakeUnsent() + m_captureHeld;
        } else {
            CaptureDeliveries::Hand(std::move(m_pCaptureFile), std::move(behind), m_strCaptureBuffer,
                                    KeepAtTheEnd());
        }
    }
    if (m_pCaptureFile) {
        m_pCaptureFile->Abort();
        m_pCaptureFile.reset();
    }
    if (!m_captureHeld.empty())
        MoveCaptureOn(); // the last chance for what no file took
    m_bCapturing = FALSE;
    const CString buffer = m_strCaptureBuffer;
    CString target = m_strCaptureTarget;
    const std::unique_ptr<FileStream> named = std::move(m_pCaptureNamed);
    if (!target.empty() && named && !named->IsAtName()) {
        left = target; // the data moved on from it, and it moved too: nothing goes over what is there now
        target.clear();
    }
    const std::vector<CapturePart> parts = std::move(m_captureParts);
    const ULONGLONG lost = m_captureHeld.size() + m_nCaptureLost;
    const bool stillHeld = !m_captureHeld.empty();
    m_strCaptureBuffer.clear();
    m_strCaptureTarget.clear();
    m_captureParts.clear();
    m_captureHeld.clear();
    m_nCaptureLost = 0;
    m_nCaptureRetryAt = 0;
    m_strCaptureNotice.clear(); // what the stop says supersedes it
    if (lost > 0)
        TellCapture(stillHeld ? "The capture file\n" + buffer + "\ncannot be written: " + m_strCaptureFault + ".\n" +
                                    std::to_string(lost) +
                                    " bytes captured since could not be written to any file and are lost."
                              : std::to_string(lost) +
                                    " bytes received while no file could take the capture are missing from it.",
                    mayAsk);
    if (!parts.empty()) {
        // The capture is in pieces, none of which may go over another: each is kept where the user finds
        // it, under the capture file's name.
        CString name = target.empty() ? left : target;
        for (const CapturePart& part : parts)
            if (name.empty() && part.named)
                name = part.path;
        CString where;
        for (const CapturePart& part : parts)
            where += "\n" + (part.named ? part.path : KeepInDocuments(part.path, name));
        where += "\n" + KeepInDocuments(buffer, name);
        TellCapture(
            "A capture file stopped taking writes and what it held could not be read back: the captured "
            "data is kept in parts, in this order:" +
                where,
            mayAsk);
        return;
    }
    if (!left.empty()) {
        const CString what = WhatBecameOf(left);
        const CString kept = KeepInDocuments(buffer, left);
        TellCapture("The capture file\n" + left + "\n" + what + ": the captured data has been kept in\n" +
                        kept,
                    mayAsk,
                    "The capture file \"" + left + "\" " + what + ": the captured data has been kept as \"" +
                        kept + "\"");
        return;
    }
    if (!target.empty()) {
        // The capture went straight into the named file until it stopped taking writes: the whole capture
        // goes there now, or where the user is told.
        const Delivered delivered = DeliverToFile(buffer, target, NoticeOfAReaderGone(), KeepAtTheEnd());
        if (delivered.ok) {
            if (!delivered.handed)
                DeleteFile(buffer.c_str());
            if (!delivered.notice.empty())
                TellCapture(delivered.notice, mayAsk);
            return;
        }
        // The named file still holds what it took before it stopped taking writes: only the first part.
        CString reason = delivered.reason;
        if (IsRegularFile(target.c_str()) && FileSize(target) > 0)
            reason += "; it holds only the part captured before it stopped taking writes";
        TellCaptureKept(target, KeepInDocuments(buffer, target), mayAsk, reason);
        return;
    }
    // A capture that could not go into the named file was kept in a temporary one: delivered as any.
    DeliverCapture(buffer, m_bCaptureInNamedFile, mayAsk);
}

void CZnltermDoc::StopCaptureIfActive(BOOL mayAsk) {
    if (m_bCapturing)
        StopCapture(mayAsk);
}

void CZnltermDoc::DeliverCapture(const CString& buffer, BOOL keepBuffer, BOOL mayAsk) {
    if (keepBuffer)
        return; // the capture went straight into the named file
    // Where nobody may be asked, a box the program's end cancelled, or the display gone while a box is
    // up: there is no answer, and a temporary file would go unseen.
    bool settled = false; // delivered, or kept already: nothing left for the keeper
    qrt::ui::StopKeeper keeper([&] {
        if (!settled)
            KeepCaptureForLater(buffer, m_Session.captureToNamedFile ? m_Session.captureFileName : CString());
        settled = true;
    });
    const DWORD output = m_Session.captureOutput;
    const bool printerUsable =
        (output == kCaptureToPrinter || output == kCapturePrompt) && PrinterUsable(*m_pCapturePrinter);
    enum class Target { Nothing, File, Printer } target = Target::Nothing;
    // A printer delivery without a printer goes to a file the user names.
    bool printerFallback = false;
    if (output == kCaptureToFile) {
        target = Target::File;
    } else if (output == kCaptureToPrinter) {
        target = printerUsable ? Target::Printer : Target::File;
        printerFallback = !printerUsable;
    } else if (output == kCapturePrompt && mayAsk) {
        if (Questions().askOutput) {
            int choice = kCaptureToFile;
            if (Questions().askOutput(printerUsable, &choice) == IDOK)
                target = choice == kCaptureToPrinter && printerUsable ? Target::Printer : Target::File;
        } else if (!printerUsable) {
            target = Target::File;
        } else {
            const int answer = AfxMessageBox("Print the captured data?\n(No saves it to a file.)",
                                             MB_YESNOCANCEL | MB_ICONQUESTION);
            target = answer == IDYES ? Target::Printer : answer == IDNO ? Target::File : Target::Nothing;
        }
    }

    bool delivered = false;
    bool handed = false; // the buffer went to a reader that takes it in the background
    if (target == Target::Printer) {
        if (m_Session.capturePrinterNoDialog) {
            PrintFile(*m_pCapturePrinter, buffer);
            delivered = true;
        } else if (!mayAsk) {
            // kept below
        } else if (Questions().askPrinter) {
            CTEPrinter chosen;
            chosen.m_bRawMode = m_pCapturePrinter->m_bRawMode;
            if (const CTEPrinter::FontBlock* font = m_pCapturePrinter->GetFontBlock())
                chosen.SetFontBlock(font->data());
            chosen.m_strPrinterName = m_pCapturePrinter->m_strPrinterName;
            // The first capture printer option says whether the printer's own font is chosen.
            if (Questions().askPrinter(chosen, m_Session.capturePrinterOptions[0] != 0) == IDOK) {
                PrintFile(chosen, buffer);
                delivered = true;
            }
        } else {
            CPrintDialog dialog(TRUE);
            if (dialog.DoModal() == IDOK) {
                CTEPrinter chosen;
                chosen.m_strPrinterName = dialog.GetDeviceName();
                chosen.m_bRawMode = m_pCapturePrinter->m_bRawMode;
                if (const CTEPrinter::FontBlock* font = m_pCapturePrinter->GetFontBlock())
                    chosen.SetFontBlock(font->data());
                PrintFile(chosen, buffer);
                delivered = true;
            }
        }
    } else if (target == Target::File) {
        CString path;
        // A file chosen (by the setting or at the question) with the named file chosen copies there;
        // otherwise, and when printing fell back to a file, the user names the file.
        if (m_Session.captureToNamedFile && !printerFallback) {
            path = m_Session.captureFileName.empty() ? DefaultCaptureFile() : m_Session.captureFileName;
        } else if (mayAsk) {
            CFileDialog dialog(FALSE, qrt::term::DocumentText(qrt::term::IDS_LOG_EXTENSION).c_str(), nullptr,
                               OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                               qrt::term::DocumentText(qrt::term::IDS_LOG_FILTER).c_str());
            if (dialog.DoModal() == IDOK)
                path = dialog.GetPathName();
        }
        if (!path.empty()) {
            const Delivered copied = DeliverToFile(buffer, path, NoticeOfAReaderGone(), KeepAtTheEnd());
            handed = copied.handed != FALSE;
            if (!copied.ok) {
                // The captured data is not lost: it goes into the user's documents, and the user is told
                // where.
                settled = true;
                TellCaptureKept(path, KeepInDocuments(buffer, path), mayAsk, copied.reason);
                return;
            }
            if (!copied.notice.empty())
                TellCapture(copied.notice, mayAsk);
        }
        delivered = !path.empty();
    }
    if (!delivered && (!mayAsk || qrt::ui::IsProgramEnding())) {
        keeper.KeepNow();
        return;
    }
    settled = true;
    if (!handed)
        DeleteFile(buffer.c_str());
}
