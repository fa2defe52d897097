// The help-enabled bases: context-menu help with help logging, the help-mode request and the F1 routine
// shared by the four classes.
#include "utils/CHelpDialog.h"

#include <cstdio>

#include "platform/Registry.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/Help.h"
#include "utils/RegistryHelpers.h"

namespace {

CString HelpFile() {
    return qrt::ui::ProgramHelpFile();
}

// The switch is read at every request: "Help Logging" under the product root's "Common" key.
bool HelpLogging() {
    DWORD value = 0;
    GetRegValue(HKEY_CURRENT_USER, "Common", "Help Logging", REG_DWORD, &value, sizeof value, 1);
    return value != 0;
}

void ShowHelpLog(LPCSTR request, DWORD helpId) {
    char text[1024];
    std::snprintf(text, sizeof text, "%s\n%s\n\n%d = 0x%X", HelpFile().c_str(), request,
                  static_cast<int>(helpId), helpId);
    AfxMessageBox(text, MB_OK, 0);
}

// Right click: the clicked window's topic through the context-menu help request. A window without an
// identifier (a page's background, a frame around controls) stands for its dialog: the template's topic.
LRESULT ContextMenuHelp(WPARAM window, UINT templateId) {
    HWND clicked = reinterpret_cast<HWND>(window);
    int id = ::GetDlgCtrlID(clicked);
    if (id == -1)
        return 0;
    const DWORD helpId = id != 0                                   ? static_cast<DWORD>(id) + HID_CONTROL_BASE
                         : templateId != 0 && templateId <= 0xFFFF ? HID_BASE_RESOURCE + templateId
                                                                   : 0;
    if (helpId == 0)
        return 0;
    DWORD table[4] = {static_cast<DWORD>(id), helpId, 0, 0};
    if (HelpLogging())
        ShowHelpLog("HELP_CONTEXTMENU", table[1]);
    ::WinHelp(clicked, HelpFile().c_str(), HELP_CONTEXTMENU, reinterpret_cast<DWORD_PTR>(table));
    return 0;
}

// F1 and help mode: the window's own topic (its template's number + HID_BASE_RESOURCE), which its Help
// button asks for too, so that F1 anywhere in a dialog opens the help about that dialog. Asked for
// directly, as the right click's help is.
LRESULT HelpRoutine(CWnd* window, UINT templateId, LPHELPINFO) {
    const bool numbered = templateId != 0 && templateId <= 0xFFFF;
    const DWORD topic = numbered ? HID_BASE_RESOURCE + templateId : 0;
    if (HelpLogging())
        ShowHelpLog("HELP_WM_HELP", topic);
    ::WinHelp(window->m_hWnd, HelpFile().c_str(), numbered ? HELP_CONTEXT : HELP_CONTENTS, topic);
    return 0;
}

// Help mode: the child window under the pointer, if any, as an F1 request.
LRESULT HelpModeRequest(CWnd* window, UINT templateId) {
    POINT point;
    ::GetCursorPos(&point);
    window->ScreenToClient(&point);
    HWND child = ::ChildWindowFromPointEx(window->m_hWnd, point, CWP_SKIPTRANSPARENT);
    if (!child || child == window->m_hWnd)
        return 0;
    HELPINFO info;
    info.cbSize = 28;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = ::GetDlgCtrlID(child);
    info.hItemHandle = child;
    HelpRoutine(window, templateId, &info);
    return 1;
}

int ContextHelpSheetCallback(HWND sheet, UINT message, LPARAM) {
    if (message == PSCB_INITIALIZED)
        CWnd::FromHandlePermanent(sheet);
    return 0;
}

} // namespace

CPropertySheet* InitContextHelpSheet(CPropertySheet* sheet) {
    sheet->m_psh.dwFlags = (sheet->m_psh.dwFlags & ~PSH_HASHELP) | PSH_USECALLBACK | PSH_NOAPPLYNOW;
    sheet->m_psh.pfnCallback = &ContextHelpSheetCallback;
    return sheet;
}

// ---------------------------------------------------------------- CHelpDialog

IMPLEMENT_DYNAMIC(CHelpDialog, CDialog)

BEGIN_MESSAGE_MAP(CHelpDialog, CDialog)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELP, OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, OnHelpContextMenu)
END_MESSAGE_MAP()

CHelpDialog::CHelpDialog(UINT templateId, CWnd* parent) : CDialog(templateId, parent) {}
CHelpDialog::CHelpDialog(LPCSTR templateName, CWnd* parent) : CDialog(templateName, parent) {}
CHelpDialog::CHelpDialog() = default;
CHelpDialog::~CHelpDialog() = default;

INT_PTR CHelpDialog::DoModal() {
    return CDialog::DoModal();
}

LRESULT CHelpDialog::OnCommandHelp(WPARAM, LPARAM) {
    return HelpModeRequest(this, m_nIDHelp);
}

LRESULT CHelpDialog::OnHelp(WPARAM, LPARAM lParam) {
    return HelpRoutine(this, m_nIDHelp, reinterpret_cast<LPHELPINFO>(lParam));
}

LRESULT CHelpDialog::OnHelpContextMenu(WPARAM wParam, LPARAM) {
    // Help is for the controls; a click on the dialog itself is the window's (its system menu).
    if (reinterpret_cast<HWND>(wParam) == m_hWnd)
        return Default();
    return ContextMenuHelp(wParam, m_nIDHelp);
}

// ---------------------------------------------------------------- CHelpPropertyPage

IMPLEMENT_DYNAMIC(CHelpPropertyPage, CPropertyPage)

BEGIN_MESSAGE_MAP(CHelpPropertyPage, CPropertyPage)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELP, OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, OnHelpContextMenu)
END_MESSAGE_MAP()

CHelpPropertyPage::CHelpPropertyPage(UINT templateId, UINT captionId) : CPropertyPage(templateId, captionId) {
    m_psp.dwFlags &= ~PSP_HASHELP;
}

CHelpPropertyPage::CHelpPropertyPage(LPCSTR templateName, UINT captionId)
    : CPropertyPage(templateName, captionId) {}

CHelpPropertyPage::~CHelpPropertyPage() = default;

INT_PTR CHelpPropertyPage::DoModal() {
    if (!AfxOleGetUserCtrl())
        return IDCANCEL;
    return CPropertyPage::DoModal();
}

LRESULT CHelpPropertyPage::OnCommandHelp(WPARAM, LPARAM) {
    return HelpModeRequest(this, m_nIDHelp);
}

LRESULT CHelpPropertyPage::OnHelp(WPARAM, LPARAM lParam) {
    return HelpRoutine(this, m_nIDHelp, reinterpret_cast<LPHELPINFO>(lParam));
}

LRESULT CHelpPropertyPage::OnHelpContextMenu(WPARAM wParam, LPARAM) {
    return ContextMenuHelp(wParam, m_nIDHelp);
}

// ---------------------------------------------------------------- CHelpPropertySheet

IMPLEMENT_DYNAMIC(CHelpPropertySheet, CPropertySheet)

BEGIN_MESSAGE_MAP(CHelpPropertySheet, CPropertySheet)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELP, OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, OnHelpContextMenu)
END_MESSAGE_MAP()

CHelpPropertySheet::CHelpPropertySheet(UINT captionId, CWnd* parent, UINT selectPage)
    : CPropertySheet(captionId, parent, selectPage) {
    InitContextHelpSheet(this);
}

CHelpPropertySheet::CHelpPropertySheet(LPCSTR caption, CWnd* parent, UINT selectPage)
    : CPropertySheet(caption, parent, selectPage) {
    InitContextHelpSheet(this);
}

CHelpPropertySheet::~CHelpPropertySheet() = default;

LRESULT CHelpPropertySheet::OnCommandHelp(WPARAM, LPARAM) {
    CPropertyPage* page = GetActivePage();
    return HelpModeRequest(this, page ? page->m_nIDHelp : 0);
}

LRESULT CHelpPropertySheet::OnHelp(WPARAM wParam, LPARAM lParam) {
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd)
        page->SendMessage(WM_HELP, wParam, lParam);
    return 0;
}

LRESULT CHelpPropertySheet::OnHelpContextMenu(WPARAM wParam, LPARAM lParam) {
    if (CPropertyPage* page = GetActivePage(); page && page->m_hWnd)
        page->SendMessage(WM_CONTEXTMENU, wParam, lParam);
    return 0;
}

// ---------------------------------------------------------------- CHelpFormView

IMPLEMENT_DYNAMIC(CHelpFormView, CFormView)

BEGIN_MESSAGE_MAP(CHelpFormView, CFormView)
ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)
ON_MESSAGE(WM_HELP, OnHelp)
ON_MESSAGE(WM_CONTEXTMENU, OnHelpContextMenu)
END_MESSAGE_MAP()

CHelpFormView::CHelpFormView(LPCSTR templateName) : CFormView(templateName) {}
CHelpFormView::CHelpFormView(UINT templateId) : CFormView(templateId) {}
CHelpFormView::~CHelpFormView() = default;

LRESULT CHelpFormView::OnCommandHelp(WPARAM, LPARAM) {
    return HelpModeRequest(this, m_nIDHelp);
}

LRESULT CHelpFormView::OnHelp(WPARAM, LPARAM lParam) {
    return HelpRoutine(this, m_nIDHelp, reinterpret_cast<LPHELPINFO>(lParam));
}

LRESULT CHelpFormView::OnHelpContextMenu(WPARAM wParam, LPARAM) {
    return ContextMenuHelp(wParam, m_nIDHelp);
}
