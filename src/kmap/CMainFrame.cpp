// The keyboard mapping program's main window.
#include "kmap/CMainFrame.h"

#include "kmap/CChildFrame.h"
#include "kmap/CEscDlg.h"
#include "kmap/CKeyMapApp.h"
#include "kmap/CKeyMapDoc.h"
#include "kmap/CKeyMapView.h"
#include "kmap/KeyMapIcons.h"
#include "kmap/KeyMapProgramResources.h"
#include "platform/Clock.h"
#include "platform/RegisteredNames.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Icons.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/ShellDrop.h"
#include "platform/ui/WindowApi.h"
#include "utils/CRemoteSequence.h"

IMPLEMENT_DYNCREATE(CMainFrame, CMDIFrameWnd)

namespace {

UINT g_iconStatusMessage = RegisterWindowMessage("WM_ICONSTATUS");

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL,
                            ID_INDICATOR_ICONS};
constexpr int kIconPane = 4;
constexpr UINT kStickyIconId = 1;
constexpr UINT kModeIconId = 2;
// Posted when another key map became active: the frame fits its pictures once the child has its size.
constexpr UINT kFitPicturesMessage = WM_USER + 0x101;
// How long after a fit the window manager may still undo it (it maps the window meanwhile).
constexpr DWORD kRefitMilliseconds = 2000;
// Room around a picture in its pane: the pane's edges.
constexpr LONG kPictureMargin = 4;

_ICONDATA IconData(HWND owner, UINT id, UINT icon, UINT tip) {
    _ICONDATA data;
    data.hWnd = owner;
    data.uID = id;
    data.uFlags = ICONDATA_MESSAGE | ICONDATA_ICON | ICONDATA_TIP;
    data.uCallbackMessage = g_iconStatusMessage;
    data.hIcon = KeyMapIcon(icon);
    const CString text = KeyMapProgramString(tip);
    text.copy(data.szTip, sizeof data.szTip - 1);
    return data;
}

} // namespace

BEGIN_MESSAGE_MAP(CMainFrame, CMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_SIZE()
ON_COMMAND(ID_MAP_SCRIPT, OnScript)
ON_COMMAND(ID_MAP_SEQUENCE, OnSequence)
ON_COMMAND(ID_MAP_APPLICATION, OnApplication)
ON_COMMAND(ID_MAP_UNDO, OnUndo)
ON_COMMAND(ID_MAP_CLOSE, OnCloseButton)
ON_COMMAND(ID_VIEW_MAPPED_KEYS, OnMappedKeys)
ON_UPDATE_COMMAND_UI(ID_MAP_SCRIPT, OnUpdateScript)
ON_UPDATE_COMMAND_UI(ID_MAP_SEQUENCE, OnUpdateAddItem)
ON_UPDATE_COMMAND_UI(ID_MAP_APPLICATION, OnUpdateAddItem)
ON_UPDATE_COMMAND_UI(ID_MAP_UNDO, OnUpdateMappingOnly)
ON_UPDATE_COMMAND_UI(ID_MAP_CLOSE, OnUpdateClose)
ON_UPDATE_COMMAND_UI(ID_VIEW_MAPPED_KEYS, OnUpdateMappedKeys)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_ICONS, OnUpdateIcons)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateLockIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateLockIndicator)
ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateLockIndicator)
ON_REGISTERED_MESSAGE(g_iconStatusMessage, OnIconStatus)
ON_MESSAGE(kFitPicturesMessage, OnFitPictures)
END_MESSAGE_MAP()

CMainFrame::CMainFrame() = default;
CMainFrame::~CMainFrame() = default;

BOOL CMainFrame::PreCreateWindow(CREATESTRUCT& cs) {
    if (!CMDIFrameWnd::PreCreateWindow(cs))
        return FALSE;
    cs.cx = 540;
    cs.cy = 535;
    // The pictures scroll in panes smaller than themselves: the window may take any size, be maximised
    // and hold several key maps side by side.
    cs.style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
    return TRUE;
}

BOOL CMainFrame::PreTranslateMessage(MSG* msg) {
    // An accelerator's command runs inside the translation. What it shows or prints (the page of Ctrl+P,
    // the picture behind its box) is the map without the accelerator's modifier, whose key may stay down
    // until after the command.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) && CKeyMapApp::IsFrameAccelerator(*msg))
        if (CKeyMapDoc* document = GetKeyMapDocument())
            document->ReleaseCommandModifiers();
    return CMDIFrameWnd::PreTranslateMessage(msg);
}

int CMainFrame::OnCreate(LPCREATESTRUCT cs) {
    if (CMDIFrameWnd::OnCreate(cs) == -1)
        return -1;
    if (!m_wndStatusBar.Create(this) ||
        !m_wndStatusBar.SetIndicators(kIndicators, static_cast<int>(std::size(kIndicators))))
        return -1;
    EnableDocking(CBRS_ALIGN_ANY);
    if (!m_wndMapBar.Create(this))
        return -1;
    m_wndStatusBar.SetIconPane(kIconPane);
    const _ICONDATA sticky = IconData(m_hWnd, kStickyIconId, IDI_STICKY_ON, IDS_STICKY_ON);
    m_wndStatusBar.AddIcon(kIconPane, &sticky);
    RecalcLayout();
    return 0;
}

void CMainFrame::OnDestroy() {
    if (m_wndMapBar.m_hWnd) {
        m_wndMapBar.ClearList();
        m_wndMapBar.DestroyWindow();
    }
    CMDIFrameWnd::OnDestroy();
}

void CMainFrame::OnActiveChildChanged(CMDIChildWnd*) {
    CKeyMapDoc* document = GetKeyMapDocument();
    if (!m_wndMapBar.m_hWnd)
        return;
    // The bar's list holds the items of the active key map's entry, as that key map's editing left them.
    m_wndMapBar.ClearList();
    if (document) {
        for (const auto& item : document->m_pCurrentItems)
            m_wndMapBar.InsertItem(m_wndMapBar.m_wndItemList.GetCount(), item.get());
        document->UpdateKeyText(document->m_nMode != 1);
    } else {
        m_wndMapBar.SetKeyText("");
    }
    RefreshStatusIcons();
}

void CMainFrame::FitPicturesLater() {
    if (m_hWnd)
        PostMessage(kFitPicturesMessage);
}

LRESULT CMainFrame::OnFitPictures(WPARAM again, LPARAM) {
    FitPictures(GetKeyMapDocument(), !again);
    return 0;
}

void CMainFrame::OnSize(UINT type, int cx, int cy) {
    CMDIFrameWnd::OnSize(type, cx, cy);
    // A window manager that maps the window after a fit may give it back the size it first showed with:
    // the pictures are fitted again, once, so that a screen too small for them ends no loop. Only just
    // after the fit: a size the user gives the window later stays.
    if (m_bRefitWhenUndone && type == 0 && GetTickCount() - m_dwFitTime > kRefitMilliseconds)
        m_bRefitWhenUndone = FALSE;
    if (m_bRefitWhenUndone && type == 0 && !PicturesFit(GetKeyMapDocument())) {
        m_bRefitWhenUndone = FALSE;
        PostMessage(kFitPicturesMessage, 1);
    }
}

SIZE CMainFrame::PicturesShortfall(const CKeyMapDoc* document) const {
    CMDIChildWnd* child = MDIGetActive();
    auto* frame = dynamic_cast<CChildFrame*>(child);
    if (!frame || !document || !frame->m_bSplitterCreated)
        return SIZE{0, 0};
    // Each pane against its picture, the panes' scroll bars not counted (they go once it fits); the panes
    // share the height, so each of them grows by half of what the window grows.
    LONG width = 0, height = 0;
    for (int row = 0; row < 2; ++row) {
        CWnd* pane = frame->m_wndSplitter.GetPane(row, 0);
        if (!pane || !pane->m_hWnd)
            continue;
        RECT rect;
        pane->GetWindowRect(&rect);
        const SIZE picture = row == 0 ? document->m_sizePCPicture : document->m_sizeTermPicture;
        width = std::max(width, picture.cx + kPictureMargin - (rect.right - rect.left));
        height = std::max(height, 2 * (picture.cy + kPictureMargin - (rect.bottom - rect.top)));
    }
    return SIZE{std::max<LONG>(0, width), std::max<LONG>(0, height)};
}

BOOL CMainFrame::PicturesFit(const CKeyMapDoc* document) const {
    const SIZE shortfall = PicturesShortfall(document);
    return shortfall.cx == 0 && shortfall.cy == 0;
}

void CMainFrame::FitPictures(const CKeyMapDoc* document, BOOL mayRefit) {
    // The layouts' pictures are larger than the window's first size: a map that comes grows the window
    // so that its pictures show whole, as far as the screen has room (beyond that they scroll). A window
    // the user maximised stays so. The pictures share the child's client area, half each; the key maps'
    // windows are maximised, a window's client is the main window's client area between the bars.
    const SIZE extra = PicturesShortfall(document);
    if ((!extra.cx && !extra.cy) || IsZoomed() || IsIconic())
        return;
    RECT window;
    GetWindowRect(&window);
    const int roomWidth = GetSystemMetrics(SM_CXMAXIMIZED);
    const int roomHeight = GetSystemMetrics(SM_CYMAXIMIZED);
    const int width = static_cast<int>(window.right - window.left);
    const int height = static_cast<int>(window.bottom - window.top);
    const int wantWidth =
        roomWidth > 0 ? std::max(width, std::min(width + extra.cx, roomWidth)) : width + extra.cx;
    const int wantHeight =
        roomHeight > 0 ? std::max(height, std::min(height + extra.cy, roomHeight)) : height + extra.cy;
    if (wantWidth == width && wantHeight == height)
        return;
    m_bRefitWhenUndone = mayRefit;
    m_dwFitTime = GetTickCount();
    MoveWindow(window.left, window.top, wantWidth, wantHeight);
}

CKeyMapDoc* CMainFrame::GetKeyMapDocument() const {
    CMDIChildWnd* child = MDIGetActive();
    return child ? dynamic_cast<CKeyMapDoc*>(child->GetActiveDocument()) : nullptr;
}

CPCKeyboardView* CMainFrame::GetActivePCView() const {
    CMDIChildWnd* child = MDIGetActive();
    return child ? dynamic_cast<CPCKeyboardView*>(child->GetActiveView()) : nullptr;
}

void CMainFrame::UpdateStickyIcon() {
    CKeyMapDoc* document = GetKeyMapDocument();
    if (!document)
        return;
    const UINT icon = document->m_bStickyKeys ? IDI_STICKY_ON : IDI_STICKY_OFF;
    if (icon == m_nStickyIcon)
        return;
    const _ICONDATA data =
        IconData(m_hWnd, kStickyIconId, icon, document->m_bStickyKeys ? IDS_STICKY_ON : IDS_STICKY_OFF);
    m_wndStatusBar.ModifyIcon(kIconPane, &data);
    m_nStickyIcon = icon;
}

void CMainFrame::UpdateModeIcon() {
    CKeyMapDoc* document = GetKeyMapDocument();
    if (document && document->m_nMode == 1 && m_nModeIcon == 0) {
        const _ICONDATA data = IconData(m_hWnd, kModeIconId, IDI_MAPPING_MODE, IDS_MAPPING_MODE);
        m_wndStatusBar.AddIcon(kIconPane, &data);
        m_nModeIcon = IDI_MAPPING_MODE;
    } else if ((!document || document->m_nMode != 1) && m_nModeIcon != 0) {
        m_wndStatusBar.DeleteIcon(kIconPane, m_hWnd, kModeIconId);
        m_nModeIcon = 0;
    }
}

void CMainFrame::RefreshStatusIcons() {
    UpdateStickyIcon();
    UpdateModeIcon();
}

void CMainFrame::OnUpdateIcons(CCmdUI*) {
    RefreshStatusIcons();
}

void CMainFrame::OnUpdateLockIndicator(CCmdUI* ui) {
    // The program keeps the lock states the pictures' lights show (a session's map starts with the
    // session's Num Lock): the panes show the same.
    const int key = ui->m_nID == ID_INDICATOR_CAPS  ? VK_CAPITAL
                    : ui->m_nID == ID_INDICATOR_NUM ? VK_NUMLOCK
                                                    : VK_SCROLL;
    ui->Enable(CKeyMapApp::ToggleState(key));
}

void CMainFrame::NotifyKeyState(BOOL numLock) {
    CKeyMapDoc* document = GetKeyMapDocument();
    if (!document)
        return;
    if (!numLock)
        document->UpdateAllViews(nullptr, HINT_LEDS);
    else if (!document->m_bNumLockProgrammed)
        document->UpdateAllViews(nullptr, HINT_NUMLOCK);
}

LRESULT CMainFrame::OnIconStatus(WPARAM wParam, LPARAM lParam) {
    CKeyMapDoc* document = GetKeyMapDocument();
    if (lParam != WM_LBUTTONDOWN || !document)
        return 0;
    if (wParam == kStickyIconId)
        document->ToggleStickyKeys();
    else if (wParam == kModeIconId)
        document->CancelMapping();
    return 0;
}

CString CMainFrame::ChooseFile(UINT filterId, const CString& initial) {
    CFileDialog dialog(TRUE, nullptr, initial.empty() ? nullptr : initial.c_str(),
                       OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, KeyMapProgramString(filterId).c_str(), this);
    return dialog.DoModal() == IDOK ? dialog.GetPathName() : CString();
}

void CMainFrame::OnScript() {
    const CString path = ChooseFile(IDS_SCRIPT_FILTER, {});
    if (CKeyMapDoc* document = GetKeyMapDocument(); document && !path.empty())
        document->AddScriptItem(path);
}

void CMainFrame::OnApplication() {
    const CString path = ChooseFile(IDS_PROGRAM_FILTER, {});
    if (CKeyMapDoc* document = GetKeyMapDocument(); document && !path.empty())
        document->AddApplicationItem(path);
}

void CMainFrame::OnSequence() {
    CEscDlg dialog;
    CKeyMapApp::SetInDialog(TRUE);
    const INT_PTR result = dialog.DoModal();
    CKeyMapApp::SetInDialog(FALSE);
    CKeyMapDoc* document = GetKeyMapDocument();
    if (result != IDOK || !document)
        return;
    CRemoteSequence sequence;
    sequence.SetSequence(dialog.m_strSequence.c_str(), TRUE, FALSE);
    document->AddSequenceItem(sequence);
}

void CMainFrame::OnUndo() {
    if (CKeyMapDoc* document = GetKeyMapDocument())
        document->CancelMapping();
}

void CMainFrame::OnCloseButton() {
    // As the window's own close box: the hand-off document writes its file on the way.
    PostMessage(WM_CLOSE);
}

void CMainFrame::OnMappedKeys() {
    m_bShowMappedKeys = !m_bShowMappedKeys;
    if (CKeyMapDoc* document = GetKeyMapDocument())
        document->UpdateAllViews(nullptr, HINT_MAPPED_KEYS);
}

void CMainFrame::OnUpdateMappingOnly(CCmdUI* ui) {
    CKeyMapDoc* document = GetKeyMapDocument();
    ui->Enable(document && document->m_nMode == 1);
}

void CMainFrame::OnUpdateScript(CCmdUI* ui) {
    CKeyMapDoc* document = GetKeyMapDocument();
    ui->Enable(document && document->m_nMode == 1 && m_wndMapBar.m_wndItemList.GetCount() == 0);
}

void CMainFrame::OnUpdateAddItem(CCmdUI* ui) {
    CKeyMapDoc* document = GetKeyMapDocument();
    ui->Enable(document && document->m_nMode == 1 && !document->m_bHasScript);
}

void CMainFrame::OnUpdateClose(CCmdUI* ui) {
    ui->Enable(GetKeyMapDocument() != nullptr);
}

void CMainFrame::OnUpdateMappedKeys(CCmdUI* ui) {
    ui->SetCheck(m_bShowMappedKeys ? 1 : 0);
}

int CMainFrame::InsertListItem(CMapItem* item) {
    if (!m_wndMapBar.m_hWnd)
        return -1;
    const int count = m_wndMapBar.m_wndItemList.GetCount();
    const int selected = m_wndMapBar.GetFirstSelected();
    const int at = selected >= 0 && selected < count ? selected + 1 : count;
    m_wndMapBar.InsertItem(at, item);
    return at;
}

void CMainFrame::EditSelectedItem() {
    CKeyMapDoc* document = GetKeyMapDocument();
    const int selected = m_wndMapBar.GetFirstSelected();
    if (!document || selected < 0)
        return;
    CKeyMapApp::SetInDialog(TRUE);
    auto* item = static_cast<CMapItem*>(m_wndMapBar.m_wndItemList.GetItemDataPtr(selected));
    switch (item->GetType()) {
    case CMapItem::typeScript:
    case CMapItem::typeFile: {
        const CString path =
            ChooseFile(item->GetType() == CMapItem::typeScript ? IDS_SCRIPT_FILTER : IDS_PROGRAM_FILTER,
                       item->GetText());
        if (!path.empty()) {
            item->SetText(path.c_str());
            m_wndMapBar.RedrawList();
        }
        break;
    }
    case CMapItem::typeSequence: {
        CEscDlg dialog;
        dialog.m_strSequence = item->GetReadableSequence();
        if (dialog.DoModal() == IDOK) {
            item->SetSequence(dialog.m_strSequence.c_str(), TRUE);
            m_wndMapBar.RedrawList();
            document->m_bEntryChanged = TRUE;
        }
        break;
    }
    default:
        break;
    }
    CKeyMapApp::SetInDialog(FALSE);
}
