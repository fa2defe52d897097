// The time-out question and the message window of the script player.
#include "terminal/scripts/ScriptDialogs.h"

#include <algorithm>

#include "platform/ui/CDC.h"
#include "platform/ui/GdiObjects.h"
#include "platform/ui/WindowDC.h"
#include "terminal/scripts/ScriptStrings.h"
#include "utils/Policy.h"

using namespace qrt::term;

namespace {

// The three radio buttons carry the ids that the message map routes to OnContinue, OnNextAction
// and OnQuit, and WS_GROUP on the first makes them one group, so only one can be checked at a
// time.
const DialogItem kTimeoutItems[] = {
    {DialogControl::Static, -1, "The current scripting action has timed out"},
    {DialogControl::RadioButton, CScriptingTimeoutDlg::IDC_CONTINUE, "&Continue waiting", WS_GROUP},
    {DialogControl::RadioButton, CScriptingTimeoutDlg::IDC_NEXT_ACTION,
     "&Process the next action in the script"},
    {DialogControl::RadioButton, CScriptingTimeoutDlg::IDC_QUIT, "&Quit scripting"},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
};
// This caption stays only when OnInitDialog gets no product display name or an empty one.
const DialogTemplate kTimeoutTemplate =
    MakeDialogTemplate("Quorbis 2007 Terminal Emulator", 0, 0, 0, kTimeoutItems);

// The text control is placed by ShowText; the two buttons only take Enter and Escape.
const DialogItem kSplashItems[] = {
    {DialogControl::Static, CScriptSplash::IDC_TEXT, "", SS_LEFT, 10, 10, 160, 20},
    {DialogControl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON, 10, 40, 50, 14, true},
    {DialogControl::PushButton, IDCANCEL, "Cancel", 0, 70, 40, 50, 14, true},
};
// The empty caption is replaced in OnInitDialog by the caption passed to Create.
const DialogTemplate kSplashTemplate = MakeDialogTemplate("", WS_POPUP | WS_CAPTION, 180, 60, kSplashItems);

} // namespace

BEGIN_MESSAGE_MAP(CScriptingTimeoutDlg, CHelpDialog)
ON_BN_CLICKED(CScriptingTimeoutDlg::IDC_CONTINUE, OnContinue)
ON_BN_CLICKED(CScriptingTimeoutDlg::IDC_NEXT_ACTION, OnNextAction)
ON_BN_CLICKED(CScriptingTimeoutDlg::IDC_QUIT, OnQuit)
END_MESSAGE_MAP()

CScriptingTimeoutDlg::CScriptingTimeoutDlg(CWnd* parent, BOOL thinClient) : m_bThinClient(thinClient) {
    InitModalIndirect(&kTimeoutTemplate, parent);
    m_nIDHelp = IDD;
}

const DialogTemplate& CScriptingTimeoutDlg::Template() {
    return kTimeoutTemplate;
}

// For a thin client no window is shown: GetResult gives kQuit (-1) and the return is IDOK, so a
// caller that checks only for IDOK still reads the quit answer.
INT_PTR CScriptingTimeoutDlg::DoModal() {
    // Nobody at this screen can answer for a thin client: the script ends.
    if (m_bThinClient) {
        m_nResult = kQuit;
        return IDOK;
    }
    return CHelpDialog::DoModal();
}

BOOL CScriptingTimeoutDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CString name;
    // With a product name "X" the caption becomes "X Terminal Emulator"; otherwise the template's
    // caption stays.
    if (GetProductDisplayName(&name) && !name.empty())
        SetWindowText((name + " " + ScriptMessage(IDS_TERMINAL_EMULATOR)).c_str());
    // Continue starts checked and the result matches it, so pressing OK at once answers continue
    // waiting.
    CheckDlgButton(IDC_CONTINUE, BST_CHECKED);
    m_nResult = kContinue;
    return TRUE;
}

void CScriptingTimeoutDlg::OnContinue() {
    m_nResult = kContinue;
}

void CScriptingTimeoutDlg::OnNextAction() {
    m_nResult = kNextAction;
}

void CScriptingTimeoutDlg::OnQuit() {
    m_nResult = kQuit;
}

const DialogTemplate& CScriptSplash::Template() {
    return kSplashTemplate;
}

BOOL CScriptSplash::Create(CWnd* parent, const CString& caption) {
    m_strCaption = caption;
    m_nIDHelp = IDD;
    return CreateIndirect(&kSplashTemplate, parent);
}

BOOL CScriptSplash::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_strCaption.c_str());
    return TRUE;
}

// The client area is measured before resizing. With a client 200 pixels wide, text wraps to 200 -
// 2*16 = 168 pixels, and std::max keeps at least 1 when the window is narrower than its margins.
void CScriptSplash::ShowText(const CString& text) {
    CWnd* control = GetDlgItem(IDC_TEXT);
    if (!control)
        return;
    constexpr int kMargin = 16;
    RECT client{};
    GetClientRect(&client);
    RECT measured{0, 0, std::max<int>(client.right - client.left - 2 * kMargin, 1), 0};
    {
        // The device context lives only inside this block, so it is released before the windows
        // are moved.
        CClientDC dc(control);
        // The dialogs' font: the application's family at 8 points.
        dc.SelectStockObject(DEFAULT_GUI_FONT);
        // DT_CALCRECT only measures: it sets the rectangle's right and bottom for the wrapped text
        // and draws nothing.
        dc.DrawText(text, &measured, DT_CALCRECT | DT_WORDBREAK);
        const SIZE caption = dc.GetTextExtent(m_strCaption);
        measured.right = std::max<LONG>(measured.right, caption.cx);
    }
    const int width = measured.right - measured.left;
    const int height = measured.bottom - measured.top;
    control->MoveWindow(kMargin, kMargin, width, height);
    // The window keeps its frame and grows or shrinks its client area around the text.
    RECT window{};
    GetWindowRect(&window);
    // The frame size is the window size minus the client size. For example, a 206x95 window around
    // a 200x60 client has a 6x35 frame, so 150x26 text gives a window of 150+32+6 by 26+32+35,
    // that is 188x93.
    const int frameWidth = (window.right - window.left) - (client.right - client.left);
    const int frameHeight = (window.bottom - window.top) - (client.bottom - client.top);
    SetWindowPos(nullptr, 0, 0, width + 2 * kMargin + frameWidth, height + 2 * kMargin + frameHeight,
                 SWP_NOMOVE | SWP_NOZORDER);
    control->SetWindowText(text.c_str());
    // Centring comes after the resize, so it uses the final size.
    CenterWindow();
    ShowWindow(SW_SHOWNORMAL);
}
