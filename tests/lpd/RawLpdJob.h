// Sends jobs to an LPD server by hand, as a host may write them (any control file): the receive-job
// command, the control file and the data files, each acknowledged; and asks for a queue's state.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/Sockets.h"

namespace qrt::lpd {

// Sends one job by hand, as a host may write it (here: any control file, and data files of any names, before
// the control file or after it); true when every step was acknowledged. Each answer is waited for at most
// 30 s.
inline bool SendJobFiles(int port, const std::string& queue, const std::string& control,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         bool dataFirst = false) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) != 0) {
        closesocket(s);
        return false;
    }
    auto put = [&](const std::string& bytes) {
        return send(s, bytes.data(), static_cast<int>(bytes.size()), 0) == static_cast<int>(bytes.size());
    };
    auto acknowledged = [&] {
        WSAPOLLFD ready{s, POLLRDNORM, 0};
        char answer = 1;
        return WSAPoll(&ready, 1, 30000) == 1 && recv(s, &answer, 1, 0) == 1 && answer == 0;
    };
    const auto sendControl = [&] {
        return put("\x02" + std::to_string(control.size()) + " cfA001client\n") && acknowledged() &&
               put(control + '\0') && acknowledged();
    };
    bool ok = put("\x02" + queue + "\n") && acknowledged() && (dataFirst || sendControl());
    for (const auto& [name, data] : files)
        ok = ok && put("\x03" + std::to_string(data.size()) + " " + name + "\n") && acknowledged() &&
             put(data + '\0') && acknowledged();
    ok = ok && (!dataFirst || sendControl());
    closesocket(s);
    return ok;
}

// Sends one job with one data file (dfA001client).
inline bool SendJob(int port, const std::string& queue, const std::string& control, const std::string& data) {
    return SendJobFiles(port, queue, control, {{"dfA001client", data}});
}

// Sends one command line and returns everything the server sends until it closes the connection.
inline std::string LpdCommand(int port, const std::string& line) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    SOCKADDR_IN address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    std::string reply;
    if (connect(s, reinterpret_cast<SOCKADDR*>(&address), sizeof address) == 0 &&
        send(s, line.c_str(), static_cast<int>(line.size()), 0) > 0) {
        char buffer[4096];
        for (;;) {
            WSAPOLLFD ready{s, POLLRDNORM, 0};
            if (WSAPoll(&ready, 1, 30000) != 1)
                break;
            const int n = recv(s, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            reply.append(buffer, static_cast<size_t>(n));
        }
    }
    closesocket(s);
    return reply;
}

// The queue state of a queue, short (command 3) or long (command 4), as the server sends it.
inline std::string QueueState(int port, const std::string& queue, char command) {
    return LpdCommand(port, command + queue + "\n");
}

// Asks for the removal (command 5) of the jobs that the operand names, for the agent.
inline void RemoveJobsByHand(int port, const std::string& queue, const std::string& agent,
                             const std::string& operand) {
    LpdCommand(port, "\x05" + queue + " " + agent + " " + operand + "\n");
}

inline std::string ShortQueueState(int port, const std::string& queue) {
    return QueueState(port, queue, '\x03');
}

} // namespace qrt::lpd
