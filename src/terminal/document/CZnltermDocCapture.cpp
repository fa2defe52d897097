// Capture: the received bytes go to a capture file while capture is on; when it stops they are kept in
// the named file, copied to a file the user chooses, or printed. A capture file that stops taking writes
// (a full disk, a folder gone) hands the capture on to another file at once, and the user is told.
#include <cstdio>
#include <filesystem>
#include <limits>

#include "engine/CTEPrinter.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageQueue.h"
#include "platform/RegisteredNames.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Printing.h"
#include "platform/ui/TerminationRequest.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "utils/DataFolders.h"

namespace {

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
    const CString kept = folder.empty() ? CString()
                                        : qrt::ui::CopyToFreeName(buffer, folder, name.stem().string(),
                                                                  name.extension().string());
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

// Copies the first `count` bytes of the file (all of it with the largest count) to the end of `to`.
// FALSE with the reason when `from` cannot be read; an exception when `to` cannot be written.
BOOL CopyFilePart(const CString& from, ULONGLONG count, CFile& to, CString* reason) {
    CFile source;
    CFileException error;
    if (!source.Open(from.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        *reason = error.GetReason();
        return FALSE;
    }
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

constexpr ULONGLONG kWholeFile = std::numeric_limits<ULONGLONG>::max();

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
    UINT mode = CFile::modeCreate | CFile::modeWrite;
    if (!named.empty() && IsRegularFile(named.c_str())) {
        // What an earlier capture kept there is the user's: replaced only when the user says so.
        CFile existing;
        if (existing.Open(named.c_str(), CFile::modeRead) && existing.GetLength() > 0) {
            existing.Close();
            const int answer =
                AfxMessageBox("The capture file\n" + named +
                                  "\nalready exists. Replace it?\n(No adds the new data to its end.)",
                              MB_YESNOCANCEL | MB_ICONQUESTION);
            if (answer == IDCANCEL)
                return;
            if (answer == IDNO)
                mode |= CFile::modeNoTruncate;
        }
    }
    auto file = std::make_unique<CFile>();
    CFileException error;
    CString namedFault; // why the named file cannot take the capture
    if (!named.empty() && !file->Open(named.c_str(), mode, &error)) {
        namedFault = "The capture file\n" + named + "\ncannot be written: " + error.GetReason() + ".\n";
        buffer.clear();
    }
    if (buffer.empty()) {
        // The data is not lost for a named file that cannot be written: it goes to a temporary file,
        // copied there when capture stops or kept where the user is told, as for a file chosen then.
        buffer = CreatePrivateTempFile("QRT");
        mode = CFile::modeCreate | CFile::modeWrite;
        if (buffer.empty() || !file->Open(buffer.c_str(), mode, &error)) {
            const CString reason =
                buffer.empty() ? CString("no temporary file can be made") : error.GetReason();
            if (!buffer.empty())
                DeleteFile(buffer.c_str());
            AfxMessageBox(namedFault + "Capture has not started: " + reason + ".",
                          MB_OK | MB_ICONEXCLAMATION);
            return;
        }
    }
    m_nCaptureKept = mode & CFile::modeNoTruncate ? file->SeekToEnd() : 0;
    m_pCaptureFile = std::move(file);
    m_strCaptureBuffer = buffer;
    m_bCaptureInNamedFile = buffer == named;
    m_strCaptureTarget.clear();
    m_captureParts.clear();
    m_captureHeld.clear();
    m_strCaptureNotice.clear();
    m_bCapturing = TRUE;
    if (!namedFault.empty())
        AfxMessageBox(namedFault + "The captured data is kept in\n" + buffer + "\nuntil capture stops.",
                      MB_OK | MB_ICONEXCLAMATION);
}

BOOL CZnltermDoc::ReopenCaptureFile(CString* reason) {
    auto file = std::make_unique<CFile>();
    CFileException error;
    if (m_strCaptureBuffer.empty() ||
        !file->Open(m_strCaptureBuffer.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite,
                    &error)) {
        if (reason)
            *reason = error.GetReason();
        return FALSE;
    }
    m_nCaptureKept = file->SeekToEnd();
    m_pCaptureFile = std::move(file);
    return TRUE;
}

UINT CZnltermDoc::GetCaptureNoticeMessage() {
    static const UINT message = RegisterWindowMessage("QuorbisCaptureNotice");
    return message;
}

void CZnltermDoc::WriteCapture(const BYTE* data, UINT length) {
    if (!m_bCapturing || length == 0)
        return;
    if (m_captureHeld.empty()) {
        CString fault;
        if (m_pCaptureFile || ReopenCaptureFile(&fault)) {
            try {
                m_pCaptureFile->Write(data, length);
                m_pCaptureFile->Flush();
                m_nCaptureKept += length;
                return;
            } catch (const CException& e) {
                fault = e.GetReason();
            }
            // What the failed write may have left behind the capture's bytes is not read back.
            m_pCaptureFile->Abort();
            m_pCaptureFile.reset();
        } else {
            m_nCaptureKept = kWholeFile; // a file that cannot even be opened: all it holds is the capture's
        }
        m_strCaptureFault = fault;
        m_bCaptureHeldTold = FALSE;
    }
    m_captureHeld.append(reinterpret_cast<const char*>(data), length);
    const CString from = m_strCaptureBuffer;
    const CString cannot = "The capture file\n" + from + "\ncannot be written: " + m_strCaptureFault + ".\n";
    if (MoveCaptureOn())
        PostCaptureNotice(cannot + "The captured data is kept in\n" + m_strCaptureBuffer +
                          "\nuntil capture stops.");
    else if (!m_bCaptureHeldTold)
        PostCaptureNotice(cannot +
                          "No other file can take the captured data either: it is held until one can, "
                          "and capture stops when you stop it.");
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
        BOOL carried = FALSE;
        try {
            if (!file->Open(path.c_str(), CFile::modeWrite))
                throw CFileException(CFileException::genericException);
            CString unread;
            carried = m_nCaptureKept == 0 || CopyFilePart(from, m_nCaptureKept, *file, &unread);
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

void CZnltermDoc::PostCaptureNotice(const CString& text) {
    m_strCaptureNotice = text;
    ::PostMessage(m_hReaderWindow, GetCaptureNoticeMessage(), 0, 0);
}

void CZnltermDoc::ShowCaptureNotice() {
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

void CZnltermDoc::TellCaptureKept(const CString& wanted, const CString& kept, BOOL mayAsk) {
    TellCapture(
        "The captured data could not be copied to\n" + wanted + "\nIt has been kept in\n" + kept, mayAsk,
        "The captured data could not be copied to \"" + wanted + "\": it has been kept as \"" + kept + "\"");
}

void CZnltermDoc::StopCapture(BOOL mayAsk) {
    if (!m_bCapturing)
        return;
    // Every block was flushed as it was written: nothing is left for the close to fail on.
    if (m_pCaptureFile) {
        m_pCaptureFile->Abort();
        m_pCaptureFile.reset();
    }
    if (!m_captureHeld.empty())
        MoveCaptureOn(); // the last chance for what no file took
    m_bCapturing = FALSE;
    const CString buffer = m_strCaptureBuffer;
    const CString target = m_strCaptureTarget;
    const std::vector<CapturePart> parts = std::move(m_captureParts);
    const std::size_t lost = m_captureHeld.size();
    m_strCaptureBuffer.clear();
    m_strCaptureTarget.clear();
    m_captureParts.clear();
    m_captureHeld.clear();
    m_strCaptureNotice.clear(); // what the stop says supersedes it
    if (lost > 0)
        TellCapture("The capture file\n" + buffer + "\ncannot be written: " + m_strCaptureFault + ".\n" +
                        std::to_string(lost) +
                        " bytes captured since could not be written to any file and are lost.",
                    mayAsk);
    if (!parts.empty()) {
        // The capture is in pieces, none of which may go over another: each is kept where the user finds
        // it, under the capture file's name.
        CString name = target;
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
    if (!target.empty()) {
        // The capture went straight into the named file until it stopped taking writes: the whole capture
        // goes there now, or where the user is told.
        if (CopyFile(buffer.c_str(), target.c_str(), FALSE))
            DeleteFile(buffer.c_str());
        else
            TellCaptureKept(target, KeepInDocuments(buffer, target), mayAsk);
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
        if (!path.empty() && !CopyFile(buffer.c_str(), path.c_str(), FALSE)) {
            // The captured data is not lost: it goes into the user's documents, and the user is told where.
            settled = true;
            TellCaptureKept(path, KeepInDocuments(buffer, path), mayAsk);
            return;
        }
        delivered = !path.empty();
    }
    if (!delivered && (!mayAsk || qrt::ui::IsProgramEnding())) {
        keeper.KeepNow();
        return;
    }
    settled = true;
    DeleteFile(buffer.c_str());
}
