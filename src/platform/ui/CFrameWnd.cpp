// Frame windows: creation from a resource number, command routing, menus' update-UI, the layout of
// docked and floating control bars with their saved state, and static splitters.
#include "platform/ui/CFrameWnd.h"

#include <algorithm>
#include <map>

#include <QEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "platform/KeyState.h"
#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ShellDrop.h"
#include "platform/ui/WindowSystem.h"

using namespace qrt::ui;

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)
IMPLEMENT_DYNAMIC(CSplitterWnd, CWnd)

const RECT CFrameWnd::rectDefault = RECT{0, 0, 0, 0};

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
ON_WM_CREATE()
ON_WM_CLOSE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_WM_SETFOCUS()
ON_MESSAGE(WM_INITMENUPOPUP, OnInitMenuPopupMessage)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateMessage)
ON_MESSAGE(WM_SETMESSAGESTRING, OnSetMessageString)
ON_MESSAGE(WM_DROPFILES, OnDropFilesMessage)
ON_MESSAGE(WM_HELP, OnHelpRequestMessage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelpMessage)
ON_COMMAND_EX_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnBarCheck)
ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
END_MESSAGE_MAP()

CFrameWnd* CWnd::GetParentFrame() const {
    for (HWND h = ::GetParent(m_hWnd); h; h = ::GetParent(h))
        if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(h)))
            return frame;
    return nullptr;
}

CFrameWnd::CFrameWnd() = default;

LRESULT CFrameWnd::OnHelpRequestMessage(WPARAM, LPARAM) {
    if (!SendMessage(WM_COMMAND, ID_HELP, 0))
        OnCommandHelpMessage(0, 0);
    return TRUE;
}

LRESULT CFrameWnd::OnCommandHelpMessage(WPARAM, LPARAM lParam) {
    DWORD topic = static_cast<DWORD>(lParam);
    if (!topic && m_nIDHelp)
        topic = HID_BASE_RESOURCE + m_nIDHelp;
    if (CWinApp* app = AfxGetApp())
        app->WinHelpInternal(topic, topic ? HELP_CONTEXT : HELP_CONTENTS);
    else
        ::WinHelp(m_hWnd, qrt::ui::ProgramHelpFile().c_str(), topic ? HELP_CONTEXT : HELP_CONTENTS, topic);
    return TRUE;
}

CFrameWnd::~CFrameWnd() {
    for (CControlBar* bar : m_bars)
        bar->m_pDockSite = nullptr;
}

void CFrameWnd::OnSetFocus(CWnd* old) {
    if (m_pViewActive && m_pViewActive->GetSafeHwnd())
        m_pViewActive->SetFocus();
    else
        CWnd::OnSetFocus(old);
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    if (cs.style & FWS_ADDTOTITLE)
        cs.style |= FWS_PREFIXTITLE;
    return TRUE;
}

BOOL CFrameWnd::Create(LPCSTR className, LPCSTR title, DWORD style, const RECT& rect, CWnd* parent,
                       LPCSTR menuName, DWORD exStyle, CCreateContext* context) {
    m_strTitle = title ? title : "";
    if (menuName && !m_menu.m_hMenu && !m_menu.LoadMenu(menuName))
        return FALSE;
    m_pCreateContext = context;
    RECT place = rect;
    if (place.right == place.left && place.bottom == place.top)
        place = RECT{100, 100, 740, 580};
    BOOL made = CreateEx(exStyle, className ? className : "AfxFrameOrView", m_strTitle.c_str(),
                         style & ~WS_CHILD, place, parent, 0, context);
    m_pCreateContext = nullptr;
    return made;
}

BOOL CFrameWnd::LoadFrame(UINT resourceId, DWORD style, CWnd* parent, CCreateContext* context) {
    m_nIDHelp = resourceId;
    CString full = LoadResourceString(nullptr, resourceId);
    CString title = full.substr(0, full.find('\n'));
    if (HRSRC menu = FindResource(nullptr, MAKEINTRESOURCE(resourceId), RT_MENU))
        m_menu.LoadMenuIndirect(static_cast<const MenuTemplate*>(LockResource(menu)));
    if (!m_hAccelTable)
        m_hAccelTable = ::LoadAccelerators(nullptr, MAKEINTRESOURCE(resourceId));
    return Create(nullptr, title.c_str(), style, rectDefault, parent, nullptr, 0, context);
}

namespace {

// A frame window made active with nothing in it holding the keyboard takes the keyboard itself, as the
// window system gives it to an activated window, and so passes it on to its view (a toolkit would give
// it to the first button that takes the Tab key, or to nobody).
class FrameActivation : public QObject {
public:
    FrameActivation(QWidget* widget, HWND frame) : QObject(widget), m_frame(frame) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::WindowActivate && widget->isWindow() &&
            (!widget->focusWidget() || widget->focusWidget() == widget))
            if (auto* frame = dynamic_cast<CFrameWnd*>(CWnd::FromHandlePermanent(m_frame)))
                if (CView* view = frame->GetActiveView(); view && view->GetSafeHwnd())
                    view->SetFocus();
        return false;
    }

private:
    HWND m_frame;
};

} // namespace

int CFrameWnd::OnCreate(LPCREATESTRUCT cs) {
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    if (QWidget* widget = GetWidget())
        new FrameActivation(widget, m_hWnd);
    if (m_menu.m_hMenu)
        SetMenu(&m_menu);
    if (!OnCreateClient(cs, static_cast<CCreateContext*>(cs->lpCreateParams)))
        return -1;
    RecalcLayout();
    return 0;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* context) {
    if (context && context->m_pNewViewClass)
        return CreateView(context) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* context, UINT id) {
    if (!context || !context->m_pNewViewClass || !context->m_pNewViewClass->m_pfnCreateObject)
        return nullptr;
    auto* view = dynamic_cast<CWnd*>(context->m_pNewViewClass->CreateObject());
    if (!view)
        return nullptr;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, 0, 0}, this, id, context)) {
        delete view;
        return nullptr;
    }
    return view;
}

void CFrameWnd::SetActiveView(CView* view, BOOL notify) {
    CView* old = m_pViewActive;
    if (old == view)
        return;
    m_pViewActive = view;
    if (notify && old)
        old->OnActivateView(FALSE, view, old);
    if (notify && view)
        view->OnActivateView(TRUE, view, old);
}

CDocument* CFrameWnd::GetActiveDocument() {
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

namespace {
void SendToDescendants(HWND window, UINT message) {
    for (HWND child : ChildWindows(window)) {
        Send(child, message, 0, 0);
        SendToDescendants(child, message);
    }
}
} // namespace

void CFrameWnd::InitialUpdateFrame(CDocument* document, BOOL makeVisible) {
    if (!m_pViewActive)
        if (auto* view = dynamic_cast<CView*>(GetDlgItem(static_cast<int>(AFX_IDW_PANE_FIRST))))
            SetActiveView(view, FALSE);
    if (!m_pViewActive && document) {
        POSITION position = document->GetFirstViewPosition();
        if (CView* view = document->GetNextView(position); view && view->GetParentFrame() == this)
            SetActiveView(view, FALSE);
    }
    SendToDescendants(m_hWnd, WM_INITIALUPDATE);
    if (makeVisible) {
        ActivateFrame();
        if (m_pViewActive)
            m_pViewActive->OnActivateView(TRUE, m_pViewActive, m_pViewActive);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int showCommand) {
    ShowWindow(showCommand == -1 ? SW_SHOW : showCommand);
    RecalcLayout();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL addToTitle) {
    if (!(GetStyle() & FWS_ADDTOTITLE))
        return;
    CDocument* document = GetActiveDocument();
    CString text = m_strTitle;
    if (addToTitle && document) {
        CString name = document->GetTitle();
        if (name.empty())
            name = LoadResourceString(nullptr, AFX_IDS_UNTITLED);
        text = (GetStyle() & FWS_PREFIXTITLE) ? name + " - " + m_strTitle : m_strTitle + " - " + name;
    }
    if (GetWindowTextString() != text)
        SetWindowText(text.c_str());
}

void CFrameWnd::OnSize(UINT type, int cx, int cy) {
    CWnd::OnSize(type, cx, cy);
    if (type != 1)
        RecalcLayout();
}

BOOL CFrameWnd::OnCmdMsg(UINT id, int code, void* extra) {
    // The active view (and its document) first, then the frame, then the application.
    if (m_pViewActive && m_pViewActive->OnCmdMsg(id, code, extra))
        return TRUE;
    if (CWnd::OnCmdMsg(id, code, extra))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(id, code, extra);
}

BOOL CFrameWnd::PreTranslateMessage(MSG* msg) {
    if (m_hAccelTable && ::TranslateAccelerator(m_hWnd, m_hAccelTable, msg))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CFrameWnd::OnClose() {
    // The active document's own question stands for the program's: asking all documents as well would
    // ask about that one a second time after No.
    CDocument* document = GetActiveDocument();
    if (document && !document->CanCloseFrame(this))
        return;
    CWinApp* app = AfxGetApp();
    if (app && app->m_pMainWnd == this && !document && !app->SaveAllModified())
        return;
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {
    CWinApp* app = AfxGetApp();
    // The main window's end ends the program's loop.
    if (app && app->m_pMainWnd == this) {
        app->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
    CWnd::OnDestroy();
}

void CFrameWnd::PostNcDestroy() {
    delete this;
}

namespace {

// Menu items asked for their state: enable, check and text go straight into the menu.
class MenuCmdUI : public CCmdUI {
public:
    CMenu* menu = nullptr;
    void Enable(BOOL on) override {
        CCmdUI::Enable(on);
        menu->EnableMenuItem(m_nIndex, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
    }
    void SetCheck(int check) override {
        CCmdUI::SetCheck(check);
        menu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (check ? MF_CHECKED : MF_UNCHECKED));
    }
    void SetText(LPCSTR text) override {
        CCmdUI::SetText(text);
        menu->ModifyMenu(m_nIndex,
                         MF_BYPOSITION | MF_STRING |
                             (menu->GetMenuState(m_nIndex, MF_BYPOSITION) & (MF_GRAYED | MF_CHECKED)),
                         m_nID, text);
    }
};

} // namespace

LRESULT CFrameWnd::OnInitMenuPopupMessage(WPARAM wParam, LPARAM) {
    CMenu* menu = CMenu::FromHandle(reinterpret_cast<HMENU>(wParam));
    if (!menu)
        return 0;
    // The recent-file list takes the place of its first command.
    if (CWinApp* app = AfxGetApp()) {
        int first = -1;
        for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
            UINT id = menu->GetMenuItemID(i);
            if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST) {
                if (first < 0)
                    first = i;
                menu->DeleteMenu(static_cast<UINT>(i--), MF_BYPOSITION);
            }
        }
        if (first >= 0) {
            // One list for every program open at once: another may have changed it since this one did.
            app->RereadRecentFileList();
            const CStringArray& files = app->GetRecentFiles();
            if (files.empty())
                menu->InsertMenu(static_cast<UINT>(first), MF_BYPOSITION | MF_GRAYED, ID_FILE_MRU_FILE1,
                                 "Recent File");
            for (std::size_t i = 0; i < files.size(); ++i) {
                CString text = "&" + std::to_string(i + 1) + " " + files[i];
                menu->InsertMenu(static_cast<UINT>(first) + static_cast<UINT>(i), MF_BYPOSITION,
                                 ID_FILE_MRU_FILE1 + i, text.c_str());
            }
        }
    }
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        UINT id = menu->GetMenuItemID(i);
        if (id == 0 || id == static_cast<UINT>(-1))
            continue;
        MenuCmdUI ui;
        ui.menu = menu;
        ui.m_nID = id;
        ui.m_nIndex = static_cast<UINT>(i);
        ui.DoUpdate(this, m_bAutoMenuEnable && !(id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST));
    }
    return 0;
}

LRESULT CFrameWnd::OnDropFilesMessage(WPARAM wParam, LPARAM) {
    auto drop = reinterpret_cast<HDROP>(wParam);
    CStringArray paths;
    const UINT count = DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        CString path(DragQueryFile(drop, i, nullptr, 0), '\0');
        DragQueryFile(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
        paths.push_back(path);
    }
    DragFinish(drop);
    SetActiveWindow();
    if (CWinApp* app = AfxGetApp())
        for (const CString& path : paths)
            app->OpenDocumentFile(path.c_str());
    return 0;
}

LRESULT CFrameWnd::OnIdleUpdateMessage(WPARAM, LPARAM) {
    OnUpdateFrameTitle(TRUE);
    return 0;
}

LRESULT CFrameWnd::OnSetMessageString(WPARAM wParam, LPARAM lParam) {
    if (lParam)
        SetMessageText(reinterpret_cast<LPCSTR>(lParam));
    else
        SetMessageText(static_cast<UINT>(wParam));
    return 0;
}

void CFrameWnd::SetMessageText(LPCSTR text) {
    if (auto* bar = dynamic_cast<CStatusBar*>(GetMessageBar()))
        bar->SetPaneText(0, text);
}

void CFrameWnd::SetMessageText(UINT id) {
    CString text = LoadResourceString(nullptr, id);
    SetMessageText(text.substr(0, text.find('\n')).c_str());
}

CWnd* CFrameWnd::GetMessageBar() {
    return GetControlBar(AFX_IDW_STATUS_BAR);
}

BOOL CFrameWnd::OnBarCheck(UINT id) {
    CControlBar* bar = GetControlBar(id);
    if (!bar)
        return FALSE;
    ShowControlBar(bar, !bar->IsVisible(), FALSE);
    return TRUE;
}

// A lock key's pane shows its text only while the key is on.
void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* ui) {
    UINT key = ui->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
               : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                               : VK_SCROLL;
    ui->Enable((::GetKeyState(static_cast<int>(key)) & 1) != 0);
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* ui) {
    // A frame without the bar (a multiple-document child) leaves the item to the frame that has it.
    CControlBar* bar = GetControlBar(ui->m_nID);
    if (!bar) {
        ui->ContinueRouting();
        return;
    }
    ui->SetCheck(bar->IsVisible());
}

// ---------------------------------------------------------------- bars

void CFrameWnd::EnableDocking(DWORD sides) {
    m_dwDockStyle = sides & CBRS_ALIGN_ANY;
}

CControlBar* CFrameWnd::GetControlBar(UINT id) const {
    for (CControlBar* bar : m_bars)
        if (bar->GetDlgCtrlID() == static_cast<int>(id))
            return bar;
    return nullptr;
}

CFrameWnd::BarPlace CFrameWnd::GetBarPlace(const CControlBar* bar) const {
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        if (m_bars[i] == bar)
            return m_places[i];
    return BarPlace{};
}

namespace {

DWORD SideOfDockBar(UINT dockBarId, DWORD fallback) {
    switch (dockBarId) {
    case AFX_IDW_DOCKBAR_TOP:
        return CBRS_ALIGN_TOP;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return CBRS_ALIGN_BOTTOM;
    case AFX_IDW_DOCKBAR_LEFT:
        return CBRS_ALIGN_LEFT;
    case AFX_IDW_DOCKBAR_RIGHT:
        return CBRS_ALIGN_RIGHT;
    default:
        return fallback;
    }
}

// A bar's floating window: a small tool window holding the bar's widget.
QWidget* FloatingHost(QWidget* bar, QWidget* frame) {
    QWidget* host = bar->parentWidget();
    if (host && host->property("qrtFloatingHost").toBool())
        return host;
    host = new QWidget(frame, Qt::Tool);
    host->setProperty("qrtFloatingHost", true);
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(2, 2, 2, 2);
    return host;
}

} // namespace

void CFrameWnd::DockControlBar(CControlBar* bar, UINT dockBarId, const RECT* rect) {
    auto it = std::find(m_bars.begin(), m_bars.end(), bar);
    if (it == m_bars.end())
        return;
    BarPlace& place = m_places[static_cast<std::size_t>(it - m_bars.begin())];
    DWORD side = SideOfDockBar(dockBarId, place.side ? place.side : (bar->m_dwStyle & CBRS_ALIGN_ANY));
    if (!(side & CBRS_ALIGN_ANY))
        side = CBRS_ALIGN_TOP;
    if (place.floating) {
        QWidget* widget = bar->GetWidget();
        QWidget* host = widget->parentWidget();
        widget->setParent(GetWidget());
        widget->show();
        if (host && host->property("qrtFloatingHost").toBool())
            host->deleteLater();
        place.floating = false;
    }
    place.side = side;
    // With a rectangle the bar joins the row it overlaps, after the bars left of it; without one it gets
    // a row of its own after the others on that side.
    int rows = 0;
    for (std::size_t i = 0; i < m_bars.size(); ++i)
        if (m_bars[i] != bar && m_places[i].side == side && !m_places[i].floating)
            rows = std::max(rows, m_places[i].row + 1);
    place.row = rows;
    place.order = 0;
    if (rect) {
        for (std::size_t i = 0; i < m_bars.size(); ++i) {
            if (m_bars[i] == bar || m_places[i].side != side || m_places[i].floating)
                continue;
            RECT other;
            m_bars[i]->GetWindowRect(&other);
            bool horizontal = side & (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM);
            bool overlaps = horizontal ? rect->top < other.bottom && rect->bottom > other.top
                                       : rect->left < other.right && rect->right > other.left;
            if (!overlaps)
                continue;
            place.row = m_places[i].row;
            bool after = horizontal ? rect->left >= other.left : rect->top >= other.top;
            place.order = std::max(place.order, after ? m_places[i].order + 1 : place.order);
        }
    }
    bar->m_dwStyle = (bar->m_dwStyle & ~CBRS_ALIGN_ANY) | side;
    RecalcLayout();
}

void CFrameWnd::FloatControlBar(CControlBar* bar, POINT point, DWORD) {
    auto it = std::find(m_bars.begin(), m_bars.end(), bar);
    if (it == m_bars.end())
        return;
    BarPlace& place = m_places[static_cast<std::size_t>(it - m_bars.begin())];
    QWidget* widget = bar->GetWidget();
    QWidget* host = FloatingHost(widget, GetWidget());
    if (widget->parentWidget() != host) {
        widget->setParent(host);
        host->layout()->addWidget(widget);
    }
    widget->show();
    host->move(point.x, point.y);
    host->adjustSize();
    if (bar->IsVisible() || !place.floating)
        host->show();
    place.floating = true;
    place.floatPoint = point;
    RecalcLayout();
}

void CFrameWnd::ShowControlBar(CControlBar* bar, BOOL show, BOOL delay) {
    if (!bar)
        return;
    BarPlace place = GetBarPlace(bar);
    bar->ShowWindow(show ? SW_SHOWNA : SW_HIDE);
    if (place.floating)
        if (QWidget* host = bar->GetWidget()->parentWidget();
            host && host->property("qrtFloatingHost").toBool())
            host->setVisible(show);
    if (!delay)
        RecalcLayout();
}

void CFrameWnd::RecalcLayout(BOOL) {
    auto* widget = dynamic_cast<WindowWidget*>(GetWidget());
    if (!widget)
        return;
    QRect area = widget->ClientArea();
    int top = area.top();
    int bottom = area.bottom() + 1;
    int left = area.left();
    int right = area.right() + 1;
    auto collect = [&](DWORD side) {
        std::map<int, std::vector<std::pair<int, CControlBar*>>> rows;
        for (std::size_t i = 0; i < m_bars.size(); ++i)
            if (m_places[i].side == side && !m_places[i].floating && m_bars[i]->IsVisible())
                rows[m_places[i].row].emplace_back(m_places[i].order, m_bars[i]);
        for (auto& [row, bars] : rows)
            std::stable_sort(bars.begin(), bars.end(), [](auto& a, auto& b) { return a.first < b.first; });
        return rows;
    };
    for (auto& [row, bars] : collect(CBRS_ALIGN_TOP)) {
        int height = 0;
        int x = left;
        for (auto& [order, bar] : bars) {
            SIZE size = bar->CalcFixedLayout(FALSE, TRUE);
            bool stretch = dynamic_cast<CStatusBar*>(bar) != nullptr;
            int width = stretch ? right - x : std::min<int>(size.cx, right - x);
            bar->MoveWindow(x, top, width, size.cy);
            x += width;
            height = std::max<int>(height, size.cy);
        }
        top += height;
    }
    for (auto& [row, bars] : collect(CBRS_ALIGN_BOTTOM)) {
        int height = 0;
        for (auto& [order, bar] : bars)
            height = std::max<int>(height, bar->CalcFixedLayout(FALSE, TRUE).cy);
        int x = left;
        for (auto& [order, bar] : bars) {
            SIZE size = bar->CalcFixedLayout(FALSE, TRUE);
            bool stretch = dynamic_cast<CStatusBar*>(bar) != nullptr;
            int width = stretch ? right - x : std::min<int>(size.cx, right - x);
            bar->MoveWindow(x, bottom - height, width, height);
            x += width;
        }
        bottom -= height;
    }
    for (auto& [row, bars] : collect(CBRS_ALIGN_LEFT)) {
        int width = 0;
        int y = top;
        for (auto& [order, bar] : bars) {
            SIZE size = bar->CalcFixedLayout(FALSE, FALSE);
            bar->MoveWindow(left, y, size.cx, std::min<int>(size.cy, bottom - y));
            y += size.cy;
            width = std::max<int>(width, size.cx);
        }
        left += width;
    }
    for (auto& [row, bars] : collect(CBRS_ALIGN_RIGHT)) {
        int width = 0;
        for (auto& [order, bar] : bars)
            width = std::max<int>(width, bar->CalcFixedLayout(FALSE, FALSE).cx);
        int y = top;
        for (auto& [order, bar] : bars) {
            SIZE size = bar->CalcFixedLayout(FALSE, FALSE);
            bar->MoveWindow(right - width, y, width, std::min<int>(size.cy, bottom - y));
            y += size.cy;
        }
        right -= width;
    }
    if (HWND client = ::GetDlgItem(m_hWnd, static_cast<int>(AFX_IDW_PANE_FIRST)))
        ::MoveWindow(client, left, top, std::max(right - left, 0), std::max(bottom - top, 0), TRUE);
}

void CFrameWnd::SaveBarState(LPCSTR section) const {
    CWinApp* app = AfxGetApp();
    if (!app || !section)
        return;
    CString base = section;
    app->WriteProfileInt((base + "-Summary").c_str(), "Bars", static_cast<int>(m_bars.size()));
    for (std::size_t i = 0; i < m_bars.size(); ++i) {
        CString name = base + "-Bar" + std::to_string(i);
        const BarPlace& place = m_places[i];
        app->WriteProfileInt(name.c_str(), "BarID", m_bars[i]->GetDlgCtrlID());
        app->WriteProfileInt(name.c_str(), "Visible", m_bars[i]->IsVisible() ? 1 : 0);
        app->WriteProfileInt(name.c_str(), "Floating", place.floating ? 1 : 0);
        app->WriteProfileInt(name.c_str(), "Side", static_cast<int>(place.side));
        app->WriteProfileInt(name.c_str(), "Row", place.row);
        app->WriteProfileInt(name.c_str(), "Order", place.order);
        app->WriteProfileInt(name.c_str(), "XPos", place.floatPoint.x);
        app->WriteProfileInt(name.c_str(), "YPos", place.floatPoint.y);
    }
}

void CFrameWnd::LoadBarState(LPCSTR section) {
    CWinApp* app = AfxGetApp();
    if (!app || !section)
        return;
    CString base = section;
    int count = static_cast<int>(app->GetProfileInt((base + "-Summary").c_str(), "Bars", 0));
    for (int i = 0; i < count && i < 256; ++i) {
        CString name = base + "-Bar" + std::to_string(i);
        int id = static_cast<int>(app->GetProfileInt(name.c_str(), "BarID", 0));
        CControlBar* bar = GetControlBar(static_cast<UINT>(id));
        if (!bar)
            continue;
        auto it = std::find(m_bars.begin(), m_bars.end(), bar);
        BarPlace& place = m_places[static_cast<std::size_t>(it - m_bars.begin())];
        bool visible = app->GetProfileInt(name.c_str(), "Visible", 1) != 0;
        bool floating = app->GetProfileInt(name.c_str(), "Floating", 0) != 0;
        DWORD side =
            static_cast<DWORD>(app->GetProfileInt(name.c_str(), "Side", CBRS_ALIGN_TOP)) & CBRS_ALIGN_ANY;
        POINT point{static_cast<LONG>(app->GetProfileInt(name.c_str(), "XPos", 0)),
                    static_cast<LONG>(app->GetProfileInt(name.c_str(), "YPos", 0))};
        if (floating) {
            FloatControlBar(bar, point);
        } else {
            if (place.floating)
                DockControlBar(bar, 0, nullptr);
            place.side = side ? side : CBRS_ALIGN_TOP;
            place.row = static_cast<int>(app->GetProfileInt(name.c_str(), "Row", 0));
            place.order = static_cast<int>(app->GetProfileInt(name.c_str(), "Order", 0));
        }
        ShowControlBar(bar, visible, TRUE);
    }
    RecalcLayout();
}

// ---------------------------------------------------------------- splitter

namespace {

QWidget* MakeSplitter(const CREATESTRUCT&, QWidget* parent) {
    auto* rows = new QSplitter(Qt::Vertical, parent);
    rows->setChildrenCollapsible(false);
    return rows;
}

QSplitter* RowSplitter(QSplitter* rows, int row) {
    return row < rows->count() ? qobject_cast<QSplitter*>(rows->widget(row)) : nullptr;
}

} // namespace

BOOL CSplitterWnd::CreateStatic(CWnd* parent, int rows, int columns, DWORD style, UINT id) {
    static bool registered = false;
    if (!registered) {
        registered = true;
        EnsureApplication();
        RegisterBuiltInClass("AfxSplitter", &::DefWindowProc, &MakeSplitter);
    }
    if (rows < 1 || columns < 1 || rows > 16 || columns > 16)
        return FALSE;
    m_rows = rows;
    m_columns = columns;
    if (!CreateEx(0, "AfxSplitter", nullptr, style | WS_CHILD, RECT{}, parent, id))
        return FALSE;
    auto* grid = qobject_cast<QSplitter*>(GetWidget());
    for (int r = 0; r < rows; ++r) {
        auto* row = new QSplitter(Qt::Horizontal, grid);
        row->setChildrenCollapsible(false);
        grid->addWidget(row);
    }
    return TRUE;
}

BOOL CSplitterWnd::CreateView(int row, int column, CRuntimeClass* viewClass, SIZE initialSize,
                              CCreateContext* context) {
    if (row < 0 || row >= m_rows || column < 0 || column >= m_columns || !viewClass)
        return FALSE;
    auto* view = dynamic_cast<CWnd*>(viewClass->CreateObject());
    if (!view)
        return FALSE;
    if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, RECT{0, 0, initialSize.cx, initialSize.cy},
                      this, static_cast<UINT>(IdFromRowCol(row, column)), context)) {
        delete view;
        return FALSE;
    }
    QSplitter* line = RowSplitter(qobject_cast<QSplitter*>(GetWidget()), row);
    if (line) {
        line->insertWidget(std::min(column, line->count()), view->GetWidget());
        if (initialSize.cx > 0)
            SetColumnInfo(column, initialSize.cx, 0);
    }
    return TRUE;
}

CWnd* CSplitterWnd::GetPane(int row, int column) const {
    return GetDlgItem(IdFromRowCol(row, column));
}

void CSplitterWnd::SetColumnInfo(int column, int ideal, int minimum) {
    auto* grid = qobject_cast<QSplitter*>(GetWidget());
    for (int r = 0; grid && r < m_rows; ++r)
        if (QSplitter* line = RowSplitter(grid, r); line && column < line->count()) {
            QList<int> sizes = line->sizes();
            sizes[column] = ideal;
            line->setSizes(sizes);
            if (QWidget* pane = line->widget(column))
                pane->setMinimumWidth(minimum);
        }
}

void CSplitterWnd::SetRowInfo(int row, int ideal, int minimum) {
    auto* grid = qobject_cast<QSplitter*>(GetWidget());
    if (!grid || row >= grid->count())
        return;
    QList<int> sizes = grid->sizes();
    sizes[row] = ideal;
    grid->setSizes(sizes);
    grid->widget(row)->setMinimumHeight(minimum);
}

void CSplitterWnd::GetColumnInfo(int column, int& current, int& minimum) const {
    current = 0;
    minimum = 0;
    auto* grid = qobject_cast<QSplitter*>(GetWidget());
    if (QSplitter* line = grid ? RowSplitter(grid, 0) : nullptr; line && column < line->count()) {
        current = line->sizes()[column];
        minimum = line->widget(column)->minimumWidth();
    }
}

void CSplitterWnd::RecalcLayout() {
    if (QWidget* w = GetWidget())
        w->updateGeometry();
}
