// Recording help requests and opening installed help pages.
#include "platform/ui/Help.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <QDesktopServices>
#include <QUrl>

#include "platform/Module.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

std::deque<HelpRequest> g_requests;
std::function<void(const CString&)> g_opener;

void Open(const CString& url) {
    if (g_opener) {
        g_opener(url);
        return;
    }
    QDesktopServices::openUrl(QUrl(ToQt(url)));
}

HelpRequest Record(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data, bool html) {
    HelpRequest request;
    request.owner = owner;
    request.helpFile = helpFile ? helpFile : "";
    request.command = command;
    request.data = data;
    request.html = html;
    if ((command == HELP_CONTEXTMENU || command == HELP_WM_HELP) && data) {
        // The table ends with a pair of zeros; a bound keeps a table without one from running away.
        const auto* ids = reinterpret_cast<const DWORD*>(data);
        for (std::size_t i = 0; i + 1 < 2048; i += 2) {
            request.table.push_back(ids[i]);
            request.table.push_back(ids[i + 1]);
            if (ids[i] == 0 && ids[i + 1] == 0)
                break;
        }
    }
    return request;
}

// The context identifier a request is about, for the page's anchor (0: the page's top).
DWORD ContextOf(const HelpRequest& request) {
    switch (request.command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return static_cast<DWORD>(request.data);
    case HELP_CONTEXTMENU:
    case HELP_WM_HELP:
        return request.table.size() >= 2 ? request.table[1] : 0;
    default:
        return request.html && request.command == 0x000F ? static_cast<DWORD>(request.data) : 0;
    }
}

void Serve(HelpRequest request) {
    if (request.command != HELP_QUIT) {
        request.page = InstalledHelpPage(request.helpFile);
        if (!request.page.empty()) {
            CString url = FromQt(QUrl::fromLocalFile(ToQt(request.page)).toString());
            if (DWORD context = ContextOf(request))
                url += "#" + std::to_string(context);
            Open(url);
        }
    }
    g_requests.push_back(std::move(request));
    if (g_requests.size() > kKeptHelpRequests)
        g_requests.pop_front();
}

} // namespace

const std::deque<HelpRequest>& HelpRequests() {
    return g_requests;
}

void ClearHelpRequests() {
    g_requests.clear();
}

CString InstalledHelpPage(const CString& helpFile) {
    if (helpFile.empty())
        return CString();
    std::filesystem::path page(helpFile);
    page.replace_extension(".html");
    std::error_code error;
    if (page.has_parent_path())
        return std::filesystem::is_regular_file(page, error) ? page.string() : CString();
    // A help file named without a folder is one of the installation's, beside the program, named as on
    // a system whose file names ignore case ("QRTTERM.HLP" is qrtterm's).
    char program[MAX_PATH] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string wanted = lower(page.string());
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(program).parent_path(), error))
        if (lower(entry.path().filename().string()) == wanted && entry.is_regular_file(error))
            return entry.path().string();
    return CString();
}

void SetHelpPageOpener(std::function<void(const CString&)> opener) {
    g_opener = std::move(opener);
}

} // namespace qrt::ui

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data) {
    qrt::ui::Serve(qrt::ui::Record(owner, helpFile, command, data, false));
    return TRUE;
}

HWND HtmlHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data) {
    qrt::ui::Serve(qrt::ui::Record(owner, helpFile, command, data, true));
    return nullptr;
}

void CWnd::WinHelp(DWORD_PTR data, UINT command) {
    if (CWinApp* app = AfxGetApp()) {
        ::WinHelp(m_hWnd, app->m_pszHelpFilePath, command, data);
        return;
    }
    ::WinHelp(m_hWnd, nullptr, command, data);
}

CWnd* CWnd::GetSafeOwner(CWnd* parent) {
    if (parent && parent->m_hWnd)
        return parent->GetTopLevelParent();
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && main->IsWindowVisible())
        return main;
    return nullptr;
}
