// The icon status bar (see CIconStatusBar.h).
#include "utils/CIconStatusBar.h"

#include <cstring>
#include <mutex>

#include "platform/GlobalMemory.h"
#include "platform/MessageTargets.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"

namespace {

// Geometry of a pane, in pixels from the pane's rectangle.
constexpr int kFirstIconOffset = 10;
constexpr int kIconCell = 18;
constexpr int kIconSize = 16;
constexpr int kEmptyPaneWidth = 20;

DWORD Read32(const BYTE* at) {
    DWORD value;
    std::memcpy(&value, at, 4);
    return value;
}

void Write32(BYTE* at, DWORD value) {
    std::memcpy(at, &value, 4);
}

// Icons in "CF_ICONSTATUS" blocks of this process: the record's 32-bit icon field names a copy kept here,
// since an icon handle does not fit it. The oldest copies go once there are many.
class DraggedIcons {
public:
    DWORD Keep(HICON icon) {
        if (!icon)
            return 0;
        HICON copy = CopyIcon(icon);
        if (!copy)
            return 0;
        std::lock_guard lock(m_guard);
        const DWORD id = ++m_last == 0 ? ++m_last : m_last;
        m_icons.emplace(id, copy);
        while (m_icons.size() > kMostKept) {
            DestroyIcon(m_icons.begin()->second);
            m_icons.erase(m_icons.begin());
        }
        return id;
    }
    HICON Find(DWORD id) {
        std::lock_guard lock(m_guard);
        auto found = m_icons.find(id);
        return found == m_icons.end() ? nullptr : found->second;
    }

private:
    static constexpr std::size_t kMostKept = 256;
    std::mutex m_guard; // guards the two below
    std::map<DWORD, HICON> m_icons;
    DWORD m_last = 0;
};

DraggedIcons& Dragged() {
    static DraggedIcons* icons = new DraggedIcons; // lives as long as the process: blocks may outlive a bar
    return *icons;
}

// Fills a record as AddIcon and ModifyIcon take it: the icon, callback and tip only as the flags say.
void FillRecord(_ICONDATA& record, const _ICONDATA& data) {
    record.hWnd = data.hWnd;
    record.uID = data.uID;
    record.uFlags = data.uFlags;
    if (data.uFlags & ICONDATA_ICON) {
        if (record.hIcon)
            DestroyIcon(record.hIcon);
        record.hIcon = data.hIcon ? CopyIcon(data.hIcon) : nullptr;
    }
    if (data.uFlags & ICONDATA_MESSAGE)
        record.uCallbackMessage = data.uCallbackMessage;
    if (data.uFlags & ICONDATA_TIP) {
        std::memcpy(record.szTip, data.szTip, sizeof record.szTip);
        record.szTip[sizeof record.szTip - 1] = '\0';
    }
}

class CIconStatusBarDropTarget : public COleDropTarget {
public:
    explicit CIconStatusBarDropTarget(CIconStatusBar* bar) : m_bar(bar) {}
    DROPEFFECT OnDragEnter(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override {
        return window == m_bar ? m_bar->OnDragEnter(data, keyState, point) : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override {
        return window == m_bar ? m_bar->OnDragOver(data, keyState, point) : DROPEFFECT_NONE;
    }
    void OnDragLeave(CWnd* window) override {
        if (window == m_bar)
            m_bar->OnDragLeave();
    }
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT effect, POINT point) override {
        return window == m_bar ? m_bar->OnDrop(data, effect, point) : FALSE;
    }

private:
    CIconStatusBar* m_bar;
};

} // namespace

UINT CIconStatusBar::m_uIconFormat = RegisterClipboardFormat("CF_ICONSTATUS");

UINT CIconStatusBar::IconDragDropMessage() {
    static const UINT message = RegisterWindowMessage("WM_ICONDRAGDROP");
    return message;
}

IMPLEMENT_DYNAMIC(CIconStatusBar, CStatusBar)

BEGIN_MESSAGE_MAP(CIconStatusBar, CStatusBar)
ON_WM_CREATE()
ON_WM_SIZE()
END_MESSAGE_MAP()

CIconStatusBar::CIconStatusBar() = default;

CIconStatusBar::~CIconStatusBar() {
    for (auto& [pane, icons] : m_panes)
        for (_ICONDATA& icon : icons)
            if (icon.hIcon)
                DestroyIcon(icon.hIcon);
    m_pDropTarget.reset();
}

int CIconStatusBar::OnCreate(LPCREATESTRUCT create) {
    if (CStatusBar::OnCreate(create) == -1)
        return -1;
    EnsureToolTip();
    return 0;
}

void CIconStatusBar::EnsureToolTip() {
    if (m_toolTip.GetSafeHwnd() || !GetSafeHwnd())
        return;
    m_toolTip.Create(this);
    m_toolTip.Activate(TRUE);
}

void CIconStatusBar::OnSize(UINT type, int cx, int cy) {
    CStatusBar::OnSize(type, cx, cy);
    for (auto& [pane, icons] : m_panes)
        UpdateTools(pane);
}

const std::vector<_ICONDATA>* CIconStatusBar::GetIcons(int pane) const {
    auto found = m_panes.find(pane);
    return found == m_panes.end() ? nullptr : &found->second;
}

BOOL CIconStatusBar::SetIconPane(int pane) {
    if (pane < 0 || pane >= GetCount())
        return FALSE;
    m_panes.try_emplace(pane);
    if (!m_bDropPaneSet) {
        m_nDropPane = static_cast<UINT>(pane);
        m_bDropPaneSet = TRUE;
    }
    ResizePane(pane);
    return TRUE;
}

BOOL CIconStatusBar::AddIcon(int pane, const _ICONDATA* data) {
    auto found = m_panes.find(pane);
    if (!data || found == m_panes.end())
        return FALSE;
    _ICONDATA record;
    FillRecord(record, *data);
    found->second.push_back(record);
    ResizePane(pane);
    EnsureToolTip();
    if (m_toolTip.GetSafeHwnd())
        m_toolTip.Activate(TRUE);
    return TRUE;
}

BOOL CIconStatusBar::ModifyIcon(int pane, const _ICONDATA* data) {
    auto found = m_panes.find(pane);
    if (!data || found == m_panes.end())
        return FALSE;
    for (_ICONDATA& record : found->second)
        if (record.hWnd == data->hWnd && record.uID == data->uID) {
            FillRecord(record, *data);
            ResizePane(pane);
            return TRUE;
        }
    return FALSE;
}

BOOL CIconStatusBar::DeleteIcon(int pane, HWND window, UINT id) {
    auto found = m_panes.find(pane);
    if (found == m_panes.end())
        return FALSE;
    auto& icons = found->second;
    for (auto it = icons.begin(); it != icons.end(); ++it)
        if (it->hWnd == window && it->uID == id) {
            if (it->hIcon)
                DestroyIcon(it->hIcon);
            icons.erase(it);
            if (!m_toolTip.GetSafeHwnd())
                return FALSE;
            ResizePane(pane);
            return TRUE;
        }
    return FALSE;
}

void CIconStatusBar::EnableDragDrop(BOOL on) {
    if (!on) {
        m_pDropTarget.reset();
        return;
    }
    if (m_pDropTarget)
        return;
    m_pDropTarget = std::make_unique<CIconStatusBarDropTarget>(this);
    m_pDropTarget->Register(this);
}

UINT_PTR CIconStatusBar::ToolId(int pane, int position) const {
    // Positions repeat across panes; the pane keeps the tools of several icon panes apart.
    return (static_cast<UINT_PTR>(pane) << 16) + static_cast<UINT_PTR>(position) + 1;
}

void CIconStatusBar::ResizePane(int pane) {
    auto found = m_panes.find(pane);
    if (found == m_panes.end())
        return;
    const int count = static_cast<int>(found->second.size());
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    GetPaneInfo(pane, id, style, width);
    const bool first = !(style & SBT_OWNERDRAW);
    SetPaneInfo(pane, id, style | SBT_OWNERDRAW, count ? count * kIconCell + kIconCell : kEmptyPaneWidth);
    // The first icon pane may make the bar taller: its frame lays out its bars again.
    if (CFrameWnd* frame = first ? GetParentFrame() : nullptr)
        frame->RecalcLayout();
    UpdateTools(pane);
    if (GetSafeHwnd())
        Invalidate();
}

void CIconStatusBar::UpdateTools(int pane) {
    if (!m_toolTip.GetSafeHwnd())
        return;
    const auto& icons = m_panes[pane];
    // One tool per icon that has a tip; the tools of positions no longer used go.
    for (int position = 0; position <= static_cast<int>(icons.size()); ++position)
        m_toolTip.DelTool(this, ToolId(pane, position));
    for (int position = 0; position < static_cast<int>(icons.size()); ++position) {
        RECT rect;
        if ((icons[static_cast<std::size_t>(position)].uFlags & ICONDATA_TIP) &&
            GetIconRect(pane, position, &rect))
            m_toolTip.AddTool(this, LPSTR_TEXTCALLBACK, &rect, ToolId(pane, position));
    }
}

BOOL CIconStatusBar::GetIconRect(int pane, int position, RECT* rect) const {
    RECT paneRect;
    if (!rect || !GetItemRect(pane, &paneRect))
        return FALSE;
    rect->left = paneRect.left + kFirstIconOffset + kIconCell * position;
    rect->right = rect->left + kIconSize;
    rect->top = paneRect.top + 1;
    rect->bottom = rect->top + kIconSize;
    return TRUE;
}

BOOL CIconStatusBar::IconDataFromPoint(POINT point, BOOL loose, int* pane, int* position) const {
    for (const auto& [index, icons] : m_panes) {
        RECT rect;
        if (!GetItemRect(index, &rect))
            continue;
        rect.left += kFirstIconOffset;
        if (point.x < rect.left || point.x >= rect.right || point.y < rect.top || point.y >= rect.bottom)
            continue;
        const int at = (point.x - rect.left) / kIconCell;
        if (at >= static_cast<int>(icons.size()))
            continue;
        RECT icon;
        GetIconRect(index, at, &icon);
        if (!loose &&
            (point.x < icon.left || point.x >= icon.right || point.y < icon.top || point.y >= icon.bottom))
            continue;
        if (pane)
            *pane = index;
        if (position)
            *position = at;
        return TRUE;
    }
    return FALSE;
}

void CIconStatusBar::DrawItem(LPDRAWITEMSTRUCT item) {
    const int pane = static_cast<int>(item->itemID);
    auto found = m_panes.find(pane);
    if (found == m_panes.end())
        return;
    const RECT& area = item->rcItem;
    for (std::size_t position = 0; position < found->second.size(); ++position) {
        const int left = area.left + kFirstIconOffset + kIconCell * static_cast<int>(position);
        // An icon that would reach the pane's right edge is left out.
        if (left + kIconSize >= area.right)
            break;
        if (HICON icon = found->second[position].hIcon)
            DrawIconEx(item->hDC, left, area.top + 1, icon, kIconSize, kIconSize, 0, nullptr, DI_NORMAL);
    }
}

BOOL CIconStatusBar::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == GetSafeHwnd() && msg->message >= WM_MOUSEMOVE && msg->message <= WM_MOUSEWHEEL) {
        const POINT point{GET_X_LPARAM(msg->lParam), GET_Y_LPARAM(msg->lParam)};
        int pane = -1;
        int position = -1;
        const BOOL onIcon = IconDataFromPoint(point, FALSE, &pane, &position);
        const _ICONDATA* icon = onIcon ? &m_panes[pane][static_cast<std::size_t>(position)] : nullptr;
        if (icon && m_toolTip.GetSafeHwnd()) {
            const HWND focus = ::GetFocus();
            if (focus && (focus == icon->hWnd || ::IsChild(icon->hWnd, focus)))
                m_toolTip.Activate(TRUE);
        }
        if (m_toolTip.GetSafeHwnd())
            m_toolTip.RelayEvent(msg);
        if (icon && icon->uCallbackMessage && ::IsWindow(icon->hWnd))
            ::PostMessage(icon->hWnd, icon->uCallbackMessage, icon->uID, msg->message);
    }
    return CStatusBar::PreTranslateMessage(msg);
}

BOOL CIconStatusBar::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (!header || header->code != TTN_NEEDTEXT)
        return CStatusBar::OnNotify(wParam, lParam, result);
    auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
    POINT point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    int pane = -1;
    int position = -1;
    if (IconDataFromPoint(point, TRUE, &pane, &position))
        std::memcpy(m_szToolText, m_panes[pane][static_cast<std::size_t>(position)].szTip,
                    sizeof m_szToolText);
    else
        std::strcpy(m_szToolText, "Failed");
    info->lpszText = m_szToolText;
    if (result)
        *result = 0;
    return TRUE;
}

// ---------------------------------------------------------------- "CF_ICONSTATUS" data

HGLOBAL CIconStatusBar::MakeIconBlock(const std::vector<_ICONDATA>& icons) {
    const std::size_t size = 4 + icons.size() * kIconRecordSize;
    HGLOBAL block = GlobalAlloc(GHND, size);
    if (!block)
        return nullptr;
    auto* bytes = static_cast<BYTE*>(GlobalLock(block));
    Write32(bytes, static_cast<DWORD>(icons.size()));
    BYTE* at = bytes + 4;
    for (const _ICONDATA& icon : icons) {
        // Handles are process-local: the window's fits the stored 32 bits, the icon is named by a kept copy.
        Write32(at, static_cast<DWORD>(reinterpret_cast<UINT_PTR>(icon.hWnd)));
        Write32(at + 4, icon.uID);
        Write32(at + 8, icon.uFlags);
        Write32(at + 12, icon.uCallbackMessage);
        Write32(at + 16, (icon.uFlags & ICONDATA_ICON) ? Dragged().Keep(icon.hIcon) : 0);
        std::memcpy(at + 20, icon.szTip, sizeof icon.szTip);
        at += kIconRecordSize;
    }
    GlobalUnlock(block);
    return block;
}

BOOL CIconStatusBar::ReadIconBlock(HGLOBAL block, std::vector<_ICONDATA>* icons, BOOL ownProcess) {
    if (!block || !icons)
        return FALSE;
    const SIZE_T size = GlobalSize(block);
    if (size < 4)
        return FALSE;
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(block));
    const DWORD count = Read32(bytes);
    // The count must fit the block exactly; a short or padded block is not trusted at all.
    if (count > kMostDroppedIcons || size != 4 + static_cast<SIZE_T>(count) * kIconRecordSize) {
        GlobalUnlock(block);
        return FALSE;
    }
    std::vector<_ICONDATA> read;
    const BYTE* at = bytes + 4;
    BOOL sound = TRUE;
    for (DWORD i = 0; i < count && sound; ++i, at += kIconRecordSize) {
        _ICONDATA icon;
        const DWORD window = Read32(at);
        icon.uID = Read32(at + 4);
        const DWORD flags = Read32(at + 8);
        const char* tip = reinterpret_cast<const char*>(at + 20);
        if (std::memchr(tip, '\0', sizeof icon.szTip) == nullptr) {
            sound = FALSE;
            break;
        }
        std::memcpy(icon.szTip, tip, sizeof icon.szTip);
        if (ownProcess) {
            // An icon of this process: its window must still be one, and it keeps its picture and callback.
            const HWND owner = reinterpret_cast<HWND>(static_cast<UINT_PTR>(window));
            if (window != 0 && !::IsWindow(owner))
                continue;
            icon.hWnd = owner;
            icon.uFlags = flags & (ICONDATA_ICON | ICONDATA_MESSAGE | ICONDATA_TIP);
            icon.uCallbackMessage = (flags & ICONDATA_MESSAGE) ? Read32(at + 12) : 0;
            icon.hIcon = (flags & ICONDATA_ICON) ? Dragged().Find(Read32(at + 16)) : nullptr;
            read.push_back(icon);
            continue;
        }
        // Another program's windows, messages and icons are nothing this process may call or use.
        if (window != 0 || (flags & ICONDATA_MESSAGE))
            continue;
        icon.uFlags = flags & ICONDATA_TIP;
        read.push_back(icon);
    }
    GlobalUnlock(block);
    if (!sound)
        return FALSE;
    *icons = std::move(read);
    return TRUE;
}

// ---------------------------------------------------------------- drag and drop

LRESULT CIconStatusBar::ForwardEvent(UINT event, COleDataObject* data, DWORD keyState, DROPEFFECT effect,
                                     POINT point) {
    int pane = -1;
    int position = -1;
    if (!IconDataFromPoint(point, FALSE, &pane, &position)) {
        LeaveIcon();
        return 0;
    }
    const _ICONDATA icon = m_panes[pane][static_cast<std::size_t>(position)];
    const BOOL sameIcon = m_bOverIcon && m_hOverWindow == icon.hWnd && m_nOverId == icon.uID;
    if (m_bOverIcon && !sameIcon)
        LeaveIcon();
    m_ptLastDrag = point;
    if (!::IsWindow(icon.hWnd))
        return 0;
    _ICONDROPDATA drop;
    drop.uID = icon.uID;
    drop.pDataObject = data;
    drop.x = point.x;
    drop.y = point.y;
    drop.dwKeyState = keyState;
    drop.dropEffect = effect;
    const UINT message = IconDragDropMessage();
    if (!sameIcon) {
        m_bOverIcon = TRUE;
        m_nOverPane = pane;
        m_hOverWindow = icon.hWnd;
        m_nOverId = icon.uID;
        drop.uFlags = 7;
        ::SendMessage(icon.hWnd, message, ICONDRAG_ENTER, reinterpret_cast<LPARAM>(&drop));
    }
    drop.uFlags = event == ICONDRAG_DROP ? 11 : 7;
    const LRESULT answer = ::SendMessage(icon.hWnd, message, event, reinterpret_cast<LPARAM>(&drop));
    if (answer && (icon.uFlags & ICONDATA_TIP)) {
        if (!m_bTextSaved) {
            m_strSavedText = GetPaneText(0);
            m_bTextSaved = TRUE;
        }
        SetPaneText(0, icon.szTip);
    }
    return answer;
}

void CIconStatusBar::LeaveIcon() {
    if (m_bOverIcon) {
        if (::IsWindow(m_hOverWindow)) {
            _ICONDROPDATA drop;
            drop.uID = m_nOverId;
            drop.x = m_ptLastDrag.x;
            drop.y = m_ptLastDrag.y;
            drop.uFlags = ICONDROP_EFFECT;
            ::SendMessage(m_hOverWindow, IconDragDropMessage(), ICONDRAG_LEAVE,
                          reinterpret_cast<LPARAM>(&drop));
        }
        if (m_bTextSaved) {
            SetPaneText(0, m_strSavedText.c_str());
            m_bTextSaved = FALSE;
        }
    }
    m_bOverIcon = FALSE;
    m_hOverWindow = nullptr;
}

DROPEFFECT CIconStatusBar::BarAnswer(COleDataObject* data, POINT point) const {
    if (IconDataFromPoint(point, FALSE, nullptr, nullptr))
        return DROPEFFECT_NONE;
    return data && data->IsDataAvailable(static_cast<CLIPFORMAT>(m_uIconFormat)) ? DROPEFFECT_COPY
                                                                                 : DROPEFFECT_NONE;
}

DROPEFFECT CIconStatusBar::OnDragEnter(COleDataObject* data, DWORD keyState, POINT point) {
    if (CWnd* parent = GetParent())
        parent->PostMessage(IconDragDropMessage(), ICONDRAG_BAR_ENTER, 0);
    const LRESULT answer = ForwardEvent(ICONDRAG_ENTER, data, keyState, DROPEFFECT_NONE, point);
    return answer ? static_cast<DROPEFFECT>(answer) : BarAnswer(data, point);
}

DROPEFFECT CIconStatusBar::OnDragOver(COleDataObject* data, DWORD keyState, POINT point) {
    const LRESULT answer = ForwardEvent(ICONDRAG_OVER, data, keyState, DROPEFFECT_NONE, point);
    return answer ? static_cast<DROPEFFECT>(answer) : BarAnswer(data, point);
}

void CIconStatusBar::OnDragLeave() {
    LeaveIcon();
    if (CWnd* parent = GetParent())
        parent->PostMessage(IconDragDropMessage(), ICONDRAG_BAR_LEAVE, 0);
}

BOOL CIconStatusBar::OnDrop(COleDataObject* data, DROPEFFECT effect, POINT point) {
    if (ForwardEvent(ICONDRAG_DROP, data, 0, effect, point))
        return TRUE;
    if (BarAnswer(data, point) == DROPEFFECT_NONE || !m_bDropPaneSet)
        return FALSE;
    HGLOBAL block = data->GetGlobalData(static_cast<CLIPFORMAT>(m_uIconFormat));
    std::vector<_ICONDATA> icons;
    const BOOL read = ReadIconBlock(block, &icons, data->IsFromThisProcess());
    if (block)
        GlobalFree(block);
    if (!read)
        return FALSE;
    for (const _ICONDATA& icon : icons)
        AddIcon(static_cast<int>(m_nDropPane), &icon);
    return TRUE;
}
