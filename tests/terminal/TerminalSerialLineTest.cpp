// The terminal on a serial line whose far side is a pseudo-terminal (the test holds its master only): a
// port another program holds is said to be in use and its line is left alone; a lock of a running process
// (or one it keeps without a number) names the lock and the process at Connect, and a stale lock file
// that may not be removed is named; a setting the device does not take is refused at Connect with what it
// keeps instead; and the line gets back the settings it had before the session, with the port's lock file
// gone, whichever way the session lets the port go: Disconnect, Exit, a refused connect, and a stop from
// outside (SIGTERM, SIGHUP, SIGINT, the display's loss) with the program run on Xvfb by its own message
// loop as main() runs it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "TerminalTestSupport.h"
#include "connections/settings/CConnectInfo.h"
#include "platform/CommPorts.h"
#include "platform/Registry.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CWnd.h"
#include "support/RealWindow.h"
#include "support/TestSupport.h"
#include "terminal/app/CZnltermApp.h"
#include "terminal/app/TerminalResources.h"
#include "terminal/document/CZnltermDoc.h"
#include "utils/RegistryHelpers.h"

using namespace qrt::term::testing;

namespace {

constexpr const char* kPort = "COM7";

// A pseudo-terminal whose slave is the session's port COM7; nobody has the slave open until the terminal
// opens it. Its line starts as the kernel gives it, as a shell's terminal has it: 38400 bits per
// second, canonical input with echo and signals, output processing, XON/XOFF.
class SerialLine {
public:
    explicit SerialLine(const char* mode = "9600,n,8,1") {
        m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_master < 0 || grantpt(m_master) != 0 || unlockpt(m_master) != 0 || !ptsname(m_master))
            return;
        m_port = ptsname(m_master);
        HKEY key = nullptr;
        if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_WRITE,
                           nullptr, &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueEx(key, kPort, 0, REG_SZ, reinterpret_cast<const BYTE*>(m_port.c_str()),
                          static_cast<DWORD>(m_port.size() + 1));
            RegCloseKey(key);
        }
        COMMCONFIG config{};
        config.dwSize = sizeof config;
        qrt::ParseCommMode(mode, config.dcb);
        SetDefaultCommConfig(kPort, &config, sizeof config);
        m_found = Now();
    }
    ~SerialLine() {
        if (m_master >= 0)
            close(m_master);
    }
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    const std::string& Port() const { return m_port; }
    termios Now() const {
        termios line{};
        tcgetattr(m_master, &line); // a master gives its slave's settings
        return line;
    }
    // What changed on the line since the test began (flags, speeds, control characters); empty: nothing.
    std::string Changed() const {
        const termios now = Now();
        std::string changed;
        auto note = [&](const char* what, unsigned long was, unsigned long is) {
            char text[96];
            std::snprintf(text, sizeof text, "%s %#lo became %#lo; ", what, was, is);
            if (was != is)
                changed += text;
        };
        note("c_iflag", m_found.c_iflag, now.c_iflag);
        note("c_oflag", m_found.c_oflag, now.c_oflag);
        note("c_cflag", m_found.c_cflag, now.c_cflag);
        note("c_lflag", m_found.c_lflag, now.c_lflag);
        note("speed", cfgetospeed(&m_found), cfgetospeed(&now));
        for (int i = 0; i < NCCS; ++i)
            note(("c_cc[" + std::to_string(i) + "]").c_str(), m_found.c_cc[i], now.c_cc[i]);
        return changed;
    }
    // The lock file of the convention serial programs keep, present while a program uses the port.
    bool Locked() const {
        return std::filesystem::exists("/var/lock/LCK.." + m_port.substr(m_port.find_last_of('/') + 1));
    }
    bool Raw() const { return (Now().c_lflag & ICANON) == 0; }

private:
    int m_master = -1;
    std::string m_port;
    termios m_found{};
};

// The session's connection: RS232 on COM7, the port chosen last; a serial line needs no host name, the
// name here is a label. Unchanged, so that its end asks nothing.
void UseSerialLine(CZnltermDoc& document) {
    SetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ, kPort, 5, 1);
    document.GetConnectInfo()->SetProtocolName("RS232");
    document.GetConnectInfo()->SetHostName("line");
    document.SetModifiedFlag(FALSE);
}

// Another program with the port open, as `sleep 3000 0<>PORT` holds it, until the object goes.
class PortUser {
public:
    explicit PortUser(const std::string& port) {
        const int line = open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (line < 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            dup2(line, 0);
            execlp("sleep", "sleep", "3000", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(line);
    }
    ~PortUser() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PortUser(const PortUser&) = delete;
    PortUser& operator=(const PortUser&) = delete;
    bool Running() const { return m_pid > 0; }

private:
    pid_t m_pid = -1;
};

const CString kDeviceError = "The following error occurred while attempting to access device: COM7\n\n";

// Connect on a port another program holds says so, and neither the line nor its lock changes.
TEST(TerminalSerialLine, ConnectOnAPortAnotherProgramHoldsSaysItIsInUse) {
    SerialLine line;
    PortUser other(line.Port());
    ASSERT_TRUE(other.Running());
    qrt::ui::ResetAutomation();
    {
        RunningTerminal terminal("");
        ASSERT_TRUE(terminal.Started());
        UseSerialLine(*terminal.Document());
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_FALSE(terminal.Document()->IsConnected());
        EXPECT_EQ(shown, kDeviceError +
                             "The port is in use by another session or program. End that "
                             "connection, or choose another port (Connection Properties, Configure).");
        EXPECT_EQ(line.Changed(), "");
        EXPECT_FALSE(line.Locked());
    }
    qrt::ui::ResetAutomation();
}

// A process that keeps a lock file open without a number in it, as a program writing its lock in two steps
// has it between the steps, until the object goes.
class LockWriter {
public:
    explicit LockWriter(const std::string& lock) {
        int ready[2];
        if (pipe(ready) != 0 || pipe(m_release) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            close(m_release[1]);
            const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            char byte = fd >= 0 ? 'y' : 'n';
            (void)!write(ready[1], &byte, 1);
            (void)!read(m_release[0], &byte, 1);
            _exit(0);
        }
        close(ready[1]);
        close(m_release[0]);
        char made = 0;
        m_made = m_pid > 0 && read(ready[0], &made, 1) == 1 && made == 'y';
        close(ready[0]);
    }
    ~LockWriter() {
        close(m_release[1]);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }
    LockWriter(const LockWriter&) = delete;
    LockWriter& operator=(const LockWriter&) = delete;
    // 0 when it did not make the lock.
    pid_t Pid() const { return m_made ? m_pid : 0; }

private:
    pid_t m_pid = -1;
    bool m_made = false;
    int m_release[2] = {-1, -1};
};

std::string ProgramOf(pid_t pid) {
    std::string program = qrt::test::ReadFile("/proc/" + std::to_string(pid) + "/comm");
    while (!program.empty() && program.back() == '\n')
        program.pop_back();
    return program;
}

// A lock file whose number a running process has (the lock's own program, or one that got its number after
// it ended): Connect names the lock and the process, and says what to do if that program is not the
// port's. A lock without a number that a running program keeps open is that program's own: Connect names
// both and says that program is taking the port. Either lock is left as it was.
TEST(TerminalSerialLine, ConnectBesideALockOfARunningProcessNamesTheLockAndTheProcess) {
    SerialLine line;
    const std::string lock = "/var/lock/LCK.." + line.Port().substr(line.Port().find_last_of('/') + 1);
    const pid_t live = getppid();
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(live));
    for (const bool numbered : {true, false}) {
        SCOPED_TRACE(numbered ? "a lock with its number" : "a lock its program keeps without a number");
        std::optional<LockWriter> writer;
        std::string said;
        if (numbered) {
            qrt::test::WriteFile(lock, text);
            said =
                "The port's lock file " + lock + " names process " + std::to_string(live) + " (" +
                ProgramOf(live) +
                "), which is running. If that program does not use the port, the lock was left by one "
                "that ended: remove the lock file. Or end that program, or choose another port (Connection "
                "Properties, Configure).";
        } else {
            writer.emplace(lock);
            ASSERT_GT(writer->Pid(), 0);
            said = "The port's lock file " + lock + " holds no process number, and process " +
                   std::to_string(writer->Pid()) + " (" + ProgramOf(writer->Pid()) +
                   "), which is running, has it open. That program is taking the port: end it, or choose "
                   "another port (Connection Properties, Configure).";
        }
        const std::string held = qrt::test::ReadFile(lock);
        qrt::ui::ResetAutomation();
        {
            RunningTerminal terminal("");
            ASSERT_TRUE(terminal.Started());
            UseSerialLine(*terminal.Document());
            CString shown;
            qrt::ui::ExpectMessageBox(IDOK, &shown);
            ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
            EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
            EXPECT_FALSE(terminal.Document()->IsConnected());
            EXPECT_EQ(shown, kDeviceError + said);
            EXPECT_EQ(line.Changed(), "");
            EXPECT_EQ(qrt::test::ReadFile(lock), held);
        }
        writer.reset();
        std::filesystem::remove(lock);
        qrt::ui::ResetAutomation();
    }
}

// A file of the owner that nobody may remove, root included, until the object goes and removes it: what a
// lock of another user in the sticky lock folder is to a user who is not root. Made() is false where the
// file system keeps no immutable files.
class ImmutableFile {
public:
    ImmutableFile(const std::string& path, const std::string& text, uid_t owner) : m_path(path) {
        qrt::test::WriteFile(path, text);
        m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd >= 0 && fchown(m_fd, owner, owner) == 0 && ioctl(m_fd, FS_IOC_GETFLAGS, &m_flags) == 0) {
            const int immutable = m_flags | FS_IMMUTABLE_FL;
            m_made = ioctl(m_fd, FS_IOC_SETFLAGS, &immutable) == 0;
        }
    }
    ~ImmutableFile() {
        if (m_made)
            ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        if (m_fd >= 0)
            close(m_fd);
        std::filesystem::remove(m_path);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Made() const { return m_made; }

private:
    std::string m_path;
    int m_fd = -1;
    int m_flags = 0;
    bool m_made = false;
};

// A stale lock file of another user that this one may not remove: Connect is refused with the lock named,
// and the line and the lock are left as they were.
TEST(TerminalSerialLine, ConnectBesideAStaleLockThatMayNotBeRemovedNamesIt) {
    SerialLine line;
    const std::string lock = "/var/lock/LCK.." + line.Port().substr(line.Port().find_last_of('/') + 1);
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(ended));
    ImmutableFile stale(lock, text, 40001);
    if (!stale.Made())
        GTEST_SKIP() << "the lock folder keeps no immutable files";
    qrt::ui::ResetAutomation();
    {
        RunningTerminal terminal("");
        ASSERT_TRUE(terminal.Started());
        UseSerialLine(*terminal.Document());
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_FALSE(terminal.Document()->IsConnected());
        EXPECT_EQ(shown, kDeviceError + "The port's lock file " + lock +
                             " is another user's and names no running program, but you may not remove "
                             "it. Have its owner or the administrator remove it, or choose another port "
                             "(Connection Properties, Configure).");
        EXPECT_EQ(line.Changed(), "");
        EXPECT_EQ(qrt::test::ReadFile(lock), text);
    }
    qrt::ui::ResetAutomation();
}

// Settings stored while the port could not be asked (a pseudo-terminal keeps no parity bit and only 8 data
// bits): Connect says which the device does not take and what it keeps, and the line is as it was.
TEST(TerminalSerialLine, ConnectWithSettingsTheDeviceRefusesSaysWhatItKeeps) {
    SerialLine line("9600,e,7,1");
    qrt::ui::ResetAutomation();
    {
        RunningTerminal terminal("");
        ASSERT_TRUE(terminal.Started());
        UseSerialLine(*terminal.Document());
        CString shown;
        qrt::ui::ExpectMessageBox(IDOK, &shown);
        ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_FALSE(terminal.Document()->IsConnected());
        EXPECT_EQ(shown,
                  kDeviceError +
                      "The request is not supported. The device of COM7 cannot take Even parity with 7 "
                      "data bits and 1 stop bit: it keeps no parity with 8 data bits and 1 stop bit. "
                      "Choose settings it keeps for the port (Connection Properties, Configure, "
                      "Properties).");
        EXPECT_EQ(line.Changed(), "");
        EXPECT_FALSE(line.Locked());
    }
    qrt::ui::ResetAutomation();
}

// Disconnect and Exit, in the program's own loop: the line runs raw while connected, and is as it was
// after; the lock file of the port lasts as long as the connection.
TEST(TerminalSerialLine, DisconnectAndExitPutTheLineBackAsItWasFound) {
    for (const UINT command : {UINT{ID_DISCONNECT}, UINT{ID_APP_EXIT}}) {
        SCOPED_TRACE(command == ID_DISCONNECT ? "Disconnect" : "Exit");
        SerialLine line;
        qrt::ui::ResetAutomation();
        RunningTerminal terminal("");
        ASSERT_TRUE(terminal.Started());
        UseSerialLine(*terminal.Document());
        const HWND frame = terminal.App().m_pMainWnd->GetSafeHwnd();
        ::SendMessage(frame, WM_COMMAND, ID_CONNECT, 0);
        ASSERT_TRUE(terminal.Document()->IsConnected());
        EXPECT_TRUE(line.Raw());
        EXPECT_TRUE(line.Locked());
        if (command == ID_DISCONNECT) {
            ::SendMessage(frame, WM_COMMAND, ID_DISCONNECT, 0);
            EXPECT_FALSE(terminal.Document()->IsConnected());
        } else {
            ::PostMessage(frame, WM_COMMAND, ID_APP_EXIT, 0);
            terminal.Run();
        }
        EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
        EXPECT_EQ(line.Changed(), "");
        EXPECT_FALSE(line.Locked());
        qrt::ui::ResetAutomation();
    }
}

// The X server of a display: the process at the other end of its socket.
pid_t XServerOf(const std::string& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(display.find(':') + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    close(fd);
    return known ? peer.pid : -1;
}

// args: the display, the stop ("SIGTERM", "SIGHUP", "SIGINT", "display-lost" or "stuck"). The terminal
// connected on COM7 with its window shown; the stop comes from outside while its loop runs (or, "stuck",
// while it does not), and the program ends as it would. The exit code of the program, or 10 and up for
// what failed before the stop.
QRT_TEST_CHILD(StopAConnectedSerialSession) {
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DISPLAY", args.at(0).c_str(), 1);
    RunningTerminal terminal("");
    if (!terminal.Started())
        return 10;
    UseSerialLine(*terminal.Document());
    ::SendMessage(terminal.App().m_pMainWnd->GetSafeHwnd(), WM_COMMAND, ID_CONNECT, 0);
    if (!terminal.Document()->IsConnected())
        return 11;
    if (!WindowReady(terminal))
        return 12;
    const std::string& stop = args.at(1);
    if (stop == "stuck") {
        // Stuck where its loop does not run, the program takes no request: the stop is sent again and
        // again, and a request seconds after the first ends it at once.
        const auto until = qrt::test::Deadline(20000);
        while (std::chrono::steady_clock::now() < until) {
            raise(SIGTERM);
            const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
            while (std::chrono::steady_clock::now() < next) {
            }
        }
        return 13;
    }
    if (stop == "display-lost")
        kill(XServerOf(args.at(0)), SIGKILL);
    else
        kill(getpid(), stop == "SIGHUP" ? SIGHUP : stop == "SIGINT" ? SIGINT : SIGTERM);
    // The display gone, the toolkit ends the process from in here.
    const int code = terminal.Run();
    return stop == "display-lost" ? 21 : code;
}

TEST(TerminalSerialLine, AStopFromOutsidePutsTheLineBackAsItWasFound) {
    // The display's loss ends the program as the toolkit would, with status 1; a stuck program ends by
    // the signal (-1).
    const std::pair<const char*, int> stops[] = {
        {"SIGTERM", 0}, {"SIGHUP", 0}, {"SIGINT", 0}, {"display-lost", 1}, {"stuck", -1}};
    for (const auto& [stop, status] : stops) {
        SCOPED_TRACE(stop);
        QRT_REAL_DESKTOP(desktop);
        SerialLine line;
        const int code = qrt::test::RunChild("StopAConnectedSerialSession", {desktop.Display(), stop}, 60000);
        EXPECT_EQ(code, status);
        EXPECT_EQ(line.Changed(), "");
        EXPECT_FALSE(line.Locked());
    }
}

} // namespace
