// The rules editor in place in the terminal view (CZnltermCntrItem.h).
#include "terminal/document/CZnltermCntrItem.h"

#include <algorithm>
#include <cstdlib>

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CView.h"
#include "platform/ui/OleInPlace.h"

namespace {

namespace verb = qrt::ui::inplace;

constexpr const char* kOpenOwnWindowText = "Open Rules Editor in Its Own &Window";

} // namespace

CZnltermCntrItem::CZnltermCntrItem(CView* view, Kind kind)
    : m_pView(view), m_hView(view ? view->GetSafeHwnd() : nullptr), m_kind(kind) {}

CView* CZnltermCntrItem::View() const {
    // The view may have gone before the item (the program ending): its window tells.
    return m_hView && ::IsWindow(m_hView) ? m_pView : nullptr;
}

CZnltermCntrItem::~CZnltermCntrItem() {
    RestoreMenus();
    m_channel.reset();
    if (View() && m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->DestroyWindow();
}

BOOL CZnltermCntrItem::Listen(CString& name) {
    m_channel =
        qrt::ui::InPlaceChannel::Listen(name, [this](const qrt::IpcFields& message) { OnMessage(message); });
    return m_channel != nullptr;
}

CFrameWnd* CZnltermCntrItem::Frame() const {
    CView* view = View();
    return view ? view->GetParentFrame() : nullptr;
}

void CZnltermCntrItem::OnMessage(const qrt::IpcFields& message) {
    if (message.empty()) {
        // The editor went (its end is noticed by the document too, which then ends the link).
        m_bConnected = false;
        m_bUIActive = false;
        RestoreMenus();
        if (m_pSite && m_pSite->GetSafeHwnd())
            m_pSite->ShowWindow(SW_HIDE);
        return;
    }
    const CString& what = message[0];
    if (what == verb::kMenu) {
        std::vector<qrt::ui::MenuLine> lines;
        UINT next = kMergedCommandFirst + static_cast<UINT>(m_idToServer.size());
        std::map<UINT, UINT> serverToMerged;
        for (const auto& [merged, server] : m_idToServer)
            serverToMerged[server] = merged;
        const bool read = qrt::ui::MenuLinesFromFields(
            message, 1,
            [&](UINT server) -> UINT {
                auto found = serverToMerged.find(server);
                if (found != serverToMerged.end())
                    return found->second;
                if (next > kMergedCommandLast)
                    return 0;
                m_idToServer[next] = server;
                serverToMerged[server] = next;
                return next++;
            },
            lines);
        if (!read)
            return;
        m_serverLines = std::move(lines);
        m_bConnected = true;
        if (m_bWantActive)
            ActivateUI();
    } else if (what == verb::kStates) {
        for (size_t i = 1; i + 1 < message.size(); i += 2)
            m_serverStates[static_cast<UINT>(std::strtoul(message[i].c_str(), nullptr, 10))] =
                static_cast<UINT>(std::strtoul(message[i + 1].c_str(), nullptr, 10));
    } else if (what == verb::kActivate) {
        if (m_bOwnWindow || !m_bWantActive)
            return;
        m_bUIActive = true;
        MergeMenus();
    } else if (what == verb::kDeactivate) {
        DeactivateUI();
    } else if (what == verb::kOpened) {
        m_bOwnWindow = true;
        m_bUIActive = false;
        m_bWantActive = false;
        RestoreMenus();
        if (m_pSite && m_pSite->GetSafeHwnd())
            m_pSite->ShowWindow(SW_HIDE);
    }
}

BOOL CZnltermCntrItem::MakeSite() {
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

void CZnltermCntrItem::PlaceSite() {
    if (!View() || !m_pSite || !m_pSite->GetSafeHwnd())
        return;
    RECT client{};
    m_pView->GetClientRect(&client);
    const int width = std::max<int>(client.right - client.left - 2 * kSiteMargin, 1);
    const int height = std::max<int>(client.bottom - client.top - 2 * kSiteMargin, 1);
    m_pSite->MoveWindow(kSiteMargin, kSiteMargin, width, height, TRUE);
}

void CZnltermCntrItem::OnViewSized() {
    if (!m_pSite || !m_pSite->GetSafeHwnd())
        return;
    PlaceSite();
    RECT site{};
    m_pSite->GetClientRect(&site);
    if (m_channel && !m_bOwnWindow)
        m_channel->Send(
            {verb::kSize, std::to_string(site.right - site.left), std::to_string(site.bottom - site.top)});
}

void CZnltermCntrItem::ActivateUI() {
    m_bWantActive = true;
    if (!IsConnected() || !MakeSite())
        return;
    PlaceSite();
    m_pSite->ShowWindow(SW_SHOW);
    const unsigned long long native = qrt::ui::NativeWindowOf(m_pSite.get());
    RECT site{};
    m_pSite->GetClientRect(&site);
    m_bOwnWindow = false;
    m_channel->Send({verb::kInPlace, std::to_string(native), std::to_string(site.right - site.left),
                     std::to_string(site.bottom - site.top)});
}

void CZnltermCntrItem::DeactivateUI() {
    const bool wasActive = m_bUIActive || m_bWantActive;
    m_bWantActive = false;
    m_bUIActive = false;
    RestoreMenus();
    if (m_bOwnWindow || !wasActive)
        return;
    if (m_pSite && m_pSite->GetSafeHwnd())
        m_pSite->ShowWindow(SW_HIDE);
    if (m_channel)
        m_channel->Send({verb::kDeactivated});
    if (View()) {
        qrt::ui::ActivateTopLevel(m_pView);
        m_pView->SetFocus();
    }
}

void CZnltermCntrItem::OpenOwnWindow() {
    if (m_channel)
        m_channel->Send({verb::kOpen});
}

void CZnltermCntrItem::MergeMenus() {
    CFrameWnd* frame = Frame();
    if (m_bMerged || !frame || m_serverLines.empty())
        return;
    HMENU own = ::GetMenu(frame->m_hWnd);
    if (!own)
        return;
    // The terminal keeps its File group, with the way back to the editor's own window; the editor's
    // groups follow.
    std::vector<qrt::ui::MenuLine> lines;
    qrt::ui::AppendPopupLines(own, 0, lines);
    if (!lines.empty()) {
        lines.pop_back();
        lines.push_back(qrt::ui::MenuLine{MF_SEPARATOR, 0, {}});
        lines.push_back(qrt::ui::MenuLine{MF_STRING, kOpenOwnWindowCommand, kOpenOwnWindowText});
        lines.push_back(qrt::ui::MenuLine{MF_END, 0, {}});
    }
    lines.insert(lines.end(), m_serverLines.begin(), m_serverLines.end());
    m_mergedMenu.DestroyMenu();
    if (!qrt::ui::LoadMenuLines(m_mergedMenu, lines))
        return;
    m_hFrameMenu = own;
    frame->SetMenu(&m_mergedMenu);
    frame->RecalcLayout();
    m_bMerged = true;
}

void CZnltermCntrItem::RestoreMenus() {
    if (!m_bMerged)
        return;
    m_bMerged = false;
    if (CFrameWnd* frame = Frame()) {
        ::SetMenu(frame->m_hWnd, m_hFrameMenu);
        frame->RecalcLayout();
    }
    m_hFrameMenu = nullptr;
    m_mergedMenu.DestroyMenu();
}

BOOL CZnltermCntrItem::OnCmdMsg(UINT id, int code, void* extra) {
    // The routing asks whether a command has a handler without running it.
    const bool probe = code == CN_COMMAND && extra == reinterpret_cast<void*>(-1);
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
            const UINT bits = state != m_serverStates.end() ? state->second : verb::kStateEnabled;
            auto* ui = static_cast<CCmdUI*>(extra);
            ui->Enable((bits & verb::kStateEnabled) != 0);
            ui->SetCheck((bits & verb::kStateChecked) ? 1 : 0);
        }
        return TRUE;
    }
    // A command of the terminal's own (its File group, a toolbar button, a key) ends the editor's turn.
    if (code == CN_COMMAND && !probe && m_bUIActive)
        DeactivateUI();
    return FALSE;
}
