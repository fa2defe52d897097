// In-place activation between programs (OleInPlace.h).
#include "platform/ui/OleInPlace.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#if defined(QRT_HAVE_XCB)
#include <xcb/xcb.h>
#endif

#include "platform/IpcSocket.h"
#include "platform/Resources.h"
#include "platform/ui/ControlBars.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

bool CanEmbedBetweenPrograms() {
    EnsureApplication();
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

bool IsWaylandWithoutX() {
    EnsureApplication();
    const char* display = std::getenv("DISPLAY");
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && (!display || !*display);
}

// ---------------------------------------------------------------- the channel

struct InPlaceChannel::State {
    Handler handler;
    std::mutex lock; // guards the connection: a send against its end (the reader replaces or ends it)
    std::unique_ptr<IpcListener> listener;
    std::unique_ptr<IpcConnection> connection;
    std::atomic<bool> stop{false};
    std::thread reader;
    QPointer<QObject> relay;
    // How many messages of each verb have come, for a sender waiting for a reply; gone once the peer went.
    std::mutex arrivalLock;
    std::condition_variable arrived;
    std::map<CString, unsigned> arrivals;
    bool gone = false;
};

namespace {

// Short waits, so that the reader notices a stop soon.
constexpr DWORD kAcceptSlice = 200;
constexpr DWORD kReceiveSlice = 50;
// The conversation is of short messages; a menu or a bar's picture strip is the longest.
constexpr size_t kMaxInPlaceMessage = 1024 * 1024;

void Deliver(const std::weak_ptr<InPlaceChannel::State>& weak, QObject* relay, IpcFields message) {
    QMetaObject::invokeMethod(
        relay,
        [weak, message = std::move(message)] {
            if (auto state = weak.lock()) {
                if (state->stop)
                    return;
                // A copy: the handler may end the channel.
                const InPlaceChannel::Handler handler = state->handler;
                handler(message);
            }
        },
        Qt::QueuedConnection);
}

void Read(std::weak_ptr<InPlaceChannel::State> weak, InPlaceChannel::State* state) {
    QObject* relay = state->relay;
    if (state->listener) {
        while (!state->stop) {
            std::unique_ptr<IpcConnection> accepted = state->listener->Accept(kAcceptSlice);
            if (accepted) {
                accepted->SetMaxMessage(kMaxInPlaceMessage);
                std::lock_guard<std::mutex> hold(state->lock);
                state->connection = std::move(accepted);
                break;
            }
        }
    }
    while (!state->stop) {
        std::vector<BYTE> bytes;
        BOOL received = FALSE;
        DWORD error = 0;
        IpcConnection* connection = nullptr;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            connection = state->connection.get();
        }
        if (!connection)
            break;
        // Waited for without the lock: only this thread ends the connection (the channel's end joins it
        // first), and a send of the program's thread, which takes the lock, must not wait behind a quiet
        // peer. A connection sends and receives on two threads at once.
        received = connection->Receive(bytes, kReceiveSlice);
        error = received ? 0 : GetLastError();
        if (received) {
            IpcFields fields;
            if (DecodeIpcFields(bytes, fields) && !fields.empty()) {
                {
                    std::lock_guard<std::mutex> count(state->arrivalLock);
                    ++state->arrivals[fields[0]];
                }
                state->arrived.notify_all();
                Deliver(weak, relay, std::move(fields));
            }
            continue;
        }
        if (error == ERROR_TIMEOUT)
            continue;
        std::lock_guard<std::mutex> hold(state->lock);
        state->connection.reset();
        break;
    }
    {
        std::lock_guard<std::mutex> count(state->arrivalLock);
        state->gone = true;
    }
    state->arrived.notify_all();
    if (!state->stop)
        Deliver(weak, relay, IpcFields{});
}

void Start(const std::shared_ptr<InPlaceChannel::State>& state) {
    state->relay = new QObject();
    std::weak_ptr<InPlaceChannel::State> weak = state;
    state->reader = std::thread(Read, weak, state.get());
}

} // namespace

std::unique_ptr<InPlaceChannel> InPlaceChannel::Listen(CString& name, Handler handler) {
    EnsureApplication();
    static std::atomic<unsigned> counter{0};
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    name = "qrtole." + std::to_string(getpid()) + "." + std::to_string(++counter);
    state->listener = IpcListener::Create(name);
    if (!state->listener)
        return nullptr;
    Start(state);
    return std::unique_ptr<InPlaceChannel>(new InPlaceChannel(state));
}

std::unique_ptr<InPlaceChannel> InPlaceChannel::Connect(const CString& name, Handler handler) {
    EnsureApplication();
    auto state = std::make_shared<State>();
    state->handler = std::move(handler);
    state->connection = IpcConnection::Connect(name);
    if (!state->connection)
        return nullptr;
    state->connection->SetMaxMessage(kMaxInPlaceMessage);
    Start(state);
    return std::unique_ptr<InPlaceChannel>(new InPlaceChannel(state));
}

InPlaceChannel::~InPlaceChannel() {
    m_state->stop = true;
    if (m_state->reader.joinable())
        m_state->reader.join();
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        m_state->connection.reset();
        m_state->listener.reset();
    }
    // Later: this may run inside a message the relay delivers.
    if (m_state->relay)
        m_state->relay->deleteLater();
}

BOOL InPlaceChannel::Send(const IpcFields& message) {
    const std::vector<BYTE> bytes = EncodeIpcFields(message);
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->connection && m_state->connection->Send(bytes);
}

BOOL InPlaceChannel::SendAndWait(const IpcFields& message, const CString& reply, DWORD milliseconds) {
    std::unique_lock<std::mutex> count(m_state->arrivalLock);
    const unsigned before = m_state->arrivals[reply];
    count.unlock();
    if (!Send(message))
        return FALSE;
    count.lock();
    return m_state->arrived.wait_for(count, std::chrono::milliseconds(milliseconds), [&] {
        return m_state->gone || m_state->arrivals[reply] != before;
    }) && m_state->arrivals[reply] != before;
}

// ---------------------------------------------------------------- windows

namespace {

QWidget* TopLevelWidget(CWnd* window) {
    QWidget* widget = window ? WidgetOf(window->GetSafeHwnd()) : nullptr;
    return widget ? widget->window() : nullptr;
}

// Set on a window whose end is watched for ForeignParents.
constexpr char kForeignWatched[] = "qrtForeignWatched";

// The foreign windows that hold windows of this process, by the window they hold.
std::map<QWidget*, QPointer<QWindow>>& ForeignParents() {
    static std::map<QWidget*, QPointer<QWindow>> parents;
    return parents;
}

void FocusEmbedded(QWidget* widget);

// A press in a window that lives in another program's window takes the keyboard there: the desktop's
// manager gives the focus to top-level windows only.
class FocusOnPress : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
            QWidget* top = static_cast<QWidget*>(watched)->window();
            if (ForeignParents().count(top))
                FocusEmbedded(top);
        }
        return false;
    }
};

void WatchPresses() {
    static FocusOnPress* filter = nullptr;
    if (!filter) {
        filter = new FocusOnPress();
        qApp->installEventFilter(filter);
    }
}

void FocusEmbedded(QWidget* widget) {
#if defined(QRT_HAVE_XCB)
    // The focus moves between the two programs' windows by the user's doing in the other program, whose
    // event times this one has not seen: asked with the last time it knows, the X server would refuse.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT,
                                static_cast<xcb_window_t>(widget->winId()), XCB_CURRENT_TIME);
            xcb_flush(connection);
        }
    }
#else
    if (QWindow* handle = widget->windowHandle())
        handle->requestActivate();
#endif
}

} // namespace

unsigned long long NativeWindowOf(CWnd* window) {
    QWidget* widget = window ? WidgetOf(window->GetSafeHwnd()) : nullptr;
    if (!widget)
        return 0;
    if (!widget->isWindow()) {
        // Its ancestors need not become native for it.
        widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
        widget->setAttribute(Qt::WA_NativeWindow);
    }
    return static_cast<unsigned long long>(widget->winId());
}

BOOL PutIntoForeignWindow(CWnd* window, unsigned long long foreignParent, int width, int height) {
    QWidget* widget = TopLevelWidget(window);
    if (!widget || !foreignParent || !CanEmbedBetweenPrograms())
        return FALSE;
    QWindow* foreign = QWindow::fromWinId(static_cast<WId>(foreignParent));
    if (!foreign)
        return FALSE;
    widget->hide();
    widget->winId();
    QWindow* handle = widget->windowHandle();
    if (!handle) {
        delete foreign;
        return FALSE;
    }
    // A window destroyed while in the foreign one (its program closed it there) leaves no entry that a
    // later window at the same address would be taken for.
    if (!widget->property(kForeignWatched).toBool()) {
        widget->setProperty(kForeignWatched, true);
        QObject::connect(widget, &QObject::destroyed, [widget] {
            auto found = ForeignParents().find(widget);
            if (found == ForeignParents().end())
                return;
            // The window's own native window is still the foreign one's child while the window goes: the
            // foreign one goes after it.
            if (found->second)
                found->second->deleteLater();
            ForeignParents().erase(found);
        });
    }
    QPointer<QWindow>& previous = ForeignParents()[widget];
    handle->setParent(foreign);
    if (previous && previous != foreign)
        delete previous.data();
    previous = foreign;
    widget->setGeometry(0, 0, width, height);
    widget->show();
    WatchPresses();
    return TRUE;
}

void TakeOutOfForeignWindow(CWnd* window) {
    QWidget* widget = TopLevelWidget(window);
    if (!widget)
        return;
    auto found = ForeignParents().find(widget);
    if (found == ForeignParents().end())
        return;
    widget->hide();
    // A window that was a child to the desktop's manager gets a native window of its own anew, so that the
    // manager takes it in and frames it as any other.
    if (QWindow* handle = widget->windowHandle()) {
        handle->setParent(nullptr);
        handle->destroy();
    }
    if (found->second)
        delete found->second.data();
    ForeignParents().erase(found);
    // Its place was the site's corner; on the desktop it comes up in the middle of the screen, its frame
    // in sight.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        widget->move(area.center() - QPoint(widget->width() / 2, widget->height() / 2));
    }
    widget->show();
    widget->raise();
    widget->activateWindow();
}

namespace {

// A window of this program about to be shown on its own stands over the foreign top-level window: its
// own would be the window that lives in the foreign one, which is no top-level window to the manager.
class OwnedByForeign : public QObject {
public:
    QPointer<QWindow> owner;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show || !owner || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (!widget->isWindow() || ForeignParents().count(widget) ||
            (type != Qt::Dialog && type != Qt::Sheet && type != Qt::Window))
            return false;
        // Before the window is mapped: the manager reads its owner then. One that has an owner of its own
        // (a dialog of a dialog) keeps it.
        if (QWindow* handle = widget->windowHandle(); handle && !handle->transientParent())
            handle->setTransientParent(owner);
        return false;
    }
};

OwnedByForeign* g_ownedByForeign = nullptr;

} // namespace

void OwnWindowsBelongTo(unsigned long long foreignTopLevel) {
    EnsureApplication();
    if (!g_ownedByForeign) {
        g_ownedByForeign = new OwnedByForeign();
        qApp->installEventFilter(g_ownedByForeign);
    }
    if (g_ownedByForeign->owner) {
        if (static_cast<unsigned long long>(g_ownedByForeign->owner->winId()) == foreignTopLevel)
            return;
        delete g_ownedByForeign->owner.data();
    }
    g_ownedByForeign->owner = foreignTopLevel && CanEmbedBetweenPrograms()
                                  ? QWindow::fromWinId(static_cast<WId>(foreignTopLevel))
                                  : nullptr;
}

bool IsInForeignWindow(CWnd* window) {
    QWidget* widget = TopLevelWidget(window);
    return widget && ForeignParents().count(widget) != 0;
}

bool FocusIsOnHostOf(CWnd* window) {
    QWidget* widget = TopLevelWidget(window);
    if (!widget || !ForeignParents().count(widget))
        return false;
#if defined(QRT_HAVE_XCB)
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const auto own = static_cast<xcb_window_t>(widget->winId());
    // A window not shown (the container hid the site) leaves the focus where the container put it.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, own), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!viewable)
        return false;
    xcb_get_input_focus_reply_t* focusReply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const xcb_window_t focus = focusReply ? focusReply->focus : XCB_NONE;
    std::free(focusReply);
    if (focus == XCB_NONE || focus == own)
        return false;
    // Up the chain of windows that hold this one, below the root.
    xcb_window_t current = own;
    for (int depth = 0; depth < 64; ++depth) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
        if (!tree)
            return false;
        const xcb_window_t parent = tree->parent;
        const xcb_window_t root = tree->root;
        std::free(tree);
        if (parent == XCB_NONE || parent == root)
            return false;
        if (parent == focus)
            return true;
        current = parent;
    }
#endif
    return false;
}

bool FocusForeignChild(CWnd* window) {
#if defined(QRT_HAVE_XCB)
    QWidget* widget = window ? WidgetOf(window->GetSafeHwnd()) : nullptr;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!widget || !widget->internalWinId() || !connection)
        return false;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
        connection, xcb_query_tree(connection, static_cast<xcb_window_t>(widget->internalWinId())), nullptr);
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    xcb_window_t shown = XCB_NONE;
    for (int i = count - 1; i >= 0 && shown == XCB_NONE; --i) { // the topmost first
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            shown = children[i];
        std::free(attributes);
    }
    std::free(tree);
    if (shown == XCB_NONE)
        return false;
    // The focus came here by the user's doing at the window manager, whose event time this program may
    // not know yet: asked with the last time it knows, the X server could refuse.
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, shown, XCB_CURRENT_TIME);
    xcb_flush(connection);
    return true;
#else
    (void)window;
    return false;
#endif
}

void ActivateTopLevel(CWnd* window) {
    QWidget* widget = TopLevelWidget(window);
    if (!widget || !widget->windowHandle())
        return;
    if (!ForeignParents().count(widget))
        widget->windowHandle()->requestActivate();
    // Also a top-level window: the focus may come back to it from a window of another program inside it.
    FocusEmbedded(widget);
}

// ---------------------------------------------------------------- menu keys

namespace {

QMenuBar* MenuBarOf(CWnd* frame) {
    auto* widget = frame ? dynamic_cast<WindowWidget*>(WidgetOf(frame->GetSafeHwnd())) : nullptr;
    return widget ? qobject_cast<QMenuBar*>(widget->menuBar) : nullptr;
}

// The lower-case letter or digit of a text's mnemonic; 0 for none.
char MnemonicOf(const QString& text) {
    const QKeySequence sequence = QKeySequence::mnemonic(text);
    if (sequence.isEmpty())
        return 0;
    const int key = sequence[0].key();
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<char>('a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return static_cast<char>('0' + (key - Qt::Key_0));
    return 0;
}

struct MenuKeys {
    QPointer<QWidget> window;
    std::vector<QPointer<QShortcut>> shortcuts;
};

MenuKeys& CurrentMenuKeys() {
    static MenuKeys keys;
    return keys;
}

// When the menus opened from the bar are all closed (Escape leaves the bar in its keyboard mode, a title
// lit), the bar leaves that mode: the keyboard is back in the other program's window.
void LeaveKeyboardModeWhenClosed(QMenuBar* bar, QMenu* menu) {
    QObject::connect(
        menu, &QMenu::aboutToHide, bar,
        [bar = QPointer<QMenuBar>(bar)] {
            QTimer::singleShot(0, [bar] {
                if (!bar)
                    return;
                if (auto* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    LeaveKeyboardModeWhenClosed(bar, open);
                    return;
                }
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QCoreApplication::sendEvent(bar, &escape);
            });
        },
        Qt::SingleShotConnection);
}

} // namespace

CString MenuBarMnemonics(CWnd* frame) {
    CString letters;
    if (QMenuBar* bar = MenuBarOf(frame))
        for (QAction* action : bar->actions())
            if (const char letter =
                    action->isVisible() && action->isEnabled() ? MnemonicOf(action->text()) : 0;
                letter && letters.find(letter) == CString::npos)
                letters += letter;
    return letters;
}

BOOL OpenMenuOfMnemonic(CWnd* frame, char mnemonic) {
    QMenuBar* bar = MenuBarOf(frame);
    if (!bar || !mnemonic)
        return FALSE;
    const char wanted = static_cast<char>(QChar::fromLatin1(mnemonic).toLower().toLatin1());
    for (QAction* action : bar->actions()) {
        if (!action->isVisible() || !action->isEnabled() || !action->menu() ||
            MnemonicOf(action->text()) != wanted)
            continue;
        // The popup takes the keyboard while it is open (the focus stays where it is, in the other
        // program's window, and has the keyboard back when the popup closes).
        bar->setActiveAction(action);
        QMenu* menu = action->menu();
        if (!menu->isVisible())
            return FALSE;
        LeaveKeyboardModeWhenClosed(bar, menu);
        for (QAction* item : menu->actions())
            if (!item->isSeparator() && item->isVisible() && item->isEnabled()) {
                menu->setActiveAction(item);
                break;
            }
        return TRUE;
    }
    return FALSE;
}

void SetMenuKeys(CWnd* window, const CString& letters, std::function<void(char)> handler) {
    MenuKeys& keys = CurrentMenuKeys();
    for (QPointer<QShortcut>& shortcut : keys.shortcuts)
        delete shortcut.data();
    keys.shortcuts.clear();
    QWidget* top = TopLevelWidget(window);
    keys.window = top;
    if (!top || !handler)
        return;
    auto shared = std::make_shared<std::function<void(char)>>(std::move(handler));
    for (const char letter : letters) {
        const bool isLetter = letter >= 'a' && letter <= 'z';
        if (!isLetter && !(letter >= '0' && letter <= '9'))
            continue;
        const int key = isLetter ? Qt::Key_A + (letter - 'a') : Qt::Key_0 + (letter - '0');
        // A shortcut runs only for a key the window with the keyboard did not take at its early look
        // (a terminal whose key map binds the combination keeps it), as the menu bar's own do.
        auto* shortcut =
            new QShortcut(QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(key))), top);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, shortcut, [shared, letter] { (*shared)(letter); });
        keys.shortcuts.emplace_back(shortcut);
    }
}

// ---------------------------------------------------------------- modal windows

// A window shown or hidden may be a modal one: whether one is shown is asked once the change has settled
// (a dialog's widget hears of its hiding before its window leaves the modal ones). While one is shown it is
// asked again now and then: a modal window may also go without a hiding of its own (destroyed as it was).
class ModalWatch::Filter : public QObject {
public:
    explicit Filter(std::function<void(bool)> handler) : m_handler(std::move(handler)), m_modal(IsModal()) {
        m_again.setInterval(kAgainMilliseconds);
        QObject::connect(&m_again, &QTimer::timeout, this, [this] { Check(); });
        if (m_modal)
            m_again.start();
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && !m_pending) {
            m_pending = true;
            QTimer::singleShot(0, this, [this] {
                m_pending = false;
                Check();
            });
        }
        return false;
    }

private:
    static constexpr int kAgainMilliseconds = 250;

    void Check() {
        const bool modal = IsModal();
        if (modal)
            m_again.start();
        else
            m_again.stop();
        if (modal == m_modal)
            return;
        m_modal = modal;
        // A copy: the handler may end the watch.
        const std::function<void(bool)> handler = m_handler;
        handler(modal);
    }

    std::function<void(bool)> m_handler;
    bool m_modal;
    bool m_pending = false;
    QTimer m_again;
};

ModalWatch::ModalWatch(std::function<void(bool modal)> handler) {
    EnsureApplication();
    m_filter = std::make_unique<Filter>(std::move(handler));
}

ModalWatch::~ModalWatch() = default;

bool ModalWatch::IsModal() {
    EnsureApplication();
    return QGuiApplication::modalWindow() != nullptr;
}

// ---------------------------------------------------------------- menus

void AppendMenuTemplate(const MenuTemplate& menu, IpcFields& fields) {
    for (std::size_t i = 0; i < menu.count; ++i) {
        const MenuItemTemplate& line = menu.items[i];
        fields.push_back(std::to_string(line.flags));
        fields.push_back(std::to_string(line.id));
        fields.push_back(line.text ? line.text : "");
    }
}

bool MenuLinesFromFields(const IpcFields& fields, size_t first, const std::function<UINT(UINT)>& mapId,
                         std::vector<MenuLine>& lines) {
    lines.clear();
    if (first > fields.size() || (fields.size() - first) % 3 != 0)
        return false;
    for (size_t i = first; i < fields.size(); i += 3) {
        char* end = nullptr;
        const unsigned long flags = std::strtoul(fields[i].c_str(), &end, 10);
        if (fields[i].empty() || !end || *end || flags > 0xFFFF)
            return false;
        const unsigned long id = std::strtoul(fields[i + 1].c_str(), &end, 10);
        if (fields[i + 1].empty() || !end || *end || id > 0xFFFF)
            return false;
        MenuLine line;
        line.flags = static_cast<UINT>(flags);
        line.id = (line.flags & (MF_POPUP | MF_SEPARATOR)) || id == 0 ? static_cast<UINT>(id)
                                                                      : mapId(static_cast<UINT>(id));
        line.text = fields[i + 2];
        lines.push_back(std::move(line));
    }
    return true;
}

void AppendPopupLines(HMENU menu, int position, std::vector<MenuLine>& lines) {
    HMENU popup = ::GetSubMenu(menu, position);
    if (!popup)
        return;
    CMenu* owner = CMenu::FromHandle(menu);
    MenuLine title;
    title.flags = MF_POPUP;
    owner->GetMenuString(static_cast<UINT>(position), title.text, MF_BYPOSITION);
    lines.push_back(title);
    const int count = ::GetMenuItemCount(popup);
    CMenu* items = CMenu::FromHandle(popup);
    for (int i = 0; i < count; ++i) {
        const UINT state = ::GetMenuState(popup, static_cast<UINT>(i), MF_BYPOSITION);
        if (state & MF_POPUP) {
            AppendPopupLines(popup, i, lines);
            continue;
        }
        MenuLine line;
        line.flags = state & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED);
        line.id = (state & MF_SEPARATOR) ? 0 : ::GetMenuItemID(popup, i);
        items->GetMenuString(static_cast<UINT>(i), line.text, MF_BYPOSITION);
        lines.push_back(line);
    }
    lines.push_back(MenuLine{MF_END, 0, {}});
}

BOOL LoadMenuLines(CMenu& menu, const std::vector<MenuLine>& lines) {
    std::vector<MenuItemTemplate> items;
    items.reserve(lines.size());
    // A template's separators and popup ends have no text at all.
    for (const MenuLine& line : lines)
        items.push_back(
            MenuItemTemplate{line.flags, line.id, line.text.empty() ? nullptr : line.text.c_str()});
    const MenuTemplate menuTemplate{items.data(), items.size()};
    return menu.LoadMenuIndirect(&menuTemplate);
}

// ---------------------------------------------------------------- toolbars

namespace {

bool Number(const CString& field, unsigned long limit, UINT& value) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(field.c_str(), &end, 10);
    if (field.empty() || !end || *end || number > limit)
        return false;
    value = static_cast<UINT>(number);
    return true;
}

} // namespace

bool ToolBarFromCommands(UINT bitmap, const UINT* commands, std::size_t count, InPlaceToolBar& bar) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(bitmap), RT_BITMAP);
    if (!found)
        return false;
    const auto* bytes = static_cast<const char*>(LockResource(found));
    bar.picture.assign(bytes, SizeofResource(nullptr, found));
    bar.buttons.clear();
    for (std::size_t i = 0; i < count; ++i)
        bar.buttons.push_back(
            {commands[i], commands[i] ? LoadResourceString(nullptr, commands[i]) : CString()});
    return true;
}

bool ToolBarFromResource(UINT resource, InPlaceToolBar& bar) {
    HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(resource), RT_TOOLBAR);
    if (!found)
        return false;
    const auto* source = static_cast<const ToolBarTemplate*>(LockResource(found));
    bar.buttonWidth = source->buttonWidth;
    bar.buttonHeight = source->buttonHeight;
    return ToolBarFromCommands(resource, source->commands, source->count, bar);
}

void AppendToolBar(const InPlaceToolBar& bar, IpcFields& fields) {
    fields.push_back(std::to_string(bar.barId));
    fields.push_back(bar.title);
    fields.push_back(bar.shown ? "1" : "0");
    fields.push_back(std::to_string(bar.buttonWidth));
    fields.push_back(std::to_string(bar.buttonHeight));
    fields.push_back(bar.picture);
    for (const InPlaceToolBar::Button& button : bar.buttons) {
        fields.push_back(std::to_string(button.command));
        fields.push_back(button.prompt);
    }
}

bool ToolBarFromFields(const IpcFields& fields, size_t first, const std::function<UINT(UINT)>& mapId,
                       InPlaceToolBar& bar) {
    bar = InPlaceToolBar{};
    if (first > fields.size() || fields.size() - first < 6 || (fields.size() - first - 6) % 2 != 0)
        return false;
    UINT shown = 0;
    // Pictures of a bar's buttons are small; a bar's own size keeps a wrong one off the screen.
    if (!Number(fields[first], 0xFFFF, bar.barId) || !Number(fields[first + 2], 1, shown) ||
        !Number(fields[first + 3], 256, bar.buttonWidth) ||
        !Number(fields[first + 4], 256, bar.buttonHeight) || bar.buttonWidth == 0 || bar.buttonHeight == 0)
        return false;
    bar.title = fields[first + 1];
    bar.shown = shown != 0;
    bar.picture = fields[first + 5];
    for (size_t i = first + 6; i < fields.size(); i += 2) {
        UINT command = 0;
        if (!Number(fields[i], 0xFFFF, command)) {
            bar = InPlaceToolBar{};
            return false;
        }
        bar.buttons.push_back({command ? mapId(command) : 0, fields[i + 1]});
    }
    return true;
}

BOOL LoadInPlaceToolBar(CToolBar& toolbar, const InPlaceToolBar& bar) {
    std::vector<UINT> commands;
    for (const InPlaceToolBar::Button& button : bar.buttons)
        commands.push_back(button.command);
    const SIZE image{static_cast<LONG>(bar.buttonWidth), static_cast<LONG>(bar.buttonHeight)};
    toolbar.SetSizes(SIZE{image.cx + 7, image.cy + 7}, image);
    if (!toolbar.SetButtons(commands.data(), static_cast<int>(commands.size())) ||
        !toolbar.LoadBitmap(reinterpret_cast<const BYTE*>(bar.picture.data()), bar.picture.size()))
        return FALSE;
    for (std::size_t i = 0; i < bar.buttons.size(); ++i)
        if (bar.buttons[i].command)
            toolbar.SetButtonPrompt(static_cast<int>(i), bar.buttons[i].prompt.c_str());
    toolbar.SetWindowText(bar.title.c_str());
    return TRUE;
}

} // namespace qrt::ui
