// The test daemon. Reads wait with poll in short steps so that stopping never hangs on a client.
#include "TestLpd.h"

#include <chrono>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/StoppableReader.h"
#include "support/TestSupport.h"

TestLpd::TestLpd() {
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // If bind, getsockname or listen fails, m_port stays 0 and no acceptor starts; the
    // destructor's joinable check covers this.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::listen(m_listener, 16) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] {
        while (!m_stop) {
            pollfd p{m_listener, POLLIN, 0};
            // The 100 ms timeout bounds how long a set m_stop goes unseen.
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            std::lock_guard lock(m_lock);
            m_servers.emplace_back([this, connection] {
                Serve(connection);
                ::close(connection);
            });
        }
    });
}

// The acceptor is joined before m_servers is walked, so no thread is appended while the loop runs.
TestLpd::~TestLpd() {
    m_stop = true;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (auto& server : m_servers)
        server.join();
    ::close(m_listener);
}

void TestLpd::Serve(int fd) {
    qrt::test::StoppableReader in(fd, m_stop);
    std::string line;
    // A receive-job line is byte 2 followed by the queue name, so a bare command with no name is
    // dropped.
    if (!in.Line(line) || line.size() < 2 || line[0] != '\2')
        return;
    const std::string queue = line.substr(1);
    {
        std::lock_guard lock(m_lock);
        ++m_commands[queue];
    }
    const bool accept = m_acceptAll || (queue != "refuse" && queue != "stall");
    if (queue == "refuse" && !accept) {
        ::write(fd, "\1", 1);
        return;
    }
    ::write(fd, "", 1);
    Job job{queue, {}, {}};
    while (in.Line(line) && line.size() > 1) {
        const char kind = line[0];
        // For example "\x03" followed by "12 dfA001host" gives 12, because stoul stops at the
        // blank before the file name.
        const size_t size = std::stoul(line.substr(1));
        ::write(fd, "", 1);
        if (!accept) { // stall: keep the connection, read nothing more
            while (!m_stop) {
                // With no events asked, poll only paces the wait until the daemon stops.
                pollfd p{fd, 0, 0};
                ::poll(&p, 1, 100);
            }
            return;
        }
        std::string bytes;
        // The file's bytes are followed by one zero byte, hence size + 1 and the check on the last
        // byte.
        if (!in.Bytes(size + 1, bytes) || bytes.back() != '\0')
            return;
        bytes.pop_back();
        if (kind == '\2') {
            // Kept before the acknowledgement, as a daemon stores a job before saying it has it: the
            // client (and whoever waits on it) may look for the job the moment the answer arrives.
            job.control = bytes;
            // The callbacks are copied under the lock and called outside it, so they may call Jobs
            // or Commands without deadlocking.
            std::function<void()> before, after;
            {
                std::lock_guard lock(m_lock);
                m_jobs.push_back(job);
                m_changed.notify_all();
                before = m_beforeAcknowledgement;
                after = m_afterAcknowledgement;
            }
            if (before)
                before();
            ::write(fd, "", 1);
            if (after)
                after();
            return;
        }
        ::write(fd, "", 1);
        if (kind == '\3')
            job.data += bytes;
    }
}

std::vector<TestLpd::Job> TestLpd::Jobs() const {
    std::lock_guard lock(m_lock);
    return m_jobs;
}

std::vector<TestLpd::Job> TestLpd::WaitForJobs(size_t count, int timeoutMs) const {
    std::unique_lock lock(m_lock);
    // The result is the jobs held at that moment, whether or not count was reached.
    m_changed.wait_for(lock, std::chrono::milliseconds(qrt::test::Scaled(timeoutMs)),
                       [&] { return m_jobs.size() >= count; });
    return m_jobs;
}

void TestLpd::OnControlFile(std::function<void()> before, std::function<void()> after) {
    std::lock_guard lock(m_lock);
    m_beforeAcknowledgement = std::move(before);
    m_afterAcknowledgement = std::move(after);
}

int TestLpd::Commands(const std::string& queue) const {
    std::lock_guard lock(m_lock);
    auto found = m_commands.find(queue);
    return found == m_commands.end() ? 0 : found->second;
}
