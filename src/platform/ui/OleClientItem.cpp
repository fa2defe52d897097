// A container's item edited in place by its server (OleClientItem.h).
#include "platform/ui/OleClientItem.h"

#include <algorithm>
#include <cstdlib>

#include "platform/CArchive.h"
#include "platform/CException.h"
#include "platform/Handles.h"
#include "platform/ProcessLaunch.h"
#include "platform/Synchronization.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/OleInPlace.h"
#include "platform/ui/OleItemFile.h"
#include "platform/ui/OleObjects.h"

namespace {

namespace verb = qrt::ui::inplace;

// The "&" makes W this menu line's Alt key.
constexpr const char* kOpenObjectOwnWindowText = "Open Object in Its Own &Window";
// The object's picture is of its content.
constexpr DWORD kAspectContent = 1;
// A server asked to end gets this long before it is stopped.
constexpr DWORD kServerEndMilliseconds = 5000;
// A deactivated server gets this long to save into the object's file when the container waits for it.
constexpr DWORD kServerSaveMilliseconds = 5000;

} // namespace

IMPLEMENT_DYNAMIC(COleClientItem, CObject)

COleClientItem::COleClientItem(CView* view) : m_pView(view), m_hView(view ? view->GetSafeHwnd() : nullptr) {}

// The handle is kept beside the pointer so that View() can tell, through IsWindow, whether the
// view window still exists.
void COleClientItem::SetView(CView* view) {
    m_pView = view;
    m_hView = view ? view->GetSafeHwnd() : nullptr;
}

// Only stores the values; a server already running keeps editing its own file.
void COleClientItem::SetObject(const CString& progId, const CString& typeName, std::vector<BYTE> data) {
    m_strProgId = progId;
    m_strTypeName = typeName;
    m_data = std::move(data);
}

void COleClientItem::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The stored order is program id, type name, aspect, byte count and then the raw bytes;
        // the loading branch below reads them back in the same order.
        ar << m_strProgId << m_strTypeName << kAspectContent << static_cast<DWORD>(m_data.size());
        if (!m_data.empty())
            ar.Write(m_data.data(), static_cast<UINT>(m_data.size()));
        return;
    }
    CString progId;
    CString typeName;
    DWORD aspect = 0;
    DWORD size = 0;
    ar >> progId >> typeName >> aspect >> size;
    // The byte count is checked against the bytes left in the archive before the vector is sized,
    // and an empty program id or any other aspect is rejected.
    if (progId.empty() || aspect != kAspectContent || size > ar.GetBytesLeft())
        AfxThrowArchiveException(CArchiveException::badIndex);
    std::vector<BYTE> data(size);
    // A short read throws. SetObject runs only after everything has been read, so a failed load
    // leaves the item as it was.
    if (size && ar.Read(data.data(), size) != size)
        AfxThrowArchiveException(CArchiveException::endOfFile);
    SetObject(progId, typeName, std::move(data));
}

BOOL COleClientItem::Run() {
    // A running item is only shown in place again, and only when its server has no window of its
    // own.
    if (IsRunning()) {
        if (!m_bOwnWindow)
            ActivateUI();
        return TRUE;
    }
    qrt::ui::InsertableServer server;
    if (!qrt::ui::FindInsertableServer(m_strProgId, server))
        return FALSE;
    // The object's bytes are written to a file with the server's extension, or ".tmp" when it has
    // none. The server edits that file, and CheckServer and Close read it back.
    auto file = std::make_unique<qrt::ui::ItemFile>();
    CString folder;
    if (!file->CreateWithData(m_data, server.extension.empty() ? CString(".tmp") : server.extension, folder))
        return FALSE;
    CStringArray command{server.program};
    // The state of any earlier run is cleared before the new server starts.
    m_channel.reset();
    m_bConnected = false;
    m_bOwnWindow = false;
    m_idToServer.clear();
    m_serverStates.clear();
    if (CanActivate()) {
        CString channel;
        if (Listen(channel)) {
            command.push_back(qrt::ui::kEmbeddingSwitch);
            command.push_back(channel);
        }
    }
    command.push_back(file->GetFileName());
    HANDLE ended = nullptr;
    // A result of 32 or less counts as failure. The channel is dropped, and the file object is
    // released as `file` goes out of scope.
    if (LaunchWatchedProgram(command, &ended) <= 32) {
        m_channel.reset();
        return FALSE;
    }
    // The item owns this handle; Close or the destructor closes it.
    m_hServerEnded = ended;
    m_pFile = std::move(file);
    if (m_channel)
        ActivateUI();
    else
        m_bOwnWindow = true;
    return TRUE;
}

// Returns TRUE when the object's bytes changed or the server has ended. `*saved` becomes TRUE only
// when new bytes were taken from the file.
BOOL COleClientItem::CheckServer(BOOL* saved) {
    if (saved)
        *saved = FALSE;
    if (!m_pFile)
        return FALSE;
    BOOL changed = FALSE;
    if (m_pFile->HasChanged()) {
        std::vector<BYTE> data;
        // A changed file still counts only when its bytes differ from the item's, so a save that
        // changed nothing triggers no OnChange.
        if (m_pFile->ReadData(data) && data != m_data) {
            m_data = std::move(data);
            changed = TRUE;
            if (saved)
                *saved = TRUE;
        }
    }
    if (m_hServerEnded && WaitForSingleObject(m_hServerEnded, 0) == WAIT_OBJECT_0) {
        // Copied before Close, so bytes taken by Close's last read of the file are reported
        // through `saved`.
        const std::vector<BYTE> before = m_data;
        Close();
        if (saved && m_data != before)
            *saved = TRUE;
        // Counts as a change even when no bytes differ, so that OnChange runs and the view
        // repaints once the server has gone.
        changed = TRUE; // the view shows the picture again
    }
    if (changed)
        OnChange();
    return changed;
}

// Makes an active server save and waits for it, then reads its file, so the document stores the
// object as it stands.
void COleClientItem::UpdateBeforeStore() {
    if (m_bUIActive)
        DeactivateUI(true);
    CheckServer(nullptr);
}

void COleClientItem::Close() {
    // An active server saves on its way out of the view first.
    if (m_bUIActive || m_bWantActive)
        DeactivateUI(true);
    // The server process is ended before its file is read a last time and released;
    // EndWatchedProgram is given kServerEndMilliseconds.
    if (m_hServerEnded) {
        EndWatchedProgram(m_hServerEnded, kServerEndMilliseconds);
        CloseHandle(m_hServerEnded);
        m_hServerEnded = nullptr;
    }
    if (m_pFile) {
        // A last save just before the end.
        if (m_pFile->HasChanged()) {
            std::vector<BYTE> data;
            if (m_pFile->ReadData(data))
                m_data = std::move(data);
        }
        m_pFile.reset();
    }
    DeactivateUI();
    SetServerModal(false);
    m_channel.reset();
    m_bConnected = false;
    m_bOwnWindow = false;
    m_bWantActive = false;
    // The site is destroyed only while the view window exists.
    if (View() && m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->DestroyWindow();
    m_pSite.reset();
    if (View())
        InvalidateItem();
}

BOOL COleClientItem::CanActivate() const {
    return View() && qrt::ui::CanEmbedBetweenPrograms();
}

CString COleClientItem::OpenOwnWindowText() const {
    return kOpenObjectOwnWindowText;
}

// Items stand in one row by m_nPlace, each 200 px square with a 10 px gap. Place 2 gives left 10 +
// 420 = 430 and right 630; the place is capped at 1000 so the product fits a LONG.
RECT COleClientItem::OnGetItemPosition() const {
    const LONG shift = static_cast<LONG>(std::min<size_t>(m_nPlace, 1000)) * 210;
    return RECT{10 + shift, 10, 210 + shift, 210};
}

void COleClientItem::Draw(CDC* dc) {
    // While the item is active in place, or its site is visible, the server's window covers this
    // place, so nothing is drawn here.
    if (m_bUIActive || IsSiteShown())
        return;
    Draw(dc, OnGetItemPosition());
}

void COleClientItem::Draw(CDC* dc, const RECT& bounds) {
    RECT place = bounds;
    dc->FillSolidRect(&place, RGB(255, 255, 255));
    CPen frame(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&frame);
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    dc->Rectangle(&place);
    // A title band 21 px high inside the frame: grey while the server runs, dark blue otherwise.
    RECT title{place.left + 1, place.top + 1, place.right - 1, place.top + 22};
    dc->FillSolidRect(&title, IsRunning() ? RGB(128, 128, 128) : RGB(0, 0, 128));
    // The old brush is put back by its handle.
    if (oldBrush)
        dc->SelectObject(oldBrush->GetSafeHandle());
    dc->SelectObject(oldPen);
    // The view's own font may be of any size.
    CGdiObject* oldFont = dc->SelectStockObject(DEFAULT_GUI_FONT);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldColour = dc->SetTextColor(RGB(255, 255, 255));
    RECT titleText{title.left + 4, title.top, title.right - 4, title.bottom};
    dc->DrawText(m_strTypeName, &titleText, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    dc->SetTextColor(RGB(0, 0, 0));
    RECT body{place.left + 6, title.bottom + 6, place.right - 6, place.bottom - 6};
    CBitmap picture;
    if (!m_picture.empty() &&
        picture.LoadPackedBitmap(reinterpret_cast<const BYTE*>(m_picture.data()), m_picture.size())) {
        // The server's own picture, fitted into the body.
        CDC source;
        source.CreateCompatibleDC(dc);
        CBitmap* old = source.SelectObject(&picture);
        const SIZE size = picture.GetSize();
        // Fitted whole, its proportions kept, in the middle of the body.
        const LONG width = body.right - body.left;
        const LONG height = body.bottom - body.top;
        LONG fitWidth = width;
        // With bounds {10,10,210,210} the body is 188 × 166. A 400 × 300 picture fits as 188 ×
        // 141, moved down 12 px; a 100 × 200 picture is too tall, so it becomes 83 × 166, moved
        // right 52 px. A zero width gives height 0, and nothing shows.
        LONG fitHeight =
            size.cx > 0 ? static_cast<LONG>(static_cast<long long>(width) * size.cy / size.cx) : 0;
        if (fitHeight > height && size.cy > 0) {
            fitHeight = height;
            fitWidth = static_cast<LONG>(static_cast<long long>(height) * size.cx / size.cy);
        }
        const int oldStretch = dc->SetStretchBltMode(HALFTONE);
        dc->StretchBlt(body.left + (width - fitWidth) / 2, body.top + (height - fitHeight) / 2, fitWidth,
                       fitHeight, &source, 0, 0, size.cx, size.cy, SRCCOPY);
        dc->SetStretchBltMode(oldStretch);
        source.SelectObject(old);
    } else {
        // The hint appears when there is no picture or it cannot be loaded.
        dc->DrawText(CString("Double-click to edit"), &body, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    dc->SetTextColor(oldColour);
    dc->SetBkMode(oldMode);
    if (oldFont)
        dc->SelectObject(oldFont->GetSafeHandle());
}

void COleClientItem::InvalidateItem() {
    m_pView->Invalidate(FALSE);
}

bool COleClientItem::IsSiteShown() const {
    return m_pSite && m_pSite->GetSafeHwnd() && m_pSite->IsWindowVisible();
}

CView* COleClientItem::View() const {
    // The view may have gone before the item (the program ending): its window tells.
    return m_hView && ::IsWindow(m_hView) ? m_pView : nullptr;
}

// Ends the server as Close does, but with no last read of the file and no repaint of the view.
COleClientItem::~COleClientItem() {
    if (m_hServerEnded) {
        EndWatchedProgram(m_hServerEnded, kServerEndMilliseconds);
        CloseHandle(m_hServerEnded);
        m_hServerEnded = nullptr;
    }
    m_pFile.reset();
    RestoreMenus();
    SetServerModal(false);
    m_modalWatch.reset();
    m_channel.reset();
    if (View() && m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->DestroyWindow();
}

// Both callbacks capture `this`; the destructor resets m_modalWatch and m_channel before the item
// goes. The watch is made only once, and tells the server whenever the container's modal state
// changes.
BOOL COleClientItem::Listen(CString& name) {
    m_channel =
        qrt::ui::InPlaceChannel::Listen(name, [this](const qrt::IpcFields& message) { OnMessage(message); });
    if (m_channel && !m_modalWatch)
        m_modalWatch = std::make_unique<qrt::ui::ModalWatch>([this](bool modal) {
            if (m_channel)
                m_channel->Send({verb::kModal, modal ? "1" : "0"});
        });
    return m_channel != nullptr;
}

// Does nothing when the state is unchanged. While the server shows a modal window the container's
// frame takes no input.
void COleClientItem::SetServerModal(bool modal) {
    if (modal == m_bServerModal)
        return;
    m_bServerModal = modal;
    if (CFrameWnd* frame = Frame()) {
        frame->EnableWindow(!modal);
        // A merged button's prompt shown as the server's window came up stays no longer than it: a bar
        // that takes no input hears nothing of the pointer leaving it.
        frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    }
}

CFrameWnd* COleClientItem::Frame() const {
    CView* view = View();
    return view ? view->GetParentFrame() : nullptr;
}

void COleClientItem::OnMessage(const qrt::IpcFields& message) {
    // An empty message stands for a closed connection.
    if (message.empty()) {
        // The server went (its end is also noticed at idle time, CheckServer).
        SetServerModal(false);
        m_bConnected = false;
        m_bUIActive = false;
        RestoreMenus();
        if (m_pSite && m_pSite->GetSafeHwnd())
            m_pSite->ShowWindow(SW_HIDE);
        if (View() && HasPicture())
            InvalidateItem();
        return;
    }
    const CString& what = message[0];
    // Menu lines carry the server's command ids, which are mapped to ids of the container's range.
    // A malformed message is ignored, and the item counts as connected only once its menu has
    // arrived.
    if (what == verb::kMenu) {
        std::vector<qrt::ui::MenuLine> lines;
        if (!qrt::ui::MenuLinesFromFields(
                message, 1, [this](UINT server) { return MergedId(server); }, lines))
            return;
        m_serverLines = std::move(lines);
        m_bConnected = true;
        // A server started under a modal window of the container's hears of it.
        if (qrt::ui::ModalWatch::IsModal())
            m_channel->Send({verb::kModal, "1"});
        // An activation asked for before the connection existed completes here.
        if (m_bWantActive)
            ActivateUI();
    } else if (what == verb::kToolbar) {
        qrt::ui::InPlaceToolBar bar;
        if (!qrt::ui::ToolBarFromFields(
                message, 1, [this](UINT server) { return MergedId(server); }, bar))
            return;
        // A bar sent again under a known barId replaces the earlier one. Merged bars are rebuilt
        // so that the frame shows the new contents.
        auto same =
            std::find_if(m_serverBars.begin(), m_serverBars.end(),
                         [&](const qrt::ui::InPlaceToolBar& known) { return known.barId == bar.barId; });
        if (same != m_serverBars.end())
            *same = std::move(bar);
        else
            m_serverBars.push_back(std::move(bar));
        if (m_bMerged) {
            RemoveBars();
            MergeBars();
        }
    } else if (what == verb::kShowBar && message.size() >= 3) {
        // The shown flag is always stored for the next MergeBars. The frame changes only for a bar
        // already merged, whose index matches because MergeBars adds bars in the same order.
        const UINT barId = static_cast<UINT>(std::strtoul(message[1].c_str(), nullptr, 10));
        for (std::size_t i = 0; i < m_serverBars.size(); ++i) {
            if (m_serverBars[i].barId != barId)
                continue;
            m_serverBars[i].shown = message[2] == "1";
            CFrameWnd* frame = Frame();
            if (!frame || i >= m_mergedBars.size())
                continue;
            if (m_serverBars[i].shown) {
                // Docked anew, so that it comes beside the bars shown before it rather than in a row of
                // its own.
                RemoveBars();
                MergeBars();
                frame->RecalcLayout();
            } else {
                frame->ShowControlBar(m_mergedBars[i].get(), FALSE, FALSE);
            }
        }
    } else if (what == verb::kStates) {
        // The verb is followed by pairs of server id and state bits, for example "5 3 7 0"; an odd
        // last field is ignored. OnCmdMsg looks these up by server id.
        for (size_t i = 1; i + 1 < message.size(); i += 2)
            m_serverStates[static_cast<UINT>(std::strtoul(message[i].c_str(), nullptr, 10))] =
                static_cast<UINT>(std::strtoul(message[i + 1].c_str(), nullptr, 10));
    } else if (what == verb::kActivate) {
        // The server's activation counts only when the container asked for it and the server has
        // no window of its own.
        if (m_bOwnWindow || !m_bWantActive)
            return;
        m_bUIActive = true;
        MergeMenus();
    } else if (what == verb::kBarPlace && message.size() >= 5) {
        BarPlace place;
        const UINT barId = static_cast<UINT>(std::strtoul(message[1].c_str(), nullptr, 10));
        place.dockBar = static_cast<UINT>(std::strtoul(message[2].c_str(), nullptr, 10));
        place.floatPoint = POINT{std::atoi(message[3].c_str()), std::atoi(message[4].c_str())};
        // Dock bar 0 means floating at floatPoint; an id that is none of the four frame sides
        // drops the message.
        const bool known = place.dockBar == 0 || place.dockBar == AFX_IDW_DOCKBAR_TOP ||
                           place.dockBar == AFX_IDW_DOCKBAR_BOTTOM || place.dockBar == AFX_IDW_DOCKBAR_LEFT ||
                           place.dockBar == AFX_IDW_DOCKBAR_RIGHT;
        if (!known)
            return;
        m_barPlaces[barId] = place;
        if (m_bMerged) {
            RemoveBars();
            MergeBars();
            if (CFrameWnd* frame = Frame())
                frame->RecalcLayout();
        }
    } else if (what == verb::kResize && message.size() >= 3) {
        // Text atoi cannot read gives 0, which the test below rejects.
        const int width = std::atoi(message[1].c_str());
        const int height = std::atoi(message[2].c_str());
        if (width > 0 && height > 0 && !m_bOwnWindow) {
            m_chosenSize = SIZE{width, height};
            OnViewSized();
        }
    } else if (what == verb::kMenuKey && message.size() >= 2 && !message[1].empty()) {
        // Alt with a mnemonic in the server: the menu opens as if typed here.
        if (CFrameWnd* frame = Frame(); frame && m_bMerged && !m_bServerModal)
            qrt::ui::OpenMenuOfMnemonic(frame, message[1][0]);
    } else if (what == verb::kDeactivate) {
        DeactivateUI();
    } else if (what == verb::kModal && message.size() >= 2) {
        SetServerModal(message[1] == "1");
    } else if (what == verb::kPicture && message.size() >= 2) {
        // Draw draws nothing while the item is active, so the repaint waits until then.
        m_picture = message[1];
        if (View() && !m_bUIActive)
            InvalidateItem();
    } else if (what == verb::kOpened) {
        // The server has opened its own window: the in-place state ends, menus and bars return to
        // the container's, and the site is hidden.
        m_bOwnWindow = true;
        m_bUIActive = false;
        m_bWantActive = false;
        RestoreMenus();
        if (m_pSite && m_pSite->GetSafeHwnd())
            m_pSite->ShowWindow(SW_HIDE);
        if (View() && HasPicture())
            InvalidateItem();
    }
}

// A server id already mapped keeps its merged id. New ids follow on from kMergedCommandFirst, so
// the first three distinct ids get First, First+1 and First+2. Beyond kMergedCommandLast the
// result is 0; Run clears the map.
UINT COleClientItem::MergedId(UINT server) {
    for (const auto& [merged, known] : m_idToServer)
        if (known == server)
            return merged;
    const UINT next = kMergedCommandFirst + static_cast<UINT>(m_idToServer.size());
    if (next > kMergedCommandLast)
        return 0;
    m_idToServer[next] = server;
    return next;
}

// A 1 × 1 child of the view, created without WS_VISIBLE. ActivateUI sizes and shows it, and passes
// its native handle to the server.
BOOL COleClientItem::MakeSite() {
    if (m_pSite && m_pSite->GetSafeHwnd())
        return TRUE;
    if (!View())
        return FALSE;
    m_pSite = std::make_unique<CWnd>();
    if (!m_pSite->CreateEx(0, "AfxFrameOrView", "", WS_CHILD, RECT{0, 0, 1, 1}, m_pView, 0, nullptr)) {
        m_pSite.reset();
        return FALSE;
    }
    return TRUE;
}

void COleClientItem::PlaceSite() {
    if (!View() || !m_pSite || !m_pSite->GetSafeHwnd())
        return;
    RECT client{};
    m_pView->GetClientRect(&client);
    const RECT place = SitePlace(client);
    int width = place.right - place.left;
    int height = place.bottom - place.top;
    // The size the user gave, as far as the view has room.
    if (m_chosenSize.cx > 0 && m_chosenSize.cy > 0) {
        // With a view 800 px wide and a chosen width of 1000, the width becomes 800 − 2 ×
        // kSiteMargin. Each side is kept at 1 px or more below.
        width = std::min<int>(client.right - kSiteMargin - place.left, m_chosenSize.cx);
        height = std::min<int>(client.bottom - kSiteMargin - place.top, m_chosenSize.cy);
    }
    m_pSite->MoveWindow(place.left, place.top, std::max(width, 1), std::max(height, 1), TRUE);
}

RECT COleClientItem::SitePlace(const RECT& client) const {
    return RECT{client.left + kSiteMargin, client.top + kSiteMargin, client.right - kSiteMargin,
                client.bottom - kSiteMargin};
}

RECT COleClientItem::GetSiteRect() const {
    RECT place{};
    if (!View() || !m_pSite || !m_pSite->GetSafeHwnd())
        return place;
    m_pSite->GetWindowRect(&place);
    m_pView->ScreenToClient(&place);
    return place;
}

void COleClientItem::OnViewSized() {
    if (!m_pSite || !m_pSite->GetSafeHwnd())
        return;
    PlaceSite();
    RECT site{};
    m_pSite->GetClientRect(&site);
    // The site's client size is sent so that the server fits its window to it.
    if (m_channel && !m_bOwnWindow)
        m_channel->Send(
            {verb::kSize, std::to_string(site.right - site.left), std::to_string(site.bottom - site.top)});
}

// OnActivate runs only on the first request. m_bWantActive is set even before the connection
// exists; the kMenu message then calls this again.
void COleClientItem::ActivateUI() {
    if (!m_bWantActive && !m_bUIActive)
        OnActivate();
    m_bWantActive = true;
    if (!IsConnected() || !MakeSite())
        return;
    PlaceSite();
    m_pSite->ShowWindow(SW_SHOW);
    if (HasPicture())
        InvalidateItem();
    const unsigned long long native = qrt::ui::NativeWindowOf(m_pSite.get());
    RECT site{};
    m_pSite->GetClientRect(&site);
    m_bOwnWindow = false;
    CFrameWnd* frame = Frame();
    const unsigned long long top = frame ? qrt::ui::NativeWindowOf(frame) : 0;
    // The server gets the site's native window, its size, and the frame's native window (0 without
    // a frame).
    m_channel->Send({verb::kInPlace, std::to_string(native), std::to_string(site.right - site.left),
                     std::to_string(site.bottom - site.top), std::to_string(top)});
}

void COleClientItem::DeactivateUI(bool waitForSave) {
    // Both flags are cleared and menus restored before the early return. Thus a server with its
    // own window, or one never activated, is not told anything.
    const bool wasActive = m_bUIActive || m_bWantActive;
    m_bWantActive = false;
    m_bUIActive = false;
    RestoreMenus();
    if (m_bOwnWindow || !wasActive)
        return;
    if (m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->ShowWindow(SW_HIDE);
    if (m_channel) {
        // Blocks until the server answers that it saved, for up to kServerSaveMilliseconds.
        if (waitForSave)
            m_channel->SendAndWait({verb::kDeactivated}, verb::kSaved, kServerSaveMilliseconds);
        else
            m_channel->Send({verb::kDeactivated});
    }
    if (View()) {
        // Puts focus back in the container, since the keyboard was in the server's window.
        qrt::ui::ActivateTopLevel(m_pView);
        m_pView->SetFocus();
        // An embedded object shows its picture again.
        if (HasPicture())
            InvalidateItem();
    }
}

// Returns false when the server is not shown in place, so the caller keeps its usual focus
// handling.
bool COleClientItem::FocusInPlace() {
    if (!m_bUIActive || m_bOwnWindow || !IsSiteShown())
        return false;
    return qrt::ui::FocusForeignChild(m_pSite.get());
}

void COleClientItem::OpenOwnWindow() {
    if (m_channel)
        m_channel->Send({verb::kOpen});
}

void COleClientItem::MergeMenus() {
    CFrameWnd* frame = Frame();
    // The m_bMerged guard keeps a second activation from merging again.
    if (m_bMerged || !frame)
        return;
    if (m_serverLines.empty()) {
        // A server without an in-place menu: the container keeps its own menus, the server's bars join.
        m_bMerged = true;
        MergeBars();
        frame->RecalcLayout();
        SendMenuKeys();
        return;
    }
    HMENU own = ::GetMenu(frame->m_hWnd);
    if (!own)
        return;
    // The container keeps its File group (or the groups of its in-place menu), with the way back to the
    // server's own window; the server's groups follow.
    std::vector<qrt::ui::MenuLine> lines;
    const HMENU groups = GetContainerInPlaceMenu();
    // Uses the container's in-place menu groups when it has them; otherwise only the frame menu's
    // first popup.
    const int popups = groups ? ::GetMenuItemCount(groups) : 1;
    for (int position = 0; position < popups; ++position) {
        std::vector<qrt::ui::MenuLine> popup;
        qrt::ui::AppendPopupLines(groups ? groups : own, position, popup);
        // The first popup's last line is taken off, and a new MF_END closes the popup after the
        // separator and the line that opens the object in its own window.
        if (position == 0 && !popup.empty()) {
            popup.pop_back();
            popup.push_back(qrt::ui::MenuLine{MF_SEPARATOR, 0, {}});
            popup.push_back(qrt::ui::MenuLine{MF_STRING, kOpenOwnWindowCommand, OpenOwnWindowText()});
            popup.push_back(qrt::ui::MenuLine{MF_END, 0, {}});
        }
        lines.insert(lines.end(), popup.begin(), popup.end());
    }
    lines.insert(lines.end(), m_serverLines.begin(), m_serverLines.end());
    m_mergedMenu.DestroyMenu();
    if (!qrt::ui::LoadMenuLines(m_mergedMenu, lines))
        return;
    // Only once the merged menu has loaded is the frame's own menu saved for RestoreMenus and the
    // merged one shown.
    m_hFrameMenu = own;
    frame->SetMenu(&m_mergedMenu);
    m_bMerged = true;
    MergeBars();
    frame->RecalcLayout();
    SendMenuKeys();
}

void COleClientItem::SendMenuKeys() {
    // The keyboard is in the server's window: it passes the menu bar's Alt keys on.
    if (CFrameWnd* frame = Frame(); frame && m_channel)
        m_channel->Send({verb::kMenuKeys, qrt::ui::MenuBarMnemonics(frame)});
}

void COleClientItem::MergeBars() {
    CFrameWnd* frame = Frame();
    // Does nothing while bars are merged; callers call RemoveBars first to rebuild them. A bar
    // that fails stops the loop, so indexes still match m_serverBars.
    if (!frame || !m_mergedBars.empty())
        return;
    // The server's bars take a row of their own under the container's, side by side, as the server's own
    // frame docks them.
    CToolBar* previous = nullptr;
    for (std::size_t i = 0; i < m_serverBars.size(); ++i) {
        const qrt::ui::InPlaceToolBar& source = m_serverBars[i];
        auto bar = std::make_unique<CToolBar>();
        if (!bar->Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY,
                         kMergedBarFirst + static_cast<UINT>(i)) ||
            !qrt::ui::LoadInPlaceToolBar(*bar, source))
            break;
        bar->EnableDocking(CBRS_ALIGN_ANY);
        frame->EnableDocking(CBRS_ALIGN_ANY);
        auto place = m_barPlaces.find(source.barId);
        if (place != m_barPlaces.end() && place->second.dockBar == 0) {
            frame->FloatControlBar(bar.get(), place->second.floatPoint);
        } else if (place != m_barPlaces.end() && place->second.dockBar != AFX_IDW_DOCKBAR_TOP) {
            frame->DockControlBar(bar.get(), place->second.dockBar);
        } else if (previous) {
            // A rectangle one pixel to the right of the previous bar docks the new bar after it in
            // the same row.
            RECT beside{};
            previous->GetWindowRect(&beside);
            beside.left += 1;
            beside.right += 1;
            frame->DockControlBar(bar.get(), AFX_IDW_DOCKBAR_TOP, &beside);
        } else {
            frame->DockControlBar(bar.get(), AFX_IDW_DOCKBAR_TOP);
        }
        frame->ShowControlBar(bar.get(), source.shown, FALSE);
        // Only a shown bar docked at the top is the anchor for the next one.
        const bool top = place == m_barPlaces.end() || place->second.dockBar == AFX_IDW_DOCKBAR_TOP;
        if (source.shown && top)
            previous = bar.get();
        m_mergedBars.push_back(std::move(bar));
    }
}

void COleClientItem::RemoveBars() {
    // Each bar leaves the frame's layout as it goes; a floating one leaves its small window first.
    CFrameWnd* frame = Frame();
    for (std::unique_ptr<CToolBar>& bar : m_mergedBars) {
        if (!bar->GetSafeHwnd())
            continue;
        if (frame && frame->GetBarPlace(bar.get()).floating)
            frame->DockControlBar(bar.get(), AFX_IDW_DOCKBAR_TOP);
        bar->DestroyWindow();
    }
    m_mergedBars.clear();
}

CToolBar* COleClientItem::GetMergedBar(std::size_t index) const {
    return index < m_mergedBars.size() ? m_mergedBars[index].get() : nullptr;
}

void COleClientItem::RestoreMenus() {
    if (!m_bMerged)
        return;
    // The flag is cleared first, so any call made while restoring finds nothing left to undo. When
    // only bars were merged, m_hFrameMenu is null and the frame's menu stays as it is.
    m_bMerged = false;
    RemoveBars();
    if (CFrameWnd* frame = Frame()) {
        if (m_hFrameMenu)
            ::SetMenu(frame->m_hWnd, m_hFrameMenu);
        frame->RecalcLayout();
    }
    m_hFrameMenu = nullptr;
    m_mergedMenu.DestroyMenu();
}

BOOL COleClientItem::OnCmdMsg(UINT id, int code, void* extra) {
    // The routing asks whether a command has a handler without running it.
    const bool probe = code == CN_COMMAND && extra == reinterpret_cast<void*>(-1);
    // TRUE stops the routing here, both for this command and for mapped server ids.
    if (id == kOpenOwnWindowCommand) {
        if (code == CN_COMMAND && !probe)
            OpenOwnWindow();
        else if (code == CN_UPDATE_COMMAND_UI && extra)
            static_cast<CCmdUI*>(extra)->Enable(!m_bOwnWindow);
        return TRUE;
    }
    auto found = m_idToServer.find(id);
    if (found != m_idToServer.end()) {
        const UINT server = found->second;
        if (code == CN_COMMAND && !probe) {
            if (m_channel)
                m_channel->Send({verb::kCommand, std::to_string(server)});
        } else if (code == CN_UPDATE_COMMAND_UI && extra) {
            auto state = m_serverStates.find(server);
            // A command the server has sent no state for is shown enabled and unchecked.
            const UINT bits = state != m_serverStates.end() ? state->second : verb::kStateEnabled;
            auto* ui = static_cast<CCmdUI*>(extra);
            ui->Enable((bits & verb::kStateEnabled) != 0);
            ui->SetCheck((bits & verb::kStateChecked) ? 1 : 0);
        }
        return TRUE;
    }
    // A command of the container's own (its File group, a toolbar button, a key) ends the server's turn;
    // it runs once the server has saved (File > Save and Exit are to find the object as it stands).
    if (code == CN_COMMAND && !probe && m_bUIActive)
        DeactivateUI(true);
    return FALSE;
}
