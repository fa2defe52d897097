// The framework window object: attaching objects to handles, message dispatch through the message map,
// and the member forms of the window calls.
#include "platform/ui/CWnd.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <set>

#include "platform/CException.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/TerminationRequest.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

// A handler that fails must not end a program that may hold unsaved work: the failure is written to
// stderr and shown once in a box, and the message counts as handled. Painting, timers and idle updates
// come again at once, so they only write; so does any failure while the box of another is up, and a
// failure whose text a box has shown already, so a failing handler cannot bury the user in boxes.
LRESULT ReportHandlerFailure(UINT message) {
    // This text is kept only when the exception is neither a CUserException nor a std::exception;
    // a thrown int, for example, is reported as "an unknown exception".
    CString cause = "an unknown exception";
    bool userAlreadyTold = false;
    // Rethrowing the exception being handled lets the catch clauses sort it by type, so this
    // function must only be called from inside a catch block, as AfxWndProc does; with no active
    // exception the bare throw calls std::terminate.
    try {
        throw;
    } catch (const CUserException&) {
        userAlreadyTold = true; // its handler has shown the user what went wrong
    } catch (const std::exception& e) {
        cause = e.what();
    } catch (...) {
    }
    // A CUserException writes nothing and shows no box; this early return also comes before the
    // WM_CREATE case below, so for WM_CREATE it yields 0, not -1.
    if (userAlreadyTold)
        return message == WM_COMMAND ? TRUE : 0;
    std::fprintf(stderr, "%s: the handler of message 0x%04X failed: %s\n", AfxGetAppName(), message,
                 cause.c_str());
    // Static across calls: AfxMessageBox runs its own loop, where other handlers may fail and
    // re-enter this function; while the flag is set, those failures are only written to stderr.
    static bool boxShown = false;
    // Holds every cause text shown in a box so far, for the whole run. Because of the order of the
    // conditions below, a text is recorded only when a box is actually shown. A failure during
    // painting or while another box is up can therefore still be shown later by an ordinary
    // message.
    static std::set<CString> told;
    const bool repeating = message == WM_PAINT || message == WM_ERASEBKGND || message == WM_TIMER ||
                           message == WM_IDLEUPDATECMDUI;
    // insert(...).second is true only for a text not yet in the set, so each distinct cause gets
    // at most one box.
    if (!repeating && !boxShown && told.insert(cause).second) {
        boxShown = true;
        AfxMessageBox("The last action stopped on an internal error:\n\n" + cause +
                          "\n\nThe program goes on; your open sessions are kept.",
                      MB_OK | MB_ICONSTOP);
        // Cleared only after the box has returned, so every failure raised inside the box's loop
        // counts as nested.
        boxShown = false;
    }
    // -1 from WM_CREATE makes window creation fail.
    if (message == WM_CREATE)
        return -1; // the window is not made
    return message == WM_COMMAND ? TRUE : 0;
}

} // namespace

namespace qrt::ui {

// The window procedure that Attach installs. It routes a message to the CWnd attached to the
// handle; a handle with no object falls through to the system default procedure.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A close of the main window inside a box's, a menu's or a wait's loop ends the program once they
    // have returned instead of destroying the window under their callers.
    if (message == WM_CLOSE && EndAsStopIfInsideLoop(window))
        return 0;
    WindowRecord* record = FindRecord(window);
    CWnd* object = record ? record->object : nullptr;
    if (!object)
        return ::DefWindowProc(window, message, wParam, lParam);
    // The message is kept on this frame and published through m_currentMessage so that Default()
    // can replay it. The previous pointer is saved because a handler may send another message to
    // the same window; restoring it afterwards lets the outer handler's Default() see its own
    // message again.
    MSG current;
    current.hwnd = window;
    current.message = message;
    current.wParam = wParam;
    current.lParam = lParam;
    const MSG* saved = object->m_currentMessage;
    object->m_currentMessage = &current;
    LRESULT result = 0;
    // Any exception is caught here, so none propagates out of the window procedure.
    // ReportHandlerFailure relies on being called inside this catch.
    try {
        result = object->WindowProc(message, wParam, lParam);
    } catch (...) {
        result = ReportHandlerFailure(message);
    }
    // The object may be gone (PostNcDestroy deletes frames and views).
    if (message != WM_NCDESTROY) {
        WindowRecord* after = FindRecord(window);
        if (after && after->object == object)
            object->m_currentMessage = saved;
    }
    return result;
}

} // namespace qrt::ui

IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// Detaching before DestroyWindow means the destruction messages go to the saved procedure or
// ::DefWindowProc, never to this object. m_hWnd is cleared first. The window is destroyed only
// when this object owns the record; an object whose record belongs to someone else just goes away.
CWnd::~CWnd() {
    if (m_hWnd) {
        HWND h = m_hWnd;
        WindowRecord* r = FindRecord(h);
        if (r && r->object == this) {
            // Messages of the dying window no longer reach this half-destroyed object.
            r->object = nullptr;
            r->proc = m_pfnSuper ? m_pfnSuper : &::DefWindowProc;
            m_hWnd = nullptr;
            ::DestroyWindow(h);
        }
    }
}

// Returns the attached object when there is one. For a known handle without one, MakeWrapper
// supplies an object. A handle with no record gives nullptr.
CWnd* CWnd::FromHandle(HWND window) {
    WindowRecord* r = FindRecord(window);
    if (!r)
        return nullptr;
    return r->object ? r->object : MakeWrapper(*r);
}

// Unlike FromHandle, no wrapper is ever made. This is why reflection in OnCommand and OnNotify
// reaches only controls with an attached object.
CWnd* CWnd::FromHandlePermanent(HWND window) {
    WindowRecord* r = FindRecord(window);
    return r ? r->object : nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  void*) {
    // Create always adds WS_CHILD, passes no extended style and drops its last argument.
    return CreateEx(0, className, windowName, style | WS_CHILD, rect, parent, id, nullptr);
}

// The rectangle becomes an origin and a size: {10, 20, 110, 70} gives x 10, y 20, cx 100, cy 50.
// PreCreateWindow may change any field of cs, or return FALSE to stop before a window exists. The
// control id travels in hMenu.
BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect,
                    CWnd* parent, UINT id, LPVOID param) {
    EnsureApplication();
    CREATESTRUCT cs;
    cs.dwExStyle = exStyle;
    cs.lpszClass = className;
    cs.lpszName = windowName;
    cs.style = static_cast<LONG>(style);
    cs.x = rect.left;
    cs.y = rect.top;
    cs.cx = rect.right - rect.left;
    cs.cy = rect.bottom - rect.top;
    cs.hwndParent = parent ? parent->m_hWnd : nullptr;
    cs.hMenu = id;
    cs.lpCreateParams = param;
    if (!PreCreateWindow(cs))
        return FALSE;
    // Marks this object as the one being created for the length of CreateWindowEx. The mark is
    // cleared afterwards whether or not creation succeeded.
    SetCreatingObject(this);
    // A null class name falls back to "AfxWnd".
    HWND h = ::CreateWindowEx(cs.dwExStyle, cs.lpszClass ? cs.lpszClass : "AfxWnd", cs.lpszName,
                              static_cast<DWORD>(cs.style), cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu,
                              cs.hInstance, cs.lpCreateParams);
    SetCreatingObject(nullptr);
    return h != nullptr;
}

BOOL CWnd::DestroyWindow() {
    // With no handle attached there is nothing to destroy, and FALSE is returned.
    if (!m_hWnd)
        return FALSE;
    return ::DestroyWindow(m_hWnd);
}

void CWnd::PostNcDestroy() {}

// Fails for an unknown handle or one already owned by another object. Attaching the same object
// again changes nothing. Otherwise the window's current procedure is saved in m_pfnSuper, unless
// it already is AfxWndProc, so AfxWndProc never ends up calling itself as its own super.
BOOL CWnd::Attach(HWND window) {
    WindowRecord* r = FindRecord(window);
    if (!r || (r->object && r->object != this))
        return FALSE;
    m_hWnd = window;
    if (r->object == this)
        return TRUE;
    r->object = this;
    if (r->proc != &AfxWndProc) {
        m_pfnSuper = r->proc;
        r->proc = &AfxWndProc;
    }
    return TRUE;
}

// Gives the window back its saved procedure, or ::DefWindowProc, only when this object owns the
// record. It always returns the old handle and leaves the object with neither handle nor super
// procedure.
HWND CWnd::Detach() {
    HWND h = m_hWnd;
    if (WindowRecord* r = FindRecord(h); r && r->object == this) {
        r->object = nullptr;
        r->proc = m_pfnSuper ? m_pfnSuper : &::DefWindowProc;
    }
    m_hWnd = nullptr;
    m_pfnSuper = nullptr;
    return h;
}

BOOL CWnd::SubclassWindow(HWND window) {
    return Attach(window);
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    // Fails at once with a null parent; otherwise it attaches to the child whose id matches.
    return parent && Attach(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
    return Detach();
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendDlgItemMessage(m_hWnd, id, message, wParam, lParam);
}

// Falls back to the saved procedure only when OnWndMsg reports the message unhandled.
LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    return result;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // WM_NCDESTROY always reports handled, whatever the map did. OnNcDestroy clears m_hWnd and may
    // delete the object, so WindowProc must not go on to DefWindowProc for it.
    if (message == WM_NCDESTROY) {
        if (DispatchMapMessage(message, wParam, lParam, result)) {
            // The table's handler ran; the object still has to let go of the window.
        }
        OnNcDestroy();
        return TRUE;
    }
    if (message == WM_COMMAND) {
        // A handled command returns 1. An unhandled one returns FALSE, so WindowProc passes it to
        // the saved procedure.
        if (OnCommand(wParam, lParam)) {
            *result = 1;
            return TRUE;
        }
        return FALSE;
    }
    if (message == WM_NOTIFY) {
        LRESULT r = 0;
        // The handler's own result is passed back only when the notification was handled.
        if (OnNotify(wParam, lParam, &r)) {
            *result = r;
            return TRUE;
        }
        return FALSE;
    }
    return DispatchMapMessage(message, wParam, lParam, result);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Forwards to the procedure that was in place before Attach hooked the window.
    return ::CallWindowProc(m_pfnSuper, m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::Default() {
    // Outside a dispatch there is no message to replay, so Default returns 0.
    if (!m_currentMessage)
        return 0;
    const MSG* m = m_currentMessage;
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Example: wParam 0x0001E101 with lParam 0 gives id 0xE101 (ID_FILE_OPEN) and code 1. Code 1
    // becomes CN_COMMAND, so an accelerator and a menu reach the same command handlers.
    UINT id = LOWORD(static_cast<DWORD>(wParam));
    int code = HIWORD(static_cast<DWORD>(wParam));
    // Without a control window the code says where the command came from: 0 a menu, 1 an accelerator.
    if (!lParam && code == 1)
        code = CN_COMMAND;
    // If the control's OnChildNotify returns TRUE, the parent's command handlers never see the
    // notification.
    if (lParam) {
        // A control notification goes first to the control itself (reflection).
        if (CWnd* control = FromHandlePermanent(reinterpret_cast<HWND>(lParam)))
            if (control->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
                return TRUE;
    }
    return OnCmdMsg(id, code, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    // A null header is treated as unhandled.
    if (!header)
        return FALSE;
    if (CWnd* control = FromHandlePermanent(header->hwndFrom))
        if (control->OnChildNotify(WM_NOTIFY, wParam, lParam, result))
            return TRUE;
    // The notification reaches the parent's own map only when the sending control did not take it.
    return DispatchMapMessage(WM_NOTIFY, wParam, lParam, result);
}

BOOL CWnd::OnChildNotify(UINT, WPARAM, LPARAM, LRESULT*) {
    return FALSE;
}

// Unhooks the window as Detach does but keeps m_pfnSuper. PostNcDestroy comes last because it may
// delete this object; nothing may touch members after it.
void CWnd::OnNcDestroy() {
    HWND h = m_hWnd;
    if (WindowRecord* r = FindRecord(h); r && r->object == this) {
        r->object = nullptr;
        r->proc = m_pfnSuper ? m_pfnSuper : &::DefWindowProc;
    }
    m_hWnd = nullptr;
    m_currentMessage = nullptr;
    PostNcDestroy();
}

BOOL CWnd::ShowWindow(int command) {
    return ::ShowWindow(m_hWnd, command);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL enable) {
    return ::EnableWindow(m_hWnd, enable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
    ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
    // A null rectangle moves nothing.
    if (rect)
        ::MoveWindow(m_hWnd, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     repaint);
}

BOOL CWnd::SetWindowPos(const CWnd* insertAfter, int x, int y, int cx, int cy, UINT flags) {
    // A null insertAfter places the window at the top (HWND_TOP).
    HWND after = insertAfter ? insertAfter->m_hWnd : HWND_TOP;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}

void CWnd::GetWindowRect(RECT* rect) const {
    ::GetWindowRect(m_hWnd, rect);
}

void CWnd::GetClientRect(RECT* rect) const {
    ::GetClientRect(m_hWnd, rect);
}

void CWnd::ScreenToClient(POINT* point) const {
    ::ScreenToClient(m_hWnd, point);
}

void CWnd::ScreenToClient(RECT* rect) const {
    // Both corners are converted separately, so width and height are kept.
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ::ScreenToClient(m_hWnd, &a);
    ::ScreenToClient(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

void CWnd::ClientToScreen(POINT* point) const {
    ::ClientToScreen(m_hWnd, point);
}

void CWnd::ClientToScreen(RECT* rect) const {
    POINT a{rect->left, rect->top};
    POINT b{rect->right, rect->bottom};
    ::ClientToScreen(m_hWnd, &a);
    ::ClientToScreen(m_hWnd, &b);
    *rect = RECT{a.x, a.y, b.x, b.y};
}

BOOL CWnd::GetWindowPlacement(WINDOWPLACEMENT* placement) const {
    return ::GetWindowPlacement(m_hWnd, placement);
}

BOOL CWnd::SetWindowPlacement(const WINDOWPLACEMENT* placement) {
    return ::SetWindowPlacement(m_hWnd, placement);
}

// The area to center in is the owner's rectangle when the owner is visible, measured in the
// owner's own coordinates for a child widget. Otherwise it is the primary screen's available area.
// Example: area 1000×800 at (0, 0) and widget 200×100 gives (400, 350).
void CWnd::CenterWindow(CWnd* alternateOwner) {
    QWidget* w = GetWidget();
    if (!w)
        return;
    QRect area;
    // Without an alternate owner, the parent window is used.
    HWND ownerHandle = alternateOwner ? alternateOwner->m_hWnd : ::GetParent(m_hWnd);
    QWidget* owner = WidgetOf(ownerHandle);
    if (owner && owner->isVisible()) {
        area = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
        if (!w->isWindow())
            area = QRect(QPoint(0, 0), owner->size());
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    QSize size = w->size();
    w->move(area.left() + (area.width() - size.width()) / 2,
            area.top() + (area.height() - size.height()) / 2);
}

void CWnd::BringWindowToTop() {
    if (QWidget* w = GetWidget())
        RaiseWidget(w);
}

BOOL CWnd::IsIconic() const {
    QWidget* w = GetWidget();
    return w && w->isMinimized();
}

BOOL CWnd::IsZoomed() const {
    QWidget* w = GetWidget();
    return w && w->isMaximized();
}

void CWnd::Invalidate(BOOL erase) {
    ::InvalidateRect(m_hWnd, nullptr, erase);
}

void CWnd::InvalidateRect(const RECT* rect, BOOL erase) {
    ::InvalidateRect(m_hWnd, rect, erase);
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

BOOL CWnd::RedrawWindow() {
    // Invalidates with the default erase argument, then draws at once.
    Invalidate();
    return ::UpdateWindow(m_hWnd);
}

void CWnd::SetWindowText(LPCSTR text) {
    ::SetWindowText(m_hWnd, text);
}

int CWnd::GetWindowText(LPSTR buffer, int size) const {
    return ::GetWindowText(m_hWnd, buffer, size);
}

void CWnd::GetWindowText(CString& text) const {
    text = ::GetWindowTextString(m_hWnd);
}

CString CWnd::GetWindowTextString() const {
    return ::GetWindowTextString(m_hWnd);
}

int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLength(m_hWnd);
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

int CWnd::SetDlgCtrlID(int id) {
    // Returns whatever ::SetWindowLongPtr reports for GWL_ID.
    return static_cast<int>(::SetWindowLongPtr(m_hWnd, GWL_ID, id));
}

DWORD CWnd::GetStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_STYLE));
}

DWORD CWnd::GetExStyle() const {
    return static_cast<DWORD>(::GetWindowLongPtr(m_hWnd, GWL_EXSTYLE));
}

// Nothing is written when no bit changes. Example: style 0x10, remove 0x10, add 0x10 leaves 0x10
// and returns FALSE. The third argument is ignored.
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT) {
    DWORD style = GetStyle();
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT) {
    DWORD style = GetExStyle();
    DWORD changed = (style & ~remove) | add;
    if (changed == style)
        return FALSE;
    ::SetWindowLongPtr(m_hWnd, GWL_EXSTYLE, static_cast<LONG_PTR>(changed));
    return TRUE;
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::SetParent(CWnd* parent) {
    return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr));
}

CWnd* CWnd::GetOwner() const {
    WindowRecord* r = FindRecord(m_hWnd);
    if (!r)
        return nullptr;
    // With no recorded owner, the parent serves as owner.
    return FromHandle(r->owner ? r->owner : r->parent);
}

void CWnd::SetOwner(CWnd* owner) {
    if (WindowRecord* r = FindRecord(m_hWnd))
        r->owner = owner ? owner->m_hWnd : nullptr;
}

// Follows parent links until a record without a parent. A window with no parent is its own
// top-level parent.
CWnd* CWnd::GetTopLevelParent() const {
    HWND h = m_hWnd;
    while (WindowRecord* r = FindRecord(h)) {
        if (!r->parent)
            break;
        h = r->parent;
    }
    return FromHandle(h);
}

// Only the child windows are moved, each by dx, dy in client coordinates and without repaint. The
// window's own contents are then invalidated as a whole rather than copied.
void CWnd::ScrollWindow(int dx, int dy) {
    for (HWND child = ::GetWindow(m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        CWnd* window = FromHandle(child);
        RECT rect;
        window->GetWindowRect(&rect);
        ScreenToClient(&rect);
        window->MoveWindow(rect.left + dx, rect.top + dy, rect.right - rect.left, rect.bottom - rect.top,
                           FALSE);
    }
    Invalidate();
}

CWnd* CWnd::GetWindow(UINT command) const {
    return FromHandle(::GetWindow(m_hWnd, command));
}

BOOL CWnd::IsChild(const CWnd* window) const {
    return window && ::IsChild(m_hWnd, window->m_hWnd);
}

CWnd* CWnd::GetDlgItem(int id) const {
    return FromHandle(::GetDlgItem(m_hWnd, id));
}

CWnd* CWnd::ChildWindowFromPoint(POINT point, UINT flags) const {
    return FromHandle(::ChildWindowFromPointEx(m_hWnd, point, flags));
}

void CWnd::SetDlgItemText(int id, LPCSTR text) {
    ::SetDlgItemText(m_hWnd, id, text);
}

int CWnd::GetDlgItemText(int id, CString& text) const {
    text = ::GetWindowTextString(::GetDlgItem(m_hWnd, id));
    // Returns the length of the text just read.
    return static_cast<int>(text.size());
}

CString CWnd::GetDlgItemTextString(int id) const {
    return ::GetWindowTextString(::GetDlgItem(m_hWnd, id));
}

void CWnd::SetDlgItemInt(int id, UINT value, BOOL isSigned) {
    ::SetDlgItemInt(m_hWnd, id, value, isSigned);
}

UINT CWnd::GetDlgItemInt(int id, BOOL* translated, BOOL isSigned) const {
    return ::GetDlgItemInt(m_hWnd, id, translated, isSigned);
}

void CWnd::CheckDlgButton(int id, UINT check) {
    ::CheckDlgButton(m_hWnd, id, check);
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id);
}

void CWnd::CheckRadioButton(int firstId, int lastId, int checkId) {
    ::CheckRadioButton(m_hWnd, firstId, lastId, checkId);
}

// Returns the first checked id in the inclusive range, or 0 when none is checked or when firstId
// exceeds lastId.
int CWnd::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED)
            return id;
    return 0;
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}

CWnd* CWnd::SetActiveWindow() {
    return FromHandle(::SetActiveWindow(m_hWnd));
}

BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}

CWnd* CWnd::GetForegroundWindow() {
    return FromHandle(::GetForegroundWindow());
}

CWnd* CWnd::FindWindow(LPCSTR className, LPCSTR windowName) {
    return FromHandle(::FindWindow(className, windowName));
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC procedure) {
    return ::SetTimer(m_hWnd, id, elapse, procedure);
}

BOOL CWnd::KillTimer(UINT_PTR id) {
    return ::KillTimer(m_hWnd, id);
}

void CWnd::DoDataExchange(CDataExchange*) {}

// A CUserException from DoDataExchange makes the exchange fail with FALSE. Any other exception
// propagates to the caller.
BOOL CWnd::UpdateData(BOOL saveAndValidate) {
    CDataExchange dx(this, saveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const CUserException&) {
        return FALSE;
    }
    return TRUE;
}

QWidget* CWnd::GetWidget() const {
    return WidgetOf(m_hWnd);
}

// Each default handler hands the message being dispatched to the saved procedure through Default.
// An override that does not call its base therefore skips that processing.
int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnContextMenu(CWnd*, POINT) {
    Default();
}
void CWnd::OnDrawItem(int, LPDRAWITEMSTRUCT) {
    Default();
}
void CWnd::OnMeasureItem(int, LPMEASUREITEMSTRUCT) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
// Returns the saved procedure's answer, which tells whether the background was erased.
BOOL CWnd::OnEraseBkgnd() {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnLButtonDown(UINT, POINT) {
    Default();
}
void CWnd::OnLButtonUp(UINT, POINT) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, POINT) {
    Default();
}
void CWnd::OnRButtonDown(UINT, POINT) {
    Default();
}
void CWnd::OnRButtonUp(UINT, POINT) {
    Default();
}
void CWnd::OnMouseMove(UINT, POINT) {
    Default();
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
// Like the other default handlers, this forwards the current message unchanged.
void CWnd::OnEndSession(BOOL) {
    Default();
}
