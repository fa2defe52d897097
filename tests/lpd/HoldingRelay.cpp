/*
 * Relays TCP between a program and cupsd on loopback, on a thread of its own, reading the
 * program's HTTP requests just far enough to find each head, its Content-Length body and the IPP
 * operation at the body's start. The test thread sets flags under m_lock and writes a byte to the
 * wake pipe; Run's poll loop applies them once per turn and then publishes the counts the test
 * reads, under the same lock. Each accepted connection becomes a Pair with its own connection to
 * cupsd: FromClient sends the program's bytes through Pass (at once or into the trickle queue) or
 * keeps them in heldRequest, and cupsd's bytes go to the program or into held. SilentServer
 * accepts and reads but never writes.
 */
#include "HoldingRelay.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qrt::test {
namespace {

// Loops over partial sends. MSG_NOSIGNAL keeps a peer that has closed from raising SIGPIPE. On an
// error or a zero send it stops and drops the rest, and callers get no status.
void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        data += n;
        size -= static_cast<size_t>(n);
    }
}

// Returns a blocking socket connected to the loopback port, or -1, closing the socket when connect
// fails.
int ConnectLoopback(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The length of a whole interim answer ("HTTP/1.1 100 Continue" and its blank line) at the start of the
// bytes, else 0.
size_t InterimAnswer(const std::string& bytes) {
    // Only a 100 status counts. For "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK...", the space
    // is at 8, "100" starts at 9, the blank line is at 21, and the result is 25, exactly the
    // interim block. Without its blank line yet, the result is 0 and the partial block stays.
    if (bytes.compare(0, 5, "HTTP/") != 0)
        return 0;
    const size_t status = bytes.find(' ');
    const size_t end = bytes.find("\r\n\r\n");
    if (status == std::string::npos || end == std::string::npos || bytes.compare(status + 1, 3, "100") != 0)
        return 0;
    return end + 4;
}

// The value of a request header (name in lower case, with its colon), or empty.
std::string HeaderValue(const std::string& head, const std::string& name) {
    // The lower-case copy is used only to find the name; the offsets then index the original,
    // which has the same length, so the value keeps its case. Searching for "\r\n" plus the name
    // skips the request line. For "POST / HTTP/1.1\r\nContent-Length: 120\r\n\r\n" the match is at
    // 15, the space is skipped, and "120" comes back.
    std::string lower = head;
    for (char& c : lower)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const size_t at = lower.find("\r\n" + name);
    if (at == std::string::npos)
        return {};
    const size_t start = head.find_first_not_of(' ', at + 2 + name.size());
    const size_t end = head.find("\r\n", at + 2);
    // An empty value gives empty. Trailing spaces are not trimmed.
    return start < end ? head.substr(start, end - start) : std::string();
}

} // namespace

// Port 0 lets the kernel pick a free port, which getsockname then reads. Any failure returns early
// with m_port 0 and no thread, and Port() reports that.
HoldingRelay::HoldingRelay(unsigned short cupsdPort) : m_target(cupsdPort) {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

// m_stop is set before the wake, so Run's check after poll sees it. The join comes before the
// descriptors close, so Run never polls a closed one.
HoldingRelay::~HoldingRelay() {
    m_stop = true;
    if (m_thread.joinable()) {
        Wake();
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// One byte makes poll return. If the non-blocking pipe is full the write fails, but bytes are
// already pending, so the wake still happens.
void HoldingRelay::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
}

// There is no wake here: Run reads the setting at its next turn, which any traffic or command
// starts, and it applies only to answers that arrive after that.
void HoldingRelay::Hold(bool on, Kind kind) {
    std::lock_guard guard(m_lock);
    m_holding = on;
    m_holdKind = kind;
}

void HoldingRelay::HoldRequests(bool on, Kind kind) {
    std::lock_guard guard(m_lock);
    m_holdingRequests = on;
    m_holdRequestKind = kind;
}

int HoldingRelay::Held() const {
    std::lock_guard guard(m_lock);
    return m_held;
}

int HoldingRelay::HeldRequests() const {
    std::lock_guard guard(m_lock);
    return m_heldRequests;
}

// A pair takes the rate only when its first print request begins, and keeps it until that request
// has gone.
void HoldingRelay::Trickle(size_t bytesPerSecond) {
    std::lock_guard guard(m_lock);
    m_trickleRate = bytesPerSecond;
}

int HoldingRelay::Waiting() const {
    std::lock_guard guard(m_lock);
    return m_waiting;
}

int HoldingRelay::Trickling() const {
    std::lock_guard guard(m_lock);
    return m_trickling;
}

int HoldingRelay::AnswersDue() const {
    std::lock_guard guard(m_lock);
    return m_answersDue;
}

// Each of these commands is a one-shot flag that Run consumes and resets in a single turn. The
// wake applies it without waiting for traffic.
void HoldingRelay::Cut() {
    {
        std::lock_guard guard(m_lock);
        m_cut = true;
    }
    Wake();
}

void HoldingRelay::Hurry() {
    {
        std::lock_guard guard(m_lock);
        m_hurry = true;
    }
    Wake();
}

void HoldingRelay::Release() {
    {
        std::lock_guard guard(m_lock);
        m_release = true;
    }
    Wake();
}

void HoldingRelay::PassRequests() {
    {
        std::lock_guard guard(m_lock);
        m_passRequests = true;
    }
    Wake();
}

void HoldingRelay::Drop() {
    {
        std::lock_guard guard(m_lock);
        m_drop = true;
    }
    Wake();
}

// Leaves client and server at -1, so the pair is erased at the end of the turn. Whatever was held
// on it is discarded and never reaches either side.
void HoldingRelay::Close(Pair& pair) {
    for (int* fd : {&pair.client, &pair.server})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    pair.held.clear();
    pair.heldRequest.clear();
    pair.holdingRequest = false;
    pair.trickle.clear();
    pair.deciding.clear();
}

// While trickling, the first headsLeft bytes go at once, but only while nothing is queued, so the
// order holds. A 1500-byte request with headsLeft 1024 sends 1024 bytes and queues 476; later
// bytes are all queued.
void HoldingRelay::Pass(Pair& pair, const char* data, size_t size) {
    if (pair.rate > 0 && pair.trickle.empty() && pair.headsLeft > 0) {
        const size_t heads = std::min(size, pair.headsLeft);
        WriteAll(pair.server, data, heads);
        pair.headsLeft -= heads;
        data += heads;
        size -= heads;
    }
    if (pair.rate > 0)
        pair.trickle.append(data, size);
    else
        WriteAll(pair.server, data, size);
}

void HoldingRelay::FromServer(Pair& pair, const char* data, size_t size) {
    // Each chunk is judged alone: after leading "100 Continue" blocks are stripped, any bytes left
    // mark the print answer as come.
    if (!pair.printAnswerDue)
        return;
    std::string answer(data, size);
    while (const size_t interim = InterimAnswer(answer))
        answer.erase(0, interim);
    if (!answer.empty())
        pair.printAnswerDue = false;
}

// A per-connection state machine that loops until the chunk is used up. It collects the head to
// its blank line, then either collects the first four body bytes to learn the operation or routes
// body bytes by bodyLeft; a chunk can hold the end of one request and the start of the next.
void HoldingRelay::FromClient(Pair& pair, const char* data, size_t size, bool holdPrints, bool holdReleases,
                              size_t trickleRate) {
    // An IPP request starts with its version (two bytes) and its operation (two).
    constexpr size_t kOperationEnd = 4;
    constexpr unsigned kReleaseJob = 0x000D;
    constexpr unsigned kCreatePrinterSubscriptions = 0x0016;
    constexpr unsigned kCancelSubscription = 0x001B;
    while (size > 0) {
        // With lengths unknown, request boundaries are lost, so everything passes as it comes.
        // Behind a held request whose body is complete, later bytes are kept after it so cupsd
        // gets them in order.
        if (!pair.framed || (pair.holdingRequest && pair.bodyLeft == 0)) {
            // Lengths unknown: the rest passes as it comes, or stays behind a held request.
            if (pair.holdingRequest) {
                pair.heldRequest.append(data, size);
                pair.framed = false;
            } else {
                Pass(pair, data, size);
            }
            return;
        }
        if (!pair.deciding.empty()) {
            // Takes no more than the body has left and no more than the four operation bytes still
            // missing, so deciding never runs past them.
            const size_t take =
                std::min({size, pair.bodyLeft, kOperationEnd - (pair.deciding.size() - pair.decidingHead)});
            pair.deciding.append(data, take);
            pair.bodyLeft -= take;
            data += take;
            size -= take;
            if (pair.deciding.size() - pair.decidingHead < kOperationEnd)
                continue;
            // Bytes 2 and 3 of the IPP body, big-endian: a body starting 02 00 00 0D is
            // Release-Job (0x000D).
            const unsigned operation = static_cast<unsigned char>(pair.deciding[pair.decidingHead + 2]) << 8 |
                                       static_cast<unsigned char>(pair.deciding[pair.decidingHead + 3]);
            const bool release = operation == kReleaseJob;
            // These marks last for the whole connection, so Hold of that kind holds every later
            // answer on it.
            pair.release = pair.release || release;
            pair.witness = pair.witness || operation == kCreatePrinterSubscriptions;
            pair.dropWitness = pair.dropWitness || operation == kCancelSubscription;
            // Only Release-Job is held at this point: a print request is held from its head, and a
            // request that is neither passes on with its head.
            pair.holdingRequest = release && holdReleases;
            if (pair.holdingRequest)
                pair.heldRequest = pair.deciding;
            else
                Pass(pair, pair.deciding.data(), pair.deciding.size());
            pair.deciding.clear();
            continue;
        }
        if (pair.bodyLeft > 0) {
            const size_t take = std::min(size, pair.bodyLeft);
            if (pair.holdingRequest)
                pair.heldRequest.append(data, take);
            else
                Pass(pair, data, take);
            pair.bodyLeft -= take;
            data += take;
            size -= take;
            continue;
        }
        // `before` counts the head bytes from earlier chunks. With 10 already kept and a 100-byte
        // chunk whose blank line ends at combined offset 40, the head is 44 bytes; 34 come from
        // this chunk and 66 go round the loop again.
        const size_t before = pair.head.size();
        pair.head.append(data, size);
        const size_t end = pair.head.find("\r\n\r\n");
        if (end == std::string::npos) {
            // A head over 64 KiB without a blank line ends framing, and the bytes pass unparsed.
            if (pair.head.size() > 65536) {
                pair.framed = false;
                Pass(pair, pair.head.data(), pair.head.size());
                pair.head.clear();
            }
            return;
        }
        const std::string head = pair.head.substr(0, end + 4);
        pair.head.clear();
        data += head.size() - before;
        size -= head.size() - before;
        const bool print = head.compare(0, 15, "POST /printers/") == 0;
        pair.print = pair.print || print;
        const std::string length = HeaderValue(head, "content-length:");
        if (!length.empty())
            pair.bodyLeft = std::stoul(length);
        else if (!HeaderValue(head, "transfer-encoding:").empty())
            pair.framed = false;
        // A request to /jobs or to the server with at least four body bytes waits in deciding
        // until its operation is known.
        if ((head.compare(0, 10, "POST /jobs") == 0 || head.compare(0, 7, "POST / ") == 0) && pair.framed &&
            pair.bodyLeft >= kOperationEnd) {
            // A request about a job, or to the server: its operation decides whether it is held.
            pair.deciding = head;
            pair.decidingHead = head.size();
            continue;
        }
        pair.holdingRequest = print && holdPrints && pair.framed;
        pair.printAnswerDue = pair.printAnswerDue || print;
        // Trickling starts at a pair's first print request that is not held, with its first 1024
        // bytes going at once.
        if (print && !pair.holdingRequest && trickleRate > 0 && pair.rate == 0) {
            pair.rate = trickleRate;
            pair.headsLeft = 1024;
        }
        if (pair.holdingRequest)
            pair.heldRequest = head;
        else
            Pass(pair, head.data(), head.size());
    }
}

// Each turn polls, sends due trickle pieces, applies the test's commands under the lock, moves
// data, drops dead pairs, accepts one connection and publishes the counts.
void HoldingRelay::Run() {
    std::vector<Pair> pairs;
    std::vector<pollfd> records;
    char buffer[65536];
    using Clock = std::chrono::steady_clock;
    constexpr auto kPiece = std::chrono::milliseconds(100);
    Clock::time_point nextPiece = Clock::now() + kPiece;
    while (!m_stop) {
        records.clear();
        records.push_back({m_listen, POLLIN, 0});
        records.push_back({m_wake[0], POLLIN, 0});
        bool trickling = false;
        for (const Pair& pair : pairs) {
            // Two records for each pair, in pair order, after the listener and the pipe, so
            // pairs[i] has records 2+2i and 3+2i.
            records.push_back({pair.client, POLLIN, 0});
            records.push_back({pair.server, POLLIN, 0});
            trickling = trickling || !pair.trickle.empty();
        }
        // With nothing trickling, poll blocks until traffic or a wake; otherwise it wakes in time
        // for the next piece.
        int wait = -1;
        if (trickling)
            wait = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(nextPiece - Clock::now()).count()));
        // A failed poll, such as an interrupted one, starts the turn again.
        if (::poll(records.data(), records.size(), wait) < 0)
            continue;
        if (Clock::now() >= nextPiece) {
            // A piece of each trickling request; once the whole request has gone, the next passes at once.
            nextPiece = Clock::now() + kPiece;
            for (Pair& pair : pairs) {
                if (pair.trickle.empty() || pair.server < 0)
                    continue;
                // rate/10 bytes every 100 ms, at least one byte. Trickle(8) gives 8/10 = 0, so one
                // byte a piece, which is ten bytes a second.
                const size_t piece = std::min(pair.trickle.size(), std::max<size_t>(1, pair.rate / 10));
                WriteAll(pair.server, pair.trickle.data(), piece);
                pair.trickle.erase(0, piece);
                // Once the whole request has gone, rate goes back to 0 so the pair's next request
                // passes at once.
                if (pair.trickle.empty() && pair.bodyLeft == 0 && pair.head.empty())
                    pair.rate = 0;
            }
        }
        if (m_stop)
            break;
        // Draining the non-blocking pipe lets the next poll block again.
        if (records[1].revents & POLLIN)
            while (::read(m_wake[0], buffer, sizeof buffer) > 0) {
            }
        bool holding = false, holdingRequests = false;
        Kind holdKind = Kind::kPrint, holdRequestKind = Kind::kPrint;
        size_t trickleRate = 0;
        {
            std::lock_guard guard(m_lock);
            for (Pair& pair : pairs) {
                // Cut closes only the program's side; the trickle still goes on to cupsd.
                if (m_cut && !pair.trickle.empty() && pair.client >= 0) {
                    ::close(pair.client);
                    pair.client = -1;
                }
                if (m_hurry && pair.rate > 0) {
                    WriteAll(pair.server, pair.trickle.data(), pair.trickle.size());
                    pair.trickle.clear();
                    pair.rate = 0;
                }
            }
            m_cut = m_hurry = false;
            trickleRate = m_trickleRate;
            for (Pair& pair : pairs) {
                // Release, PassRequests and Drop act only on pairs that hold an answer or a
                // request.
                if (pair.held.empty() && pair.heldRequest.empty())
                    continue;
                if (m_drop) {
                    Close(pair);
                } else if (m_release || m_passRequests) {
                    if (m_release) {
                        WriteAll(pair.client, pair.held.data(), pair.held.size());
                        pair.held.clear();
                    }
                    if (pair.heldRequest.empty())
                        continue;
                    // Reconnects so a released request still reaches cupsd.
                    if (pair.server < 0) // cupsd let the idle connection go meanwhile
                        pair.server = ConnectLoopback(m_target);
                    WriteAll(pair.server, pair.heldRequest.data(), pair.heldRequest.size());
                    pair.heldRequest.clear();
                    pair.holdingRequest = false;
                }
            }
            // Release and Drop end both kinds of hold; PassRequests ends only the request hold, so
            // answers stay held as Hold set them.
            if (m_drop || m_release)
                m_holding = m_holdingRequests = false;
            if (m_passRequests)
                m_holdingRequests = false;
            m_drop = m_release = m_passRequests = false;
            // Copies taken under the lock let the rest of the turn run without it.
            holding = m_holding;
            holdingRequests = m_holdingRequests;
            holdKind = m_holdKind;
            holdRequestKind = m_holdRequestKind;
        }
        // Pairs are added and erased only after this loop, so the record indexes still match.
        for (size_t i = 0; i < pairs.size(); ++i) {
            Pair& pair = pairs[i];
            const pollfd& client = records[2 + 2 * i];
            const pollfd& server = records[3 + 2 * i];
            if (pair.client >= 0 && (client.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(pair.client, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    // The pair stays while a request is held or trickling, so it still reaches
                    // cupsd without the program.
                    if (pair.heldRequest.empty() && pair.trickle.empty()) {
                        Close(pair);
                        continue;
                    }
                    // The program is gone; its request still goes to cupsd when released, or as it trickles.
                    ::close(pair.client);
                    pair.client = -1;
                } else {
                    // Both request holds come from one kind: with kWitness or kDropWitness, no
                    // request is held.
                    FromClient(pair, buffer, static_cast<size_t>(n),
                               holdingRequests && holdRequestKind == Kind::kPrint,
                               holdingRequests && holdRequestKind == Kind::kRelease, trickleRate);
                }
            }
            if (pair.server >= 0 && (server.revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(pair.server, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    if (pair.held.empty() && pair.heldRequest.empty())
                        Close(pair);
                    else {
                        // cupsd is done with it; what is held stays until it is released or dropped.
                        ::close(pair.server);
                        pair.server = -1;
                    }
                    continue;
                }
                FromServer(pair, buffer, static_cast<size_t>(n));
                // With no program to hear it, the answer is gathered until more than interim
                // blocks have come, then the pair closes. Until then HeldRequests counts it.
                if (pair.client < 0) {
                    // Nobody to hear it: once cupsd answers more than "100 Continue", it has the request.
                    pair.held.append(buffer, static_cast<size_t>(n));
                    while (const size_t interim = InterimAnswer(pair.held))
                        pair.held.erase(0, interim);
                    if (!pair.held.empty())
                        Close(pair);
                    continue;
                }
                const bool held = holding && (holdKind == Kind::kPrint     ? pair.print
                                              : holdKind == Kind::kRelease ? pair.release
                                              : holdKind == Kind::kWitness ? pair.witness
                                                                           : pair.dropWitness);
                // Once anything is held on a pair, later bytes queue behind it, even with the hold
                // off, so the order holds.
                if (!held && pair.held.empty()) {
                    WriteAll(pair.client, buffer, static_cast<size_t>(n));
                    continue;
                }
                pair.held.append(buffer, static_cast<size_t>(n));
                // Interim answers still reach the program, so it sends the request's body.
                while (const size_t interim = InterimAnswer(pair.held)) {
                    WriteAll(pair.client, pair.held.data(), interim);
                    pair.held.erase(0, interim);
                }
            }
        }
        std::erase_if(pairs, [](const Pair& pair) { return pair.client < 0 && pair.server < 0; });
        // The new pair is added after the poll records were used, so it is first polled on the
        // next turn.
        if (records[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            // When cupsd cannot be reached, the program's connection is closed at once.
            const int server = client >= 0 ? ConnectLoopback(m_target) : -1;
            if (server >= 0) {
                Pair pair;
                pair.client = client;
                pair.server = server;
                pairs.push_back(std::move(pair));
            } else if (client >= 0)
                ::close(client);
        }
        std::lock_guard guard(m_lock);
        // The counts are recomputed from the pairs every turn, so they always match this turn's
        // state.
        m_held = m_heldRequests = m_waiting = m_trickling = m_answersDue = 0;
        for (const Pair& pair : pairs) {
            // `whole` means every byte of the current request has come from the program.
            const bool whole = pair.bodyLeft == 0 && pair.head.empty();
            m_held += pair.held.empty() || pair.client < 0 ? 0 : 1;
            const bool heldRequest = pair.holdingRequest && pair.bodyLeft == 0;
            // A pair whose program is gone and whose trickle has emptied stays counted until cupsd
            // answers and the pair closes.
            m_heldRequests += heldRequest || (pair.client < 0 && pair.trickle.empty()) ? 1 : 0;
            m_waiting += heldRequest && pair.client >= 0 ? 1 : 0;
            m_trickling += !pair.trickle.empty() && whole ? 1 : 0;
            m_answersDue += pair.printAnswerDue ? 1 : 0;
        }
    }
    // Closing every pair on stop drops whatever was still held.
    for (Pair& pair : pairs)
        Close(pair);
}

// Set up like the relay's listener; any failure leaves m_port 0 and no thread.
SilentServer::SilentServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, 64) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Run(); });
}

SilentServer::~SilentServer() {
    m_stop = true;
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

// Reads and discards everything and never writes; a client is closed and removed only when its
// recv ends or fails.
void SilentServer::Run() {
    std::vector<int> clients;
    char buffer[65536];
    while (!m_stop) {
        std::vector<pollfd> records = {{m_listen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        for (int client : clients)
            records.push_back({client, POLLIN, 0});
        if (::poll(records.data(), records.size(), -1) < 0)
            continue;
        if (m_stop)
            break;
        for (size_t i = 2; i < records.size(); ++i)
            if (records[i].revents & (POLLIN | POLLHUP | POLLERR))
                if (::recv(records[i].fd, buffer, sizeof buffer, 0) <= 0) {
                    ::close(records[i].fd);
                    std::erase(clients, records[i].fd);
                }
        if (records[0].revents & POLLIN) {
            const int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
                // Counts every connection accepted, including ones already closed.
                ++m_taken;
            }
        }
    }
    for (int client : clients)
        ::close(client);
}

} // namespace qrt::test
