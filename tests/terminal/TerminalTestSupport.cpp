// Shared pieces of the terminal program's end-to-end tests.
#include "TerminalTestSupport.h"

#include <chrono>
#include <cstring>
#include <poll.h>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/document/CClosureInfo.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/view/CZnltermView.h"
#include "utils/RegistryHelpers.h"

namespace qrt::term::testing {

void WriteLoopbackSession(const std::string& path, unsigned short port,
                          const std::function<void(CZnltermDoc&)>& adjust) {
    CZnltermDoc document;
    document.OnNewDocument();
    str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 0};
    document.GetConnectInfo()->UpdateInfo("127.0.0.1", nullptr, nullptr, "telnet", 1, 0,
                                          reinterpret_cast<const str_protocol_data*>(&telnet), 10, 1, 0,
                                          nullptr, 1, 1, 0, nullptr);
    document.m_Session.startupOption = CZnltermDoc::kStartupAutoConnect;
    document.m_Session.initialWindow = CZnltermDoc::kWindowNormal;
    if (!document.GetClosureInfo()) {
        const CClosureInfo closure;
        document.SetClosureInfo(&closure);
    }
    if (adjust)
        adjust(document);
    document.OnSaveDocument(path.c_str());
}

namespace {

std::string RowText(CGenTePage* page, int row) {
    std::string text;
    CLineInfo* line = page->GetCurrentLineInfo(row);
    for (int c = 0; line && c < line->GetCount(); ++c) {
        const WORD ch = line->GetChar(c);
        text += ch == 0 ? ' ' : ch < 0x80 ? static_cast<char>(ch) : '?';
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

} // namespace

std::string ScreenText(CTeData* data) {
    std::string text;
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    for (int row = 0; page && row < page->m_nRows; ++row)
        text += RowText(page, row) + "\n";
    return text;
}

int FindRow(CTeData* data, const std::string& text) {
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    for (int row = 0; page && row < page->m_nRows; ++row) {
        if (RowText(page, row) == text)
            return row;
    }
    return -1;
}

RunningTerminal::RunningTerminal(const std::string& commandText) : m_app(std::make_unique<CZnltermApp>()) {
    // The installation registers the session wizard; these sessions start without its offer, as for a
    // user who has answered it once (the offers have tests of their own).
    const DWORD off = 1;
    SetRegValue(HKEY_CURRENT_USER, "Common\\Emulators\\", "Wizard Question Off", REG_DWORD, &off, sizeof off,
                1);
    m_app->m_strCommandText = commandText;
    m_started = m_app->InitInstance() != FALSE;
}

RunningTerminal::~RunningTerminal() {
    if (CZnltermDoc* document = Document()) {
        if (document->IsConnected())
            document->CloseConnection(TRUE);
        document->SetModifiedFlag(FALSE);
    }
    if (m_app->m_pMainWnd && m_app->m_pMainWnd->GetSafeHwnd())
        m_app->m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    m_app->ExitInstance();
}

CZnltermDoc* RunningTerminal::Document() const {
    return m_app->GetActiveSessionDocument();
}

CZnltermView* RunningTerminal::View() const {
    auto* frame = dynamic_cast<CFrameWnd*>(m_app->m_pMainWnd);
    return frame ? dynamic_cast<CZnltermView*>(frame->GetActiveView()) : nullptr;
}

CTeData* RunningTerminal::TeData() const {
    CZnltermDoc* document = Document();
    return document ? document->GetTeData() : nullptr;
}

} // namespace qrt::term::testing
