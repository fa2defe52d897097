// Sends one job to an LPD server by hand, as a host may write it (any control file): the receive-job
// command, the control file and one data file, each acknowledged.
#pragma once

#include <string>

#include "platform/Sockets.h"

namespace qrt::lpd {

// Sends one job by hand, as a host may write it (here: any control file); true when every step was
// acknowledged. Each answer is waited for at most 30 s.
inline bool SendJob(int port, const std::string& queue, const std::string& control, const std::string& data) {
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
    const bool ok = put("\x02" + queue + "\n") && acknowledged() &&
                    put("\x02" + std::to_string(control.size()) + " cfA001client\n") && acknowledged() &&
                    put(control + '\0') && acknowledged() &&
                    put("\x03" + std::to_string(data.size()) + " dfA001client\n") && acknowledged() &&
                    put(data + '\0') && acknowledged();
    closesocket(s);
    return ok;
}

} // namespace qrt::lpd
