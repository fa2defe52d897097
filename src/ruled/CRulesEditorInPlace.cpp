// The editor inside a container's window (CRulesEditorInPlace.h).
#include "ruled/CRulesEditorInPlace.h"

#include <cstdlib>

#include "platform/Resources.h"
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
    return TRUE;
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
        // Only the commands of the in-place menu: the container does not run the editor's others.
        if (m_states.count(id) && (m_states[id] & verb::kStateEnabled)) {
            m_pFrame->SendMessage(WM_COMMAND, id, 0);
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
    m_pFrame->RecalcLayout();
    UpdateStates();
    TakeFocus();
}

void CRulesEditorInPlace::GoToOwnWindow() {
    if (m_pFrame->GetFrameMenu())
        m_pFrame->SetMenu(m_pFrame->GetFrameMenu());
    if (m_bInPlace)
        qrt::ui::TakeOutOfForeignWindow(m_pFrame);
    else
        m_pFrame->ActivateFrame(SW_SHOW);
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
    bool changed = false;
    for (std::size_t i = 0; i < lines->count; ++i) {
        const MenuItemTemplate& line = lines->items[i];
        if ((line.flags & (MF_POPUP | MF_SEPARATOR)) || line.id == 0)
            continue;
        CCmdUI probe;
        probe.m_nID = line.id;
        probe.DoUpdate(m_pFrame, TRUE);
        UINT state = probe.m_bEnabled ? qrt::ui::inplace::kStateEnabled : 0;
        if (probe.m_nCheck > 0)
            state |= qrt::ui::inplace::kStateChecked;
        auto found = m_states.find(line.id);
        if (found == m_states.end() || found->second != state) {
            m_states[line.id] = state;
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
