// qrtautoctl: the command-line client of a running terminal session of the same user. It reaches the
// session's socket in the user's private runtime folder, calls automation members by name and prints
// their results, prints the session's events, and holds DDE conversations (request, poke, execute,
// advise loops) with the service "QRTTERM". With --lpd it calls the LPD server's document instead.
//
// Requests and replies are field lists (IpcFields.h). A request is answered by one reply, "ok" with its
// values or "error" with a code and a text; notices ("event", "advise") may come between them.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/IpcFields.h"
#include "platform/IpcSocket.h"
#include "platform/SpecialFolders.h"

namespace {

enum Exit { kOk = 0, kFailed = 1, kUsage = 2, kNoSession = 3 };

const char kUsageText[] =
    "usage: qrtautoctl [--lpd] [--pid PID] [--timeout MS] COMMAND\n"
    "  call OBJECT MEMBER [ARG...]   call a method; OBJECT is document or session\n"
    "                                (with --lpd: the LPD server's document)\n"
    "  get OBJECT PROPERTY           read a property\n"
    "  put OBJECT PROPERTY VALUE     set a property\n"
    "  watch COUNT                   print the session's next COUNT events\n"
    "  dde TOPIC OPERATION...        one conversation with the service QRTTERM on TOPIC:\n"
    "      request ITEM | poke ITEM DATA | execute COMMAND | advise ITEM COUNT | unadvise ITEM\n"
    "An argument written hex:414243 is passed as those bytes. --timeout bounds each wait for an answer\n"
    "(30000 ms unless given).\n";

struct Options {
    bool lpd = false; // the LPD server, not a terminal session
    long pid = 0;
    DWORD timeoutMs = 30000;
};

// A whole number from 1 to most, written in decimal digits alone: anything else (a word, a sign, a
// number too large) is a usage error rather than a 0 that would mean something else.
bool PositiveNumber(const std::string& text, unsigned long long most, unsigned long long& value) {
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return value >= 1 && value <= most;
}

bool PositiveNumber(const std::string& text, unsigned long long most) {
    unsigned long long ignored = 0;
    return PositiveNumber(text, most, ignored);
}

constexpr unsigned long long kMostCount = LONG_MAX;

// The process ids of the sessions (or LPD servers) that serve a socket, lowest first. A socket that a
// killed program left behind answers no connection: it is removed, not counted (its process id may
// belong to another program by now).
std::vector<long> RunningSessions(const char* prefixText = qrt::kTerminalSocketPrefix) {
    std::vector<long> pids;
    std::error_code error;
    const std::string prefix = prefixText;
    for (const auto& entry : std::filesystem::directory_iterator(GetPrivateTempFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".sock")
            continue;
        const std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - 5);
        if (digits.empty() || digits.size() > 9 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        qrt::IpcListener::RemoveAbandoned(prefix + digits);
        if (std::filesystem::exists(entry.path(), error) && qrt::IpcConnection::Connect(prefix + digits))
            pids.push_back(std::atol(digits.c_str()));
    }
    std::sort(pids.begin(), pids.end());
    return pids;
}

// "hex:4142" as its bytes; anything else as itself. FALSE for malformed hex.
bool Argument(const std::string& text, std::string& out) {
    if (text.rfind("hex:", 0) != 0) {
        out = text;
        return true;
    }
    const std::string hex = text.substr(4);
    if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    out.clear();
    for (size_t i = 0; i < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return true;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Session {
public:
    // told: a terminal session is told how long each reply is waited for, and does not carry a request
    // out once that time is over (the LPD server answers at once and is not told).
    Session(std::unique_ptr<qrt::IpcConnection> connection, DWORD timeoutMs, bool told)
        : m_connection(std::move(connection)), m_timeoutMs(timeoutMs), m_told(told) {}

    // Sends a request and waits for its reply; notices that come first are printed.
    bool Call(const qrt::IpcFields& request, qrt::IpcFields& reply) {
        qrt::IpcFields sent;
        if (m_told)
            sent = {"within", std::to_string(m_timeoutMs)};
        sent.insert(sent.end(), request.begin(), request.end());
        if (!m_connection->Send(qrt::EncodeIpcFields(sent)))
            return Broken();
        for (;;) {
            if (!Next(reply))
                return false;
            if (!reply.empty() && (reply[0] == "ok" || reply[0] == "error"))
                return true;
            Notice(reply);
        }
    }
    // From now on a connection that fails is not told: what is left to do is tidying up.
    void Quiet() { m_quiet = true; }
    // Waits for count notices of a kind and prints them.
    bool Notices(const char* kind, long count) {
        qrt::IpcFields notice;
        while (count > 0) {
            if (!Next(notice))
                return false;
            if (!notice.empty() && notice[0] == kind)
                --count;
            Notice(notice);
        }
        return true;
    }

private:
    bool Next(qrt::IpcFields& fields) {
        std::vector<BYTE> message;
        if (!m_connection->Receive(message, m_timeoutMs)) {
            if (!m_quiet)
                std::cerr << (GetLastError() == ERROR_TIMEOUT
                                  ? "qrtautoctl: no answer in time\n"
                                  : "qrtautoctl: the session closed the connection\n");
            return false;
        }
        if (!qrt::DecodeIpcFields(message, fields)) {
            std::cerr << "qrtautoctl: malformed message from the session\n";
            return false;
        }
        return true;
    }
    bool Broken() {
        if (!m_quiet)
            std::cerr << "qrtautoctl: the session closed the connection\n";
        return false;
    }
    // An event prints its name and values separated by tabs; advised DDE data prints as it came.
    static void Notice(const qrt::IpcFields& notice) {
        if (notice.size() >= 4 && notice[0] == "advise") {
            Print(notice[3]);
        } else if (notice.size() >= 2 && notice[0] == "event") {
            std::string line = notice[1];
            for (size_t i = 2; i < notice.size(); ++i)
                line += "\t" + notice[i];
            Print(line);
        }
    }

    std::unique_ptr<qrt::IpcConnection> m_connection;
    DWORD m_timeoutMs;
    bool m_told;
    bool m_quiet = false;
};

std::unique_ptr<qrt::IpcConnection> ConnectTo(long pid, bool lpd = false) {
    return qrt::IpcConnection::Connect((lpd ? qrt::kLpdServerSocketPrefix : qrt::kTerminalSocketPrefix) +
                                       std::to_string(pid));
}

int ReportReply(const qrt::IpcFields& reply, bool printValue) {
    if (reply[0] == "error") {
        std::cerr << "qrtautoctl: " << (reply.size() > 2 ? reply[2] : "failed")
                  << (reply.size() > 1 ? " (" + reply[1] + ")" : "") << "\n";
        return kFailed;
    }
    if (printValue && reply.size() > 1)
        Print(reply[1]);
    return kOk;
}

int Automation(const Options& options, const std::vector<std::string>& args) {
    const char* what = options.lpd ? "LPD server" : "terminal session";
    std::vector<long> sessions =
        options.pid ? std::vector<long>{options.pid}
                    : RunningSessions(options.lpd ? qrt::kLpdServerSocketPrefix : qrt::kTerminalSocketPrefix);
    if (sessions.empty()) {
        std::cerr << "qrtautoctl: no " << what << " is running\n";
        return kNoSession;
    }
    // With several, the lowest process id.
    auto connection = ConnectTo(sessions[0], options.lpd);
    if (!connection) {
        std::cerr << "qrtautoctl: cannot reach the session (error " << GetLastError() << ")\n";
        return kNoSession;
    }
    Session session(std::move(connection), options.timeoutMs, !options.lpd);
    const std::string& command = args[0];
    qrt::IpcFields reply;
    if (command == "watch") {
        if (args.size() != 2)
            return kUsage;
        if (!session.Call({"advise"}, reply))
            return kFailed;
        if (ReportReply(reply, false) != kOk)
            return kFailed;
        return session.Notices("event", std::stol(args[1])) ? kOk : kFailed;
    }
    const size_t fixed = command == "call" ? 3 : command == "get" ? 3 : 4;
    if ((command != "call" && command != "get" && command != "put") || args.size() < fixed ||
        (command != "call" && args.size() != fixed))
        return kUsage;
    qrt::IpcFields request{"invoke", args[1], command == "call" ? "method" : command, args[2]};
    for (size_t i = 3; i < args.size(); ++i) {
        std::string value;
        if (!Argument(args[i], value)) {
            std::cerr << "qrtautoctl: malformed hex argument " << args[i] << "\n";
            return kUsage;
        }
        // Bytes travel as bytes, text as text: the session passes the first as an array of bytes.
        request.push_back((args[i].rfind("hex:", 0) == 0 ? "b" : "s") + value);
    }
    if (!session.Call(request, reply))
        return kFailed;
    return ReportReply(reply, command != "put");
}

int Dde(const Options& options, const std::vector<std::string>& args) {
    if (args.size() < 3)
        return kUsage;
    const std::string& topic = args[1];
    // Like a DDE initiate: every running session is asked in turn, the first that serves the topic talks.
    std::unique_ptr<Session> session;
    std::string conversation;
    for (long pid : options.pid ? std::vector<long>{options.pid} : RunningSessions()) {
        auto connection = ConnectTo(pid);
        if (!connection)
            continue;
        auto candidate = std::make_unique<Session>(std::move(connection), options.timeoutMs, true);
        qrt::IpcFields reply;
        if (candidate->Call({"dde", "connect", "QRTTERM", topic}, reply) && reply[0] == "ok" &&
            reply.size() > 1) {
            session = std::move(candidate);
            conversation = reply[1];
            break;
        }
    }
    if (!session) {
        std::cerr << "qrtautoctl: no session serves the topic " << topic << "\n";
        return kNoSession;
    }
    int result = kOk;
    for (size_t i = 2; i < args.size() && result == kOk;) {
        const std::string& op = args[i];
        const size_t arity = op == "poke" || op == "advise" ? 2 : 1;
        if ((op != "request" && op != "poke" && op != "execute" && op != "advise" && op != "unadvise") ||
            i + arity >= args.size())
            return kUsage;
        std::vector<std::string> values;
        for (size_t k = 1; k <= arity; ++k) {
            std::string value;
            if (!Argument(args[i + k], value))
                return kUsage;
            values.push_back(value);
        }
        i += arity + 1;
        qrt::IpcFields reply;
        const std::string verb = op == "advise" ? "advstart" : op == "unadvise" ? "advstop" : op;
        qrt::IpcFields request{"dde", verb, conversation};
        request.push_back(values[0]);
        if (op == "poke")
            request.push_back(values[1]);
        if (!session->Call(request, reply))
            return kFailed;
        result = ReportReply(reply, op == "request");
        if (result == kOk && op == "advise" && !session->Notices("advise", std::stol(values[1])))
            result = kFailed;
    }
    // An execute that ended the session ([ABORT]) ended its conversation with it.
    qrt::IpcFields reply;
    session->Quiet();
    session->Call({"dde", "disconnect", conversation}, reply);
    return result;
}

// What is wrong with the command's form, or "" when qrtautoctl knows it with the arguments and values it
// takes: a usage error is said as such whether or not a session runs.
std::string UsageProblem(const Options& options, const std::vector<std::string>& args) {
    if (args.empty())
        return "no command";
    const std::string& command = args[0];
    if (command == "watch") {
        if (args.size() != 2)
            return "watch takes one COUNT";
        return PositiveNumber(args[1], kMostCount) ? "" : "COUNT is not a whole number from 1: " + args[1];
    }
    if (command == "call" || command == "get" || command == "put") {
        const size_t fixed = command == "put" ? 4 : 3;
        if (args.size() < fixed || (command != "call" && args.size() != fixed))
            return command + (command == "put"   ? " takes an OBJECT, a PROPERTY and a VALUE"
                              : command == "get" ? " takes an OBJECT and a PROPERTY"
                                                 : " takes an OBJECT, a MEMBER and its arguments");
        if (args[1] != "document" && (options.lpd || args[1] != "session"))
            return "no object " + args[1] +
                   (options.lpd ? " (the LPD server has document)" : " (document or session)");
        std::string value;
        for (size_t i = 3; i < args.size(); ++i)
            if (!Argument(args[i], value))
                return "malformed hex argument " + args[i];
        return "";
    }
    if (command != "dde")
        return "unknown command " + command;
    if (options.lpd)
        return "the LPD server holds no DDE conversations";
    if (args.size() < 3)
        return "dde takes a TOPIC and an OPERATION";
    for (size_t i = 2; i < args.size();) {
        const std::string& op = args[i];
        if (op != "request" && op != "poke" && op != "execute" && op != "advise" && op != "unadvise")
            return "unknown DDE operation " + op;
        const size_t arity = op == "poke" || op == "advise" ? 2 : 1;
        if (i + arity >= args.size())
            return op + (arity == 2
                             ? (op == "poke" ? " takes an ITEM and DATA" : " takes an ITEM and a COUNT")
                             : " takes one argument");
        std::string value;
        for (size_t k = 1; k <= arity; ++k)
            if (!Argument(args[i + k], value))
                return "malformed hex argument " + args[i + k];
        if (op == "advise" && !PositiveNumber(args[i + 2], kMostCount))
            return "COUNT is not a whole number from 1: " + args[i + 2];
        i += arity + 1;
    }
    return "";
}

} // namespace

int main(int argc, char** argv) {
    UseOnlyRootsOwnEnvironment();
    Options options;
    std::vector<std::string> args;
    const auto usage = [](const std::string& problem) {
        std::cerr << "qrtautoctl: " << problem << "\n" << kUsageText;
        return kUsage;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--lpd") {
            options.lpd = true;
        } else if (arg == "--pid" || arg == "--timeout") {
            if (i + 1 >= argc)
                return usage(arg + " needs a value");
            const std::string value = argv[++i];
            unsigned long long number = 0;
            if (arg == "--pid" && !PositiveNumber(value, INT_MAX, number))
                return usage("--pid takes a process id, not " + value);
            if (arg == "--timeout" && !PositiveNumber(value, UINT32_MAX, number))
                return usage("--timeout takes milliseconds from 1 to " + std::to_string(UINT32_MAX) +
                             ", not " + value);
            if (arg == "--pid")
                options.pid = static_cast<long>(number);
            else
                options.timeoutMs = static_cast<DWORD>(number);
        } else if (args.empty() && (arg == "--help" || arg == "-h")) {
            std::cout << kUsageText;
            return kOk;
        } else if (args.empty() && arg.size() > 1 && arg[0] == '-') {
            return usage("unknown option " + arg);
        } else {
            args.push_back(arg);
        }
    }
    if (const std::string problem = UsageProblem(options, args); !problem.empty())
        return usage(problem);
    const int result = args[0] == "dde" ? Dde(options, args) : Automation(options, args);
    if (result == kUsage)
        std::cerr << kUsageText;
    return result;
}
