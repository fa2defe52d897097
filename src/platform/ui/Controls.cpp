// The standard controls on Qt widgets: class procedures answering the control messages, the widgets'
// signals turned into notifications, and the framework objects' member calls.
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTextOption>
#include <QValidator>

#include "platform/ui/CDC.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ItemViewSupport.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

namespace qrt::ui {

// Copies at most size - 1 bytes of the text and always ends them with a NUL. It returns the count
// without the terminator. A null buffer or a zero size writes nothing and returns 0. Example:
// "Hello" with size 4 copies "Hel", writes '\0' at offset 3 and returns 3.
LRESULT CopyTextOut(const CString& text, WPARAM size, LPARAM buffer) {
    if (!buffer || size == 0)
        return 0;
    // The early return rules out size 0, so size - 1 cannot wrap. The one byte it keeps back holds
    // the terminator.
    auto n = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(reinterpret_cast<char*>(buffer), text.data(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
    return static_cast<LRESULT>(n);
}

// The parent gets the first chance to draw. If it returns zero, or there is no parent, the
// control's own permanent framework object gets the message through OnChildNotify, which is where
// CButton, CComboBox and CListBox call their DrawItem.
void SendDrawItem(HWND control, DRAWITEMSTRUCT& item) {
    HWND parent = ::GetParent(control);
    LRESULT handled = parent ? Send(parent, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item)) : 0;
    if (!handled)
        if (CWnd* object = CWnd::FromHandlePermanent(control))
            object->OnChildNotify(WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item), nullptr);
}

} // namespace qrt::ui

namespace {

// These are property names on the widget. The first holds a static's text exactly as the program
// set it; the second holds a multi-line edit's limit from EM_LIMITTEXT.
const char* kTextProperty = "qrtText";
const char* kLimitProperty = "qrtLimit";

// A window with no record reads as style 0, so every style test against it comes out unset.
DWORD StyleOf(HWND h) {
    WindowRecord* r = FindRecord(h);
    return r ? r->style : 0;
}

// Win32 labels mark a mnemonic with '&' and write a literal one as "&&"; Qt shows the mnemonic only on a
// label with a buddy, so other labels show the text without the markers.
QString LabelDisplayText(const QString& text, bool noPrefix, bool hasBuddy) {
    // With SS_NOPREFIX each '&' is doubled, so Qt shows every ampersand literally and makes no
    // mnemonic.
    if (noPrefix) {
        QString t = text;
        return t.replace('&', QStringLiteral("&&"));
    }
    // A label with a buddy hands the markers to Qt, which turns them into the mnemonic.
    if (hasBuddy)
        return text;
    // Otherwise the markers are stripped. A '&' is dropped and the next character is kept as it
    // is, so "&&" gives "&". A trailing lone '&' is dropped. Example: "Save && &Quit&" becomes
    // "Save & Quit".
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) {
            ++i;
            out += text[i];
        } else if (text[i] != '&') {
            out += text[i];
        }
    }
    return out;
}

// Lets the parent draw an item with the painter: WM_DRAWITEM with a device context on it.
void DrawThroughParent(HWND h, DRAWITEMSTRUCT& item, QPainter* painter) {
    // The device context wraps the painter for the parent's drawing code. If none can be had, hDC
    // is null and the message is still sent. The context is released once the draw returns.
    CDC* dc = AcquirePainterDC(painter);
    item.hDC = dc ? dc->GetSafeHdc() : nullptr;
    SendDrawItem(h, item);
    ReleasePainterDC(dc);
}

// Paints an owner-drawn control: the parent draws all of it in one WM_DRAWITEM.
void PaintOwnerDrawn(QWidget* widget, UINT type, UINT state) {
    // Meant to run inside a paint event, since the painter opens on the widget itself. rcItem
    // covers the whole widget in its own coordinates; for example, a 75 by 23 widget gives {0, 0,
    // 75, 23}.
    HWND h = HandleOf(widget);
    QPainter painter(widget);
    DRAWITEMSTRUCT item;
    item.CtlType = type;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = state;
    item.hwndItem = h;
    item.rcItem = RECT{0, 0, widget->width(), widget->height()};
    DrawThroughParent(h, item, &painter);
}

// ---------------------------------------------------------------- Static

class OwnerDrawStatic : public QFrame {
public:
    using QFrame::QFrame;

protected:
    // The base class never paints here: the parent's WM_DRAWITEM draws the whole control, with an
    // item state of 0.
    void paintEvent(QPaintEvent*) override { PaintOwnerDrawn(this, ODT_STATIC, 0); }
};

QWidget* MakeStatic(const CREATESTRUCT& cs, QWidget* parent) {
    // The type is an enumerated value in the low style bits, so it is compared for equality rather
    // than tested bit by bit.
    DWORD type = static_cast<DWORD>(cs.style) & SS_TYPEMASK;
    switch (type) {
    case SS_OWNERDRAW:
        return new OwnerDrawStatic(parent);
    case SS_BLACKRECT:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x10:
    case 0x11:
    // These types get a textless QFrame. Only SS_BLACKRECT gets a box shape and only
    // SS_ETCHEDFRAME a sunken shadow; the rest get a flat panel.
    case SS_ETCHEDFRAME: {
        auto* frame = new QFrame(parent);
        frame->setFrameShape(type == SS_BLACKRECT ? QFrame::Box : QFrame::Panel);
        frame->setFrameShadow(type == SS_ETCHEDFRAME ? QFrame::Sunken : QFrame::Plain);
        return frame;
    }
    default: {
        // Every other type becomes a plain-text label, so markup in a program's text is shown as
        // typed.
        auto* label = new QLabel(parent);
        label->setTextFormat(Qt::PlainText);
        if (type == SS_CENTER)
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        else if (type == SS_RIGHT)
            label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Icon and bitmap statics override the text alignment chosen just above.
        if (type == SS_ICON || type == SS_BITMAP)
            label->setAlignment((cs.style & SS_CENTERIMAGE) ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
        // Only the three text types wrap their words; every other type stays on one line.
        label->setWordWrap(type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT);
        if (cs.style & SS_SUNKEN)
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        return label;
    }
    }
}

// The text goes into a property as well as the widget, because the label may show it changed
// (markers stripped). WM_GETTEXT and WM_GETTEXTLENGTH read the property, so a caller gets back
// exactly what it set, markers included.
LRESULT StaticProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetOf(h);
    switch (message) {
    case WM_SETTEXT: {
        QString text = ToQt(reinterpret_cast<LPCSTR>(lParam));
        if (widget) {
            widget->setProperty(kTextProperty, text);
            // Only labels show the text. Frames and owner-drawn statics keep it only in the
            // property, where the parent's drawing code can read it back with WM_GETTEXT.
            if (auto* label = qobject_cast<QLabel*>(widget))
                label->setText(LabelDisplayText(text, StyleOf(h) & SS_NOPREFIX, label->buddy() != nullptr));
            // The repaint lets an owner-drawn static draw its new text.
            widget->update();
        }
        // Returns TRUE even when the handle has no widget.
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        return widget ? static_cast<LRESULT>(FromQt(widget->property(kTextProperty).toString()).size()) : 0;
    case WM_GETTEXT:
        return widget ? CopyTextOut(FromQt(widget->property(kTextProperty).toString()), wParam, lParam) : 0;
    case WM_LBUTTONDOWN:
        // Only statics with SS_NOTIFY report the click, as notification code 0. The default
        // processing runs either way.
        if (StyleOf(h) & SS_NOTIFY)
            NotifyParent(h, static_cast<WORD>(0)); // STN_CLICKED
        return ::DefWindowProc(h, message, wParam, lParam);
    case STM_SETICON:
    case STM_GETICON:
        // Icon messages for a static are handled by StaticIconMessage.
        return StaticIconMessage(h, message, wParam);
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- Button

class OwnerDrawButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override {
        // The item state is built from Qt's state: pressed, focused and disabled map to
        // ODS_SELECTED, ODS_FOCUS and ODS_DISABLED.
        PaintOwnerDrawn(this, ODT_BUTTON,
                        (isDown() ? ODS_SELECTED : 0) | (hasFocus() ? ODS_FOCUS : 0) |
                            (isEnabled() ? 0 : ODS_DISABLED));
    }
};

// Check boxes follow the window system's order of states and leave non-automatic boxes to the program.
class CheckBox : public QCheckBox {
public:
    CheckBox(QWidget* parent, DWORD type) : QCheckBox(parent), m_type(type) {
        // Only the two three-state types let Qt hold a partially checked state.
        setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    }

protected:
    // Qt calls this when the user clicks. Non-automatic types leave their state alone, so the
    // click only raises BN_CLICKED and the program sets the check itself. BS_AUTO3STATE cycles
    // unchecked, then checked, then partial, then unchecked again.
    void nextCheckState() override {
        if (m_type == BS_AUTOCHECKBOX)
            setCheckState(checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked);
        else if (m_type == BS_AUTO3STATE)
            setCheckState(checkState() == Qt::Unchecked ? Qt::Checked
                          : checkState() == Qt::Checked ? Qt::PartiallyChecked
                                                        : Qt::Unchecked);
    }

private:
    // The button type after masking with BS_TYPEMASK.
    DWORD m_type;
};

// Radio buttons form groups by WS_GROUP, not by parent widget, and a group is one stop of the dialog's
// keys: Tab enters it at its checked button (at its first when none is checked) and leaves it, and the
// arrow keys move within it, checking the automatic button they reach, as the window system's dialogs do.
class RadioButton : public QRadioButton {
public:
    RadioButton(QWidget* parent, bool automatic) : QRadioButton(parent), m_automatic(automatic) {
        // Qt's own exclusivity groups buttons by parent widget. It is turned off here;
        // CheckInGroup keeps one button checked per WS_GROUP group instead.
        setAutoExclusive(false);
    }

protected:
    // An automatic button checks itself and unchecks the rest of its group. A non-automatic one
    // keeps its state, and the program decides.
    void nextCheckState() override {
        if (m_automatic)
            CheckInGroup(HandleOf(this));
    }
    // The group's Tab entry depends on which button is checked, shown and enabled, so it is worked
    // out again after each of those changes.
    void checkStateSet() override {
        QRadioButton::checkStateSet();
        SetTabStops(HandleOf(this));
    }
    void showEvent(QShowEvent* event) override {
        QRadioButton::showEvent(event);
        SetTabStops(HandleOf(this));
    }
    void changeEvent(QEvent* event) override {
        QRadioButton::changeEvent(event);
        if (event->type() == QEvent::EnabledChange)
            SetTabStops(HandleOf(this));
    }
    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        const bool arrow =
            key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
        // Other keys, and arrows held with Ctrl, Alt or Meta, keep Qt's handling.
        if (!arrow || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            QRadioButton::keyPressEvent(event);
            return;
        }
        // The arrow is accepted before any target is found, so it never reaches the parent, even
        // when no other button can take the focus.
        event->accept();
        const std::vector<HWND> group = GroupOf(HandleOf(this));
        const auto self = std::find(group.begin(), group.end(), HandleOf(this));
        // If the button is missing from its own group, the key is swallowed and nothing moves.
        if (self == group.end())
            return;
        const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
        const std::size_t count = group.size();
        std::size_t at = static_cast<std::size_t>(self - group.begin());
        // Round the group, as far as the next control that takes the keys; texts and frames do not.
        for (std::size_t step = 1; step < count; ++step) {
            // The move wraps both ways. Example: with 4 controls, going backward from index 0
            // gives (0 + 4 - 1) % 4 = 3. At most count - 1 steps are taken, so the button itself
            // is never revisited.
            at = forward ? (at + 1) % count : (at + count - 1) % count;
            QWidget* next = WidgetOf(group[at]);
            // Hidden, disabled and non-focusable members of the group are passed over, such as
            // labels and frames that share the WS_GROUP range.
            if (!next || next->isHidden() || !next->isEnabled() || next->focusPolicy() == Qt::NoFocus)
                continue;
            next->setFocus(Qt::OtherFocusReason);
            auto* radio = dynamic_cast<RadioButton*>(next);
            // The click runs nextCheckState, which checks the button in its group, and the clicked
            // signal sends BN_CLICKED. A non-automatic button only takes the focus.
            if (radio && radio->m_automatic && !radio->isChecked())
                radio->click();
            return;
        }
    }

public:
    // The controls of the button's group, in the dialog's order: back to the one that starts it, forward
    // to the next control that starts another.
    static std::vector<HWND> GroupOf(HWND h) {
        // A null handle gives an empty group.
        std::vector<HWND> group;
        if (!h)
            return group;
        HWND start = h;
        // Walks back to the nearest sibling with WS_GROUP. If there is none, the group starts at
        // the first sibling.
        while (!(::GetWindowLongPtr(start, GWL_STYLE) & WS_GROUP)) {
            HWND previous = ::GetWindow(start, GW_HWNDPREV);
            if (!previous)
                break;
            start = previous;
        }
        // Collects from the start up to, but not including, the next sibling with WS_GROUP.
        // Non-radio controls are included, which is why callers filter with dynamic_cast. Example:
        // with siblings A(WS_GROUP), B, C, D(WS_GROUP), GroupOf(C) gives [A, B, C].
        for (HWND x = start; x; x = ::GetWindow(x, GW_HWNDNEXT)) {
            if (x != start && (::GetWindowLongPtr(x, GWL_STYLE) & WS_GROUP))
                break;
            group.push_back(x);
        }
        return group;
    }

    // Checks h and unchecks every other RadioButton in its group. Other controls in the range are
    // skipped. Each setChecked runs checkStateSet, so the Tab stops follow.
    static void CheckInGroup(HWND h) {
        for (HWND x : GroupOf(h))
            if (auto* radio = dynamic_cast<RadioButton*>(WidgetOf(x)))
                radio->setChecked(x == h);
    }

private:
    // Only the group's checked button (its first usable one when none is) is in the Tab order; the others
    // still take the focus from a click or an arrow key.
    static void SetTabStops(HWND h) {
        // Hidden buttons take no part in the choice of the Tab entry.
        std::vector<RadioButton*> radios;
        for (HWND x : GroupOf(h))
            if (auto* radio = dynamic_cast<RadioButton*>(WidgetOf(x)); radio && !radio->isHidden())
                radios.push_back(radio);
        RadioButton* entry = nullptr;
        // The first enabled button becomes the entry, and is replaced by the first enabled checked
        // one. Example: [A disabled, B, C checked] picks B, then C.
        for (RadioButton* radio : radios)
            if (radio->isEnabled() && (!entry || (radio->isChecked() && !entry->isChecked())))
                entry = radio;
        // The entry gets StrongFocus and the rest get ClickFocus, so Tab stops only at the entry.
        // The policy is set only where it differs from the current one.
        for (RadioButton* radio : radios) {
            const Qt::FocusPolicy policy = radio == entry ? Qt::StrongFocus : Qt::ClickFocus;
            if (radio->focusPolicy() != policy)
                radio->setFocusPolicy(policy);
        }
    }

    // Whether this button checks itself on a click (BS_AUTORADIOBUTTON).
    bool m_automatic;
};

// A button's mnemonic clicks it at once, as the window system's dialogs do. Qt shows the button pressed
// for a moment and clicks only after it, so a key typed right behind the mnemonic (Enter ending the
// dialog) overtook the click and the dialog read the box unchanged. An ambiguous mnemonic still only
// moves the focus.
class MnemonicClicksAtOnce : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // All other events pass through untouched. An ambiguous shortcut is left to Qt, which only
        // moves the focus.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous())
            return false;
        auto* button = qobject_cast<QAbstractButton*>(watched);
        // A disabled button lets Qt handle the shortcut as usual.
        if (!button || !button->isEnabled())
            return false;
        // A check box or radio button takes the keys as well, so that the arrows go on from the choice
        // made; a push button leaves them where they were.
        if (!qobject_cast<QPushButton*>(button))
            button->setFocus(Qt::ShortcutFocusReason);
        // Returning true ends Qt's handling of the shortcut, so the button is clicked once, here
        // and at once.
        button->click();
        return true;
    }
};

// The type is the masked BS_ value. Push and default push buttons, and any type not listed, become
// a QPushButton.
QWidget* MakeOrdinaryButton(DWORD type, QWidget* parent) {
    switch (type) {
    case BS_CHECKBOX:
    case BS_AUTOCHECKBOX:
    case BS_3STATE:
    case BS_AUTO3STATE:
        return new CheckBox(parent, type);
    case BS_RADIOBUTTON:
    case BS_AUTORADIOBUTTON:
        return new RadioButton(parent, type == BS_AUTORADIOBUTTON);
    case BS_GROUPBOX:
        return new QGroupBox(parent);
    case BS_OWNERDRAW:
        return new OwnerDrawButton(parent);
    default: {
        auto* button = new QPushButton(parent);
        button->setDefault(type == BS_DEFPUSHBUTTON);
        return button;
    }
    }
}

QWidget* MakeButton(const CREATESTRUCT& cs, QWidget* parent) {
    QWidget* widget = MakeOrdinaryButton(static_cast<DWORD>(cs.style) & BS_TYPEMASK, parent);
    // Created on the first call and never deleted. It has no parent, so it outlives every button
    // it watches.
    static auto* mnemonics = new MnemonicClicksAtOnce; // shared by every button, for the program's life
    // Group boxes are not buttons, so they get no filter.
    if (qobject_cast<QAbstractButton*>(widget))
        widget->installEventFilter(mnemonics);
    return widget;
}

// The clicked signal fires for user clicks and for click() calls (BM_CLICK, mnemonics, arrow
// keys). It does not fire for BM_SETCHECK, so a program setting the check gets no BN_CLICKED.
void ConnectButton(HWND h, QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QObject::connect(button, &QAbstractButton::clicked, [h]() { NotifyParent(h, BN_CLICKED); });
}

// Push, check and radio buttons answer through QAbstractButton; group boxes only answer the text
// messages. For anything else, the unhandled messages go to DefWindowProc.
LRESULT ButtonProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetOf(h);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    switch (message) {
    case WM_CREATE:
        ConnectButton(h, widget);
        return 0;
    case WM_SETTEXT: {
        // The text goes to Qt unchanged, so its '&' markers become the button's mnemonic.
        QString text = ToQt(reinterpret_cast<LPCSTR>(lParam));
        if (button)
            button->setText(text);
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            group->setTitle(text);
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
        CString text;
        if (button)
            text = FromQt(button->text());
        else if (auto* group = qobject_cast<QGroupBox*>(widget))
            text = FromQt(group->title());
        // Both messages build the same text, so the length always matches what WM_GETTEXT would
        // copy.
        return message == WM_GETTEXT ? CopyTextOut(text, wParam, lParam) : static_cast<LRESULT>(text.size());
    }
    case BM_GETCHECK:
        if (auto* box = qobject_cast<QCheckBox*>(widget))
            return box->checkState() == Qt::Checked            ? BST_CHECKED
                   : box->checkState() == Qt::PartiallyChecked ? BST_INDETERMINATE
                                                               : BST_UNCHECKED;
        if (auto* radio = qobject_cast<QRadioButton*>(widget))
            return radio->isChecked() ? BST_CHECKED : BST_UNCHECKED;
        // Push buttons and group boxes always read as unchecked.
        return BST_UNCHECKED;
    case BM_SETCHECK:
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The blocker keeps the program's own change from raising Qt signals. Any wParam other
            // than checked or indeterminate unchecks the box.
            QSignalBlocker block(box);
            box->setCheckState(wParam == BST_CHECKED         ? Qt::Checked
                               : wParam == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QSignalBlocker block(radio);
            // Only this button changes; the rest of its group keep their state. ClickRadioInGroup
            // is the call that unchecks them.
            radio->setChecked(wParam == BST_CHECKED);
        }
        return 0;
    case BM_GETSTATE:
        // A nonzero state bit is reported only while the button is held down.
        return button && button->isDown() ? 0x0004 : 0;
    case BM_CLICK:
        // A disabled button ignores BM_CLICK and sends no notification.
        if (button && button->isEnabled())
            button->click();
        return 0;
    case BM_SETIMAGE:
    case BM_GETIMAGE:
        return ButtonIconMessage(h, message, wParam, lParam);
    case BM_SETSTYLE: {
        if (WindowRecord* r = FindRecord(h))
            r->style = (r->style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF);
        // The widget's class stays as created. Of the new style, only the default flag of a push
        // button takes effect.
        if (auto* push = qobject_cast<QPushButton*>(widget))
            push->setDefault((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        return 0;
    }
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- Edit

QString EditText(QWidget* widget) {
    // A single-line edit's text comes back as it is.
    if (auto* line = qobject_cast<QLineEdit*>(widget))
        return line->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(widget))
        return text->toPlainText().replace('\n', QStringLiteral("\r\n"));
    return QString();
}

// What a user may type into a single-line edit: no more than its limit, digits only with ES_NUMBER. Text
// the program sets is not checked, as the window system's edit does not check it either.
class EditValidator : public QValidator {
public:
    // The validator works only on user input. Its limit field is changed by EM_LIMITTEXT.
    EditValidator(QObject* parent, bool digits) : QValidator(parent), digits(digits) {}
    // The limit is counted in characters of the QString.
    int limit = 30000; // the window system's default limit of a single-line edit
    bool digits;
    State validate(QString& input, int&) const override {
        // Over-long input is Invalid, so Qt refuses the keystroke or paste rather than cutting it.
        // An empty input is Acceptable.
        if (input.size() > limit)
            return Invalid;
        // QChar::isDigit accepts any Unicode decimal digit, not only ASCII ones.
        if (digits)
            for (QChar c : input)
                if (!c.isDigit())
                    return Invalid;
        return Acceptable;
    }
};

QWidget* MakeEdit(const CREATESTRUCT& cs, QWidget* parent) {
    DWORD style = static_cast<DWORD>(cs.style);
    if (style & ES_MULTILINE) {
        auto* text = new QPlainTextEdit(parent);
        text->setReadOnly(style & ES_READONLY);
        // Lines wrap at the widget's width unless the style asks for horizontal scrolling.
        text->setLineWrapMode((style & WS_HSCROLL) || (style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                                               : QPlainTextEdit::WidgetWidth);
        // Without ES_WANTRETURN, Tab moves the focus out of the edit instead of typing a tab.
        text->setTabChangesFocus(!(style & ES_WANTRETURN));
        return text;
    }
    auto* line = new QLineEdit(parent);
    line->setReadOnly(style & ES_READONLY);
    // Qt's own length limit is set as high as it goes, so the validator's limit is the only one
    // that applies. Text the program sets is never cut.
    line->setMaxLength(0x7FFFFFFF);
    // The line edit owns the validator, which is deleted with it.
    line->setValidator(new EditValidator(line, style & ES_NUMBER));
    if (style & ES_PASSWORD)
        line->setEchoMode(QLineEdit::Password);
    // With both flags set, centring wins over right alignment.
    if (style & ES_CENTER)
        line->setAlignment(Qt::AlignHCenter);
    else if (style & ES_RIGHT)
        line->setAlignment(Qt::AlignRight);
    return line;
}

void ConnectEdit(HWND h, QWidget* widget) {
    // The style is read once here, so a later style change does not alter the case conversion.
    DWORD style = StyleOf(h);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        if (style & (ES_UPPERCASE | ES_LOWERCASE)) {
            // textEdited fires only for user edits, not for setText. Rewriting the text inside the
            // slot therefore does not call the slot again. ES_UPPERCASE wins when both case flags
            // are set.
            QObject::connect(line, &QLineEdit::textEdited, [line, style](const QString& text) {
                QString changed = (style & ES_UPPERCASE) ? text.toUpper() : text.toLower();
                if (changed != text) {
                    // setText moves the cursor to the end, so the user's cursor position is put
                    // back.
                    int cursor = line->cursorPosition();
                    line->setText(changed);
                    line->setCursorPosition(cursor);
                }
            });
        }
        // textChanged also fires for program changes, so WM_SETTEXT and EM_REPLACESEL send
        // EN_CHANGE as well.
        QObject::connect(line, &QLineEdit::textChanged, [h]() { NotifyParent(h, EN_CHANGE); });
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        QObject::connect(text, &QPlainTextEdit::textChanged, [h]() { NotifyParent(h, EN_CHANGE); });
        // The bridge goes on the viewport, the child of the scroll area that receives its mouse
        // and paint events.
        InstallEventBridge(text->viewport());
    }
}

LRESULT EditProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    QWidget* widget = WidgetOf(h);
    auto* line = qobject_cast<QLineEdit*>(widget);
    auto* multi = qobject_cast<QPlainTextEdit*>(widget);
    switch (message) {
    case WM_CREATE:
        ConnectEdit(h, widget);
        return 0;
    case WM_SETTEXT: {
        QString text = ToQt(reinterpret_cast<LPCSTR>(lParam));
        if (line) {
            line->setText(text);
        } else if (multi) {
            // The limit applies to program text only in a multi-line edit, and only once
            // EM_LIMITTEXT has stored it; otherwise -1 means none.
            int limit =
                widget->property(kLimitProperty).isValid() ? widget->property(kLimitProperty).toInt() : -1;
            // "\r\n" becomes "\n" before the limit is applied, so each break counts as one
            // character. Example: with limit 3, "ab\r\ncd" becomes "ab\ncd" and then "ab\n".
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            multi->setPlainText(limit >= 0 ? text.left(limit) : text);
        }
        return TRUE;
    }
    case WM_GETTEXTLENGTH:
        // The length is in bytes after FromQt, with each line break counted as "\r\n".
        return static_cast<LRESULT>(FromQt(EditText(widget)).size());
    case WM_GETTEXT:
        return CopyTextOut(FromQt(EditText(widget)), wParam, lParam);
    case WM_SETFOCUS:
        // The parent hears of the focus change before the default processing runs.
        NotifyParent(h, EN_SETFOCUS);
        return ::DefWindowProc(h, message, wParam, lParam);
    case WM_KILLFOCUS:
        NotifyParent(h, EN_KILLFOCUS);
        return ::DefWindowProc(h, message, wParam, lParam);
    case WM_CONTEXTMENU:
        // The edit's own menu (cut, copy, paste), as the window system's edit control shows it; the
        // request does not go on to the parent.
        LetQtHandle(h, message);
        return 0;
    case EM_LIMITTEXT: {
        // Zero means the largest limit; larger values are clamped to it. Example: wParam 10 gives
        // a limit of 10 characters.
        int limit = wParam == 0 ? 0x7FFFFFFE : static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFE));
        // A single-line edit keeps the limit in its validator. A multi-line edit, or any widget
        // without that validator, keeps it in the property.
        if (auto* validator = line ? dynamic_cast<const EditValidator*>(line->validator()) : nullptr)
            const_cast<EditValidator*>(validator)->limit = limit;
        else if (widget)
            widget->setProperty(kLimitProperty, limit);
        return 0;
    }
    case EM_GETLIMITTEXT:
        if (auto* validator = line ? dynamic_cast<const EditValidator*>(line->validator()) : nullptr)
            return validator->limit;
        // A multi-line edit with no stored limit reports the largest one. A single-line edit
        // reports its validator's limit, 30000 until changed.
        return widget && widget->property(kLimitProperty).isValid() ? widget->property(kLimitProperty).toInt()
                                                                    : 0x7FFFFFFE;
    case EM_SETSEL: {
        // The casts make a wParam or lParam of -1 read as -1.
        auto start = static_cast<int>(wParam);
        auto end = static_cast<int>(lParam);
        if (line) {
            int length = static_cast<int>(line->text().size());
            // A negative start removes the selection and leaves the text.
            if (start < 0) {
                line->deselect();
            } else {
                // An end below zero or past the text selects to the end. The start is clamped to
                // the length. Example: with length 5, (2, -1) selects 3 characters from 2.
                if (end < 0 || end > length)
                    end = length;
                start = std::min(start, length);
                // A start after the end gives a negative length, which Qt selects backward from
                // the start. Example: (4, 1) gives setSelection(4, -3).
                if (end >= start)
                    line->setSelection(start, end - start);
                else
                    line->setSelection(start, end - start);
            }
        } else if (multi) {
            // The anchor goes at the start and the cursor at the end. These positions count each
            // line break as a single character.
            QTextCursor cursor = multi->textCursor();
            int length = static_cast<int>(multi->toPlainText().size());
            if (start < 0) {
                cursor.clearSelection();
            } else {
                if (end < 0 || end > length)
                    end = length;
                cursor.setPosition(std::min(start, length));
                cursor.setPosition(end, QTextCursor::KeepAnchor);
            }
            multi->setTextCursor(cursor);
        }
        return 0;
    }
    case EM_GETSEL: {
        int start = 0;
        int end = 0;
        if (line) {
            // The end is the start plus the selected length. With no selection, both values are
            // the cursor position.
            if (line->hasSelectedText()) {
                start = line->selectionStart();
                end = start + static_cast<int>(line->selectedText().size());
            } else {
                start = end = line->cursorPosition();
            }
        } else if (multi) {
            start = multi->textCursor().selectionStart();
            end = multi->textCursor().selectionEnd();
        }
        // Each non-null pointer receives a DWORD. The return value packs the start in its low word
        // and the end in its high word. Example: start 3 and end 7 give 0x00070003.
        if (wParam)
            *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(start);
        if (lParam)
            *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(end);
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(start), static_cast<WORD>(end)));
    }
    case EM_REPLACESEL: {
        // The new text replaces the selection, or goes in at the cursor when nothing is selected.
        // The undo flag in wParam is not read.
        QString text = ToQt(reinterpret_cast<LPCSTR>(lParam));
        if (line)
            line->insert(text);
        else if (multi)
            multi->insertPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        return 0;
    }
    case EM_CANUNDO:
        return line ? line->isUndoAvailable() : multi ? multi->document()->isUndoAvailable() : FALSE;
    case EM_UNDO: {
        // Whether undo was possible is read first, because undoing changes the answer.
        const bool could = line ? line->isUndoAvailable() : multi && multi->document()->isUndoAvailable();
        if (line)
            line->undo();
        else if (multi)
            multi->undo();
        return could;
    }
    case EM_CHARFROMPOS: {
        // The point is in the edit's coordinates. For a multi-line edit it is mapped to the
        // viewport, where the text is laid out.
        const QPoint at(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        int index = 0;
        int row = 0;
        if (line) {
            index = line->cursorPositionAt(at);
        } else if (multi) {
            const QTextCursor cursor = multi->cursorForPosition(multi->viewport()->mapFrom(multi, at));
            index = cursor.position();
            // The row is the number of the paragraph, counted from 0, not of the visual line.
            row = cursor.blockNumber();
        }
        // The index goes in the low word and the row in the high word, each cut to 16 bits.
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(index), static_cast<WORD>(row)));
    }
    case EM_SCROLLCARET:
        // Only a multi-line edit scrolls to its cursor; the message returns TRUE either way.
        if (multi)
            multi->ensureCursorVisible();
        return TRUE;
    case EM_SETREADONLY:
        if (line)
            line->setReadOnly(wParam);
        else if (multi)
            multi->setReadOnly(wParam);
        // The recorded style follows, so StyleOf and GetStyle report ES_READONLY correctly.
        if (WindowRecord* r = FindRecord(h))
            r->style = wParam ? (r->style | ES_READONLY) : (r->style & ~static_cast<DWORD>(ES_READONLY));
        return TRUE;
    case EM_SETPASSWORDCHAR:
        // Any nonzero character turns on Qt's password echo, which shows Qt's own mask character;
        // zero shows the text again.
        if (line)
            line->setEchoMode(wParam ? QLineEdit::Password : QLineEdit::Normal);
        return 0;
    case EM_GETLINECOUNT:
        if (multi)
            return std::max(1, multi->document()->blockCount());
        return 1;
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- Item lists shared by combo and list boxes

bool IsOwnerDrawWithoutStrings(DWORD style, bool combo) {
    // Owner-drawn boxes without CBS_HASSTRINGS (or LBS_HASSTRINGS) store each item's lParam as its
    // data and keep an empty text.
    if (combo)
        return (style & (CBS_OWNERDRAWFIXED | 0x20)) && !(style & CBS_HASSTRINGS);
    return (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) && !(style & LBS_HASSTRINGS);
}

// Case-insensitive search as the list controls do it: from the item after `startAfter`, wrapping.
int FindItem(const QStringList& items, int startAfter, const QString& text, bool exact) {
    int count = static_cast<int>(items.size());
    if (count == 0)
        return -1;
    // The search starts after startAfter; a negative or out-of-range value starts at item 0.
    // Example: with 3 items and startAfter 1, the order is 2, 0, 1, so startAfter itself is
    // checked last.
    int first = (startAfter < 0 || startAfter >= count) ? 0 : startAfter + 1;
    for (int n = 0; n < count; ++n) {
        int i = (first + n) % count;
        bool match = exact ? items[i].compare(text, Qt::CaseInsensitive) == 0
                           : items[i].startsWith(text, Qt::CaseInsensitive);
        if (match)
            return i;
    }
    return -1;
}

// Owner drawing of list items: the parent draws each item through WM_DRAWITEM.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
    OwnerDrawDelegate(QObject* parent, UINT type) : QStyledItemDelegate(parent), m_type(type) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The delegate's parent is the list's view. For a combo box that is the popup view, not
        // the box.
        auto* view = qobject_cast<QWidget*>(parent());
        HWND h = HandleOf(view, true);
        // Without a handle there is no parent to draw for, so Qt paints the item.
        if (!h) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        DRAWITEMSTRUCT item;
        item.CtlType = m_type;
        item.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        // itemID is the row, and itemData is the value kept under Qt::UserRole, where the item
        // data messages store it.
        item.itemID = static_cast<UINT>(index.row());
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = ((option.state & QStyle::State_Selected) ? ODS_SELECTED : 0) |
                         ((option.state & QStyle::State_HasFocus) ? ODS_FOCUS : 0);
        item.hwndItem = h;
        QRect r = option.rect;
        item.rcItem = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
        item.itemData = index.data(Qt::UserRole).value<quintptr>();
        // The painter's state is saved and restored around the parent's drawing, so whatever that
        // drawing changes does not leak into Qt's painting of later items.
        painter->save();
        DrawThroughParent(h, item, painter);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize base = QStyledItemDelegate::sizeHint(option, index);
        auto* view = qobject_cast<QWidget*>(parent());
        HWND h = HandleOf(view, true);
        if (!h)
            return base;
        MEASUREITEMSTRUCT measure;
        measure.CtlType = m_type;
        measure.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
        measure.itemID = static_cast<UINT>(index.row());
        // Qt's height is the default. The parent, or the control's framework object when the
        // parent returns zero, may change itemHeight.
        measure.itemHeight = static_cast<UINT>(base.height());
        measure.itemData = index.data(Qt::UserRole).value<quintptr>();
        HWND parent = ::GetParent(h);
        if (parent && !Send(parent, WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure)))
            if (CWnd* object = CWnd::FromHandlePermanent(h))
                object->OnChildNotify(WM_MEASUREITEM, measure.CtlID, reinterpret_cast<LPARAM>(&measure),
                                      nullptr);
        // Only the height comes from the measure; the width stays Qt's.
        return QSize(base.width(), static_cast<int>(measure.itemHeight));
    }

private:
    UINT m_type;
};

// Sixteen tab stops, one every `every` dialog units, in pixels.
QList<qreal> EvenTabStops(qreal every, QSize units) {
    // A dialog unit across is a quarter of the base unit width. Example: every = 32 with a base
    // width of 8 gives 64, 128 and so on up to 1024 pixels.
    QList<qreal> stops;
    for (int i = 1; i <= 16; ++i)
        stops << every * i * units.width() / 4;
    return stops;
}

// Text with tab stops in dialog units, for list boxes with LBS_USETABSTOPS.
class TabStopDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Tab stop positions in pixels, as QTextOption takes them.
    QList<qreal> stops;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The style draws the background and selection with the text left out. The text is then
        // drawn separately so that its tabs line up at the stops.
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        QString text = opt.text;
        opt.text.clear();
        QStyle* style = opt.widget ? opt.widget->style() : nullptr;
        if (style)
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QTextOption textOption;
        textOption.setTabArray(stops);
        textOption.setWrapMode(QTextOption::NoWrap);
        painter->save();
        // Selected rows use the highlighted-text colour so they stay readable on the selection.
        painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                               : QPalette::Text));
        // The text starts 2 pixels in from the item's left edge.
        painter->drawText(QRectF(opt.rect.adjusted(2, 0, 0, 0)), text, textOption);
        painter->restore();
    }
    // As wide as the text laid out at the stops, so the list knows when to scroll sideways.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        QTextOption textOption;
        textOption.setTabArray(stops);
        textOption.setWrapMode(QTextOption::NoWrap);
        QTextLayout layout(index.data(Qt::DisplayRole).toString(), option.font);
        layout.setTextOption(textOption);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        // One unwrapped line is laid out at the stops, and 6 pixels are added for the margins. If
        // the layout yields no valid line, the width is 0.
        int width = line.isValid() ? static_cast<int>(std::ceil(line.naturalTextWidth())) + 6 : 0;
        // Qt's width is kept if it is the wider of the two.
        return QSize(std::max(size.width(), width), size.height());
    }
};

// ---------------------------------------------------------------- ComboBox

class ComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    // A box whose list drops down is made as tall as box and list together: the box keeps the height of its
    // text, the list takes what it needs when it drops.
    void KeepBoxHeight() {
        // The flag lets changeEvent apply the height again after a font or style change, which
        // alters the height hint.
        m_dropsDown = true;
        setMaximumHeight(QComboBox::sizeHint().height());
    }
    void showPopup() override {
        // CBN_DROPDOWN goes out before the list opens, so the parent can still fill or change it.
        if (HWND h = HandleOf(this))
            NotifyParent(h, CBN_DROPDOWN);
        KeepListOutOfForeignWindow();
        // The open list shows each item whole, as far as the screen lets it: the box is not made as wide as
        // an item longer than its window may grow for.
        QAbstractItemView* list = view();
        // The widest item plus both frame edges and a vertical scroll bar. Example: 300 + 2 + 16 =
        // 318 pixels, unless the screen is narrower.
        const int items = list->sizeHintForColumn(0) + 2 * list->frameWidth() +
                          list->verticalScrollBar()->sizeHint().width();
        // Without a screen there is no cap.
        const int room = screen() ? screen()->availableGeometry().width() : items;
        list->setMinimumWidth(std::min(items, room));
        QComboBox::showPopup();
    }
    void hidePopup() override {
        // CBN_CLOSEUP goes out after the list has closed.
        QComboBox::hidePopup();
        if (HWND h = HandleOf(this))
            NotifyParent(h, CBN_CLOSEUP);
    }

protected:
    void changeEvent(QEvent* event) override {
        QComboBox::changeEvent(event);
        if (m_dropsDown && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
            KeepBoxHeight();
    }

private:
    // Stays false for CBS_SIMPLE boxes, whose list is always shown.
    bool m_dropsDown = false;

    // The list's popup window is Qt's child of the box. In a window that lives inside another program's
    // window Qt would make that window, no top-level one, the popup's owner: the popup does without a Qt
    // parent there (with the box's look), and goes with the box.
    void KeepListOutOfForeignWindow() {
        QWidget* popup = view()->window();
        // Nothing is done when the list has no window of its own, when it has already been moved
        // out (its parent is no longer the box), or when OwnerWidgetOf finds an owner for the box.
        // So later calls from showPopup return here.
        if (popup == window() || popup->parentWidget() != this || OwnerWidgetOf(this))
            return;
        // The window flags are passed on so the popup keeps its popup type. Font and palette are
        // copied because it no longer inherits them from the box.
        popup->setParent(nullptr, popup->windowFlags());
        popup->setFont(font());
        popup->setPalette(palette());
        // The popup is deleted with the box. The QPointer turns the delete into a no-op if the
        // popup is already gone.
        QObject::connect(this, &QObject::destroyed,
                         [popup = QPointer<QWidget>(popup)] { delete popup.data(); });
    }
};

QWidget* MakeComboBox(const CREATESTRUCT& cs, QWidget* parent) {
    auto* combo = new ComboBox(parent);
    DWORD style = static_cast<DWORD>(cs.style);
    // The low two style bits select the kind. Only CBS_DROPDOWNLIST is not editable.
    combo->setEditable((style & 0x3) != CBS_DROPDOWNLIST);
    // Every box except CBS_SIMPLE drops its list, so its height is held to that of a single line.
    if ((style & 0x3) != CBS_SIMPLE)
        combo->KeepBoxHeight();
    // NoInsert keeps Enter from adding the typed text to the list; items come only from the
    // program.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(12);
    // Without a completer, typing does not fill in item texts on its own.
    if (combo->isEditable())
        combo->setCompleter(nullptr);
    // The delegate goes on the popup view, which is where the items are painted.
    if (style & (CBS_OWNERDRAWFIXED | 0x20))
        combo->setItemDelegate(new OwnerDrawDelegate(combo->view(), ODT_COMBOBOX));
    return combo;
}

QStringList ComboItems(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

void ConnectComboBox(HWND h, QComboBox* combo) {
    // Every program change in ComboBoxProc runs under a QSignalBlocker, so CBN_SELCHANGE reports
    // only the user's choices.
    QObject::connect(combo, &QComboBox::currentIndexChanged, [h](int) { NotifyParent(h, CBN_SELCHANGE); });
    if (QLineEdit* edit = combo->lineEdit())
        QObject::connect(edit, &QLineEdit::textEdited, [h]() { NotifyParent(h, CBN_EDITCHANGE); });
}

LRESULT ComboBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* combo = qobject_cast<QComboBox*>(WidgetOf(h));
    // A handle whose widget is not a combo box gets default processing for every message.
    if (!combo)
        return ::DefWindowProc(h, message, wParam, lParam);
    DWORD style = StyleOf(h);
    bool dataOnly = IsOwnerDrawWithoutStrings(style, true);
    auto index = static_cast<int>(wParam);
    // Checks that an index names an existing item.
    auto valid = [&](int i) { return i >= 0 && i < combo->count(); };
    switch (message) {
    case WM_CREATE:
        ConnectComboBox(h, combo);
        return 0;
    case WM_SETTEXT: {
        QString text = ToQt(reinterpret_cast<LPCSTR>(lParam));
        if (combo->isEditable()) {
            combo->setEditText(text);
            return TRUE;
        }
        // A non-editable box can only show an item, so the text selects the first exact match.
        // When there is none, the selection is cleared and CB_ERR is returned.
        int found = FindItem(ComboItems(combo), -1, text, true);
        QSignalBlocker block(combo);
        combo->setCurrentIndex(found);
        return found >= 0 ? TRUE : CB_ERR;
    }
    case WM_GETTEXTLENGTH:
    case WM_GETTEXT: {
        // A non-editable box with no selection reads as empty text.
        CString text =
            FromQt(combo->isEditable() ? combo->currentText()
                                       : (combo->currentIndex() >= 0 ? combo->currentText() : QString()));
        return message == WM_GETTEXT ? CopyTextOut(text, wParam, lParam) : static_cast<LRESULT>(text.size());
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
        // Boxes without strings insert an empty text and keep lParam as the item's data.
        QString text = dataOnly ? QString() : ToQt(reinterpret_cast<LPCSTR>(lParam));
        // A CB_INSERTSTRING index past the end is clamped to the end. A negative index, and
        // CB_ADDSTRING, append. Only CB_ADDSTRING on a CBS_SORT box uses the sorted position.
        int at = message == CB_INSERTSTRING && index >= 0 ? std::min(index, combo->count()) : combo->count();
        if (message == CB_ADDSTRING && (style & CBS_SORT) && !dataOnly)
            at = SortedPosition(text, combo->count(), [&](int i) { return combo->itemText(i); });
        QSignalBlocker block(combo);
        // Inserting into an empty box makes Qt select the new item, which rewrites an editable
        // box's text. The text is saved here and put back below.
        QString editText = combo->isEditable() ? combo->currentText() : QString();
        combo->insertItem(at, text);
        if (dataOnly)
            combo->setItemData(at, QVariant::fromValue<quintptr>(static_cast<quintptr>(lParam)));
        if (combo->isEditable() && combo->currentText() != editText)
            combo->setEditText(editText);
        // A non-editable box that Qt has just made select its first item is returned to having no
        // selection, until the program sets one.
        if (!combo->isEditable() && combo->count() == 1)
            combo->setCurrentIndex(-1);
        return at;
    }
    case CB_DELETESTRING: {
        if (!valid(index))
            return CB_ERR;
        QSignalBlocker block(combo);
        combo->removeItem(index);
        // The return value is the number of items left.
        return combo->count();
    }
    case CB_RESETCONTENT: {
        QSignalBlocker block(combo);
        combo->clear();
        return 0;
    }
    case CB_GETCOUNT:
        return combo->count();
    case CB_GETCURSEL:
        return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
    case CB_SETCURSEL: {
        QSignalBlocker block(combo);
        // Any invalid index, -1 included, clears the selection, and in an editable box the text
        // too, and returns CB_ERR.
        if (!valid(index)) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(QString());
            return CB_ERR;
        }
        combo->setCurrentIndex(index);
        return index;
    }
    case CB_GETLBTEXTLEN:
        return valid(index) ? static_cast<LRESULT>(FromQt(combo->itemText(index)).size()) : CB_ERR;
    case CB_GETLBTEXT:
        if (!valid(index))
            return CB_ERR;
        // A box without strings copies the item's data into the caller's buffer and returns its
        // size, not a text length.
        if (dataOnly) {
            *reinterpret_cast<DWORD_PTR*>(lParam) = combo->itemData(index).value<quintptr>();
            return sizeof(DWORD_PTR);
        }
        // No size is passed, so the caller's buffer must hold CB_GETLBTEXTLEN + 1 bytes.
        return CopyTextOut(FromQt(combo->itemText(index)), 0x7FFFFFFF, lParam);
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING: {
        // wParam is the index to search after. CB_SELECTSTRING selects the match without a
        // notification.
        int found = FindItem(ComboItems(combo), index, ToQt(reinterpret_cast<LPCSTR>(lParam)),
                             message == CB_FINDSTRINGEXACT);
        if (message == CB_SELECTSTRING && found >= 0) {
            QSignalBlocker block(combo);
            combo->setCurrentIndex(found);
        }
        return found >= 0 ? found : CB_ERR;
    }
    case CB_GETITEMDATA:
        return valid(index) ? static_cast<LRESULT>(combo->itemData(index).value<quintptr>()) : CB_ERR;
    case CB_SETITEMDATA:
        if (!valid(index))
            return CB_ERR;
        combo->setItemData(index, QVariant::fromValue<quintptr>(static_cast<quintptr>(lParam)));
        return TRUE;
    case CB_LIMITTEXT:
        if (QLineEdit* edit = combo->lineEdit())
            edit->setMaxLength(wParam == 0 ? 32767 : static_cast<int>(std::min<WPARAM>(wParam, 32767)));
        return TRUE;
    case CB_SHOWDROPDOWN:
        if (wParam)
            combo->showPopup();
        else
            combo->hidePopup();
        return TRUE;
    case CB_GETDROPPEDSTATE:
        // The box counts as dropped while its list view is visible.
        return combo->view() && combo->view()->isVisible();
    case EM_SETSEL:
    case EM_GETSEL:
        if (QLineEdit* edit = combo->lineEdit()) {
            if (message == EM_SETSEL)
                edit->setSelection(static_cast<int>(wParam),
                                   static_cast<int>(lParam - static_cast<LPARAM>(wParam)));
            return 0;
        }
        return CB_ERR;
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// ---------------------------------------------------------------- ListBox

QWidget* MakeListBox(const CREATESTRUCT& cs, QWidget* parent) {
    auto* list = new QListWidget(parent);
    DWORD style = static_cast<DWORD>(cs.style);
    // Extended selection wins over multiple selection when both flags are set.
    if (style & LBS_EXTENDEDSEL)
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    else if (style & LBS_MULTIPLESEL)
        list->setSelectionMode(QAbstractItemView::MultiSelection);
    else
        list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items of one height, but the width of each counts where the list can scroll sideways.
    list->setUniformItemSizes(!(style & (LBS_OWNERDRAWVARIABLE | LBS_USETABSTOPS | WS_HSCROLL)));
    // Owner drawing wins over tab stops when both are set.
    if (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) {
        list->setItemDelegate(new OwnerDrawDelegate(list, ODT_LISTBOX));
    } else if (style & LBS_USETABSTOPS) {
        auto* delegate = new TabStopDelegate(list);
        // The tab stops start every 32 dialog units, measured with the list's font.
        delegate->stops = EvenTabStops(32, DialogBaseUnits(list->font()));
        list->setItemDelegate(delegate);
    }
    InstallEventBridge(list->viewport());
    return list;
}

QStringList ListItems(QListWidget* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

void ConnectListBox(HWND h, QListWidget* list) {
    // Without LBS_NOTIFY the list sends no notifications at all.
    if (!(StyleOf(h) & LBS_NOTIFY))
        return;
    QObject::connect(list, &QListWidget::itemSelectionChanged, [h]() { NotifyParent(h, LBN_SELCHANGE); });
    QObject::connect(list, &QListWidget::itemDoubleClicked, [h]() { NotifyParent(h, LBN_DBLCLK); });
}

LRESULT ListBoxProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* list = qobject_cast<QListWidget*>(WidgetOf(h));
    if (!list)
        return ::DefWindowProc(h, message, wParam, lParam);
    DWORD style = StyleOf(h);
    bool dataOnly = IsOwnerDrawWithoutStrings(style, false);
    // Single-selection lists answer the selection messages in a different way from
    // multiple-selection ones.
    bool single = list->selectionMode() == QAbstractItemView::SingleSelection;
    auto index = static_cast<int>(wParam);
    auto valid = [&](int i) { return i >= 0 && i < list->count(); };
    switch (message) {
    case WM_CREATE:
        ConnectListBox(h, list);
        return 0;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        QString text = dataOnly ? QString() : ToQt(reinterpret_cast<LPCSTR>(lParam));
        // The same placement as CB_ADDSTRING: clamped insert, append otherwise, and sorted only
        // for LB_ADDSTRING on an LBS_SORT list.
        int at = message == LB_INSERTSTRING && index >= 0 ? std::min(index, list->count()) : list->count();
        if (message == LB_ADDSTRING && (style & LBS_SORT) && !dataOnly)
            at = SortedPosition(text, list->count(), [&](int i) { return list->item(i)->text(); });
        QSignalBlocker block(list);
        auto* item = new QListWidgetItem(text);
        if (dataOnly)
            item->setData(Qt::UserRole, QVariant::fromValue<quintptr>(static_cast<quintptr>(lParam)));
        list->insertItem(at, item);
        // A dialog laid out automatically may widen the list for its longest item.
        list->updateGeometry();
        return at;
    }
    case LB_DELETESTRING: {
        if (!valid(index))
            return LB_ERR;
        QSignalBlocker block(list);
        // takeItem hands the item back without deleting it, so it is deleted here. The return
        // value is the count left.
        delete list->takeItem(index);
        return list->count();
    }
    case LB_RESETCONTENT: {
        QSignalBlocker block(list);
        list->clear();
        return 0;
    }
    case LB_GETCOUNT:
        return list->count();
    case LB_GETCURSEL:
        if (single) {
            // A single-selection list reports its selected row.
            auto selected = list->selectedItems();
            return selected.isEmpty() ? LB_ERR : list->row(selected.front());
        }
        // A multiple-selection list reports its focus row, which may not be selected.
        return list->currentRow() >= 0 ? list->currentRow() : LB_ERR;
    case LB_SETCURSEL: {
        QSignalBlocker block(list);
        // An invalid index clears the selection and the focus row. -1 counts as success and
        // returns 0; any other bad index returns LB_ERR.
        if (!valid(index)) {
            list->clearSelection();
            list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
            return index == -1 ? 0 : LB_ERR;
        }
        // A single-selection list selects the row. A multiple-selection list only moves the focus
        // to it and keeps the selection.
        if (single)
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        else
            list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
        list->scrollToItem(list->item(index));
        return index;
    }
    case LB_GETSEL:
        return valid(index) ? (list->item(index)->isSelected() ? 1 : 0) : LB_ERR;
    case LB_SETSEL: {
        // LB_SETSEL is only for multiple-selection lists. A row of -1 applies the flag in wParam
        // to every item.
        if (single)
            return LB_ERR;
        QSignalBlocker block(list);
        auto row = static_cast<int>(lParam);
        if (row == -1) {
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(wParam != 0);
        } else if (valid(row)) {
            list->item(row)->setSelected(wParam != 0);
        } else {
            return LB_ERR;
        }
        return 0;
    }
    case LB_GETSELCOUNT:
        return single ? LB_ERR : static_cast<LRESULT>(list->selectedItems().size());
    case LB_GETSELITEMS: {
        if (single)
            return LB_ERR;
        int n = 0;
        auto* out = reinterpret_cast<int*>(lParam);
        // At most wParam rows are written, in ascending order, so the caller's array must hold
        // wParam ints. Example: rows 1, 3 and 4 selected with wParam 2 give [1, 3] and return 2.
        for (int i = 0; i < list->count() && n < index; ++i)
            if (list->item(i)->isSelected())
                out[n++] = i;
        return n;
    }
    case LB_GETTEXTLEN:
        return valid(index) ? static_cast<LRESULT>(FromQt(list->item(index)->text()).size()) : LB_ERR;
    case LB_GETTEXT:
        if (!valid(index))
            return LB_ERR;
        // Same rules as CB_GETLBTEXT: the data is copied for a list without strings, and the
        // buffer must hold the length plus one.
        if (dataOnly) {
            *reinterpret_cast<DWORD_PTR*>(lParam) = list->item(index)->data(Qt::UserRole).value<quintptr>();
            return sizeof(DWORD_PTR);
        }
        return CopyTextOut(FromQt(list->item(index)->text()), 0x7FFFFFFF, lParam);
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
    case LB_SELECTSTRING: {
        int found = FindItem(ListItems(list), index, ToQt(reinterpret_cast<LPCSTR>(lParam)),
                             message == LB_FINDSTRINGEXACT);
        if (message == LB_SELECTSTRING && found >= 0)
            ListBoxProc(h, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
        return found >= 0 ? found : LB_ERR;
    }
    case LB_GETITEMDATA:
        return valid(index) ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).value<quintptr>())
                            : LB_ERR;
    case LB_SETITEMDATA:
        if (!valid(index))
            return LB_ERR;
        list->item(index)->setData(Qt::UserRole,
                                   QVariant::fromValue<quintptr>(static_cast<quintptr>(lParam)));
        return TRUE;
    case LB_SETTABSTOPS: {
        auto* delegate = dynamic_cast<TabStopDelegate*>(list->itemDelegate());
        // Only lists made with LBS_USETABSTOPS and without owner drawing have this delegate.
        if (!delegate)
            return FALSE;
        QSize units = DialogBaseUnits(list->font());
        delegate->stops.clear();
        auto* stops = reinterpret_cast<const int*>(lParam);
        // No stops means every 32 units, and one stop means a stop every stops[0] units. With more
        // stops, each value is converted on its own. Example: with a base width of 8, {16, 40}
        // gives 32 and 80 pixels.
        if (wParam == 0 || !stops) {
            delegate->stops = EvenTabStops(32, units);
        } else if (wParam == 1) {
            delegate->stops = EvenTabStops(stops[0], units);
        } else {
            for (WPARAM i = 0; i < wParam; ++i)
                delegate->stops << static_cast<qreal>(stops[i]) * units.width() / 4;
        }
        // Items are laid out again because their widths depend on the stops.
        list->doItemsLayout();
        list->updateGeometry();
        return TRUE;
    }
    case LB_GETTOPINDEX: {
        // The item under a point just inside the viewport's corner. An empty list reads as 0.
        QListWidgetItem* top = list->itemAt(2, 2);
        return top ? list->row(top) : 0;
    }
    case LB_SETTOPINDEX:
        if (!valid(index))
            return LB_ERR;
        // Scrolls until the item is at the top, as far as the list can scroll.
        list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
        return 0;
    case LB_SETHORIZONTALEXTENT:
        // Qt's list scrolls as far as its widest entry on its own; the program's measure is kept for it
        // to read back.
        list->setProperty("qrtHorizontalExtent", static_cast<int>(wParam));
        return 0;
    case LB_GETHORIZONTALEXTENT:
        return list->property("qrtHorizontalExtent").toInt();
    default:
        return ::DefWindowProc(h, message, wParam, lParam);
    }
}

// Layer-made objects for windows the program has no object for, of the class's framework type.
CWnd* MakeWrapperFor(const WindowRecord& record) {
    // Class names are compared without regard to case. Any other class is passed to the common
    // control factory.
    const CString& name = record.className;
    if (strcasecmp(name.c_str(), "Button") == 0)
        return new CButton;
    if (strcasecmp(name.c_str(), "Edit") == 0)
        return new CEdit;
    if (strcasecmp(name.c_str(), "Static") == 0)
        return new CStatic;
    if (strcasecmp(name.c_str(), "ComboBox") == 0)
        return new CComboBox;
    if (strcasecmp(name.c_str(), "ListBox") == 0)
        return new CListBox;
    return MakeCommonControlWrapper(record);
}

} // namespace

namespace qrt::ui {

void RegisterStandardControls() {
    // Each class pairs its message procedure with its widget factory, so CWnd::Create with the
    // class name ends up in these functions.
    RegisterBuiltInClass("Static", &StaticProc, &MakeStatic);
    RegisterBuiltInClass("Button", &ButtonProc, &MakeButton);
    RegisterBuiltInClass("Edit", &EditProc, &MakeEdit);
    RegisterBuiltInClass("ComboBox", &ComboBoxProc, &MakeComboBox);
    RegisterBuiltInClass("ListBox", &ListBoxProc, &MakeListBox);
    SetWrapperFactory(&MakeWrapperFor);
}

void SetLabelBuddy(HWND label, HWND buddy) {
    // Both handles must have widgets, and the first must be a label; otherwise nothing changes.
    auto* l = qobject_cast<QLabel*>(WidgetOf(label));
    QWidget* b = WidgetOf(buddy);
    if (!l || !b)
        return;
    l->setBuddy(b);
    // The stored raw text is shown again, with its markers passed to Qt, which now makes the
    // mnemonic for the buddy.
    l->setText(LabelDisplayText(l->property(kTextProperty).toString(), StyleOf(label) & SS_NOPREFIX, true));
}

void ClickRadioInGroup(HWND radio) {
    // Checks the button and unchecks the rest of its group. Nothing is clicked, so no BN_CLICKED
    // is sent.
    RadioButton::CheckInGroup(radio);
}

} // namespace qrt::ui

// ---------------------------------------------------------------- Objects

namespace {

// A combo or list box item's text through the box's length and text messages; empty for a bad index.
void ReadItemText(HWND box, UINT lengthMessage, UINT textMessage, int index, CString& text) {
    // A negative length (the error answer for a bad index) leaves the text empty.
    int length = static_cast<int>(Send(box, lengthMessage, static_cast<WPARAM>(index), 0));
    if (length < 0) {
        text.clear();
        return;
    }
    // One byte more than the length leaves room for the terminator. The resize then drops it.
    // Example: length 5 reserves 6 bytes and keeps 5.
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    Send(box, textMessage, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
}

} // namespace

BOOL CStatic::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    // The class name selects StaticProc and MakeStatic, registered by RegisterStandardControls.
    return CWnd::Create("Static", text, style, rect, parent, id);
}

BOOL CButton::Create(LPCSTR text, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Button", text, style, rect, parent, id);
}

int CButton::GetCheck() const {
    return static_cast<int>(Send(m_hWnd, BM_GETCHECK, 0, 0));
}

void CButton::SetCheck(int check) {
    Send(m_hWnd, BM_SETCHECK, static_cast<WPARAM>(check), 0);
}

UINT CButton::GetButtonStyle() const {
    // Only the low byte of the window style is reported.
    return static_cast<UINT>(GetStyle() & 0xFF);
}

void CButton::SetButtonStyle(UINT style, BOOL redraw) {
    // The redraw flag travels in lParam.
    Send(m_hWnd, BM_SETSTYLE, style, redraw);
}

// The default draws nothing; a class derived from CButton overrides it to draw an owner-drawn
// button.
void CButton::DrawItem(LPDRAWITEMSTRUCT) {}

// Takes WM_DRAWITEM when the parent has not drawn the button, calls DrawItem, and marks the
// message handled. Any other message returns FALSE.
BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("Edit", nullptr, style, rect, parent, id);
}

void CEdit::SetLimitText(UINT maximum) {
    Send(m_hWnd, EM_LIMITTEXT, maximum, 0);
}

UINT CEdit::GetLimitText() const {
    return static_cast<UINT>(Send(m_hWnd, EM_GETLIMITTEXT, 0, 0));
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
    // The end travels in lParam, and -1 in either value keeps its meaning through the casts in
    // EditProc.
    Send(m_hWnd, EM_SETSEL, static_cast<WPARAM>(start), end);
    // The caret is scrolled into view unless noScroll is set.
    if (!noScroll)
        Send(m_hWnd, EM_SCROLLCARET, 0, 0);
}

void CEdit::GetSel(int& start, int& end) const {
    DWORD s = 0;
    DWORD e = 0;
    // EditProc writes both positions through these pointers.
    Send(m_hWnd, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
    start = static_cast<int>(s);
    end = static_cast<int>(e);
}

int CEdit::CharFromPos(POINT point) const {
    // Each coordinate is cut to 16 bits and packed. The result packs the character index in the
    // low word and the row in the high word.
    return static_cast<int>(
        Send(m_hWnd, EM_CHARFROMPOS, 0, MAKELPARAM(static_cast<WORD>(point.x), static_cast<WORD>(point.y))));
}

void CEdit::ReplaceSel(LPCSTR text, BOOL canUndo) {
    // The undo flag travels in wParam.
    Send(m_hWnd, EM_REPLACESEL, canUndo, reinterpret_cast<LPARAM>(text));
}

BOOL CEdit::CanUndo() const {
    return static_cast<BOOL>(Send(m_hWnd, EM_CANUNDO, 0, 0));
}

BOOL CEdit::Undo() {
    return static_cast<BOOL>(Send(m_hWnd, EM_UNDO, 0, 0));
}

BOOL CEdit::SetReadOnly(BOOL readOnly) {
    return static_cast<BOOL>(Send(m_hWnd, EM_SETREADONLY, readOnly, 0));
}

void CEdit::SetPasswordChar(char ch) {
    // Going through unsigned char keeps a character above 127 from widening to a huge WPARAM.
    Send(m_hWnd, EM_SETPASSWORDCHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)), 0);
}

int CEdit::GetLineCount() const {
    return static_cast<int>(Send(m_hWnd, EM_GETLINECOUNT, 0, 0));
}

BOOL CComboBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("ComboBox", nullptr, style, rect, parent, id);
}

int CComboBox::AddString(LPCSTR text) {
    return static_cast<int>(Send(m_hWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CComboBox::InsertString(int index, LPCSTR text) {
    return static_cast<int>(
        Send(m_hWnd, CB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::DeleteString(UINT index) {
    return static_cast<int>(Send(m_hWnd, CB_DELETESTRING, index, 0));
}

void CComboBox::ResetContent() {
    Send(m_hWnd, CB_RESETCONTENT, 0, 0);
}

int CComboBox::GetCount() const {
    return static_cast<int>(Send(m_hWnd, CB_GETCOUNT, 0, 0));
}

int CComboBox::GetCurSel() const {
    return static_cast<int>(Send(m_hWnd, CB_GETCURSEL, 0, 0));
}

int CComboBox::SetCurSel(int index) {
    return static_cast<int>(Send(m_hWnd, CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CComboBox::GetLBText(int index, LPSTR buffer) const {
    return static_cast<int>(
        Send(m_hWnd, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}

void CComboBox::GetLBText(int index, CString& text) const {
    // Sizes the text from CB_GETLBTEXTLEN before copying, so the buffer always fits.
    ReadItemText(m_hWnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, index, text);
}

int CComboBox::GetLBTextLen(int index) const {
    return static_cast<int>(Send(m_hWnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0));
}

int CComboBox::FindString(int startAfter, LPCSTR text) const {
    return static_cast<int>(
        Send(m_hWnd, CB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::FindStringExact(int startAfter, LPCSTR text) const {
    return static_cast<int>(
        Send(m_hWnd, CB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

int CComboBox::SelectString(int startAfter, LPCSTR text) {
    return static_cast<int>(
        Send(m_hWnd, CB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

DWORD_PTR CComboBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(Send(m_hWnd, CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int CComboBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(
        Send(m_hWnd, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

BOOL CComboBox::LimitText(int maximum) {
    return static_cast<BOOL>(Send(m_hWnd, CB_LIMITTEXT, static_cast<WPARAM>(maximum), 0));
}

void CComboBox::ShowDropDown(BOOL show) {
    Send(m_hWnd, CB_SHOWDROPDOWN, show, 0);
}

// The default draws nothing; a class derived from CComboBox overrides it for owner-drawn items.
void CComboBox::DrawItem(LPDRAWITEMSTRUCT) {}

// Takes WM_DRAWITEM for each item the parent leaves undrawn. Any other message returns FALSE.
BOOL CComboBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message != WM_DRAWITEM)
        return FALSE;
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    if (result)
        *result = TRUE;
    return TRUE;
}

BOOL CListBox::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
    return CWnd::Create("ListBox", nullptr, style, rect, parent, id);
}

int CListBox::AddString(LPCSTR text) {
    return static_cast<int>(Send(m_hWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CListBox::InsertString(int index, LPCSTR text) {
    return static_cast<int>(
        Send(m_hWnd, LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

int CListBox::DeleteString(UINT index) {
    return static_cast<int>(Send(m_hWnd, LB_DELETESTRING, index, 0));
}

void CListBox::ResetContent() {
    Send(m_hWnd, LB_RESETCONTENT, 0, 0);
}

int CListBox::GetCount() const {
    return static_cast<int>(Send(m_hWnd, LB_GETCOUNT, 0, 0));
}

int CListBox::GetCurSel() const {
    return static_cast<int>(Send(m_hWnd, LB_GETCURSEL, 0, 0));
}

int CListBox::SetCurSel(int index) {
    return static_cast<int>(Send(m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CListBox::GetSel(int index) const {
    return static_cast<int>(Send(m_hWnd, LB_GETSEL, static_cast<WPARAM>(index), 0));
}

int CListBox::SetSel(int index, BOOL select) {
    // The select flag goes in wParam and the index in lParam, the order LB_SETSEL reads them in.
    return static_cast<int>(Send(m_hWnd, LB_SETSEL, select, index));
}

int CListBox::GetSelCount() const {
    return static_cast<int>(Send(m_hWnd, LB_GETSELCOUNT, 0, 0));
}

int CListBox::GetSelItems(int maximum, int* items) const {
    return static_cast<int>(
        Send(m_hWnd, LB_GETSELITEMS, static_cast<WPARAM>(maximum), reinterpret_cast<LPARAM>(items)));
}

int CListBox::GetText(int index, LPSTR buffer) const {
    return static_cast<int>(
        Send(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}

void CListBox::GetText(int index, CString& text) const {
    // Sizes the text from LB_GETTEXTLEN before copying, so the buffer always fits.
    ReadItemText(m_hWnd, LB_GETTEXTLEN, LB_GETTEXT, index, text);
}

int CListBox::GetTextLen(int index) const {
    return static_cast<int>(Send(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}

int CListBox::FindString(int startAfter, LPCSTR text) const {
    return static_cast<int>(
        Send(m_hWnd, LB_FINDSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

int CListBox::FindStringExact(int startAfter, LPCSTR text) const {
    return static_cast<int>(
        Send(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

int CListBox::SelectString(int startAfter, LPCSTR text) {
    return static_cast<int>(
        Send(m_hWnd, LB_SELECTSTRING, static_cast<WPARAM>(startAfter), reinterpret_cast<LPARAM>(text)));
}

DWORD_PTR CListBox::GetItemData(int index) const {
    return static_cast<DWORD_PTR>(Send(m_hWnd, LB_GETITEMDATA, static_cast<WPARAM>(index), 0));
}

int CListBox::SetItemData(int index, DWORD_PTR data) {
    return static_cast<int>(
        Send(m_hWnd, LB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
}

BOOL CListBox::SetTabStops(int count, const int* stops) {
    return static_cast<BOOL>(
        Send(m_hWnd, LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)));
}

int CListBox::GetTopIndex() const {
    return static_cast<int>(Send(m_hWnd, LB_GETTOPINDEX, 0, 0));
}

int CListBox::SetTopIndex(int index) {
    return static_cast<int>(Send(m_hWnd, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0));
}

void CListBox::SetHorizontalExtent(int extent) {
    // A negative extent is stored as 0.
    Send(m_hWnd, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(std::max(extent, 0)), 0);
}

int CListBox::GetHorizontalExtent() const {
    return static_cast<int>(Send(m_hWnd, LB_GETHORIZONTALEXTENT, 0, 0));
}

void CListBox::DrawItem(LPDRAWITEMSTRUCT) {}

// The default keeps the height Qt proposed, because OwnerDrawDelegate fills itemHeight before
// asking.
void CListBox::MeasureItem(LPMEASUREITEMSTRUCT) {}

// Answers both owner-draw messages the parent leaves unhandled, WM_DRAWITEM through DrawItem and
// WM_MEASUREITEM through MeasureItem. Any other message returns FALSE.
BOOL CListBox::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message == WM_DRAWITEM)
        DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    else if (message == WM_MEASUREITEM)
        MeasureItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
    else
        return FALSE;
    if (result)
        *result = TRUE;
    return TRUE;
}
