// A link over a file descriptor (one end of a socket pair, or a pseudo-terminal's master side), used by
// the end-to-end tests and the benchmarks to reach peer programs and to join two engines by a real
// kernel channel.
#pragma once

#include "transfer/TransferLink.h"

#include <atomic>
#include <memory>

namespace qrt::transfer::testing {

class FdLink final : public ITransferLink {
public:
    // Takes ownership of fd (closed by the destructor).
    explicit FdLink(int fd);
    ~FdLink() override;
    FdLink(const FdLink&) = delete;
    FdLink& operator=(const FdLink&) = delete;

    int Write(const BYTE* data, size_t length) override;
    int Read(BYTE* buffer, size_t capacity, DWORD timeoutMs) override;
    void PurgeInput() override;
    void PurgeOutput() override {}
    void Cancel() override;

    int Fd() const { return m_fd; }
    // Closes the descriptor early (the peer then sees the end of the stream).
    void Close();

private:
    int m_fd;
    int m_wake; // eventfd that Cancel signals, for a read that waits
    // Set by Cancel before it signals: a read that does not wait looks here instead of at the eventfd.
    std::atomic<bool> m_cancel{false};
    // A socket is read without waiting first (MSG_DONTWAIT), and watched only when nothing has arrived.
    bool m_socket = false;
};

// Two connected FdLinks over a new socket pair.
struct FdLinkPair {
    FdLinkPair();
    std::unique_ptr<FdLink> a;
    std::unique_ptr<FdLink> b;
};

} // namespace qrt::transfer::testing
