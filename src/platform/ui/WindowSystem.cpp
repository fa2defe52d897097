// The window handle table, the window-class registry, the plain window calls and the bridge from Qt
// events to window messages.
#include "platform/ui/WindowSystem.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <strings.h>
#include <utility>
#include <vector>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPointingDevice>
#include <QScreen>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#if defined(QRT_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include "platform/MessageBroadcast.h"
#include "platform/Module.h"
#include "platform/Threads.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/TerminationRequest.h"

namespace qrt::ui {

namespace {

// The table lives on the user-interface thread; other threads only ask whether a handle is valid.
std::mutex g_tableGuard; // guards g_records' shape (insertions and removals)
// Windows still open when the program ends (its display went away) go with the table; their objects'
// destructors look the table up, so it lets go of one record at a time and stays whole meanwhile.
struct RecordTable : std::map<HWND, std::unique_ptr<WindowRecord>> {
    ~RecordTable() {
        while (!empty())
            extract(begin());
    }
};
RecordTable g_records;
std::vector<HWND> g_order; // creation order
std::map<CString, WindowClass, bool (*)(const CString&, const CString&)>
    g_classes([](const CString& a, const CString& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
WrapperFactory g_wrapperFactory;

thread_local std::vector<QtEventFrame*> t_qtFrames;
std::map<HWND, QPainter*> g_painters;
std::map<HWND, QRect> g_paintRects;

const char* kHandleProperty = "qrtHwnd";

class EventBridge;
EventBridge* Bridge();

} // namespace

void RegisterBuiltInClass(const char* name, WNDPROC proc, WidgetFactory factory) {
    WindowClass cls;
    cls.name = name;
    cls.wc.lpfnWndProc = proc;
    cls.wc.lpszClassName = nullptr;
    cls.factory = std::move(factory);
    cls.builtIn = true;
    g_classes[name] = std::move(cls);
}

const WindowClass* FindWindowClass(LPCSTR name) {
    if (!name)
        return nullptr;
    CString key = IS_INTRESOURCE(name) ? CString() : CString(name);
    auto it = g_classes.find(key);
    return it == g_classes.end() ? nullptr : &it->second;
}

WindowRecord* FindRecord(HWND window) {
    if (!window)
        return nullptr;
    std::lock_guard lock(g_tableGuard);
    auto it = g_records.find(window);
    return it == g_records.end() ? nullptr : it->second.get();
}

WindowRecord* FindRecordOfWidget(const QWidget* widget, bool ancestors) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(kHandleProperty);
        if (v.isValid())
            if (WindowRecord* r = FindRecord(reinterpret_cast<HWND>(v.value<quintptr>())))
                return r;
        if (!ancestors)
            break;
    }
    return nullptr;
}

QWidget* WidgetOf(HWND window) {
    WindowRecord* r = FindRecord(window);
    return r ? r->widget.data() : nullptr;
}

HWND HandleOf(const QWidget* widget, bool ancestors) {
    WindowRecord* r = FindRecordOfWidget(widget, ancestors);
    return r ? r->handle : nullptr;
}

QWidget* OwnerWidgetOf(QWidget* owner) {
    if (!owner)
        return nullptr;
    const QWindow* handle = owner->window()->windowHandle();
    return handle && !handle->isTopLevel() ? nullptr : owner;
}

std::vector<HWND> AllWindows() {
    std::lock_guard lock(g_tableGuard);
    return g_order;
}

std::vector<HWND> ChildWindows(HWND parent) {
    std::vector<HWND> result;
    if (!parent)
        return result;
    for (HWND h : AllWindows()) {
        WindowRecord* r = FindRecord(h);
        if (r && r->parent == parent)
            result.push_back(h);
    }
    return result;
}

void SetWrapperFactory(WrapperFactory factory) {
    g_wrapperFactory = std::move(factory);
}

} // namespace qrt::ui

namespace qrt::ui {

CWnd* MakeWrapper(WindowRecord& record) {
    if (!record.wrapper) {
        CWnd* made = g_wrapperFactory ? g_wrapperFactory(record) : nullptr;
        record.wrapper.reset(made ? made : new CWnd);
        record.wrapper->m_hWnd = record.handle;
    }
    return record.wrapper.get();
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowRecord* r = FindRecord(window);
    if (!r || !r->proc)
        return 0;
    return r->proc(window, message, wParam, lParam);
}

void NotifyParent(HWND control, WORD code) {
    WindowRecord* r = FindRecord(control);
    if (!r)
        return;
    HWND parent = ::GetParent(control);
    if (parent)
        Send(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(r->id), code),
             reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, NMHDR* header) {
    WindowRecord* r = FindRecord(control);
    if (!r)
        return 0;
    header->hwndFrom = control;
    header->idFrom = static_cast<UINT_PTR>(r->id);
    HWND parent = ::GetParent(control);
    return parent ? Send(parent, WM_NOTIFY, static_cast<WPARAM>(r->id), reinterpret_cast<LPARAM>(header)) : 0;
}

bool DeliverFromQt(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    QtEventFrame frame{window, message};
    t_qtFrames.push_back(&frame);
    LRESULT r = Send(window, message, wParam, lParam);
    t_qtFrames.pop_back();
    if (result)
        *result = r;
    return frame.useQtDefault;
}

void UpdateCommandUi(HWND window) {
    Send(window, WM_IDLEUPDATECMDUI, TRUE, 0);
    for (HWND child : ChildWindows(window))
        UpdateCommandUi(child);
}

void LetQtHandle(HWND window, UINT message) {
    for (auto it = t_qtFrames.rbegin(); it != t_qtFrames.rend(); ++it)
        if ((*it)->window == window && (*it)->message == message) {
            (*it)->useQtDefault = true;
            return;
        }
}

QPainter* CurrentPainter(HWND window) {
    auto it = g_painters.find(window);
    return it == g_painters.end() ? nullptr : it->second;
}

QRect CurrentPaintRect(HWND window) {
    auto it = g_paintRects.find(window);
    return it == g_paintRects.end() ? QRect() : it->second;
}

void SetCurrentPainter(HWND window, QPainter* painter) {
    if (painter)
        g_painters[window] = painter;
    else
        g_painters.erase(window);
}

QSize DialogBaseUnits(const QFont& font) {
    QFontMetrics metrics(font);
    static const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = (metrics.horizontalAdvance(sample) / 26 + 1) / 2;
    return QSize(std::max(width, 1), std::max(metrics.height(), 1));
}

WindowWidget::WindowWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // A window hears the pointer move over it with no button held (WM_MOUSEMOVE), not only while dragging.
    setMouseTracking(true);
}

void WindowWidget::paintEvent(QPaintEvent* event) {
    HWND h = HandleOf(this);
    if (!h) {
        QWidget::paintEvent(event);
        return;
    }
    QPainter painter(this);
    SetCurrentPainter(h, &painter);
    g_paintRects[h] = event->rect();
    if (DeliverFromQt(h, WM_ERASEBKGND, 0, 0))
        painter.fillRect(rect(), palette().window());
    DeliverFromQt(h, WM_PAINT, 0, 0);
    g_paintRects.erase(h);
    SetCurrentPainter(h, nullptr);
}

namespace {

UINT MouseKeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    UINT flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

LPARAM PointParam(QPoint p) {
    return MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(p.x())),
                      static_cast<WORD>(static_cast<SHORT>(p.y())));
}

UINT MouseMessage(QEvent::Type type, Qt::MouseButton button) {
    bool down = type == QEvent::MouseButtonPress;
    bool dbl = type == QEvent::MouseButtonDblClick;
    switch (button) {
    case Qt::LeftButton:
        return dbl ? WM_LBUTTONDBLCLK : down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton:
        return dbl ? WM_RBUTTONDBLCLK : down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton:
        return dbl ? WM_MBUTTONDBLCLK : down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default:
        return 0;
    }
}

// Asks a window for help on itself (WM_HELP), as a click in help mode or F1 does.
void AskForHelp(HWND h, int id, QPoint pointer) {
    HELPINFO info;
    info.iCtrlId = id;
    info.hItemHandle = h;
    info.MousePos = POINT{pointer.x(), pointer.y()};
    Send(h, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// Offers an input message to the windows from the target up to its top-level window and to the
// application (the message loop's PreTranslateMessage step); true when one of them consumed it. A window
// that passes the message on to another one (it changes the message's window) makes that window the
// target: the message, and the characters of a key, go there.
bool PreTranslate(HWND& window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    QPoint pos = QCursor::pos();
    msg.pt = POINT{pos.x(), pos.y()};
    const bool consumed = PreTranslateInput(&msg);
    if (!consumed && msg.hwnd != window && FindRecord(msg.hwnd))
        window = msg.hwnd;
    return consumed;
}

class EventBridge : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget)
            return false;
        // Events of a control's inner widgets (a list's viewport) count as the control's.
        WindowRecord* record = FindRecordOfWidget(widget, true);
        if (!record || record->destroying || !record->widget)
            return false;
        HWND h = record->handle;
        auto toWindow = [&](QPoint p) {
            return widget == record->widget ? p : widget->mapTo(record->widget, p);
        };
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            UINT message = MouseMessage(event->type(), e->button());
            if (!message)
                return false;
            WPARAM flags = MouseKeyState(e->buttons(), e->modifiers());
            LPARAM point = PointParam(toWindow(e->position().toPoint()));
            if (PreTranslate(h, message, flags, point))
                return true;
            return !DeliverFromQt(h, message, flags, point);
        }
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            AskWindowForCursor(h);
            if (record->destroying || !FindRecord(h))
                return true;
            return !DeliverFromQt(h, WM_MOUSEMOVE, MouseKeyState(e->buttons(), e->modifiers()),
                                  PointParam(toWindow(e->position().toPoint())));
        }
        case QEvent::ShortcutOverride:
            return HandleShortcutOverride(h, static_cast<QKeyEvent*>(event));
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return HandleKey(h, static_cast<QKeyEvent*>(event));
        case QEvent::Wheel:
            return HandleWheel(h, static_cast<QWheelEvent*>(event));
        case QEvent::FocusIn:
            DeliverFromQt(h, WM_SETFOCUS, 0, 0);
            return false;
        case QEvent::FocusOut:
            DeliverFromQt(h, WM_KILLFOCUS, 0, 0);
            return false;
        case QEvent::ContextMenu: {
            auto* e = static_cast<QContextMenuEvent*>(event);
            QPoint global = e->reason() == QContextMenuEvent::Keyboard ? QPoint(-1, -1) : e->globalPos();
            return !DeliverFromQt(h, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(h), PointParam(global));
        }
        case QEvent::WhatsThis: {
            // A click in context-help mode: the window asks for help on itself, as F1 does.
            AskForHelp(h, record->id, static_cast<QHelpEvent*>(event)->globalPos());
            return true;
        }
        case QEvent::Show: {
            // Qt sends a hidden child's resize just before showing it, while it still counts as hidden.
            if (widget != record->widget || !record->sizeHeldBack)
                return false;
            record->sizeHeldBack = false;
            const QSize s = widget->size();
            DeliverFromQt(h, WM_SIZE, 0,
                          MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
            return false;
        }
        case QEvent::Resize: {
            if (widget != record->widget)
                return false;
            if (!widget->isVisible() && !widget->isWindow()) {
                record->sizeHeldBack = true;
                return false;
            }
            record->sizeHeldBack = false;
            QSize s = static_cast<QResizeEvent*>(event)->size();
            UINT type = widget->isMaximized() ? 2 : widget->isMinimized() ? 1 : 0;
            DeliverFromQt(h, WM_SIZE, type,
                          MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
            // A top-level window hears that its place changed (no WINDOWPOS record comes with it).
            if (widget->isWindow() && FindRecord(h))
                DeliverFromQt(h, WM_WINDOWPOSCHANGED, 0, 0);
            return false;
        }
        case QEvent::Move: {
            if (widget != record->widget || !widget->isWindow())
                return false;
            DeliverFromQt(h, WM_WINDOWPOSCHANGED, 0, 0);
            return false;
        }
        case QEvent::WindowStateChange: {
            // A window back from minimised hears its size, as the system tells a restored window: one
            // sized while minimised (a start-up minimise, before the window manager framed it) laid
            // nothing out then, and no resize need come now. It is also drawn again whole: a paint that
            // came while it was minimised drew only its background.
            if (widget != record->widget || !widget->isWindow() || widget->isMinimized() ||
                !(static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized))
                return false;
            const QSize s = widget->size();
            DeliverFromQt(h, WM_SIZE, widget->isMaximized() ? 2 : 0,
                          MAKELPARAM(static_cast<WORD>(s.width()), static_cast<WORD>(s.height())));
            widget->update();
            return false;
        }
        case QEvent::Close: {
            if (widget != record->widget)
                return false;
            // A greyed Close in the system menu refuses the user's request, as the title bar would.
            if (record->systemMenu &&
                (GetMenuState(reinterpret_cast<HMENU>(record->systemMenu), SC_CLOSE, MF_BYCOMMAND) &
                 MF_GRAYED)) {
                event->ignore();
                return true;
            }
            // The window manager's close of a window that a box disables (one of another program, as an
            // editor working in place shows it) is dropped, as the toolkit drops it under a box of ours.
            if (!::IsWindowEnabled(h)) {
                event->ignore();
                return true;
            }
            // The person's close of the main window in the middle of a wait goes once the wait is over.
            if (event->spontaneous() && AfxGetMainWnd() && AfxGetMainWnd()->m_hWnd == h &&
                qrt::InnerLoop::Running() > 0) {
                qrt::ui::CloseAsThePersonAsks(h);
                event->ignore();
                return true;
            }
            // The window decides through WM_CLOSE; its default handling destroys it.
            if (DeliverFromQt(h, WM_CLOSE, 0, 0))
                return false;
            event->ignore();
            return true;
        }
        default:
            return false;
        }
    }

private:
    // The key message a key event makes: Alt without Ctrl gives the system key messages, whose
    // default (the menu bar's mnemonic) belongs to the frame.
    struct KeyMessage {
        UINT vk = 0;
        UINT message = 0;
        LPARAM lParam = 0;
        bool system = false;
    };
    static KeyMessage MessageOf(const QKeyEvent* e, bool down) {
        KeyMessage k;
        k.vk = VirtualKeyFromQt(e->key(), e->modifiers());
        k.system = (e->modifiers() & Qt::AltModifier) && !(e->modifiers() & Qt::ControlModifier);
        k.lParam = 1 | (static_cast<LPARAM>(KeyDataFromQt(k.vk, e->modifiers(), e->nativeScanCode())) << 16);
        if (e->isAutoRepeat())
            k.lParam |= static_cast<LPARAM>(0x40000000u);
        if (!down)
            k.lParam |= static_cast<LPARAM>(0xC0000000u);
        k.message = k.system ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
        return k;
    }

    // Offers a key-down to the windows; true when one of them consumed it (no default handling). h becomes
    // the window that took it.
    static bool DeliverKeyDown(HWND& h, const KeyMessage& k) {
        if (PreTranslate(h, k.message, k.vk, k.lParam))
            return true;
        return !DeliverFromQt(h, k.message, k.vk, k.lParam);
    }

    // Qt tries its shortcuts (the menu bar's Alt mnemonics) before the key press reaches the window, so
    // an Alt key goes to the window here first, its character too: the mnemonic is the character's
    // default, as the system's menus take it. A window that takes the key or its character (a terminal
    // that gives Alt combinations to the host) keeps it from the menu bar.
    bool HandleShortcutOverride(HWND h, QKeyEvent* e) {
        m_early = {};
        InputModifiersScope modifiers(e);
        KeyMessage k = MessageOf(e, true);
        if (!k.system || !k.vk || k.vk == VK_MENU || k.vk == VK_SHIFT || k.vk == VK_CONTROL)
            return false;
        m_early.window = h;
        m_early.vk = k.vk;
        m_early.timestamp = e->timestamp();
        m_early.target = h;
        m_early.consumed = DeliverKeyDown(m_early.target, k);
        if (!m_early.consumed && !e->text().isEmpty()) {
            m_early.charactersSent = true;
            for (QChar c : e->text())
                if (!DeliverFromQt(m_early.target, WM_SYSCHAR, c.unicode(), k.lParam))
                    m_early.consumed = true;
        }
        if (!m_early.consumed)
            return false;
        e->accept();
        return true;
    }

    bool HandleKey(HWND h, QKeyEvent* e) {
        InputModifiersScope modifiers(e);
        bool down = e->type() == QEvent::KeyPress;
        KeyMessage k = MessageOf(e, down);
        const Early early = std::exchange(m_early, Early{});
        if (down && early.window == h && early.vk == k.vk && early.timestamp == e->timestamp()) {
            // The key-down went to the window with the shortcut check, and its character with it when
            // it has one; Alt and a letter that no mnemonic took is no text.
            if (early.consumed || early.charactersSent)
                return true;
            h = early.target;
        } else if (k.vk) {
            if (down && k.vk == VK_F1 && !k.system) {
                // F1 goes to the window as a key; then, unless a window takes the help request itself
                // (a terminal keeps F1 for its host), it asks the focused window for help. Children
                // pass it up to their dialog.
                if (PreTranslate(h, k.message, k.vk, k.lParam))
                    return true;
                DeliverFromQt(h, k.message, k.vk, k.lParam);
                if (!PreTranslate(h, kKeyF1Message, 0, 0)) {
                    WindowRecord* r = FindRecord(h);
                    AskForHelp(h, r ? r->id : 0, QCursor::pos());
                }
                return true;
            }
            if (down) {
                if (DeliverKeyDown(h, k))
                    return true;
            } else {
                if (PreTranslate(h, k.message, k.vk, k.lParam))
                    return true;
                if (!DeliverFromQt(h, k.message, k.vk, k.lParam))
                    return true;
            }
        }
        // Shift+Tab types a tab as Tab does.
        const QString text =
            e->key() == Qt::Key_Backtab && e->text().isEmpty() ? QStringLiteral("\t") : e->text();
        if (down && !text.isEmpty()) {
            const UINT charMessage = k.system ? WM_SYSCHAR : WM_CHAR;
            bool qtDefault = true;
            for (QChar c : text) {
                if (!DeliverFromQt(h, charMessage, c.unicode(), k.lParam))
                    qtDefault = false;
            }
            // Alt and a letter that no mnemonic took is no text: a field would type the letter.
            return !qtDefault || k.system;
        }
        return false;
    }

    bool HandleWheel(HWND h, QWheelEvent* e) {
        const int delta = e->angleDelta().y();
        if (delta == 0)
            return false;
        const QPoint global = e->globalPosition().toPoint();
        const WPARAM wParam = MAKEWPARAM(static_cast<WORD>(MouseKeyState(e->buttons(), e->modifiers())),
                                         static_cast<WORD>(static_cast<short>(delta)));
        if (PreTranslate(h, WM_MOUSEWHEEL, wParam, PointParam(global)))
            return true;
        // Unanswered, Qt carries on: a control scrolls itself, other windows pass the wheel to their parent.
        return !DeliverFromQt(h, WM_MOUSEWHEEL, wParam, PointParam(global));
    }

    static constexpr UINT kKeyF1Message = 0x4D; // the help request an F1 key-down makes

    struct Early {
        HWND window = nullptr;
        HWND target = nullptr; // the window that took the key-down
        UINT vk = 0;
        quint64 timestamp = 0;
        bool consumed = false;
        bool charactersSent = false;
    };
    Early m_early;
};

EventBridge* Bridge() {
    static EventBridge* bridge = new EventBridge;
    return bridge;
}

} // namespace

void RaiseWidget(QWidget* widget) {
    if (!widget->isWindow() || QGuiApplication::platformName() != QLatin1String("offscreen"))
        widget->raise();
}

namespace {

bool HasFixedFrame(QWidget* w) {
    if (!w->isWindow() || (w->windowFlags() & Qt::FramelessWindowHint))
        return false;
    HWND h = HandleOf(w);
    return h && !(::GetWindowLongPtr(h, GWL_STYLE) & WS_THICKFRAME);
}

// The limits go to the window system only (the widget's own stay free for its layout and its code):
// set to the window's size whenever it is shown or sized.
void FixFrame(QWidget* w) {
    if (QWindow* handle = w->windowHandle()) {
        handle->setMinimumSize(w->size());
        handle->setMaximumSize(w->size());
    }
}

class FixedFrameFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize) {
            auto* w = static_cast<QWidget*>(watched);
            if (HasFixedFrame(w))
                FixFrame(w);
        }
        return false;
    }
};

} // namespace

void KeepFrameSize(QWidget* window) {
    window->installEventFilter(new FixedFrameFilter(window));
}

void SetWindowGeometry(QWidget* widget, const QRect& geometry) {
    // The window system is told the widget's own limits before the new size, then the new size as limit.
    QWindow* handle = widget->isWindow() && HasFixedFrame(widget) ? widget->windowHandle() : nullptr;
    if (handle) {
        handle->setMinimumSize(widget->minimumSize());
        handle->setMaximumSize(widget->maximumSize());
    }
    widget->setGeometry(geometry);
    if (handle)
        FixFrame(widget);
}

void ResizeWindowWidget(QWidget* widget, const QSize& size) {
    SetWindowGeometry(widget, QRect(widget->pos(), size));
}

void InstallEventBridge(QWidget* widget) {
    widget->installEventFilter(Bridge());
}

} // namespace qrt::ui

using namespace qrt::ui;

namespace {

// The window a CWnd object is being created for: WM_CREATE must already reach that object.
thread_local CWnd* t_creatingObject = nullptr;

bool IsTopLevel(const WindowRecord* r) {
    return r->parent == nullptr;
}

} // namespace

namespace qrt::ui {
void SetCreatingObject(CWnd* object) {
    t_creatingObject = object;
}
} // namespace qrt::ui

namespace {

// Takes a window out of the table, the painters and the thread core, and detaches its object; nothing
// when it is gone already.
void ForgetWindow(HWND h) {
    std::unique_ptr<WindowRecord> gone;
    {
        std::lock_guard lock(g_tableGuard);
        auto it = g_records.find(h);
        if (it == g_records.end())
            return;
        gone = std::move(it->second);
        g_records.erase(it);
        g_order.erase(std::remove(g_order.begin(), g_order.end(), h), g_order.end());
    }
    g_painters.erase(h);
    if (gone->systemMenu)
        DestroyMenu(reinterpret_cast<HMENU>(gone->systemMenu));
    qrt::UnregisterMessageTarget(h);
    if (gone->object && gone->object->m_hWnd == h)
        gone->object->m_hWnd = nullptr;
}

HWND RegisterWidget(QWidget* widget, const CString& className, WNDPROC proc, HWND parent, HWND owner, int id,
                    DWORD style, DWORD exStyle) {
    auto record = std::make_unique<WindowRecord>();
    // The thread core hands out the handle and routes queued messages and timers to the window.
    HWND h = qrt::NewWindowHandle();
    qrt::RegisterMessageTarget(
        h, GetCurrentThreadId(),
        [](HWND w, UINT m, WPARAM wp, LPARAM lp) {
            // Another program of the user asks to bring this window up (it holds a stand-in of it).
            if (m == qrt::RemoteShowWindowMessage() && m != 0) {
                ::ShowWindow(w, static_cast<int>(wp));
                return static_cast<LRESULT>(::SetForegroundWindow(w));
            }
            return qrt::ui::Send(w, m, wp, lp);
        },
        parent == nullptr);
    record->handle = h;
    record->widget = widget;
    record->className = className;
    record->proc = proc;
    record->id = id;
    record->style = style;
    record->exStyle = exStyle;
    record->parent = parent;
    record->owner = owner;
    widget->setProperty(kHandleProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(h)));
    {
        std::lock_guard lock(g_tableGuard);
        g_records[h] = std::move(record);
        g_order.push_back(h);
    }
    // A widget that goes away without DestroyWindow (its Qt parent was deleted) takes its handle along.
    QObject::connect(widget, &QObject::destroyed, [h]() { ForgetWindow(h); });
    InstallEventBridge(widget);
    return h;
}

} // namespace

namespace qrt::ui {
HWND AdoptWidget(QWidget* widget, const char* className, WNDPROC proc, HWND parent, int id) {
    EnsureApplication();
    DWORD style = parent ? WS_CHILD | WS_VISIBLE : WS_POPUP;
    return RegisterWidget(widget, className, proc ? proc : &::DefWindowProc, parent, nullptr, id, style, 0);
}
} // namespace qrt::ui

WORD RegisterClass(const WNDCLASS* windowClass) {
    EnsureApplication();
    if (!windowClass || !windowClass->lpszClassName || IS_INTRESOURCE(windowClass->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (FindWindowClass(windowClass->lpszClassName)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass cls;
    cls.name = windowClass->lpszClassName;
    cls.wc = *windowClass;
    cls.wc.lpszClassName = nullptr;
    // A copy of a built-in class (GetClassInfo, then RegisterClass) keeps its widget, decided now so that
    // built-in classes registered later cannot change it. Only a procedure that one built-in class alone
    // has tells which class was copied; the default procedure, shared by plain windows, bars and
    // splitters, gives a plain window.
    const WindowClass* copied = nullptr;
    int sharing = 0;
    for (auto& [name, candidate] : g_classes)
        if (candidate.builtIn && candidate.wc.lpfnWndProc == cls.wc.lpfnWndProc) {
            copied = &candidate;
            ++sharing;
        }
    if (cls.wc.lpfnWndProc && sharing == 1)
        cls.factory = copied->factory;
    g_classes[cls.name] = std::move(cls);
    return static_cast<WORD>(0xC000 + g_classes.size());
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
    const WindowClass* cls = FindWindowClass(className);
    if (!cls || cls->builtIn)
        return FALSE;
    g_classes.erase(cls->name);
    return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASS* windowClass) {
    EnsureApplication();
    const WindowClass* cls = FindWindowClass(className);
    if (!cls || !windowClass) {
        SetLastError(1411); // ERROR_CLASS_DOES_NOT_EXIST
        return FALSE;
    }
    *windowClass = cls->wc;
    windowClass->lpszClassName = className;
    return TRUE;
}

int GetClassName(HWND window, LPSTR buffer, int size) {
    WindowRecord* r = FindRecord(window);
    if (!r || !buffer || size <= 0)
        return 0;
    return static_cast<int>(
        CopyTextOut(r->className, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, UINT_PTR menuOrId, HINSTANCE instance, LPVOID param) {
    EnsureApplication();
    const WindowClass* cls = FindWindowClass(className);
    if (!cls) {
        SetLastError(1407); // ERROR_CANNOT_FIND_WND_CLASS
        t_creatingObject = nullptr;
        return nullptr;
    }
    QWidget* parentWidget = WidgetOf(parent);
    if (parent && !parentWidget) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        t_creatingObject = nullptr;
        return nullptr;
    }
    bool child = style & WS_CHILD;
    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menuOrId;
    cs.hwndParent = parent;
    cs.x = x;
    cs.y = y;
    cs.cx = width;
    cs.cy = height;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = cls->name.c_str();
    cs.dwExStyle = exStyle;

    QWidget* qtParent = child ? parentWidget : OwnerWidgetOf(parentWidget);
    QWidget* widget = cls->factory ? cls->factory(cs, qtParent) : nullptr;
    if (!widget)
        widget = child ? new WindowWidget(qtParent) : new WindowWidget(qtParent, Qt::Window);

    HWND h = RegisterWidget(widget, cls->name, cls->wc.lpfnWndProc ? cls->wc.lpfnWndProc : &::DefWindowProc,
                            child ? parent : nullptr, child ? nullptr : parent,
                            child ? static_cast<int>(menuOrId) : 0, style, exStyle);
    if (!child)
        KeepFrameSize(widget);
    if (CWnd* object = t_creatingObject) {
        t_creatingObject = nullptr;
        object->Attach(h);
        WindowRecord* r = FindRecord(h);
        r->proc = &AfxWndProc;
    }

    if (windowName && !IS_INTRESOURCE(windowName))
        Send(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(windowName));
    if (width > 0 || height > 0 || x != 0 || y != 0)
        ::MoveWindow(h, x, y, std::max(width, 0), std::max(height, 0), FALSE);
    if (style & WS_DISABLED)
        widget->setEnabled(false);
    ApplyClassCursor(h);

    if (Send(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        ::DestroyWindow(h);
        SetLastError(1400);
        return nullptr;
    }
    if (::IsWindow(h) && (style & WS_VISIBLE)) {
        if (style & WS_MAXIMIZE)
            widget->showMaximized();
        else if (style & WS_MINIMIZE)
            widget->showMinimized();
        else
            widget->show();
    } else if (::IsWindow(h) && child) {
        // Qt shows a child with its parent unless told otherwise; a window without WS_VISIBLE stays
        // hidden until ShowWindow.
        widget->hide();
    }
    return ::IsWindow(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND window) {
    WindowRecord* r = FindRecord(window);
    if (!r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (r->destroying)
        return TRUE;
    r->destroying = true;
    QPointer<QWidget> widget = r->widget;
    if (widget)
        widget->hide();
    Send(window, WM_DESTROY, 0, 0);
    // Owned top-level windows go first, then children (each gets its WM_DESTROY after its parent's).
    for (HWND h : AllWindows()) {
        WindowRecord* other = FindRecord(h);
        if (other && other->owner == window && h != window)
            ::DestroyWindow(h);
    }
    for (HWND child : ChildWindows(window))
        ::DestroyWindow(child);
    Send(window, WM_NCDESTROY, 0, 0);
    ForgetWindow(window);
    if (widget) {
        widget->setProperty(kHandleProperty, QVariant());
        // The widget may be inside one of its own event handlers: delete it once control returns.
        widget->deleteLater();
    }
    return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(window, message, wParam, lParam) : ::DefWindowProc(window, message, wParam, lParam);
}

namespace {

// The top-level window whose system menu holds items of the program's own (beyond Close); null otherwise.
HWND WindowWithOwnSystemItems(HWND window) {
    HWND top = window;
    WindowRecord* r = FindRecord(top);
    while (r && !IsTopLevel(r)) {
        top = r->parent;
        r = FindRecord(top);
    }
    if (!r || !r->systemMenu)
        return nullptr;
    const HMENU menu = reinterpret_cast<HMENU>(r->systemMenu);
    for (int i = 0, count = GetMenuItemCount(menu); i < count; ++i) {
        const UINT id = GetMenuItemID(menu, i);
        if (id != 0 && id != SC_CLOSE && id != static_cast<UINT>(-1))
            return top;
    }
    return nullptr;
}

// The window manager's title bar shows its own window menu, never the program's items: the system menu
// opens on Alt+Space (where the window manager leaves that key to the window) or a right click on the
// window itself, and its chosen item comes back as WM_SYSCOMMAND.
void TrackSystemMenu(HWND top, POINT at) {
    WindowRecord* r = FindRecord(top);
    if (!r || !r->systemMenu)
        return;
    if (at.x == -1 && at.y == -1) {
        RECT frame{};
        ::GetWindowRect(top, &frame);
        at = {frame.left, frame.top};
    }
    const UINT chosen = static_cast<UINT>(
        TrackPopupMenu(reinterpret_cast<HMENU>(r->systemMenu), TPM_RETURNCMD, at.x, at.y, 0, top, nullptr));
    if (chosen != 0 && ::IsWindow(top))
        Send(top, WM_SYSCOMMAND, chosen, 0);
}

} // namespace

LRESULT DefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEWHEEL &&
        ScrollByWheel(window, static_cast<short>(HIWORD(static_cast<DWORD>(wParam)))))
        return 0;
    if (message == WM_SYSCHAR && wParam == ' ') {
        if (HWND top = WindowWithOwnSystemItems(window)) {
            TrackSystemMenu(top, POINT{-1, -1});
            return 0;
        }
    }
    if (message == WM_CONTEXTMENU && reinterpret_cast<HWND>(wParam) == window) {
        if (HWND top = WindowWithOwnSystemItems(window); top == window) {
            if (!t_qtFrames.empty() && t_qtFrames.back()->window == window)
                t_qtFrames.back()->useQtDefault = false;
            const DWORD point = static_cast<DWORD>(lParam);
            TrackSystemMenu(top, POINT{static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))});
            return 0;
        }
    }
    // A message made from a Qt event: let Qt carry on with the event.
    if (!t_qtFrames.empty()) {
        QtEventFrame* frame = t_qtFrames.back();
        if (frame->window == window && frame->message == message) {
            frame->useQtDefault = true;
            if (message != WM_CONTEXTMENU)
                return 0;
        }
    }
    WindowRecord* r = FindRecord(window);
    if (!r)
        return 0;
    QWidget* widget = r->widget;
    switch (message) {
    case WM_SETTEXT:
        if (widget)
            widget->setWindowTitle(ToQt(reinterpret_cast<LPCSTR>(lParam)));
        return TRUE;
    case WM_GETTEXTLENGTH:
        return widget ? static_cast<LRESULT>(FromQt(widget->windowTitle()).size()) : 0;
    case WM_GETTEXT:
        return widget ? CopyTextOut(FromQt(widget->windowTitle()), wParam, lParam) : 0;
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE)
            return Send(window, WM_CLOSE, 0, 0);
        return 0;
    case WM_CONTEXTMENU:
    case WM_HELP:
        // Children pass context-menu and help requests to their parent until someone answers. A
        // context menu from Qt that reaches a top-level window unanswered leaves Qt's own handling on.
        if (!IsTopLevel(r)) {
            if (!t_qtFrames.empty() && t_qtFrames.back()->window == window)
                t_qtFrames.back()->useQtDefault = false;
            if (HWND parent = ::GetParent(window))
                return Send(parent, message, wParam, lParam);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return 0;
    }
}

HWND FindWindow(LPCSTR className, LPCSTR windowName) {
    for (HWND h : AllWindows()) {
        WindowRecord* r = FindRecord(h);
        if (!r || !IsTopLevel(r) || r->destroying)
            continue;
        if (className && !IS_INTRESOURCE(className) && strcasecmp(className, r->className.c_str()) != 0)
            continue;
        if (windowName && GetWindowTextString(h) != windowName)
            continue;
        return h;
    }
    return nullptr;
}

namespace {

// A window shown inside another program's window (in place) has no frame of the window manager's.
bool InForeignWindow(QWidget* w) {
    const QWindow* handle = w->windowHandle();
    return handle && handle->parent();
}

// A top-level window without a caption has no title bar: the window manager is asked to leave it
// undecorated. The window stays mapped where it is (a change of the widget's flags would hide it).
void ShowTitleBar(QWidget* w, bool shown) {
    if (InForeignWindow(w))
        return;
    Qt::WindowFlags flags = w->windowFlags();
    if (static_cast<bool>(flags & Qt::FramelessWindowHint) != shown)
        return;
    flags.setFlag(Qt::FramelessWindowHint, !shown);
    w->overrideWindowFlags(flags);
    if (QWindow* handle = w->windowHandle())
        handle->setFlags(flags);
}

// A maximised main window with neither caption nor menu bar is the platform's way to fill the screen:
// the window manager is asked for full screen, which also covers its panels.
bool FillsScreenWhenMaximised(HWND window) {
    WindowRecord* r = FindRecord(window);
    return r && IsTopLevel(r) && !(r->style & (WS_CAPTION | WS_CHILD)) && (r->style & WS_THICKFRAME) &&
           !r->menu;
}

// Full screen is asked for, and given up, once the window is on screen. A state asked for while the
// window is off the screen goes in a property that the window manager reads at its own pace around the
// withdrawal of the window (the program hides it first): the window could come back in the old state.
class StateWhenExposed : public QObject {
public:
    StateWhenExposed(QWidget* widget, Qt::WindowStates state)
        : QObject(widget), m_widget(widget), m_state(state) {
        widget->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* handle = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || !handle || !handle->isExposed())
            return false;
        handle->removeEventFilter(this);
        m_widget->setWindowState(m_state);
        deleteLater();
        return false;
    }
    void Cancel() {
        if (QWindow* handle = m_widget->windowHandle())
            handle->removeEventFilter(this);
        deleteLater();
    }

private:
    QWidget* m_widget;
    Qt::WindowStates m_state;
};

// The window manager activates a window that it maps back from minimised, taking the map for the
// person's request. A window restored without activating takes no focus until it is back on the screen
// (three seconds at most, should the manager leave it minimised), and then takes it as before.
class NoFocusUntilExposed : public QObject {
public:
    explicit NoFocusUntilExposed(QWindow* handle) : QObject(handle), m_handle(handle) {
        handle->setFlags(handle->flags() | Qt::WindowDoesNotAcceptFocus);
        handle->installEventFilter(this);
        QTimer::singleShot(3000, this, [this] { End(); });
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed())
            End();
        return false;
    }

private:
    void End() {
        if (m_ended)
            return;
        m_ended = true;
        m_handle->removeEventFilter(this);
        m_handle->setFlags(m_handle->flags() & ~Qt::WindowDoesNotAcceptFocus);
        deleteLater();
    }
    QWindow* m_handle;
    bool m_ended = false;
};

// A state still waiting for the window gives way to a newer one: a maximise that follows the end of
// full screen before the window is back on screen must not be undone when it comes back.
void CancelPendingState(QWidget* w) {
    for (QObject* child : w->children())
        if (auto* pending = dynamic_cast<StateWhenExposed*>(child))
            pending->Cancel();
}

void ShowInState(QWidget* w, Qt::WindowStates state) {
    CancelPendingState(w);
    const bool onScreen = w->isVisible() && w->windowHandle() && w->windowHandle()->isExposed();
    if (onScreen || QGuiApplication::platformName() == QLatin1String("offscreen")) {
        w->setWindowState(state);
        w->show();
        return;
    }
    w->show();
    if (w->windowHandle())
        new StateWhenExposed(w, state);
    else
        w->setWindowState(state);
}

// The boxes up over a window: the modal windows it owns, directly or through one another, the topmost
// first; none when the box on top is not the window's.
std::vector<QWidget*> BoxesOver(QWidget* w) {
    std::vector<QWidget*> boxes;
    for (QWidget* owner = QApplication::activeModalWidget(); owner; owner = owner->parentWidget()) {
        if (owner == w)
            return boxes;
        if (owner->isWindow())
            boxes.push_back(owner);
    }
    return {};
}

// Marks a box taken off the screen with the window it belongs to.
constexpr const char* kHiddenWithOwner = "qrtHiddenWithOwner";

// A box goes off the screen with its window, and comes back with it, at the window system's level only:
// the toolkit's hiding would end the box's loop, and its question still stands. Nothing is done where
// there is no X server (headless, the box is on no screen anyway).
void WithdrawBox(QWidget* box) {
#if defined(QRT_HAVE_XCB)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !box->windowHandle())
        return;
    const auto id = static_cast<xcb_window_t>(box->winId());
    xcb_unmap_window(connection, id);
    // A minimised box is unmapped already: the window manager lets it go only when told so.
    if (xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr)) {
        union {
            xcb_unmap_notify_event_t event;
            char bytes[32]; // what the server reads of every event sent
        } notice{};
        notice.event.response_type = XCB_UNMAP_NOTIFY;
        notice.event.event = tree->root;
        notice.event.window = id;
        xcb_send_event(connection, false, tree->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       notice.bytes);
        std::free(tree);
    }
    xcb_flush(connection);
    box->setProperty(kHiddenWithOwner, true);
#else
    (void)box;
#endif
}

void ReturnBox(QWidget* box) {
    if (!box->property(kHiddenWithOwner).toBool())
        return;
    box->setProperty(kHiddenWithOwner, QVariant());
#if defined(QRT_HAVE_XCB)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        xcb_map_window(connection, static_cast<xcb_window_t>(box->winId()));
        xcb_flush(connection);
    }
#endif
}

// Whether the window manager has the top-level window minimised (its WM_STATE iconic), whatever the
// toolkit thinks: the toolkit takes a window asked to show normally for shown before the manager has
// done it, and keeps thinking so when the manager does not.
bool IconicOnDisplay(QWidget* w) {
#if defined(QRT_HAVE_XCB)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !w->isWindow() || !w->windowHandle())
        return w->isMinimized();
    static const xcb_atom_t wmState = [connection] {
        constexpr char kName[] = "WM_STATE";
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }();
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, static_cast<xcb_window_t>(w->winId()), wmState, wmState, 0, 1),
        nullptr);
    constexpr uint32_t kIconicState = 3;
    const bool iconic = reply && xcb_get_property_value_length(reply) >= 4 &&
                        *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == kIconicState;
    std::free(reply);
    return iconic;
#else
    return w->isMinimized();
#endif
}

// Asks the window manager to bring a minimised top-level window back: mapping it again is the way the
// window system gives for that.
void MapOnDisplay(QWidget* w) {
#if defined(QRT_HAVE_XCB)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        xcb_map_window(connection, static_cast<xcb_window_t>(w->winId()));
        xcb_flush(connection);
    }
#else
    (void)w;
#endif
}

} // namespace

namespace qrt::ui {

void WaitForOwnerOnScreen(QWidget* box) {
    QWidget* owner = box && box->isWindow() && box->parentWidget() ? box->parentWidget()->window() : nullptr;
    if (!owner || !owner->isVisible() || !owner->windowHandle() ||
        QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    const auto pending = [owner] {
        for (QObject* child : owner->children())
            if (dynamic_cast<StateWhenExposed*>(child))
                return true;
        return false;
    };
    if (!pending())
        return;
    // Minimised, the window is out of the way only once the window manager has it so.
    const auto waiting = [owner, &pending] {
        return pending() || ((owner->windowState() & Qt::WindowMinimized) && !IconicOnDisplay(owner));
    };
    QPointer<QWidget> guard(owner);
    QTimer wake; // the wait below ends at least this often to look at the clock
    wake.start(20);
    QElapsedTimer waited;
    waited.start();
    while (guard && guard->isVisible() && guard->windowHandle() && waiting() && waited.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace qrt::ui

BOOL ShowWindow(HWND window, int command) {
    QWidget* w = WidgetOf(window);
    if (!w) {
        if (qrt::IsRemoteWindow(window))
            ::PostMessage(window, qrt::RemoteShowWindowMessage(), static_cast<WPARAM>(command), 0);
        return FALSE;
    }
    BOOL wasVisible = !w->isHidden();
    bool show = command != SW_HIDE;
    if (show != static_cast<bool>(wasVisible) || command == SW_SHOWMAXIMIZED || command == SW_MINIMIZE)
        Send(window, WM_SHOWWINDOW, show, 0);
    if (!::IsWindow(window))
        return wasVisible;
    // While a modal window waits for an answer the window still does what is asked (shown, minimised,
    // restored, maximised), but the question keeps the top and the focus: a window that comes up (a
    // progress box whose delay ran out during a question) stays beneath it. A question of the window's own
    // comes with it: minimised with it, and back in front of it, with the focus, when it is shown again.
    QWidget* modal = w->isWindow() && show ? QApplication::activeModalWidget() : nullptr;
    for (QWidget* owner = w; modal && owner; owner = owner->parentWidget())
        if (owner == modal)
            modal = nullptr;
    bool ownQuestion = false;
    for (QWidget* owner = modal ? modal->parentWidget() : nullptr; owner && !ownQuestion;
         owner = owner->parentWidget())
        ownQuestion = owner == w;
    // 4 and 8 show the window and leave the active window as it is.
    const bool activating = command != SW_SHOWNOACTIVATE && command != SW_SHOWNA;
    const bool keptWithoutActivating = w->testAttribute(Qt::WA_ShowWithoutActivating);
    if (modal || !activating)
        w->setAttribute(Qt::WA_ShowWithoutActivating, true);
    // A window minimised before its box came up is back only once the window manager says so. While the
    // box stands alone on the screen the manager takes it for the window to activate, and leaves the
    // window minimised however it is asked: the box goes off the screen for the moment (and comes back
    // below, over the window). A window the toolkit already takes for shown is mapped again by hand.
    const bool restoring = w->isWindow() && w->isVisible() &&
                           (command == SW_SHOWNORMAL || command == SW_RESTORE ||
                            command == SW_SHOWNOACTIVATE || command == SW_SHOWMAXIMIZED) &&
                           QGuiApplication::platformName() != QLatin1String("offscreen") &&
                           IconicOnDisplay(w);
    if (restoring && !activating && !modal && w->windowHandle() &&
        !(w->windowHandle()->flags() & Qt::WindowDoesNotAcceptFocus))
        new NoFocusUntilExposed(w->windowHandle());
    if (restoring && ownQuestion)
        for (QWidget* box : BoxesOver(w))
            if (!box->isMinimized())
                WithdrawBox(box);
    switch (command) {
    case SW_HIDE:
        // A window's boxes go with it rather than stand alone on the screen.
        if (w->isWindow())
            for (QWidget* box : BoxesOver(w))
                WithdrawBox(box);
        w->hide();
        break;
    case SW_SHOWMAXIMIZED:
        if (w->isWindow() && FillsScreenWhenMaximised(window)) {
            // Maximised as well, so that the window counts as maximised to its program.
            ShowInState(w, (w->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized |
                               Qt::WindowFullScreen);
        } else {
            CancelPendingState(w);
            w->showMaximized();
        }
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        // A window shown a moment ago that is not on screen yet (a start-up script's first line) is
        // minimised once it is: asked for before, the window manager maps it normally all the same.
        if (w->isWindow() && w->isVisible() && w->windowHandle() && !w->windowHandle()->isExposed() &&
            !(w->windowState() & Qt::WindowMinimized) &&
            QGuiApplication::platformName() != QLatin1String("offscreen")) {
            ShowInState(w, (w->windowState() & ~Qt::WindowFullScreen) | Qt::WindowMinimized);
            break;
        }
        CancelPendingState(w);
        w->showMinimized();
        break;
    case SW_RESTORE:
    case SW_SHOWNORMAL:
    case SW_SHOWNOACTIVATE:
        if (w->isWindow() && (w->windowState() & Qt::WindowFullScreen)) {
            ShowInState(w, Qt::WindowNoState);
        } else if (w->isWindow()) {
            CancelPendingState(w);
            w->showNormal();
        } else {
            w->show();
        }
        break;
    default:
        w->show();
        break;
    }
    if (restoring && !(w->windowState() & Qt::WindowMinimized))
        MapOnDisplay(w);
    if (modal || !activating)
        w->setAttribute(Qt::WA_ShowWithoutActivating, keptWithoutActivating);
    if (modal) {
        if (w->isMinimized() || (w->windowState() & Qt::WindowMinimized)) {
            if (ownQuestion)
                modal->showMinimized();
            return wasVisible;
        }
        if (ownQuestion) {
            const std::vector<QWidget*> boxes = BoxesOver(w);
            for (auto box = boxes.rbegin(); box != boxes.rend(); ++box) {
                if ((*box)->isMinimized())
                    (*box)->showNormal();
                ReturnBox(*box);
            }
        }
        if (ownQuestion && (modal->isMinimized() || !modal->isVisible()))
            modal->showNormal();
        RaiseWidget(modal);
        if (ownQuestion && command != SW_SHOWNOACTIVATE && command != SW_SHOWNA)
            modal->activateWindow();
        return wasVisible;
    }
    // 5 and 10 show the window as it is: a minimised one stays so (activating it would restore it).
    const bool minimised = w->isMinimized() || (w->windowState() & Qt::WindowMinimized);
    if (w->isWindow() && (command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWMAXIMIZED ||
                          ((command == SW_SHOW || command == SW_SHOWDEFAULT) && !minimised)))
        ::SetActiveWindow(window);
    return wasVisible;
}

BOOL IsWindowVisible(HWND window) {
    QWidget* w = WidgetOf(window);
    return w && w->isVisible();
}

BOOL EnableWindow(HWND window, BOOL enable) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return FALSE;
    // A window disabled with the keyboard inside loses it. The window system hands it back when the
    // window is activated again, which a short-lived window shown in between (a progress box) may never
    // make happen: a window enabled while active, with the keyboard with nobody, gives it back to the
    // control that had it.
    static std::map<HWND, QPointer<QWidget>> keyboardBeforeDisabling;
    BOOL wasDisabled = w->testAttribute(Qt::WA_ForceDisabled);
    if (static_cast<bool>(enable) == static_cast<bool>(wasDisabled)) {
        QWidget* focus = QApplication::focusWidget();
        if (!enable && focus && (focus == w || w->isAncestorOf(focus)))
            keyboardBeforeDisabling[window] = focus;
        w->setEnabled(enable);
        Send(window, WM_ENABLE, enable, 0);
        if (enable) {
            const auto kept = keyboardBeforeDisabling.find(window);
            QPointer<QWidget> had = kept == keyboardBeforeDisabling.end() ? nullptr : kept->second;
            if (kept != keyboardBeforeDisabling.end())
                keyboardBeforeDisabling.erase(kept);
            if (had && had->isVisible() && had->isEnabled() && !QApplication::focusWidget() &&
                had->window() == QApplication::activeWindow())
                had->setFocus(Qt::ActiveWindowFocusReason);
        }
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
    QWidget* w = WidgetOf(window);
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

BOOL SetWindowText(HWND window, LPCSTR text) {
    if (!::IsWindow(window))
        return FALSE;
    return static_cast<BOOL>(Send(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")));
}

int GetWindowTextLength(HWND window) {
    return static_cast<int>(Send(window, WM_GETTEXTLENGTH, 0, 0));
}

int GetWindowText(HWND window, LPSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    return static_cast<int>(
        Send(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

CString GetWindowTextString(HWND window) {
    int length = GetWindowTextLength(window);
    if (length <= 0)
        return CString();
    CString text(static_cast<std::size_t>(length) + 1, '\0');
    int n = GetWindowText(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(std::max(n, 0)));
    return text;
}

namespace {

// A top-level window's rectangle takes in the window manager's frame, as GetWindowRect gives it; the
// widget's own geometry is that rectangle less the frame (none is known before the window was shown).
QRect InnerGeometry(QWidget* w, const QRect& outer) {
    if (!w->isWindow() || InForeignWindow(w))
        return outer;
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    const QRect result = outer.adjusted(inner.left() - frame.left(), inner.top() - frame.top(),
                                        inner.right() - frame.right(), inner.bottom() - frame.bottom());
    return QRect(result.topLeft(), result.size().expandedTo(QSize(0, 0)));
}

} // namespace

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return FALSE;
    SetWindowGeometry(w, InnerGeometry(w, QRect(x, y, std::max(width, 0), std::max(height, 0))));
    return TRUE;
}

BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return FALSE;
    if (!(flags & SWP_NOMOVE))
        w->move(x, y); // a top-level window's position is its frame's
    if (!(flags & SWP_NOSIZE))
        ResizeWindowWidget(w, InnerGeometry(w, QRect(0, 0, std::max(cx, 0), std::max(cy, 0))).size());
    if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST)
            RaiseWidget(w);
        else if (insertAfter == HWND_BOTTOM)
            w->lower();
        else if (QWidget* after = WidgetOf(insertAfter))
            w->stackUnder(after);
        if (w->isWindow() && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
            bool top = insertAfter == HWND_TOPMOST;
            if (static_cast<bool>(w->windowFlags() & Qt::WindowStaysOnTopHint) != top) {
                bool visible = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, top);
                if (visible)
                    w->show();
            }
        }
    }
    if (flags & SWP_SHOWWINDOW)
        w->show();
    if (flags & SWP_HIDEWINDOW)
        w->hide();
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    QWidget* w = WidgetOf(window);
    if (!w || !rect)
        return FALSE;
    QRect g = w->isWindow() ? w->frameGeometry() : QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    *rect = RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
    QWidget* w = WidgetOf(window);
    if (!w || !rect)
        return FALSE;
    QRect area = w->rect();
    if (auto* window = dynamic_cast<WindowWidget*>(w))
        area = window->ClientArea();
    *rect = RECT{0, 0, area.width(), area.height()};
    return TRUE;
}

namespace {

// Maps a point in place through the window's widget; FALSE for an unknown window or no point.
template <class Map> BOOL MapPoint(HWND window, POINT* point, Map map) {
    QWidget* w = WidgetOf(window);
    if (!w || !point)
        return FALSE;
    QPoint p = map(w, QPoint(point->x, point->y));
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

} // namespace

BOOL ScreenToClient(HWND window, POINT* point) {
    return MapPoint(window, point, [](QWidget* w, QPoint p) { return w->mapFromGlobal(p); });
}

BOOL ClientToScreen(HWND window, POINT* point) {
    return MapPoint(window, point, [](QWidget* w, QPoint p) { return w->mapToGlobal(p); });
}

BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement) {
    QWidget* w = WidgetOf(window);
    if (!w || !placement)
        return FALSE;
    placement->length = sizeof(WINDOWPLACEMENT);
    placement->flags = 0;
    if (w->isMinimized())
        placement->showCmd = SW_SHOWMINIMIZED;
    else if (w->isMaximized())
        placement->showCmd = SW_SHOWMAXIMIZED;
    else if (w->isHidden())
        placement->showCmd = SW_HIDE;
    else
        placement->showCmd = SW_SHOWNORMAL;
    if (w->isMinimized() && (w->windowState() & Qt::WindowMaximized))
        placement->flags |= WPF_RESTORETOMAXIMIZED;
    placement->ptMinPosition = POINT{-1, -1};
    placement->ptMaxPosition = POINT{-1, -1};
    QRect normal =
        w->isWindow() && (w->isMaximized() || w->isMinimized()) ? w->normalGeometry() : w->geometry();
    if (!normal.isValid())
        normal = w->geometry();
    placement->rcNormalPosition =
        RECT{normal.left(), normal.top(), normal.left() + normal.width(), normal.top() + normal.height()};
    return TRUE;
}

BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement) {
    QWidget* w = WidgetOf(window);
    if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT& r = placement->rcNormalPosition;
    if (w->isWindow() && (w->isMaximized() || w->isMinimized()))
        w->showNormal();
    SetWindowGeometry(
        w, QRect(r.left, r.top, std::max<LONG>(r.right - r.left, 0), std::max<LONG>(r.bottom - r.top, 0)));
    switch (placement->showCmd) {
    case SW_HIDE:
        w->hide();
        break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        if (placement->flags & WPF_RESTORETOMAXIMIZED)
            w->setWindowState(Qt::WindowMaximized | Qt::WindowMinimized);
        else
            w->showMinimized();
        break;
    case SW_SHOWMAXIMIZED:
        w->showMaximized();
        break;
    default:
        if (!w->isHidden() || placement->showCmd != 0)
            w->showNormal();
        break;
    }
    return TRUE;
}

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return FALSE;
    // A scrolled control (a list, a tree) draws its items on a viewport of its own, which covers the
    // control's client area and which the control's own update leaves as it is.
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    QWidget* viewport = area ? area->viewport() : nullptr;
    if (rect) {
        const QRect dirty(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1));
        w->update(dirty);
        if (viewport)
            viewport->update(dirty.translated(-viewport->mapTo(w, QPoint(0, 0))));
    } else {
        w->update();
        if (viewport)
            viewport->update();
    }
    return TRUE;
}

BOOL UpdateWindow(HWND window) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return FALSE;
    if (w->isVisible())
        w->repaint();
    return TRUE;
}

HWND GetParent(HWND window) {
    WindowRecord* r = FindRecord(window);
    if (!r)
        return nullptr;
    return r->parent ? r->parent : r->owner;
}

HWND SetParent(HWND window, HWND parent) {
    WindowRecord* r = FindRecord(window);
    if (!r || !r->widget)
        return nullptr;
    HWND old = ::GetParent(window);
    QWidget* p = WidgetOf(parent);
    bool visible = !r->widget->isHidden();
    Qt::WindowFlags flags = r->widget->windowFlags();
    r->widget->setParent(r->widget->isWindow() ? OwnerWidgetOf(p) : p, flags);
    if (r->widget->isWindow()) {
        r->owner = parent;
        r->parent = nullptr;
    } else {
        r->parent = parent;
    }
    if (visible)
        r->widget->show();
    return old;
}

HWND GetWindow(HWND window, UINT command) {
    WindowRecord* r = FindRecord(window);
    if (!r)
        return nullptr;
    switch (command) {
    case GW_CHILD: {
        auto children = ChildWindows(window);
        return children.empty() ? nullptr : children.front();
    }
    case GW_OWNER:
        return r->owner;
    case GW_HWNDFIRST:
    case GW_HWNDLAST:
    case GW_HWNDNEXT:
    case GW_HWNDPREV: {
        HWND parent = r->parent;
        std::vector<HWND> siblings;
        if (parent) {
            siblings = ChildWindows(parent);
        } else {
            for (HWND h : AllWindows())
                if (WindowRecord* o = FindRecord(h); o && IsTopLevel(o))
                    siblings.push_back(h);
        }
        auto it = std::find(siblings.begin(), siblings.end(), window);
        if (siblings.empty() || it == siblings.end())
            return nullptr;
        if (command == GW_HWNDFIRST)
            return siblings.front();
        if (command == GW_HWNDLAST)
            return siblings.back();
        if (command == GW_HWNDNEXT)
            return std::next(it) == siblings.end() ? nullptr : *std::next(it);
        return it == siblings.begin() ? nullptr : *std::prev(it);
    }
    default:
        return nullptr;
    }
}

BOOL IsChild(HWND parent, HWND window) {
    if (!parent || parent == window)
        return FALSE;
    for (WindowRecord* r = FindRecord(window); r && r->parent; r = FindRecord(r->parent))
        if (r->parent == parent)
            return TRUE;
    return FALSE;
}

HWND GetDlgItem(HWND dialog, int id) {
    for (HWND h : ChildWindows(dialog))
        if (WindowRecord* r = FindRecord(h); r && r->id == id)
            return h;
    return nullptr;
}

int GetDlgCtrlID(HWND window) {
    WindowRecord* r = FindRecord(window);
    return r ? r->id : 0;
}

HWND ChildWindowFromPointEx(HWND parent, POINT clientPoint, UINT flags) {
    QWidget* p = WidgetOf(parent);
    if (!p)
        return nullptr;
    QPoint point(clientPoint.x, clientPoint.y);
    if (!p->rect().contains(point))
        return nullptr;
    for (HWND h : ChildWindows(parent)) {
        WindowRecord* r = FindRecord(h);
        if (!r || !r->widget)
            continue;
        if ((flags & CWP_SKIPINVISIBLE) && r->widget->isHidden())
            continue;
        if ((flags & CWP_SKIPDISABLED) && !r->widget->isEnabled())
            continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (r->exStyle & WS_EX_TRANSPARENT))
            continue;
        QRect g(r->widget->mapTo(p, QPoint(0, 0)), r->widget->size());
        if (g.contains(point))
            return h;
    }
    return parent;
}

HWND WindowFromPoint(POINT screenPoint) {
    QWidget* w = QApplication::widgetAt(QPoint(screenPoint.x, screenPoint.y));
    return HandleOf(w, true);
}

LONG_PTR GetWindowLongPtr(HWND window, int index) {
    WindowRecord* r = FindRecord(window);
    if (!r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWL_ID:
        return r->id;
    case GWL_STYLE: {
        DWORD style = r->style & ~(WS_VISIBLE | WS_DISABLED);
        if (r->widget && !r->widget->isHidden())
            style |= WS_VISIBLE;
        if (r->widget && r->widget->testAttribute(Qt::WA_ForceDisabled))
            style |= WS_DISABLED;
        return static_cast<LONG_PTR>(style);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(r->exStyle);
    case GWL_USERDATA:
        return r->userData;
    case DWL_MSGRESULT:
        return r->msgResult;
    default:
        return 0;
    }
}

LONG_PTR SetWindowLongPtr(HWND window, int index, LONG_PTR value) {
    WindowRecord* r = FindRecord(window);
    if (!r) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = GetWindowLongPtr(window, index);
    switch (index) {
    case GWL_ID:
        r->id = static_cast<int>(value);
        break;
    case GWL_STYLE: {
        r->style = static_cast<DWORD>(value);
        if (r->widget) {
            if (IsTopLevel(r) &&
                ((static_cast<DWORD>(old) ^ static_cast<DWORD>(value)) & WS_CAPTION) == WS_CAPTION)
                ShowTitleBar(r->widget, (value & WS_CAPTION) == WS_CAPTION);
            r->widget->setVisible(value & WS_VISIBLE);
            r->widget->setEnabled(!(value & WS_DISABLED));
        }
        STYLESTRUCT change{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        Send(window, WM_STYLECHANGED, static_cast<WPARAM>(GWL_STYLE), reinterpret_cast<LPARAM>(&change));
        break;
    }
    case GWL_EXSTYLE: {
        r->exStyle = static_cast<DWORD>(value);
        STYLESTRUCT change{static_cast<DWORD>(old), static_cast<DWORD>(value)};
        Send(window, WM_STYLECHANGED, static_cast<WPARAM>(GWL_EXSTYLE), reinterpret_cast<LPARAM>(&change));
        break;
    }
    case GWL_USERDATA:
        r->userData = value;
        break;
    case DWL_MSGRESULT:
        r->msgResult = value;
        break;
    default:
        break;
    }
    return old;
}

HWND GetFocus() {
    QWidget* f = QApplication::focusWidget();
    if (!f) {
        QWidget* top = QApplication::activeModalWidget();
        if (!top)
            top = QApplication::activeWindow();
        if (top)
            f = top->focusWidget();
    }
    return HandleOf(f, true);
}

HWND SetFocus(HWND window) {
    HWND old = ::GetFocus();
    QWidget* w = WidgetOf(window);
    if (!w)
        return old;
    // A window not shown yet gives the focus when it is shown.
    if (!w->window()->isVisible()) {
        w->window()->setProperty("qrtPendingFocus",
                                 QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(window)));
        return old;
    }
    if (w->window() != QApplication::activeWindow() && w->window()->isVisible())
        ::SetActiveWindow(HandleOf(w->window()));
    w->setFocus(Qt::OtherFocusReason);
    return old;
}

HWND GetActiveWindow() {
    return HandleOf(QApplication::activeWindow(), true);
}

HWND SetActiveWindow(HWND window) {
    HWND old = ::GetActiveWindow();
    QWidget* w = WidgetOf(window);
    if (!w)
        return old;
    QWidget* top = w->window();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        top->raise();
    top->activateWindow();
    // Without a window system activation arrives later or never; make it take effect now.
    if (QApplication::activeWindow() != top && top->isVisible())
        QApplication::setActiveWindow(top);
    return old;
}

BOOL SetForegroundWindow(HWND window) {
    if (!::IsWindow(window))
        return FALSE;
    if (qrt::IsRemoteWindow(window))
        return ::PostMessage(window, qrt::RemoteShowWindowMessage(), SW_SHOW, 0);
    ::SetActiveWindow(window);
    return TRUE;
}

HWND GetForegroundWindow() {
    return ::GetActiveWindow();
}

HWND GetDesktopWindow() {
    return nullptr;
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    EnsureApplication();
    QPoint p = QCursor::pos();
    *point = POINT{p.x(), p.y()};
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    EnsureApplication();
    QCursor::setPos(x, y);
    return TRUE;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
    return ::SetWindowText(::GetDlgItem(dialog, id), text);
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int size) {
    return static_cast<UINT>(::GetWindowText(::GetDlgItem(dialog, id), buffer, size));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    CString text = isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    return ::SetDlgItemText(dialog, id, text.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated)
        *translated = FALSE;
    HWND item = ::GetDlgItem(dialog, id);
    if (!item)
        return 0;
    CString text = GetWindowTextString(item);
    std::size_t start = text.find_first_not_of(" \t");
    std::size_t end = text.find_last_not_of(" \t");
    if (start == CString::npos)
        return 0;
    text = text.substr(start, end - start + 1);
    errno = 0;
    char* stop = nullptr;
    long long value = std::strtoll(text.c_str(), &stop, 10);
    if (!stop || *stop || errno == ERANGE)
        return 0;
    if (isSigned ? (value < INT32_MIN || value > INT32_MAX) : (value < 0 || value > UINT32_MAX))
        return 0;
    if (translated)
        *translated = TRUE;
    return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND item = ::GetDlgItem(dialog, id);
    if (!item)
        return FALSE;
    Send(item, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND item = ::GetDlgItem(dialog, id);
    return item ? static_cast<UINT>(Send(item, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id)
        if (HWND item = ::GetDlgItem(dialog, id))
            Send(item, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND item = ::GetDlgItem(dialog, id);
    return item ? Send(item, message, wParam, lParam) : 0;
}

UINT GetDoubleClickTime() {
    EnsureApplication();
    return static_cast<UINT>(std::max(QGuiApplication::styleHints()->mouseDoubleClickInterval(), 0));
}

int GetSystemMetrics(int index) {
    EnsureApplication();
    QScreen* screen = QGuiApplication::primaryScreen();
    QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    QRect avail = screen ? screen->availableGeometry() : full;
    switch (index) {
    case SM_CXSCREEN:
        return full.width();
    case SM_CYSCREEN:
        return full.height();
    case SM_CXFULLSCREEN:
        return avail.width();
    case SM_CYFULLSCREEN:
        return avail.height();
    case SM_CXMAXIMIZED:
        return avail.width();
    case SM_CYMAXIMIZED:
        return avail.height();
    case SM_XVIRTUALSCREEN:
        return screen ? screen->virtualGeometry().x() : full.x();
    case SM_YVIRTUALSCREEN:
        return screen ? screen->virtualGeometry().y() : full.y();
    case SM_CXVIRTUALSCREEN:
        return screen ? screen->virtualGeometry().width() : full.width();
    case SM_CYVIRTUALSCREEN:
        return screen ? screen->virtualGeometry().height() : full.height();
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 16;
    case SM_CYCAPTION:
        return 20;
    case SM_CYMENU:
        return 20;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
        return 3;
    case SM_CXMINTRACK:
        return 136;
    case SM_CYMINTRACK:
        return 39;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CMOUSEBUTTONS: {
        // As the window system counts them, less the wheel's (X gives the wheel buttons 4 to 7 and its
        // pointer 32 in all): left, middle, right and two on the side at most.
        const QPointingDevice* pointer = QPointingDevice::primaryPointingDevice();
        return pointer ? std::clamp(pointer->buttonCount(), 0, 5) : 0;
    }
    default:
        return 0;
    }
}

std::vector<RECT> GetScreenWorkAreas() {
    EnsureApplication();
    std::vector<RECT> areas;
    auto add = [&](const QScreen* screen) {
        const QRect area = screen->availableGeometry();
        const LONG left = area.left(), top = area.top();
        areas.push_back(RECT{left, top, left + area.width(), top + area.height()});
    };
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        add(primary);
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            add(screen);
    if (areas.empty())
        areas.push_back(RECT{0, 0, 1024, 768});
    return areas;
}
