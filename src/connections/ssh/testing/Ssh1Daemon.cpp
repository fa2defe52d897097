// qrtssh1d: the tests' SSH-1 server on a loopback port. Each connection is served by a child process
// that runs the tests' server protocol and, on the client's request, a shell or command on a
// pseudo-terminal (or on pipes when no terminal was asked for). Test code only: it uses POSIX and
// libcrypto directly.
//
//   qrtssh1d --host-key FILE [--password TEXT] [--authorized-key FILE] [--force-command TEXT]
//
// The host key file is an identity file without passphrase, made when missing. The authorized key file
// is an SSH-1 public key line ("bits e n comment", decimal), as puttygen writes it. Once listening the
// daemon prints "port N" and "fingerprint BITS HEX:HEX:..." (the MD5 of the modulus and exponent bytes)
// on standard output, one line each.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/bn.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "connections/ssh/SshCrypto.h"
#include "connections/ssh/SshIdentityFile.h"
#include "connections/ssh/testing/Ssh1TestServer.h"
#include "connections/ssh/testing/SshIdentityWriter.h"

namespace {

struct Arguments {
    std::string hostKey;
    std::string password;
    std::string authorizedKey;
    std::string forceCommand;
};

bool WriteAll(int fd, const BYTE* data, size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

SshBytes Decimal(const std::string& text) {
    BIGNUM* bn = nullptr;
    if (!BN_dec2bn(&bn, text.c_str()))
        return {};
    SshBytes bytes(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BN_free(bn);
    return bytes;
}

std::shared_ptr<CSshRsaKey> LoadOrMakeHostKey(const std::string& path) {
    auto key = std::make_shared<CSshRsaKey>();
    if (LoadSshIdentityFile(path, "", *key) == 0)
        return key;
    *key = CSshRsaKey::Generate(1024);
    const SshBytes bytes = MakeSshIdentity(*key, "", 3, "host key");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return key;
}

std::string Fingerprint(const CSshRsaKey& key) {
    const SshBytes digest = SshMd5(key.Modulus(), key.Exponent());
    std::string text = std::to_string(key.Bits()) + " ";
    char hex[4];
    for (size_t i = 0; i < digest.size(); ++i) {
        std::snprintf(hex, sizeof hex, i ? ":%02x" : "%02x", digest[i]);
        text += hex;
    }
    return text;
}

// One client, from its identification to the end of its shell.
int Serve(int client, const Arguments& arguments, Ssh1ServerOptions options) {
    bool alive = true;
    CSsh1TestServer server(std::move(options), [&](const BYTE* data, size_t length) {
        if (!WriteAll(client, data, length))
            alive = false;
    });
    bool wantPty = false;
    std::string terminalType = "dumb";
    pid_t child = -1;
    int input = -1;            // the program's input: the terminal's master or a pipe
    int outputs[2] = {-1, -1}; // the terminal's master, or the stdout and stderr pipes
    bool exitSent = false, done = false;

    server.onPty = [&](const std::string& type, uint32_t, uint32_t) {
        wantPty = true;
        terminalType = type;
    };
    auto start = [&](std::string command) {
        if (!arguments.forceCommand.empty())
            command = arguments.forceCommand;
        if (wantPty) {
            int master = -1;
            child = forkpty(&master, nullptr, nullptr, nullptr);
            if (child == 0) {
                setenv("TERM", terminalType.c_str(), 1);
                if (command.empty())
                    execl("/bin/sh", "sh", static_cast<char*>(nullptr));
                else
                    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
                _exit(127);
            }
            input = outputs[0] = master;
            return;
        }
        int in[2], out[2], err[2];
        if (pipe(in) || pipe(out) || pipe(err))
            return;
        child = fork();
        if (child == 0) {
            dup2(in[0], 0), dup2(out[1], 1), dup2(err[1], 2);
            close(in[1]), close(out[0]), close(err[0]);
            execl("/bin/sh", "sh", "-c", command.empty() ? "exec sh" : command.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]), close(out[1]), close(err[1]);
        input = in[1];
        outputs[0] = out[0];
        outputs[1] = err[0];
    };
    server.onShell = [&] { start(""); };
    server.onCommand = [&](const std::string& command) { start(command); };
    server.onInput = [&](const BYTE* data, size_t length) {
        if (input >= 0)
            WriteAll(input, data, length);
    };
    server.onEndOfInput = [&] {
        if (!wantPty && input >= 0) {
            close(input);
            input = -1;
        }
    };
    server.onExitConfirmed = [&] { done = true; };
    server.Start();

    static BYTE buffer[65536];
    while (alive && !done) {
        pollfd fds[3] = {{client, POLLIN, 0}, {outputs[0], POLLIN, 0}, {outputs[1], POLLIN, 0}};
        if (poll(fds, 3, 1000) < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            server.Received(buffer, static_cast<size_t>(n));
            if (!server.Problem().empty()) {
                std::fprintf(stderr, "qrtssh1d: %s\n", server.Problem().c_str());
                break;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (outputs[i] < 0 || !fds[i + 1].revents)
                continue;
            // A terminal's output is capped per message, as a host's pseudo-terminal reads come.
            const ssize_t n = read(outputs[i], buffer, wantPty ? 4096 : sizeof buffer);
            if (n > 0) {
                server.SendStdout(buffer, static_cast<size_t>(n),
                                  i == 0 ? ssh1::SMSG_STDOUT_DATA : ssh1::SMSG_STDERR_DATA);
            } else if (n == 0 || errno != EINTR) {
                close(outputs[i]);
                if (outputs[i] == input)
                    input = -1;
                outputs[i] = -1;
            }
        }
        if (child > 0 && !exitSent && outputs[0] < 0 && outputs[1] < 0) {
            int status = 0;
            waitpid(child, &status, 0);
            child = -1;
            server.SendExitStatus(WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 255);
            exitSent = true;
        }
    }
    if (child > 0) {
        kill(child, SIGHUP);
        waitpid(child, nullptr, 0);
    }
    close(client);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (name == "--host-key")
            arguments.hostKey = argv[i + 1];
        else if (name == "--password")
            arguments.password = argv[i + 1];
        else if (name == "--authorized-key")
            arguments.authorizedKey = argv[i + 1];
        else if (name == "--force-command")
            arguments.forceCommand = argv[i + 1];
    }
    if (arguments.hostKey.empty()) {
        std::fprintf(stderr, "usage: qrtssh1d --host-key FILE [--password TEXT] [--authorized-key FILE] "
                             "[--force-command TEXT]\n");
        return 2;
    }
    Ssh1ServerOptions options;
    options.hostKey = LoadOrMakeHostKey(arguments.hostKey);
    options.serverKey = std::make_shared<CSshRsaKey>(CSshRsaKey::Generate(768));
    options.password = arguments.password;
    if (!arguments.authorizedKey.empty()) {
        std::ifstream file(arguments.authorizedKey);
        std::string bits, e, n;
        file >> bits >> e >> n;
        options.authorizedKeys.push_back(
            std::make_shared<CSshRsaKey>(CSshRsaKey::FromPublic(Decimal(n), Decimal(e))));
    }

    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("qrtssh1d: listen");
        return 1;
    }
    std::printf("port %u\nfingerprint %s\n", ntohs(address.sin_port), Fingerprint(*options.hostKey).c_str());
    std::fflush(stdout);
    std::signal(SIGCHLD, SIG_IGN); // connection children are reaped by the system
    std::signal(SIGPIPE, SIG_IGN);
    for (;;) {
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            return 1;
        }
        if (fork() == 0) {
            std::signal(SIGCHLD, SIG_DFL);
            close(listener);
            _exit(Serve(client, arguments, options));
        }
        close(client);
    }
}
