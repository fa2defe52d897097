// Capture: the received bytes go to a capture file while capture is on; when it stops they are kept in
// the named file, copied to a file the user chooses, or printed.
#include <cstdio>
#include <filesystem>

#include "engine/CTEPrinter.h"
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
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

// The program ends with nobody left to answer where the captured data goes: it is not the user's to lose
// unasked. It goes into the user's documents under the capture file's name (beside any file of that name),
// and standard error says where; else it stays where it was written. Whether the buffer is still there.
bool KeepCaptureForLater(const CString& buffer, const CString& named) {
    CString folder;
    InitPersonalFolder(&folder);
    const std::filesystem::path name(named.empty() ? "capture.log" : named.c_str());
    const CString stem = folder + "/" + name.stem().string();
    const CString extension = name.extension().string();
    CString kept = buffer;
    for (int number = 0; number < 1000 && !folder.empty(); ++number) {
        const CString path = stem + (number ? " (" + std::to_string(number) + ")" : CString()) + extension;
        // The copy keeps the private file's mode: the host's output is the user's alone.
        if (CopyFile(buffer.c_str(), path.c_str(), TRUE)) {
            kept = path;
            break;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    std::fprintf(stderr, "The program ended before the captured data was saved: it has been kept as \"%s\"\n",
                 kept.c_str());
    return kept == buffer;
}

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
    if (mode & CFile::modeNoTruncate)
        file->SeekToEnd();
    m_pCaptureFile = std::move(file);
    m_strCaptureBuffer = buffer;
    m_bCaptureInNamedFile = buffer == named;
    m_bCapturing = TRUE;
    if (!namedFault.empty())
        AfxMessageBox(namedFault + "The captured data is kept in\n" + buffer + "\nuntil capture stops.",
                      MB_OK | MB_ICONEXCLAMATION);
}

void CZnltermDoc::ReopenCaptureFile() {
    auto file = std::make_unique<CFile>();
    if (m_strCaptureBuffer.empty() ||
        !file->Open(m_strCaptureBuffer.c_str(), CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite))
        return;
    file->SeekToEnd();
    m_pCaptureFile = std::move(file);
}

void CZnltermDoc::StopCapture(BOOL mayAsk) {
    if (!m_bCapturing)
        return;
    if (m_pCaptureFile) {
        m_pCaptureFile->Close();
        m_pCaptureFile.reset();
    }
    m_bCapturing = FALSE;
    const CString buffer = m_strCaptureBuffer;
    m_strCaptureBuffer.clear();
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

    bool keep = false;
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
            // The captured data is not lost: it stays where it was written, and the user is told where.
            if (mayAsk)
                AfxMessageBox("The captured data could not be copied to\n" + path +
                                  "\nIt has been kept in\n" + buffer,
                              MB_OK | MB_ICONEXCLAMATION);
            keep = true;
        } else {
            delivered = !path.empty();
        }
    }
    // Where nobody may be asked, or a box the program's end cancelled, there is no answer; and a temporary
    // file would go unseen.
    if (!delivered && (!mayAsk || qrt::ui::IsProgramEnding()))
        keep =
            KeepCaptureForLater(buffer, m_Session.captureToNamedFile ? m_Session.captureFileName : CString());
    if (!keep)
        DeleteFile(buffer.c_str());
}
