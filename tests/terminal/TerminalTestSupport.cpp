// Shared pieces of the terminal program's end-to-end tests.
#include "TerminalTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QMenuBar>
#include <QPoint>

#include "connections/settings/CConnectInfo.h"
#include "connections/telnet/TelnetPlugin.h"
#include "engine/CGenTePage.h"
#include "engine/CLineInfo.h"
#include "engine/CTeData.h"
#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/MessageQueue.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CFrameWnd.h"
#include "support/LoopbackPort.h"
#include "support/QuietProcess.h"
#include "support/TestSupport.h"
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
    // The header carries the telnet protocol tag and the struct's own size, followed by the port.
    str_telnet_data telnet{{PROTOCOL_DATA_TELNET, sizeof(str_telnet_data)}, port, {0, 0}, 0};
    document.GetConnectInfo()->UpdateInfo("127.0.0.1", nullptr, nullptr, "telnet", 1, 0,
                                          reinterpret_cast<const str_protocol_data*>(&telnet), 10, 1, 0,
                                          nullptr, 1, 1, 0, nullptr);
    document.m_Session.startupOption = CZnltermDoc::kStartupAutoConnect;
    document.m_Session.initialWindow = CZnltermDoc::kWindowNormal;
    // A default closure is set only when the document has none.
    if (!document.GetClosureInfo()) {
        const CClosureInfo closure;
        document.SetClosureInfo(&closure);
    }
    // The caller's adjustment runs last before saving, so it can override any of the defaults
    // above.
    if (adjust)
        adjust(document);
    document.OnSaveDocument(path.c_str());
}

namespace {

// Null cells become spaces, codes of 0x80 and above become '?', and trailing spaces are trimmed. A
// row of only blanks gives an empty string because npos + 1 wraps to 0, so erase(0) clears it all.
// A missing line also yields "".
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

// Gives one trimmed line per row of the current page, each ending in a newline, or "" when there
// is no data or page.
std::string ScreenText(CTeData* data) {
    std::string text;
    CGenTePage* page = data ? data->GetCurrentPage() : nullptr;
    for (int row = 0; page && row < page->m_nRows; ++row)
        text += RowText(page, row) + "\n";
    return text;
}

// Compares against trimmed row text, so text needs no trailing spaces to match. Returns the first
// matching row, or -1.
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
    // The command text is assigned first, before InitInstance starts the application; the result
    // is kept for Started().
    m_started = m_app->InitInstance() != FALSE;
}

// Teardown closes any live connection and clears the modified flag before the main window is
// destroyed. It then processes pending events.
RunningTerminal::~RunningTerminal() {
    if (CZnltermDoc* document = Document()) {
        if (document->IsConnected())
            document->CloseConnection(TRUE);
        document->SetModifiedFlag(FALSE);
    }
    if (m_app->m_pMainWnd && m_app->m_pMainWnd->GetSafeHwnd())
        m_app->m_pMainWnd->DestroyWindow();
    qrt::ui::ProcessPendingEvents();
    // ExitInstance runs here only when Run was never entered.
    if (!m_ran)
        m_app->ExitInstance();
}

int RunningTerminal::Run() {
    // Set before Run so the destructor will not call ExitInstance again.
    m_ran = true;
    return m_app->Run();
}

CZnltermDoc* RunningTerminal::Document() const {
    return m_app->GetActiveSessionDocument();
}

CZnltermView* RunningTerminal::View() const {
    // Yields null when the main window is not a CFrameWnd or its active view is not a terminal
    // view.
    auto* frame = dynamic_cast<CFrameWnd*>(m_app->m_pMainWnd);
    return frame ? dynamic_cast<CZnltermView*>(frame->GetActiveView()) : nullptr;
}

CTeData* RunningTerminal::TeData() const {
    CZnltermDoc* document = Document();
    return document ? document->GetTeData() : nullptr;
}

LoopbackHost::LoopbackHost(Keep keep) : m_keep(keep) {
    m_listener = qrt::test::ListenOnLoopback(m_port);
    // The serving thread starts only when listening succeeded; otherwise no client is accepted and
    // sends do nothing.
    if (m_listener >= 0)
        m_thread = std::thread([this] { Serve(); });
}

LoopbackHost::~LoopbackHost() {
    // The stop flag is raised first so that Serve's 50-unit polls and the background sender end.
    // Both threads are joined before the sockets they use are closed.
    m_stop = true;
    EndSending();
    if (m_thread.joinable())
        m_thread.join();
    if (m_client >= 0)
        close(m_client);
    if (m_listener >= 0)
        close(m_listener);
}

std::string LoopbackHost::Data() {
    // Returns a copy under the lock because Serve appends from its own thread.
    std::lock_guard lock(m_guard);
    return m_data;
}

void LoopbackHost::Clear() {
    std::lock_guard lock(m_guard);
    m_data.clear();
}

// Sends on the caller's thread until every byte is written, stopping silently on the first error.
// MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void LoopbackHost::Send(const std::string& text) {
    for (std::size_t sent = 0; m_client >= 0 && sent < text.size();) {
        const ssize_t n = send(m_client, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

void LoopbackHost::SendInBackground(std::string bytes) {
    // The previous sender is joined first, so at most one background send runs at a time.
    EndSending();
    m_sender = std::thread([this, bytes = std::move(bytes)] {
        for (std::size_t sent = 0; m_client >= 0 && sent < bytes.size() && !m_stop;) {
            const ssize_t n = send(m_client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            sent += static_cast<std::size_t>(n);
        }
        // Reached only when every byte went out without error or stop.
        m_allSent = true;
    });
}

void LoopbackHost::EndSending() {
    if (m_sender.joinable())
        m_sender.join();
}

// Accepts exactly one client, polling in 50-unit steps so a stop is noticed while waiting. An end
// of stream or read error sets m_ended. Unless everything is kept, telnet commands are removed.
// For example, 'a' 255 253 1 'b' is stored as "ab". The state outlives each read, so a command
// split across reads is still stripped.
void LoopbackHost::Serve() {
    pollfd ready{m_listener, POLLIN, 0};
    while (!m_stop && poll(&ready, 1, 50) <= 0) {
    }
    if (m_stop)
        return;
    m_client = accept(m_listener, nullptr, nullptr);
    pollfd input{m_client, POLLIN, 0};
    enum { kData, kCommand, kOption, kSub, kSubCommand } state = kData;
    while (!m_stop) {
        if (poll(&input, 1, 50) <= 0)
            continue;
        unsigned char buffer[512];
        const ssize_t n = read(m_client, buffer, sizeof buffer);
        if (n <= 0) {
            m_ended = true;
            return;
        }
        std::lock_guard lock(m_guard);
        if (m_keep == Keep::Everything) {
            m_data.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
            continue;
        }
        for (ssize_t i = 0; i < n; ++i) {
            const unsigned char c = buffer[i];
            switch (state) {
            case kData:
                // A carriage return travels as CR NUL: the NUL is the protocol's.
                if (c == 255)
                    state = kCommand;
                else if (c != 0 || m_data.empty() || m_data.back() != '\r')
                    m_data += static_cast<char>(c);
                break;
            case kCommand:
                // IAC IAC stands for a literal 255, and SB opens a subnegotiation. Since 255 is
                // tested first, 251 to 254 are the option verbs, which take one more byte. Any
                // other command is two bytes in all.
                state = c == 255   ? (m_data += static_cast<char>(c), kData)
                        : c == 250 ? kSub
                        : c >= 251 ? kOption
                                   : kData;
                break;
            case kOption:
                state = kData;
                break;
            case kSub:
                // A subnegotiation is skipped until IAC SE; an IAC followed by anything else
                // returns to skipping.
                if (c == 255)
                    state = kSubCommand;
                break;
            case kSubCommand:
                state = c == 240 ? kData : kSub;
                break;
            }
        }
    }
}

// Clicks the centre of the view's client area, converted to screen coordinates, and waits up to
// 5000 for the view to take focus. It needs a non-null view.
bool ClickIntoScreen(RunningTerminal& terminal) {
    CZnltermView* view = terminal.View();
    RECT client;
    view->GetClientRect(&client);
    POINT centre{client.right / 2, client.bottom / 2};
    view->ClientToScreen(&centre);
    qrt::test::ClickAt(QPoint(centre.x, centre.y));
    return PumpUntil([&] { return ::GetFocus() == view->GetSafeHwnd(); }, 5000);
}

bool WindowReady(RunningTerminal& terminal) {
    QMenuBar* bar = qrt::test::MenuBarOf(terminal.App().m_pMainWnd);
    QWidget* window = bar ? bar->window() : nullptr;
    // Waits until the window manager shows the menu bar's window and the bar is visible.
    if (!PumpUntil([&] { return qrt::test::ShownByWindowManager(window) && bar->isVisible(); }))
        return false;
    return ClickIntoScreen(terminal);
}

// args[0] is the X display and args[1] the session file path. Return codes: 9 means no port, 10
// means not started or no view, 11 means the terminal and host did not both connect, 12 means the
// window never became ready, and 0 means success.
int StartConnected(const std::vector<std::string>& args, unsigned short port,
                   std::optional<RunningTerminal>& terminal, const std::function<bool()>& hostConnected,
                   const std::function<void(CZnltermDoc&)>& adjust) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    if (port == 0)
        return 9;
    WriteLoopbackSession(args.at(1), port, adjust);
    // The path is quoted in the command text so that spaces survive.
    terminal.emplace("\"" + args.at(1) + "\"");
    if (!terminal->Started() || !terminal->View())
        return 10;
    if (!PumpUntil([&] { return terminal->Document()->IsConnected() && hostConnected(); }))
        return 11;
    if (!WindowReady(*terminal))
        return 12;
    return 0;
}

HeldAutomationClient::HeldAutomationClient()
    : m_connection(qrt::IpcConnection::Connect(qrt::kTerminalSocketPrefix + std::to_string(getpid()))) {}

HeldAutomationClient::~HeldAutomationClient() = default;

// Returns "" if there is no connection or the send fails. A receive that times out keeps the wait
// going, and any other error ends it. The first reply field is returned, or an empty string if
// decoding fails or the reply is empty.
std::string HeldAutomationClient::Ask(const std::vector<std::string>& request) {
    if (!m_connection ||
        !m_connection->Send(qrt::EncodeIpcFields(qrt::IpcFields(request.begin(), request.end()))))
        return "";
    std::vector<BYTE> message;
    qrt::IpcFields reply;
    PumpUntil([&] { return m_connection->Receive(message, 0) || GetLastError() != ERROR_TIMEOUT; });
    return qrt::DecodeIpcFields(message, reply) && !reply.empty() ? reply[0] : CString();
}

// Runs qrtautoctl against this process with the given arguments, optionally capturing its standard
// output. Returns the exit status, 128 if the client died by a signal, or -1 if the spawn failed
// or it was killed after the 30000 limit.
int RunAutomationClient(const std::vector<std::string>& args, std::string* output) {
    std::vector<std::string> argv{qrt::test::BinaryDir() + "/qrtautoctl", "--pid", std::to_string(getpid())};
    argv.insert(argv.end(), args.begin(), args.end());
    int printed[2] = {-1, -1};
    // The read end is made non-blocking so drain returns as soon as the pipe is empty.
    if (output && (pipe2(printed, O_CLOEXEC) != 0 || fcntl(printed[0], F_SETFL, O_NONBLOCK) != 0))
        return -1;
    // Spawn gives the client the pipe as descriptor 5; the shell makes it the client's standard output.
    std::vector<std::string> command = argv;
    if (output)
        command.insert(command.begin(), {"/bin/sh", "-c", "exec \"$@\" >&5", "sh"});
    const pid_t pid = qrt::test::Spawn(command, output ? printed[1] : -1);
    if (output) {
        // The parent's copy of the write end is closed so that only the client holds it.
        close(printed[1]);
        output->clear();
    }
    const auto drain = [&] {
        char buffer[4096];
        ssize_t got = 0;
        while (output && (got = read(printed[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, static_cast<size_t>(got));
    };
    int status = -1;
    if (pid > 0 && !PumpUntil(
                       [&] {
                           // Draining on every poll keeps a full pipe from blocking the client.
                           drain();
                           int raw = 0;
                           if (waitpid(pid, &raw, WNOHANG) != pid)
                               return false;
                           status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128;
                           return true;
                       },
                       30000)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    drain();
    if (output)
        close(printed[0]);
    return status;
}

} // namespace qrt::term::testing
