// Multiple-document frames (CMDIFrameWnd.h) on Qt's MDI area: the client is a QMdiArea, each child
// frame's widget lives in a sub-window of it.
#include "platform/ui/CMDIFrameWnd.h"

#include <algorithm>

#include <QApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>

#include "platform/Resources.h"
#include "platform/ui/CDocTemplate.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

IMPLEMENT_DYNCREATE(CMDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNCREATE(CMDIChildWnd, CFrameWnd)

namespace {

// Window class name under which the client is registered once; creating a window of this class
// builds a QMdiArea through MakeClient.
constexpr char kClientClass[] = "MDIClient";

// Null when the handle's widget is not a QMdiArea, or when there is no widget at all.
QMdiArea* AreaOf(HWND client) {
    return qobject_cast<QMdiArea*>(WidgetOf(client));
}

// The sub-window a child frame's widget lives in; null before it is placed there.
QMdiSubWindow* SubWindowOf(const CWnd* child) {
    QWidget* widget = child ? WidgetOf(child->m_hWnd) : nullptr;
    return widget ? qobject_cast<QMdiSubWindow*>(widget->parentWidget()) : nullptr;
}

// Maps a sub-window back to its child frame through the handle of the widget it holds. Null for a
// null or empty sub-window, and for a widget whose permanent object is not a CMDIChildWnd.
CMDIChildWnd* ChildOf(QMdiSubWindow* sub) {
    HWND h = sub && sub->widget() ? HandleOf(sub->widget()) : nullptr;
    return h ? dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h)) : nullptr;
}

// Factory for the client class: the create structure is ignored, and the area is parented to the
// frame's widget.
QWidget* MakeClient(const CREATESTRUCT&, QWidget* parent) {
    auto* area = new QMdiArea(parent);
    // A maximised child fills the client exactly (its size is the client's).
    area->setFrameShape(QFrame::NoFrame);
    // Scroll bars appear only when sub-windows reach past the viewport, such as after a cascade
    // into a small client.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return area;
}

} // namespace

// ---------------------------------------------------------------- main frame

BEGIN_MESSAGE_MAP(CMDIFrameWnd, CFrameWnd)
ON_WM_CLOSE()
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMDI)
ON_COMMAND(ID_WINDOW_NEW, OnWindowNew)
ON_COMMAND(ID_WINDOW_ARRANGE, OnWindowArrange)
ON_COMMAND(ID_WINDOW_CASCADE, OnWindowCascade)
ON_COMMAND_RANGE(ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, OnWindowChild)
ON_COMMAND_RANGE(AFX_IDM_FIRST_MDICHILD, AFX_IDM_FIRST_MDICHILD + kMDIChildrenListed - 1, OnWindowChild)
ON_UPDATE_COMMAND_UI(ID_WINDOW_NEW, OnUpdateWindowCommand)
ON_UPDATE_COMMAND_UI(ID_WINDOW_ARRANGE, OnUpdateWindowCommand)
ON_UPDATE_COMMAND_UI(ID_WINDOW_CASCADE, OnUpdateWindowCommand)
ON_UPDATE_COMMAND_UI_RANGE(ID_WINDOW_TILE_HORZ, ID_WINDOW_TILE_VERT, OnUpdateWindowCommand)
END_MESSAGE_MAP()

CMDIFrameWnd::CMDIFrameWnd() = default;
CMDIFrameWnd::~CMDIFrameWnd() = default;

BOOL CMDIFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) {
    // The class is registered once per process, on the first frame's client. EnsureApplication
    // runs first, so the client widget is built with the application already in place.
    static bool registered = false;
    if (!registered) {
        registered = true;
        EnsureApplication();
        RegisterBuiltInClass(kClientClass, &::DefWindowProc, &MakeClient);
    }
    // Created at zero size; its geometry comes from the frame's layout afterwards.
    m_hWndMDIClient = ::CreateWindowEx(0, kClientClass, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                                       0, 0, m_hWnd, AFX_IDW_PANE_FIRST, nullptr, nullptr);
    // If the handle did not yield a QMdiArea, the frame's creation fails here.
    QMdiArea* area = AreaOf(m_hWndMDIClient);
    if (!area)
        return FALSE;
    // The lambda keeps the handle, not the object, and looks the frame up again at each
    // activation. When the handle no longer maps to a CMDIFrameWnd, the cast yields null and
    // nothing happens.
    const HWND frame = m_hWnd;
    QObject::connect(area, &QMdiArea::subWindowActivated, area, [frame](QMdiSubWindow*) {
        if (auto* self = dynamic_cast<CMDIFrameWnd*>(CWnd::FromHandlePermanent(frame)))
            self->RefreshActiveChild();
    });
    return TRUE;
}

// Walks the client's child windows and skips any without a record, any already being destroyed and
// any that are not CMDIChildWnd. A child inside its own OnDestroy is therefore no longer counted,
// either for activation or for title numbers. The result is empty before the client exists.
std::vector<CMDIChildWnd*> CMDIFrameWnd::GetChildFrames() const {
    std::vector<CMDIChildWnd*> children;
    if (!m_hWndMDIClient)
        return children;
    for (HWND h : ChildWindows(m_hWndMDIClient)) {
        WindowRecord* record = FindRecord(h);
        if (record && !record->destroying)
            if (auto* child = dynamic_cast<CMDIChildWnd*>(CWnd::FromHandlePermanent(h)))
                children.push_back(child);
    }
    return children;
}

CMDIChildWnd* CMDIFrameWnd::MDIGetActive() const {
    QMdiArea* area = AreaOf(m_hWndMDIClient);
    if (!area)
        return nullptr;
    // The area forgets its active sub-window while the frame is not the active window; the current one
    // stays.
    CMDIChildWnd* child = ChildOf(area->currentSubWindow());
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (child && std::find(children.begin(), children.end(), child) != children.end())
        return child;
    return nullptr;
}

void CMDIFrameWnd::MDIActivate(CWnd* child) {
    if (auto* mdiChild = dynamic_cast<CMDIChildWnd*>(child))
        mdiChild->MDIActivate();
}

void CMDIFrameWnd::MDICascade() {
    QMdiArea* area = AreaOf(m_hWndMDIClient);
    if (!area)
        return;
    // The toolkit's cascade gives each window its size hint, which a frame of views has not got (they
    // shrank to bare title bars). As the platform cascades: every window the same size, each a title bar
    // further right and down than the one behind it, the active one in front; when there are too many,
    // they start again at the top, so that each keeps at least half of the area.
    std::vector<QMdiSubWindow*> windows;
    // Stacking order runs from back to front, so raising each window in turn leaves the front-most
    // one on top. Hidden and minimised windows take no part.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder))
        if (sub->isVisible() && !sub->isMinimized())
            windows.push_back(sub);
    if (windows.empty())
        return;
    // Maximised windows are restored first so that the geometry set below applies to their normal
    // state.
    for (QMdiSubWindow* sub : windows)
        if (sub->isMaximized())
            sub->showNormal();
    const QRect room = area->viewport()->rect();
    QWidget* inner = windows.front()->widget();
    // One step is the height of the sub-window's title bar (the inner widget's top), but never
    // less than 16.
    const int step = std::max(inner ? inner->geometry().top() : 0, 16);
    // Room 800x600 with step 24: fit = 300/24 + 1 = 13 offsets. For 5 windows, rows = 5 and each
    // window is (800-96)x(600-96) = 704x504, placed at 0, 24, 48, 72 and 96.
    const int fit = std::max(1, std::min(room.width(), room.height()) / 2 / step + 1);
    const int rows = std::min(static_cast<int>(windows.size()), fit);
    const QSize size(std::max(room.width() - (rows - 1) * step, 1),
                     std::max(room.height() - (rows - 1) * step, 1));
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // With more windows than rows, the offset wraps. For example, with 13 rows the 14th window
        // starts again at (0,0).
        const int at = static_cast<int>(i) % rows * step;
        windows[i]->setGeometry(QRect(QPoint(at, at), size));
        windows[i]->raise();
    }
}

void CMDIFrameWnd::MDITile() {
    if (QMdiArea* area = AreaOf(m_hWndMDIClient))
        area->tileSubWindows();
}

void CMDIFrameWnd::MDIIconArrange() {
    QMdiArea* area = AreaOf(m_hWndMDIClient);
    if (!area)
        return;
    // Minimised windows are laid out left to right in creation order, each with its bottom on the
    // viewport's bottom. Two 160-pixel-wide windows land at x=0 and x=160.
    int x = 0;
    const int bottom = area->viewport()->height();
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isMinimized())
            continue;
        sub->move(x, bottom - sub->height());
        x += sub->width();
    }
}

CDocument* CMDIFrameWnd::GetActiveDocument() {
    CMDIChildWnd* child = MDIGetActive();
    return child ? child->GetActiveDocument() : nullptr;
}

void CMDIFrameWnd::OnUpdateFrameTitle(BOOL) {
    // As the platform's frames do: a maximised child's title joins the frame's in brackets.
    CString text = m_strTitle;
    if (CMDIChildWnd* child = MDIGetActive(); child && child->IsMaximized()) {
        const CString name = child->GetWindowTextString();
        if (!name.empty())
            text += " - [" + name + "]";
    }
    // The text is set only when it differs, so repeated refreshes do not rewrite the caption.
    if (GetWindowTextString() != text)
        SetWindowText(text.c_str());
}

BOOL CMDIFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    // The active child (its view, its document, itself) first, then the frame, then the application.
    if (CMDIChildWnd* child = MDIGetActive(); child && child->OnCmdMsg(id, code, extra))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra))
        return TRUE;
    CWinApp* app = AfxGetApp();
    // FALSE when no one handles the command and there is no application object.
    return app && app->OnCmdMsg(id, code, extra);
}

void CMDIFrameWnd::RefreshActiveChild(CMDIChildWnd* leaving) {
    CMDIChildWnd* active = MDIGetActive();
    // The child that is leaving is never chosen. Without an active child, the loop keeps
    // overwriting, so the last child made that is not leaving becomes the active one.
    if (active == leaving)
        active = nullptr;
    if (!active)
        for (CMDIChildWnd* child : GetChildFrames())
            if (child != leaving)
                active = child;
    if (active != m_pLastActive) {
        // The leaving child is not told it is deactivated, because it is already being destroyed.
        if (m_pLastActive && m_pLastActive != leaving)
            m_pLastActive->OnMDIActivate(FALSE);
        m_pLastActive = active;
        // The child's menu while it is active; the frame's own when none is.
        HMENU menu = active && active->GetMenuHandle() ? active->GetMenuHandle() : m_menu.m_hMenu;
        if (::GetMenu(m_hWnd) != menu)
            ::SetMenu(m_hWnd, menu);
        if (active)
            active->OnMDIActivate(TRUE);
        OnActiveChildChanged(active);
    }
    // The title is refreshed on every call, even when the active child did not change.
    OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::OnActiveChildChanged(CMDIChildWnd*) {}

void CMDIFrameWnd::OnClose() {
    // Every document is asked about, not only the active one.
    CWinApp* app = AfxGetApp();
    // Only the application's main window asks about all modified documents; a refusal cancels the
    // close, and the window stays.
    if (app && app->m_pMainWnd == this) {
        if (!app->SaveAllModified())
            return;
        app->CloseAllDocuments(FALSE);
    }
    DestroyWindow();
}

LRESULT CMDIFrameWnd::OnInitMenuPopupMDI(WPARAM wParam, LPARAM lParam) {
    // The base handling runs first. The child entries are then rebuilt on top of what it left.
    const LRESULT result = OnInitMenuPopupMessage(wParam, lParam);
    CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    if (!menu)
        return result;
    // The popup that holds the Window commands lists the children after them (anew at every opening).
    for (int i = menu->GetMenuItemCount() - 1; i >= 0; --i) {
        const UINT id = menu->GetMenuItemID(i);
        if (id >= AFX_IDM_FIRST_MDICHILD && id < AFX_IDM_FIRST_MDICHILD + kMDIChildrenListed)
            menu->DeleteMenu(static_cast<UINT>(i), MF_BYPOSITION);
    }
    bool windowMenu = false;
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        const UINT id = menu->GetMenuItemID(i);
        if (id == ID_WINDOW_NEW || id == ID_WINDOW_CASCADE || id == ID_WINDOW_TILE_HORZ ||
            id == ID_WINDOW_ARRANGE)
            windowMenu = true;
    }
    if (!windowMenu)
        return result;
    // Trailing entries with id 0 (separators) are dropped, so that the separator appended below
    // does not pile up on every opening.
    while (menu->GetMenuItemCount() > 0 && menu->GetMenuItemID(menu->GetMenuItemCount() - 1) == 0)
        menu->DeleteMenu(static_cast<UINT>(menu->GetMenuItemCount() - 1), MF_BYPOSITION);
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    if (children.empty())
        return result;
    menu->AppendMenu(MF_SEPARATOR, 0, nullptr);
    CMDIChildWnd* active = MDIGetActive();
    for (std::size_t i = 0; i < children.size() && i < kMDIChildrenListed; ++i) {
        // The third child titled "Report" becomes "&3 Report", with id AFX_IDM_FIRST_MDICHILD + 2.
        // It is checked if it is the active child.
        const CString text = "&" + std::to_string(i + 1) + " " + children[i]->GetWindowTextString();
        menu->AppendMenu(MF_STRING | (children[i] == active ? MF_CHECKED : 0),
                         AFX_IDM_FIRST_MDICHILD + static_cast<UINT>(i), text.c_str());
    }
    return result;
}

void CMDIFrameWnd::OnWindowNew() {
    // Nothing happens unless there is an active child whose document has a template.
    CMDIChildWnd* active = MDIGetActive();
    CDocument* document = active ? active->GetActiveDocument() : nullptr;
    CDocTemplate* kind = document ? document->m_pDocTemplate : nullptr;
    if (!kind)
        return;
    // The active child is passed as the frame to model the new one on.
    CFrameWnd* frame = kind->CreateNewFrame(document, active);
    if (!frame)
        return;
    kind->InitialUpdateFrame(frame, document, TRUE);
    // Every child of the document now shows its number.
    for (CMDIChildWnd* child : GetChildFrames())
        if (child->GetActiveDocument() == document)
            child->OnUpdateFrameTitle(TRUE);
}

void CMDIFrameWnd::OnWindowArrange() {
    MDIIconArrange();
}

void CMDIFrameWnd::OnWindowCascade() {
    MDICascade();
}

// Both tile commands lead to the same MDITile.
void CMDIFrameWnd::OnWindowChild(UINT id) {
    if (id == ID_WINDOW_TILE_HORZ || id == ID_WINDOW_TILE_VERT) {
        MDITile();
        return;
    }
    const std::vector<CMDIChildWnd*> children = GetChildFrames();
    // The unsigned index is ignored when it is at or past the child count; for example, the entry
    // for child 5 is ignored while only 3 children exist.
    const std::size_t index = id - AFX_IDM_FIRST_MDICHILD;
    if (index < children.size())
        children[index]->MDIActivate();
}

void CMDIFrameWnd::OnUpdateWindowCommand(CCmdUI* ui) {
    // Every Window command is enabled only while there is an active child.
    ui->Enable(MDIGetActive() != nullptr);
}

// ---------------------------------------------------------------- child frame

BEGIN_MESSAGE_MAP(CMDIChildWnd, CFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CMDIChildWnd::CMDIChildWnd() = default;
CMDIChildWnd::~CMDIChildWnd() = default;

BOOL CMDIChildWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // The frame is forced to be a child window, since its parent is the MDI client.
    cs.style |= WS_CHILD;
    return TRUE;
}

BOOL CMDIChildWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    // Creation fails when no MDI frame is found or its client does not exist yet, so the main
    // frame must be created first.
    m_pMDIFrame = dynamic_cast<CMDIFrameWnd*>(parent ? parent : AfxGetMainWnd());
    if (!m_pMDIFrame || !m_pMDIFrame->m_hWndMDIClient)
        return FALSE;
    m_nIDHelp = resourceId;
    const CString full = LoadResourceString(nullptr, resourceId);
    // A resource string "Doc\nmore" gives the title "Doc"; a string without a newline is used
    // whole.
    m_strTitle = full.substr(0, full.find('\n'));
    if (HRSRC menu = FindResource(nullptr, MAKEINTRESOURCE(resourceId), RT_MENU))
        m_menu.LoadMenuIndirect(static_cast<const MenuTemplate*>(LockResource(menu)));
    // Accelerators already set are kept.
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(resourceId));
    // The context is held only while creating, and cleared whether or not creation succeeds.
    m_pCreateContext = context;
    const BOOL created = CreateEx(0, "AfxFrameOrView", m_strTitle.c_str(), style | WS_CHILD, RECT{0, 0, 400, 300},
                                  CWnd::FromHandle(m_pMDIFrame->m_hWndMDIClient), 0, context);
    m_pCreateContext = nullptr;
    return created;
}

int CMDIChildWnd::OnCreate(LPCREATESTRUCT cs) {
    // The frame's own creation without a menu bar: the main frame shows the child's menu.
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    QMdiArea* area = m_pMDIFrame ? AreaOf(m_pMDIFrame->m_hWndMDIClient) : nullptr;
    QWidget* widget = WidgetOf(m_hWnd);
    if (!area || !widget)
        return -1;
    // The sub-window wraps the child's widget, and SubWindowOf finds the child through it from
    // here on.
    QMdiSubWindow* sub = area->addSubWindow(widget);
    // Closing the sub-window does not delete it. It is removed only by OnDestroy's deleteLater.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    // The platform's maximised child has no caption of its own: its title joins the main frame's, and
    // its window takes the whole client.
    QObject::connect(sub, &QMdiSubWindow::windowStateChanged, sub,
                     [sub](Qt::WindowStates, Qt::WindowStates now) {
                         // When maximised but still framed, the flags differ and the frame is
                         // dropped; once restored while frameless, the frame comes back. Otherwise
                         // the handler returns.
                         const bool frameless = sub->windowFlags().testFlag(Qt::FramelessWindowHint);
                         if (now.testFlag(Qt::WindowMaximized) == frameless)
                             return;
                         const bool shown = sub->isVisible();
                         // Changing window flags hides a visible widget, so it is shown again if
                         // it was visible.
                         sub->setWindowFlag(Qt::FramelessWindowHint, !frameless);
                         if (shown)
                             sub->show();
                     });
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    sub->setWindowIcon(qApp->windowIcon().isNull() ? QIcon(blank) : qApp->windowIcon());
    // The sub-window stays hidden until ActivateFrame shows it.
    sub->hide();
    // The views are made from the creation context passed through lpCreateParams; a failure aborts
    // creation.
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams)))
        return -1;
    RecalcLayout();
    return 0;
}

void CMDIChildWnd::OnDestroy() {
    // A guarded pointer, so the later calls are skipped if the sub-window is deleted during the
    // base destruction.
    QPointer<QMdiSubWindow> sub = SubWindowOf(this);
    CMDIFrameWnd* frame = m_pMDIFrame;
    // The main frame lets go of the child first: its menu is the frame's own or another child's again.
    if (frame && frame->m_hWnd)
        frame->RefreshActiveChild(this);
    CFrameWnd::OnDestroy();
    if (sub) {
        sub->hide();
        // Deletion is deferred to the event loop, after this handler has returned.
        sub->deleteLater();
    }
}

void CMDIChildWnd::MDIActivate() {
    QMdiSubWindow* sub = SubWindowOf(this);
    QMdiArea* area = m_pMDIFrame ? AreaOf(m_pMDIFrame->m_hWndMDIClient) : nullptr;
    if (!sub || !area)
        return;
    // A minimised child is restored before it is brought to the front.
    if (sub->isMinimized())
        sub->showNormal();
    area->setActiveSubWindow(sub);
    if (m_pMDIFrame)
        m_pMDIFrame->RefreshActiveChild();
    // The view is told even when RefreshActiveChild found the same active child.
    OnMDIActivate(TRUE);
}

void CMDIChildWnd::MDIMaximize() {
    if (QMdiSubWindow* sub = SubWindowOf(this))
        sub->showMaximized();
}

BOOL CMDIChildWnd::IsMaximized() const {
    QMdiSubWindow* sub = SubWindowOf(this);
    return sub && sub->isMaximized();
}

void CMDIChildWnd::ActivateFrame(int showCommand) {
    QMdiSubWindow* sub = SubWindowOf(this);
    if (!sub)
        return;
    // The active child is read before this one is shown, so a new child follows a maximised one.
    // For example, with one maximised child open, the next opens maximised too.
    CMDIChildWnd* active = m_pMDIFrame ? m_pMDIFrame->MDIGetActive() : nullptr;
    const bool maximise = showCommand == SW_SHOWMAXIMIZED ||
                          (showCommand == -1 && ((GetStyle() & WS_MAXIMIZE) || (active && active->IsMaximized())));
    // The inner widget is shown first, so it is visible inside whichever state the sub-window
    // takes.
    if (QWidget* widget = WidgetOf(m_hWnd))
        widget->show();
    if (showCommand == SW_HIDE)
        sub->hide();
    else if (showCommand == SW_SHOWMINIMIZED || showCommand == SW_MINIMIZE)
        sub->showMinimized();
    else if (maximise)
        sub->showMaximized();
    else
        sub->show();
    // Hiding leaves activation alone; every other show command activates.
    if (showCommand != SW_HIDE)
        MDIActivate();
    RecalcLayout();
}

void CMDIChildWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    CDocument* document = GetActiveDocument();
    CString text = m_strTitle;
    if (addToTitle && document) {
        // An empty document title falls back to the untitled string.
        text = document->GetTitle();
        if (text.empty())
            text = LoadResourceString(nullptr, AFX_IDS_UNTITLED);
        // The document's windows are numbered when it has several.
        if (m_pMDIFrame) {
            int number = 0;
            int count = 0;
            // Document "Report" shown in three children: the second child made gets "Report:2"; a
            // document with a single child gets no suffix.
            for (CMDIChildWnd* child : m_pMDIFrame->GetChildFrames())
                if (child->GetActiveDocument() == document) {
                    ++count;
                    if (child == this)
                        number = count;
                }
            if (count > 1)
                text += ":" + std::to_string(number);
        }
    }
    if (GetWindowTextString() != text)
        SetWindowText(text.c_str());
    // The main frame is refreshed too, since a maximised child's title is part of its caption.
    if (m_pMDIFrame && m_pMDIFrame->m_hWnd)
        m_pMDIFrame->OnUpdateFrameTitle(TRUE);
}

BOOL CMDIChildWnd::OnCmdMsg(UINT id, int code, void* extra) {
    // The active view gets the command first, then the child frame itself.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra))
        return TRUE;
    return CWnd::OnCmdMsg(id, code, extra);
}

void CMDIChildWnd::OnMDIActivate(BOOL active) {
    if (!m_pViewActive)
        return;
    // The same view is passed as both the view activated and the view deactivated.
    m_pViewActive->OnActivateView(active, m_pViewActive, m_pViewActive);
    // The keyboard goes to the view of the child in front, as long as the main frame has it.
    if (active && m_pMDIFrame && ::GetActiveWindow() == m_pMDIFrame->m_hWnd)
        m_pViewActive->SetFocus();
}
