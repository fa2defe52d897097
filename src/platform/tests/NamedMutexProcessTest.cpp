// Named mutexes between processes: the MRU lists, the preferences sheet and the LPD server's instance
// check rely on them.
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "platform/Synchronization.h"
#include "support/TestSupport.h"

namespace {

const DWORD kPatience = static_cast<DWORD>(qrt::test::Scaled(10000));

// A pipe whose ends the child inherits; the tests pass the descriptor numbers as arguments.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe() {
        close(fds[0]);
        close(fds[1]);
    }
    std::string readEnd() const { return std::to_string(fds[0]); }
    std::string writeEnd() const { return std::to_string(fds[1]); }
};

bool ReadByte(int fd) {
    pollfd p{fd, POLLIN, 0};
    char c;
    return poll(&p, 1, static_cast<int>(kPatience)) == 1 && read(fd, &c, 1) == 1;
}

void WriteByte(int fd) {
    EXPECT_EQ(write(fd, "x", 1), 1);
}

} // namespace

// args: mutex name, "created" or "existed" (what the create must report), fd to report "holding",
// fd to wait on before releasing, or "die" to end the process while holding.
QRT_TEST_CHILD(HoldNamedMutex) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, args[0].c_str());
    if (!mutex)
        return 10;
    DWORD expected = args[1] == "existed" ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    if (GetLastError() != expected)
        return 11;
    if (WaitForSingleObject(mutex, kPatience) != WAIT_OBJECT_0)
        return 12;
    WriteByte(std::stoi(args[2]));
    if (args[3] == "die")
        _exit(3); // no clean-up of any kind, as in a crash
    if (!ReadByte(std::stoi(args[3])))
        return 13;
    if (!ReleaseMutex(mutex))
        return 14;
    CloseHandle(mutex);
    return 0;
}

TEST(NamedMutexProcesses, HeldInAnotherProcessUntilReleased) {
    Pipe holding, release;
    int child = qrt::test::StartChild(
        "HoldNamedMutex", {"Global\\ZNLPDPrevInst", "created", holding.writeEnd(), release.readEnd()});
    ASSERT_TRUE(ReadByte(holding.fds[0]));

    HANDLE mutex = CreateMutex(nullptr, FALSE, "Global\\ZNLPDPrevInst");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);

    WriteByte(release.fds[1]);
    EXPECT_EQ(WaitForSingleObject(mutex, kPatience), WAIT_OBJECT_0);
    EXPECT_EQ(qrt::test::WaitChild(child), 0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(NamedMutexProcesses, OwnerThatDiesLeavesItAbandoned) {
    HANDLE mutex = CreateMutex(nullptr, FALSE, "MruListMutex-Remote Systems");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    Pipe holding;
    int child = qrt::test::StartChild("HoldNamedMutex",
                                      {"MruListMutex-Remote Systems", "existed", holding.writeEnd(), "die"});
    ASSERT_TRUE(ReadByte(holding.fds[0]));
    EXPECT_EQ(qrt::test::WaitChild(child), 3);

    EXPECT_EQ(WaitForSingleObject(mutex, kPatience), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}

TEST(NamedMutexProcesses, NameWithNoHolderLeftStartsAfresh) {
    // The dead process had the only handle: the object went with it, so the name is new again.
    Pipe holding;
    int child =
        qrt::test::StartChild("HoldNamedMutex", {"QrtTestLoneMutex", "created", holding.writeEnd(), "die"});
    ASSERT_TRUE(ReadByte(holding.fds[0]));
    EXPECT_EQ(qrt::test::WaitChild(child), 3);

    HANDLE mutex = CreateMutex(nullptr, FALSE, "QrtTestLoneMutex");
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(mutex);
}
