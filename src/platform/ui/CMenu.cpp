// Menus as data (items with flags, commands, texts and sub-menus) shown through Qt menus, menu bars of
// windows, popup menus and keyboard accelerators.
#include "platform/ui/CMenu.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>

#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/WindowSystem.h"

struct MENU__ {
    struct Item {
        UINT flags = 0;
        UINT id = 0;
        CString text;
        HMENU popup = nullptr;
    };
    bool isPopup = false;
    std::vector<Item> items;
    CMenu* owner = nullptr;
    // The wrapper FromHandle made for a menu without an owner object; it goes with the menu.
    std::unique_ptr<CMenu> temporary;
};

struct ACCELTABLE__ {
    std::vector<ACCEL> entries;
    bool fromResource = false; // owned by the layer, shared by every loader of the resource
};

using namespace qrt::ui;

namespace {

std::mutex g_menusGuard; // guards g_menus
std::set<HMENU> g_menus;

HMENU Live(HMENU menu) {
    std::lock_guard lock(g_menusGuard);
    return g_menus.count(menu) ? menu : nullptr;
}

HMENU NewMenu(bool popup) {
    auto* menu = new MENU__;
    menu->isPopup = popup;
    std::lock_guard lock(g_menusGuard);
    g_menus.insert(menu);
    return menu;
}

void ForgetViewsOf(HMENU menu);

void FreeMenu(HMENU menu) {
    if (!Live(menu))
        return;
    for (auto& item : menu->items)
        if (item.popup)
            FreeMenu(item.popup);
    {
        std::lock_guard lock(g_menusGuard);
        g_menus.erase(menu);
    }
    ForgetViewsOf(menu);
    // An object still attached (a sub-menu's owner, or the temporary wrapper) must not keep the handle.
    if (menu->owner)
        menu->owner->m_hMenu = nullptr;
    delete menu;
}

// The item a position or command names; sub-menus are searched for a command.
MENU__::Item* FindItem(HMENU menu, UINT item, UINT flags, HMENU* holder = nullptr) {
    if (!Live(menu))
        return nullptr;
    if (flags & MF_BYPOSITION) {
        if (item >= menu->items.size())
            return nullptr;
        if (holder)
            *holder = menu;
        return &menu->items[item];
    }
    for (auto& entry : menu->items) {
        if (!entry.popup && !(entry.flags & MF_SEPARATOR) && entry.id == item) {
            if (holder)
                *holder = menu;
            return &entry;
        }
        if (entry.popup)
            if (auto* found = FindItem(entry.popup, item, flags, holder))
                return found;
    }
    return nullptr;
}

MENU__::Item MakeItem(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    MENU__::Item item;
    item.flags = flags & ~(MF_BYPOSITION | MF_END);
    if (flags & MF_POPUP)
        item.popup = reinterpret_cast<HMENU>(idOrPopup);
    else
        item.id = static_cast<UINT>(idOrPopup);
    if (text && !(flags & MF_SEPARATOR))
        item.text = text;
    return item;
}

// A Qt menu or menu bar that shows a menu. While it lives it follows the menu's changes in place: a
// popup whose owner changes its items as it opens (the update handlers, the recent-file list) must
// stay the popup that is about to appear.
struct MenuView {
    QPointer<QWidget> widget;
    HMENU source = nullptr;
    HWND owner = nullptr;
    std::function<void(UINT)> choose;
};
std::vector<MenuView> g_views; // the UI thread's

constexpr char kPopupProperty[] = "qrtPopup"; // on a sub-menu's action: the menu it shows

// The letter a menu text marks with '&' (a doubled '&' is a plain one), upper case; null when none.
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] != '&')
            return text[i + 1].toUpper();
        ++i;
    }
    return QChar();
}

// A letter typed in an open menu chooses the enabled item it marks; where several items share it, each
// press moves on to the next of them (round the end) and Return chooses, as the platform's menus do.
// Greyed items do not count (the toolkit would stop at one and go no further).
class MnemonicKeys : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (!menu || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier) {
            AskForItemHelp(menu);
            return true;
        }
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return false;
        QChar letter;
        if ((key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z) ||
            (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9))
            letter = QChar(key->key());
        else if (key->text().size() == 1 && key->text()[0].isPrint() && !key->text()[0].isSpace())
            letter = key->text()[0].toUpper();
        if (letter.isNull())
            return false;
        std::vector<QAction*> matches;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->isVisible() && action->isEnabled() &&
                MnemonicOf(action->text()) == letter)
                matches.push_back(action);
        if (matches.empty())
            return true;
        auto current = std::find(matches.begin(), matches.end(), menu->activeAction());
        QAction* next = matches.size() == 1 || current == matches.end() || current + 1 == matches.end()
                            ? matches.front()
                            : *(current + 1);
        MoveTo(menu, next);
        if (matches.size() == 1) {
            // Chosen as Return chooses it: a command runs, a sub-menu opens.
            QKeyEvent choose(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &choose);
        }
        return true;
    }

private:
    // F1 in an open menu: the menus close and the highlighted command's topic is asked for (the frame's
    // own topic when a sub-menu's title or nothing is highlighted), as the frame's help request asks.
    static void AskForItemHelp(QMenu* menu);

    // Highlights the item as the arrow keys do (the toolkit's own setting of the active item opens a
    // sub-menu at once).
    static void MoveTo(QMenu* menu, QAction* target) {
        for (qsizetype i = 0; i <= menu->actions().size() && menu->activeAction() != target; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &down);
        }
    }
};

// A menu bar holds the keyboard only while a person moves in it (a title highlighted, a menu open); the
// toolkit may leave it the focus when its keyboard mode ends, where the platform's focus never stays.
// The control that had the focus before gets it back.
class MenuBarFocus : public QObject {
public:
    explicit MenuBarFocus(QMenuBar* bar) : QObject(bar), m_bar(bar) {
        bar->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (now != m_bar)
                return;
            if (old && !qobject_cast<QMenu*>(old) && old->window() == m_bar->window())
                m_previous = old;
            Later();
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease || event->type() == QEvent::MouseButtonRelease)
            Later();
        return false;
    }

private:
    void Later() {
        QTimer::singleShot(0, this, [this] { GiveBack(); });
    }
    void GiveBack() {
        if (!m_bar->hasFocus() || m_bar->activeAction() || QApplication::activePopupWidget())
            return;
        if (m_previous && m_previous->isVisible() && m_previous->isEnabled() &&
            m_previous->window() == m_bar->window())
            m_previous->setFocus(Qt::MenuBarFocusReason);
        else
            m_bar->clearFocus();
    }

    QMenuBar* m_bar;
    QPointer<QWidget> m_previous;
};

HMENU PopupOf(const QAction* action);

void MnemonicKeys::AskForItemHelp(QMenu* menu) {
    QAction* action = menu->activeAction();
    const UINT command = action && !action->isSeparator() && !PopupOf(action) ? action->data().toUInt() : 0;
    HWND owner = nullptr;
    for (const MenuView& view : g_views)
        if (view.widget == menu)
            owner = view.owner;
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    // Once the menu's loop has ended.
    QTimer::singleShot(0, [owner, command] {
        const DWORD topic = command ? HID_BASE_COMMAND + command : 0;
        CWnd* top = owner && ::IsWindow(owner) ? CWnd::FromHandle(owner)->GetTopLevelParent() : nullptr;
        if (top && dynamic_cast<CFrameWnd*>(top)) {
            top->SendMessage(WM_COMMANDHELP, 0, topic);
            return;
        }
        if (CWinApp* app = AfxGetApp())
            app->WinHelpInternal(topic, topic ? HELP_CONTEXT : HELP_CONTENTS);
    });
}

void TakeMnemonics(QMenu* menu) {
    static MnemonicKeys* filter = new MnemonicKeys;
    menu->installEventFilter(filter);
}

void ForgetViewsOf(HMENU menu) {
    for (auto& view : g_views)
        if (view.source == menu)
            view.source = nullptr;
}

void Sync(QWidget* container, HMENU source, HWND owner, const std::function<void(UINT)>& choose);

void Changed(HMENU menu) {
    if (!menu)
        return;
    // A bar follows its own top-level items only; it is rebuilt when their shape changes.
    for (HWND h : AllWindows())
        if (WindowRecord* r = FindRecord(h); r && r->menu && reinterpret_cast<HMENU>(r->menu) == menu)
            RefreshMenuBar(h);
    std::erase_if(g_views, [](const MenuView& view) { return !view.widget; });
    // A popup that is not shown is filled afresh when it opens.
    const std::vector<MenuView> views = g_views;
    for (const MenuView& view : views)
        if (view.widget && view.source == menu && view.widget->isVisible())
            Sync(view.widget, view.source, view.owner, view.choose);
}

void ApplyItem(QAction* action, const MENU__::Item& item) {
    const QString text = ToQt(item.text);
    if (action->text() != text)
        action->setText(text);
    action->setEnabled(!(item.flags & (MF_GRAYED | MF_DISABLED)));
    if (item.popup)
        return;
    action->setCheckable(item.flags & MF_CHECKED);
    action->setChecked(item.flags & MF_CHECKED);
    action->setData(item.id);
    QFont font = action->font();
    font.setBold(item.flags & MF_DEFAULT);
    action->setFont(font);
}

QAction* AddItem(QWidget* container, const MENU__::Item& item, int index, HWND owner,
                 const std::function<void(UINT)>& choose) {
    if (item.flags & MF_SEPARATOR) {
        auto* separator = new QAction(container);
        separator->setSeparator(true);
        container->addAction(separator);
        return separator;
    }
    if (item.popup) {
        auto* sub = new QMenu(ToQt(item.text), container);
        TakeMnemonics(sub);
        HMENU popup = item.popup;
        g_views.push_back(MenuView{sub, popup, owner, choose});
        QPointer<QMenu> guard(sub);
        QObject::connect(sub, &QMenu::aboutToShow, [guard, popup, owner, choose, index]() {
            // The owner sets the items' state first (update-UI handlers run here).
            if (owner && Live(popup))
                Send(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), index);
            if (guard)
                Sync(guard, popup, owner, choose);
        });
        QAction* action = sub->menuAction();
        action->setProperty(kPopupProperty, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(popup)));
        ApplyItem(action, item);
        container->addAction(action);
        return action;
    }
    auto* action = new QAction(ToQt(item.text), container);
    ApplyItem(action, item);
    // The command is read when chosen: an item changed in place keeps its action.
    QObject::connect(action, &QAction::triggered, [choose, action]() { choose(action->data().toUInt()); });
    container->addAction(action);
    return action;
}

HMENU PopupOf(const QAction* action) {
    return reinterpret_cast<HMENU>(action->property(kPopupProperty).value<quintptr>());
}

// Whether the Qt items stand for the menu's items one for one (separators, commands, the same
// sub-menus), so that only their texts and states need to follow.
bool SameShape(QWidget* container, HMENU source) {
    const QList<QAction*> actions = container->actions();
    if (!Live(source))
        return actions.isEmpty();
    if (static_cast<std::size_t>(actions.size()) != source->items.size())
        return false;
    for (std::size_t i = 0; i < source->items.size(); ++i) {
        const MENU__::Item& item = source->items[i];
        const QAction* action = actions[static_cast<qsizetype>(i)];
        if (static_cast<bool>(item.flags & MF_SEPARATOR) != action->isSeparator())
            return false;
        if (!(item.flags & MF_SEPARATOR) && PopupOf(action) != item.popup)
            return false;
    }
    return true;
}

void Sync(QWidget* container, HMENU source, HWND owner, const std::function<void(UINT)>& choose) {
    if (SameShape(container, source)) {
        const QList<QAction*> actions = container->actions();
        for (std::size_t i = 0; Live(source) && i < source->items.size(); ++i)
            if (!(source->items[i].flags & MF_SEPARATOR))
                ApplyItem(actions[static_cast<qsizetype>(i)], source->items[i]);
        return;
    }
    // A command chosen from the menu may replace or remove it: the old items are deleted once control
    // is back in the event loop, never inside the signal of their own item.
    for (QAction* action : container->actions()) {
        container->removeAction(action);
        if (PopupOf(action)) {
            if (auto* sub = qobject_cast<QMenu*>(action->parent())) {
                sub->hide();
                sub->deleteLater();
            }
        } else if (action->parent() == container) {
            action->deleteLater();
        }
    }
    if (!Live(source))
        return;
    for (std::size_t i = 0; i < source->items.size(); ++i)
        AddItem(container, source->items[i], static_cast<int>(i), owner, choose);
}

QStringList Texts(HMENU menu) {
    QStringList texts;
    if (Live(menu))
        for (const auto& item : menu->items)
            if (!(item.flags & MF_SEPARATOR))
                texts << ToQt(item.text);
    return texts;
}

} // namespace

namespace qrt::ui {

void RefreshMenuBar(HWND window) {
    WindowRecord* r = FindRecord(window);
    auto* widget = r ? dynamic_cast<WindowWidget*>(r->widget.data()) : nullptr;
    if (!widget)
        return;
    HMENU menu = r->menu ? Live(reinterpret_cast<HMENU>(r->menu)) : nullptr;
    if (!menu) {
        if (widget->menuBar) {
            widget->menuBar->hide();
            widget->menuBar->deleteLater();
        }
        widget->menuBar = nullptr;
        widget->PlaceBars();
        return;
    }
    auto* bar = dynamic_cast<QMenuBar*>(widget->menuBar);
    const bool fresh = !bar;
    if (!bar) {
        bar = new QMenuBar(widget);
        bar->setNativeMenuBar(false);
        new MenuBarFocus(bar);
        widget->menuBar = bar;
    }
    const bool reshaped = !SameShape(bar, menu);
    // The command is posted, as the platform's menus do: it runs once the popup has finished with the key
    // or click that chose it. A command may run a loop of its own (a dialog) and replace the frame's
    // menus there, which deletes the popup whose key handler would otherwise go on after it returns.
    Sync(bar, menu, window,
         [window](UINT id) { ::PostMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0); });
    if (fresh || reshaped) {
        bar->show();
        widget->PlaceBars();
    }
}

} // namespace qrt::ui

IMPLEMENT_DYNAMIC(CMenu, CObject)

CMenu::CMenu() = default;

CMenu::~CMenu() {
    DestroyMenu();
}

CMenu* CMenu::FromHandle(HMENU menu) {
    HMENU live = Live(menu);
    if (!live)
        return nullptr;
    if (!live->owner) {
        // A wrapper that lives with the menu, as the framework's temporary objects do.
        live->temporary = std::make_unique<CMenu>();
        live->temporary->m_hMenu = live;
        live->owner = live->temporary.get();
    }
    return live->owner;
}

BOOL CMenu::CreateMenu() {
    return Attach(::CreateMenu());
}

BOOL CMenu::CreatePopupMenu() {
    return Attach(::CreatePopupMenu());
}

BOOL CMenu::LoadMenu(UINT id) {
    return LoadMenu(MAKEINTRESOURCE(id));
}

BOOL CMenu::LoadMenu(LPCSTR name) {
    HMENU menu = ::LoadMenu(nullptr, name);
    return menu && Attach(menu);
}

BOOL CMenu::LoadMenuIndirect(const MenuTemplate* source) {
    if (!source || m_hMenu)
        return FALSE;
    HMENU root = NewMenu(false);
    std::vector<HMENU> stack{root};
    for (std::size_t i = 0; i < source->count; ++i) {
        const MenuItemTemplate& line = source->items[i];
        if (line.flags == MF_END && !line.text && !line.id) {
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        if (line.flags & MF_POPUP) {
            HMENU popup = NewMenu(true);
            stack.back()->items.push_back(MakeItem(line.flags, reinterpret_cast<UINT_PTR>(popup), line.text));
            stack.push_back(popup);
            continue;
        }
        stack.back()->items.push_back(MakeItem(line.flags, line.id, line.text));
        if ((line.flags & MF_END) && stack.size() > 1)
            stack.pop_back();
    }
    return Attach(root);
}

BOOL CMenu::DestroyMenu() {
    if (!m_hMenu)
        return FALSE;
    HMENU menu = Detach();
    FreeMenu(menu);
    Changed(menu);
    return TRUE;
}

BOOL CMenu::Attach(HMENU menu) {
    if (m_hMenu || !Live(menu))
        return FALSE;
    m_hMenu = menu;
    if (!menu->owner)
        menu->owner = this;
    return TRUE;
}

HMENU CMenu::Detach() {
    HMENU menu = m_hMenu;
    if (Live(menu) && menu->owner == this)
        menu->owner = nullptr;
    m_hMenu = nullptr;
    return menu;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    return ::AppendMenu(m_hMenu, flags, idOrPopup, text);
}

BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    HMENU menu = Live(m_hMenu);
    if (!menu)
        return FALSE;
    HMENU holder = menu;
    std::size_t at = menu->items.size();
    if (flags & MF_BYPOSITION) {
        if (position != static_cast<UINT>(-1))
            at = std::min<std::size_t>(position, menu->items.size());
    } else if (FindItem(menu, position, MF_BYCOMMAND, &holder)) {
        for (std::size_t i = 0; i < holder->items.size(); ++i)
            if (!holder->items[i].popup && holder->items[i].id == position)
                at = i;
    }
    holder->items.insert(holder->items.begin() + static_cast<long>(at), MakeItem(flags, idOrPopup, text));
    Changed(holder);
    return TRUE;
}

BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    HMENU holder = nullptr;
    MENU__::Item* item = FindItem(m_hMenu, position, flags, &holder);
    if (!item)
        return FALSE;
    *item = MakeItem(flags, idOrPopup, text);
    Changed(holder);
    return TRUE;
}

BOOL CMenu::DeleteMenu(UINT position, UINT flags) {
    HMENU holder = nullptr;
    MENU__::Item* item = FindItem(m_hMenu, position, flags, &holder);
    if (!item)
        return FALSE;
    if (item->popup)
        FreeMenu(item->popup);
    holder->items.erase(holder->items.begin() + (item - holder->items.data()));
    Changed(holder);
    return TRUE;
}

BOOL CMenu::RemoveMenu(UINT position, UINT flags) {
    HMENU holder = nullptr;
    MENU__::Item* item = FindItem(m_hMenu, position, flags, &holder);
    if (!item)
        return FALSE;
    holder->items.erase(holder->items.begin() + (item - holder->items.data()));
    Changed(holder);
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT item, UINT enable) {
    return ::EnableMenuItem(m_hMenu, item, enable);
}

UINT CMenu::CheckMenuItem(UINT item, UINT check) {
    return ::CheckMenuItem(m_hMenu, item, check);
}

BOOL CMenu::CheckMenuRadioItem(UINT first, UINT last, UINT item, UINT flags) {
    HMENU menu = Live(m_hMenu);
    if (!menu)
        return FALSE;
    std::set<HMENU> holders;
    for (UINT i = first; i <= last; ++i) {
        HMENU holder = nullptr;
        if (MENU__::Item* entry = FindItem(menu, i, flags, &holder)) {
            entry->flags &= ~MF_CHECKED;
            if (i == item)
                entry->flags |= MF_CHECKED | MFT_RADIOCHECK;
            holders.insert(holder);
        }
    }
    for (HMENU holder : holders)
        Changed(holder);
    return TRUE;
}

BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
    HMENU menu = Live(m_hMenu);
    if (!menu)
        return FALSE;
    for (auto& entry : menu->items)
        entry.flags &= ~MF_DEFAULT;
    MENU__::Item* entry = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
    if (entry)
        entry->flags |= MF_DEFAULT;
    return entry != nullptr;
}

UINT CMenu::GetMenuState(UINT item, UINT flags) const {
    return ::GetMenuState(m_hMenu, item, flags);
}

int CMenu::GetMenuItemCount() const {
    return ::GetMenuItemCount(m_hMenu);
}

UINT CMenu::GetMenuItemID(int position) const {
    return ::GetMenuItemID(m_hMenu, position);
}

int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    MENU__::Item* entry = FindItem(m_hMenu, item, flags);
    text = entry ? entry->text : CString();
    return static_cast<int>(text.size());
}

CMenu* CMenu::GetSubMenu(int position) const {
    return FromHandle(::GetSubMenu(m_hMenu, position));
}

BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, const RECT* unused) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, unused);
}

HMENU CreateMenu() {
    return NewMenu(false);
}

HMENU CreatePopupMenu() {
    return NewMenu(true);
}

HMENU LoadMenu(HINSTANCE module, LPCSTR name) {
    HRSRC found = FindResource(module, name, RT_MENU);
    if (!found) {
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return nullptr;
    }
    CMenu loader;
    if (!loader.LoadMenuIndirect(static_cast<const MenuTemplate*>(LockResource(found))))
        return nullptr;
    return loader.Detach();
}

BOOL DestroyMenu(HMENU menu) {
    if (!Live(menu))
        return FALSE;
    CMenu* owner = menu->owner;
    if (owner)
        owner->Detach();
    FreeMenu(menu);
    Changed(menu);
    return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCSTR text) {
    if (!Live(menu))
        return FALSE;
    menu->items.push_back(MakeItem(flags, idOrPopup, text));
    Changed(menu);
    return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || position >= static_cast<int>(menu->items.size()))
        return nullptr;
    return menu->items[static_cast<std::size_t>(position)].popup;
}

int GetMenuItemCount(HMENU menu) {
    return Live(menu) ? static_cast<int>(menu->items.size()) : -1;
}

UINT GetMenuItemID(HMENU menu, int position) {
    if (!Live(menu) || position < 0 || position >= static_cast<int>(menu->items.size()))
        return static_cast<UINT>(-1);
    const auto& item = menu->items[static_cast<std::size_t>(position)];
    return item.popup ? static_cast<UINT>(-1) : (item.flags & MF_SEPARATOR) ? 0 : item.id;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    MENU__::Item* entry = FindItem(menu, item, flags);
    if (!entry)
        return static_cast<UINT>(-1);
    UINT state = entry->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_DEFAULT);
    if (entry->popup)
        state |= MF_POPUP | (static_cast<UINT>(entry->popup->items.size()) << 8);
    return state;
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    HMENU holder = nullptr;
    MENU__::Item* entry = FindItem(menu, item, enable & MF_BYPOSITION, &holder);
    if (!entry)
        return static_cast<UINT>(-1);
    UINT old = entry->flags & (MF_GRAYED | MF_DISABLED);
    entry->flags = (entry->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    if (old != (entry->flags & (MF_GRAYED | MF_DISABLED)))
        Changed(holder);
    return old;
}

UINT CheckMenuItem(HMENU menu, UINT item, UINT check) {
    HMENU holder = nullptr;
    MENU__::Item* entry = FindItem(menu, item, check & MF_BYPOSITION, &holder);
    if (!entry)
        return static_cast<UINT>(-1);
    UINT old = entry->flags & MF_CHECKED;
    entry->flags = (entry->flags & ~MF_CHECKED) | (check & MF_CHECKED);
    if (old != (entry->flags & MF_CHECKED))
        Changed(holder);
    return old;
}

BOOL TrackPopupMenu(HMENU source, UINT flags, int x, int y, int, HWND owner, const RECT*) {
    if (!Live(source)) {
        SetLastError(1401); // ERROR_INVALID_MENU_HANDLE
        return FALSE;
    }
    EnsureApplication();
    if (owner && !(flags & TPM_NONOTIFY))
        Send(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(source), 0);
    QPointer<QMenu> menu = new QMenu(OwnerWidgetOf(owner));
    UINT chosen = 0;
    bool running = false;
    auto choose = [&chosen, &menu](UINT id) {
        chosen = id;
        if (menu)
            menu->close();
    };
    g_views.push_back(MenuView{menu.data(), source, owner, choose});
    Sync(menu, source, owner, choose);
    HWND h = AdoptWidget(menu, "#32768", nullptr, nullptr, 0);
    TakeMnemonics(menu); // after the window's own filter, so that it sees the letters first
    ModalRequest request;
    request.kind = ModalKind::PopupMenu;
    request.window = h;
    request.text = FromQt(Texts(source).join('\n'));
    request.cancelResult = 0;
    request.run = [&]() {
        running = true;
        menu->exec(QPoint(x, y));
        running = false;
        return static_cast<int>(chosen);
    };
    request.end = [&](int id) {
        chosen = static_cast<UINT>(id);
        if (menu)
            menu->close();
    };
    request.running = [&]() { return running && menu && menu->isVisible(); };
    request.press = [&](int id) {
        if (!menu)
            return false;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && action->data().toUInt() == static_cast<UINT>(id) &&
                action->isEnabled()) {
                choose(static_cast<UINT>(id));
                return true;
            }
        return false;
    };
    RunModal(request);
    if (menu) {
        ::DestroyWindow(h);
        delete menu;
    }
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen);
    if (chosen && owner)
        ::PostMessage(owner, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(chosen), 0), 0);
    return chosen != 0;
}

HMENU GetMenu(HWND window) {
    WindowRecord* r = FindRecord(window);
    return r ? reinterpret_cast<HMENU>(r->menu) : nullptr;
}

BOOL SetMenu(HWND window, HMENU menu) {
    WindowRecord* r = FindRecord(window);
    if (!r || (menu && !Live(menu)))
        return FALSE;
    r->menu = menu;
    RefreshMenuBar(window);
    return TRUE;
}

HMENU GetSystemMenu(HWND window, BOOL revert) {
    WindowRecord* r = FindRecord(window);
    if (!r)
        return nullptr;
    if (revert) {
        if (r->systemMenu)
            DestroyMenu(reinterpret_cast<HMENU>(r->systemMenu));
        r->systemMenu = nullptr;
        return nullptr;
    }
    if (!r->systemMenu) {
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
        r->systemMenu = reinterpret_cast<decltype(r->systemMenu)>(menu);
    }
    return reinterpret_cast<HMENU>(r->systemMenu);
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
    return CMenu::FromHandle(::GetSystemMenu(m_hWnd, revert));
}

BOOL DrawMenuBar(HWND window) {
    RefreshMenuBar(window);
    return TRUE;
}

CMenu* CWnd::GetMenu() const {
    return CMenu::FromHandle(::GetMenu(m_hWnd));
}

BOOL CWnd::SetMenu(CMenu* menu) {
    return ::SetMenu(m_hWnd, menu ? menu->m_hMenu : nullptr);
}

HACCEL LoadAccelerators(HINSTANCE module, LPCSTR name) {
    HRSRC found = FindResource(module, name, RT_ACCELERATOR);
    if (!found)
        return nullptr;
    const auto* entries = static_cast<const ACCEL*>(LockResource(found));
    const auto count = static_cast<std::size_t>(SizeofResource(module, found) / sizeof(ACCEL));
    if (!entries || count == 0)
        return nullptr;
    // As on the original platform, a table loaded from resources belongs to the system and is freed
    // with the process: every loader of one resource shares one table (callers never destroy it).
    static std::mutex guard;
    static std::map<HRSRC, std::unique_ptr<ACCELTABLE__>> loaded; // guarded by guard
    static std::vector<std::unique_ptr<ACCELTABLE__>> replaced;   // guarded by guard; may still be in use
    std::lock_guard lock(guard);
    std::unique_ptr<ACCELTABLE__>& table = loaded[found];
    // A module loaded where an unloaded one was may reuse the resource's address with other entries.
    if (!table || !std::equal(entries, entries + count, table->entries.begin(), table->entries.end(),
                              [](const ACCEL& a, const ACCEL& b) {
                                  return a.fVirt == b.fVirt && a.key == b.key && a.cmd == b.cmd;
                              })) {
        auto fresh = std::make_unique<ACCELTABLE__>();
        fresh->entries.assign(entries, entries + count);
        fresh->fromResource = true;
        if (table)
            replaced.push_back(std::move(table));
        table = std::move(fresh);
    }
    return table.get();
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
    if (!entries || count <= 0)
        return nullptr;
    auto* table = new ACCELTABLE__;
    table->entries.assign(entries, entries + count);
    return table;
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    if (table && table->fromResource)
        return FALSE;
    delete table;
    return TRUE;
}

int TranslateAccelerator(HWND window, HACCEL table, MSG* msg) {
    if (!table || !msg)
        return 0;
    bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool character = msg->message == WM_CHAR;
    if (!keyDown && !character)
        return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool control = GetKeyState(VK_CONTROL) < 0;
    bool alt = GetKeyState(VK_MENU) < 0;
    for (const ACCEL& entry : table->entries) {
        bool virtualKey = entry.fVirt & FVIRTKEY;
        if (virtualKey != keyDown || entry.key != static_cast<WORD>(msg->wParam))
            continue;
        if (virtualKey && (static_cast<bool>(entry.fVirt & FSHIFT) != shift ||
                           static_cast<bool>(entry.fVirt & FCONTROL) != control ||
                           static_cast<bool>(entry.fVirt & FALT) != alt))
            continue;
        Send(window, WM_COMMAND, MAKEWPARAM(entry.cmd, 1), 0);
        return 1;
    }
    return 0;
}
