// The byte protocol between the thin-client session object and its remote client: the packets the
// session sends (server to client) and the reader of the client's packets. Numbers are big-endian unless
// noted. Both sides run over an injected byte link so that they can be tested without sockets.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "platform/Types.h"

// Incoming packets are gathered in a buffer of this size; a packet that cannot fit in it can never be
// read and ends the connection.
inline constexpr size_t kClientBufferSize = 4098;

enum : BYTE {
    TC_OUTPUT_POSITION = 0x81,
    TC_OUTPUT_COLUMN = 0x82,
    TC_CURSOR = 0x83,
    TC_CURSOR_COLUMN = 0x84,
    TC_URL = 0x85,
    TC_POPUP = 0x86,
    TC_CURSOR_STYLE = 0x87,
    TC_SIZE = 0x88,
    TC_SCROLL = 0x89,
    TC_CLEAR_LINE = 0x8A,
    TC_CREDENTIALS_REQUEST = 0x8B,
    TC_SHOW_POPUP_AGAIN = 0x8C,
    TC_SUPPORT_REQUEST = 0x8D,
    TC_TOOLBAR = 0x8E,
    TC_MESSAGE_BOX = 0x8F,
    TC_BELL = 0x90,
    TC_DISPLAY = 0x91,
    TC_DEFAULT_COLOURS = 0x92,
    TC_CLEAR_TO_DEFAULT = 0x93,
    TC_LINE_DRAWING = 0x94,
    TC_MOUSE_MESSAGING = 0x95,
    TC_PRINT = 0x96,
    TC_PRINT_END = 0x97,
    TC_PRINT_DATA = 0x98,
    TC_EXIT = 0x99,
    TC_KEEP_ALIVE = 0x9A,
    TC_PRINT_ORIENTATION = 0x9B,
};

// Client packet types.
enum : BYTE {
    TCC_KEY = 1,
    TCC_RULE_CLICK = 2,
    TCC_POPUP_REQUEST = 3,
    TCC_COMMAND_CODE = 4,
    TCC_CREDENTIALS = 5,
    TCC_SUPPORT_ANSWER = 6,
    TCC_TOOLBAR_WANTED = 7,
    TCC_COMMAND = 8,
    TCC_SEND_TEXT = 9,
    TCC_KEEP_TEXT = 10,
    TCC_MOUSE = 11,
    TCC_SPOOLED_PRINTING = 12,
    TCC_PRINT_RATE = 13,
    TCC_REFUSE_PERSISTENCE = 14,
    TCC_SPOOL_CONTROL = 15,
};

// Server packets. Each function returns one whole packet.
namespace ServerPacket {
std::vector<BYTE> Bytes(std::initializer_list<BYTE> bytes);
void AppendBigEndian32(std::vector<BYTE>& out, DWORD value);
void AppendBigEndian16(std::vector<BYTE>& out, WORD value);
// UTF-16 little-endian with a terminating NUL, as the client's string functions take it.
void AppendUtf16WithNul(std::vector<BYTE>& out, const std::string& utf8);
std::vector<BYTE> Url(const std::string& url);
std::vector<BYTE> MessageBoxPacket(const std::string& title, const std::string& message, WORD iconId,
                                   bool restoreWindow);
std::vector<BYTE> MouseMessaging(const std::string& text);
std::vector<BYTE> PrintData(const BYTE* data, size_t length);
} // namespace ServerPacket

// What the client sent, decoded; fields as they came.
struct ClientKey {
    BYTE kind;
    WORD virtualKey;
    DWORD keyData;
    BYTE state;
};
struct ClientMouse {
    BYTE button;
    BYTE events;
    BYTE first;
    BYTE second;
};

class IClientPacketHandler {
public:
    virtual void OnKey(const ClientKey& key) = 0;
    virtual void OnRuleClick(BYTE first, BYTE second) = 0;
    virtual void OnPopupRequest() = 0;
    virtual void OnCommandCode(WORD code) = 0;
    // answer 1 carries the two enciphered fields; any other answer none.
    virtual void OnCredentials(BYTE answer, const std::vector<BYTE>& user,
                               const std::vector<BYTE>& password) = 0;
    virtual void OnSupportAnswer(BYTE answer) = 0;
    virtual void OnToolbarWanted(bool wanted) = 0;
    virtual void OnCommand(WORD id) = 0;
    virtual void OnText(const std::u16string& text, bool notify) = 0;
    virtual void OnMouse(const ClientMouse& mouse) = 0;
    virtual void OnSpooledPrinting(bool on) = 0;
    virtual void OnPrintRate(BYTE rate) = 0;
    virtual void OnRefusePersistence() = 0;
    virtual void OnSpoolControl(BYTE value) = 0;

protected:
    ~IClientPacketHandler() = default;
};

// Gathers the client's bytes and hands complete packets to a handler. A packet that has not fully
// arrived waits for more; unknown type bytes are skipped one at a time.
class CClientPacketReader {
public:
    // Feeds received bytes. False when the client sent a packet whose declared length cannot fit in the
    // buffer: it could never complete, so the connection is to be closed (what came before it was
    // handled).
    bool Receive(const BYTE* data, size_t length, IClientPacketHandler& handler);
    size_t Pending() const { return m_used; }

private:
    enum class Parse { Done, Fatal };
    // Moves every complete packet from the buffer to m_ready.
    Parse Extract();
    static void Dispatch(const std::vector<BYTE>& packet, IClientPacketHandler& handler);

    std::array<BYTE, kClientBufferSize> m_buffer{};
    size_t m_used = 0;
    std::deque<std::vector<BYTE>> m_ready; // complete packets not yet handled
};

// The byte link under the protocol: a connected, non-blocking stream.
class IThinClientLink {
public:
    enum : int { LINK_WOULD_BLOCK = -1, LINK_ERROR = -2 };
    virtual ~IThinClientLink() = default;
    // Bytes written (at least 1), LINK_WOULD_BLOCK or LINK_ERROR.
    virtual int Write(const BYTE* data, size_t length) = 0;
    // Bytes read, 0 when the peer closed, LINK_WOULD_BLOCK or LINK_ERROR.
    virtual int Read(BYTE* buffer, size_t size) = 0;
    // The peer's address in dotted form, empty when unknown.
    virtual std::string PeerAddress() const = 0;
};

// The sending side of a connection. A write that would block never waits: what is left is queued and
// written when the link can take it, so a client that stops reading cannot hold the terminal's
// user-interface thread. A client that lets more than kMaxQueued bytes pile up is treated as gone.
class CThinClientSender {
public:
    static constexpr size_t kMaxQueued = 1 << 20;
    explicit CThinClientSender(IThinClientLink& link) : m_link(link) {}
    // False when the connection failed (a write error, or the queue overflowed).
    bool Send(const std::vector<BYTE>& packet);
    // Writes what is queued; false on failure.
    bool Flush();
    size_t Queued() const { return m_queue.size() - m_queueStart; }
    bool Failed() const { return m_failed; }

private:
    IThinClientLink& m_link;
    std::vector<BYTE> m_queue;
    size_t m_queueStart = 0;
    bool m_failed = false;
};
