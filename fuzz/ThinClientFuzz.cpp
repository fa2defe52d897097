// libFuzzer target for the thin-client session's reading of its client's packets: keys, clicks, commands,
// credentials, texts, mouse actions and printing controls, cut anywhere, before and after the client has
// logged in. The session turns them into messages for the terminal's window (recorded here) and ends
// the connection on what it cannot read; it must read nothing outside its buffers.
//
// The first byte: bit 0 logs the client in before the rest arrives; bits 4-7 cut the rest into reads of
// 1 to 15 bytes (0: whole).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "FuzzHome.h"
#include "engine/IThinClientSession.h"
#include "platform/MessageQueue.h"
#include "platform/MessageTargets.h"
#include "platform/Threads.h"
#include "thinclient/CCredentialCipher.h"
#include "thinclient/ThinClientSession.h"

namespace {

class MemoryLink : public IThinClientLink {
public:
    MemoryLink(std::deque<BYTE>& in, const bool& closed) : m_in(in), m_closed(closed) {}
    int Write(const BYTE*, size_t length) override { return static_cast<int>(length); }
    int Read(BYTE* buffer, size_t size) override {
        if (m_in.empty())
            return m_closed ? 0 : LINK_WOULD_BLOCK;
        const size_t n = std::min(size, m_in.size());
        std::copy_n(m_in.begin(), n, buffer);
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(n));
        return static_cast<int>(n);
    }
    std::string PeerAddress() const override { return "127.0.0.1"; }

private:
    std::deque<BYTE>& m_in;
    const bool& m_closed; // the client has closed: reads report the end (the session may drop the link)
};

HWND g_window = nullptr;
size_t g_messages = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qrt::fuzz::PrivateHome();
    g_window = qrt::NewWindowHandle();
    qrt::RegisterMessageTarget(g_window, GetCurrentThreadId(), [](HWND, UINT, WPARAM, LPARAM) {
        ++g_messages;
        return LRESULT(0);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const bool logIn = data[0] & 1;
    const size_t chunk = data[0] >> 4;
    ++data;
    --size;

    std::deque<BYTE> in;
    bool closed = false;
    ThinClientSession* object = new ThinClientSession();
    object->AddRef();
    {
        IThinClientSession session(static_cast<IDispatch*>(object));
        object->AddRef(); // the wrapper releases the one it was given
        object->AttachLink(std::make_unique<MemoryLink>(in, closed), nullptr);
        session.SetServerWindow(static_cast<LONG>(reinterpret_cast<intptr_t>(g_window)));
        if (logIn) {
            CCredentialCipher cipher(CCredentialCipher::CurrentKey());
            const std::vector<BYTE> user = cipher.Encipher({'u', 0});
            in.insert(in.end(), {5, 1, 0, 0, 0, 2, user[0], user[1], 0, 0, 0, 0});
            CComVariant name, password;
            LONG ok = 0;
            session.GetUsernamePassword(&name, &password, &ok);
        }
        for (size_t at = 0; at < size;) {
            const size_t n = chunk ? std::min(chunk, size - at) : size - at;
            in.insert(in.end(), data + at, data + at + n);
            at += n;
            object->ServiceLink();
        }
        closed = true;
        object->ServiceLink();
        // Messages the session posted to itself (a later service of the link, a close) run now.
        MSG msg;
        for (int i = 0; i < 1000 && PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
            DispatchMessage(&msg);
    }
    object->Release();
    return 0;
}
