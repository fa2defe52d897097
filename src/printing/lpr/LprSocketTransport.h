// The LPR client's transport over real sockets: the host's printer service over TCP from a reserved
// source port (512 to 1024, as RFC 1179 daemons check) when the process may bind one and from an
// unprivileged port otherwise, the local host name, and job numbers drawn from the user's win.ini
// under a named mutex, so that no two processes of the user ever take the same number.
#pragma once

#include "printing/lpr/LprLink.h"

class CLprSocketTransport : public ILprTransport {
public:
    // port 0: the "printer" service of the system's service list, else 515. The environment variable
    // QRT_LPD_PORT names another port (a daemon run by a user, or the tests' own daemon).
    explicit CLprSocketTransport(unsigned short port = 0);

    std::unique_ptr<ILprLink> Connect(const std::string& host, int& error) override;
    std::string LocalHostName() override;
    int NextJobNumber() override;

private:
    unsigned short m_port;
};
