// A session file opened by the document connects to a real Telnet server running a shell: a command
// typed key by key runs and its output is on the page, and a pasted mebibyte reaches the host whole
// and in order (the shell writes it to a file that the test compares).
#include <gtest/gtest.h>

#include <filesystem>

#include "ConnectBlock.h"
#include "TelnetPeer.h"
#include "connections/settings/CConnectInfo.h"
#include "engine/CTeData.h"
#include "keymap/CKeyMapInfo.h"
#include "platform/Clock.h"
#include "platform/ui/Automation.h"
#include "platform/ui/KeyCodes.h"
#include "support/TestSupport.h"
#include "terminal/document/CZnltermDoc.h"
#include "terminal/document/tests/DocTestSupport.h"

using namespace qrt::term::testing;

namespace {

constexpr UINT kKeyDown = 0x100;
constexpr UINT kChar = 0x102;
constexpr UINT kReturnScanCode = 0x1C;

class SessionEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TelnetPeer::Available(TelnetPeer::Server::Inetutils))
            GTEST_SKIP() << "inetutils telnetd is not installed";
        qrt::ui::ResetAutomation();
        m_peer = std::make_unique<TelnetPeer>(TelnetPeer::Server::Inetutils);
        ASSERT_NE(m_peer->Port(), 0) << m_peer->Log();
    }

    // A session file naming the server, written by a document as a user would save it.
    std::string WriteSession() {
        const std::string path = qrt::test::TestHome() + "/loopback.zzt";
        CZnltermDoc author;
        EXPECT_TRUE(author.OnNewDocument());
        author.GetConnectInfo()->SetProtocolName("telnet");
        author.GetConnectInfo()->SetHostName("127.0.0.1");
        const std::vector<BYTE> data = TelnetData(m_peer->Port(), false);
        author.GetConnectInfo()->SetProtocolData(reinterpret_cast<const str_protocol_data*>(data.data()));
        EXPECT_TRUE(author.OnSaveDocument(path.c_str()));
        return path;
    }

    // As a keyboard delivers them: a key-down, then the character, each through the session's key map
    // (keys it does not map send their character).
    void Type(CZnltermDoc& document, const std::string& text) {
        for (char c : text) {
            if (c == '\r') {
                document.ProcessKey(VK_RETURN, kReturnScanCode, kKeyDown);
                document.ProcessKey('\r', kReturnScanCode, kChar);
                continue;
            }
            document.ProcessKey(0, 0, kKeyDown);
            document.ProcessKey(static_cast<unsigned char>(c), 0, kChar);
        }
    }

    bool PageShows(CZnltermDoc& document, const std::string& text, unsigned timeoutMs = 20000) {
        return PumpUntil([&] { return ScreenText(document.GetTeData()).find(text) != std::string::npos; },
                         timeoutMs);
    }

    std::unique_ptr<TelnetPeer> m_peer;
};

TEST_F(SessionEndToEnd, TypedCommandRunsAndPasteArrivesWhole) {
    const std::string session = WriteSession();
    CZnltermDoc document;
    ASSERT_TRUE(document.OnNewDocument());
    ASSERT_TRUE(document.OnOpenDocument(session.c_str()));
    ASSERT_EQ(document.OpenConnection(), 1);
    // The session's key map is the key-map library's, filled with the VT100 keyboard's defaults.
    ASSERT_NE(document.GetKeyMapInfo(), nullptr);
    ASSERT_GT(document.GetKeyMapInfo()->GetNumberOfMapItems(), 0);

    Type(document, "echo sum=$((6*7))\r");
    ASSERT_TRUE(PageShows(document, "sum=42")) << ScreenText(document.GetTeData());

    // A mebibyte in lines of 63 characters; the host's terminal turns each carriage return into a new
    // line, so the file must hold exactly these lines.
    const std::string target = qrt::test::TestHome() + "/pasted.txt";
    Type(document, "stty -echo; cat > " + target + "; stty echo; echo pasted-$(wc -c < " + target + ")\r");
    std::string paste;
    std::string expected;
    for (int line = 0; paste.size() < (1u << 20); ++line) {
        std::string text(63, ' ');
        for (int i = 0; i < 63; ++i)
            text[static_cast<std::size_t>(i)] = static_cast<char>('!' + (line * 7 + i) % 94);
        paste += text + "\r";
        expected += text + "\n";
    }
    // The pieces keep their 50 ms gaps on a simulated clock, so a mebibyte takes seconds, not minutes.
    qrt::ManualClock simulated(1000000);
    qrt::Clock* previous = qrt::SetClock(&simulated);
    const int sent = document.SendToHost(paste.data(), static_cast<UINT>(paste.size()), 0, FALSE, TRUE);
    const char endOfFile = 4;
    document.SendToHost(&endOfFile, 1, 0, FALSE, FALSE);
    qrt::SetClock(previous);
    ASSERT_EQ(sent, 1);
    ASSERT_TRUE(PageShows(document, "pasted-" + std::to_string(expected.size()), 60000))
        << ScreenText(document.GetTeData());
    EXPECT_TRUE(qrt::test::ReadFile(target) == expected);

    document.CloseConnection(TRUE);
    EXPECT_FALSE(document.IsConnected());
}

} // namespace
