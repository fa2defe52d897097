// Pipes and terminals written in place whose readers are slow, stop or go: a slow reader gets every byte
// in order, however long it takes, and one that stops or goes has the rest handed back whole.
#include "platform/CException.h"
#include "platform/CFile.h"
#include "platform/FileStream.h"
#include "platform/WriteBehind.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How a reader takes the data: `bytes` at a time, then a pause of `every`.
struct Pace {
    std::size_t bytes;
    std::chrono::milliseconds every;
};
constexpr Pace kFifoAt2500BytesASecond{1024, std::chrono::milliseconds(400)};
constexpr Pace kSerialAt9600Baud{96, std::chrono::milliseconds(100)}; // ten bits a character

// The other end of a pipe or terminal that a CFile writes in place, with the file open on it.
class SpecialEnd {
public:
    enum class Kind { Fifo, Terminal };

    explicit SpecialEnd(Kind kind) {
        if (kind == Kind::Fifo) {
            const std::string pipe = qrt::test::TestHome() + "/slow-reader.pipe";
            std::filesystem::remove(pipe);
            if (mkfifo(pipe.c_str(), 0600) != 0)
                return;
            m_reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            // The smallest pipe the system makes: a few kilobytes past it already wait on the reader.
            fcntl(m_reader, F_SETPIPE_SZ, 4096);
            m_path = pipe;
        } else {
            m_reader = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (m_reader < 0 || grantpt(m_reader) != 0 || unlockpt(m_reader) != 0)
                return;
            m_path = ptsname(m_reader);
            // A line at 9600 baud that passes every byte as it is.
            m_terminal = open(m_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios settings{};
            tcgetattr(m_terminal, &settings);
            cfmakeraw(&settings);
            cfsetspeed(&settings, B9600);
            tcsetattr(m_terminal, TCSANOW, &settings);
            fcntl(m_reader, F_SETFL, O_NONBLOCK);
        }
        FileStream stream;
        m_open = m_reader >= 0 &&
                 m_file.OpenStream(m_path.c_str(), stream, FileStream::Mode::Append, nullptr, 0666,
                                   FileStream::Special::WriteInPlace) &&
                 m_file.IsSpecial();
    }
    ~SpecialEnd() {
        m_file.Abort();
        CloseReader();
        if (m_terminal >= 0)
            close(m_terminal);
    }

    bool Open() const { return m_open; }
    CFile& File() { return m_file; }
    int Reader() const { return m_reader; }
    void CloseReader() {
        if (m_reader >= 0)
            close(m_reader);
        m_reader = -1;
    }

    // Fills what the other end holds at once from the data: the count.
    std::size_t Fill(const std::string& data) {
        return m_file.WriteAvailable(data.data(), static_cast<UINT>(data.size()), 0);
    }

private:
    std::string m_path;
    int m_reader = -1;
    int m_terminal = -1;
    CFile m_file;
    bool m_open = false;
};

// A reader that takes the data at its pace until told to hurry (the writer is done), then takes the rest
// as fast as it comes, until `expected` bytes came or, hurried, none came for a while.
class PacedReader {
public:
    PacedReader(int fd, Pace pace, std::size_t expected)
        : m_thread([this, fd, pace, expected] {
              char buffer[65536];
              const auto until = qrt::test::Deadline(120000);
              auto quietUntil = std::chrono::steady_clock::time_point::max();
              while (m_got.size() < expected && !m_stop && std::chrono::steady_clock::now() < until) {
                  if (m_hurry && quietUntil == std::chrono::steady_clock::time_point::max())
                      quietUntil = qrt::test::Deadline(2000);
                  fd_set in;
                  FD_ZERO(&in);
                  FD_SET(fd, &in);
                  timeval tenth{0, 100000};
                  if (select(fd + 1, &in, nullptr, nullptr, &tenth) <= 0) {
                      if (std::chrono::steady_clock::now() >= quietUntil)
                          break; // all the writer wrote has come
                      continue;
                  }
                  if (m_hurry)
                      quietUntil = qrt::test::Deadline(2000);
                  const std::size_t want = m_hurry ? sizeof buffer : pace.bytes;
                  const ssize_t n = read(fd, buffer, want);
                  if (n > 0)
                      m_got.append(buffer, static_cast<std::size_t>(n));
                  if (!m_hurry)
                      std::this_thread::sleep_for(pace.every); // the reader's own pace
              }
          }) {}
    ~PacedReader() {
        m_stop = true;
        Join();
    }
    void Hurry() { m_hurry = true; }
    // What it took in all: only once it is done.
    const std::string& Got() {
        Join();
        return m_got;
    }

private:
    void Join() {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::atomic<bool> m_hurry{false};
    std::atomic<bool> m_stop{false};
    std::string m_got;
    std::thread m_thread;
};

std::string Numbered(std::size_t size) {
    std::string data;
    for (int line = 0; data.size() < size; ++line)
        data += "line " + std::to_string(line) + " of the capture\n";
    data.resize(size);
    return data;
}

struct SlowCase {
    const char* name;
    SpecialEnd::Kind kind;
    Pace pace;
    std::size_t beyond; // bytes past what the other end holds, which wait on the reader
};
const SlowCase kSlowCases[] = {
    {"a named pipe read at 2.5 KB/s", SpecialEnd::Kind::Fifo, kFifoAt2500BytesASecond, 6 << 10},
    {"a terminal line at 9600 baud", SpecialEnd::Kind::Terminal, kSerialAt9600Baud, 3 << 10},
};

} // namespace

// A write waits on a reader that keeps taking bytes, however slowly, and ends with all of them taken.
TEST(SlowReader, AWriteInPlaceGivesASlowReaderEveryByte) {
    for (const SlowCase& c : kSlowCases) {
        SCOPED_TRACE(c.name);
        SpecialEnd end(c.kind);
        ASSERT_TRUE(end.Open());
        // What the other end holds at once, and then more, which only the slow reader makes room for.
        const std::string data = Numbered(1 << 20);
        const std::size_t held = end.Fill(data);
        ASSERT_LT(held, data.size());
        const std::size_t total = held + c.beyond;
        PacedReader reader(end.Reader(), c.pace, total);
        CString failure;
        try {
            end.File().Write(data.data() + held, static_cast<UINT>(c.beyond));
        } catch (const CException& e) {
            failure = e.GetReason();
        }
        reader.Hurry();
        EXPECT_EQ(failure, "");
        EXPECT_EQ(reader.Got().size(), total);
        EXPECT_TRUE(reader.Got() == data.substr(0, total)) << "not the bytes written, in order";
    }
}

// Written behind, the writer never waits: what a slow reader has not taken is held, and goes out to it
// whole and in order; a reader that has read nothing yet holds no write.
TEST(SlowReader, WrittenBehindASlowReaderGetsEveryByteAndTheWriterNeverWaits) {
    for (const SlowCase& c : kSlowCases) {
        SCOPED_TRACE(c.name);
        SpecialEnd end(c.kind);
        ASSERT_TRUE(end.Open());
        const std::string data = Numbered(1 << 20);
        const std::size_t held = end.Fill(data);
        const std::size_t total = held + c.beyond;
        WriteBehind behind(end.File(), 16 << 20);
        // Blocks as a host sends them, all held before the reader takes a byte.
        for (std::size_t at = held; at < total; at += 400)
            ASSERT_TRUE(behind.Write(data.data() + at, std::min<std::size_t>(400, total - at)));
        PacedReader reader(end.Reader(), c.pace, total);
        EXPECT_TRUE(behind.Finish(nullptr)) << behind.Reason();
        EXPECT_EQ(behind.Held(), 0u);
        reader.Hurry();
        EXPECT_EQ(reader.Got().size(), total);
        EXPECT_TRUE(reader.Got() == data.substr(0, total)) << "not the bytes written, in order";
    }
}

// A reader that pauses, however long (a pager waits for its person), has not gone: when it reads again it
// gets every byte, in order. One that goes ends the writes behind it: what it took and what is handed back
// make the data whole but for what its pipe held, the reason says so, and how much went to it is told.
TEST(SlowReader, WrittenBehindAReaderThatPausesGetsAllAndOneThatGoesHasTheRestHandedBack) {
    for (const bool goes : {false, true}) {
        SCOPED_TRACE(goes ? "the reader goes" : "the reader pauses");
        SpecialEnd end(SpecialEnd::Kind::Fifo);
        ASSERT_TRUE(end.Open());
        const std::string data = Numbered(200 << 10);
        WriteBehind behind(end.File(), 16 << 20);
        for (std::size_t at = 0; at < data.size(); at += 400)
            ASSERT_TRUE(behind.Write(data.data() + at, std::min<std::size_t>(400, data.size() - at)));
        std::string got;
        {
            PacedReader reader(end.Reader(), kFifoAt2500BytesASecond, 2048);
            got = reader.Got(); // then it pauses
        }
        if (!goes) {
            // Longer than any write into the pipe waits at a time, and than it used to take to give up.
            std::this_thread::sleep_for(std::chrono::milliseconds(3500));
            EXPECT_FALSE(behind.Ended()) << behind.Reason();
            EXPECT_TRUE(behind.Write("more", 4));
            PacedReader rest(end.Reader(), {1 << 16, std::chrono::milliseconds(0)},
                             data.size() + 4 - got.size());
            EXPECT_TRUE(behind.Finish(nullptr)) << behind.Reason();
            rest.Hurry();
            got += rest.Got();
            EXPECT_EQ(behind.Sent(), data.size() + 4);
            EXPECT_TRUE(got == data + "more") << "not the bytes written, in order";
            continue;
        }
        end.CloseReader();
        EXPECT_FALSE(behind.Finish(nullptr));
        EXPECT_NE(behind.Reason().find("Broken pipe"), CString::npos) << behind.Reason();
        EXPECT_FALSE(behind.Write("more", 4));
        const std::string unsent = behind.TakeUnsent();
        // What the pipe held when its reader went is gone with it: no more than the pipe holds.
        EXPECT_TRUE(data.compare(0, got.size(), got) == 0);
        ASSERT_LE(unsent.size(), data.size() - got.size());
        EXPECT_EQ(behind.Sent() + unsent.size(), data.size());
        EXPECT_GE(behind.PipeHeld(), 4096u);
        EXPECT_LE(behind.Sent() - got.size(), behind.PipeHeld());
        EXPECT_TRUE(data.compare(data.size() - unsent.size(), unsent.size(), unsent) == 0);
    }
}
