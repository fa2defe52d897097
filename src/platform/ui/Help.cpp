// Recording help requests and opening installed help pages.
#include "platform/ui/Help.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

#include "platform/Module.h"
#include "platform/ProcessLaunch.h"
#include "platform/TempFiles.h"
#include "platform/ui/AfxMessageBox.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/WindowSystem.h"

namespace qrt::ui {

namespace {

std::deque<HelpRequest> g_requests;
std::function<void(const CString&)> g_opener;

CString HtmlEscaped(const CString& text) {
    return FromQt(ToQt(text).toHtmlEscaped());
}

// xdg-open hands a file URL's path to the browser it finds and drops the anchor on the way; a page of its
// own that forwards to the URL keeps it. One per program, in the private temporary folder, rewritten
// for each request. Empty when it cannot be written.
CString ForwardingPage(const CString& url) {
    char folder[MAX_PATH] = {};
    char unique[MAX_PATH] = {};
    if (GetTempPath(sizeof folder, folder) == 0 || GetTempFileName(folder, "HLP", 0, unique) == 0)
        return CString();
    char program[MAX_PATH] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    const std::filesystem::path page =
        std::filesystem::path(folder) / (std::filesystem::path(program).stem().string() + "-help.html");
    std::FILE* file = std::fopen(unique, "w");
    bool written = false;
    if (file) {
        const CString target = HtmlEscaped(url);
        written = std::fprintf(file,
                               "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                               "<meta http-equiv=\"refresh\" content=\"0; url=%s\"></head>\n"
                               "<body><a href=\"%s\">%s</a></body></html>\n",
                               target.c_str(), target.c_str(), target.c_str()) > 0;
        written = std::fclose(file) == 0 && written;
    }
    std::error_code error;
    if (written)
        std::filesystem::rename(unique, page, error);
    if (!written || error) {
        std::filesystem::remove(unique, error);
        return CString();
    }
    return page.string();
}

// Said when no browser took the page: what Help needs, and where the page is to open by hand. The box
// stands over the window F1 was pressed in: the program's modal window in front (a dialog asks for help
// through the main window), else the window that asked.
void ShowNoBrowser(const CString& page, HWND asking) {
    const CString text = "Help could not be shown: no web browser opened it.\n\n"
                         "Help opens its pages with xdg-open (package xdg-utils) in a web browser, such as "
                         "firefox-esr. The page is\n" +
                         page;
    std::fprintf(stderr, "%s\n", text.c_str());
    HWND owner = asking && ::IsWindow(asking) ? asking : nullptr;
    if (HWND modal = HandleOf(QApplication::activeModalWidget()))
        owner = modal;
    ShowMessageBox(owner, text, "Help", MB_OK | MB_ICONINFORMATION);
}

void Open(const CString& url, const CString& page, HWND asking) {
    if (g_opener) {
        g_opener(url);
        return;
    }
    CString target = url.find('#') == CString::npos ? url : ForwardingPage(url);
    if (target.empty())
        target = url;
    // The desktop may take seconds to say whether a browser took the page; the windows keep answering
    // meanwhile, and only a failure comes back to them.
    std::thread([target, page, asking] {
        if (OpenWithDefaultApplication(target) > 32)
            return;
        if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                application, [page, asking] { ShowNoBrowser(page, asking); }, Qt::QueuedConnection);
    }).detach();
}

// Whether a request's data is a table of control and help identifiers (else an identifier).
bool HasTable(UINT command, bool html) {
    if (html)
        return command == 0x0010 || command == 0x0011; // HH_TP_HELP_CONTEXTMENU, HH_TP_HELP_WM_HELP
    return command == HELP_CONTEXTMENU || command == HELP_WM_HELP;
}

HelpRequest Record(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR data, bool html) {
    HelpRequest request;
    request.owner = owner;
    request.helpFile = helpFile ? helpFile : "";
    request.command = command;
    request.data = data;
    request.html = html;
    if (HasTable(command, html) && data) {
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
    if (HasTable(request.command, request.html))
        return request.table.size() >= 2 ? request.table[1] : 0;
    if (request.html)
        return request.command == HH_HELP_CONTEXT ? static_cast<DWORD>(request.data) : 0;
    switch (request.command) {
    case HELP_CONTEXT:
    case HELP_CONTEXTPOPUP:
        return static_cast<DWORD>(request.data);
    default:
        return 0;
    }
}

void Serve(HelpRequest request) {
    if (request.command != HELP_QUIT || request.html) {
        request.page = InstalledHelpPage(request.helpFile);
        if (!request.page.empty()) {
            request.url = FromQt(QUrl::fromLocalFile(ToQt(request.page)).toString());
            if (DWORD context = ContextOf(request))
                request.url += "#" + std::to_string(context);
            Open(request.url, request.page, request.owner);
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
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    const std::string wanted = lower(page.string());
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(program).parent_path(), error))
        if (lower(entry.path().filename().string()) == wanted && entry.is_regular_file(error))
            return entry.path().string();
    return CString();
}

CString ProgramHelpFile() {
    if (CWinApp* app = AfxGetApp(); app && app->m_pszHelpFilePath)
        return app->m_pszHelpFilePath;
    char program[MAX_PATH] = {};
    GetModuleFileName(nullptr, program, sizeof program);
    return std::filesystem::path(program).replace_extension(".hlp").string();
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
    ::WinHelp(m_hWnd, qrt::ui::ProgramHelpFile().c_str(), command, data);
}

CWnd* CWnd::GetSafeOwner(CWnd* parent) {
    if (parent && parent->m_hWnd)
        return parent->GetTopLevelParent();
    CWnd* main = AfxGetMainWnd();
    if (main && main->m_hWnd && main->IsWindowVisible())
        return main;
    return nullptr;
}
