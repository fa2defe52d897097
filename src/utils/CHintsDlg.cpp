// The hint dialog and HintUser.
#include "utils/CHintsDlg.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
#include "platform/ui/WindowApi.h"
#include "platform/ui/WindowDC.h"
#include "utils/RegistryHelpers.h"

namespace {

constexpr const char* kHintsKey = "Hints";
// The text area is at least this wide and the dialog at most 7/10 of the screen (at most this much).
constexpr int kMinimumTextWidth = 400;
constexpr int kWidestLimit = 1024;
constexpr int kMargin = 16;

} // namespace

CHintsDlg::CHintsDlg(CWnd* parent) : CHelpDialog(static_cast<UINT>(IDD), parent) {}

void CHintsDlg::DoDataExchange(CDataExchange* dx) {
    CHelpDialog::DoDataExchange(dx);
    DDX_Text(dx, IDC_TEXT, m_strHint);
    DDX_Check(dx, IDC_SWITCH_OFF, m_bSwitchOff);
}

BOOL CHintsDlg::OnInitDialog() {
    CHelpDialog::OnInitDialog();
    CWnd* text = GetDlgItem(IDC_TEXT);
    CWnd* box = GetDlgItem(IDC_SWITCH_OFF);
    CWnd* ok = GetDlgItem(IDOK);

    // Measure the text: on one line, then wrapped at the width it may take.
    const int limit = std::min(GetSystemMetrics(SM_CXSCREEN) * 7 / 10, kWidestLimit);
    RECT textPlace{};
    text->GetWindowRect(&textPlace);
    CClientDC dc(this);
    const SIZE oneLine = dc.GetTextExtent(m_strHint);
    int width = oneLine.cx > textPlace.right - textPlace.left ? std::min<int>(oneLine.cx, limit) : oneLine.cx;
    width = std::max(width, kMinimumTextWidth);
    RECT measured{0, 0, width, 0};
    dc.DrawText(m_strHint, &measured, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int height = std::max<int>(measured.bottom - measured.top, GetSystemMetrics(SM_CYICON));

    const char* appName = AfxGetAppName();
    SetWindowText(appName && *appName ? CString(appName) : GetModuleFilePath(nullptr));
    if (auto* icon = static_cast<CStatic*>(GetDlgItem(IDC_ICON)))
        icon->SetIcon(LoadIcon(nullptr, IDI_INFORMATION));

    const int iconWidth = GetSystemMetrics(SM_CXICON);
    RECT okPlace{};
    ok->GetWindowRect(&okPlace);
    const int okWidth = okPlace.right - okPlace.left;
    const int okHeight = okPlace.bottom - okPlace.top;
    RECT boxPlace{};
    box->GetWindowRect(&boxPlace);
    const int boxWidth = std::max<int>(boxPlace.right - boxPlace.left, width - okWidth - kMargin);
    const int boxHeight = boxPlace.bottom - boxPlace.top;
    GetDlgItem(IDC_ICON)->MoveWindow(kMargin, kMargin, iconWidth, GetSystemMetrics(SM_CYICON));
    text->MoveWindow(iconWidth + 2 * kMargin, kMargin, width, height);
    box->MoveWindow(iconWidth + 2 * kMargin, height + 2 * kMargin, boxWidth, boxHeight);
    ok->MoveWindow(iconWidth + width - okWidth + 2 * kMargin, height + 2 * kMargin, okWidth, okHeight);
    SetWindowPos(nullptr, 0, 0, iconWidth + width + 3 * kMargin + 2 * GetSystemMetrics(SM_CXDLGFRAME),
                 GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + okHeight + height +
                     3 * kMargin,
                 SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    return TRUE;
}

BOOL IsHintSwitchedOff(UINT stringId) {
    DWORD switchedOff = 0;
    GetRegValue(HKEY_CURRENT_USER, kHintsKey, std::to_string(stringId).c_str(), REG_DWORD, &switchedOff,
                sizeof switchedOff, 1);
    return switchedOff != 0;
}

void HintUser(UINT stringId, ...) {
    if (IsHintSwitchedOff(stringId))
        return;
    const CString format = LoadResourceString(nullptr, stringId);
    va_list arguments;
    va_start(arguments, stringId);
    va_list measuring;
    va_copy(measuring, arguments);
    const int length = std::vsnprintf(nullptr, 0, format.c_str(), measuring);
    va_end(measuring);
    std::vector<char> text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format.c_str(), arguments);
    va_end(arguments);

    CHintsDlg dialog;
    dialog.m_strHint = text.data();
    if (dialog.DoModal() == IDOK && dialog.m_bSwitchOff) {
        const DWORD off = 1;
        SetRegValue(HKEY_CURRENT_USER, kHintsKey, std::to_string(stringId).c_str(), REG_DWORD, &off,
                    sizeof off, 1);
    }
}
