// Toolbars, status bars and dialog bars on Qt widgets, and their update-UI.
#include "platform/ui/ControlBars.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QChildEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolBar>

#include "platform/Resources.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CFrameWnd.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

// Implements the frame's control bars on Qt widgets: a toolbar is a QToolBar, a status bar is a
// row of QLabels, and a dialog bar is a window built from a dialog template. Toolbars and status
// bars keep their items in their own vectors (m_buttons, m_panes), and rebuild the Qt widgets from
// those vectors whenever the items change. When WM_IDLEUPDATECMDUI arrives, each visible bar runs
// OnUpdateCmdUI. That wraps each item in a CCmdUI subclass, whose Enable, SetCheck and SetText
// write to the widget and, for buttons and panes, to the stored style too, so a rebuild keeps the
// state. Creating a bar adds it to its frame's parallel m_bars and m_places lists, and destroying
// it removes it.
IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)
IMPLEMENT_DYNAMIC(CDialogBar, CControlBar)

namespace {

// The status bar's Qt widget, a horizontal layout of labels; panes holds the labels in pane order,
// so a label's position matches its index in CStatusBar::m_panes.
class StatusWidget : public QWidget {
public:
    explicit StatusWidget(QWidget* parent) : QWidget(parent) {
        layout = new QHBoxLayout(this);
        layout->setContentsMargins(2, 1, 2, 1);
        layout->setSpacing(2);
    }
    QHBoxLayout* layout;
    std::vector<QLabel*> panes;
};

// A pane that its bar paints: the frame as any pane's, then the bar's DrawItem inside it.
class OwnerDrawPane : public QLabel {
public:
    // Holds the bar and the pane's index; Show recreates every label when it rebuilds, so the
    // index matches the pane's position in m_panes.
    OwnerDrawPane(QWidget* parent, CStatusBar* bar, int index) : QLabel(parent), m_bar(bar), m_index(index) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        // The DC may be null, and then hDC is passed as null. DrawItem still runs, and the DC is
        // released after it.
        CDC* dc = AcquirePainterDC(&painter);
        DRAWITEMSTRUCT item;
        item.CtlType = 0;
        item.CtlID = m_bar->GetDlgCtrlID();
        item.itemID = static_cast<UINT>(m_index);
        item.itemAction = ODA_DRAWENTIRE;
        item.hwndItem = m_bar->GetSafeHwnd();
        item.hDC = dc ? dc->GetSafeHdc() : nullptr;
        // rcItem is in the label's own coordinates: it always starts at 0,0 and spans the whole
        // label.
        item.rcItem = RECT{0, 0, width(), height()};
        m_bar->DrawItem(&item);
        ReleasePainterDC(dc);
    }

private:
    CStatusBar* m_bar;
    int m_index;
};

// A toolbar's button hint stays in the status bar only while the pointer is on the bar: leaving it
// brings back the idle message.
class ToolBarLeaveFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // The pointer leaving the toolbar undoes the prompt its buttons' hovered signals put in the
    // frame's message pane. The filter never consumes the event, because it returns false.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Leave) {
            auto* bar = dynamic_cast<CControlBar*>(
                CWnd::FromHandlePermanent(HandleOf(static_cast<QWidget*>(watched))));
            if (bar && (bar->GetBarStyle() & CBRS_FLYBY))
                if (CFrameWnd* frame = bar->GetDockingFrame())
                    frame->SetMessageText(AFX_IDS_IDLEMESSAGE);
        }
        return false;
    }
};

// The factory for the "ToolbarWindow32" class: a fixed bar that can't be moved or floated. The
// filter is parented to the bar, so it goes when the bar goes.
QWidget* MakeToolBarWidget(const CREATESTRUCT&, QWidget* parent) {
    auto* bar = new QToolBar(parent);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->installEventFilter(new ToolBarLeaveFilter(bar));
    return bar;
}

QWidget* MakeStatusWidget(const CREATESTRUCT&, QWidget* parent) {
    return new StatusWidget(parent);
}

// Runs once per process, so later bars reuse the registrations. The application object is ensured
// first, because the factories create QWidgets.
void RegisterBarClasses() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    EnsureApplication();
    RegisterBuiltInClass("ToolbarWindow32", &::DefWindowProc, &MakeToolBarWidget);
    RegisterBuiltInClass("msctls_statusbar32", &::DefWindowProc, &MakeStatusWidget);
}

// The prompt (before the line break) and the tip (after it) of a command's string.
std::pair<CString, CString> SplitPrompt(const CString& text) {
    // For example, "Open a file\nOpen" gives the prompt "Open a file" and the tip "Open". Text
    // with no line break is all prompt, with an empty tip.
    std::size_t cut = text.find('\n');
    if (cut == CString::npos)
        return {text, CString()};
    return {text.substr(0, cut), text.substr(cut + 1)};
}

std::pair<CString, CString> PromptAndTip(UINT command) {
    return SplitPrompt(LoadResourceString(nullptr, command));
}

// Lives for one update of one button. The action and the style pointer are valid only until the
// next Rebuild, which recreates every action.
class ButtonCmdUI : public CCmdUI {
public:
    QAction* action = nullptr;
    UINT* style = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        // Writes to both the QAction and the stored button style, so that the next Rebuild keeps
        // the state the handler set.
        action->setEnabled(on);
        *style = on ? (*style & ~TBBS_DISABLED) : (*style | TBBS_DISABLED);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        // Any nonzero check shows as checked on the action. The stored style sets TBBS_CHECKED for
        // 1, TBBS_INDETERMINATE for 2, and neither for any other value.
        action->setCheckable(true);
        action->setChecked(check != 0);
        *style = (*style & ~(TBBS_CHECKED | TBBS_INDETERMINATE)) | (check == 1   ? TBBS_CHECKED
                                                                    : check == 2 ? TBBS_INDETERMINATE
                                                                                 : 0u);
    }
};

class PaneCmdUI : public CCmdUI {
public:
    CStatusBar* bar = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        UINT id, style;
        int width;
        // Reads the pane's id, style and width back, so that only the SBPS_DISABLED bit changes.
        // SetPaneInfo rebuilds the labels only when that bit actually flips.
        bar->GetPaneInfo(static_cast<int>(m_nIndex), id, style, width);
        bar->SetPaneInfo(static_cast<int>(m_nIndex), id,
                         on ? (style & ~SBPS_DISABLED) : (style | SBPS_DISABLED), width);
    }
    void SetText(LPCSTR text) override {
        CCmdUI::SetText(text);
        bar->SetPaneText(static_cast<int>(m_nIndex), text);
    }
};

class ControlCmdUI : public CCmdUI {
public:
    HWND control = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        // A control that has the focus keeps working until the focus moves on.
        if (!on && ::GetFocus() == control)
            ::SetFocus(::GetParent(control));
        ::EnableWindow(control, on);
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        Send(control, BM_SETCHECK, static_cast<WPARAM>(check), 0);
    }
    void SetText(LPCSTR text) override {
        CCmdUI::SetText(text);
        // The text is written only when it differs, so an unchanged text is not set again on every
        // idle pass.
        if (::GetWindowTextString(control) != (text ? text : ""))
            ::SetWindowText(control, text);
    }
};

} // namespace

BEGIN_MESSAGE_MAP(CControlBar, CWnd)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
END_MESSAGE_MAP()

CControlBar::CControlBar() = default;

// m_places runs parallel to m_bars, so the same index is erased from both. The index is taken from
// the iterator before bars.erase invalidates it.
CControlBar::~CControlBar() {
    if (m_pDockSite) {
        auto& bars = m_pDockSite->m_bars;
        auto it = std::find(bars.begin(), bars.end(), this);
        if (it != bars.end()) {
            m_pDockSite->m_places.erase(m_pDockSite->m_places.begin() + (it - bars.begin()));
            bars.erase(it);
        }
    }
}

// The registration has to come before CreateEx, which looks up the class name among the registered
// built-in classes.
BOOL CControlBar::CreateBar(LPCSTR className, DWORD style, CWnd* parent, UINT id) {
    RegisterBarClasses();
    // The bar keeps the low 16 bits plus CBRS_GRIPPER, and the window gets the remaining high bits
    // plus WS_CHILD. For CBRS_TOP | WS_VISIBLE, m_dwStyle is CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM
    // and the window style is WS_VISIBLE | WS_CHILD.
    m_dwStyle = style & (0xFFFF | CBRS_GRIPPER);
    DWORD windowStyle = (style & 0xFFFF0000u & ~CBRS_GRIPPER) | WS_CHILD;
    if (!CreateEx(0, className, nullptr, windowStyle, RECT{}, parent, id))
        return FALSE;
    JoinFrame(parent);
    return TRUE;
}

// A parent that is not a frame leaves m_pDockSite null. The bar then joins no frame, and
// IsFloating reports FALSE.
void CControlBar::JoinFrame(CWnd* parent) {
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    if (!frame)
        return;
    m_pDockSite = frame;
    CFrameWnd::BarPlace place;
    // A style without an alignment bit docks on the top. If the alignment has several bits, all of
    // them are kept as the side.
    place.side = m_dwStyle & CBRS_ALIGN_ANY ? m_dwStyle & CBRS_ALIGN_ANY : CBRS_ALIGN_TOP;
    // The new bar takes a row one past the highest row used by docked (non-floating) bars on the
    // same side. For example, with two top bars in rows 0 and 1, a third top bar goes in row 2.
    for (std::size_t i = 0; i < frame->m_bars.size(); ++i)
        if (frame->m_places[i].side == place.side && !frame->m_places[i].floating)
            place.row = std::max(place.row, frame->m_places[i].row + 1);
    frame->m_bars.push_back(this);
    frame->m_places.push_back(place);
}

void CControlBar::SetBarStyle(DWORD style) {
    m_dwStyle = style;
}

void CControlBar::EnableDocking(DWORD sides) {
    m_dwDockStyle = sides;
}

BOOL CControlBar::IsVisible() const {
    return (GetStyle() & WS_VISIBLE) != 0;
}

BOOL CControlBar::IsFloating() const {
    return m_pDockSite && m_pDockSite->GetBarPlace(this).floating;
}

CFrameWnd* CControlBar::GetDockingFrame() const {
    // Uses the frame the bar joined in JoinFrame. A bar that joined no frame falls back to the
    // frame found through its parents.
    return m_pDockSite ? m_pDockSite : GetParentFrame();
}

// Both arguments are ignored: the size is the widget's size hint. Without a widget it is QSize()'s
// -1 by -1.
SIZE CControlBar::CalcFixedLayout(BOOL, BOOL) {
    QWidget* w = GetWidget();
    QSize size = w ? w->sizeHint() : QSize();
    return SIZE{size.width(), size.height()};
}

void CControlBar::OnUpdateCmdUI(CFrameWnd*, BOOL) {}

// Hidden bars skip the update. wParam is passed through as disableIfNoHandler.
LRESULT CControlBar::OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
    if (IsVisible())
        if (CFrameWnd* frame = GetDockingFrame())
            OnUpdateCmdUI(frame, static_cast<BOOL>(wParam));
    return 0;
}

// ---------------------------------------------------------------- toolbar

BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateBar("ToolbarWindow32", style, parent, id);
}

BOOL CToolBar::CreateEx(CWnd* parent, DWORD, DWORD style, RECT, UINT id) {
    return Create(parent, style, id);
}

BOOL CToolBar::LoadToolBar(UINT id) {
    return LoadToolBar(MAKEINTRESOURCE(id));
}

// The button size comes from the template, and the picture strip comes from the bitmap resource
// with the same name. If that bitmap does not load, the image list stays empty, and SetButtons
// still builds the buttons.
BOOL CToolBar::LoadToolBar(LPCSTR name) {
    HRSRC found = FindResource(nullptr, name, RT_TOOLBAR);
    if (!found)
        return FALSE;
    auto* source = static_cast<const ToolBarTemplate*>(LockResource(found));
    m_imageSize = SIZE{source->buttonWidth, source->buttonHeight};
    m_images.DeleteImageList();
    // The list is recreated at the template's size, so that the strip is cut into pictures of one
    // button's width.
    m_images.Create(source->buttonWidth, source->buttonHeight, ILC_COLOR24 | ILC_MASK, 0, 4);
    CBitmap bitmap;
    if (bitmap.LoadBitmap(name))
        m_images.Add(&bitmap, RGB(192, 192, 192));
    return SetButtons(source->commands, static_cast<int>(source->count));
}

BOOL CToolBar::LoadBitmap(UINT id) {
    CBitmap bitmap;
    return bitmap.LoadBitmap(id) && UseBitmap(bitmap);
}

BOOL CToolBar::LoadBitmap(const BYTE* packed, std::size_t size) {
    CBitmap bitmap;
    return bitmap.LoadPackedBitmap(packed, size) && UseBitmap(bitmap);
}

// The buttons' pictures side by side; light grey is transparent.
BOOL CToolBar::UseBitmap(CBitmap& bitmap) {
    // The strip is cut at m_imageSize, so SetSizes or LoadToolBar must set the size before the
    // bitmap is used.
    m_images.DeleteImageList();
    m_images.Create(m_imageSize.cx, m_imageSize.cy, ILC_COLOR24 | ILC_MASK, 0, 4);
    m_images.Add(&bitmap, RGB(192, 192, 192));
    Rebuild();
    return TRUE;
}

// Pictures are numbered only over the real buttons. For example, {ID_A, ID_SEPARATOR, ID_B} gets
// images 0, -1 and 1. A null commands array makes every entry a separator, because command 0 is
// ID_SEPARATOR.
BOOL CToolBar::SetButtons(const UINT* commands, int count) {
    m_buttons.clear();
    int image = 0;
    for (int i = 0; i < count; ++i) {
        Button button;
        button.command = commands ? commands[i] : 0;
        button.style = button.command == ID_SEPARATOR ? TBBS_SEPARATOR : TBBS_BUTTON;
        button.image = button.command == ID_SEPARATOR ? -1 : image++;
        m_buttons.push_back(button);
    }
    Rebuild();
    return TRUE;
}

void CToolBar::SetSizes(SIZE, SIZE image) {
    m_imageSize = image;
    Rebuild();
}

// Throws away every action and rebuilds the whole bar from m_buttons. Every setter calls it, so
// QAction pointers never outlive a change.
void CToolBar::Rebuild() {
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar)
        return;
    bar->clear();
    bar->setIconSize(QSize(m_imageSize.cx, m_imageSize.cy));
    // A desktop toolbar's look: the picture alone, its text as tool tip; a button that has no picture
    // in the strip (or a bar loaded without a bitmap) shows its text instead.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The lambdas capture the HWND rather than this, and look the bar up again on each signal, so
    // a destroyed bar sends nothing.
    HWND self = m_hWnd;
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        const Button& button = m_buttons[i];
        if (button.style & TBBS_SEPARATOR) {
            bar->addSeparator();
            continue;
        }
        // A prompt set with SetButtonPrompt replaces the command's resource string for both the
        // status-bar prompt and the tool tip.
        auto [prompt, tip] = button.ownPrompt ? SplitPrompt(button.prompt) : PromptAndTip(button.command);
        QIcon icon = m_images.m_hImageList ? ImageListIcon(m_images.m_hImageList, button.image) : QIcon();
        // The action's text is the button's own text if it has one, otherwise the tip. The command
        // is stored in the action's data, which OnUpdateCmdUI and ToolBarLook read back.
        QAction* action = bar->addAction(icon, ToQt(button.text.empty() ? tip : button.text));
        action->setData(button.command);
        // A toolbar button never takes the keyboard, as on the desktop the suite was made for.
        if (QWidget* widget = bar->widgetForAction(action))
            widget->setFocusPolicy(Qt::NoFocus);
        if (m_dwStyle & CBRS_TOOLTIPS)
            action->setToolTip(ToQt(tip));
        action->setCheckable(button.style & TBBS_CHECKBOX);
        action->setChecked(button.style & TBBS_CHECKED);
        action->setEnabled(!(button.style & TBBS_DISABLED));
        UINT command = button.command;
        QObject::connect(action, &QAction::triggered, [self, command]() {
            CWnd* bar = CWnd::FromHandlePermanent(self);
            CWnd* frame = bar ? dynamic_cast<CControlBar*>(bar)->GetDockingFrame() : nullptr;
            // A bar given an owner of its own (an in-place frame's bar in its container) reports there.
            if (CWnd* owner = bar ? bar->GetOwner() : nullptr; owner && owner != bar->GetParent())
                frame = owner;
            if (frame)
                Send(frame->m_hWnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(command), 0), 0);
        });
        if (m_dwStyle & CBRS_FLYBY) {
            // The prompt is copied into the lambda when the bar is rebuilt, so a later change of
            // prompt takes effect only through another Rebuild.
            CString flyby = prompt;
            QObject::connect(action, &QAction::hovered, [self, flyby]() {
                auto* bar = dynamic_cast<CControlBar*>(CWnd::FromHandlePermanent(self));
                if (CFrameWnd* frame = bar ? bar->GetDockingFrame() : nullptr)
                    frame->SetMessageText(flyby.c_str());
            });
        }
    }
}

int CToolBar::GetCount() const {
    return static_cast<int>(m_buttons.size());
}

UINT CToolBar::GetItemID(int index) const {
    // An index out of range returns 0, which is the same value as ID_SEPARATOR.
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].command : 0;
}

// Returns the first button with the command, or -1 if there is none.
int CToolBar::CommandToIndex(UINT command) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_buttons[static_cast<std::size_t>(i)].command == command)
            return i;
    return -1;
}

UINT CToolBar::GetButtonStyle(int index) const {
    return index >= 0 && index < GetCount() ? m_buttons[static_cast<std::size_t>(index)].style : 0;
}

void CToolBar::SetButtonStyle(int index, UINT style) {
    if (index < 0 || index >= GetCount())
        return;
    m_buttons[static_cast<std::size_t>(index)].style = style;
    Rebuild();
}

void CToolBar::GetButtonInfo(int index, UINT& command, UINT& style, int& image) const {
    if (index < 0 || index >= GetCount())
        return;
    const Button& b = m_buttons[static_cast<std::size_t>(index)];
    command = b.command;
    style = b.style;
    image = b.image;
}

void CToolBar::SetButtonInfo(int index, UINT command, UINT style, int image) {
    if (index < 0 || index >= GetCount())
        return;
    Button& b = m_buttons[static_cast<std::size_t>(index)];
    b.command = command;
    b.style = style;
    b.image = image;
    Rebuild();
}

BOOL CToolBar::SetButtonText(int index, LPCSTR text) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    m_buttons[static_cast<std::size_t>(index)].text = text ? text : "";
    Rebuild();
    return TRUE;
}

BOOL CToolBar::SetButtonPrompt(int index, LPCSTR promptAndTip) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    Button& button = m_buttons[static_cast<std::size_t>(index)];
    button.ownPrompt = true;
    button.prompt = promptAndTip ? promptAndTip : "";
    Rebuild();
    return TRUE;
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    auto* bar = qobject_cast<QToolBar*>(GetWidget());
    if (!bar)
        return;
    // Walks the live actions and maps each one back to a button through its command. Two buttons
    // with the same command both resolve to the first one's index and style.
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        UINT command = action->data().toUInt();
        int index = CommandToIndex(command);
        if (index < 0)
            continue;
        ButtonCmdUI ui;
        ui.action = action;
        ui.style = &m_buttons[static_cast<std::size_t>(index)].style;
        ui.m_nID = command;
        ui.m_nIndex = static_cast<UINT>(index);
        ui.m_pOther = this;
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

std::vector<qrt::ui::ToolButtonLook> qrt::ui::ToolBarLook(const CToolBar& bar) {
    std::vector<ToolButtonLook> look;
    auto* widget = qobject_cast<QToolBar*>(bar.GetWidget());
    if (!widget)
        return look;
    for (QAction* action : widget->actions()) {
        if (action->isSeparator())
            continue;
        ToolButtonLook button;
        button.command = action->data().toUInt();
        // A button counts as a picture only when its icon is non-null and the bar shows icons
        // only. Otherwise its text is reported.
        button.picture = !action->icon().isNull() && widget->toolButtonStyle() == Qt::ToolButtonIconOnly;
        if (!button.picture)
            button.text = FromQt(action->text());
        button.toolTip = FromQt(action->toolTip());
        look.push_back(button);
    }
    return look;
}

// ---------------------------------------------------------------- status bar

BOOL CStatusBar::Create(CWnd* parent, DWORD style, UINT id) {
    return CreateBar("msctls_statusbar32", style, parent, id);
}

// Each non-separator pane shows only the first part of its identifier's string. The separator pane
// gets no border, stretches, and starts with the idle message. A null ids array makes every pane a
// separator.
BOOL CStatusBar::SetIndicators(const UINT* ids, int count) {
    m_panes.clear();
    for (int i = 0; i < count; ++i) {
        Pane pane;
        pane.id = ids ? ids[i] : 0;
        if (pane.id == ID_SEPARATOR) {
            pane.style = SBPS_NOBORDERS | SBPS_STRETCH;
            pane.text = LoadResourceString(nullptr, AFX_IDS_IDLEMESSAGE);
        } else {
            // An indicator's string is its text and, after a line break, its tip: only the text shows.
            pane.text = PromptAndTip(pane.id).first;
        }
        m_panes.push_back(pane);
    }
    Show();
    return TRUE;
}

void CStatusBar::Show() {
    // Deletes and recreates every label, so any QLabel pointer taken earlier is dangling after
    // Show.
    auto* widget = dynamic_cast<StatusWidget*>(GetWidget());
    if (!widget)
        return;
    for (QLabel* label : widget->panes)
        delete label;
    widget->panes.clear();
    QFontMetrics metrics(widget->font());
    for (const Pane& pane : m_panes) {
        QLabel* label = (pane.style & SBT_OWNERDRAW)
                            ? new OwnerDrawPane(widget, this, static_cast<int>(widget->panes.size()))
                            : new QLabel(widget);
        label->setTextFormat(Qt::PlainText);
        // A disabled pane shows no text. Its stored text is kept, so enabling it again brings the
        // text back.
        label->setText((pane.style & SBPS_DISABLED) ? QString() : ToQt(pane.text));
        label->setFrameStyle((pane.style & SBPS_NOBORDERS) ? QFrame::NoFrame
                                                           : QFrame::Panel | QFrame::Sunken);
        // A width of 0 means the width of the text plus 8. For example, text 40 pixels wide gets
        // 48.
        int width = pane.width ? pane.width : metrics.horizontalAdvance(ToQt(pane.text)) + 8;
        // An owner-drawn pane has room for a small (16-pixel) icon between its borders.
        if (pane.style & SBT_OWNERDRAW)
            label->setMinimumHeight(18);
        // The owner-drawn, non-stretching panes get exactly this width. Other non-stretching panes
        // get it as a minimum, and stretching panes take the spare space with stretch factor 1.
        if ((pane.style & (SBPS_STRETCH | SBT_OWNERDRAW)) == SBT_OWNERDRAW)
            label->setFixedWidth(width); // its owner lays out what it draws by the width it gave
        else if (!(pane.style & SBPS_STRETCH))
            label->setMinimumWidth(width);
        widget->layout->addWidget(label, (pane.style & SBPS_STRETCH) ? 1 : 0);
        // Shown at once (the layout would show it only from the event loop), so that the pane has its
        // place as soon as it is made.
        label->show();
        widget->panes.push_back(label);
    }
}

BOOL CStatusBar::SetPaneText(int index, LPCSTR text, BOOL) {
    if (index < 0 || index >= GetCount())
        return FALSE;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    pane.text = text ? text : "";
    // Updates the label in place without calling Show, so frequent text changes don't recreate the
    // panes.
    if (auto* widget = dynamic_cast<StatusWidget*>(GetWidget());
        widget && index < static_cast<int>(widget->panes.size()))
        widget->panes[static_cast<std::size_t>(index)]->setText(
            (pane.style & SBPS_DISABLED) ? QString() : ToQt(pane.text));
    return TRUE;
}

CString CStatusBar::GetPaneText(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].text : CString();
}

void CStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
    if (index < 0 || index >= GetCount())
        return;
    Pane& pane = m_panes[static_cast<std::size_t>(index)];
    // Show runs only on a real change. PaneCmdUI::Enable calls this on every idle pass, and an
    // unconditional rebuild would recreate every label each time.
    bool changed = pane.id != id || pane.style != style || pane.width != width;
    pane.id = id;
    pane.style = style;
    pane.width = width;
    if (changed)
        Show();
}

void CStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
    if (index < 0 || index >= GetCount())
        return;
    const Pane& pane = m_panes[static_cast<std::size_t>(index)];
    id = pane.id;
    style = pane.style;
    width = pane.width;
}

UINT CStatusBar::GetItemID(int index) const {
    return index >= 0 && index < GetCount() ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

int CStatusBar::CommandToIndex(UINT id) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_panes[static_cast<std::size_t>(i)].id == id)
            return i;
    return -1;
}

int CStatusBar::GetCount() const {
    return static_cast<int>(m_panes.size());
}

BOOL CStatusBar::GetItemRect(int index, LPRECT rect) const {
    auto* widget = dynamic_cast<StatusWidget*>(GetWidget());
    if (!widget || !rect || index < 0 || index >= static_cast<int>(widget->panes.size()))
        return FALSE;
    // Laid out now, so that a pane just resized reports where it will be drawn.
    widget->layout->activate();
    // The rectangle is the label's geometry within the status widget, converted to a right and
    // bottom edge that is one past the last pixel.
    const QRect r = widget->panes[static_cast<std::size_t>(index)]->geometry();
    *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    return TRUE;
}

// Paints nothing; a derived bar overrides it to fill its SBT_OWNERDRAW panes.
void CStatusBar::DrawItem(LPDRAWITEMSTRUCT) {}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* target, BOOL) {
    for (int i = 0; i < GetCount(); ++i) {
        UINT id = m_panes[static_cast<std::size_t>(i)].id;
        // The message pane has no update handler and is skipped. The other panes pass FALSE, so a
        // pane whose command has no handler keeps its state.
        if (id == ID_SEPARATOR)
            continue;
        PaneCmdUI ui;
        ui.bar = this;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_pOther = this;
        ui.DoUpdate(target, FALSE);
    }
}

// ---------------------------------------------------------------- dialog bar

namespace {

// A bar's buttons, boxes and sliders work as a toolbar's do: a click on one leaves the keyboard where it
// was (with the frame's view), as the terminal's keys never reach a bar. Controls that take text keep
// taking the focus.
class BarControlFocus : public QObject {
public:
    // Handles the children that exist now; the event filter catches children that are added later.
    explicit BarControlFocus(QWidget* bar) : QObject(bar) {
        for (QWidget* child : bar->findChildren<QWidget*>())
            Apply(child);
        bar->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // ChildPolished arrives once a new child is fully set up, so the type checks see its real
        // class.
        if (event->type() == QEvent::ChildPolished)
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
                Apply(child);
        return false;
    }

private:
    static void Apply(QWidget* child) {
        // Only buttons and sliders lose focus; edits and other controls keep their focus policy.
        if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QAbstractSlider*>(child))
            child->setFocusPolicy(Qt::NoFocus);
    }
};

} // namespace

BOOL CDialogBar::Create(CWnd* parent, UINT templateId, UINT style, UINT id) {
    // Only a numeric template id sets m_nIDHelp; a template given by name leaves it unchanged.
    m_nIDHelp = templateId;
    return Create(parent, MAKEINTRESOURCE(templateId), style, id);
}

BOOL CDialogBar::Create(CWnd* parent, LPCSTR templateName, UINT style, UINT id) {
    return Create(parent, FindDialogTemplate(nullptr, templateName), style, id);
}

BOOL CDialogBar::Create(CWnd* parent, const DialogTemplate* form, UINT style, UINT id) {
    // Fails with FALSE on a missing template or parent, before any window is made.
    if (!form || !parent)
        return FALSE;
    // Splits the style as CreateBar does: the bar bits go to m_dwStyle, and the window bits plus
    // WS_CHILD go to the window.
    m_dwStyle = style & (0xFFFF | CBRS_GRIPPER);
    HWND h = CreateTemplateWindow(this, *form, (style & 0xFFFF0000u & ~CBRS_GRIPPER) | WS_CHILD,
                                  parent->m_hWnd, static_cast<int>(id));
    if (!h)
        return FALSE;
    if (QWidget* bar = GetWidget())
        new BarControlFocus(bar);
    // Shown with SW_SHOWNA, so showing the bar doesn't take activation from the frame.
    if (style & WS_VISIBLE)
        ShowWindow(SW_SHOWNA);
    JoinFrame(parent);
    // Pushes the bar's data into its controls once they exist.
    UpdateData(FALSE);
    return TRUE;
}

BOOL CDialogBar::OnCmdMsg(UINT id, int code, void* extra) {
    // The bar's controls command the frame; the bar's own map comes first.
    if (CControlBar::OnCmdMsg(id, code, extra))
        return TRUE;
    CFrameWnd* frame = GetDockingFrame();
    return frame && frame->OnCmdMsg(id, code, extra);
}

void CDialogBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler) {
    for (HWND child : ChildWindows(m_hWnd)) {
        int id = ::GetDlgCtrlID(child);
        // Skips children with no id, or with the id 0xFFFF.
        if (id <= 0 || id == 0xFFFF)
            continue;
        ControlCmdUI ui;
        ui.control = child;
        ui.m_nID = static_cast<UINT>(id);
        ui.m_pOther = this;
        char className[32];
        ::GetClassName(child, className, sizeof className);
        // Only push buttons and default push buttons are disabled for lack of a handler. For check
        // boxes, radio buttons, edits and the rest, disableIfNoHandler is passed as false.
        bool button = CString(className) == "Button" &&
                      (::GetWindowLongPtr(child, GWL_STYLE) & BS_TYPEMASK) <= BS_DEFPUSHBUTTON;
        ui.DoUpdate(target, disableIfNoHandler && button);
    }
}
