// What a test daemon's connection sends, read in blocks with poll in short steps, so that a stop flag
// ends any wait and a large job is taken well within a client's wait for each acknowledgement.
#pragma once

#include <atomic>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace qrt::test {

class StoppableReader {
public:
    StoppableReader(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}

    bool Byte(char& c) {
        while (m_next == m_buffer.size()) {
            if (m_stop)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char block[65536];
            const ssize_t n = ::read(m_fd, block, sizeof block);
            if (n <= 0)
                return false;
            m_buffer.assign(block, static_cast<size_t>(n));
            m_next = 0;
        }
        c = m_buffer[m_next++];
        return true;
    }
    // A line without its newline; false when the connection ended first.
    bool Line(std::string& line) {
        line.clear();
        for (char c; Byte(c);) {
            if (c == '\n')
                return true;
            line += c;
        }
        return false;
    }
    bool Bytes(size_t count, std::string& bytes) {
        bytes.clear();
        for (char c; bytes.size() < count && Byte(c);)
            bytes += c;
        return bytes.size() == count;
    }

private:
    int m_fd;
    const std::atomic<bool>& m_stop;
    std::string m_buffer;
    size_t m_next = 0;
};

} // namespace qrt::test
