// libFuzzer target for the LPR client's reading of a daemon's replies: a print job (data file, control
// file), a short and a long queue state read into a buffer and through a consumer, and a removal, each
// over a connection that answers with the input's bytes and then closes. Nothing may be read or written
// outside the caller's buffers, and every piece a consumer gets ends with a NUL where its length says.
//
// The first byte cuts the replies into reads of 1 to 255 bytes (0: as much as the client asks for).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHome.h"
#include "printing/lpr/CLprClient.h"

namespace {

struct Replies {
    const uint8_t* data = nullptr;
    size_t left = 0;
    size_t chunk = 0;
};

class ScriptLink : public ILprLink {
public:
    explicit ScriptLink(Replies& replies) : m_replies(replies) {}
    bool Send(const char*, size_t, int) override { return true; }
    int Receive(char* buffer, size_t capacity, int) override {
        if (m_replies.left == 0)
            return kLinkClosed;
        size_t n = std::min(capacity, m_replies.left);
        if (m_replies.chunk)
            n = std::min(n, m_replies.chunk);
        std::memcpy(buffer, m_replies.data, n);
        m_replies.data += n;
        m_replies.left -= n;
        return static_cast<int>(n);
    }

private:
    Replies& m_replies;
};

class ScriptTransport : public ILprTransport {
public:
    explicit ScriptTransport(Replies& replies) : m_replies(replies) {}
    std::unique_ptr<ILprLink> Connect(const std::string&, int&) override {
        return std::make_unique<ScriptLink>(m_replies);
    }
    std::string LocalHostName() override { return "pc1"; }
    int NextJobNumber() override { return 7; }

private:
    Replies& m_replies;
};

int Consume(int, const char* text, int length, int) {
    if (length < 0 || text[length] != '\0')
        __builtin_trap(); // the piece is not ended where its length says
    return length;
}

void ReadIntoBuffer(CLprClient& client, int handle, bool removal) {
    for (int capacity : {1, 16, 4096}) {
        std::string buffer(static_cast<size_t>(capacity) + 8, '\x7F');
        const int got = removal ? client.RemoveResponseBuffer(handle, buffer.data(), capacity)
                                : client.RecvListBuffer(handle, buffer.data(), capacity);
        if (got > capacity || buffer.compare(static_cast<size_t>(capacity), 8, std::string(8, '\x7F')) != 0)
            __builtin_trap(); // past the buffer
        if (got <= 0)
            break;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    Replies replies{data + 1, size - 1, data[0]};
    CLprClient client(std::make_unique<ScriptTransport>(replies));
    client.Init();

    int handle = client.Open("daemon", "lp", 1);
    if (handle >= 0) {
        client.SetUser(handle, "u");
        client.SendDataBuffer(handle, "hello\n", 6);
        client.Close(handle);
    }
    handle = client.Open("daemon", "lp", 1);
    if (handle >= 0) {
        client.ShortList(handle, "");
        ReadIntoBuffer(client, handle, false);
        client.Close(handle);
    }
    handle = client.Open("daemon", "lp", 1);
    if (handle >= 0) {
        client.LongList(handle, "u");
        client.RecvListCallback(handle, Consume);
        client.Close(handle);
    }
    handle = client.Open("daemon", "lp", 1);
    if (handle >= 0) {
        client.SetUser(handle, "u");
        client.Remove(handle, "7");
        ReadIntoBuffer(client, handle, true);
        client.RemoveResponseCallback(handle, Consume);
        client.Close(handle);
    }
    client.Deinit();
    return 0;
}
