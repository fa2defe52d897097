// The terminal view: keys to the document's key routine, focus, timers and the mouse dispatcher with
// the session's mouse mappings.
#include <algorithm>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "engine/IThinClientSession.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/OleObjects.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CReadThread.h"
#include "terminal/document/CZnltermCntrItem.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/DocumentStrings.h"
#include "terminal/view/CZnltermView.h"

namespace {

constexpr UINT kKeyRepeating = 0x4000; // previous-state bit of the key data's high word
constexpr int kNoPosition = -999;
// Double-click codes of the dispatcher (the left one's handler passes 1).
constexpr int kMiddleDoubleClick = 4;
constexpr int kRightDoubleClick = 7;

} // namespace

// ---------------------------------------------------------------- keyboard

BOOL CZnltermView::HoldKey(UINT message, UINT key, UINT repeat, UINT flags) {
    if (!m_bHoldTyping)
        return FALSE;
    MSG held{};
    held.hwnd = m_hWnd;
    held.message = message;
    held.wParam = key;
    held.lParam = static_cast<LPARAM>(MAKELONG(static_cast<WORD>(repeat), static_cast<WORD>(flags)));
    m_HeldKeys.push_back(held);
    return TRUE;
}

void CZnltermView::ReplayHeldKeys() {
    std::vector<MSG> keys;
    keys.swap(m_HeldKeys);
    for (const MSG& key : keys)
        SendMessage(key.message, key.wParam, key.lParam);
}

void CZnltermView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (HoldKey(WM_KEYDOWN, key, repeat, flags)) {
        CView::OnKeyDown(key, repeat, flags); // its character follows, to be held too
        return;
    }
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    SetTimer(kTypingTimer, 1000);
    m_bTyping = TRUE;
    const bool repeatingShift = key == VK_SHIFT && (flags & kKeyRepeating);
    if (key != VK_CONTROL && !repeatingShift && m_nFinishedSelection != 0)
        ClearSelection();
    if ((key == VK_SHIFT || key == VK_CAPITAL) && data && data->GetEmulator())
        data->GetEmulator()->UpdateOnKeyPress(data, key, WM_KEYDOWN);
    if (m_nSelectionMode == 0 && key != VK_SHIFT && page && data)
        ScrollToCursor(data, page);
    if (CZnltermDoc* document = GetDocument())
        document->ProcessKey(key, flags, WM_KEYDOWN);
    // The default handling lets the key's character follow as WM_CHAR.
    CView::OnKeyDown(key, repeat, flags);
}

void CZnltermView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (HoldKey(WM_KEYUP, key, repeat, flags)) {
        CView::OnKeyUp(key, repeat, flags);
        return;
    }
    CTeData* data = GetTeData();
    if (key == VK_SHIFT && data && data->GetEmulator())
        data->GetEmulator()->UpdateOnKeyPress(data, key, WM_KEYUP);
    if (key == VK_SNAPSHOT) {
        if (CZnltermDoc* document = GetDocument())
            document->ProcessKey(key, 500, WM_KEYDOWN);
    }
    CView::OnKeyUp(key, repeat, flags);
}

void CZnltermView::OnChar(UINT ch, UINT repeat, UINT flags) {
    if (HoldKey(WM_CHAR, ch, repeat, flags))
        return;
    if (ch == 0x1B && m_nFinishedSelection != 0) {
        ClearSelection();
        return;
    }
    if (CZnltermDoc* document = GetDocument())
        document->ProcessKey(ch, flags, WM_CHAR);
    // No default handling: every character belongs to the host (Tab would otherwise move the focus).
    (void)repeat;
}

// ---------------------------------------------------------------- focus

void CZnltermView::OnSetFocus(CWnd* old) {
    CView::OnSetFocus(old);
    // An object active in place keeps the keyboard when the window gets the focus back (a click on its
    // title, the window manager's keys): the keys are the object's, not the host's.
    if (CZnltermDoc* document = GetDocument())
        if (CZnltermCntrItem* item = document->GetActiveItem(); item && item->FocusInPlace())
            return;
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!page)
        return;
    // The shown position is the page's own (output keeps it at the bottom while the view is away).
    if (page->m_nScrollbackLines > 0) {
        page->m_nViewTop = std::clamp(page->m_nViewTop, 0, page->m_nScrollbackLines);
        SetUpScrollBar(data, page);
    }
    QueueRepaintAll();
    UpdateNow();
    if (IsConnected()) {
        if (!m_bBlinkTimer) {
            SetTimer(kBlinkTimer, static_cast<UINT>(std::max(data->m_nBlinkInterval, 50)));
            m_bBlinkTimer = TRUE;
        }
        if (!data->m_bSteadyCursor && !m_bCursorBlinkTimer) {
            SetTimer(kCursorBlinkTimer, static_cast<UINT>(std::max(data->m_nCursorBlinkInterval, 50)));
            m_bCursorBlinkTimer = TRUE;
        }
    }
    // Only the reader this view paused is let go: a stray resume would cancel a later pause.
    if (m_pSuspendedReader) {
        CZnltermDoc* document = GetDocument();
        if (document && IsConnected() && !m_bTransferRunning &&
            document->GetReadThread() == m_pSuspendedReader)
            m_pSuspendedReader->Resume();
        m_pSuspendedReader = nullptr;
    }
    UpdateHotSpotCursor();
}

void CZnltermView::OnKillFocus(CWnd* next) {
    KillTimer(kBlinkTimer);
    KillTimer(kCursorBlinkTimer);
    m_bBlinkTimer = m_bCursorBlinkTimer = FALSE;
    // The cursor leaves the screen: with its timer stopped a blinking cursor caught in its on phase would
    // stand frozen, and the typing that kept it steady is over. It blinks back in with the focus.
    if (CTeData* data = GetTeData(); data && !data->m_bSteadyCursor)
        data->m_nCaretBlinkState[1] = 1;
    KillTimer(kTypingTimer);
    m_bTyping = FALSE;
    InvalidateCursorCell();
    for (int button = 0; button < 3; ++button) {
        if (m_Buttons[button].state != 0)
            DispatchMouse(kMouseLeftUp - 3 * button, kNoPosition, kNoPosition, m_nLastMouseFlags);
    }
    // The session may ask that the screen rest while another window is in front: the reader pauses and
    // the host's data waits in the connection until the view has the focus again.
    CZnltermDoc* document = GetDocument();
    qrt::term::CReadThread* reader = document ? document->GetReadThread() : nullptr;
    if (reader && IsConnected() && document->m_Session.suspendWhenInactive && !m_pSuspendedReader &&
        !m_bTransferRunning) {
        reader->Hold();
        m_pSuspendedReader = reader;
    }
    CView::OnKillFocus(next);
}

// ---------------------------------------------------------------- timers

void CZnltermView::OnTimer(UINT_PTR id) {
    CTeData* data = GetTeData();
    switch (id) {
    case kFrameTimer:
        FlushRepaint();
        break;
    case kHeldRowsTimer:
        KillTimer(kHeldRowsTimer);
        FlushRepaint();
        break;
    case kTypingTimer:
        KillTimer(kTypingTimer);
        m_bTyping = FALSE;
        break;
    case kBlinkTimer:
        if (data && !m_bMouseCaptured && !IsMainWindowMinimised() && m_bFontFits && HasFocus()) {
            data->m_nCaretBlinkState[0] = !data->m_nCaretBlinkState[0];
            BlinkCells();
        }
        break;
    case kCursorBlinkTimer:
        if (data && !data->m_bSteadyCursor && !IsMainWindowMinimised() && m_bFontFits && HasFocus()) {
            data->m_nCaretBlinkState[1] = !data->m_nCaretBlinkState[1];
            InvalidateCursorCell();
        }
        break;
    case kNavigationTimer:
        // A cursor-move navigation waited too long for the host.
        if (CZnltermDoc* document = GetDocument())
            document->SmartCursorStep(2);
        break;
    case kEmulatorTimer:
        StartEmulatorTimer();
        if (data && data->GetEmulator())
            data->GetEmulator()->TimerElapsed(data);
        break;
    case kLeftClickTimer:
    case kMiddleClickTimer:
    case kRightClickTimer: {
        const int button = static_cast<int>(id - kLeftClickTimer);
        StopButtonClick(button);
        if (data && data->m_pThinClient)
            break; // a thin client tells its clicks itself
        if (IsMouseReported(button) && !m_Buttons[button].hotSpotClick)
            ReportMouseEvent(button * 3, kNoPosition, kNoPosition, m_nLastMouseFlags);
        else
            CarryOut(button * 3, kNoPosition, kNoPosition, m_nLastMouseFlags, 0);
        break;
    }
    default:
        CView::OnTimer(id);
        break;
    }
}

// ---------------------------------------------------------------- mouse

void CZnltermView::OnLButtonDown(UINT flags, POINT point) {
    // A click on the view ends the turn in place of the rules editor or an embedded object.
    if (CZnltermDoc* document = GetDocument())
        if (CZnltermCntrItem* item = document->GetActiveItem()) {
            item->DeactivateUI();
            return;
        }
    SetFocus();
    DispatchMouse(kMouseLeftDown, point.x, point.y, flags);
}

void CZnltermView::OnLButtonUp(UINT flags, POINT point) {
    DispatchMouse(kMouseLeftUp, point.x, point.y, flags);
}

void CZnltermView::OnLButtonDblClk(UINT flags, POINT point) {
    // A double-click on an embedded object's picture activates it in place.
    if (CZnltermDoc* document = GetDocument())
        if (CZnltermCntrItem* item = document->HitTestItems(point)) {
            if (!document->ActivateItem(item))
                AfxMessageBox(qrt::term::DocumentText(qrt::term::IDS_FAILED_TO_CREATE_OBJECT).c_str(), MB_OK);
            return;
        }
    DispatchMouse(1, point.x, point.y, flags);
}

void CZnltermView::OnInsertObject() {
    CZnltermDoc* document = GetDocument();
    if (!document)
        return;
    qrt::ui::COleInsertDialog dialog(this);
    if (dialog.DoModal() != IDOK)
        return;
    const qrt::ui::InsertableServer& server = dialog.GetSelection();
    // The new object is the view's selected item.
    if (document->InsertObject(server.progId, server.name, this) && !document->GetEmbeddedItems().empty())
        m_pSelection = document->GetEmbeddedItems().back().get();
}

BOOL CZnltermView::IsSelected(const CObject* item) const {
    // Compared only: an item the document has dropped since is never looked at through it.
    return item != nullptr && item == m_pSelection;
}

void CZnltermView::OnRButtonDown(UINT flags, POINT point) {
    DispatchMouse(kMouseRightDown, point.x, point.y, flags);
}

void CZnltermView::OnRButtonUp(UINT flags, POINT point) {
    DispatchMouse(kMouseRightUp, point.x, point.y, flags);
}

void CZnltermView::OnRButtonDblClk(UINT flags, POINT point) {
    DispatchMouse(kRightDoubleClick, point.x, point.y, flags);
}

void CZnltermView::OnMButtonDown(UINT flags, POINT point) {
    DispatchMouse(kMouseMiddleDown, point.x, point.y, flags);
}

void CZnltermView::OnMButtonUp(UINT flags, POINT point) {
    DispatchMouse(kMouseMiddleUp, point.x, point.y, flags);
}

void CZnltermView::OnMButtonDblClk(UINT flags, POINT point) {
    DispatchMouse(kMiddleDoubleClick, point.x, point.y, flags);
}

void CZnltermView::OnMouseMove(UINT flags, POINT point) {
    ShowCellProperties(&point);
    DispatchMouse(kMouseMove, point.x, point.y, flags);
    static const UINT kButtonFlags[3] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
    // A button the host has asked to hear of is the host's: it drags nothing here.
    for (int button = 0; button < 3; ++button) {
        if ((flags & kButtonFlags[button]) && m_Buttons[button].state != 0 && !IsMouseReported(button))
            DispatchMouse(kMouseLeftMove - 3 * button, point.x, point.y, flags);
    }
}

void CZnltermView::StopButtonClick(int button) {
    if (m_Buttons[button].clickTimer) {
        KillTimer(kLeftClickTimer + static_cast<UINT_PTR>(button));
        m_Buttons[button].clickTimer = FALSE;
    }
}

void CZnltermView::DispatchMouse(int code, int x, int y, UINT flags) {
    if (x == kNoPosition && y == kNoPosition)
        flags = m_nLastMouseFlags;
    else
        m_nLastMouseFlags = flags;
    m_bTyping = FALSE;
    // A host that asked for mouse reports gets the events of its buttons first; moves with a button held
    // are the selection's, and a click on a hot spot stays the view's.
    const bool heldMove = code == kMouseLeftMove || code == kMouseLeftMove - 3 || code == kMouseLeftMove - 6;
    const BOOL hotSpotRelease = IsHotSpotRelease(code, x, y);
    if (code < 0 && code != kMouseMove && (-code - 1) % 3 == 2)
        m_Buttons[(-code - 1) / 3].hotSpotClick = hotSpotRelease;
    if (x != kNoPosition && !heldMove && !hotSpotRelease && ReportMouseEvent(code, x, y, flags)) {
        if (code < 0 && code != kMouseMove && (-code - 1) % 3 == 2)
            m_Buttons[(-code - 1) / 3].state = 0; // the release ends the press the host took
        return;
    }
    if (code == kMouseMove)
        return;
    if (code < 0) {
        const int button = (-code - 1) / 3;
        const int kind = (-code - 1) % 3; // 0 down, 1 move, 2 up
        ButtonState& state = m_Buttons[button];
        static const UINT kButtonFlags[3] = {MK_LBUTTON, MK_MBUTTON, MK_RBUTTON};
        const POINT cell = x == kNoPosition ? state.downCell : PointToCell(x, y);
        if (kind == 0) {
            state.state = 1;
            state.downCell = cell;
            state.downPoint = POINT{x, y};
        } else if (kind == 1) {
            if (state.state == 0 || (cell.x == state.downCell.x && cell.y == state.downCell.y))
                return;
            if (!(flags & kButtonFlags[button])) {
                state.state = 0;
                return;
            }
            if (state.state == 1 || state.state == 2)
                ++state.state;
            if (state.state >= 1 && state.state <= 3)
                CarryOut(button * 3 + 2, x, y, flags, state.state);
        } else {
            if (state.hotSpotClick && state.state == 0) {
                // The host took the press: the click is where the button came up, on the hot spot.
                state.downCell = cell;
                state.downPoint = POINT{x, y};
            }
            if (state.state > 1) {
                state.state = 4;
                CarryOut(button * 3 + 2, x, y, flags, 4);
                state.state = 0;
                return;
            }
            state.state = 0;
            if (state.doubleClicked) {
                state.doubleClicked = FALSE;
                return;
            }
            if (state.clickTimer) {
                StopButtonClick(button);
                return;
            }
            // "Action single clicks immediately": the click acts now; otherwise it waits until it can
            // no longer become a double click.
            if (CTeData* data = GetTeData(); data && data->m_bMouseMappingOn) {
                if (data->m_pThinClient)
                    return; // a thin client tells its clicks itself
                if (IsMouseReported(button) && !state.hotSpotClick)
                    ReportMouseEvent(button * 3, kNoPosition, kNoPosition, flags);
                else
                    CarryOut(button * 3, kNoPosition, kNoPosition, flags, 0);
                return;
            }
            state.clickTimer = TRUE;
            SetTimer(kLeftClickTimer + static_cast<UINT_PTR>(button), GetDoubleClickTime() + 50);
        }
        return;
    }
    const int button = code / 3;
    if (code % 3 == 1) {
        StopButtonClick(button);
        m_Buttons[button].doubleClicked = TRUE;
    }
    CarryOut(code, x, y, flags, 0);
}

BOOL CZnltermView::IsHotSpotRelease(int code, int x, int y) {
    CTeData* data = GetTeData();
    if (code != kMouseLeftUp || x == kNoPosition || !data || data->m_MouseMappings[0].m_nMappingKind != 1)
        return FALSE;
    const POINT at{x, y};
    UpdateHotSpotCursor(&at);
    return m_bOverClickableURL;
}

void CZnltermView::CarryOut(int code, int x, int y, UINT, int dragState) {
    CTeData* data = GetTeData();
    if (!data || code < 0 || code > 8)
        return;
    const CMouseMappingInfo& mapping = data->m_MouseMappings[static_cast<std::size_t>(code)];
    // What the host programmed for the event is sent, whatever the user's mapping does.
    const bool hostProgrammed = mapping.m_bHostProgrammed == 1;
    const int kind = hostProgrammed ? 0 : mapping.m_nMappingKind;
    const bool cursorKeys = kind == 1 && mapping.m_nAction == static_cast<int>(kActionCursorKeyMotion);
    const bool sequence = hostProgrammed || kind == 2;
    // A single click is carried out by its timer, once it cannot become a double click: at its press.
    if (x == kNoPosition && code % 3 == 0) {
        x = m_Buttons[code / 3].downPoint.x;
        y = m_Buttons[code / 3].downPoint.y;
    }
    if (kind == 1 && mapping.m_nAction == static_cast<int>(kActionFreeFormMarkup)) {
        if (code % 3 == 2 && dragState >= 2) {
            ButtonState& button = m_Buttons[code / 3];
            if (dragState == 2)
                TrackSelection(button.downPoint.x, button.downPoint.y, 2);
            TrackSelection(x, y, dragState == 4 ? 4 : 3);
        }
        return;
    }
    if (kind == 1 && mapping.m_nAction == static_cast<int>(kActionWordMarkup)) {
        if (code % 3 != 2)
            SelectWord(x, y);
        return;
    }
    if (kind == 1 && mapping.m_nAction == static_cast<int>(kActionActiveRule)) {
        if (code % 3 != 2 && x != kNoPosition)
            ActivateHotSpot(x, y);
        return;
    }
    if (kind == 1 && mapping.m_nAction == static_cast<int>(kActionPopupMenu)) {
        if (code % 3 != 2)
            ShowContextMenu(x, y, m_bOverHotSpot);
        return;
    }
    // Hot spots belong to the rules.
    if (!cursorKeys && !sequence)
        return;
    const CMouseMappingInfo* entry = sequence ? &mapping : nullptr;
    if (code % 3 != 2) {
        // A click sends the entry's first sequence, and only over the screen.
        BOOL outside = FALSE;
        if (x != kNoPosition)
            PointToCell(x, y, &outside);
        if (entry && !outside)
            SendCursorMotion(entry, 0);
        return;
    }
    // A drag: the pointer waits at the centre of the view, and every 32 pixels it is moved from there
    // send one motion before it goes back to the centre.
    RECT client;
    GetClientRect(&client);
    POINT centre{(client.left + client.right) / 2, (client.top + client.bottom) / 2};
    if (dragState == 2) {
        GetCursorPos(&m_ptDragKept);
        m_bMouseCaptured = TRUE;
        m_bPointerHidden = TRUE;
        qrt::ui::AskWindowForCursor(m_hWnd);
        ClientToScreen(&centre);
        SetCursorPos(centre.x, centre.y);
        return;
    }
    if (dragState == 4) {
        m_bMouseCaptured = FALSE;
        SetCursorPos(m_ptDragKept.x, m_ptDragKept.y);
        m_bPointerHidden = FALSE;
        qrt::ui::AskWindowForCursor(m_hWnd);
        return;
    }
    const int direction = DragDirection(centre.x, centre.y, x, y);
    if (direction < 0)
        return;
    SendCursorMotion(entry, direction);
    ClientToScreen(&centre);
    SetCursorPos(centre.x, centre.y);
}

void CZnltermView::SendCursorMotion(const CMouseMappingInfo* entry, int direction) {
    static const struct {
        UINT key;
        UINT scan;
    } kArrows[4] = {{VK_LEFT, 331}, {VK_RIGHT, 333}, {VK_UP, 328}, {VK_DOWN, 336}};
    CZnltermDoc* document = GetDocument();
    if (!document || direction < 0 || direction > 3)
        return;
    CancelSelection();
    if (entry) {
        const CString& readable = entry->m_bHostProgrammed == 1
                                      ? entry->m_strHost[static_cast<std::size_t>(direction)]
                                      : entry->m_strUser[static_cast<std::size_t>(direction)];
        document->SendReadableSequence(readable.c_str());
        return;
    }
    document->ProcessKey(kArrows[direction].key, kArrows[direction].scan, WM_KEYDOWN);
}

// ---------------------------------------------------------------- system keys

BOOL CZnltermView::IsAltHeldForKeys() const {
    CTeData* data = GetTeData();
    if (data && data->m_pThinClient)
        return data->m_pThinClient->GetRemoteKeyPressed(VK_MENU);
    return (GetKeyState(VK_MENU) & 0x8000) != 0;
}

BOOL CZnltermView::TerminalTakesAltKeys() const {
    CZnltermDoc* document = GetDocument();
    ISessionKeyMap* keyMap = document ? document->GetKeyMap() : nullptr;
    const CKeyMapInfo* info = keyMap ? keyMap->GetKeyMapInfo() : nullptr;
    return info && info->GetProcessTerminalAltKey();
}

LRESULT CZnltermView::OnSysKeyDownMessage(WPARAM key, LPARAM keyData) {
    // Function keys with Alt go to the key map when it takes the Alt keys, else to the window (Alt+F4).
    // Other keys are decided by their character.
    constexpr WPARAM kFirstFunctionKey = 112; // F1
    constexpr WPARAM kLastFunctionKey = 135;  // F24
    CZnltermDoc* document = GetDocument();
    if (document && key >= kFirstFunctionKey && key <= kLastFunctionKey &&
        (TerminalTakesAltKeys() || !IsAltHeldForKeys())) {
        document->ProcessKey(static_cast<UINT>(key), static_cast<UINT>((keyData >> 16) & 0xFFFF),
                             WM_SYSKEYDOWN);
        return 0;
    }
    return Default();
}

LRESULT CZnltermView::OnSysCharMessage(WPARAM ch, LPARAM keyData) {
    // An Alt character goes to the key map when it takes the Alt keys, else to the menu bar's mnemonics.
    CZnltermDoc* document = GetDocument();
    if (document && (TerminalTakesAltKeys() || !IsAltHeldForKeys())) {
        document->ProcessKey(static_cast<UINT>(ch), static_cast<UINT>((keyData >> 16) & 0xFFFF), WM_KEYDOWN);
        return 0;
    }
    return Default();
}
