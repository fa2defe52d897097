// The session embedded in another program's window (CZnltermApp::StartEmbedded).
#include <sys/stat.h>

#include "platform/ui/OleInPlaceServer.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/automation/CInPlaceFrame.h"
#include "terminal/document/CZnltermDoc.h"

namespace {

bool FileIsEmpty(const CString& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

} // namespace

BOOL CZnltermApp::StartEmbedded() {
    const CString file = m_strEmbeddingFile;
    m_bStartingEmbedded = TRUE;
    OnFileNew();
    CZnltermDoc* document = GetActiveSessionDocument();
    if (document && !file.empty()) {
        if (FileIsEmpty(file)) {
            // A new object: the new session is what goes into the file.
            document->SetPathName(file.c_str(), FALSE);
        } else if (!OpenDocumentFile(file.c_str())) {
            // The object's data stays as it is: a session that could not be read is not written over.
            m_strEmbeddingFile.clear();
        }
        document = GetActiveSessionDocument();
    }
    m_bStartingEmbedded = FALSE;
    auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd);
    if (!document || !frame)
        return FALSE;
    ApplySessionColourIntensity();

    std::vector<qrt::ui::InPlaceServerBar> bars;
    qrt::ui::InPlaceServerBar bar;
    if (qrt::ui::ToolBarFromCommands(IDR_INPLACEBAR, CInPlaceFrame::kToolBarButtons,
                                     sizeof CInPlaceFrame::kToolBarButtons / sizeof(UINT), bar.bar)) {
        bar.bar.barId = CInPlaceFrame::kToolBarId;
        bar.bar.title = m_strSplashText.empty() ? CString("Terminal") : m_strSplashText;
        bars.push_back(std::move(bar));
    }
    // The terminal has no in-place menu: the container keeps its own.
    m_pInPlace = std::make_unique<qrt::ui::InPlaceServer>();
    if (m_pInPlace->Start(m_strEmbeddingChannel, frame, nullptr, std::move(bars),
                          [frame] { return frame->GetAllBars(); })) {
        m_pInPlace->SetDeactivatedHandler([this] { SaveEmbeddedSession(); });
        return TRUE;
    }
    m_pInPlace.reset();
    frame->ActivateFrame(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

void CZnltermApp::SaveEmbeddedSession() {
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!document || m_strEmbeddingFile.empty())
        return;
    // The container takes the file in once it has changed.
    if (document->OnSaveDocument(m_strEmbeddingFile.c_str()))
        document->SetModifiedFlag(FALSE);
}
