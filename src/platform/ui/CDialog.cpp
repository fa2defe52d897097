// Dialogs: the dialog window class, building controls from templates (exact placement or automatic
// layout), modal and modeless dialogs, and plain dialog procedures.
#include "platform/ui/CDialog.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "platform/Resources.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/DialogLoopSupport.h"
#include "platform/ui/Help.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace {

// Holds the handle of the control that should take the focus once the dialog shows.
// SetInitialFocus stores it while the dialog is still hidden, and ApplyPendingFocus reads it and
// clears it when the dialog is shown.
const char* kPendingFocus = "qrtPendingFocus";
// The control whose text is marked when it gets the pending focus: the one the dialog starts in or is
// sent to (GotoDlgCtrl), not one that the dialog's own code gives the focus with SetFocus.
const char* kPendingMark = "qrtPendingFocusMark";
// The base units BuildDialogItems measured from the template's font. MapDialogRect reads them
// back, so rectangles it converts use the same scale the controls were placed with.
const char* kBaseUnits = "qrtBaseUnits";
// Set by BuildDialogItems: true when the template gives neither a width nor a height, so its
// controls are placed by the automatic layout.
const char* kAutoLayout = "qrtAutoLayout";
// Pixel size of an exact-placement template. ChildDialogWidget reports it as both size hints, so
// whatever holds the page sizes it to its template.
const char* kTemplateSize = "qrtTemplateSize";

// Runs from each dialog widget's showEvent. It does nothing unless a pending focus was stored, and
// it looks the handle up again in case the control is gone.
void ApplyPendingFocus(QWidget* dialog) {
    QVariant v = dialog->property(kPendingFocus);
    if (!v.isValid())
        return;
    const QVariant mark = dialog->property(kPendingMark);
    // Both properties are cleared before the focus moves, so a later show finds nothing pending
    // and leaves the focus where the user put it.
    dialog->setProperty(kPendingFocus, QVariant());
    dialog->setProperty(kPendingMark, QVariant());
    QWidget* target = WidgetOf(reinterpret_cast<HWND>(v.value<quintptr>()));
    if (!target)
        return;
    // The text is marked only when the mark names the same handle as the pending focus. With no
    // mark, or a mark naming another control, the control gets the focus and its text is left
    // alone.
    if (!mark.isValid() || mark.value<quintptr>() != v.value<quintptr>()) {
        target->setFocus(Qt::OtherFocusReason);
        return;
    }
    target->setFocus(Qt::TabFocusReason);
    // A text field that a dialog starts in has its text marked, so that typing replaces what it offers
    // (the focus itself arrives only once the window is active, for a reason that marks nothing).
    auto* edit = qobject_cast<QLineEdit*>(target);
    // A non-editable combo box has no line edit, so edit becomes null and nothing is selected.
    if (auto* combo = qobject_cast<QComboBox*>(target))
        edit = combo->lineEdit();
    if (edit)
        edit->selectAll();
}

// A dialog that is a child window (property pages, dialog bars, form views).
class ChildDialogWidget : public QWidget {
public:
    // Used for templates with WS_CHILD. It has no close or key handling of its own and only fits
    // its layout and applies the pending focus.
    explicit ChildDialogWidget(QWidget* parent) : QWidget(parent) {}

    // With an exact-placement template this returns the template's pixel size. With automatic
    // layout kTemplateSize is never set, so Qt's own hint applies.
    QSize sizeHint() const override {
        QVariant size = property(kTemplateSize);
        return size.isValid() ? size.toSize() : QWidget::sizeHint();
    }
    QSize minimumSizeHint() const override {
        QVariant size = property(kTemplateSize);
        return size.isValid() ? size.toSize() : QWidget::minimumSizeHint();
    }

protected:
    // Qt handles the event first and its result is returned unchanged. After a LayoutRequest the
    // layout is refitted with false, unlike the initial fit in BuildDialogItems, which passes
    // true.
    bool event(QEvent* event) override {
        bool handled = QWidget::event(event);
        if (event->type() == QEvent::LayoutRequest)
            FitDialogLayout(this, false);
        return handled;
    }
    // The base showEvent runs first, so the widget is already shown when the pending focus is
    // applied.
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        ApplyPendingFocus(this);
    }
};

// The popup window of a dialog. Escape, Enter and the close box become the commands the window system
// sends (IDCANCEL, the default button or IDOK).
class DialogWidget : public QDialog {
public:
    // Closing never goes through Qt directly. Every path becomes a WM_COMMAND, and the dialog's
    // own handlers decide whether to end.
    explicit DialogWidget(QWidget* parent) : QDialog(parent) {}

    // Escape and the close box reach reject. It sends IDCANCEL with the Cancel button's handle,
    // which is null when there is no such button, and leaves the window open until EndDialog is
    // called.
    void reject() override {
        if (HWND h = HandleOf(this))
            Send(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(h, IDCANCEL)));
    }
    // Left empty so that Qt's accept path cannot close the dialog behind the handlers' back.
    void accept() override {}

protected:
    // A text or a list that needs more room makes the window grow.
    bool event(QEvent* event) override {
        bool handled = QDialog::event(event);
        if (event->type() == QEvent::LayoutRequest)
            FitDialogLayout(this, false);
        return handled;
    }
    // Only a plain Enter or Return is taken over; any modifier, or any other key, goes to QDialog.
    // For example, focus in a field on a page whose DM_GETDEFID answers MAKELONG(1005,
    // DC_HASDEFID) sends command 1005 to that page, not to the dialog.
    void keyPressEvent(QKeyEvent* event) override {
        HWND h = HandleOf(this);
        if (h && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            event->modifiers() == 0) {
            // A child dialog around the focus (a property page) that made a button of its own the default
            // one answers with that button; else the window's default button, or OK.
            HWND target = h;
            DWORD def = 0;
            // Walks from the focused widget up to this dialog. The innermost child dialog that
            // reports a default identifier wins; widgets of other kinds are passed over.
            for (QWidget* w = QApplication::focusWidget(); w && w != this; w = w->parentWidget()) {
                HWND page = dynamic_cast<ChildDialogWidget*>(w) ? HandleOf(w) : nullptr;
                const DWORD own = page ? static_cast<DWORD>(Send(page, DM_GETDEFID, 0, 0)) : 0;
                if (HIWORD(own) == DC_HASDEFID) {
                    target = page;
                    def = own;
                    break;
                }
            }
            if (target == h)
                def = static_cast<DWORD>(Send(h, DM_GETDEFID, 0, 0));
            // A reply of MAKELONG(1005, DC_HASDEFID) gives id 1005; a reply of 0 falls back to
            // IDOK.
            int id = HIWORD(def) == DC_HASDEFID ? static_cast<int>(LOWORD(def)) : static_cast<int>(IDOK);
            HWND button = ::GetDlgItem(target, id);
            // When the default button exists but is disabled, Enter is swallowed and nothing is
            // sent. When no control has the id, the command is still sent, with a null button
            // handle.
            if (button && !::IsWindowEnabled(button))
                return;
            Send(target, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                 reinterpret_cast<LPARAM>(button));
            return;
        }
        QDialog::keyPressEvent(event);
    }
    // The window is activated before the pending focus is applied, so the focus lands in an active
    // window.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        if (HWND h = HandleOf(this))
            ::SetActiveWindow(h);
        ApplyPendingFocus(this);
    }
};

// Widget factory of the "#32770" class. WS_CHILD gives a plain child widget; any other style gives
// a QDialog whose frame buttons follow WS_SYSMENU and the two context-help styles.
QWidget* MakeDialogWidget(const CREATESTRUCT& cs, QWidget* parent) {
    if (cs.style & WS_CHILD)
        return new ChildDialogWidget(parent);
    auto* dialog = new DialogWidget(parent);
    Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (cs.style & WS_SYSMENU)
        flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if ((cs.style & DS_CONTEXTHELP) || (cs.dwExStyle & WS_EX_CONTEXTHELP))
        flags |= Qt::WindowContextHelpButtonHint;
    // Without WS_CAPTION every hint set above is dropped, including the close and help buttons,
    // and the window is frameless.
    if (!(cs.style & WS_CAPTION))
        flags = Qt::Dialog | Qt::FramelessWindowHint;
    dialog->setWindowFlags(flags);
    return dialog;
}

// Returns the first child, in ChildWindows order, that is a push button Qt marks as default, or
// null.
HWND FindDefaultButton(HWND dialog) {
    for (HWND h : ChildWindows(dialog))
        if (auto* button = qobject_cast<QPushButton*>(WidgetOf(h)); button && button->isDefault())
            return h;
    return nullptr;
}

// Window procedure of the "#32770" class. It handles close and default-button messages and passes
// all others to DefWindowProc.
LRESULT DefDlgProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // A popup's close becomes IDCANCEL; a child dialog ignores it. Both return 0 without
        // calling DefWindowProc, so WM_CLOSE never destroys the window here.
        if (!(::GetWindowLongPtr(h, GWL_STYLE) & WS_CHILD))
            Send(h, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(::GetDlgItem(h, IDCANCEL)));
        return 0;
    case DM_GETDEFID: {
        HWND button = FindDefaultButton(h);
        if (!button)
            return 0;
        // Low word is the button's control id, high word DC_HASDEFID. A 0 result means there is no
        // default button, and the Enter handling falls back to IDOK.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(::GetDlgCtrlID(button)), DC_HASDEFID));
    }
    case DM_SETDEFID: {
        // Every push-button child is restyled: the one whose id equals wParam becomes
        // BS_DEFPUSHBUTTON and the rest BS_PUSHBUTTON. If no id matches, none stays default.
        // Owner-drawn buttons are skipped so their type bits are not overwritten.
        for (HWND child : ChildWindows(h)) {
            auto* button = qobject_cast<QPushButton*>(WidgetOf(child));
            if (!button || ((::GetWindowLongPtr(child, GWL_STYLE) & BS_TYPEMASK) == BS_OWNERDRAW))
                continue;
            bool def = ::GetDlgCtrlID(child) == static_cast<int>(wParam);
            Send(child, BM_SETSTYLE, def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
        }
        return TRUE;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// How a template item becomes a window: the class it is created with, and the style bits added to
// the template's own.
struct ItemClass {
    const char* className;
    DWORD baseStyle;
    DWORD typeMask; // style bits that choose the control's type; the item's own win when nonzero
    // When true, WS_TABSTOP is forced on, and the template cannot clear it.
    bool tabStop;
};

// GroupEnd maps to Static only for completeness; BuildDialogItems skips GroupEnd items before
// calling this. A custom item without a class name is created as a Static.
ItemClass ClassOf(const DialogItem& item) {
    switch (item.kind) {
    case DialogControl::Static:
        return {"Static", 0, 0, false};
    case DialogControl::GroupBox:
        return {"Button", BS_GROUPBOX, BS_TYPEMASK, false};
    case DialogControl::Edit:
        return {"Edit", WS_BORDER, 0, true};
    case DialogControl::PushButton:
        return {"Button", BS_PUSHBUTTON, BS_TYPEMASK, true};
    case DialogControl::CheckBox:
        return {"Button", BS_AUTOCHECKBOX, BS_TYPEMASK, true};
    case DialogControl::RadioButton:
        return {"Button", BS_AUTORADIOBUTTON, BS_TYPEMASK, false};
    case DialogControl::ComboBox:
        return {"ComboBox", CBS_DROPDOWNLIST | WS_VSCROLL, 0x3, true};
    case DialogControl::ListBox:
        return {"ListBox", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 0, true};
    case DialogControl::ListView:
        return {"SysListView32", WS_BORDER, 0, true};
    case DialogControl::TreeView:
        return {"SysTreeView32", WS_BORDER, 0, true};
    case DialogControl::TrackBar:
        return {"msctls_trackbar32", 0, 0, true};
    case DialogControl::Spin:
        return {"msctls_updown32", 0, 0, false};
    case DialogControl::Progress:
        return {"msctls_progress32", WS_BORDER, 0, false};
    case DialogControl::Tab:
        return {"SysTabControl32", 0, 0, true};
    case DialogControl::Animation:
        return {"SysAnimate32", 0, 0, false};
    case DialogControl::Custom:
        return {item.className ? item.className : "Static", 0, 0, true};
    case DialogControl::GroupEnd:
        break;
    }
    return {"Static", 0, 0, false};
}

// Example: a PushButton with style 0 has no type bits, so BS_PUSHBUTTON is added, then WS_TABSTOP,
// WS_CHILD and WS_VISIBLE. An Edit has typeMask 0, so its whole base style, WS_BORDER, is always
// added.
DWORD ItemStyle(const DialogItem& item, const ItemClass& cls) {
    DWORD style = item.style;
    if (cls.typeMask && (style & cls.typeMask) == 0)
        style |= cls.baseStyle & cls.typeMask;
    style |= cls.baseStyle & ~cls.typeMask;
    if (cls.tabStop)
        style |= WS_TABSTOP;
    style |= WS_CHILD;
    if (!item.hidden)
        style |= WS_VISIBLE;
    return style;
}

// A radio item whose type bits are anything but BS_RADIOBUTTON counts as automatic, including type
// bits 0, which ItemStyle turns into BS_AUTORADIOBUTTON.
bool IsAutoRadio(const DialogItem& item) {
    return item.kind == DialogControl::RadioButton && (item.style & BS_TYPEMASK) != BS_RADIOBUTTON;
}

// Which items start a group (WS_GROUP). A choice's radio buttons are one group up to the first item after
// them that is neither a radio button nor a text: a text between them (a choice's explanation, a note)
// belongs to the choice, and so do the controls that stand between two of its buttons with no text among
// them (a button's own list, field or check box). A frame's end ends it, and whatever comes after the
// frame starts a group of its own; a WS_GROUP of the template's own is kept.
std::vector<bool> GroupStarts(const DialogTemplate& t) {
    std::vector<bool> starts(t.itemCount, false);
    // Controls that may belong to one radio button: anything except radio buttons, texts, frames
    // and frame ends, and not marked WS_GROUP.
    const auto ownControl = [&](std::size_t i) {
        const DialogItem& item = t.items[i];
        return item.kind != DialogControl::RadioButton && item.kind != DialogControl::Static &&
               item.kind != DialogControl::GroupBox && item.kind != DialogControl::GroupEnd &&
               !(item.style & WS_GROUP);
    };
    bool inChoice = false;
    bool frameEnded = false;
    // Example: radio A, edit E, radio B, text S, button X. At E the look-ahead reaches B, so
    // ownUntil becomes 2 and E stays in the choice. At X it runs off the end, so X starts a group.
    // Result: starts at A and X only.
    std::size_t ownUntil = 0; // the items before it are a button's own controls, in its choice
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        if (item.kind == DialogControl::GroupEnd) {
            // A frame end forces a new group only if a choice was open when it came; outside a
            // choice it leaves frameEnded as it was.
            frameEnded = frameEnded || inChoice;
            inChoice = false;
            continue;
        }
        const bool radio = item.kind == DialogControl::RadioButton;
        const bool text = item.kind == DialogControl::Static;
        // An item starts a group when the template marks it, when it follows a frame end that
        // closed a choice, or when it is the first radio button after a non-choice item.
        bool start = (item.style & WS_GROUP) || frameEnded || (radio && !inChoice);
        // Each non-radio, non-text item inside a choice looks ahead past the run of own-controls.
        // If a radio button without WS_GROUP follows, the run stays in the choice; otherwise this
        // item ends the choice.
        if (!radio && !text && inChoice && i >= ownUntil) {
            std::size_t next = i;
            while (next < t.itemCount && ownControl(next))
                ++next;
            if (next < t.itemCount && t.items[next].kind == DialogControl::RadioButton &&
                !(t.items[next].style & WS_GROUP))
                ownUntil = next;
            else
                start = true;
        }
        starts[i] = start;
        // Texts keep the choice open, and so do own-controls before ownUntil. Any other non-radio
        // item closes it.
        inChoice = radio || (inChoice && (text || i < ownUntil));
        // Reset once the item after the frame end has used it; consecutive GroupEnd items skip
        // this line, so the flag carries across them.
        frameEnded = false;
    }
    return starts;
}

} // namespace

namespace qrt::ui {

// "#32770" gets the dialog procedure and widget factory. The other framework classes get
// DefWindowProc and a null factory.
void RegisterDialogClasses() {
    RegisterBuiltInClass("#32770", &DefDlgProc, &MakeDialogWidget);
    // The framework's default classes of plain windows, views and frames.
    for (const char* name : {"AfxWnd", "AfxFrameOrView", "AfxControlBar", "AfxMDIFrame"})
        RegisterBuiltInClass(name, &::DefWindowProc, nullptr);
}

// The object being created is registered only around CreateWindowEx, so no later window binds to
// it. The window is made hidden and zero-sized, and child windows get no caption; controls are
// built only when the window exists.
HWND CreateTemplateWindow(CWnd* object, const DialogTemplate& t, DWORD style, HWND parent, int id) {
    EnsureApplication();
    SetCreatingObject(object);
    HWND h =
        ::CreateWindowEx(0, "#32770", (style & WS_CHILD) ? nullptr : t.caption, style & ~WS_VISIBLE, 0, 0, 0,
                         0, parent, static_cast<UINT_PTR>(static_cast<LONG_PTR>(id)), nullptr, nullptr);
    SetCreatingObject(nullptr);
    if (h)
        BuildDialogItems(h, t);
    return h;
}

// On a visible dialog the control takes the focus now, with its text unmarked. On a hidden one,
// both properties name the same control, so ApplyPendingFocus marks its text when the dialog
// shows.
void SetInitialFocus(HWND dialog, HWND control) {
    QWidget* d = WidgetOf(dialog);
    if (!d)
        return;
    QWidget* target = WidgetOf(control);
    if (d->isVisible() && target) {
        target->setFocus(Qt::OtherFocusReason);
    } else {
        d->setProperty(kPendingFocus, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(control)));
        d->setProperty(kPendingMark, QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(control)));
    }
}

// Returns false only when the handle has no widget. Controls that fail to be created are logged
// and skipped, and the build still succeeds.
bool BuildDialogItems(HWND dialog, const DialogTemplate& t) {
    QWidget* dialogWidget = WidgetOf(dialog);
    if (!dialogWidget)
        return false;
    QFont font = DialogFont(t.pointSize);
    dialogWidget->setFont(font);
    QSize units = DialogBaseUnits(font);
    dialogWidget->setProperty(kBaseUnits, units);
    bool automatic = t.cx == 0 && t.cy == 0;
    dialogWidget->setProperty(kAutoLayout, automatic);
    // Dialog units to pixels, a quarter of the horizontal base unit and an eighth of the vertical
    // one, truncated. With units 8 x 16, x = 10 gives 20 px and y = 14 gives 28 px.
    auto px = [&](int du) { return du * units.width() / 4; };
    auto py = [&](int du) { return du * units.height() / 8; };

    // Create every control in template order (that order is the tab and group order).
    std::vector<HWND> handles(t.itemCount, nullptr);
    const std::vector<bool> groupStarts = GroupStarts(t);
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        if (item.kind == DialogControl::GroupEnd)
            continue;
        ItemClass cls = ClassOf(item);
        DWORD style = ItemStyle(item, cls);
        if (groupStarts[i])
            style |= WS_GROUP;
        // With automatic layout every control starts at 0,0 with size 0. LayOutDialogItems places
        // them after all are created.
        HWND h = ::CreateWindowEx(0, cls.className, item.text, style, automatic ? 0 : px(item.x),
                                  automatic ? 0 : py(item.y), automatic ? 0 : px(item.cx),
                                  automatic ? 0 : py(item.cy), dialog,
                                  static_cast<UINT_PTR>(static_cast<LONG_PTR>(item.id)), nullptr, nullptr);
        if (!h) {
            std::fprintf(stderr, "dialog template: cannot create control %d of class %s\n", item.id,
                         cls.className);
            continue;
        }
        // Handles stay null for GroupEnd items and failed controls, so the buddy loops below skip
        // those positions.
        handles[i] = h;
        // Under exact placement a combo box keeps the template's width but takes its own size-hint
        // height.
        if (!automatic && item.kind == DialogControl::ComboBox)
            if (QWidget* w = WidgetOf(h))
                w->resize(w->width(), w->sizeHint().height());
    }
    // Labels give their mnemonic to the control after them.
    for (std::size_t i = 0; i + 1 < t.itemCount; ++i)
        if (handles[i] && IsDialogTextStatic(t.items[i]) && handles[i + 1] &&
            t.items[i + 1].kind != DialogControl::Static)
            SetLabelBuddy(handles[i], handles[i + 1]);
    // Spin buttons that take the item before them as buddy.
    for (std::size_t i = 1; i < t.itemCount; ++i)
        if (handles[i] && t.items[i].kind == DialogControl::Spin && (t.items[i].style & UDS_AUTOBUDDY) &&
            handles[i - 1])
            Send(handles[i], UDM_SETBUDDY, reinterpret_cast<WPARAM>(handles[i - 1]), 0);

    // Exact placement ends here. It records the template's pixel size for the size hints and
    // returns before any automatic layout.
    if (!automatic) {
        // A page's own size is what its sheet must show.
        dialogWidget->setProperty(kTemplateSize, QSize(px(t.cx), py(t.cy)));
        dialogWidget->resize(px(t.cx), py(t.cy));
        return true;
    }
    // Whether the dialog is a child window is read from its created style and passed to the
    // layout.
    LayOutDialogItems(dialogWidget, t, handles, (::GetWindowLongPtr(dialog, GWL_STYLE) & WS_CHILD) != 0);
    FitDialogLayout(dialogWidget, true);
    return true;
}

} // namespace qrt::ui

// An explicit module is searched alone. A null module tries the application's resource handle
// first, then the null module. Returns null when no template is found.
const DialogTemplate* FindDialogTemplate(HINSTANCE module, LPCSTR name) {
    HRSRC found = nullptr;
    if (module)
        found = FindResource(module, name, RT_DIALOG);
    if (!found && !module && AfxGetResourceHandle())
        found = FindResource(AfxGetResourceHandle(), name, RT_DIALOG);
    if (!found && !module)
        found = FindResource(nullptr, name, RT_DIALOG);
    return found ? static_cast<const DialogTemplate*>(LockResource(found)) : nullptr;
}

// Collects every problem found rather than stopping at the first; an empty array means none. The
// unnamed identifiers listed on the next lines may repeat.
CStringArray CheckDialogTemplate(const DialogTemplate& t) {
    CStringArray problems;
    std::set<int> ids;
    bool automatic = t.cx == 0 && t.cy == 0;
    auto describe = [](std::size_t index, const DialogItem& item) {
        return "item " + std::to_string(index) + " (id " + std::to_string(item.id) + ")";
    };
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        const DialogItem& item = t.items[i];
        if (item.kind == DialogControl::GroupEnd)
            continue;
        bool unnamed = item.id == IDC_STATIC || item.id == 0xFFFF || item.id == 0;
        if (!unnamed && !ids.insert(item.id).second)
            problems.push_back(describe(i, item) + ": identifier repeats");
        bool hasRect = item.x || item.y || item.cx || item.cy;
        if (automatic && hasRect)
            problems.push_back(describe(i, item) + ": rectangle in a template with automatic layout");
        if (!automatic && (item.cx <= 0 || item.cy <= 0))
            problems.push_back(describe(i, item) + ": no size in a template with exact placement");
        if (item.kind == DialogControl::Spin && (item.style & UDS_AUTOBUDDY) &&
            (i == 0 || !IsDialogField(t.items[i - 1].kind)))
            problems.push_back(describe(i, item) + ": spin button without a field before it");
        if (item.place != DialogPlace::Auto && !automatic)
            problems.push_back(describe(i, item) + ": place hint in a template with exact placement");
        if ((item.place == DialogPlace::Side || item.place == DialogPlace::Command) &&
            item.kind != DialogControl::PushButton)
            problems.push_back(describe(i, item) + ": only push buttons go to the side or the command row");
        if (item.kind == DialogControl::Custom && !item.className)
            problems.push_back(describe(i, item) + ": custom control without a class name");
    }
    // An automatic radio button alone in its group stays checked beside any other button clicked: the
    // grouping has cut a choice in two.
    const std::vector<bool> groupStarts = GroupStarts(t);
    // For each automatic radio button it walks back to its group's start, then counts automatic
    // radio buttons up to the next start. GroupEnd items are never group starts, so they do not
    // split the count.
    for (std::size_t i = 0; i < t.itemCount; ++i) {
        if (!IsAutoRadio(t.items[i]))
            continue;
        std::size_t first = i;
        while (first > 0 && !groupStarts[first])
            --first;
        std::size_t buttons = 0;
        for (std::size_t j = first; j < t.itemCount && (j == first || !groupStarts[j]); ++j)
            if (t.items[j].kind != DialogControl::GroupEnd && IsAutoRadio(t.items[j]))
                ++buttons;
        if (buttons == 1)
            problems.push_back(describe(i, t.items[i]) + ": radio button alone in its group");
    }
    return problems;
}

// ---------------------------------------------------------------- CDialog

IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_MESSAGE(WM_INITDIALOG, HandleInitDialog)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
ON_COMMAND(ID_HELP, OnDialogHelp)
ON_COMMAND(IDHELP, OnDialogHelp)
ON_MESSAGE(WM_HELP, OnDialogHelpRequest)
END_MESSAGE_MAP()

void CDialog::OnDialogHelp() {
    // A template named by text has no number, and its help is the page's top.
    const bool numbered = m_nIDHelp != 0 && m_nIDHelp <= 0xFFFF;
    // Example: template 100 gives topic HID_BASE_RESOURCE + 100 with HELP_CONTEXT. An id of 0, or
    // one above 0xFFFF, gives HELP_CONTENTS with topic 0.
    const DWORD topic = numbered ? HID_BASE_RESOURCE + m_nIDHelp : 0;
    const UINT command = numbered ? HELP_CONTEXT : HELP_CONTENTS;
    // The application's help routing is used when there is an application; otherwise WinHelp opens
    // the program's help file for this window.
    if (CWinApp* app = AfxGetApp())
        app->WinHelpInternal(topic, command);
    else
        ::WinHelp(m_hWnd, qrt::ui::ProgramHelpFile().c_str(), command, topic);
}

// Sends ID_HELP, so OnDialogHelp or a dialog's own handler answers. Returning TRUE marks WM_HELP
// as handled.
LRESULT CDialog::OnDialogHelpRequest(WPARAM, LPARAM) {
    // F1 does what the Help button does, also where a dialog gives that button its own command.
    SendMessage(WM_COMMAND, ID_HELP, 0);
    return TRUE;
}

CDialog::CDialog() = default;

// A numbered template's id doubles as its help id.
CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_lpszTemplateName(MAKEINTRESOURCE(templateId)), m_nIDHelp(templateId), m_pParentWnd(parent) {}

// A template named by a string leaves m_nIDHelp at its default; only an integer resource sets it.
CDialog::CDialog(LPCSTR templateName, CWnd* parent) : m_lpszTemplateName(templateName), m_pParentWnd(parent) {
    if (templateName && IS_INTRESOURCE(templateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
}

CDialog::~CDialog() = default;

// A template given directly, by InitModalIndirect or DialogBoxParam, wins over the name. Returns
// null when neither is set.
const DialogTemplate* CDialog::ResolveTemplate() const {
    if (m_lpDialogTemplate)
        return m_lpDialogTemplate;
    if (!m_lpszTemplateName)
        return nullptr;
    return FindDialogTemplate(nullptr, m_lpszTemplateName);
}

// A null template is logged, sets the last error and fails. A template style of 0 gets a captioned
// modal-frame popup style. For a child, the popup, caption and system menu are replaced by
// WS_CHILD.
BOOL CDialog::CreateFromTemplate(const DialogTemplate* dialog, CWnd* parent, bool child) {
    EnsureApplication();
    if (!dialog) {
        std::fprintf(stderr, "dialog %u: no dialog template\n", m_nIDHelp);
        SetLastError(1814); // ERROR_RESOURCE_NAME_NOT_FOUND
        return FALSE;
    }
    DWORD style = dialog->style ? dialog->style : (WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    if (child)
        style = (style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU)) | WS_CHILD;
    HWND h = CreateTemplateWindow(this, *dialog, style, parent ? parent->m_hWnd : nullptr, 0);
    if (!h)
        return FALSE;
    // CreateTemplateWindow gives child windows no caption, so the template's caption is set
    // afterwards as the window text.
    if (child)
        ::SetWindowText(h, dialog->caption);
    // The handler may destroy the window, so its existence is checked again. A nonzero reply means
    // the first tab-stop control takes the initial focus.
    LRESULT focus = Send(h, WM_INITDIALOG, 0, 0);
    if (!::IsWindow(h))
        return FALSE;
    if (focus)
        if (HWND first = ::GetNextDlgTabItem(h, nullptr, FALSE))
            SetInitialFocus(h, first);
    return TRUE;
}

// Returns -1 when the dialog cannot be made. Example: an OnInitDialog that calls
// EndDialog(IDCANCEL) sets m_endRequested during CreateFromTemplate, so the loop is skipped, the
// window is destroyed and IDCANCEL is returned.
INT_PTR CDialog::DoModal() {
    EnsureApplication();
    const DialogTemplate* dialog = ResolveTemplate();
    CWnd* owner = CWnd::GetSafeOwner(m_pParentWnd);
    m_nModalResult = -1;
    m_endRequested = false;
    if (!CreateFromTemplate(dialog, owner, false))
        return -1;
    // A template whose own style has WS_CHILD keeps it here, because child is false, so the widget
    // is a ChildDialogWidget rather than a QDialog, and DoModal gives -1.
    auto* widget = dynamic_cast<QDialog*>(GetWidget());
    if (!widget) {
        DestroyWindow();
        return -1;
    }
    // Modality and centering are set while the window is still hidden, before the loop runs.
    widget->setWindowModality(Qt::ApplicationModal);
    if (owner)
        CenterWindow(owner);
    else
        CenterWindow();
    if (!m_endRequested) {
        ModalRequest request;
        request.kind = ModalKind::Dialog;
        request.window = m_hWnd;
        request.templateId = static_cast<int>(m_nIDHelp);
        request.caption = GetWindowTextString();
        SetDialogLoop(request, this, widget, m_modalRunning, m_endRequested, m_nModalResult);
        // An end requested from within the loop goes through EndDialog, so the result and flags
        // stay in step.
        request.end = [this](int result) { EndDialog(result); };
        RunModal(request);
    }
    // The window may already be gone by now, in which case m_hWnd is null and nothing is destroyed
    // twice.
    if (m_hWnd)
        DestroyWindow();
    return m_nModalResult;
}

// Resets the template name and help id, but a template pointer set earlier by InitModalIndirect
// still wins in ResolveTemplate.
BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    m_lpszTemplateName = MAKEINTRESOURCE(templateId);
    m_nIDHelp = templateId;
    m_pParentWnd = parent;
    return CreateIndirect(ResolveTemplate(), parent);
}

BOOL CDialog::Create(LPCSTR templateName, CWnd* parent) {
    m_lpszTemplateName = templateName;
    if (templateName && IS_INTRESOURCE(templateName))
        m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    m_pParentWnd = parent;
    return CreateIndirect(ResolveTemplate(), parent);
}

// A template with WS_CHILD becomes a child window. Since CreateTemplateWindow strips WS_VISIBLE,
// the window is shown here only when the template asks for it.
BOOL CDialog::CreateIndirect(const DialogTemplate* dialog, CWnd* parent) {
    bool child = dialog && (dialog->style & WS_CHILD);
    if (!CreateFromTemplate(dialog, parent, child))
        return FALSE;
    if (dialog->style & WS_VISIBLE)
        ShowWindow(SW_SHOW);
    return TRUE;
}

// Only stores the template and parent for a later DoModal, and reports FALSE for a null template.
BOOL CDialog::InitModalIndirect(const DialogTemplate* dialog, CWnd* parent) {
    m_lpDialogTemplate = dialog;
    m_pParentWnd = parent;
    return dialog != nullptr;
}

// The result and the flag are recorded before the loop is ended, so DoModal returns the result
// even when no loop was running yet.
void CDialog::EndDialog(int result) {
    m_nModalResult = result;
    m_endRequested = true;
    EndDialogLoop(GetWidget(), m_modalRunning, result);
}

// The virtual OnInitDialog's result is passed on; CreateFromTemplate uses it to decide on the
// initial focus.
LRESULT CDialog::HandleInitDialog(WPARAM, LPARAM) {
    BOOL result = OnInitDialog();
    // The controls are filled now: a dialog laid out automatically takes the size they need.
    if (QWidget* widget = GetWidget())
        FitDialogLayout(widget, true);
    return result;
}

// UpdateData(FALSE) moves the member values into the controls. TRUE asks for the focus on the
// first tab-stop control.
BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

// When UpdateData(TRUE) fails, the dialog stays open.
void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// GetNextDlgTabItem wraps around, so this moves from the last usable control back to the first.
void CDialog::NextDlgCtrl() const {
    ::SetFocus(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), FALSE));
}

void CDialog::PrevDlgCtrl() const {
    ::SetFocus(::GetNextDlgTabItem(m_hWnd, ::GetFocus(), TRUE));
}

// A null control is ignored. On a hidden dialog the mark makes the control's text selected when
// the dialog shows, as it is for the starting control.
void CDialog::GotoDlgCtrl(CWnd* control) {
    if (!control)
        return;
    ::SetFocus(control->m_hWnd);
    if (QWidget* window = GetWidget(); window && !window->isVisible())
        window->setProperty(kPendingMark,
                            QVariant::fromValue<quintptr>(reinterpret_cast<quintptr>(control->m_hWnd)));
}

// DefDlgProc restyles the push buttons, and GetDefID reads the new default back from them.
void CDialog::SetDefID(UINT id) {
    Send(m_hWnd, DM_SETDEFID, id, 0);
}

DWORD CDialog::GetDefID() const {
    return static_cast<DWORD>(Send(m_hWnd, DM_GETDEFID, 0, 0));
}

// Converts with the base units stored on this dialog's widget.
void CDialog::MapDialogRect(RECT* rect) const {
    ::MapDialogRect(m_hWnd, rect);
}

// ---------------------------------------------------------------- plain dialog procedures

namespace {

// Runs a plain dialog procedure inside a CDialog, for DialogBoxParam and CreateDialogParam.
class ProcDialog : public CDialog {
public:
    ProcDialog(DLGPROC proc, LPARAM param) : m_proc(proc), m_param(param) {}
    bool m_deleteOnDestroy = false;

    // WM_INITDIALOG hands the procedure the caller's param and returns its answer as the focus
    // decision. WM_NCDESTROY also runs the base handling. For other messages, a nonzero answer
    // returns the value stored in DWL_MSGRESULT.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        HWND h = m_hWnd;
        if (message == WM_INITDIALOG)
            return m_proc(h, message, wParam, m_param);
        if (message == WM_NCDESTROY) {
            m_proc(h, message, wParam, lParam);
            return CWnd::WindowProc(message, wParam, lParam);
        }
        if (m_proc(h, message, wParam, lParam))
            return ::GetWindowLongPtr(h, DWL_MSGRESULT);
        return DefWindowProc(message, wParam, lParam);
    }
    // Only the heap object made by CreateDialogParam deletes itself; the one DialogBoxParam keeps
    // on the stack does not.
    void PostNcDestroy() override {
        if (m_deleteOnDestroy)
            delete this;
    }

private:
    DLGPROC m_proc;
    LPARAM m_param;
};

} // namespace

// The object lives on the stack for the whole modal loop. A template that cannot be found makes
// DoModal return -1.
INT_PTR DialogBoxParam(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    ProcDialog dialog(proc, param);
    dialog.m_lpDialogTemplate = FindDialogTemplate(module, templateName);
    if (templateName && IS_INTRESOURCE(templateName))
        dialog.m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    dialog.m_pParentWnd = CWnd::FromHandle(owner);
    return dialog.DoModal();
}

// The object is deleted when its window is destroyed. When creation fails it is deleted here and
// null is returned.
HWND CreateDialogParam(HINSTANCE module, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
    auto* dialog = new ProcDialog(proc, param);
    dialog->m_deleteOnDestroy = true;
    if (templateName && IS_INTRESOURCE(templateName))
        dialog->m_nIDHelp = static_cast<UINT>(reinterpret_cast<UINT_PTR>(templateName));
    if (!dialog->CreateIndirect(FindDialogTemplate(module, templateName), CWnd::FromHandle(owner))) {
        delete dialog;
        return nullptr;
    }
    return dialog->m_hWnd;
}

// Works only on a handle with a permanent CDialog object; returns FALSE for any other window.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    auto* object = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(dialog));
    if (!object)
        return FALSE;
    object->EndDialog(static_cast<int>(result));
    return TRUE;
}

// Only style bits decide usability. Example: children A, B, C, control B, previous: the order
// becomes C, B, A, the search starts at A, then C, then B. A null or unknown control starts at the
// first entry.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    std::vector<HWND> children = ChildWindows(dialog);
    auto usable = [](HWND h) {
        DWORD style = static_cast<DWORD>(::GetWindowLongPtr(h, GWL_STYLE));
        return (style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED);
    };
    if (children.empty())
        return nullptr;
    if (previous)
        std::reverse(children.begin(), children.end());
    auto start = std::find(children.begin(), children.end(), control);
    std::size_t first = start == children.end() ? 0 : static_cast<std::size_t>(start - children.begin()) + 1;
    for (std::size_t n = 0; n < children.size(); ++n) {
        HWND h = children[(first + n) % children.size()];
        if (usable(h))
            return h;
    }
    return nullptr;
}

// Walks sibling windows from the control and returns the first visible one. Going forward, a
// WS_GROUP sibling ends the walk without wrapping; when nothing is found the control itself comes
// back, and the walk is bounded at 1000 steps.
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    HWND h = control;
    for (std::size_t guard = 0; guard < 1000; ++guard) {
        HWND next = previous ? ::GetWindow(h, GW_HWNDPREV) : ::GetWindow(h, GW_HWNDNEXT);
        if (!next || (!previous && (::GetWindowLongPtr(next, GWL_STYLE) & WS_GROUP)))
            return control;
        if (::GetParent(next) != dialog)
            return control;
        if (::GetWindowLongPtr(next, GWL_STYLE) & WS_VISIBLE)
            return next;
        h = next;
    }
    return control;
}

// Returns FALSE for an unknown window or a null rectangle. Example with units 8 x 16: {4, 8, 44,
// 22} becomes left 8, top 16, right 88, bottom 44.
BOOL MapDialogRect(HWND dialog, RECT* rect) {
    QWidget* w = WidgetOf(dialog);
    if (!w || !rect)
        return FALSE;
    QVariant v = w->property(kBaseUnits);
    QSize units = v.isValid() ? v.toSize() : DialogBaseUnits(w->font());
    rect->left = rect->left * units.width() / 4;
    rect->right = rect->right * units.width() / 4;
    rect->top = rect->top * units.height() / 8;
    rect->bottom = rect->bottom * units.height() / 8;
    return TRUE;
}
