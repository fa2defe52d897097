// The server's half of in-place activation between programs (OleInPlaceServer.h).
#include "platform/ui/OleInPlaceServer.h"

#include <algorithm>
#include <cstdlib>

#include <QWidget>

#include "platform/ui/CFrameWnd.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/OleServer.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

InPlaceServer* g_current = nullptr;

int Number(const IpcFields& message, size_t index) {
    return index < message.size() ? std::atoi(message[index].c_str()) : 0;
}

} // namespace

InPlaceServer::InPlaceServer() = default;

InPlaceServer::~InPlaceServer() {
    m_modalWatch.reset();
    // The container's menu keys call this server.
    SetMenuKeys(nullptr, {}, nullptr);
    // The frame may have taken the grip with it already.
    if (m_grip && m_grip->GetSafeHwnd() && ::IsWindow(m_grip->GetSafeHwnd()))
        m_grip->DestroyWindow();
    if (g_current == this)
        g_current = nullptr;
}

InPlaceServer* InPlaceServer::Current() {
    return g_current;
}

BOOL InPlaceServer::Start(const CString& channel, CFrameWnd* frame, const MenuTemplate* menu,
                          std::vector<InPlaceServerBar> bars, OwnBars ownBars) {
    if (!frame || !CanEmbedBetweenPrograms())
        return FALSE;
    m_pFrame = frame;
    m_pMenu = menu;
    m_ownBarList = std::move(ownBars);
    m_channel = InPlaceChannel::Connect(channel, [this](const IpcFields& message) { OnMessage(message); });
    if (!m_channel)
        return FALSE;
    g_current = this;
    m_modalWatch = std::make_unique<ModalWatch>([this](bool modal) {
        if (m_channel)
            m_channel->Send({inplace::kModal, modal ? "1" : "0"});
    });
    // The container counts the server as connected once it has its menu, also an empty one.
    IpcFields menuMessage{inplace::kMenu};
    if (menu)
        AppendMenuTemplate(*menu, menuMessage);
    m_channel->Send(menuMessage);
    // The in-place bars start as the frame's own bars stand.
    m_bars = std::move(bars);
    for (InPlaceServerBar& bar : m_bars) {
        if (bar.own)
            bar.bar.shown = bar.own->GetSafeHwnd() && bar.own->IsVisible();
        SendBar(bar.bar);
    }
    return TRUE;
}

void InPlaceServer::SendBar(const InPlaceToolBar& bar) {
    IpcFields message{inplace::kToolbar};
    AppendToolBar(bar, message);
    IpcFields& sent = m_sentBars[bar.barId];
    if (sent == message || !m_channel)
        return;
    if (m_channel->Send(message))
        sent = std::move(message);
}

void InPlaceServer::UpdateBar(const InPlaceToolBar& bar) {
    auto found = std::find_if(m_bars.begin(), m_bars.end(),
                              [&](const InPlaceServerBar& known) { return known.bar.barId == bar.barId; });
    if (found == m_bars.end()) {
        m_bars.push_back(InPlaceServerBar{bar});
        found = m_bars.end() - 1;
    } else {
        found->bar = bar;
    }
    SendBar(found->bar);
    UpdateStates();
}

void InPlaceServer::SendPicture(const CString& picture) {
    if (m_channel && !picture.empty())
        m_channel->Send({inplace::kPicture, picture});
}

void InPlaceServer::ShowBar(UINT barId, bool shown) {
    for (InPlaceServerBar& bar : m_bars) {
        if (bar.bar.barId != barId || bar.bar.shown == shown)
            continue;
        bar.bar.shown = shown;
        // The copy the container has now differs from the bar as last sent.
        m_sentBars.erase(barId);
        if (m_channel)
            m_channel->Send({inplace::kShowBar, std::to_string(barId), shown ? "1" : "0"});
    }
}

void InPlaceServer::PlaceBar(UINT barId, UINT dockBarId, POINT floatPoint) {
    IpcFields message{inplace::kBarPlace, std::to_string(barId), std::to_string(dockBarId),
                      std::to_string(floatPoint.x), std::to_string(floatPoint.y)};
    IpcFields& sent = m_sentPlaces[barId];
    if (sent == message || !m_channel)
        return;
    if (m_channel->Send(message))
        sent = std::move(message);
}

void InPlaceServer::ShowGrip(bool show) {
    CFrameWnd* frame = m_pFrame.get();
    if (!frame)
        return;
    if (!show) {
        if (m_grip && m_grip->GetSafeHwnd())
            m_grip->ShowWindow(SW_HIDE);
        return;
    }
    if (!m_grip) {
        auto grip = std::make_unique<COleResizeBar>();
        if (!grip->Create(frame, WS_CHILD, AFX_IDW_RESIZE_BAR))
            return;
        // Over the view, which may have a native window of its own.
        NativeWindowOf(grip.get());
        grip->SetSizeRequest([this](SIZE size) {
            if (m_channel && m_bInPlace)
                m_channel->Send({inplace::kResize, std::to_string(size.cx), std::to_string(size.cy)});
        });
        m_grip = std::move(grip);
    }
    RECT area{};
    frame->GetClientRect(&area);
    const int size = COleResizeBar::kGripSize;
    m_grip->MoveWindow(area.right - size, area.bottom - size, size, size, TRUE);
    m_grip->ShowWindow(SW_SHOW);
    // Its siblings became native windows along with it, and one made so after it covers it (a status bar
    // the frame keeps in place) while the toolkit counts it on top already: it goes down and up again.
    if (QWidget* grip = WidgetOf(m_grip->GetSafeHwnd())) {
        grip->lower();
        grip->raise();
    }
}

InPlaceServerBar* InPlaceServer::BarOfToggle(UINT id) {
    for (InPlaceServerBar& bar : m_bars)
        if (id != 0 && bar.toggleCommand == id)
            return &bar;
    return nullptr;
}

void InPlaceServer::ShowOwnBars(bool show) {
    CFrameWnd* frame = m_pFrame.get();
    if (!frame)
        return;
    const std::vector<CControlBar*> current = m_ownBarList ? m_ownBarList() : std::vector<CControlBar*>{};
    if (show) {
        // Only bars the frame still has: one made anew meanwhile shows as it was made.
        for (const auto& [bar, shown] : m_ownBars)
            if (std::find(current.begin(), current.end(), bar) != current.end() && bar->GetSafeHwnd())
                frame->ShowControlBar(bar, shown, TRUE);
        m_ownBars.clear();
    } else if (m_ownBars.empty()) {
        for (CControlBar* bar : current) {
            if (!bar || !bar->GetSafeHwnd())
                continue;
            m_ownBars.emplace_back(bar, bar->IsVisible() != FALSE);
            frame->ShowControlBar(bar, FALSE, TRUE);
        }
    }
    frame->RecalcLayout();
}

void InPlaceServer::OnMessage(const IpcFields& message) {
    namespace verb = inplace;
    CFrameWnd* frame = m_pFrame.get();
    if (message.empty()) {
        // The container went: the program goes on in a window of its own, where the user can save (also
        // one started hidden that the container never asked in).
        SetContainerModal(false);
        OwnWindowsBelongTo(0);
        SetMenuKeys(frame, {}, nullptr);
        m_channel.reset();
        if (!frame)
            return;
        if (m_onContainerGone) {
            m_onContainerGone();
            return;
        }
        if (m_bInPlace || !frame->IsWindowVisible())
            GoToOwnWindow();
        return;
    }
    // The frame has ended (the program is on its way out): nothing is left to show or carry out.
    if (!frame)
        return;
    const CString& what = message[0];
    if (what == verb::kInPlace && message.size() >= 4) {
        if (message.size() >= 5)
            OwnWindowsBelongTo(std::strtoull(message[4].c_str(), nullptr, 10));
        GoInPlace(std::strtoull(message[1].c_str(), nullptr, 10), Number(message, 2), Number(message, 3));
    } else if (what == verb::kSize && m_bInPlace) {
        frame->MoveWindow(0, 0, Number(message, 1), Number(message, 2), TRUE);
        ShowGrip(true);
    } else if (what == verb::kCommand) {
        const UINT id = static_cast<UINT>(Number(message, 1));
        if (m_states.count(id) && (m_states[id] & verb::kStateEnabled)) {
            // In place, a bar's toggle shows and hides the bar in the container's frame.
            if (InPlaceServerBar* bar = m_bInPlace ? BarOfToggle(id) : nullptr) {
                bar->bar.shown = !bar->bar.shown;
                m_channel->Send({verb::kShowBar, std::to_string(bar->bar.barId), bar->bar.shown ? "1" : "0"});
            } else {
                // The command may end the frame (Exit) or, through a box's loop, the channel.
                frame->SendMessage(WM_COMMAND, id, 0);
            }
            UpdateStates();
        }
        if (m_bInPlace)
            TakeFocus();
    } else if (what == verb::kMenuKeys) {
        // The container's menus stay a keystroke away, as in a window of its own.
        SetMenuKeys(frame, message.size() >= 2 ? message[1] : CString(), [this](char letter) {
            if (m_channel && m_bInPlace && m_bActive)
                m_channel->Send({verb::kMenuKey, CString(1, letter)});
        });
    } else if (what == verb::kDeactivated) {
        m_bActive = false;
        SetMenuKeys(frame, {}, nullptr);
        if (m_onDeactivated)
            m_onDeactivated();
        // A save's box may have run a loop in which the container went.
        if (m_channel)
            m_channel->Send({verb::kSaved});
    } else if (what == verb::kOpen) {
        GoToOwnWindow();
    } else if (what == verb::kModal && message.size() >= 2) {
        SetContainerModal(message[1] == "1");
    }
}

void InPlaceServer::SetContainerModal(bool modal) {
    if (modal == m_bContainerModal)
        return;
    m_bContainerModal = modal;
    if (CFrameWnd* frame = m_pFrame.get())
        frame->EnableWindow(!modal);
}

void InPlaceServer::GoInPlace(unsigned long long site, int width, int height) {
    CFrameWnd* frame = m_pFrame.get();
    if (!frame)
        return;
    if (m_bInPlace && site == m_site) {
        // Shown again where it is: it takes the focus back.
        m_bActive = true;
        frame->MoveWindow(0, 0, width, height, TRUE);
        ShowGrip(true);
        TakeFocus();
        return;
    }
    const HMENU own = ::GetMenu(frame->m_hWnd);
    frame->SetMenu(nullptr);
    if (!PutIntoForeignWindow(frame, site, width, height)) {
        ::SetMenu(frame->m_hWnd, own);
        return;
    }
    if (own)
        m_hOwnMenu = own;
    m_bInPlace = true;
    m_bActive = true;
    m_site = site;
    // Its bars are in the container's frame now.
    ShowOwnBars(false);
    ShowGrip(true);
    UpdateStates();
    TakeFocus();
}

void InPlaceServer::GoToOwnWindow() {
    CFrameWnd* frame = m_pFrame.get();
    if (!frame)
        return;
    OwnWindowsBelongTo(0);
    // The frame's own menu bar has its mnemonics again.
    SetMenuKeys(frame, {}, nullptr);
    if (m_hOwnMenu)
        ::SetMenu(frame->m_hWnd, m_hOwnMenu);
    const bool wasInPlace = m_bInPlace;
    ShowGrip(false);
    if (m_bInPlace) {
        ShowOwnBars(true);
        TakeOutOfForeignWindow(frame);
    } else {
        frame->ActivateFrame(SW_SHOW);
    }
    m_bInPlace = false;
    m_bActive = false;
    if (wasInPlace && m_onOwnWindow)
        m_onOwnWindow();
    if (!m_pFrame)
        return;
    frame->RecalcLayout();
    if (m_channel)
        m_channel->Send({inplace::kOpened});
}

void InPlaceServer::TakeFocus() {
    CFrameWnd* frame = m_pFrame.get();
    if (!frame)
        return;
    // Under the container's modal window the keyboard stays there.
    if (!m_bContainerModal)
        ActivateTopLevel(frame);
    if (m_channel)
        m_channel->Send({inplace::kActivate});
}

void InPlaceServer::RequestDeactivate() {
    if (m_bInPlace && m_channel)
        m_channel->Send({inplace::kDeactivate});
}

void InPlaceServer::UpdateStates() {
    CFrameWnd* frame = m_pFrame.get();
    if (!m_channel || !frame)
        return;
    // The desktop's manager gives the focus to the container's window when a dialog of this program
    // closes or the container's title bar is clicked; the active server keeps the keyboard. Not while a
    // modal window of either program is up: the manager hands the focus to one that was just shown, and a
    // window taken here meanwhile would take that focus away from it.
    if (m_bInPlace && m_bActive && !m_bContainerModal && !ModalWatch::IsModal() && FocusIsOnHostOf(frame))
        ActivateTopLevel(frame);
    std::vector<UINT> ids;
    if (m_pMenu)
        for (std::size_t i = 0; i < m_pMenu->count; ++i)
            if (!(m_pMenu->items[i].flags & (MF_POPUP | MF_SEPARATOR)) && m_pMenu->items[i].id != 0)
                ids.push_back(m_pMenu->items[i].id);
    for (const InPlaceServerBar& bar : m_bars)
        for (const InPlaceToolBar::Button& button : bar.bar.buttons)
            if (button.command != 0)
                ids.push_back(button.command);
    bool changed = false;
    for (const UINT id : ids) {
        UINT state = 0;
        if (const InPlaceServerBar* bar = BarOfToggle(id)) {
            state = inplace::kStateEnabled | (bar->bar.shown ? inplace::kStateChecked : 0);
        } else {
            CCmdUI probe;
            probe.m_nID = id;
            probe.DoUpdate(frame, TRUE);
            state = probe.m_bEnabled ? inplace::kStateEnabled : 0;
            if (probe.m_nCheck > 0)
                state |= inplace::kStateChecked;
        }
        auto found = m_states.find(id);
        if (found == m_states.end() || found->second != state) {
            m_states[id] = state;
            changed = true;
        }
    }
    if (!changed)
        return;
    IpcFields states{inplace::kStates};
    for (const auto& [id, state] : m_states) {
        states.push_back(std::to_string(id));
        states.push_back(std::to_string(state));
    }
    m_channel->Send(states);
}

} // namespace qrt::ui
