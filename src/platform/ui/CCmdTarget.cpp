// Message-map lookup and command routing.
#include "platform/ui/CCmdTarget.h"

#include "platform/ui/CWnd.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const MessageMap* CCmdTarget::GetThisMessageMap() {
    // The root map holds only the end marker and has no base, so every walk up through derived
    // maps stops here.
    static const MessageMapEntry entries[] = {MessageMapEntry{}};
    static const MessageMap map{nullptr, entries};
    return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

// For WM_COMMAND, wParam 0x000103E9 gives code 1 and identifier 1001 (0x3E9). WM_NOTIFY takes both
// from its NMHDR, and a null header answers FALSE. For any other message both stay 0.
BOOL CCmdTarget::DispatchMapMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    UINT code = 0;
    UINT id = 0;
    if (message == WM_COMMAND) {
        code = HIWORD(static_cast<DWORD>(wParam));
        id = LOWORD(static_cast<DWORD>(wParam));
    } else if (message == WM_NOTIFY) {
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (!header)
            return FALSE;
        code = header->code;
        id = static_cast<UINT>(header->idFrom);
    }
    // Maps are walked from the most derived to the base. The first entry whose handler returns
    // true ends the search; a handler returning false lets later entries and base maps try.
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->kind != MessageMapEntry::Kind::End; ++e) {
            bool match = false;
            switch (e->kind) {
            case MessageMapEntry::Kind::Message:
                match = e->message == message;
                break;
            case MessageMapEntry::Kind::Registered:
                // A registered message whose value is still 0 matches nothing.
                match = e->registered && *e->registered != 0 && *e->registered == message;
                break;
            case MessageMapEntry::Kind::Command:
            case MessageMapEntry::Kind::Notify:
                // Identifier ranges include both ends.
                match = e->message == message && e->code == code && id >= e->firstId && id <= e->lastId;
                break;
            default:
                break;
            }
            if (!match)
                continue;
            LRESULT r = 0;
            if (e->handler(*this, wParam, lParam, r)) {
                if (result)
                    *result = r;
                return TRUE;
            }
        }
    }
    return FALSE;
}

// An update query stops at the first UpdateUi entry covering the identifier. The handler reports
// not handled by setting m_bContinueRouting, which is then reset, while m_bHandled keeps any
// earlier true.
BOOL CCmdTarget::OnCmdMsg(UINT id, int code, void* extra) {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
        for (const MessageMapEntry* e = map->entries; e->kind != MessageMapEntry::Kind::End; ++e) {
            if (id < e->firstId || id > e->lastId)
                continue;
            if (code == CN_UPDATE_COMMAND_UI) {
                if (e->kind != MessageMapEntry::Kind::UpdateUi)
                    continue;
                auto* ui = static_cast<CCmdUI*>(extra);
                ui->m_bContinueRouting = FALSE;
                e->updateUi(*this, ui);
                const bool handled = !ui->m_bContinueRouting;
                ui->m_bContinueRouting = FALSE;
                ui->m_bHandled = ui->m_bHandled || handled;
                return handled;
            }
            // Only the low 16 bits of the code are compared with the entry.
            if (e->kind != MessageMapEntry::Kind::Command || e->code != static_cast<UINT>(code & 0xFFFF))
                continue;
            // A command handler also answers "is there a handler" probes (extra = the probe marker).
            if (extra == reinterpret_cast<void*>(-1))
                return TRUE;
            LRESULT r = 0;
            // The handler sees a WM_COMMAND-style wParam with the identifier low and the code
            // high, and lParam 0.
            return e->handler(*this, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)), 0, r);
        }
    }
    return FALSE;
}

BOOL CCmdTarget::HasCommandHandler(UINT id) {
    return OnCmdMsg(id, CN_COMMAND, reinterpret_cast<void*>(-1));
}

// Marks that the enabled state was set, so DoUpdate does not override it.
void CCmdUI::Enable(BOOL on) {
    m_bEnabled = on;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int check) {
    m_nCheck = check;
}

void CCmdUI::SetRadio(BOOL on) {
    m_nCheck = on ? 1 : 0;
}

void CCmdUI::SetText(LPCSTR text) {
    m_strText = text ? text : "";
    m_bTextChanged = true;
}

// Without an update handler, and when asked, the item is enabled exactly when a command handler
// exists. A handler that called Enable but continued routing keeps its own choice.
BOOL CCmdUI::DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler) {
    m_bEnableChanged = FALSE;
    m_bHandled = false;
    BOOL handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this);
    if (!handled && disableIfNoHandler && !m_bEnableChanged)
        Enable(target->HasCommandHandler(m_nID));
    return handled;
}

namespace qrt::msgmap {

MessageMapEntry::Handler ContextMenuCracker(std::function<void(CCmdTarget&, CWnd*, POINT)> call) {
    return [call](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        // GET_X_LPARAM keeps the coordinates signed, so a point left of or above the primary
        // screen stays negative. The message always counts as handled, with result 0.
        call(t, CWnd::FromHandle(reinterpret_cast<HWND>(w)), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        r = 0;
        return true;
    };
}

MessageMapEntry::Handler ScrollCracker(std::function<void(CCmdTarget&, UINT, UINT, CScrollBar*)> call) {
    return [call](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        // Sliders send the same message: the control comes as the "scroll bar" whatever its class, as the
        // platform's message has it. Handlers use only its window part.
        auto* bar = reinterpret_cast<CScrollBar*>(l ? CWnd::FromHandle(reinterpret_cast<HWND>(l)) : nullptr);
        // The low word is the scroll code and the high word the position.
        call(t, LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)), bar);
        r = 0;
        return true;
    };
}

MessageMapEntry::Handler FocusCracker(std::function<void(CCmdTarget&, CWnd*)> call) {
    return [call](CCmdTarget& t, WPARAM w, LPARAM, LRESULT& r) {
        // A zero wParam means no window, so the handler gets null.
        call(t, w ? CWnd::FromHandle(reinterpret_cast<HWND>(w)) : nullptr);
        r = 0;
        return true;
    };
}

} // namespace qrt::msgmap
