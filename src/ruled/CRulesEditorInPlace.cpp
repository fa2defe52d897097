// The editor inside a container's window (CRulesEditorInPlace.h).
#include "ruled/CRulesEditorInPlace.h"

#include <cstdlib>

#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/OleInPlace.h"
#include "ruled/CMainFrame.h"
#include "ruled/RulesEditorResources.h"

namespace {

CRulesEditorInPlace* g_current = nullptr;

const MenuTemplate* InPlaceMenu() {
    HRSRC found = FindResource(FindResourceModule(MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU),
                               MAKEINTRESOURCE(IDR_SRVR_INPLACE), RT_MENU);
    return found ? static_cast<const MenuTemplate*>(LockResource(found)) : nullptr;
}

int Number(const qrt::IpcFields& message, size_t index) {
    return index < message.size() ? std::atoi(message[index].c_str()) : 0;
}

} // namespace

CRulesEditorInPlace::CRulesEditorInPlace() = default;

CRulesEditorInPlace::~CRulesEditorInPlace() {
    if (g_current == this)
        g_current = nullptr;
}

CRulesEditorInPlace* CRulesEditorInPlace::Current() {
    return g_current;
}

BOOL CRulesEditorInPlace::Start(const CString& channel, CMainFrame* frame) {
    if (!frame || !qrt::ui::CanEmbedBetweenPrograms())
        return FALSE;
    m_pFrame = frame;
    m_channel = qrt::ui::InPlaceChannel::Connect(
        channel, [this](const qrt::IpcFields& message) { OnMessage(message); });
    if (!m_channel)
        return FALSE;
    g_current = this;
    qrt::IpcFields menu{qrt::ui::inplace::kMenu};
    if (const MenuTemplate* lines = InPlaceMenu())
        qrt::ui::AppendMenuTemplate(*lines, menu);
    m_channel->Send(menu);
    SendBars();
    return TRUE;
}

void CRulesEditorInPlace::SendBars() {
    // The in-place bars start as the frame's own bars stand.
    const struct {
        UINT resource;
        UINT barId;
        UINT title;
        CToolBar* own;
    } bars[] = {{IDR_SRVR_INPLACE, AFX_IDW_TOOLBAR, IDS_BAR_MAIN, &m_pFrame->m_wndToolBar},
                {IDR_RULETOOLBAR, IDW_RULE_TOOLBAR, IDS_BAR_RULES, &m_pFrame->m_wndRuleBar}};
    m_bars.clear();
    for (const auto& source : bars) {
        qrt::ui::InPlaceToolBar bar;
        if (!qrt::ui::ToolBarFromResource(source.resource, bar))
            continue;
        bar.barId = source.barId;
        bar.title = RulesEditorString(source.title);
        bar.shown = source.own->GetSafeHwnd() && source.own->IsVisible();
        qrt::IpcFields message{qrt::ui::inplace::kToolbar};
        qrt::ui::AppendToolBar(bar, message);
        m_channel->Send(message);
        m_bars.push_back(std::move(bar));
    }
}

qrt::ui::InPlaceToolBar* CRulesEditorInPlace::BarOfToggle(UINT id) {
    UINT barId = 0;
    if (id == ID_VIEW_TOOLBAR)
        barId = AFX_IDW_TOOLBAR;
    else if (id == ID_VIEW_RULE_TOOLBAR)
        barId = IDW_RULE_TOOLBAR;
    for (qrt::ui::InPlaceToolBar& bar : m_bars)
        if (barId && bar.barId == barId)
            return &bar;
    return nullptr;
}

void CRulesEditorInPlace::ShowOwnBars(bool show) {
    if (show) {
        for (const auto& [bar, shown] : m_ownBars)
            if (bar->GetSafeHwnd())
                m_pFrame->ShowControlBar(bar, shown, TRUE);
        m_ownBars.clear();
    } else if (m_ownBars.empty()) {
        for (CToolBar* bar : {&m_pFrame->m_wndToolBar, &m_pFrame->m_wndRuleBar}) {
            if (!bar->GetSafeHwnd())
                continue;
            m_ownBars.emplace_back(bar, bar->IsVisible() != FALSE);
            m_pFrame->ShowControlBar(bar, FALSE, TRUE);
        }
    }
    m_pFrame->RecalcLayout();
}

void CRulesEditorInPlace::OnMessage(const qrt::IpcFields& message) {
    namespace verb = qrt::ui::inplace;
    if (message.empty()) {
        // The container went: the editor goes on in a window of its own, where the user can save.
        if (m_bInPlace)
            GoToOwnWindow();
        return;
    }
    const CString& what = message[0];
    if (what == verb::kInPlace && message.size() >= 4) {
        GoInPlace(std::strtoull(message[1].c_str(), nullptr, 10), Number(message, 2), Number(message, 3));
    } else if (what == verb::kSize && m_bInPlace) {
        m_pFrame->MoveWindow(0, 0, Number(message, 1), Number(message, 2), TRUE);
    } else if (what == verb::kCommand) {
        const UINT id = static_cast<UINT>(Number(message, 1));
        // Only the commands of the in-place menu and bars: the container does not run the editor's others.
        if (m_states.count(id) && (m_states[id] & verb::kStateEnabled)) {
            // In place, the View commands show and hide the bars in the container's frame.
            if (qrt::ui::InPlaceToolBar* bar = m_bInPlace ? BarOfToggle(id) : nullptr) {
                bar->shown = !bar->shown;
                m_channel->Send({verb::kShowBar, std::to_string(bar->barId), bar->shown ? "1" : "0"});
            } else {
                m_pFrame->SendMessage(WM_COMMAND, id, 0);
            }
            UpdateStates();
        }
        if (m_bInPlace)
            TakeFocus();
    } else if (what == verb::kOpen) {
        GoToOwnWindow();
    }
}

void CRulesEditorInPlace::GoInPlace(unsigned long long site, int width, int height) {
    if (m_bInPlace && site == m_site) {
        // Shown again where it is: it takes the focus back.
        m_pFrame->MoveWindow(0, 0, width, height, TRUE);
        TakeFocus();
        return;
    }
    m_pFrame->SetMenu(nullptr);
    if (!qrt::ui::PutIntoForeignWindow(m_pFrame, site, width, height)) {
        m_pFrame->SetMenu(m_pFrame->GetFrameMenu());
        return;
    }
    m_bInPlace = true;
    m_site = site;
    // Its bars are in the container's frame now.
    ShowOwnBars(false);
    UpdateStates();
    TakeFocus();
}

void CRulesEditorInPlace::GoToOwnWindow() {
    if (m_pFrame->GetFrameMenu())
        m_pFrame->SetMenu(m_pFrame->GetFrameMenu());
    if (m_bInPlace) {
        ShowOwnBars(true);
        qrt::ui::TakeOutOfForeignWindow(m_pFrame);
    } else {
        m_pFrame->ActivateFrame(SW_SHOW);
    }
    m_bInPlace = false;
    m_pFrame->RecalcLayout();
    if (m_channel)
        m_channel->Send({qrt::ui::inplace::kOpened});
}

void CRulesEditorInPlace::TakeFocus() {
    qrt::ui::ActivateTopLevel(m_pFrame);
    if (m_channel)
        m_channel->Send({qrt::ui::inplace::kActivate});
}

void CRulesEditorInPlace::RequestDeactivate() {
    if (m_bInPlace && m_channel)
        m_channel->Send({qrt::ui::inplace::kDeactivate});
}

void CRulesEditorInPlace::UpdateStates() {
    const MenuTemplate* lines = InPlaceMenu();
    if (!m_channel || !lines)
        return;
    std::vector<UINT> ids;
    for (std::size_t i = 0; i < lines->count; ++i)
        if (!(lines->items[i].flags & (MF_POPUP | MF_SEPARATOR)) && lines->items[i].id != 0)
            ids.push_back(lines->items[i].id);
    for (const qrt::ui::InPlaceToolBar& bar : m_bars)
        for (const qrt::ui::InPlaceToolBar::Button& button : bar.buttons)
            if (button.command != 0)
                ids.push_back(button.command);
    bool changed = false;
    for (const UINT id : ids) {
        UINT state = 0;
        if (const qrt::ui::InPlaceToolBar* bar = BarOfToggle(id)) {
            state = qrt::ui::inplace::kStateEnabled | (bar->shown ? qrt::ui::inplace::kStateChecked : 0);
        } else {
            CCmdUI probe;
            probe.m_nID = id;
            probe.DoUpdate(m_pFrame, TRUE);
            state = probe.m_bEnabled ? qrt::ui::inplace::kStateEnabled : 0;
            if (probe.m_nCheck > 0)
                state |= qrt::ui::inplace::kStateChecked;
        }
        auto found = m_states.find(id);
        if (found == m_states.end() || found->second != state) {
            m_states[id] = state;
            changed = true;
        }
    }
    if (!changed)
        return;
    qrt::IpcFields states{qrt::ui::inplace::kStates};
    for (const auto& [id, state] : m_states) {
        states.push_back(std::to_string(id));
        states.push_back(std::to_string(state));
    }
    m_channel->Send(states);
}
