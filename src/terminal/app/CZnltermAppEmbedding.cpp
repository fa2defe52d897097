// The session embedded in another program's window (CZnltermApp::StartEmbedded).
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/Resources.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CImageList.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/OleInPlaceServer.h"
#include "terminal/app/CMainFrame.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/automation/CInPlaceFrame.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/IConfigToolbarHost.h"
#include "terminal/toolbars/ToolbarImages.h"
#include "terminal/toolbars/ToolbarResources.h"
#include "utils/CMenuCustomData.h"

namespace {

bool FileIsEmpty(const CString& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_size == 0;
}

// Light grey is the in-place bars' transparent colour.
constexpr COLORREF kStripBackground = RGB(192, 192, 192);

} // namespace

bool ConfigToolBarForContainer(CZnltermDoc* document, qrt::ui::InPlaceToolBar& bar) {
    using namespace qrt::term::toolbars;
    const CMenuCustomData* data = document ? document->GetCurrentToolbar() : nullptr;
    if (!data)
        return false;
    const auto& entries = data->GetUserEntries();
    const std::size_t count = std::min<std::size_t>(entries.size(), kToolbarCommandCount);
    CImageList images;
    images.Create(kButtonImageWidth, kButtonImageHeight, ILC_COLOR24 | ILC_MASK, 0, 20);
    std::vector<int> pictures;
    bar.buttons.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const CceBase& entry = *entries[i];
        if (dynamic_cast<const CceMenuSeparator*>(&entry)) {
            bar.buttons.push_back({});
            continue;
        }
        const int picture = AddEntryPicture(images, entry);
        if (picture < 0)
            break;
        pictures.push_back(picture);
        bar.buttons.push_back({kFirstToolbarCommand + static_cast<UINT>(i),
                               CString(entry.GetMessageLineText()) + "\n" + entry.GetTitle()});
    }
    if (pictures.empty())
        return false;
    // The entries' pictures side by side, as a 24-bit bitmap resource.
    const int width = kButtonImageWidth * static_cast<int>(pictures.size());
    const int height = kButtonImageHeight;
    CDC dc;
    CBitmap strip;
    if (!dc.CreateCompatibleDC(nullptr) || !strip.CreateBitmap(width, height, 1, 32, nullptr))
        return false;
    CBitmap* old = dc.SelectObject(&strip);
    dc.FillSolidRect(0, 0, width, height, kStripBackground);
    for (std::size_t k = 0; k < pictures.size(); ++k)
        images.Draw(&dc, pictures[k], POINT{static_cast<LONG>(k) * kButtonImageWidth, 0}, ILD_TRANSPARENT);
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biSizeImage = static_cast<DWORD>(stride * static_cast<std::size_t>(height));
    std::string bytes(sizeof header + header.biSizeImage, '\0');
    std::memcpy(bytes.data(), &header, sizeof header);
    for (int y = 0; y < height; ++y) {
        char* row = bytes.data() + sizeof header + stride * static_cast<std::size_t>(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = dc.GetPixel(x, y);
            row[x * 3] = static_cast<char>(GetBValue(colour));
            row[x * 3 + 1] = static_cast<char>(GetGValue(colour));
            row[x * 3 + 2] = static_cast<char>(GetRValue(colour));
        }
    }
    dc.SelectObject(old);
    bar.picture = bytes;
    bar.barId = CInPlaceFrame::kConfigToolBarId;
    bar.title = data->GetName();
    bar.shown = document->m_Session.configToolbarShown != 0;
    return true;
}

namespace {

// The container's copy of the configurable toolbar stands where the session keeps the bar: docked on its
// side (at the top beside the in-place toolbar) or floating at its point.
void PlaceConfigToolBar(qrt::ui::InPlaceServer& server, const CZnltermDoc& document) {
    const CZnltermDoc::SessionValues& v = document.m_Session;
    server.PlaceBar(CInPlaceFrame::kConfigToolBarId, v.configToolbarDocked ? v.configToolbarDockBar : 0,
                    v.configToolbarFloat);
}

// The embedded session's configurable toolbar: the frame's own bar while the frame is a window of its own,
// the copy in the container's frame (sent anew on every change) in place. The frame's bar stays as it was
// while the frame is in place, and is made anew from the session when the frame comes back.
class EmbeddedToolbarHost final : public IConfigToolbarHost {
public:
    void Attach(CZnltermDoc* document) { m_pDocument = document; }

    void UpdateConfigToolBar(BOOL recalculate, BOOL recreate) override {
        if (CMainFrame* frame = OwnFrame())
            frame->UpdateConfigToolBar(recalculate, recreate);
        Mirror();
    }
    BOOL ShowConfigToolBar(BOOL show) override {
        const CMenuCustomData* toolbar = m_pDocument ? m_pDocument->GetCurrentToolbar() : nullptr;
        BOOL visible = show && toolbar && !toolbar->GetUserEntries().empty();
        if (CMainFrame* frame = OwnFrame())
            visible = frame->ShowConfigToolBar(show);
        if (qrt::ui::InPlaceServer* server = qrt::ui::InPlaceServer::Current())
            server->ShowBar(CInPlaceFrame::kConfigToolBarId, visible != FALSE);
        return visible;
    }
    void RecreateConfigToolBar(CZnltermDoc* document, BOOL fromFile) override {
        if (CMainFrame* frame = OwnFrame())
            frame->RecreateConfigToolBar(document, fromFile);
        Mirror();
    }
    void SaveConfigToolBarPlacement() override {
        // The container's copy stands where the session said; the frame's bar keeps that place.
        if (auto* frame = dynamic_cast<CMainFrame*>(AfxGetMainWnd()))
            frame->SaveConfigToolBarPlacement();
    }

private:
    // The frame, while its own bars are what the user sees (not in the container's window).
    static CMainFrame* OwnFrame() {
        const qrt::ui::InPlaceServer* server = qrt::ui::InPlaceServer::Current();
        return server && server->IsInPlace() ? nullptr : dynamic_cast<CMainFrame*>(AfxGetMainWnd());
    }
    void Mirror() {
        qrt::ui::InPlaceServer* server = qrt::ui::InPlaceServer::Current();
        if (!server || !m_pDocument)
            return;
        PlaceConfigToolBar(*server, *m_pDocument);
        qrt::ui::InPlaceToolBar bar;
        if (ConfigToolBarForContainer(m_pDocument, bar))
            server->UpdateBar(bar);
        else
            server->ShowBar(CInPlaceFrame::kConfigToolBarId, false);
    }

    CZnltermDoc* m_pDocument = nullptr;
};

EmbeddedToolbarHost& EmbeddedHost() {
    // Lives as long as the program: the document may ask for it until its very end.
    static EmbeddedToolbarHost host;
    return host;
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
    // The session's configurable toolbar joins the container's frame beside it, as the session shows it.
    qrt::ui::InPlaceServerBar configBar;
    if (ConfigToolBarForContainer(document, configBar.bar))
        bars.push_back(std::move(configBar));
    // In its own window the session has the embedded object's menu; in place its groups join the
    // container's menu.
    frame->ReloadToolBarAndMenu();
    const MenuTemplate* inPlaceMenu = nullptr;
    if (HRSRC found = FindResource(FindResourceModule(MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU),
                                   MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU))
        inPlaceMenu = static_cast<const MenuTemplate*>(LockResource(found));
    m_pInPlace = std::make_unique<qrt::ui::InPlaceServer>();
    if (m_pInPlace->Start(m_strEmbeddingChannel, frame, inPlaceMenu, std::move(bars),
                          [frame] { return frame->GetAllBars(); })) {
        m_pInPlace->SetDeactivatedHandler([this] { SaveEmbeddedSession(); });
        PlaceConfigToolBar(*m_pInPlace, *document);
        // Changes to the session's toolbar reach the container's copy as they are made.
        EmbeddedHost().Attach(document);
        document->SetConfigToolbarHost(&EmbeddedHost());
        m_pInPlace->SetOwnWindowHandler([this, frame] {
            if (CZnltermDoc* session = GetActiveSessionDocument())
                frame->RecreateConfigToolBar(session, FALSE);
        });
        return TRUE;
    }
    m_pInPlace.reset();
    frame->ActivateFrame(m_nCmdShow);
    frame->UpdateWindow();
    return TRUE;
}

void CZnltermApp::OnFileUpdate() {
    SaveEmbeddedSession();
}

void CZnltermApp::OnFileSaveCopyAs() {
    if (CZnltermDoc* document = GetActiveSessionDocument())
        document->DoSave(nullptr, FALSE);
}

void CZnltermApp::OnUpdateEmbeddedSave(CCmdUI* ui) {
    ui->Enable(IsServingContainer() && GetActiveSessionDocument() != nullptr);
}

void CZnltermApp::SaveEmbeddedSession() {
    CZnltermDoc* document = GetActiveSessionDocument();
    if (!document || m_strEmbeddingFile.empty())
        return;
    // The container takes the file in once it has changed.
    if (document->OnSaveDocument(m_strEmbeddingFile.c_str()))
        document->SetModifiedFlag(FALSE);
}
