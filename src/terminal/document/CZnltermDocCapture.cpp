// Capture: the received bytes go to a capture file while capture is on; when it stops they are kept in
// the named file, copied to a file the user chooses, or printed.
#include "engine/CTEPrinter.h"
#include "platform/CFile.h"
#include "platform/FileSystem.h"
#include "platform/SpecialFolders.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CommonDialogs.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"

namespace {

// The named capture file when the session names none: the user's own data folder, never a folder
// other users share.
CString DefaultCaptureFile() {
    const CString folder = GetApplicationDataFolder();
    CreatePrivateFolderPath(folder);
    return folder + "/ZNLTE.LOG";
}

bool PrinterUsable(const CTEPrinter&) {
    // Printing goes to the machine's CUPS destinations through the printer component, which reports its
    // own errors; capture only needs to know whether to offer it.
    return false;
}

} // namespace

void CZnltermDoc::StartCapture() {
    if (m_bCapturing)
        return; // the first capture file stays open
    CString buffer;
    const bool named = m_Session.captureToNamedFile && m_Session.captureOutput == kCaptureToFile;
    if (named)
        buffer = m_Session.captureFileName.empty() ? DefaultCaptureFile() : m_Session.captureFileName;
    else
        buffer = CreatePrivateTempFile("QRT");
    if (buffer.empty())
        return;
    auto file = std::make_unique<CFile>();
    if (!file->Open(buffer.c_str(), CFile::modeCreate | CFile::modeWrite))
        return;
    m_pCaptureFile = std::move(file);
    m_strCaptureBuffer = buffer;
    m_bCapturing = TRUE;
}

void CZnltermDoc::StopCapture() {
    if (!m_bCapturing)
        return;
    if (m_pCaptureFile) {
        m_pCaptureFile->Close();
        m_pCaptureFile.reset();
    }
    m_bCapturing = FALSE;
    const CString buffer = m_strCaptureBuffer;
    m_strCaptureBuffer.clear();
    const bool named = m_Session.captureToNamedFile && m_Session.captureOutput == kCaptureToFile;
    DeliverCapture(buffer, named);
}

void CZnltermDoc::StopCaptureIfActive() {
    if (m_bCapturing)
        StopCapture();
}

void CZnltermDoc::DeliverCapture(const CString& buffer, BOOL keepBuffer) {
    if (keepBuffer)
        return; // the capture went straight into the named file
    const DWORD output = m_Session.captureOutput;
    // Without a usable printer, printing asks for a file instead.
    const bool toFile = output == kCaptureToFile || output == kCapturePrompt ||
                        (output == kCaptureToPrinter && !PrinterUsable(*m_pCapturePrinter));
    bool keep = false;
    if (toFile) {
        CString target;
        if (output == kCaptureToFile && m_Session.captureToNamedFile) {
            target = m_Session.captureFileName.empty() ? DefaultCaptureFile() : m_Session.captureFileName;
        } else {
            CFileDialog dialog(FALSE, qrt::term::DocumentText(qrt::term::IDS_LOG_EXTENSION).c_str(), nullptr,
                               OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY,
                               qrt::term::DocumentText(qrt::term::IDS_LOG_FILTER).c_str());
            if (dialog.DoModal() == IDOK)
                target = dialog.GetPathName();
        }
        if (!target.empty() && !CopyFile(buffer.c_str(), target.c_str(), FALSE)) {
            // The captured data is not lost: it stays where it was written, and the user is told where.
            AfxMessageBox("The captured data could not be copied to\n" + target + "\nIt has been kept in\n" +
                              buffer,
                          MB_OK | MB_ICONEXCLAMATION);
            keep = true;
        }
    }
    if (!keep)
        DeleteFile(buffer.c_str());
}
