// The host's private sequences: recognition from table cases (complete, cut off, malformed, 8-bit
// forms with 8-bit controls on and off), the packets' effects and replies fed through the output loop,
// and the request to open a program or URL, which runs nothing before the user agreed.
#include <gtest/gtest.h>

#include <filesystem>

#include "EngineTestSupport.h"
#include "IThinClientFake.h"
#include "engine/EngineResources.h"
#include "platform/EventLog.h"
#include "platform/HostNames.h"
#include "platform/MessageBox.h"
#include "platform/ProcessLaunch.h"
#include "platform/Sockets.h"
#include "platform/ui/WindowApi.h"
#include "support/TestSupport.h"

using qrt::test::FakeThinClient;
using qrt::test::Terminal;

namespace {

struct Launch {
    bool open; // a document or URL for the desktop's opener, else a program
    CStringArray argv;
};

class HostProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        t.data->OpenConnection(nullptr, "vt100", 0, "");
        t.comms.writes.clear();
        previousBox = SetMessageBoxHandler([this](HWND, const CString& text, const CString&, UINT type) {
            boxes.push_back(text);
            return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
        });
        previousNotices = SetHostNoticeHandler([this](const CString& text) { notices.push_back(text); });
        previousLauncher = SetProcessLauncher([this](const ProcessLaunchRequest& request) {
            launches.push_back({request.kind == ProcessLaunchRequest::Kind::Open, request.argv});
            return kLaunchStarted;
        });
    }
    void TearDown() override {
        SetMessageBoxHandler(previousBox);
        SetHostNoticeHandler(previousNotices);
        SetProcessLauncher(previousLauncher);
    }
    // The result and the bytes consumed when the base class reads the bytes after ESC.
    std::pair<int, int> Parse(const std::string& bytes) {
        std::vector<BYTE> buffer(bytes.begin(), bytes.end());
        BYTE* position = buffer.data();
        int remaining = static_cast<int>(buffer.size());
        CGenTerminal& base = t.emulator;
        const int result = base.CGenTerminal::ProcessEscape(t.data.get(), &position, &remaining);
        return {result, static_cast<int>(position - buffer.data())};
    }
    std::string Packet(const std::string& body) { return "\x1b[0~Z" + body + "\x1b\\"; }

    Terminal t;
    int answer = IDNO;
    std::vector<CString> boxes;
    std::vector<CString> notices; // told without a box
    std::vector<Launch> launches;
    MessageBoxHandler previousBox;
    HostNoticeHandler previousNotices;
    ProcessLauncher previousLauncher;
};

} // namespace

TEST_F(HostProtocol, SequencesAreRecognisedFromTheirHeaderAndText) {
    struct Case {
        const char* name;
        std::string bytes; // after ESC
        int result;
        int consumed;
    };
    const std::vector<Case> cases = {
        {"nothing", "", TE_ESC_UNKNOWN, 0},
        {"another CSI", "[1m", TE_ESC_UNKNOWN, 0},
        {"CSI alone", "[", TE_ESC_INCOMPLETE, 0},
        {"open, text open", "[0~pabc", TE_ESC_INCOMPLETE, 0},
        {"open, 8-bit ST", "[0~pabc\x9c", TE_ESC_HANDLED, 8},
        {"open, 7-bit ST", "[0~pabc\x1b\\rest", TE_ESC_HANDLED, 9},
        {"open, ESC at the end", "[0~pabc\x1b", TE_ESC_INCOMPLETE, 0},
        {"open, ESC inside",
         "[0~pa\x1b"
         "b\x9c",
         TE_ESC_HANDLED, 8},
        {"8-bit CSI byte",
         "\x9b"
         "0~pa\x9c",
         TE_ESC_HANDLED, 6},
        {"high [",
         "\xdb"
         "0~pa\x9c",
         TE_ESC_HANDLED, 6},
        {"short form", "[xa\x9c", TE_ESC_HANDLED, 4},
        {"short form, 7-bit ST", "[xa b\x1b\\rest", TE_ESC_HANDLED, 7},
        {"short form, text open", "[xabc", TE_ESC_INCOMPLETE, 0},
        {"short form, nothing after x", "[x", TE_ESC_INCOMPLETE, 0},
        {"parameter request", "[0x", TE_ESC_UNKNOWN, 0},
        {"parameter request 1", "[1x", TE_ESC_UNKNOWN, 0},
        {"header cut after 0", "[0", TE_ESC_INCOMPLETE, 0},
        {"header cut after ~", "[0~", TE_ESC_INCOMPLETE, 0},
        {"header cut after Z", "[0~Z", TE_ESC_INCOMPLETE, 0},
        {"wrong after 0", "[0m", TE_ESC_UNKNOWN, 0},
        {"unknown packet", "[0~Zq1\x9c", TE_ESC_UNKNOWN, 0},
        {"NUL packet type",
         std::string("[0~Z\0"
                     "1\x9c",
                     7),
         TE_ESC_UNKNOWN, 0},
        {"p request", "[0~p/x\x9c", TE_ESC_HANDLED, 7},
        {"configure", "[0~Z=S\x9c", TE_ESC_HANDLED, 7},
        {"packet text open", "[0~Zl1", TE_ESC_INCOMPLETE, 0},
        {"mouse, selector not yet there", "[0~Zm", TE_ESC_INCOMPLETE, 0},
        {"mouse, terminator not yet there", "[0~ZmL", TE_ESC_INCOMPLETE, 0},
        {"mouse, bad selector", "[0~ZmX;a;", TE_ESC_UNKNOWN, 0},
        {"mouse, own terminator", "[0~ZmL;ab;rest", TE_ESC_HANDLED, 10},
        {"mouse, ST ends it", std::string("[0~Zmlu\0ab\x9c", 11), TE_ESC_HANDLED, 11},
        {"mouse, ESC terminator",
         "[0~ZmL\x1b"
         "ab\x1bX",
         TE_ESC_HANDLED, 11},
        {"mouse, ESC terminator at the end",
         "[0~ZmL\x1b"
         "ab\x1b",
         TE_ESC_INCOMPLETE, 0},
        {"mouse, terminator not yet there", "[0~ZmL;ab", TE_ESC_INCOMPLETE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [result, consumed] = Parse(c.bytes);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(consumed, c.consumed);
    }
}

TEST_F(HostProtocol, WithEightBitControlsOffOnlySevenBitFormsCount) {
    t.data->m_bIgnore8BitCSI = 1;
    EXPECT_EQ(Parse("\x9b"
                    "0~pa\x9c")
                  .first,
              TE_ESC_UNKNOWN);
    EXPECT_EQ(Parse("\xdb"
                    "0~pa\x9c")
                  .first,
              TE_ESC_UNKNOWN);
    // The 8-bit ST is part of the text; only ESC \ ends it.
    EXPECT_EQ(Parse("[0~pa\x9c").first, TE_ESC_INCOMPLETE);
    EXPECT_EQ(Parse("[0~Zl1\x9c"
                    "2\x1b\\"),
              std::make_pair(int(TE_ESC_HANDLED), 10));

    // Through the output loop: an 8-bit CSI inside text (a UTF-8 continuation byte, say) opens nothing.
    t.Feed("\xc4\x9b"
           "0~p/bin/true\x9c");
    EXPECT_TRUE(boxes.empty());
    t.data->m_bIgnore8BitCSI = 0;
    t.Feed("\xc4\x9b"
           "0~p/bin/true\x9c");
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(launches.empty());
}

TEST_F(HostProtocol, APacketSplitOverBlocksIsHandledOnceWhenItsEndArrives) {
    t.Feed("\x1b[0~Zl");
    t.Feed("2;1");
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 0);
    t.Feed("\x1b");
    t.Feed("\\after");
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 1);
    EXPECT_EQ(t.data->m_nLineDrawingStyle, 1);
    EXPECT_EQ(t.data->m_nLineDrawingSize, 1);
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), 1);
    EXPECT_EQ(qrt::test::RowText(t.Page(), 0).substr(0, 5), "after");
}

// On a serial line every byte may come in a read of its own, the header's too.
TEST_F(HostProtocol, APacketFedAByteAtATimeIsHandled) {
    const std::string stream = "a\x1b[0~Zl2;1\x1b\\b";
    for (char c : stream)
        t.Feed(std::string(1, c));
    EXPECT_EQ(t.data->m_bLineDrawingAlternatives, 1);
    EXPECT_EQ(t.data->m_nLineDrawingStyle, 1);
    EXPECT_EQ(qrt::test::RowText(t.Page(), 0).substr(0, 3), "ab ");
    EXPECT_EQ(t.emulator.GetSavedLength(), 0);
}

TEST_F(HostProtocol, ConfigurePacketsChangeTheReplyFraming) {
    const std::string time = std::to_string(GetDoubleClickTime());
    t.Feed(Packet("=S<<") + Packet("=E>>") + Packet("wL"));
    t.Feed(Packet("=S") + Packet("=E") + Packet("wL"));
    t.Feed(Packet("=") + Packet("=X1") + Packet("wL"));
    EXPECT_EQ(t.comms.writes, (std::vector<std::string>{"<<wD" + time + ">>", "\x1b[0~zwD" + time + "\x1b\\",
                                                        "\x1b[0~zwD" + time + "\x1b\\"}));
    // 0x9C ends the packet, so it cannot become the terminator.
    t.Feed("\x1b[0~Z=E\x9c\x9c");
    EXPECT_EQ(t.data->m_strReplyTerminator, "\x1b\\");
}

TEST_F(HostProtocol, AttributeMappingPacketsSelectAppearancesByAttributesOrColour) {
    t.Feed(Packet("aRB;FG=FF0000"));
    const CAttributeMap* boldReverse = t.data->GetAttributeMap(14);
    ASSERT_EQ(boldReverse->AttributeKey, 0x11);
    EXPECT_EQ(boldReverse->ForegroundStyle, 2);
    EXPECT_EQ(boldReverse->ForegroundColour, RGB(255, 0, 0));
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), 1);

    t.Feed(Packet("a;BG=0000FF")); // no attributes: the appearance keyed 0
    EXPECT_EQ(t.data->GetAttributeMap(0)->BackgroundColour, RGB(0, 0, 255));
    t.Feed(Packet("a>7;BG=00FF00")); // host colour 7 is palette entry 22, the foreground-keyed map
    EXPECT_EQ(t.data->GetAttributeMap(47)->AttributeKey, 0x1004016);
    EXPECT_EQ(t.data->GetAttributeMap(47)->BackgroundColour, RGB(0, 255, 0));
    t.Feed(Packet("a<007;FG=0000FF")); // leading zeros: still host colour 7, the background-keyed map
    EXPECT_EQ(t.data->GetAttributeMap(63)->AttributeKey, 0x1008016);
    EXPECT_EQ(t.data->GetAttributeMap(63)->ForegroundColour, RGB(0, 0, 255));
    t.Feed(Packet("a<16;FG=FF0000") + Packet("a<0016;FG=FF0000") + Packet("a<x;FG=FF0000") +
           Packet("a<99999999999999999999;FG=FF0000") + Packet("aRB") + Packet("aQ;FG=FF0000"));
    EXPECT_EQ(t.views.Count(TE_HINT_REPAINT_ALL), 4);
    EXPECT_EQ(t.data->GetAttributeMap(63)->ForegroundColour, RGB(0, 0, 255));

    // "+" with the reset mode 1: every appearance back to its defaults.
    t.Feed(Packet("a+;=1"));
    EXPECT_EQ(boldReverse->ForegroundStyle, 0);
    EXPECT_EQ(boldReverse->Reverse, 1);
    EXPECT_EQ(t.data->GetAttributeMap(0)->BackgroundStyle, 0);
}

TEST_F(HostProtocol, AppearanceItemsApplyOneByOneUntilAMalformedOne) {
    struct Case {
        const char* text;
        std::function<void(const CAttributeMap&)> check;
    };
    const std::vector<Case> cases = {
        {"TS1;BS3;FG2;BG1;U1;K2;R0;I1;B1;D0",
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.TextStyle, 6);
             EXPECT_EQ(m.BorderStyle, 1);
             EXPECT_EQ(m.ForegroundStyle, 3);
             EXPECT_EQ(m.BackgroundStyle, 1);
             EXPECT_EQ(m.Underline, 1);
             EXPECT_EQ(m.Blink, 2);
             EXPECT_EQ(m.Reverse, 0);
             EXPECT_EQ(m.Invisible, 1);
             EXPECT_EQ(m.Brighter, 1);
             EXPECT_EQ(m.Dimmer, 0);
         }},
        {"+BVS1;+BHS0;+BVD1;+BHD0;+BCO0;+CFP0;+CBP0",
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.MergeVerticalSame, 1);
             EXPECT_EQ(m.MergeHorizontalSame, 0);
             EXPECT_EQ(m.MergeVerticalDifferent, 1);
             EXPECT_EQ(m.MergeHorizontalDifferent, 0);
             EXPECT_EQ(m.BorderBehindText, 0);
             EXPECT_EQ(m.ForegroundPermanent, 0);
             EXPECT_EQ(m.BackgroundPermanent, 0);
         }},
        {"IM1\"/pictures/sky.bmp\",P1,S2;U1",
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.ImageMode, 1);
             EXPECT_EQ(m.GetImageFilename(), "/pictures/sky.bmp");
             EXPECT_EQ(m.ImagePlacement, 1);
             EXPECT_EQ(m.ImageStyle, 2);
             EXPECT_EQ(m.Underline, 1);
         }},
        {"U1;FG=12345G;K1", // the colour is malformed: U stays, K is not reached
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.Underline, 1);
             EXPECT_EQ(m.ForegroundStyle, 0);
             EXPECT_EQ(m.Blink, 0);
         }},
        {"U1x;K1", [](const CAttributeMap& m) { EXPECT_EQ(m.Blink, 0); }},
        {"IM1/no/quotes;U1",
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.ImageMode, 0);
             EXPECT_EQ(m.Underline, 0);
         }},
        {"TS9;BS8;U7", // out of range: left as they were
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.TextStyle, 0);
             EXPECT_EQ(m.BorderStyle, 0);
             EXPECT_EQ(m.Underline, 0);
         }},
        {"=4;TS1", // the run application preset (kind 2), then the item
         [](const CAttributeMap& m) {
             EXPECT_EQ(m.ForegroundColour, RGB(0, 255, 0));
             EXPECT_EQ(m.TextStyle, 6);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CAttributeMap map;
        map.AttributeKey = 0x4;
        t.data->ProcessAppearancePacket(c.text, &map);
        c.check(map);
    }
    // A reset text with anything but ";" after its mode does nothing at all, not even the reset.
    CAttributeMap kept;
    kept.TextStyle = 4;
    t.data->ProcessAppearancePacket("=0U1", &kept);
    EXPECT_EQ(kept.TextStyle, 4);
}

TEST_F(HostProtocol, FontPacketsSetFaceStyleAndSize) {
    t.Feed(Packet("f\"DejaVu Sans Mono\";\"Bold\";12;7"));
    EXPECT_EQ(t.data->m_TerminalFont.GetFaceName(), "DejaVu Sans Mono");
    EXPECT_EQ(t.data->m_TerminalFont.GetStyle(), "Bold");
    LONG size[2] = {};
    std::memcpy(size, t.data->m_TerminalFont.bytes.data(), sizeof size);
    CDC screen;
    ASSERT_TRUE(screen.CreateIC("DISPLAY", nullptr, nullptr, nullptr));
    EXPECT_EQ(size[0], screen.GetDeviceCaps(LOGPIXELSY) * 12 / 72);
    EXPECT_EQ(size[1], 7);
    EXPECT_EQ(t.views.Count(TE_HINT_FONT_CHANGED), 1);
    for (const char* bad : {"f\"abc\";x", "f\"ab\"", "fabc;\"x\"", "f\"abc\" ;\"x\"", "f\"abc;\"x"})
        t.Feed(Packet(bad));
    EXPECT_EQ(t.views.Count(TE_HINT_FONT_CHANGED), 1);
}

TEST_F(HostProtocol, LineDrawingPacketsSwitchStyleAndSize) {
    struct Case {
        const char* text;
        int on, style, size;
    };
    const std::vector<Case> cases = {
        {"l2", 1, 1, 0}, {"l4;1", 1, 3, 1}, {"l9;7", 1, 3, 1}, {"l0;2", 0, 3, 2}, {"l1;0", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        t.Feed(Packet(c.text));
        EXPECT_EQ(t.data->m_bLineDrawingAlternatives, c.on);
        EXPECT_EQ(t.data->m_nLineDrawingStyle, c.style);
        EXPECT_EQ(t.data->m_nLineDrawingSize, c.size);
    }
}

TEST_F(HostProtocol, MouseMessagingSetsReportsAndRepliesWithTheDoubleClickTime) {
    t.Feed(Packet("wLMR3"));
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MouseButtons], 7);
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MousePointer], 3);
    EXPECT_EQ(t.comms.writes,
              std::vector<std::string>{"\x1b[0~zwD" + std::to_string(GetDoubleClickTime()) + "\x1b\\"});
    EXPECT_EQ(t.views.Count(TE_HINT_MOUSE_MESSAGING), 1);
    t.comms.writes.clear();
    t.Feed(Packet("wLQK+"));
    EXPECT_TRUE(t.comms.writes.empty());
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MouseReportKeys], 1);
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MouseReportMotion], 1);
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MouseReportButtons], 1);
    EXPECT_EQ(t.data->m_nMouseMessaging[CTeData::MousePointer], 0);

    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.Feed(Packet("wRD"));
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(client.Texts(),
              (std::vector<std::string>{"SendMouseMessagingPacket(RD)", "GetDoubleClickTime()"}));
    EXPECT_EQ(t.comms.writes, std::vector<std::string>{"\x1b[0~zwD500\x1b\\"});
    EXPECT_EQ(t.views.Count(TE_HINT_MOUSE_MESSAGING), 2);
}

TEST_F(HostProtocol, MouseProgrammingSetsAndClearsTheHostTexts) {
    const CMouseMappingInfo& leftDouble = t.data->m_MouseMappings[1];
    const CMouseMappingInfo& leftDrag = t.data->m_MouseMappings[2];
    t.Feed("\x1b[0~ZmL;up arrow;");
    EXPECT_EQ(leftDouble.m_strHost[0], "up arrow");
    EXPECT_EQ(leftDouble.m_bHostProgrammed, 1);
    t.Feed("\x1b[0~ZmL;;");
    EXPECT_EQ(leftDouble.m_strHost[0], "");
    EXPECT_EQ(leftDouble.m_bHostProgrammed, 0);

    static const char kProgrammed[] = "\x1b[0~Zmlu\0k\0ignored\x1b\\";
    t.Feed(std::string(kProgrammed, sizeof kProgrammed - 1)); // the text ends at its first NUL
    t.Feed("\x1b[0~Zmld|down|");
    EXPECT_EQ(leftDrag.m_strHost[2], "k");
    EXPECT_EQ(leftDrag.m_strHost[3], "down");
    t.Feed("\x1b[0~Zmlu||");
    EXPECT_EQ(leftDrag.m_bHostProgrammed, 1); // "down" is still there
    t.Feed("\x1b[0~Zmld||");
    EXPECT_EQ(leftDrag.m_bHostProgrammed, 0);
    t.Feed("\x1b[0~Zmlx|nothing|");
    EXPECT_TRUE(std::all_of(leftDrag.m_strHost.begin(), leftDrag.m_strHost.end(),
                            [](const CString& s) { return s.empty(); }));

    // Data beyond 259 bytes is dropped.
    t.Feed("\x1b[0~ZmR;" + std::string(300, 'z') + ";");
    EXPECT_EQ(t.data->m_MouseMappings[7].m_strHost[0].size(), 259u);
}

TEST_F(HostProtocol, AddressRequestsAnswerOnlyWhatTheSessionAllows) {
    t.Feed(Packet("i0"));
    EXPECT_EQ(t.comms.writes, std::vector<std::string>{"\x1b[0~zi\x1b\\"});
    t.comms.writes.clear();
    t.data->m_bHostMayAskAddress = 1;
    char name[256] = {};
    ASSERT_EQ(gethostname(name, static_cast<int>(sizeof name)), 0);
    CString asked;
    HostNameResolver previous =
        SetHostNameResolver([&asked](bool, const CString& query, HostNameEntry* entry) {
            asked = query;
            entry->addresses = {"192.0.2.1", "192.0.2.2"};
            return TRUE;
        });
    t.Feed(Packet("i0"));
    SetHostNameResolver(previous);
    EXPECT_EQ(asked, name);
    EXPECT_EQ(t.comms.writes, std::vector<std::string>{"\x1b[0~zi192.0.2.1\x1b\\"});

    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.comms.writes.clear();
    t.Feed(Packet("i1"));
    t.data->m_bHostMayAskAddress = 0;
    t.Feed(Packet("i1"));
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(t.comms.writes, (std::vector<std::string>{"\x1b[0~zi192.0.2.7\x1b\\", "\x1b[0~zi\x1b\\"}));

    // Nothing goes out while no connection is open.
    t.data->CloseConnection();
    t.comms.writes.clear();
    t.Feed(Packet("i0"));
    EXPECT_TRUE(t.comms.writes.empty());
    EXPECT_EQ(t.data->SendServerInformationPacket('w', "D1"), 0);
}

TEST_F(HostProtocol, ThinClientPrintingPackets) {
    FakeThinClient client;
    t.data->m_Printer.SetVendrelPrinting(&client);
    t.Feed(Packet("e1;2"));
    t.Feed("report");
    t.Feed(Packet("e0"));
    t.Feed(Packet("ex;y") + Packet("e;") + Packet("e12345678901234567890"));
    t.data->m_Printer.StopPrintJob();
    t.data->m_Printer.SetVendrelPrinting(nullptr);
    const std::vector<std::string> calls = client.Texts();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"SetPrintOption(0,ui1:2)", "SendPrintStart(0)",
                                        "SendPrintData(bytes)", "SendPrintEnd()"}));
    EXPECT_EQ(std::string(client.object->printed.begin(), client.object->printed.begin() + 6), "report");
    EXPECT_EQ(qrt::test::RowText(t.Page(), 0).substr(0, 6), "      "); // pass-through: not on the screen
}

TEST_F(HostProtocol, AProgramRunsOnlyAfterTheUserAgreed) {
    const CString sh = FindProgram("sh");
    const std::string request = "\x1b[0~p" + sh + " -c \"echo two words\" x\x1b\\";
    answer = IDYES;
    t.Feed(request);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(sh + " -c \"echo two words\" x"), CString::npos) << boxes[0];
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_FALSE(launches[0].open);
    EXPECT_EQ(launches[0].argv, (CStringArray{sh, "-c", "echo two words", "x"}));
    // The short form asks for the same.
    t.Feed("\x1b[x" + sh + " -c \"echo two words\" x\x9c");
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].argv, launches[0].argv);
    EXPECT_EQ(qrt::test::RowText(t.Page(), 0).find_first_not_of(' '), std::string::npos);

    // Relative paths, unknown programs and names whose text hides a command are not run; that is told
    // without a box, which would take the keyboard at the host's will.
    boxes.clear();
    t.Feed("\x1b[0~pbin/sh\x1b\\");
    t.Feed("\x1b[0~pno-such-program-here;rm -rf\x1b\\");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(notices, (std::vector<CString>{"Remote Command Server: Cannot execute local command.",
                                             "Remote Command Server: Cannot execute local command."}));
    EXPECT_EQ(launches.size(), 2u);

    // A No runs nothing, and the host's later requests on the connection ask no more: refused, as told;
    // the system's log has the refusal once, however often the host repeats it.
    std::vector<CString> logged;
    const EventLogSink previousLog =
        SetEventLogSink([&](WORD, const CString&, const CString& text) { logged.push_back(text); });
    answer = IDNO;
    t.Feed(request);
    EXPECT_EQ(boxes.size(), 1u);
    t.Feed(request);
    t.Feed(request + request + request);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(launches.size(), 2u);
    ASSERT_EQ(notices.size(), 6u);
    EXPECT_NE(notices.back().find("refused"), CString::npos) << notices.back();
    EXPECT_EQ(logged, std::vector<CString>{notices.back()});
    SetEventLogSink(previousLog);
}

TEST_F(HostProtocol, URLsAndDocumentsOpenWithTheDesktopOpenerAndListedSchemesDoNotAsk) {
    answer = IDYES;
    t.Feed("\x1b[0~phttps://example.invalid/a?b=1 ignored\x1b\\");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("xdg-open https://example.invalid/a?b=1"), CString::npos) << boxes[0];
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_TRUE(launches[0].open);
    EXPECT_EQ(launches[0].argv, CStringArray{"https://example.invalid/a?b=1"});

    const std::string document = qrt::test::TestHome() + "/notes.txt";
    qrt::test::WriteFile(document, "notes");
    t.Feed("\x1b[0~p" + document + "\x1b\\");
    EXPECT_EQ(boxes.size(), 2u);
    ASSERT_EQ(launches.size(), 2u);
    EXPECT_EQ(launches[1].argv, CStringArray{document});

    t.data->m_strHostURLSchemes = "mailto; HTTPS";
    t.Feed("\x1b[0~phttps://example.invalid/\x1b\\");
    t.Feed("\x1b[0~pftp://example.invalid/\x1b\\");
    EXPECT_EQ(boxes.size(), 3u); // ftp asked, https did not
    EXPECT_EQ(launches.size(), 4u);

    // A control character in the request is shown, not hidden.
    answer = IDNO;
    t.Feed("\x1b[0~pftp://a\x07"
           "b\x1b\\");
    EXPECT_NE(boxes.back().find("ftp://a\\x07b"), CString::npos) << boxes.back();
    EXPECT_EQ(launches.size(), 4u);

    // With a thin client the client opens it.
    FakeThinClient client;
    t.data->m_pThinClient = &client;
    t.Feed("\x1b[0~pnotes.txt\x1b\\");
    t.data->m_pThinClient = nullptr;
    EXPECT_EQ(client.Texts(), std::vector<std::string>{"SendExecuteURL(file:///\"notes.txt\")"});
}
