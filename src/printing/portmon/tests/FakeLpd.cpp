// The test daemon: one connection at a time, bytes read with poll so that stopping never hangs.
#include "FakeLpd.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/StoppableReader.h"
#include "support/TestSupport.h"

// A loopback test daemon speaking the receive-job exchange. The constructor binds an ephemeral
// loopback port, reads back the port the system picked, and starts one thread that serves each
// accepted connection to its end before taking the next. Serve appends a job's data bytes to
// m_jobs once a control file arrives; m_serving, m_connections and m_jobs are shared with the
// waiting methods through m_lock, and m_changed is notified after each change. The destructor sets
// m_stop, which the accept loop and Serve's reader both watch, so join can return.
FakeLpd::FakeLpd() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::listen(m_listener, 8);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 100 ms timeout makes the loop recheck m_stop at least that often, instead of
            // blocking in accept.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0)
                continue;
            {
                std::lock_guard lock(m_lock);
                m_serving = true;
            }
            Serve(connection);
            ::close(connection);
            std::lock_guard lock(m_lock);
            m_serving = false;
            ++m_connections;
            m_changed.notify_all();
        }
    });
}

FakeLpd::~FakeLpd() {
    m_stop = true;
    m_thread.join();
    ::close(m_listener);
}

void FakeLpd::Serve(int fd) {
    qrt::test::StoppableReader in(fd, m_stop);
    std::string line;
    // A receive-job command begins with byte 2; anything else closes the connection without a
    // reply.
    if (!in.Line(line) || line.empty() || line[0] != '\2')
        return;
    if (m_refuse) {
        ::write(fd, "\1", 1);
        return;
    }
    ::write(fd, "", 1);
    std::string data;
    bool control = false;
    // A line of one byte or less ends the subcommands; otherwise stoul parses the leading digits
    // after the kind byte.
    while (in.Line(line) && line.size() > 1) {
        const char kind = line[0];
        const size_t size = std::stoul(line.substr(1));
        ::write(fd, "", 1);
        std::string bytes;
        // Reads size + 1 bytes because each file is followed by one terminating byte, dropped
        // below: a size of 12 reads 13.
        if (!in.Bytes(size + 1, bytes))
            return;
        bytes.pop_back();
        ::write(fd, "", 1);
        // Kind 3 is a data file; any other kind counts as the control file, which completes the
        // job.
        if (kind == '\3')
            data += bytes;
        else
            control = true;
        if (control)
            break;
    }
    // Connections that ended before a control file record no job.
    if (control) {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(data);
        m_changed.notify_all();
    }
}

void FakeLpd::Reset() {
    std::unique_lock lock(m_lock);
    // Waits for any connection still in service, so its job cannot land after the clear.
    m_changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(20000)), [&] { return !m_serving; });
    m_jobs.clear();
    m_connections = 0;
    m_refuse = false;
}

std::vector<std::string> FakeLpd::WaitForJobs(size_t count, int timeoutMs) {
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(timeoutMs)),
                       [&] { return m_jobs.size() >= count; });
    // On timeout, returns whatever jobs are held, possibly fewer than count.
    return m_jobs;
}

bool FakeLpd::WaitForConnections(int count, int timeoutMs) {
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(timeoutMs)),
                              [&] { return m_connections >= count; });
}
