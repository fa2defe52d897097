// The hint dialog and HintUser (see CHintsDlg.h).
#include "utils/CHintsDlg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Beep.h"
#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "utils/RegistryHelpers.h"

namespace {
constexpr int IDC_HINT_SWITCH_OFF = 22508;
constexpr int IDC_HINT_TEXT = 22509;
constexpr int IDC_HINT_ICON = 22510;
constexpr LPCSTR kHintsKey = "Hints";
} // namespace

CHintsDlg::CHintsDlg(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

void CHintsDlg::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_HINT_TEXT, m_strHint);
    DDX_Check(dx, IDC_HINT_SWITCH_OFF, m_bDoNotShowAgain);
}

BOOL CHintsDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CString caption;
    if (LPCSTR name = AfxGetAppName()) {
        caption = name;
    } else {
        char path[MAX_PATH] = {};
        GetModuleFileName(nullptr, path, sizeof path);
        caption = path;
    }
    SetWindowText(caption.c_str());
    static_cast<CStatic*>(GetDlgItem(IDC_HINT_ICON))->SetIcon(LoadIcon(nullptr, IDI_INFORMATION));
    FitToText();
    CenterWindow();
    MessageBeep(MB_ICONINFORMATION);
    return TRUE;
}

void CHintsDlg::FitToText() {
    CWnd* text = GetDlgItem(IDC_HINT_TEXT);
    CWnd* check = GetDlgItem(IDC_HINT_SWITCH_OFF);
    CWnd* ok = GetDlgItem(IDOK);
    RECT textRect;
    RECT checkRect;
    RECT okRect;
    text->GetWindowRect(&textRect);
    check->GetWindowRect(&checkRect);
    ok->GetWindowRect(&okRect);
    const int limit = std::min(GetSystemMetrics(SM_CXSCREEN) * 7 / 10, kMostTextWidth);
    // Measured as one line in the text control's own font, then wrapped at the width chosen.
    CClientDC dc(text);
    const SIZE line = dc.GetTextExtent(m_strHint);
    const int controlWidth = textRect.right - textRect.left;
    int width = line.cx > controlWidth ? std::min<int>(line.cx, limit) : line.cx;
    RECT needed{0, 0, width, 0};
    dc.DrawText(m_strHint, &needed, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int w = std::max(width, kLeastTextWidth);
    const int h = std::max<int>(needed.bottom - needed.top, GetSystemMetrics(SM_CYICON));
    const int iconWidth = GetSystemMetrics(SM_CXICON);
    const int okWidth = okRect.right - okRect.left;
    const int okHeight = okRect.bottom - okRect.top;
    SetWindowPos(nullptr, 0, 0, iconWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME) + w + 48,
                 GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + okHeight + h + 48,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ok->SetWindowPos(nullptr, iconWidth + w - okWidth + 32, h + 32, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    check->SetWindowPos(nullptr, iconWidth + 32, h + 32, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    text->SetWindowPos(nullptr, iconWidth + 32, 16, w, h, SWP_NOZORDER);
}

void HintUser(UINT stringId, ...) {
    const CString valueName = std::to_string(stringId);
    DWORD switchedOff = 0;
    GetRegValue(HKEY_CURRENT_USER, kHintsKey, valueName.c_str(), REG_DWORD, &switchedOff, 0, 1);
    if (switchedOff)
        return;

    const CString format = LoadResourceString(nullptr, stringId);
    va_list args;
    va_start(args, stringId);
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), measure);
    va_end(measure);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size(), format.c_str(), args);
    va_end(args);

    CHintsDlg dialog;
    dialog.m_strHint = text.data();
    dialog.DoModal();
    if (dialog.m_bDoNotShowAgain) {
        DWORD on = 1;
        SetRegValue(HKEY_CURRENT_USER, kHintsKey, valueName.c_str(), REG_DWORD, &on, 0, 1);
    }
}
