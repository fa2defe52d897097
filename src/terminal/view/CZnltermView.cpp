// The terminal view: construction, cell geometry, update hints, repaint collection and scrolling.
#include "terminal/view/CZnltermView.h"
#include "terminal/view/CHandOverComms.h"

#include <algorithm>
#include <chrono>

#include "engine/CGenTerminal.h"
#include "engine/CTeData.h"
#include "platform/Clock.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/WindowApi.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/TerminalMessages.h"
#include "utils/Policy.h"
#include "utils/RegistryHelpers.h"

// IMPLEMENT_DYNCREATE lets the framework create the view from its runtime class. The message map
// below sends window messages, the registered terminal messages and whole command-ID ranges to the
// handlers. The ranges are popup entries, toolbar entries, the organiser commands from
// kCommandAddToHotlist to kCommandAddToBriefcase, and the rule markup commands. The print commands
// go straight to CView's own handlers.
IMPLEMENT_DYNCREATE(CZnltermView, CView)

BEGIN_MESSAGE_MAP(CZnltermView, CView)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_VSCROLL()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CHAR()
ON_WM_SETFOCUS()
ON_WM_KILLFOCUS()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_RBUTTONDBLCLK()
ON_WM_MBUTTONDOWN()
ON_WM_MBUTTONUP()
ON_WM_MBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_MESSAGE(WM_SETCURSOR, OnSetCursorMessage)
ON_REGISTERED_MESSAGE(TerminalMessages::ReadThread, OnReadThread)
ON_REGISTERED_MESSAGE(TerminalMessages::VendrelRuleClick, OnRuleClick)
ON_COMMAND(CZnltermView::kCommandIncreaseFont, OnIncreaseFont)
ON_COMMAND(CZnltermView::kCommandDecreaseFont, OnDecreaseFont)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandIncreaseFont, OnUpdateFontStep)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandDecreaseFont, OnUpdateFontStep)
ON_COMMAND(ID_FILE_PRINT, CView::OnFilePrint)
ON_COMMAND(ID_FILE_PRINT_PREVIEW, CView::OnFilePrintPreview)
ON_COMMAND(ID_FILE_PRINT_DIRECT, CView::OnFilePrintDirect)
ON_COMMAND(ID_EDIT_COPY, OnEditCopy)
ON_COMMAND(ID_EDIT_PASTE, OnEditPaste)
ON_COMMAND(CZnltermView::kCommandQuickCopyPaste, OnQuickCopyPaste)
ON_COMMAND(CZnltermView::kCommandSelectAll, OnSelectAll)
ON_COMMAND(CZnltermView::kCommandSelectVisible, OnSelectVisible)
ON_COMMAND(CZnltermView::kCommandInsertObject, OnInsertObject)
ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdateEditPaste)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandQuickCopyPaste, OnUpdateEditCopy)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandSelectAll, OnUpdateSelectAll)
ON_COMMAND(CZnltermView::kCommandZmodemReceive, OnZmodemReceive)
ON_MESSAGE(CZnltermView::kMessageZmodemOffer, OnZmodemOffer)
ON_COMMAND(CZnltermView::kCommandZmodemSend, OnZmodemSend)
ON_COMMAND(CZnltermView::kCommandZmodemConfigure, OnZmodemConfigure)
ON_COMMAND(CZnltermView::kCommandKermitReceive, OnKermitReceive)
ON_COMMAND(CZnltermView::kCommandKermitSend, OnKermitSend)
ON_COMMAND(CZnltermView::kCommandKermitConfigure, OnKermitConfigure)
ON_COMMAND(CZnltermView::kCommandKermitGet, OnKermitGet)
ON_COMMAND(CZnltermView::kCommandKermitFinish, OnKermitFinish)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandKermitGet, OnUpdateTransfer)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandKermitFinish, OnUpdateTransfer)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandZmodemReceive, OnUpdateTransfer)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandZmodemSend, OnUpdateTransfer)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandKermitReceive, OnUpdateTransfer)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandKermitSend, OnUpdateTransfer)
ON_COMMAND_RANGE(CZnltermView::kPopupEntryFirst, CZnltermView::kPopupEntryLast, OnPopupEntry)
ON_UPDATE_COMMAND_UI_RANGE(CZnltermView::kPopupEntryFirst, CZnltermView::kPopupEntryLast, OnUpdatePopupEntry)
ON_COMMAND_RANGE(CZnltermView::kToolbarEntryFirst, CZnltermView::kToolbarEntryLast, OnToolbarEntry)
ON_UPDATE_COMMAND_UI_RANGE(CZnltermView::kToolbarEntryFirst, CZnltermView::kToolbarEntryLast,
                           OnUpdateToolbarEntry)
ON_COMMAND(CZnltermView::kCommandOpenURL, OnOpenURL)
ON_COMMAND(CZnltermView::kCommandOpenLocalFile, OnOpenLocalFile)
ON_COMMAND(CZnltermView::kCommandOpenRemoteFile, OnOpenRemoteFile)
ON_COMMAND(CZnltermView::kCommandPing, OnPing)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandOpenURL, OnUpdateOpenURL)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandOpenLocalFile, OnUpdateOpenLocalFile)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandOpenRemoteFile, OnUpdateOpenRemoteFile)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandPing, OnUpdatePing)
ON_COMMAND_RANGE(CZnltermView::kCommandAddToHotlist, CZnltermView::kCommandAddToBriefcase, OnAddToOrganiser)
ON_UPDATE_COMMAND_UI_RANGE(CZnltermView::kCommandAddToHotlist, CZnltermView::kCommandAddToBriefcase,
                           OnUpdateAddToOrganiser)
ON_REGISTERED_MESSAGE(TerminalMessages::VendrelPopupRequest, OnVendrelPopupRequest)
ON_REGISTERED_MESSAGE(TerminalMessages::VendrelSendText, OnVendrelSendText)
ON_REGISTERED_MESSAGE(TerminalMessages::VendrelRemoteDisconnect, OnVendrelRemoteDisconnect)
ON_REGISTERED_MESSAGE(TerminalMessages::VendrelMouseMessage, OnVendrelMouseMessage)
ON_MESSAGE(WM_SYSKEYDOWN, OnSysKeyDownMessage)
ON_MESSAGE(WM_SYSCHAR, OnSysCharMessage)
ON_COMMAND(CZnltermView::kCommandSendTo, OnSendTo)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandSendTo, OnUpdateSendTo)
ON_COMMAND(CZnltermView::kCommandCharacterProperties, OnCharacterProperties)
ON_COMMAND_RANGE(CZnltermView::kCommandCreateEditField, CZnltermView::kCommandMoveRuleDown,
                 OnRuleMarkupCommand)
ON_UPDATE_COMMAND_UI_RANGE(CZnltermView::kCommandCreateEditField, CZnltermView::kCommandMoveRuleDown,
                           OnUpdateRuleMarkupCommand)
ON_UPDATE_COMMAND_UI(CZnltermView::kCommandCharacterProperties, OnUpdateCharacterProperties)
END_MESSAGE_MAP()

namespace {

// Both keys are relative subkey paths that GetRegValue reads under HKEY_CURRENT_USER.
constexpr const char* kEmulatorsKey = "Common\\Emulators";
constexpr const char* kPerformanceKey = "Common\\Preferences\\TerminalPerformance\\";

// Reads the setting fresh on every call. The constructor and OnConnectionClosed both call it, so a
// changed value takes effect at the next disconnect.
DWORD ReadNoDitherSetting() {
    // When GetRegValue returns 0, value is reset to 0 rather than kept as the call left it. So the
    // setting counts only when the read reports success.
    DWORD value = 0;
    if (GetRegValue(HKEY_CURRENT_USER, kPerformanceKey, "DisableDitherScreenWhenNotConnected", REG_DWORD,
                    &value, sizeof value, 1) == 0)
        value = 0;
    return value;
}

} // namespace

CZnltermView::CZnltermView() {
    // Registers the terminal messages before any window exists, so the registered message
    // identifiers that the message map compares against are set up first.
    TerminalMessages::Register();
    CString printerFont;
    GetRegValue(HKEY_CURRENT_USER, kEmulatorsKey, "BitmapFontAlternativePrinterFont", REG_SZ + REG_CSTRING,
                &printerFont, 0, 1);
    // An empty or missing registry value falls back to "Courier New".
    m_strAltPrinterFont = printerFont.empty() ? CString("Courier New") : printerFont;
    // Both registration checks run once, at construction; nothing in this file reads them again.
    m_bPingRegistered = IsAppRegistered("QRTPING.EXE");
    m_bTransferRegistered = IsAppRegistered("QRTXFER.EXE");
    m_dwNoDitherWhenDisconnected = ReadNoDitherSetting();
    m_BackgroundFill = 0x01000001;
}

CZnltermView::~CZnltermView() {
    // OnDestroy also detaches, so a view deleted without its window being destroyed still
    // detaches. CMenuCustomDataSource::Detach returns at once when it is already detached.
    DetachMenuSources();
}

CZnltermDoc* CZnltermView::GetDocument() const {
    // m_pDocument is null until the view is attached to a document, so every caller here checks
    // the result.
    return static_cast<CZnltermDoc*>(m_pDocument);
}

CTeData* CZnltermView::GetTeData() const {
    // Returns null when there is no document; GetCurrentPage(nullptr) then returns null in turn.
    return GetDocument() ? GetDocument()->GetTeData() : nullptr;
}

CGenTePage* CZnltermView::GetCurrentPage(CTeData* data) {
    // This static overload lets callers that already hold the data skip looking it up a second
    // time.
    return data ? data->GetCurrentPage() : nullptr;
}

CGenTePage* CZnltermView::GetCurrentPage() const {
    return GetCurrentPage(GetTeData());
}

BOOL CZnltermView::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CView::PreCreateWindow(cs))
        return FALSE;
    // The class keeps the framework's attributes under a name of its own, which other programs look for.
    WNDCLASS windowClass;
    // The class is registered only once per process. Later windows find it with GetClassInfo and
    // reuse it.
    if (!GetClassInfo(nullptr, "ZNTerminalView", &windowClass)) {
        // The attributes are copied from the class the framework asked for, or from
        // "AfxFrameOrView" when none was named. Only the name and the I-beam cursor are changed.
        if (!GetClassInfo(nullptr, cs.lpszClass ? cs.lpszClass : "AfxFrameOrView", &windowClass))
            return FALSE;
        windowClass.lpszClassName = "ZNTerminalView";
        windowClass.hCursor = LoadCursor(nullptr, IDC_IBEAM);
        if (!RegisterClass(&windowClass))
            return FALSE;
    }
    cs.lpszClass = "ZNTerminalView";
    // The vertical bar shows the scroll-back; SetUpScrollBar and ScrollLines set its range and
    // position.
    cs.style |= WS_VSCROLL;
    cs.dwExStyle &= ~WS_EX_CLIENTEDGE;
    return TRUE;
}

int CZnltermView::OnCreate(LPCREATESTRUCT cs) {
    if (CView::OnCreate(cs) == -1)
        return -1;
    m_DropTarget.Register(this);
    // The tooltip is activated only if it was created; creation of the view succeeds either way.
    if (m_ToolTip.Create(this))
        m_ToolTip.Activate(TRUE);
    return 0;
}

void CZnltermView::OnDestroy() {
    KillTimer(kFrameTimer);
    KillTimer(kHeldRowsTimer);
    KillTimer(kBlinkTimer);
    KillTimer(kCursorBlinkTimer);
    KillTimer(kTypingTimer);
    // Detaching comes before CView::OnDestroy, so the menu sources take their copies while the
    // session's records can still be reached.
    DetachMenuSources();
    CView::OnDestroy();
}

BOOL CZnltermView::PreTranslateMessage(MSG* msg) {
    // F1 belongs to the host's keyboard, not to the framework's help.
    if (msg->message == 0x4D)
        return TRUE;
    return CView::PreTranslateMessage(msg);
}

void CZnltermView::OnActivateView(BOOL activate, CView* activated, CView* deactivated) {
    // The base call runs first. The startup command is posted rather than sent, so it runs after
    // activation has finished. It is posted only when TakeStartupPending returns true and the main
    // window has a handle.
    CView::OnActivateView(activate, activated, deactivated);
    // A session opened while the program ran embedded or for automation starts once it is shown.
    if (activate && GetDocument() && GetDocument()->TakeStartupPending())
        if (CWnd* main = AfxGetMainWnd(); main && main->m_hWnd)
            main->PostMessage(WM_COMMAND, CZnltermDoc::kCommandStartup, 0);
}

// ---------------------------------------------------------------- geometry

POINT CZnltermView::PointToCell(int x, int y, BOOL* outside) const {
    CGenTePage* page = GetCurrentPage();
    // Without a page the grid is taken as 80 by 24.
    const int columns = page ? page->m_nColumns : 80;
    const int rows = page ? page->m_nRows : 24;
    // For example, with origin X 10 and cell width 8, x = 9 gives (9-10)/8 = 0 because division
    // truncates. It still counts as outside because x is left of the origin.
    BOOL out = x < m_nOriginX || y < m_nOriginY;
    // std::max with 1 avoids dividing by zero before the cell size is known.
    int column = (x - m_nOriginX) / std::max(m_nCellWidth, 1);
    int row = (y - m_nOriginY) / std::max(m_nCellHeight, 1);
    // Columns clamp to 0..columns, one past the last column, while rows clamp to 0..rows-1. For
    // example, x = 10+8*80 = 650 gives column 80, which equals columns and so is marked outside.
    const int clampedColumn = std::clamp(column, 0, columns);
    const int clampedRow = std::clamp(row, 0, rows - 1);
    if (clampedColumn != column || clampedRow != row || clampedColumn == columns)
        out = TRUE;
    if (outside)
        *outside = out;
    return POINT{clampedColumn, clampedRow};
}

POINT CZnltermView::PointToNearestCell(int x, int y, BOOL* outside) const {
    // Adds half a cell width, so a point in the right half of a cell maps to the next column
    // boundary. For example, with cell width 8, an offset of 5 becomes 9/8 = column 1.
    return PointToCell(x + m_nCellWidth / 2, y, outside);
}

POINT CZnltermView::CellToPoint(int column, int row, BOOL* outside) const {
    // Bounds are checked only when outside is asked for. Otherwise any column and row, even
    // negative ones, are turned into pixels.
    if (outside) {
        CGenTePage* page = GetCurrentPage();
        *outside = !page || column < 0 || row < 0 || column >= page->m_nColumns || row >= page->m_nRows;
        if (*outside)
            return POINT{-1, -1};
    }
    return POINT{column * m_nCellWidth + m_nOriginX, row * m_nCellHeight + m_nOriginY};
}

RECT CZnltermView::CellRectToPixels(int row, int column, int width, int height) const {
    // The arguments are row, then column, then width and height in cells; right and bottom are
    // exclusive. For example, row 2, column 3, width 4, height 1 with 8x16 cells at origin 0 gives
    // left 24, top 32, right 56, bottom 48.
    RECT r;
    r.left = column * m_nCellWidth + m_nOriginX;
    r.top = row * m_nCellHeight + m_nOriginY;
    r.right = r.left + width * m_nCellWidth;
    r.bottom = r.top + height * m_nCellHeight;
    return r;
}

int CZnltermView::DragDirection(int x1, int y1, int x2, int y2) {
    // Returns 0 for left, 1 for right, 2 for up, 3 for down, and -1 when the move along the
    // dominant axis is shorter than kDragThreshold.
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // The larger axis decides, and a tie goes to the vertical one. For example, dx 5 and dy -5 is
    // tested as up or none.
    if (std::abs(dx) > std::abs(dy)) {
        if (dx >= kDragThreshold)
            return 1;
        return dx <= -kDragThreshold ? 0 : -1;
    }
    if (dy >= kDragThreshold)
        return 3;
    return dy <= -kDragThreshold ? 2 : -1;
}

// ---------------------------------------------------------------- repaint collection

namespace {

bool IsEmptyRect(const RECT& r) {
    // A rectangle with zero or negative width or height counts as empty. RECT{} is therefore the
    // "nothing pending" value used throughout.
    return r.right <= r.left || r.bottom <= r.top;
}

// Empty rectangles are ignored on either side, so an empty accumulator never pulls the union out
// to 0,0.
void UniteRect(RECT& into, const RECT& r) {
    if (IsEmptyRect(r))
        return;
    if (IsEmptyRect(into)) {
        into = r;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

} // namespace

BOOL CZnltermView::ImmediateUpdate() const {
    const CZnltermDoc* document = GetDocument();
    // The session's immediateUpdate flag; there is no immediate mode without a document.
    return document && document->m_Session.immediateUpdate != 0;
}

// Collects changed pixels in m_rectPending. Then it flushes at once (immediate mode), flushes and
// paints synchronously (the forced-update time has passed), or arms the frame timer once. Without
// a window the rectangles only pile up.
void CZnltermView::QueueRepaint(const RECT& pixels) {
    if (IsEmptyRect(pixels))
        return;
    UniteRect(m_rectPending, pixels);
    // "Immediate Update": every change goes to the screen as it comes, without waiting for a frame.
    if (ImmediateUpdate() && m_hWnd) {
        FlushRepaint();
        return;
    }
    // Unsigned tick subtraction stays correct across GetTickCount wrap-around. m_dwLastPaint is
    // updated only on this forced path, which bounds how long steady output can go without a
    // synchronous paint.
    if (m_hWnd && GetTickCount() - m_dwLastPaint > kForcedUpdateMilliseconds) {
        m_dwLastPaint = GetTickCount();
        FlushRepaint();
        ::UpdateWindow(m_hWnd);
        return;
    }
    // m_bFramePending stops the timer from being re-armed, and so delayed, by every new change
    // inside one frame.
    if (!m_bFramePending && m_hWnd) {
        m_bFramePending = TRUE;
        // A frame drawn within twice the busy interval means output is streaming, and the shorter
        // busy period is used for the next frame.
        const bool streaming = GetTickCount() - m_dwLastFrame < 2 * kBusyFrameMilliseconds;
        SetTimer(kFrameTimer, streaming ? kBusyFrameMilliseconds : kFrameMilliseconds);
    }
}

void CZnltermView::QueueRepaintAll() {
    // Without a window the client rectangle stays empty and QueueRepaint ignores it.
    RECT client{};
    if (m_hWnd)
        GetClientRect(&client);
    QueueRepaint(client);
}

void CZnltermView::FlushRepaint() {
    // The thin client is flushed even when the screen itself is being held.
    FlushThinClient();
    // A cursor-move navigation that hides its steps keeps the changes until it ends (it then updates).
    if (CZnltermDoc* document = GetDocument(); document && document->IsDisplayHeldForNavigation()) {
        // The frame timer is cancelled, but m_rectPending is kept, so the changes gather until the
        // navigation ends.
        if (m_bFramePending) {
            KillTimer(kFrameTimer);
            m_bFramePending = FALSE;
        }
        return;
    }
    if (m_bFramePending) {
        KillTimer(kFrameTimer);
        m_bFramePending = FALSE;
    }
    RECT shown = m_rectPending;
    m_rectPending = RECT{};
    // Rows from the first one the rules have not yet seen wait for the sweep (at most the forced-update
    // time), so that a face-lifted screen never shows its raw text first.
    CZnltermDoc* document = GetDocument();
    // For example, with origin Y 4, cell height 16 and held row 10, heldTop is 164. Pending
    // 100..300 shows 100..164 and holds 164..300. Pending 200..300 is held whole, and shown's
    // bottom of 164 lies above its top, so nothing shows.
    const int held = document ? document->GetHeldRow() : -1;
    if (held >= 0 && !IsEmptyRect(shown)) {
        // The hold clock starts only when the held rectangle goes from empty to non-empty, so
        // later additions do not extend the wait.
        if (IsEmptyRect(m_rectHeld))
            m_dwHeldSince = GetTickCount();
        const int heldTop = m_nOriginY + held * m_nCellHeight;
        if (GetTickCount() - m_dwHeldSince <= kForcedUpdateMilliseconds && shown.bottom > heldTop) {
            UniteRect(m_rectHeld,
                      RECT{shown.left, std::max<LONG>(shown.top, heldTop), shown.right, shown.bottom});
            shown.bottom = heldTop;
        }
    }
    // When there is no held row, or the forced-update time has run out, the held rows join what is
    // shown now.
    if (held < 0 || GetTickCount() - m_dwHeldSince > kForcedUpdateMilliseconds) {
        UniteRect(shown, m_rectHeld);
        m_rectHeld = RECT{};
    } else if (!IsEmptyRect(m_rectHeld) && m_hWnd) {
        // The rules run at idle time, which a box asked before the program's loop began never gives: the
        // rows they hold show by the forced-update time all the same, with nothing else to draw them.
        SetTimer(kHeldRowsTimer, kForcedUpdateMilliseconds - (GetTickCount() - m_dwHeldSince) + 1);
    }
    if (!IsEmptyRect(shown) && m_hWnd) {
        // FALSE skips erasing the background. m_dwLastFrame feeds the streaming test in
        // QueueRepaint.
        InvalidateRect(&shown, FALSE);
        m_dwLastFrame = GetTickCount();
    }
}

void CZnltermView::QueueScrolledRepaint(CGenTePage* page) {
    // "Quality" image support: the whole view is drawn again, so that a picture that reaches beyond the
    // scrolling region never shows in two pieces; "Speed" draws the scrolled rows only.
    CZnltermDoc* document = GetDocument();
    // An image-support value of 0 is the "Quality" case; only the other branch touches page, which
    // must not be null there.
    if (document && document->GetImageSupportSpeed() == 0)
        QueueRepaintAll();
    else
        QueueRepaint(CellRectToPixels(page->m_nTopMargin, 0, page->m_nColumns,
                                      page->m_nBottomMargin - page->m_nTopMargin + 1));
}

void CZnltermView::ScrollPending(CGenTePage* page, int lines) {
    CTeData* data = GetTeData();
    // Zero or negative counts do nothing.
    if (!page || !data || lines <= 0)
        return;
    // The scrolled band moves on screen with the next frame.
    if (data->m_pThinClient)
        ScrollThinClient(-lines);
    QueueScrolledRepaint(page);
    // Lines that left the top went into the scroll-back: the bar shows them.
    SetUpScrollBar(data, page);
}

// ---------------------------------------------------------------- hints

void CZnltermView::OnUpdate(CView*, LPARAM hint, CObject* hintObject) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    // Known hints do their narrow update. Any other hint falls to default and repaints everything.
    switch (hint) {
    case CZnltermDoc::kHintConnectionStarted:
        OnConnectionStart();
        break;
    case CZnltermDoc::kHintConnectionEnded:
        OnConnectionClosed();
        break;
    case TE_HINT_HIDE_CARET:
        InvalidateCursorCell();
        break;
    case TE_HINT_PLACE_CARET:
        if (page) {
            PlaceCaret(data, page, page->m_nCursorRow, page->m_nCursorCol);
            UpdateHotSpotCursor();
        }
        break;
    case TE_HINT_LINE_SCROLLED:
        if (page) {
            // The engine's scrolled-line count is cleared before the one-line scroll is shown.
            page->m_nScrolledLines = 0;
            ScrollPending(page, 1);
        }
        break;
    case TE_HINT_SCROLL_TO_BOTTOM:
        if (page)
            ScrollToCursor(data, page);
        break;
    case kHintSettingsChanged:
        TakeSessionColours();
        if (page) {
            PlaceCaret(data, page, page->m_nCursorRow, page->m_nCursorCol);
            StartCursorTimers();
        }
        break;
    case CZnltermDoc::kHintSessionColours:
        TakeSessionColours();
        break;
    case CZnltermDoc::kHintToolbarSwitched:
        SendToolbarToThinClient();
        break;
    case TE_HINT_REPAINT_CELLS:
        // dynamic_cast drops a hint object of the wrong type, which is then silently ignored.
        if (auto* cells = dynamic_cast<CCellRectHint*>(hintObject)) {
            const RECT& r = cells->cells;
            // Here the rectangle holds inclusive cell corners; for example, left 2 and right 5
            // give a width of 4.
            InvalidateCells(r.top, r.left, r.right - r.left + 1, r.bottom - r.top + 1);
        }
        break;
    case TE_HINT_SIZE_CHANGED:
        if (page) {
            SetUpScrollBar(data, page);
            FitToWindow(0, 0);
        }
        break;
    case TE_HINT_UPDATE_WINDOW:
        UpdateNow();
        break;
    case TE_HINT_REDRAW_BORDER:
        QueueRepaintAll();
        break;
    case TE_HINT_FONT_CHANGED:
        FitFrameToPage();
        FitToWindow(0, 0);
        break;
    case TE_HINT_MOUSE_MESSAGING:
        RefreshPointer();
        break;
    case CZnltermDoc::kHintReceivedBlock:
        if (hintObject)
            SetAsideTransferStart(static_cast<CReceivedBlockHint*>(hintObject)->block);
        break;
    case TE_HINT_ZMODEM_PROMPT:
        // The hint comes from inside the emulator's handling of a block: the receive waits for its end.
        if (m_hWnd)
            PostMessage(kMessageZmodemOffer, 0, 0);
        break;
    case kHintHostSend:
        SendHostRequestedFile();
        break;
    case kHintReleaseButtons:
        // Sends an up event for each button whose state is non-zero. The code steps down by 3 per
        // button: kMouseLeftUp, kMouseLeftUp-3, then kMouseLeftUp-6. Both coordinates are passed
        // as -999.
        for (int button = 0; button < 3; ++button) {
            if (m_Buttons[button].state != 0)
                DispatchMouse(kMouseLeftUp - 3 * button, -999, -999, m_nLastMouseFlags);
        }
        break;
    case kHintFlushThinClient:
        FlushThinClient();
        break;
    case kHintThinClientCreated:
        OnThinClientCreated();
        break;
    case kHintRuleCells:
        if (auto* cells = dynamic_cast<CCellRectHint*>(hintObject)) {
            const RECT& r = cells->cells;
            // Left column, row, width and height.
            InvalidateCells(r.top, r.left, r.right, r.bottom, TRUE);
        }
        break;
    case kHintFrameClosing:
        // OnInitialUpdate clears this flag again.
        m_bFrameClosing = TRUE;
        break;
    case CZnltermDoc::kHintRowsReleased:
        // m_rectHeld is moved into the ordinary pending area and cleared before the flush, so
        // FlushRepaint starts a new hold. In immediate mode QueueRepaint has already flushed.
        if (!IsEmptyRect(m_rectHeld)) {
            QueueRepaint(m_rectHeld);
            m_rectHeld = RECT{};
            if (!ImmediateUpdate())
                FlushRepaint();
        }
        break;
    default:
        QueueRepaintAll();
        UpdateNow();
        break;
    }
}

void CZnltermView::OnInitialUpdate() {
    // CView::OnInitialUpdate calls OnUpdate, so these flags are reset before that first hint is
    // handled.
    m_bMouseCaptured = FALSE;
    m_bFrameClosing = FALSE;
    CView::OnInitialUpdate();
    TakeSessionColours();
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    if (!page)
        return;
    // The view's current top is saved, and the caret starts at cell 0,0.
    page->m_nSavedViewTop = page->m_nViewTop;
    PlaceCaret(data, page, 0, 0);
    SetUpScrollBar(data, page);
    FitToWindow(0, 0);
}

void CZnltermView::InvalidateCells(int row, int column, int width, int height, BOOL exact) {
    CTeData* data = GetTeData();
    CGenTePage* page = GetCurrentPage(data);
    // A thin client still follows a minimised window.
    if (!page || (IsMainWindowMinimised() && !data->m_pThinClient))
        return;
    int left = column;
    int top = row;
    int right = column + width;
    int bottom = row + height;
    // For example, row 3, column 5, width 2, height 1 on an 80x24 page widens to columns 4..8 and
    // rows 2..5, with exclusive ends.
    if (!exact) {
        // One cell more on each side: wide glyphs and underlines reach into their neighbours.
        left = std::max(left - 1, 0);
        top = std::max(top - 1, 0);
        right = std::min(right + 1, page->m_nColumns);
        bottom = std::min(bottom + 1, page->m_nRows);
    }
    // The engine keeps the last changed cells, with exclusive right and bottom.
    data->m_rectPaint = RECT{left, top, right, bottom};
    if (data->m_pThinClient)
        AddThinClientRect(left, top, right, bottom);
    // The rules must see the changed rows before they show (exact repaints are the rules' own).
    if (!exact)
        if (CZnltermDoc* document = GetDocument())
            document->NoteChangedRow(row);
    QueueRepaint(CellRectToPixels(top, left, right - left, bottom - top));
}

void CZnltermView::UpdateNow() {
    // The thin client is flushed even without a window.
    FlushThinClient();
    if (!m_hWnd)
        return;
    if (ImmediateUpdate()) {
        FlushRepaint();
        ::UpdateWindow(m_hWnd);
        return;
    }
    // Waits for the display's next frame like any change; a frame already due is drawn now.
    if (m_bFramePending)
        return;
    FlushRepaint();
}

void CZnltermView::ScrollLines(CGenTePage* page, int lines) {
    CTeData* data = GetTeData();
    // While minimised, or while the font does not fit, not even the cursor cell is invalidated.
    if (!page || !data || IsMainWindowMinimised() || !m_bFontFits)
        return;
    InvalidateCursorCell();
    if (lines == 0)
        return;
    const int maximum = page->m_nScrollbackLines;
    // Positions run from 0 to the scroll-back length, and m_nViewTop equal to that length is the
    // live bottom. For example, scroll-back 100 at 100 with lines -10 gives position 90 and 10
    // lines scrolled back.
    const int position = std::clamp(page->m_nViewTop + lines, 0, maximum);
    if (position == page->m_nViewTop)
        return;
    page->m_nViewTop = position;
    page->m_nSavedViewTop = position;
    m_nLinesScrolledBack = maximum - position;
    QueueScrolledRepaint(page);
    if (m_hWnd)
        SetScrollPos(m_hWnd, SB_VERT, position, TRUE);
    // The shown scroll-bar position is kept in step with the view.
    m_nScrollBarShown[1] = position;
    // The cursor row saved while the cursor was scrolled off the screen takes precedence over the
    // page's own cursor row.
    const int cursorRow =
        data->m_nScrollbackCursorRow >= 0 ? data->m_nScrollbackCursorRow : page->m_nCursorRow;
    const int shownRow = maximum + cursorRow - position;
    // For example, cursor row 20 and a scroll up by 10 gives shownRow 100+20-90 = 30. That is
    // beyond bottom margin 23, so row 20 is saved. Scrolling back to 100 gives shownRow 20: the
    // cursor moves to 20 and, matching the saved row, the saved row is reset to -1.
    if (shownRow > page->m_nBottomMargin) {
        if (data->m_nScrollbackCursorRow < 0)
            data->m_nScrollbackCursorRow = page->m_nCursorRow;
    } else {
        data->DoCursorMotion(page, shownRow, page->m_nCursorCol, 0);
        PlaceCaret(data, page, shownRow, page->m_nCursorCol);
        if (data->m_nScrollbackCursorRow == page->m_nCursorRow)
            data->m_nScrollbackCursorRow = -1;
    }
}

void CZnltermView::ScrollToCursor(CTeData* data, CGenTePage* page) {
    if (!page)
        return;
    // ScrollLines may return early, so the bottom position is then forced directly.
    ScrollLines(page, page->m_nScrollbackLines - page->m_nViewTop);
    // The engine writes only at the bottom: without a fitting font the page still has to be there.
    page->m_nViewTop = page->m_nScrollbackLines;
    page->m_nSavedViewTop = page->m_nViewTop;
    data->m_nScrollbackCursorRow = -1;
    m_nLinesScrolledBack = 0;
    PlaceCaret(data, page, page->m_nCursorRow, page->m_nCursorCol);
}

void CZnltermView::OnVScroll(UINT code, UINT position, CScrollBar*) {
    CGenTePage* page = GetCurrentPage();
    if (!page || !m_bFontFits)
        return;
    // A page step is the height of the scrolling region; codes not listed keep that value.
    const int pageSize = page->m_nBottomMargin - page->m_nTopMargin + 1;
    const int at = page->m_nViewTop;
    const int maximum = page->m_nScrollbackLines;
    int lines = pageSize;
    switch (code) {
    case SB_LINEUP:
        lines = at == 0 ? 0 : -1;
        break;
    case SB_LINEDOWN:
        lines = at == maximum ? 0 : 1;
        break;
    case SB_PAGEUP:
        lines = at == 0 ? 0 : -pageSize;
        break;
    case SB_PAGEDOWN:
        lines = at == maximum ? 0 : pageSize;
        break;
    case SB_THUMBTRACK:
        // The thumb reports an absolute position, so the step is its distance from the current
        // top; for example, at 90 with the thumb at 60 the step is -30.
        lines = static_cast<int>(position) - at;
        m_bMouseCaptured = FALSE;
        break;
    case SB_THUMBPOSITION:
    case SB_ENDSCROLL:
        lines = 0;
        m_bMouseCaptured = FALSE;
        break;
    default:
        break;
    }
    ScrollLines(page, lines);
}

void CZnltermView::OnSize(UINT type, int cx, int cy) {
    // The window is fitted for every size type except 1. The text area is computed afterwards from
    // whatever geometry that fitting left.
    if (type != 1)
        FitToWindow(cx, cy);
    ComputeTextArea();
    CView::OnSize(type, cx, cy);
    QueueRepaintAll();
    // The document hears of the new size last, after the repaint has been queued.
    if (CZnltermDoc* document = GetDocument())
        document->OnViewSized();
}

LRESULT CZnltermView::OnReadThread(WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // Without a document the result is 0. The thin client is flushed after the document has
    // handled the message.
    if (CZnltermDoc* document = GetDocument())
        result = document->OnReadThreadMessage(wParam, lParam);
    FlushThinClient();
    return result;
}

void CZnltermView::OnConnectionStart() {
    // The emulation's own timer (answer-back and other timed duties) and the blinking.
    StartEmulatorTimer();
    // Cursor timers are restarted only if either flag shows a timer is not running.
    if (!m_bBlinkTimer || !m_bCursorBlinkTimer)
        StartCursorTimers();
    // What the disconnect greyed shows in its colours again.
    QueueRepaintAll();
}

UINT CZnltermView::MillisecondsToNextMinute(unsigned long long epochMilliseconds) {
    // The result runs from 1 to 60000. For example, 125000 ms gives 60000-5000 = 55000, and an
    // exact minute boundary gives 60000, not 0.
    return static_cast<UINT>(60000 - epochMilliseconds % 60000);
}

void CZnltermView::StartEmulatorTimer() {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    // The first tick lands on the next whole minute of the system clock. SetTimer with an ID
    // already in use replaces that timer, so repeated starts do not stack.
    SetTimer(kEmulatorTimer, MillisecondsToNextMinute(static_cast<unsigned long long>(now.count())));
}

void CZnltermView::OnConnectionClosed() {
    KillTimer(kEmulatorTimer);
    KillTimer(kBlinkTimer);
    KillTimer(kCursorBlinkTimer);
    // The flags are cleared so that OnConnectionStart starts both cursor timers again.
    m_bBlinkTimer = FALSE;
    m_bCursorBlinkTimer = FALSE;
    InvalidateCursorCell();
    m_dwNoDitherWhenDisconnected = ReadNoDitherSetting();
    QueueRepaintAll();
}

void CZnltermView::ComputeTextArea() {
    CGenTePage* page = GetCurrentPage();
    const int columns = page ? page->m_nColumns : 0;
    const int rows = page ? page->m_nRows : 0;
    // Right and bottom are exclusive, and the area is empty without a page. For example, 80
    // columns of 8 pixels from origin X 2 give right 642.
    m_rectTextArea =
        RECT{m_nOriginX, m_nOriginY, m_nOriginX + columns * m_nCellWidth, m_nOriginY + rows * m_nCellHeight};
}

BOOL CZnltermView::IsMainWindowMinimised() const {
    CWnd* main = AfxGetMainWnd();
    // Returns false when there is no main window or it has no handle yet.
    return main && main->GetSafeHwnd() && main->IsIconic();
}

BOOL CZnltermView::IsMainWindowMaximised() const {
    CWnd* main = AfxGetMainWnd();
    return main && main->GetSafeHwnd() && main->IsZoomed();
}

BOOL CZnltermView::HasFocus() const {
    CWnd* focus = CWnd::GetFocus();
    // Compares window handles, so a focused child window does not count as this view.
    return focus && focus->GetSafeHwnd() == m_hWnd;
}

BOOL CZnltermView::IsConnected() const {
    // Without a document the view counts as not connected.
    return GetDocument() && GetDocument()->IsConnected();
}
