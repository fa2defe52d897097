// Message maps and command targets. Every window, document, view and the application object routes
// messages and commands through a message map: a static table per class, declared with
// DECLARE_MESSAGE_MAP in the class and written between BEGIN_MESSAGE_MAP and END_MESSAGE_MAP. A lookup
// walks the class's table and then its base classes' tables; the first matching entry handles the
// message. Framework handlers that classes commonly replace (OnInitDialog, OnOK, OnSetActive, OnDraw,
// DoDataExchange ...) are virtual as well, so a derived class may simply override them; the base class's
// table still maps the message to the virtual function.
//
// Usage rules:
//  - Handlers named in a table are members of the class or one of its bases; protected is fine.
//  - ON_COMMAND/ON_BN_CLICKED/ON_CONTROL and ON_UPDATE_COMMAND_UI take part in command routing
//    (OnCmdMsg): a frame offers a command to its active view, the view's document, itself and the
//    application in that order.
//  - ON_REGISTERED_MESSAGE takes a UINT variable holding a number from RegisterWindowMessage; the
//    variable is read at dispatch time, so it may be filled after the table was built.
#pragma once

#include <cstddef>
#include <functional>
#include <iterator>

#include "platform/CObject.h"
#include "platform/ui/WindowTypes.h"

// Marks message handlers in class declarations, as the framework writes them.
#define afx_msg

class CCmdTarget;
class CCmdUI;
class CWnd;
class CScrollBar;

// Command notification codes used by OnCmdMsg (the control notification code of WM_COMMAND, or one of
// these for the framework's own requests).
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

struct MessageMapEntry {
    enum class Kind : BYTE { End, Message, Registered, Command, Notify, UpdateUi };
    // How a matching entry runs: returns true when it handled the message and sets the result.
    using Handler = std::function<bool(CCmdTarget& target, WPARAM wParam, LPARAM lParam, LRESULT& result)>;

    Kind kind = Kind::End;
    UINT message = 0; // Message: the message; Command/Notify: WM_COMMAND/WM_NOTIFY
    UINT code = 0;    // notification code (Command, Notify)
    UINT firstId = 0; // control or command identifier range (Command, Notify, UpdateUi)
    UINT lastId = 0;
    const UINT* registered = nullptr; // Registered: the variable that holds the message number
    Handler handler;
    std::function<void(CCmdTarget&, CCmdUI*)> updateUi; // UpdateUi
};

struct MessageMap {
    const MessageMap* (*base)();
    const MessageMapEntry* entries; // ends with an entry of kind End
};

// Update-UI state of one command: the framework asks each handler to enable, check or name it.
class CCmdUI {
public:
    virtual ~CCmdUI() = default;
    UINT m_nID = 0;
    UINT m_nIndex = 0;
    CWnd* m_pOther = nullptr; // the bar or control that owns the item, when not a menu
    BOOL m_bEnableChanged = FALSE;

    virtual void Enable(BOOL on = TRUE);
    virtual void SetCheck(int check = 1);
    virtual void SetRadio(BOOL on = TRUE);
    virtual void SetText(LPCSTR text);
    // The handler leaves the item to the next target of the route (a child frame without the bar the
    // item is about leaves it to the main frame).
    void ContinueRouting() { m_bContinueRouting = TRUE; }
    BOOL m_bContinueRouting = FALSE;

    // What the handlers asked for (read by the bar or menu that asked).
    BOOL m_bEnabled = TRUE;
    int m_nCheck = -1; // -1: not set
    CString m_strText;
    bool m_bTextChanged = false;
    bool m_bHandled = false;

    // Offers this item to a target; returns whether some handler answered. Commands that nothing
    // answers and that have no command handler either are disabled when disableIfNoHandler is set.
    BOOL DoUpdate(CCmdTarget* target, BOOL disableIfNoHandler);
};

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;
    virtual ~CCmdTarget() = default;

    // Routes a command (code CN_COMMAND or a control notification) or an update-UI request
    // (CN_UPDATE_COMMAND_UI with the CCmdUI as extra) through this target's message map.
    virtual BOOL OnCmdMsg(UINT id, int code, void* extra);

    // Looks a message up in the map chain and runs the first matching entry.
    BOOL DispatchMapMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

    // Whether some entry of the chain handles this command identifier.
    BOOL HasCommandHandler(UINT id);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

// Handler adapters used by the map macros: each turns a member function into an entry handler.
namespace qrt::msgmap {

template <class T> MessageMapEntry::Handler Plain(LRESULT (T::*fn)(WPARAM, LPARAM)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        r = (static_cast<T&>(t).*fn)(w, l);
        return true;
    };
}
template <class T> MessageMapEntry::Handler Void(void (T::*fn)()) {
    return [fn](CCmdTarget& t, WPARAM, LPARAM, LRESULT& r) {
        (static_cast<T&>(t).*fn)();
        r = 0;
        return true;
    };
}
template <class T> MessageMapEntry::Handler Range(void (T::*fn)(UINT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM, LRESULT& r) {
        (static_cast<T&>(t).*fn)(LOWORD(static_cast<DWORD>(w)));
        r = 0;
        return true;
    };
}
// A command handler that says whether it handled the command; FALSE passes it on along the route.
template <class T> MessageMapEntry::Handler RangeEx(BOOL (T::*fn)(UINT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM, LRESULT& r) {
        r = 0;
        return (static_cast<T&>(t).*fn)(LOWORD(static_cast<DWORD>(w))) != FALSE;
    };
}
template <class T> MessageMapEntry::Handler Notify(void (T::*fn)(NMHDR*, LRESULT*)) {
    return [fn](CCmdTarget& t, WPARAM, LPARAM l, LRESULT& r) {
        r = 0;
        (static_cast<T&>(t).*fn)(reinterpret_cast<NMHDR*>(l), &r);
        return true;
    };
}
template <class T> std::function<void(CCmdTarget&, CCmdUI*)> UpdateUi(void (T::*fn)(CCmdUI*)) {
    return [fn](CCmdTarget& t, CCmdUI* ui) { (static_cast<T&>(t).*fn)(ui); };
}

// Standard window messages with their parameters taken apart.
template <class T> MessageMapEntry::Handler Timer(void (T::*fn)(UINT_PTR)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM, LRESULT& r) {
        (static_cast<T&>(t).*fn)(w);
        r = 0;
        return true;
    };
}
template <class T> MessageMapEntry::Handler Size(void (T::*fn)(UINT, int, int)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<UINT>(w), LOWORD(static_cast<DWORD>(l)),
                                 HIWORD(static_cast<DWORD>(l)));
        r = 0;
        return true;
    };
}
template <class T> MessageMapEntry::Handler Mouse(void (T::*fn)(UINT, POINT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<UINT>(w), POINT{GET_X_LPARAM(l), GET_Y_LPARAM(l)});
        r = 0;
        return true;
    };
}
template <class T> MessageMapEntry::Handler Key(void (T::*fn)(UINT, UINT, UINT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<UINT>(w), LOWORD(static_cast<DWORD>(l)),
                                 HIWORD(static_cast<DWORD>(l)));
        r = 0;
        return true;
    };
}
MessageMapEntry::Handler ContextMenuCracker(std::function<void(CCmdTarget&, CWnd*, POINT)> call);
template <class T> MessageMapEntry::Handler ContextMenu(void (T::*fn)(CWnd*, POINT)) {
    return ContextMenuCracker([fn](CCmdTarget& t, CWnd* w, POINT p) { (static_cast<T&>(t).*fn)(w, p); });
}
template <class T> MessageMapEntry::Handler DrawItem(void (T::*fn)(int, LPDRAWITEMSTRUCT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<int>(w), reinterpret_cast<LPDRAWITEMSTRUCT>(l));
        r = TRUE;
        return true;
    };
}
template <class T> MessageMapEntry::Handler MeasureItem(void (T::*fn)(int, LPMEASUREITEMSTRUCT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<int>(w), reinterpret_cast<LPMEASUREITEMSTRUCT>(l));
        r = TRUE;
        return true;
    };
}
MessageMapEntry::Handler ScrollCracker(std::function<void(CCmdTarget&, UINT, UINT, CScrollBar*)> call);
template <class T> MessageMapEntry::Handler Scroll(void (T::*fn)(UINT, UINT, CScrollBar*)) {
    return ScrollCracker(
        [fn](CCmdTarget& t, UINT c, UINT p, CScrollBar* s) { (static_cast<T&>(t).*fn)(c, p, s); });
}
template <class T> MessageMapEntry::Handler Create(int (T::*fn)(CREATESTRUCT*)) {
    return [fn](CCmdTarget& t, WPARAM, LPARAM l, LRESULT& r) {
        r = (static_cast<T&>(t).*fn)(reinterpret_cast<CREATESTRUCT*>(l));
        return true;
    };
}
template <class T> MessageMapEntry::Handler ShowWindow(void (T::*fn)(BOOL, UINT)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM l, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<BOOL>(w), static_cast<UINT>(l));
        r = 0;
        return true;
    };
}
template <class T> MessageMapEntry::Handler BoolResult(BOOL (T::*fn)()) {
    return [fn](CCmdTarget& t, WPARAM, LPARAM, LRESULT& r) {
        r = (static_cast<T&>(t).*fn)();
        return true;
    };
}
MessageMapEntry::Handler FocusCracker(std::function<void(CCmdTarget&, CWnd*)> call);
template <class T> MessageMapEntry::Handler Focus(void (T::*fn)(CWnd*)) {
    return FocusCracker([fn](CCmdTarget& t, CWnd* w) { (static_cast<T&>(t).*fn)(w); });
}
template <class T> MessageMapEntry::Handler EndSession(void (T::*fn)(BOOL)) {
    return [fn](CCmdTarget& t, WPARAM w, LPARAM, LRESULT& r) {
        (static_cast<T&>(t).*fn)(static_cast<BOOL>(w));
        r = 0;
        return true;
    };
}

inline MessageMapEntry MessageEntry(UINT message, MessageMapEntry::Handler handler) {
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Message;
    e.message = message;
    e.handler = std::move(handler);
    return e;
}
inline MessageMapEntry RegisteredEntry(const UINT* variable, MessageMapEntry::Handler handler) {
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Registered;
    e.registered = variable;
    e.handler = std::move(handler);
    return e;
}
inline MessageMapEntry CommandEntry(UINT code, UINT first, UINT last, MessageMapEntry::Handler handler) {
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Command;
    e.message = WM_COMMAND;
    e.code = code;
    e.firstId = first;
    e.lastId = last;
    e.handler = std::move(handler);
    return e;
}
inline MessageMapEntry NotifyEntry(UINT code, UINT first, UINT last, MessageMapEntry::Handler handler) {
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::Notify;
    e.message = WM_NOTIFY;
    e.code = code;
    e.firstId = first;
    e.lastId = last;
    e.handler = std::move(handler);
    return e;
}
inline MessageMapEntry UpdateUiEntry(UINT first, UINT last, std::function<void(CCmdTarget&, CCmdUI*)> fn) {
    MessageMapEntry e;
    e.kind = MessageMapEntry::Kind::UpdateUi;
    e.firstId = first;
    e.lastId = last;
    e.updateUi = std::move(fn);
    return e;
}

} // namespace qrt::msgmap

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const ::MessageMap* GetThisMessageMap();                                                          \
    const ::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const ::MessageMap* theClass::GetMessageMap() const {                                                    \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const ::MessageMap* theClass::GetThisMessageMap() {                                                      \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const ::MessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    ::MessageMapEntry {}                                                                                     \
    }                                                                                                        \
    ;                                                                                                        \
    static const ::MessageMap map{&TheBaseClass::GetThisMessageMap, entries};                                \
    return &map;                                                                                             \
    }

#define ON_MESSAGE(message, fn) ::qrt::msgmap::MessageEntry((message), ::qrt::msgmap::Plain(&ThisClass::fn)),
#define ON_REGISTERED_MESSAGE(variable, fn)                                                                  \
    ::qrt::msgmap::RegisteredEntry(&(variable), ::qrt::msgmap::Plain(&ThisClass::fn)),
#define ON_COMMAND(id, fn)                                                                                   \
    ::qrt::msgmap::CommandEntry(CN_COMMAND, (id), (id), ::qrt::msgmap::Void(&ThisClass::fn)),
#define ON_COMMAND_RANGE(first, last, fn)                                                                    \
    ::qrt::msgmap::CommandEntry(CN_COMMAND, (first), (last), ::qrt::msgmap::Range(&ThisClass::fn)),
#define ON_COMMAND_EX_RANGE(first, last, fn)                                                                 \
    ::qrt::msgmap::CommandEntry(CN_COMMAND, (first), (last), ::qrt::msgmap::RangeEx(&ThisClass::fn)),
#define ON_CONTROL(code, id, fn)                                                                             \
    ::qrt::msgmap::CommandEntry((code), (id), (id), ::qrt::msgmap::Void(&ThisClass::fn)),
#define ON_CONTROL_RANGE(code, first, last, fn)                                                              \
    ::qrt::msgmap::CommandEntry((code), (first), (last), ::qrt::msgmap::Range(&ThisClass::fn)),
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_BN_DOUBLECLICKED(id, fn) ON_CONTROL(BN_DOUBLECLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_EN_KILLFOCUS(id, fn) ON_CONTROL(EN_KILLFOCUS, id, fn)
#define ON_EN_SETFOCUS(id, fn) ON_CONTROL(EN_SETFOCUS, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)
#define ON_CBN_EDITCHANGE(id, fn) ON_CONTROL(CBN_EDITCHANGE, id, fn)
#define ON_CBN_DROPDOWN(id, fn) ON_CONTROL(CBN_DROPDOWN, id, fn)
#define ON_LBN_SELCHANGE(id, fn) ON_CONTROL(LBN_SELCHANGE, id, fn)
#define ON_LBN_DBLCLK(id, fn) ON_CONTROL(LBN_DBLCLK, id, fn)
#define ON_NOTIFY(code, id, fn)                                                                              \
    ::qrt::msgmap::NotifyEntry((code), (id), (id), ::qrt::msgmap::Notify(&ThisClass::fn)),
#define ON_NOTIFY_RANGE(code, first, last, fn)                                                               \
    ::qrt::msgmap::NotifyEntry((code), (first), (last), ::qrt::msgmap::Notify(&ThisClass::fn)),
#define ON_UPDATE_COMMAND_UI(id, fn)                                                                         \
    ::qrt::msgmap::UpdateUiEntry((id), (id), ::qrt::msgmap::UpdateUi(&ThisClass::fn)),
#define ON_UPDATE_COMMAND_UI_RANGE(first, last, fn)                                                          \
    ::qrt::msgmap::UpdateUiEntry((first), (last), ::qrt::msgmap::UpdateUi(&ThisClass::fn)),

#define ON_WM_TIMER() ::qrt::msgmap::MessageEntry(WM_TIMER, ::qrt::msgmap::Timer(&ThisClass::OnTimer)),
#define ON_WM_DESTROY() ::qrt::msgmap::MessageEntry(WM_DESTROY, ::qrt::msgmap::Void(&ThisClass::OnDestroy)),
#define ON_WM_PAINT() ::qrt::msgmap::MessageEntry(WM_PAINT, ::qrt::msgmap::Void(&ThisClass::OnPaint)),
#define ON_WM_CLOSE() ::qrt::msgmap::MessageEntry(WM_CLOSE, ::qrt::msgmap::Void(&ThisClass::OnClose)),
#define ON_WM_SIZE() ::qrt::msgmap::MessageEntry(WM_SIZE, ::qrt::msgmap::Size(&ThisClass::OnSize)),
#define ON_WM_CREATE() ::qrt::msgmap::MessageEntry(WM_CREATE, ::qrt::msgmap::Create(&ThisClass::OnCreate)),
#define ON_WM_SHOWWINDOW()                                                                                   \
    ::qrt::msgmap::MessageEntry(WM_SHOWWINDOW, ::qrt::msgmap::ShowWindow(&ThisClass::OnShowWindow)),
#define ON_WM_CONTEXTMENU()                                                                                  \
    ::qrt::msgmap::MessageEntry(WM_CONTEXTMENU, ::qrt::msgmap::ContextMenu(&ThisClass::OnContextMenu)),
#define ON_WM_DRAWITEM()                                                                                     \
    ::qrt::msgmap::MessageEntry(WM_DRAWITEM, ::qrt::msgmap::DrawItem(&ThisClass::OnDrawItem)),
#define ON_WM_MEASUREITEM()                                                                                  \
    ::qrt::msgmap::MessageEntry(WM_MEASUREITEM, ::qrt::msgmap::MeasureItem(&ThisClass::OnMeasureItem)),
#define ON_WM_HSCROLL() ::qrt::msgmap::MessageEntry(WM_HSCROLL, ::qrt::msgmap::Scroll(&ThisClass::OnHScroll)),
#define ON_WM_VSCROLL() ::qrt::msgmap::MessageEntry(WM_VSCROLL, ::qrt::msgmap::Scroll(&ThisClass::OnVScroll)),
#define ON_WM_ERASEBKGND()                                                                                   \
    ::qrt::msgmap::MessageEntry(WM_ERASEBKGND, ::qrt::msgmap::BoolResult(&ThisClass::OnEraseBkgnd)),
#define ON_WM_SETFOCUS()                                                                                     \
    ::qrt::msgmap::MessageEntry(WM_SETFOCUS, ::qrt::msgmap::Focus(&ThisClass::OnSetFocus)),
#define ON_WM_KILLFOCUS()                                                                                    \
    ::qrt::msgmap::MessageEntry(WM_KILLFOCUS, ::qrt::msgmap::Focus(&ThisClass::OnKillFocus)),
#define ON_WM_LBUTTONDOWN()                                                                                  \
    ::qrt::msgmap::MessageEntry(WM_LBUTTONDOWN, ::qrt::msgmap::Mouse(&ThisClass::OnLButtonDown)),
#define ON_WM_LBUTTONUP()                                                                                    \
    ::qrt::msgmap::MessageEntry(WM_LBUTTONUP, ::qrt::msgmap::Mouse(&ThisClass::OnLButtonUp)),
#define ON_WM_LBUTTONDBLCLK()                                                                                \
    ::qrt::msgmap::MessageEntry(WM_LBUTTONDBLCLK, ::qrt::msgmap::Mouse(&ThisClass::OnLButtonDblClk)),
#define ON_WM_RBUTTONDOWN()                                                                                  \
    ::qrt::msgmap::MessageEntry(WM_RBUTTONDOWN, ::qrt::msgmap::Mouse(&ThisClass::OnRButtonDown)),
#define ON_WM_RBUTTONUP()                                                                                    \
    ::qrt::msgmap::MessageEntry(WM_RBUTTONUP, ::qrt::msgmap::Mouse(&ThisClass::OnRButtonUp)),
#define ON_WM_RBUTTONDBLCLK()                                                                                \
    ::qrt::msgmap::MessageEntry(WM_RBUTTONDBLCLK, ::qrt::msgmap::Mouse(&ThisClass::OnRButtonDblClk)),
#define ON_WM_MBUTTONDOWN()                                                                                  \
    ::qrt::msgmap::MessageEntry(WM_MBUTTONDOWN, ::qrt::msgmap::Mouse(&ThisClass::OnMButtonDown)),
#define ON_WM_MBUTTONUP()                                                                                    \
    ::qrt::msgmap::MessageEntry(WM_MBUTTONUP, ::qrt::msgmap::Mouse(&ThisClass::OnMButtonUp)),
#define ON_WM_MBUTTONDBLCLK()                                                                                \
    ::qrt::msgmap::MessageEntry(WM_MBUTTONDBLCLK, ::qrt::msgmap::Mouse(&ThisClass::OnMButtonDblClk)),
#define ON_WM_MOUSEMOVE()                                                                                    \
    ::qrt::msgmap::MessageEntry(WM_MOUSEMOVE, ::qrt::msgmap::Mouse(&ThisClass::OnMouseMove)),
#define ON_WM_KEYDOWN() ::qrt::msgmap::MessageEntry(WM_KEYDOWN, ::qrt::msgmap::Key(&ThisClass::OnKeyDown)),
#define ON_WM_KEYUP() ::qrt::msgmap::MessageEntry(WM_KEYUP, ::qrt::msgmap::Key(&ThisClass::OnKeyUp)),
#define ON_WM_CHAR() ::qrt::msgmap::MessageEntry(WM_CHAR, ::qrt::msgmap::Key(&ThisClass::OnChar)),
#define ON_WM_ENDSESSION()                                                                                   \
    ::qrt::msgmap::MessageEntry(WM_ENDSESSION, ::qrt::msgmap::EndSession(&ThisClass::OnEndSession)),
