// Internal to the windowing layer: the table of window handles and the Qt widgets behind them, the
// registry of window classes, and the bridge that turns Qt events into window messages. Only sources of
// src/platform/ui include this header.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "platform/ui/CWnd.h"

// These live at global scope (CMenu.h, CImageList.h, DialogTemplate.h), never in qrt::ui: named first
// inside the namespace below, they would be declared there.
struct IMAGELIST__;
struct MENU__;
struct DialogTemplate;
class CDC;
class QIcon;
class QKeyEvent;
class QPainter;
class QTimer;

namespace qrt::ui {

// Creates the Qt application on first use (headless when QT_QPA_PLATFORM says so), registers the
// built-in window classes and installs the message-box handler. Called by every entry that makes
// windows; the first caller's thread becomes the user-interface thread.
void EnsureApplication();
// Makes the toolkit's application object: headless where no display is named. A program whose X
// display does not open says so on standard error and ends with status 1.
void MakeToolkitApplication(int& argc, char** argv);

// Makes the widget of a window class; `parent` is the widget of the parent (or owner) window.
using WidgetFactory = std::function<QWidget*(const CREATESTRUCT& cs, QWidget* parent)>;

struct WindowClass {
    WNDCLASS wc;
    CString name;
    WidgetFactory factory; // NULL: a generic window (WindowWidget)
    bool builtIn = false;
};

// Registers a class of the layer (controls, dialogs, frames) with its widget factory and procedure.
void RegisterBuiltInClass(const char* name, WNDPROC proc, WidgetFactory factory);
const WindowClass* FindWindowClass(LPCSTR name);

struct WindowRecord {
    HWND handle = nullptr;
    QPointer<QWidget> widget;
    CString className;
    WNDPROC proc = nullptr; // current procedure (AfxWndProc once a CWnd is attached)
    CWnd* object = nullptr;
    std::unique_ptr<CWnd> wrapper; // object the layer made for FromHandle
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    LONG_PTR msgResult = 0;
    HWND parent = nullptr; // the logical parent of a child; layouts may put its widget elsewhere
    HWND owner = nullptr;  // the owner of a top-level window
    bool destroying = false;
    struct MENU__* menu = nullptr;
    // The window's system menu, made on first request; a greyed Close in it refuses the user's close.
    struct MENU__* systemMenu = nullptr;
    // A child was resized while hidden (its WM_SIZE held back): it gets one when it is shown.
    bool sizeHeldBack = false;
};

WindowRecord* FindRecord(HWND window);
// The record of a widget, or of its nearest ancestor that is a window.
WindowRecord* FindRecordOfWidget(const QWidget* widget, bool ancestors = false);
QWidget* WidgetOf(HWND window);
HWND HandleOf(const QWidget* widget, bool ancestors = false);
// The Qt parent of a window of its own (dialog, box, popup menu) that the window given owns: none while the
// owner's top-level window lives inside another program's window, as Qt would make that window, which is
// no top-level one, the new window's transient parent. Such a window stands over the other program's
// top-level window instead (OwnWindowsBelongTo).
QWidget* OwnerWidgetOf(QWidget* owner);
inline QWidget* OwnerWidgetOf(HWND owner) {
    return OwnerWidgetOf(WidgetOf(owner));
}
// The message loop's PreTranslateMessage step for an input message (CWinApp.cpp).
bool PreTranslateInput(MSG* msg);
// Dispatches what waits in the thread's message queue now (CWinApp.cpp).
void DispatchQueuedMessages();
// The size of a window's client area were its own scroll bars hidden, and the room they take when shown
// (the vertical bar's width, the horizontal bar's height): a scroll view decides with them which bars
// what it shows needs (WindowScrollBars.cpp).
void ScrollBarRoom(HWND window, SIZE& bare, SIZE& bars);
// Sends WM_IDLEUPDATECMDUI to a window and all windows below it (bars update their buttons).
void UpdateCommandUi(HWND window);
// Every live window in creation order.
std::vector<HWND> AllWindows();
// Direct child windows in z/creation order (the order dialog templates give).
std::vector<HWND> ChildWindows(HWND parent);

// Makes a wrapper object of the right kind for a window the program has no object for.
using WrapperFactory = std::function<CWnd*(const WindowRecord&)>;
void SetWrapperFactory(WrapperFactory factory);
CWnd* MakeWrapper(WindowRecord& record);
// The procedure of windows that have a CWnd attached: runs the object's WindowProc.
LRESULT AfxWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The next window CreateWindowEx makes is attached to this object before WM_CREATE.
void SetCreatingObject(CWnd* object);

// Gives a widget the layer did not make (a message box and its buttons) a window handle; the record
// goes away with the widget or DestroyWindow. No WM_CREATE is sent.
HWND AdoptWidget(QWidget* widget, const char* className, WNDPROC proc, HWND parent, int id);
// Sends a message to a window's procedure on this thread.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends a control notification to the control's parent (WM_COMMAND with the code).
void NotifyParent(HWND control, WORD code);
// Sends WM_NOTIFY to the control's parent with a header (and the record that starts with it).
LRESULT NotifyParent(HWND control, NMHDR* header);

// While a message that came from a Qt event is being handled: DefWindowProc for it asks Qt to carry on
// with its own handling of the event.
struct QtEventFrame {
    HWND window;
    UINT message;
    bool useQtDefault = false;
};
// Runs a message made from a Qt event; returns true when Qt should also handle the event.
bool DeliverFromQt(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result = nullptr);

// The layer's own messages for what a user does to a common control (the automation hook sends them).
inline constexpr UINT UIM_USERSELECT =
    0x0390; // wParam: index (tab, track-bar position, list-view item); lParam: tree item
inline constexpr UINT UIM_GETSELECTION =
    0x0391;                                  // the selected index (tab, track-bar position, list-view item)
inline constexpr UINT UIM_USERSTEP = 0x0392; // spin button: wParam arrow presses (positive up, negative down)

// Inside a handler of a message made from a Qt event: lets Qt handle the event as well.
void LetQtHandle(HWND window, UINT message);

// The painter of the paint event being handled for a window (CPaintDC and owner drawing use it).
QPainter* CurrentPainter(HWND window);
void SetCurrentPainter(HWND window, QPainter* painter);
// The part of the window the running paint event redraws (empty outside one).
QRect CurrentPaintRect(HWND window);

// A device context drawing through a painter (owner drawing, WM_PAINT); NULL until the painting side is
// present. Release with ReleasePainterDC.
CDC* AcquirePainterDC(QPainter* painter);
void ReleasePainterDC(CDC* dc);
// Asks the parent of an owner-drawn control to draw an item (WM_DRAWITEM), then the control object.
void SendDrawItem(HWND control, DRAWITEMSTRUCT& item);
// Registers the standard control classes (Controls.cpp) and the common controls.
void RegisterStandardControls();
void RegisterCommonControls();
CWnd* MakeCommonControlWrapper(const WindowRecord& record);
void RegisterTreeView();
void RegisterListView();
void RegisterHeaderControl();
// Makes a static control the label of another control (its '&' mnemonic then moves the focus there).
void SetLabelBuddy(HWND label, HWND buddy);
// Checks a radio button and clears the others of its group.
void ClickRadioInGroup(HWND radio);
// Copies text into a caller's buffer of `size` bytes (WM_GETTEXT convention); returns the bytes copied.
LRESULT CopyTextOut(const CString& text, WPARAM size, LPARAM buffer);

// The pictures of an image list (CImageList.cpp).
struct IMAGELIST__* ImageListOf(HANDLE handle);
QIcon ImageListIcon(struct IMAGELIST__* list, int index);
QSize ImageListImageSize(struct IMAGELIST__* list);
int ImageListCount(struct IMAGELIST__* list);

// STM_SETICON and STM_GETICON of a static control (Icons.cpp).
LRESULT StaticIconMessage(HWND control, UINT message, WPARAM wParam);
// BM_SETIMAGE and BM_GETIMAGE of a push button (IMAGE_ICON only; the caller keeps owning the icon).
LRESULT ButtonIconMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

// Menus (CMenu.cpp): a window's menu bar follows its menu; it is rebuilt only when the menu's top-level
// items change, and open popups are updated in place.
void RefreshMenuBar(HWND window);

// The default wheel handling of a window with a vertical scroll bar (WindowScrollBars.cpp): three lines
// a notch as WM_VSCROLL requests; false when the window has no such bar (the wheel goes to the parent).
bool ScrollByWheel(HWND window, int delta);

// While it lives, GetKeyState answers with the modifiers of the key event being handled (KeyCodes.cpp).
class InputModifiersScope {
public:
    explicit InputModifiersScope(const QKeyEvent* event);
    ~InputModifiersScope();
    InputModifiersScope(const InputModifiersScope&) = delete;
    InputModifiersScope& operator=(const InputModifiersScope&) = delete;

private:
    std::optional<Qt::KeyboardModifiers> m_previous;
};

// Registers the dialog class "#32770" (CDialog.cpp).
void RegisterDialogClasses();
// Builds the controls of a template into a dialog window (CDialog.cpp).
bool BuildDialogItems(HWND dialog, const struct DialogTemplate& dialogTemplate);
// Makes a dialog window of class "#32770" for an object (attached before WM_CREATE) and builds its
// controls; no WM_INITDIALOG is sent. NULL when the window cannot be made.
HWND CreateTemplateWindow(CWnd* object, const struct DialogTemplate& dialogTemplate, DWORD style, HWND parent,
                          int id);
// Remembers the control that gets the focus when the dialog is first shown.
void SetInitialFocus(HWND dialog, HWND control);

// A modal loop about to run: the automation hook may answer it (Automation.cpp).
enum class ModalKind;
struct ModalRequest {
    ModalKind kind;
    HWND window = nullptr;
    int templateId = 0;
    CString caption;
    CString text; // message boxes
    UINT type = 0;
    std::function<int()> run;       // runs the loop, returns its result
    std::function<void(int)> end;   // ends the loop with a result
    std::function<bool()> running;  // whether the loop is still running
    std::function<bool(int)> press; // chooses by identifier where there are no button windows
    void* common = nullptr;         // the answer record of a common dialog
    int cancelResult = 2;           // IDCANCEL
};
int RunModal(ModalRequest& request);
// A box over a window that is not on the screen yet with a state asked for meanwhile (a start-up script's
// first line minimises the window just shown) waits until the window is there in that state, three
// seconds at most: shown before, the box has the window manager activate the window as it maps it, which
// undoes the minimise and leaves the window undrawn behind the box.
void WaitForOwnerOnScreen(QWidget* box);

// The widget a window of this class draws itself on: a plain QWidget that turns every event into
// messages and paints through WM_PAINT.
class WindowWidget : public QWidget {
public:
    explicit WindowWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~WindowWidget() override;

    // The window's own scroll bars (WindowScrollBars.cpp); null until the window has one.
    struct ScrollBar;
    ScrollBar* bars[2] = {nullptr, nullptr};
    ScrollBar* Bar(int which, bool make);
    // The menu bar of a window with a menu (CMenu.cpp); null otherwise.
    QWidget* menuBar = nullptr;
    // The client area: the widget less its menu bar and visible scroll bars.
    QRect ClientArea() const;
    void PlaceBars();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// Raises a widget in its stack (top-level windows only where the platform can).
void RaiseWidget(QWidget* widget);

// A top-level window without a sizing border (WS_THICKFRAME) has a fixed size once shown, so that the
// window manager gives it no resize handle and no maximise button. Its own code still sizes it:
// through these calls, which lift the limit, apply the geometry and fix the new size.
void KeepFrameSize(QWidget* window);
void SetWindowGeometry(QWidget* widget, const QRect& geometry);
void ResizeWindowWidget(QWidget* widget, const QSize& size);

// Installs the event bridge (input, focus, context menu, help, size and close) on a window's widget.
void InstallEventBridge(QWidget* widget);

// Text conversions between the suite's UTF-8 strings and Qt.
inline QString ToQt(const CString& text) {
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}
inline QString ToQt(LPCSTR text) {
    return text ? QString::fromUtf8(text) : QString();
}
inline CString FromQt(const QString& text) {
    return text.toUtf8().toStdString();
}

// Dialog-unit conversion for a window's font (average character width / 4, height / 8).
QSize DialogBaseUnits(const QFont& font);

} // namespace qrt::ui
