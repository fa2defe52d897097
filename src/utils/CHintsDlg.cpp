// The hint dialog and HintUser (see CHintsDlg.h).
#include "utils/CHintsDlg.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Module.h"
#include "platform/Resources.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/Icons.h"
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
    CenterWindow();
    return TRUE;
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
