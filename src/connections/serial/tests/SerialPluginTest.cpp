// The serial plug-in over pseudo-terminal pairs: line settings reaching the far side's termios and the
// line queries, data both ways with a read thread beside the writer, the close ending a waiting read,
// the far side going away, a shell through the comms library, replay of a file, the break extra, the
// failures of the open, a port another program holds, the port's lock file in its text and binary forms
// (a live one named with its process), a stale one removed only while it is the file read, one still
// being written (waited for with the device closed), and one that may not be removed, and the line put
// back as it was found at every end, signals included.
#include "connections/serial/SerialPlugin.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "SerialPeers.h"
#include "connections/settings/CConnectInfo.h"
#include "platform/CommPorts.h"
#include "platform/Comms.h"
#include "platform/Registry.h"
#include "platform/tests/OtherUsers.h"
#include "platform/ui/Automation.h"
#include "support/TestSupport.h"
#include "utils/ErrorValue.h"
#include "utils/RegistryHelpers.h"

namespace {

void SetPortDefaults(const std::string& port, const char* mode) {
    COMMCONFIG config{};
    config.dwSize = sizeof config;
    ASSERT_TRUE(qrt::ParseCommMode(mode, config.dcb)) << mode;
    ASSERT_TRUE(SetDefaultCommConfig(port.c_str(), &config, sizeof config));
}

void MapPort(const char* name, const std::string& device) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, nullptr, 0, KEY_WRITE,
                             nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(device.c_str()),
                  static_cast<DWORD>(device.size() + 1));
    RegCloseKey(key);
}

// The lock file serial programs look for while a program uses the port (the folder this system keeps
// them in; /run/lock is the same folder).
std::string LockFileOf(const std::string& port) {
    const std::string device = std::filesystem::canonical(port).string();
    return "/var/lock/LCK.." + device.substr(device.find_last_of('/') + 1);
}

// A lock file's text: the owner's process number in ten characters and a newline.
std::string LockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return text;
}

// The program a process runs, as the system names it.
std::string ProgramOf(pid_t pid) {
    std::string name = qrt::test::ReadFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name;
}

// Opens the port as a program of the suite does; on failure the error code and the words for the user.
std::string OpenPortDirectly(const std::string& port) {
    HANDLE handle = CreateFile(("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return "opened";
    }
    return std::to_string(GetLastError()) + ": " + qrt::CommOpenRefusal();
}

// A process number that no process has now: a child that has ended and been waited for.
pid_t EndedProcess() {
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    waitpid(ended, nullptr, 0);
    return ended;
}

class SerialPlugin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(InitTransport(&m_table, 0), 1); }
    void TearDown() override {
        if (m_id >= 0)
            CloseTransport(m_id);
    }

    // Opens the port (or file) through OpenTransport with serial protocol data naming it.
    int Open(const std::string& portName) {
        str_serial_data data{};
        EXPECT_TRUE(MakeSerialData(portName, nullptr, data));
        return OpenWith(&data.head);
    }
    int OpenWith(const str_protocol_data* data) {
        CConnectInfo settings;
        settings.SetProtocolName("RS232");
        if (data)
            settings.SetProtocolData(data);
        str_open_transport request{settings.GetConnectionInfo(), "vt100", "", 0};
        m_id = OpenTransport(&request);
        return m_id;
    }
    std::string ReadSome(DWORD size = 4096) {
        std::string buffer(size, '\0');
        DWORD count = 0;
        EXPECT_EQ(ReadTransport(m_id, buffer.data(), size, &count, 0), 1);
        buffer.resize(count);
        return buffer;
    }
    void Write(const std::string& text) {
        DWORD count = 0;
        ASSERT_EQ(WriteTransport(m_id, text.data(), static_cast<DWORD>(text.size()), &count), 1);
        EXPECT_EQ(count, text.size());
    }

    str_transport_functions m_table{};
    int m_id = -1;
};

TEST_F(SerialPlugin, TheEntryTableHoldsTheSerialOperationsOnly) {
    EXPECT_NE(m_table.ReadTransport, nullptr);
    EXPECT_NE(m_table.RegisterProtocolExtras, nullptr);
    EXPECT_NE(m_table.InvokeProtocolExtra, nullptr);
    EXPECT_NE(m_table.IsParitySet, nullptr);
    EXPECT_NE(m_table.GetHandShakeProtocol, nullptr);
    EXPECT_EQ(m_table.TelnetBinaryMode, nullptr);
}

// A pseudo-terminal carries no parity bit and only 8 data bits: the settings here are those it keeps.
TEST_F(SerialPlugin, LineSettingsReachTheFarSide) {
    struct Case {
        const char* mode;
        speed_t speed;
        bool twoStops;
        bool hardwareFlow; // hardware flow control, also forced for a port whose RTS is not disabled
        bool xonXoff;
        BYTE handshake;
    };
    const Case cases[] = {
        {"19200,n,8,2", B19200, true, false, false, 0},
        {"115200,n,8,1,x", B115200, false, false, true, 1},
        {"9600,n,8,1,p", B9600, false, true, false, 2},
        {"300,n,8,1.5", B300, true, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PtyPair pty;
        SetPortDefaults(pty.Port(), c.mode);
        ASSERT_GE(Open(pty.Port()), 0) << qrtGetErrorValue(0);
        termios far{};
        ASSERT_EQ(tcgetattr(pty.Master(), &far), 0);
        EXPECT_EQ(cfgetospeed(&far), c.speed);
        EXPECT_EQ((far.c_cflag & CSTOPB) != 0, c.twoStops);
        EXPECT_EQ((far.c_cflag & CRTSCTS) != 0, c.hardwareFlow);
        EXPECT_EQ((far.c_iflag & IXON) != 0, c.xonXoff);
        EXPECT_EQ(far.c_lflag & (ICANON | ECHO), 0u) << "raw mode";

        BYTE parity = 0xFF;
        BYTE stops = 0xFF;
        BYTE handshake = 0xFF;
        EXPECT_EQ(IsParitySet(m_id, &parity), 0);
        EXPECT_EQ(NumberOfStopBits(m_id, &stops), 1);
        EXPECT_EQ(stops != ONESTOPBIT, c.twoStops);
        EXPECT_EQ(GetHandShakeProtocol(m_id, &handshake), 1);
        EXPECT_EQ(handshake, c.handshake);
        EXPECT_EQ(CloseTransport(m_id), 1);
        m_id = -1;
    }
}

// A setting the port's device does not keep (a pseudo-terminal has no parity bit and only 8 data bits)
// fails every open with the same answer, which says what the device keeps instead, and leaves the line
// as it was found: it was taken silently at the first open, and refused as an incorrect parameter at the
// next with the line left raw.
TEST_F(SerialPlugin, SettingsTheDeviceCannotKeepFailEveryOpenAlike) {
    const std::pair<const char*, const char*> cases[] = {
        {"9600,e,8,1", "Even parity with 8 data bits and 1 stop bit"},
        {"9600,o,8,1", "Odd parity with 8 data bits and 1 stop bit"},
        {"9600,n,7,1", "no parity with 7 data bits and 1 stop bit"},
        {"2400,m,7,1", "Mark parity with 7 data bits and 1 stop bit"},
    };
    for (const auto& [mode, format] : cases) {
        SCOPED_TRACE(mode);
        PtyPair pty;
        const termios found = pty.Line();
        SetPortDefaults(pty.Port(), mode);
        for (int round = 0; round < 2; ++round) {
            EXPECT_EQ(Open(pty.Port()), -1) << round;
            EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_NOT_SUPPORTED)) << round;
            EXPECT_EQ(qrt::CommStateRefusal(), "The device of " + pty.Port() + " cannot take " + format +
                                                   ": it keeps no parity with 8 data bits and 1 stop bit.")
                << round;
            EXPECT_EQ(LineDifference(found, pty.Line()), "") << round;
        }
        m_id = -1;
        SetPortDefaults(pty.Port(), "9600,n,8,1");
        EXPECT_GE(Open(pty.Port()), 0) << "the settings it keeps open it";
        EXPECT_EQ(CloseTransport(m_id), 1);
        m_id = -1;
    }
}

TEST_F(SerialPlugin, BytesCrossBothWaysAndQueuesAreCounted) {
    PtyPair pty;
    ASSERT_GE(Open(pty.Port()), 0);
    Write("hello\r\n");
    EXPECT_EQ(pty.ReadUntil("\r\n"), "hello\r\n");

    std::string all(300, '\0');
    for (size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<char>(i);
    pty.Write(all);
    std::string received;
    while (received.size() < all.size()) {
        const std::string piece = ReadSome();
        received += piece;
    }
    EXPECT_EQ(received, all) << "every byte value passes unchanged";

    pty.Write("xyz");
    // The master's writes reach the port's queue through the kernel's buffer a moment later.
    DWORD queued = 0;
    const auto deadline = qrt::test::Deadline(10000);
    while (GetRXCount(m_id, 0, &queued) == 1 && queued < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(queued, 3u);
    EXPECT_EQ(ClearBuffer(m_id, PURGE_RXCLEAR), 1);
    EXPECT_EQ(GetRXCount(m_id, 0, &queued), 1);
    EXPECT_EQ(queued, 0u);
    EXPECT_EQ(GetTXCount(m_id, 0, &queued), 1);

    DWORD bits = 0;
    EXPECT_EQ(NumberOfDataBits(m_id, &bits), 1);
    EXPECT_EQ(bits, 8u);
    EXPECT_EQ(SetConnectionState(m_id, 0), 1);
    EXPECT_EQ(ReadSome(), "") << "a non-blocking read with nothing queued returns at once";
}

TEST_F(SerialPlugin, AReadThreadWaitsWhileTheUserWritesAndTheCloseEndsItsWait) {
    PtyPair pty;
    ASSERT_GE(Open(pty.Port()), 0);
    const int id = m_id;
    auto reader = std::async(std::launch::async, [id] {
        std::string got;
        char buffer[64];
        for (;;) {
            DWORD count = 0;
            if (!ReadTransport(id, buffer, sizeof buffer, &count, 0))
                return got;
            got.append(buffer, count);
        }
    });
    Write("ping\r");
    EXPECT_EQ(pty.ReadUntil("\r"), "ping\r");
    pty.Write("pong");
    pty.Write("!");
    EXPECT_EQ(CloseTransport(m_id), 1);
    m_id = -1;
    ASSERT_EQ(reader.wait_for(std::chrono::milliseconds(qrt::test::Scaled(10000))), std::future_status::ready)
        << "the close ends the read thread's wait";
    const std::string got = reader.get();
    EXPECT_TRUE(got.empty() || std::string("pong!").find(got) == 0) << got;
}

TEST_F(SerialPlugin, TheFarSideGoingAwayIsALostConnection) {
    PtyPair pty;
    ASSERT_GE(Open(pty.Port()), 0);
    pty.Write("last");
    EXPECT_EQ(ReadSome(), "last");
    pty.CloseMaster();
    // A client that reads only what has arrived counts first: the count says the connection is lost.
    DWORD waiting = 99;
    qrtSetErrorValue(0, 0);
    EXPECT_EQ(GetRXCount(m_id, 0, &waiting), 0);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_LOST);
    char buffer[16];
    DWORD count = 99;
    qrtSetErrorValue(0, 0);
    EXPECT_EQ(ReadTransport(m_id, buffer, sizeof buffer, &count, 0), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_LOST);
    EXPECT_EQ(WriteTransport(m_id, "x", 1, &count), 0);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_LOST);
}

TEST_F(SerialPlugin, SendBreakIsOfferedForPortsAndHoldsTheLine) {
    PtyPair pty;
    ASSERT_GE(Open(pty.Port()), 0);
    str_protocol_extra extra{};
    ASSERT_EQ(RegisterProtocolExtras(m_id, &extra), 1);
    EXPECT_EQ(extra.id, SERIAL_EXTRA_BREAK);
    EXPECT_NE(extra.path.find("qrtsrial.so"), CString::npos) << extra.path;
    EXPECT_EQ(InvokeProtocolExtra(m_id, SERIAL_EXTRA_BREAK), 1);
    EXPECT_EQ(InvokeProtocolExtra(m_id, 2), 0);
    Write("after");
    EXPECT_EQ(pty.ReadUntil("after"), "after");
}

TEST_F(SerialPlugin, AFileIsReplayedAndWritesAreSwallowed) {
    const std::string path = qrt::test::TestHome() + "/recorded.log";
    qrt::test::WriteFile(path, "login: \x1b[1mroot\x1b[0m\r\n");
    ASSERT_GE(Open("FILE:" + path), 0);
    EXPECT_EQ(ReadSome(), "login: \x1b[1mroot\x1b[0m\r\n");
    EXPECT_EQ(ReadSome(), "") << "at the end a read waits and delivers nothing";
    Write("ignored");
    str_protocol_extra extra{};
    EXPECT_EQ(RegisterProtocolExtras(m_id, &extra), 0) << "no Send Break for a file";
}

TEST_F(SerialPlugin, TheFilePortWithoutAFileAsksForOne) {
    const std::string path = qrt::test::TestHome() + "/asked.log";
    qrt::test::WriteFile(path, "asked for");
    qrt::ui::ResetAutomation();
    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [path](qrt::ui::ModalWindow& w) { w.ChooseFiles({path}); });
    ASSERT_GE(Open("FILE"), 0) << qrtGetErrorValue(0);
    EXPECT_EQ(ReadSome(), "asked for");
    CloseTransport(m_id);
    m_id = -1;

    qrt::ui::ExpectModal(qrt::ui::ModalMatch::Of(qrt::ui::ModalKind::FileDialog),
                         [](qrt::ui::ModalWindow& w) { w.End(IDCANCEL); });
    EXPECT_EQ(Open("FILE"), -1) << "no answer leaves a file that does not open";
    EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(qrt::ui::AutomationFailures().empty());
    qrt::ui::ResetAutomation();
}

TEST_F(SerialPlugin, WithoutProtocolDataTheLastChosenPortOpens) {
    PtyPair pty;
    MapPort("COM12", pty.Port());
    SetRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", REG_SZ, "COM12", 6, 1);
    ASSERT_GE(OpenWith(nullptr), 0) << qrtGetErrorValue(0);
    Write("mru");
    EXPECT_EQ(pty.ReadUntil("mru"), "mru");
    DeleteRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", 1);
}

TEST_F(SerialPlugin, OpenFailuresCarryTheirCodes) {
    const BYTE telnet[16] = {4, 0, 0, 0, 16, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(OpenWith(reinterpret_cast<const str_protocol_data*>(telnet)), -1);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_BAD_PROTOCOL_DATA);

    str_serial_data shortData{};
    MakeSerialData("COM1", nullptr, shortData);
    shortData.head.length = 100;
    std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(&shortData), reinterpret_cast<BYTE*>(&shortData) + 100);
    EXPECT_EQ(OpenWith(reinterpret_cast<const str_protocol_data*>(bytes.data())), -1);
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_BAD_PROTOCOL_DATA);

    EXPECT_EQ(Open("/dev/no-such-serial-port"), -1);
    EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Open("FILE:" + qrt::test::TestHome() + "/missing.log"), -1);
    EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_FILE_NOT_FOUND));

    PtyPair pty;
    ASSERT_GE(Open(pty.Port()), 0);
    const int first = m_id;
    EXPECT_EQ(Open(pty.Port()), -1) << "one slot";
    EXPECT_EQ(qrtGetErrorValue(0), TRANSPORT_ERROR_NO_SLOT);
    m_id = first;
}

TEST_F(SerialPlugin, APortInUseByAnotherProgramIsRefused) {
    PtyPair pty;
    HANDLE other = CreateFile(("\\\\.\\" + pty.Port()).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Open(pty.Port()), -1);
    EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_SHARING_VIOLATION)) << "in use, not forbidden";
    CloseHandle(other);
    EXPECT_GE(Open(pty.Port()), 0);
}

// Another program with the port open (as a shell's terminal is held, no lock file), or a live lock file of
// the convention serial programs keep (its owner may have the port open out of this user's sight): the
// port is in use, and its line is not touched. Taken over, the line's keys would go to that program, and
// its settings would be changed under it.
TEST_F(SerialPlugin, APortAnotherProgramHoldsIsInUseAndItsLineIsLeftAlone) {
    PtyPair pty;
    const termios found = pty.Line();
    const std::string lock = LockFileOf(pty.Port());
    {
        PortUser other(pty.Port());
        ASSERT_TRUE(other.Running());
        EXPECT_EQ(Open(pty.Port()), -1);
        EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_SHARING_VIOLATION));
        EXPECT_EQ(LineDifference(found, pty.Line()), "");
        EXPECT_FALSE(std::filesystem::exists(lock)) << "a lock was left for the refused port";
    }
    // The process that runs the tests lives on; its number as text, and in the convention's older form
    // as the machine's own int.
    const int live = getppid();
    const std::string forms[] = {LockText(live),
                                 std::string(reinterpret_cast<const char*>(&live), sizeof live)};
    for (const std::string& theirs : forms) {
        SCOPED_TRACE(theirs.size() == sizeof live ? "binary lock" : "text lock");
        qrt::test::WriteFile(lock, theirs);
        EXPECT_EQ(Open(pty.Port()), -1);
        EXPECT_EQ(qrtGetErrorValue(0), static_cast<int>(ERROR_SHARING_VIOLATION));
        // The number may belong to a program that took it over from the lock's own: both are named.
        EXPECT_EQ(OpenPortDirectly(pty.Port()), std::to_string(ERROR_SHARING_VIOLATION) +
                                                    ": The port's lock file " + lock + " names process " +
                                                    std::to_string(live) + " (" + ProgramOf(live) +
                                                    "), which is running.");
        EXPECT_EQ(LineDifference(found, pty.Line()), "");
        EXPECT_EQ(qrt::test::ReadFile(lock), theirs);
        if (m_id >= 0)
            CloseTransport(std::exchange(m_id, -1));
    }
    std::filesystem::remove(lock);
    EXPECT_GE(Open(pty.Port()), 0) << "let go, the port opens";
}

// A stale lock is removed only while it is the file that was judged: a program that removed it meanwhile
// and wrote its own lock in its place keeps the port, whichever moment it came.
TEST_F(SerialPlugin, AStaleLockIsRemovedOnlyWhileItIsStillTheFileThatWasRead) {
    PtyPair pty;
    const std::string lock = LockFileOf(pty.Port());
    const pid_t live = getppid();
    qrt::test::WriteFile(lock, LockText(EndedProcess()));
    int witnessed = 0;
    qrt::SetStaleLockWitness([&](const CString& judged) {
        if (judged != lock || witnessed++ > 0)
            return;
        std::filesystem::remove(lock);
        qrt::test::WriteFile(lock, LockText(live));
    });
    const std::string answer = OpenPortDirectly(pty.Port());
    qrt::SetStaleLockWitness(nullptr);
    EXPECT_EQ(witnessed, 1);
    EXPECT_EQ(answer, std::to_string(ERROR_SHARING_VIOLATION) + ": The port's lock file " + lock +
                          " names process " + std::to_string(live) + " (" + ProgramOf(live) +
                          "), which is running.");
    EXPECT_EQ(qrt::test::ReadFile(lock), LockText(live)) << "the other program's lock was removed";
    std::filesystem::remove(lock);
}

// A lock file that holds no number yet is being written by a program that makes it first and writes its
// number next: while that program has it open it is its lock, not a stale one. Once nobody has it open and
// it has stayed without a number for a while, it is stale and the port opens.
TEST_F(SerialPlugin, ALockFileWithoutANumberIsNotStaleWhileItsWriterHasItOpen) {
    PtyPair pty;
    const std::string lock = LockFileOf(pty.Port());
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        close(ready[0]);
        close(release[1]);
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        char byte = fd >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        (void)!read(release[0], &byte, 1); // holds the empty file open until told
        _exit(0);
    }
    ASSERT_GT(writer, 0);
    close(ready[1]);
    close(release[0]);
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    close(ready[0]);
    ASSERT_EQ(made, 'y');

    EXPECT_EQ(OpenPortDirectly(pty.Port()),
              std::to_string(ERROR_SHARING_VIOLATION) + ": The port's lock file " + lock +
                  " holds no process number, and process " + std::to_string(writer) + " (" +
                  ProgramOf(writer) + "), which is running, has it open.");
    EXPECT_TRUE(std::filesystem::exists(lock));

    close(release[1]);
    waitpid(writer, nullptr, 0);
    EXPECT_EQ(OpenPortDirectly(pty.Port()), "opened") << "left without a number, the lock is stale";
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// A program that writes its lock in two steps (the file first, its number next) opens its port in
// between: the lock is waited for with the device still closed, so that the program gets its port (an
// open here would hold it exclusively and could raise a modem line under it), and the port is refused
// with the lock's program named.
TEST_F(SerialPlugin, ALockBeingWrittenIsWaitedForWithTheDeviceClosed) {
    PtyPair pty;
    const std::string lock = LockFileOf(pty.Port());
    struct stat port {};
    ASSERT_EQ(stat(pty.Port().c_str(), &port), 0);
    int ready[2], told[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(told), 0);
    ASSERT_EQ(pipe(release), 0);
    const int waitMs = qrt::test::Scaled(10000);
    const pid_t writer = fork();
    if (writer == 0) {
        close(ready[0]);
        close(told[0]);
        close(release[1]);
        const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        const int watch = inotify_init1(IN_CLOEXEC);
        char byte = fd >= 0 && watch >= 0 && inotify_add_watch(watch, lock.c_str(), IN_OPEN) >= 0 ? 'y' : 'n';
        (void)!write(ready[1], &byte, 1);
        // The opener has looked at the lock a few times: it is waiting for the number.
        int opens = 0;
        while (opens < 4) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0)
                _exit(1);
            alignas(inotify_event) char events[4096];
            const ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                opens += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        // Anyone with the port open now: the opener, which has not got the lock.
        std::string heldBy = "nobody";
        if (DIR* processes = opendir("/proc")) {
            while (const dirent* process = readdir(processes)) {
                if (std::atoi(process->d_name) <= 0 || std::atoi(process->d_name) == getpid())
                    continue;
                const std::string fds = std::string("/proc/") + process->d_name + "/fd";
                DIR* descriptors = opendir(fds.c_str());
                if (!descriptors)
                    continue;
                while (const dirent* descriptor = readdir(descriptors)) {
                    struct stat opened {};
                    if (descriptor->d_name[0] != '.' &&
                        stat((fds + "/" + descriptor->d_name).c_str(), &opened) == 0 &&
                        S_ISCHR(opened.st_mode) && opened.st_rdev == port.st_rdev)
                        heldBy = std::string("process ") + process->d_name;
                }
                closedir(descriptors);
            }
            closedir(processes);
        }
        const int line = open(pty.Port().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const int openError = line < 0 ? errno : 0;
        if (line >= 0)
            ioctl(line, TIOCEXCL);
        const std::string number = LockText(getpid());
        (void)!write(fd, number.data(), number.size());
        const std::string report =
            "held by " + heldBy + "; own open: " + (openError ? std::strerror(openError) : "opened");
        (void)!write(told[1], report.data(), report.size());
        close(told[1]);
        (void)!read(release[0], &byte, 1); // holds its port and lock until told
        _exit(0);
    }
    ASSERT_GT(writer, 0);
    close(ready[1]);
    close(told[1]);
    close(release[0]);
    char made = 0;
    ASSERT_EQ(read(ready[0], &made, 1), 1);
    close(ready[0]);
    ASSERT_EQ(made, 'y');

    const std::string answer = OpenPortDirectly(pty.Port());
    std::string report;
    char chunk[160];
    for (ssize_t n; (n = read(told[0], chunk, sizeof chunk)) > 0;)
        report.append(chunk, static_cast<size_t>(n));
    close(told[0]);
    EXPECT_EQ(report, "held by nobody; own open: opened") << "the port was open while its lock was written";
    // Named with its number, or (its number late past the wait) as the program that keeps the lock open.
    const std::string named = std::to_string(ERROR_SHARING_VIOLATION) + ": The port's lock file " + lock;
    const std::string program = std::to_string(writer) + " (" + ProgramOf(writer) + "), which is running";
    EXPECT_TRUE(answer == named + " names process " + program + "." ||
                answer == named + " holds no process number, and process " + program + ", has it open.")
        << answer;
    EXPECT_EQ(qrt::test::ReadFile(lock), LockText(writer));
    close(release[1]);
    waitpid(writer, nullptr, 0);
    std::filesystem::remove(lock);
}

// A stale lock of another user in the sticky lock folder cannot be removed by this one: used beside it,
// the port would look free to that user's programs, which would remove the lock and take the line over.
// The open is refused and names the lock.
TEST_F(SerialPlugin, AStaleLockThisUserMayNotRemoveRefusesTheOpen) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to stand for two users";
    PtyPair pty;
    const termios found = pty.Line();
    ASSERT_EQ(chown(pty.Port().c_str(), qrt::test::kMe, qrt::test::kMe), 0);
    const std::string lock = LockFileOf(pty.Port());
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string roots = LockText(ended);
    qrt::test::WriteFile(lock, roots);
    const std::string port = pty.Port();
    const std::string answer = qrt::test::RunAs(qrt::test::kMe, [&port] {
        HANDLE handle = CreateFile(("\\\\.\\" + port).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            CloseHandle(handle);
            return std::string("opened");
        }
        return std::to_string(GetLastError()) + ": " + qrt::CommOpenRefusal();
    });
    EXPECT_EQ(answer, std::to_string(ERROR_ACCESS_DENIED) + ": The port's lock file " + lock +
                          " is another user's and names no running program, but you may not remove it.");
    EXPECT_EQ(qrt::test::ReadFile(lock), roots);
    EXPECT_EQ(LineDifference(found, pty.Line()), "");
    std::filesystem::remove(lock);
}

// While connected the port holds the lock file of the convention, naming this process, so that other
// serial programs see the port in use; a stale lock of an ended process is taken over; the lock goes with
// the connection.
TEST_F(SerialPlugin, AConnectionHoldsThePortsLockFileWhileItLasts) {
    PtyPair pty;
    const std::string lock = LockFileOf(pty.Port());
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    qrt::test::WriteFile(lock, LockText(ended));
    ASSERT_GE(Open(pty.Port()), 0) << qrtGetErrorValue(0);
    EXPECT_EQ(qrt::test::ReadFile(lock), LockText(getpid()));
    EXPECT_EQ(CloseTransport(m_id), 1);
    m_id = -1;
    EXPECT_FALSE(std::filesystem::exists(lock));
}

// The line gets back the settings it had before the connection (here a shell's: 38400 bits per second,
// canonical input with echo, signals, output processing, XON/XOFF), whichever way the connection ends:
// closed after use, closed under a read thread's wait, an open that fails on settings the device refuses,
// and the program's exit with the connection still open.
TEST_F(SerialPlugin, TheLineIsPutBackAsItWasFound) {
    enum class End { Close, CloseUnderARead, FailedOpen, ExitWhileOpen };
    const std::pair<End, const char*> ends[] = {{End::Close, "close"},
                                                {End::CloseUnderARead, "close under a read"},
                                                {End::FailedOpen, "failed open"},
                                                {End::ExitWhileOpen, "exit while open"}};
    for (const auto& [end, name] : ends) {
        SCOPED_TRACE(name);
        PtyPair pty;
        const termios found = pty.Line();
        ASSERT_NE(cfgetospeed(&found), B9600);
        ASSERT_NE(found.c_lflag & ICANON, 0u);
        SetPortDefaults(pty.Port(), end == End::FailedOpen ? "9600,e,7,1" : "9600,n,8,1");
        if (end == End::ExitWhileOpen) {
            EXPECT_EQ(qrt::test::RunChild("ExitWithThePortOpen", {pty.Port()}), 0);
        } else if (end == End::FailedOpen) {
            EXPECT_EQ(Open(pty.Port()), -1);
        } else {
            ASSERT_GE(Open(pty.Port()), 0);
            EXPECT_NE(LineDifference(found, pty.Line()), "") << "the connection runs the line raw";
            std::future<int> reader;
            if (end == End::CloseUnderARead) {
                const int id = m_id;
                reader = std::async(std::launch::async, [id] {
                    char buffer[16];
                    DWORD count = 0;
                    return ReadTransport(id, buffer, sizeof buffer, &count, 0);
                });
            }
            EXPECT_EQ(CloseTransport(m_id), 1);
            m_id = -1;
            if (reader.valid())
                reader.get();
        }
        EXPECT_EQ(LineDifference(found, pty.Line()), "");
    }
}

// A signal whose default action ends the program (SIGQUIT as a typed Ctrl+\ sends it, SIGPIPE, SIGUSR1,
// SIGALRM) puts the line back and removes the lock before it ends the program as it would have, by that
// signal; one the program ignores or handles itself stays so, with the connection open.
TEST_F(SerialPlugin, ASignalThatEndsTheProgramPutsTheLineBackFirst) {
    enum class Before { Default, Ignored, Handled };
    const std::pair<int, Before> cases[] = {{SIGQUIT, Before::Default}, {SIGPIPE, Before::Default},
                                            {SIGUSR1, Before::Default}, {SIGALRM, Before::Default},
                                            {SIGPIPE, Before::Ignored}, {SIGUSR1, Before::Handled}};
    for (const auto& [signal, before] : cases) {
        SCOPED_TRACE(std::string(strsignal(signal)) + (before == Before::Ignored   ? ", ignored"
                                                       : before == Before::Handled ? ", handled"
                                                                                   : ""));
        PtyPair pty;
        const termios found = pty.Line();
        const std::string lock = LockFileOf(pty.Port());
        int opened[2];
        int go[2];
        ASSERT_EQ(pipe(opened), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        if (child == 0) {
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            static void (*const kHandled)(int) = [](int) {};
            // As the program would have it (the tests ignore SIGPIPE, the terminal does not).
            std::signal(signal, before == Before::Default   ? SIG_DFL
                                : before == Before::Ignored ? SIG_IGN
                                                            : kHandled);
            HANDLE handle = CreateFile(("\\\\.\\" + pty.Port()).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
            if (handle == INVALID_HANDLE_VALUE)
                _exit(3);
            char byte = 1;
            if (write(opened[1], &byte, 1) != 1 || read(go[0], &byte, 1) != 1)
                _exit(4);
            raise(signal);
            struct sigaction now {};
            sigaction(signal, nullptr, &now);
            _exit(now.sa_handler == (before == Before::Ignored ? SIG_IGN : kHandled) ? 0 : 5);
        }
        ASSERT_GT(child, 0);
        close(opened[1]);
        close(go[0]);
        char byte = 0;
        const bool open = read(opened[0], &byte, 1) == 1;
        EXPECT_TRUE(open);
        if (open) {
            EXPECT_NE(LineDifference(found, pty.Line()), "") << "the port runs the line raw";
            EXPECT_TRUE(std::filesystem::exists(lock));
            EXPECT_EQ(write(go[1], &byte, 1), 1);
        }
        close(opened[0]);
        close(go[1]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (before == Before::Default) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            EXPECT_EQ(LineDifference(found, pty.Line()), "");
            EXPECT_FALSE(std::filesystem::exists(lock));
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        std::filesystem::remove(lock);
    }
}

// args: the port. Connects on it and ends the program without closing the connection.
QRT_TEST_CHILD(ExitWithThePortOpen) {
    str_transport_functions table{};
    if (InitTransport(&table, 0) != 1)
        return 2;
    str_serial_data data{};
    MakeSerialData(args.at(0), nullptr, data);
    CConnectInfo settings;
    settings.SetProtocolName("RS232");
    settings.SetProtocolData(&data.head);
    str_open_transport request{settings.GetConnectionInfo(), "vt100", "", 0};
    if (OpenTransport(&request) < 0)
        return 3;
    std::exit(0);
}

TEST(SerialProtocolData, WithoutADialogTheDataIsKeptOrMadeFromTheDefaults) {
    DeleteRegValue(HKEY_CURRENT_USER, "Common", "MRU Comm Port", 1);
    str_protocol_data* result = nullptr;
    ASSERT_EQ(ConfigureProtocol(nullptr, nullptr, &result), 1);
    auto* serial = reinterpret_cast<str_serial_data*>(result);
    EXPECT_EQ(serial->head.kind, PROTOCOL_DATA_SERIAL);
    EXPECT_EQ(serial->head.length, 140u);
    EXPECT_STREQ(serial->portName, "COM1");
    std::strcpy(serial->portName, "FILE:/tmp/x.log");
    str_protocol_data* again = nullptr;
    ASSERT_EQ(ConfigureProtocol(nullptr, result, &again), 1);
    EXPECT_STREQ(reinterpret_cast<str_serial_data*>(again)->portName, "FILE:/tmp/x.log");
    std::free(result);
    std::free(again);

    const BYTE telnet[16] = {4, 0, 0, 0, 16, 0, 0, 0, 23, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(ConfigureProtocol(nullptr, reinterpret_cast<const str_protocol_data*>(telnet), &result), 1);
    EXPECT_STREQ(reinterpret_cast<str_serial_data*>(result)->portName, "COM1") << "other kinds are ignored";
    std::free(result);
    DWORD changed = 9;
    EXPECT_EQ(GetProtocolSpecific(SERIAL_SPECIFIC_CHANGED, nullptr, &changed), 1);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(SetProtocolSpecific(SERIAL_SPECIFIC_CHANGED, nullptr, &changed), 0);

    str_serial_data data{};
    EXPECT_FALSE(MakeSerialData(std::string(80, 'x'), nullptr, data)) << "80 characters do not fit";
    EXPECT_TRUE(MakeSerialData(std::string(79, 'x'), nullptr, data));
}

// Through the comms library as the terminal connects: the protocol "RS232" finds this plug-in, and a
// command typed into the shell on the far side comes back with its output.
TEST(SerialEndToEnd, AShellOnTheFarSideAnswersACommand) {
    if (!SocatShell::Available())
        GTEST_SKIP() << "socat is not installed";
    SocatShell peer;
    ASSERT_FALSE(peer.Port().empty()) << "socat did not come up";
    str_serial_data data{};
    ASSERT_TRUE(MakeSerialData(peer.Port(), nullptr, data));
    CConnectInfo settings;
    settings.SetProtocolName("RS232");
    settings.SetProtocolData(&data.head);
    DWORD handle = 0;
    int hostSupport = 0;
    ASSERT_TRUE(ZnlOpenConnection(settings.GetConnectionInfo(), "vt100", "", 0, &handle, &hostSupport, 0))
        << std::hex << qrtGetErrorValue(0);
    const std::string command = "echo serial-$((6*7))\r";
    DWORD count = 0;
    ASSERT_TRUE(ZnlWriteConnection(handle, command.data(), static_cast<DWORD>(command.size()), &count));
    std::string seen;
    for (const auto deadline = qrt::test::Deadline(20000);
         seen.find("serial-42") == std::string::npos && std::chrono::steady_clock::now() < deadline;) {
        char buffer[512];
        ASSERT_TRUE(ZnlReadConnection(handle, buffer, sizeof buffer, &count));
        seen.append(buffer, count);
    }
    EXPECT_NE(seen.find("serial-42"), std::string::npos) << seen;
    EXPECT_TRUE(ZnlCloseConnection(handle));
}

} // namespace
