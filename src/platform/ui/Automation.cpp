// The automation hook: scripted answers for modal loops, control access as a user would act, and
// window pictures.
#include "platform/ui/Automation.h"

#include <deque>
#include <mutex>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include "platform/InnerLoop.h"
#include "platform/MessageBox.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CPropertySheet.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

// Only the front entry of the queue is ever tried against a modal that starts; the match decides
// whether the script is used for it.
struct QueuedScript {
    ModalMatch match;
    ModalScript script;
};

// Scripts in the order ExpectModal added them. RunModal removes the front one only when it fits
// the window, so a script that meets the wrong window stays queued for the next one.
std::deque<QueuedScript> g_scripts;
// Failure lines build up across runs until ResetAutomation clears them; AutomationFailures hands
// out a copy.
CStringArray g_failures;

// The word that opens each failure text. The final return is reached only by a value outside the
// enumeration.
const char* KindName(ModalKind kind) {
    switch (kind) {
    case ModalKind::Dialog:
        return "dialog";
    case ModalKind::PropertySheet:
        return "property sheet";
    case ModalKind::MessageBox:
        return "message box";
    case ModalKind::FileDialog:
        return "file dialog";
    case ModalKind::ColorDialog:
        return "colour dialog";
    case ModalKind::FontDialog:
        return "font dialog";
    case ModalKind::FolderDialog:
        return "folder dialog";
    case ModalKind::PrintDialog:
        return "print dialog";
    case ModalKind::PopupMenu:
        return "popup menu";
    case ModalKind::DragDrop:
        return "drag and drop";
    }
    return "window";
}

// Builds the failure text. For example, a dialog with template 100 and caption Login gives `dialog
// 100 "Login"`, and a box captioned App with text Save? gives `message box "App" saying "Save?"`.
CString Describe(const ModalRequest& r) {
    CString text = KindName(r.kind);
    if (r.templateId)
        text += " " + std::to_string(r.templateId);
    if (!r.caption.empty())
        text += " \"" + r.caption + "\"";
    if (!r.text.empty())
        text += " saying \"" + r.text + "\"";
    return text;
}

// An unset kind, a template of 0 and an empty caption each match anything, and the text is never
// compared. So ModalMatch::Box() fits every message box, and Dialog(0) fits every dialog.
bool Matches(const ModalMatch& match, const ModalRequest& r) {
    if (match.kind && *match.kind != r.kind)
        return false;
    if (match.templateId && match.templateId != r.templateId)
        return false;
    if (!match.caption.empty() && match.caption != r.caption)
        return false;
    return true;
}

// The offscreen and minimal platforms show nothing a person could answer, so a window there must
// be answered by a script or cancelled.
bool Headless() {
    QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The control of a window by identifier: the active page of a sheet first, then the window's own
// children, then any window below it.
HWND FindItem(HWND window, int id) {
    // The sheet's active page is searched first, so a control on that page wins over a control
    // with the same identifier elsewhere under the sheet.
    if (auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(window)))
        if (CPropertyPage* page = sheet->GetActivePage(); page && page->m_hWnd)
            if (HWND h = ::GetDlgItem(page->m_hWnd, id))
                return h;
    if (HWND h = ::GetDlgItem(window, id))
        return h;
    // Depth-first over the children. The first hit in ChildWindows order wins when two descendants
    // share an identifier.
    for (HWND child : ChildWindows(window))
        if (HWND h = FindItem(child, id))
            return h;
    return nullptr;
}

// A QAbstractButton click emits pressed, released and clicked, and toggles a checkable button, as
// a mouse click would.
void ClickButton(QAbstractButton* button) {
    button->click();
}

} // namespace

namespace {

// The keyboard goes back where it was when a modal window (a dialog, a sheet, a box, a popup menu) ends,
// as the platform hands it back: the window that had the focus is made active again and the control in
// it gets the focus. A window that came up meanwhile and took the keyboard keeps it.
class FocusReturn {
public:
    // RunModal builds this before the modal window is created, so the focus it records is still
    // the one in the window the modal came up over. With no focused widget, the active window is
    // remembered instead.
    explicit FocusReturn(QWidget* modal) : m_modal(modal) {
        m_focus = QApplication::focusWidget();
        m_window = m_focus ? m_focus->window() : QApplication::activeWindow();
    }
    // Runs when RunModal returns, after the loop has ended. It gives up when the remembered window
    // was deleted (the QPointer is then null), is hidden or disabled, or when a popup is open.
    ~FocusReturn() {
        if (!m_window || !m_window->isVisible() || !m_window->isEnabled() ||
            QApplication::activePopupWidget())
            return;
        // Another modal that is still running keeps the keyboard, unless that modal is the
        // remembered window itself.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != m_window)
            return;
        QWidget* active = QApplication::activeWindow();
        // A visible window that became active meanwhile keeps the keyboard. The only exception is
        // the closing modal's own window, which may still be active at this point.
        const bool elsewhere =
            active && active != m_window && active->isVisible() && (!m_modal || active != m_modal->window());
        if (elsewhere)
            return;
        if (active != m_window)
            ::SetActiveWindow(HandleOf(m_window));
        // The old control gets the focus back only if it still lives in that same window.
        if (m_focus && m_focus->isVisible() && m_focus->isEnabled() && m_focus->window() == m_window)
            m_focus->setFocus(Qt::ActiveWindowFocusReason);
    }
    // A copy would hand the focus back a second time.
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;

private:
    // QPointer turns null when its widget is deleted, so the destructor never touches a widget
    // that was freed while the loop ran.
    QPointer<QWidget> m_modal;
    QPointer<QWidget> m_focus;
    QPointer<QWidget> m_window;
};

} // namespace

// Any queued script counts as an answer, even headless, whether or not it will match the next
// window.
bool CanAskUser() {
    EnsureApplication();
    return !Headless() || !g_scripts.empty();
}

// request.run() runs the modal loop and returns its result. Every timer queued here has a delay of
// 0, so it fires on the first turn of that loop, once the window is up.
int RunModal(ModalRequest& request) {
    EnsureApplication();
    // From here, the wait before the window is shown included, until the loop has returned.
    const qrt::InnerLoop inner;
    // Popup menus and drags do not wait for their owner to be on screen.
    if (request.kind != ModalKind::PopupMenu && request.kind != ModalKind::DragDrop)
        WaitForOwnerOnScreen(WidgetOf(request.window));
    // Locals are destroyed in reverse order: run, then window, then focusReturn, then inner. So
    // the focus goes back while the InnerLoop guard still holds.
    FocusReturn focusReturn(WidgetOf(request.window));
    // The lambda below captures this by value, so the script works on its own copy.
    ModalWindow window(request.kind, request.window, request.templateId);
    window.m_text = request.text;
    window.m_type = request.type;
    window.m_end = request.end;
    window.m_running = request.running;
    window.m_press = request.press;
    window.m_common = request.common;
    // What a script or a cancel does to the window is timed within this run only: the dialog's object
    // (behind end and running) may be gone once the run returns, though its widget lingers a while.
    QObject run;
    // QTimer::singleShot with a context object drops the call if the object is destroyed first.
    // Because run dies when RunModal returns, a timer that has not fired yet can never reach end
    // after the dialog object is gone.
    QObject* context = &run;
    // The lambdas capture these copies, not request, which is a reference that only lives for this
    // call.
    auto end = request.end;
    auto running = request.running;
    int cancel = request.cancelResult;
    CString description = Describe(request);
    // With nothing queued, a run that has a screen goes ahead for a person. A headless run is
    // cancelled with cancelResult on the loop's first turn and recorded as a failure.
    if (g_scripts.empty()) {
        if (Headless()) {
            g_failures.push_back("no script for " + description + "; cancelled");
            QTimer::singleShot(0, context, [end, cancel]() { end(cancel); });
        }
        return request.run();
    }
    // The script is copied and not yet removed. On a mismatch it stays at the front, so an
    // unexpected window does not use up the script meant for a later one.
    QueuedScript next = g_scripts.front();
    if (!Matches(next.match, request)) {
        g_failures.push_back("unexpected " + description + "; cancelled");
        QTimer::singleShot(0, context, [end, cancel]() { end(cancel); });
        return request.run();
    }
    g_scripts.pop_front();
    // The script runs inside the modal's own loop, so its clicks are handled by the dialog that
    // runs. If m_running is set and still reports true afterwards, the window is cancelled; with
    // no running function, no check is made.
    QTimer::singleShot(0, context,
                       [window, script = next.script, end, running, cancel, description]() mutable {
                           script(window);
                           if (running && running()) {
                               g_failures.push_back("the script left " + description + " open; cancelled");
                               end(cancel);
                           }
                       });
    return request.run();
}

ModalWindow::ModalWindow(ModalKind kind, HWND window, int templateId)
    : m_kind(kind), m_window(window), m_templateId(templateId) {}

CString ModalWindow::Caption() const {
    return ::GetWindowTextString(m_window);
}

// The layer's running callback takes priority over the window's visibility when it is set.
bool ModalWindow::IsOpen() const {
    return m_running ? m_running() : ::IsWindowVisible(m_window);
}

HWND ModalWindow::Item(int id) const {
    return FindItem(m_window, id);
}

CString ModalWindow::GetText(int id) const {
    return ::GetWindowTextString(Item(id));
}

// For a combo box, the text goes to its line edit. A combo that cannot be edited has none, so w
// becomes null and the second null check below returns false.
bool ModalWindow::SetText(int id, const CString& text) const {
    QWidget* w = WidgetOf(Item(id));
    if (!w)
        return false;
    if (auto* combo = qobject_cast<QComboBox*>(w))
        w = combo->lineEdit();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // Typing stops at the edit's limit, as it does for a person.
        QString typed = ToQt(text);
        // Example: with a limit of 8, "abcdefghij" becomes "abcdefgh". A limit of 0 or less leaves
        // the text whole. selectAll followed by insert replaces the whole text.
        LRESULT limit = Send(Item(id), EM_GETLIMITTEXT, 0, 0);
        if (limit > 0 && typed.size() > limit)
            typed.truncate(static_cast<int>(limit));
        line->selectAll();
        line->insert(typed);
        return true;
    }
    if (auto* multi = qobject_cast<QPlainTextEdit*>(w)) {
        multi->selectAll();
        multi->insertPlainText(ToQt(text));
        return true;
    }
    if (!w)
        return false;
    // Any other kind of control gets its text through SetWindowText.
    return ::SetWindowText(Item(id), text.c_str());
}

int ModalWindow::GetCheck(int id) const {
    return static_cast<int>(Send(Item(id), BM_GETCHECK, 0, 0));
}

bool ModalWindow::SetCheck(int id, int state) const {
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(Item(id)));
    if (!button || !button->isEnabled())
        return false;
    // At most three clicks, which covers a three-state box going from 0 to 2 (two clicks). A
    // checked radio button asked for 0 does not change, so the call ends false after three tries.
    for (int i = 0; i < 3 && GetCheck(id) != state; ++i)
        ClickButton(button);
    return GetCheck(id) == state;
}

bool ModalWindow::Select(int id, int index) const {
    HWND h = Item(id);
    QWidget* w = WidgetOf(h);
    if (!w || !w->isEnabled())
        return false;
    // A combo accepts -1, which clears its choice; a list does not.
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (index < -1 || index >= combo->count())
            return false;
        combo->setCurrentIndex(index);
        return true;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= list->count())
            return false;
        // In multi-selection mode the item toggles, as a click would. Otherwise it becomes the
        // only selected row.
        if (list->selectionMode() == QAbstractItemView::MultiSelection)
            list->item(index)->setSelected(!list->item(index)->isSelected());
        else
            list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
        return true;
    }
    // Tab controls, track bars and the like: a nonzero answer means the control took the choice.
    return Send(h, UIM_USERSELECT, static_cast<WPARAM>(index), 0) != 0;
}

bool ModalWindow::SelectText(int id, const CString& text) const {
    HWND h = Item(id);
    char className[32];
    ::GetClassName(h, className, sizeof className);
    // Any class other than ListBox is treated as a combo box. The search from -1 covers the whole
    // list, and a negative index means no exact match.
    UINT find = CString(className) == "ListBox" ? LB_FINDSTRINGEXACT : CB_FINDSTRINGEXACT;
    LRESULT index = Send(h, find, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    return index >= 0 && Select(id, static_cast<int>(index));
}

// For a list this is the current row, which in multi-selection mode need not be the whole
// selection.
int ModalWindow::Selection(int id) const {
    HWND h = Item(id);
    QWidget* w = WidgetOf(h);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentIndex();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->currentRow();
    return static_cast<int>(Send(h, UIM_GETSELECTION, 0, 0));
}

// 0 for any control that is neither a combo box nor a list.
int ModalWindow::ItemCount(int id) const {
    QWidget* w = WidgetOf(Item(id));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->count();
    if (auto* list = qobject_cast<QListWidget*>(w))
        return list->count();
    return 0;
}

CString ModalWindow::ItemText(int id, int index) const {
    QWidget* w = WidgetOf(Item(id));
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return FromQt(combo->itemText(index));
    if (auto* list = qobject_cast<QListWidget*>(w))
        return index >= 0 && index < list->count() ? FromQt(list->item(index)->text()) : CString();
    return CString();
}

bool ModalWindow::IsEnabled(int id) const {
    QWidget* w = WidgetOf(Item(id));
    return w && w->isEnabled();
}

// isHidden, unlike isVisible, is false for a control that was never hidden, even when its window
// is not shown yet.
bool ModalWindow::IsVisible(int id) const {
    QWidget* w = WidgetOf(Item(id));
    return w && !w->isHidden();
}

bool ModalWindow::HasFocus(int id) const {
    HWND focus = ::GetFocus();
    return focus && focus == Item(id);
}

// A window without button widgets, such as a menu, chooses through the layer's callback instead.
bool ModalWindow::Press(int id) const {
    if (m_press)
        return m_press(id);
    auto* button = qobject_cast<QAbstractButton*>(WidgetOf(Item(id)));
    if (!button || !button->isEnabled() || button->isHidden())
        return false;
    ClickButton(button);
    return true;
}

// The signed step count goes through INT_PTR into WPARAM, so a negative count reaches the control
// intact.
bool ModalWindow::Spin(int id, int steps) const {
    HWND h = Item(id);
    return h && ::IsWindowEnabled(h) &&
           Send(h, UIM_USERSTEP, static_cast<WPARAM>(static_cast<INT_PTR>(steps)), 0);
}

// The events go to the deepest child at the point, with coordinates mapped into that child. The
// global position is taken from the outer control.
bool ModalWindow::Click(int id, POINT point, bool right, bool twice) const {
    QWidget* widget = WidgetOf(Item(id));
    if (!widget || !widget->isEnabled())
        return false;
    QPoint local(point.x, point.y);
    QWidget* target = widget->childAt(local);
    if (!target)
        target = widget;
    QPoint at = target->mapFrom(widget, local);
    QPoint global = widget->mapToGlobal(local);
    QCursor::setPos(global);
    Qt::MouseButton button = right ? Qt::RightButton : Qt::LeftButton;
    auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(at), QPointF(global), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    // Press then release (no buttons held after the release). With twice, a double-click and a
    // second release follow, the order a real double click produces. True means the events were
    // sent, not that anything acted on them.
    send(QEvent::MouseButtonPress, button);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    if (twice) {
        send(QEvent::MouseButtonDblClick, button);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    if (right) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, global);
        QApplication::sendEvent(target, &menu);
    }
    return true;
}

LRESULT ModalWindow::SendToItem(int id, UINT message, WPARAM wParam, LPARAM lParam) const {
    return Send(Item(id), message, wParam, lParam);
}

// These four give -1, 0, an empty caption or false when the window is not a CPropertySheet.
int ModalWindow::ActivePage() const {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_window));
    return sheet ? sheet->GetActiveIndex() : -1;
}

int ModalWindow::PageCount() const {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_window));
    return sheet ? sheet->GetPageCount() : 0;
}

CString ModalWindow::PageCaption(int index) const {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_window));
    return sheet ? sheet->GetPageCaption(index) : CString();
}

bool ModalWindow::SelectPage(int index) const {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_window));
    return sheet && sheet->SetActivePage(index);
}

// Does nothing when the layer set no end function.
void ModalWindow::End(int result) const {
    if (m_end)
        m_end(result);
}

bool ModalWindow::SaveImage(const CString& path) const {
    return SaveWindowImage(m_window, path);
}

// Windows are expected in the order of these calls.
void ExpectModal(const ModalMatch& match, ModalScript script) {
    g_scripts.push_back({match, std::move(script)});
}

void ExpectDialog(int templateId, ModalScript script) {
    ExpectModal(ModalMatch::Dialog(templateId), std::move(script));
}

void ExpectMessageBox(int answer, CString* text, UINT* type) {
    // The text and type are read before the press, because the press may end the box. A missing
    // button is recorded here, and RunModal then cancels the box that is still open and records
    // that as well.
    ExpectModal(ModalMatch::Box(), [answer, text, type](ModalWindow& box) {
        if (text)
            *text = box.Text();
        if (type)
            *type = box.Type();
        if (!box.Press(answer))
            g_failures.push_back("the message box \"" + box.Text() + "\" has no button " +
                                 std::to_string(answer));
    });
}

std::size_t PendingScripts() {
    return g_scripts.size();
}

CStringArray AutomationFailures() {
    return g_failures;
}

// Clears only the queue and the record; a modal that is already running is not affected.
void ResetAutomation() {
    g_scripts.clear();
    g_failures.clear();
}

// Qt events are processed, then the queued messages, then Qt events again for whatever those
// messages posted. Last come the deleteLater requests, which processEvents alone leaves pending.
void ProcessPendingEvents() {
    EnsureApplication();
    const qrt::InnerLoop inner(qrt::InnerLoop::Kind::Turn);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    DispatchQueuedMessages();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool SaveWindowImage(HWND window, const CString& path) {
    QWidget* w = WidgetOf(window);
    if (!w)
        return false;
    // A hidden widget is polished so that its style applies before grab renders it off screen. An
    // empty picture counts as failure.
    if (!w->isVisible())
        w->ensurePolished();
    QPixmap picture = w->grab();
    return !picture.isNull() && picture.save(ToQt(path), "PNG");
}

} // namespace qrt::ui
