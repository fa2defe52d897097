// Host names as long as the name system allows are taken; longer ones, and names with a control character
// or a port after a colon, are refused with a reason that quotes only their beginning. Every form a host is
// written in gets the same judgement, as a host name field holds it and as a URL's host part.
#include <gtest/gtest.h>

#include <string>

#include "utils/HostNames.h"

namespace {

std::string Labels(size_t count, size_t length) {
    std::string name;
    for (size_t i = 0; i < count; ++i)
        name += (i ? "." : "") + std::string(length, 'a' + static_cast<char>(i % 26));
    return name;
}

TEST(HostNames, LongerThanTheNameSystemAllowsIsRefused) {
    const std::string full = Labels(3, 63) + "." + std::string(61, 'z'); // 253 characters
    ASSERT_EQ(full.size(), 253u);
    const struct {
        std::string host;
        bool taken;
    } cases[] = {
        {"host.example", true},
        {"127.0.0.1", true},
        {"::1", true},
        {full, true},
        {full + ".", true}, // a final dot is no character of the name
        {full + "z", false},
        {std::string(63, 'a') + ".example", true},
        {std::string(64, 'a') + ".example", false},
        {"x." + std::string(64, 'b'), false},
        {std::string(10000, 'h'), false},
    };
    for (const auto& c : cases) {
        const CString refusal = HostNameRefusal(c.host);
        EXPECT_EQ(refusal.empty(), c.taken) << c.host.size() << ": " << refusal;
        if (!c.taken) {
            EXPECT_NE(refusal.find("not used"), CString::npos) << refusal;
            EXPECT_LT(refusal.size(), 300u) << "the message repeats the whole name";
        }
    }
}

TEST(HostNames, ControlCharactersAndPortsAreRefused) {
    const struct {
        std::string host;
        const char* reason; // nullptr: taken
    } cases[] = {
        {"fe80::1", nullptr},
        {"host.example:23", "set the port in the connection's settings"},
        {"host.example:99999", "(\":99999\")"},
        {"host.example:", "ends in a port"},
        {"host.example:telnet", "ends in a port"},
        {"evil\x1b[2Jhost", "^[[2J"},
        {"line\nbreak", "control character"},
        {"del\x7f", "^?"},
        {std::string("nul\0inside", 10), "control character"},
    };
    for (const auto& c : cases) {
        const CString refusal = HostNameRefusal(c.host);
        if (!c.reason) {
            EXPECT_EQ(refusal, "") << c.host;
            continue;
        }
        EXPECT_NE(refusal.find(c.reason), CString::npos) << c.host << ": " << refusal;
        EXPECT_NE(refusal.find("not used"), CString::npos) << refusal;
        EXPECT_EQ(refusal.find_first_of(std::string("\x1b\n\x7f\0", 4)), CString::npos)
            << "the message carries the control character itself";
    }
}

// A serial line's or a modem's name is the user's own label, not looked up: anything goes but a control
// character, which would reach every list of recent hosts as it does for a name that is looked up.
TEST(HostNames, ALabelIsFreeButForControlCharacters) {
    for (const char* protocol : {"RS232", "modem", "nvt2", "telnet"}) {
        SCOPED_TRACE(protocol);
        EXPECT_NE(HostNameRefusal("bell\x07host", protocol).find("control character"), CString::npos);
        EXPECT_NE(HostNameRefusal("esc\x1b]0;title\x07", protocol).find("control character"), CString::npos);
        const bool label = std::string(protocol) != "telnet";
        EXPECT_EQ(HostNameRefusal("Office modem: line 2", protocol).empty(), label);
    }
}

// Each form, as a host name field takes it (the host alone) and as a URL's host part (a port may follow, an
// IPv6 address then in brackets).
TEST(HostNames, EveryFormGetsTheOneJudgement) {
    const struct {
        std::string text;
        const char* field; // nullptr: taken as it stands; else part of the reason
        const char* host;  // the URL form: the host taken, or nullptr when refused
        WORD port;
        const char* urlReason; // when refused as a URL's host part
    } cases[] = {
        {"host.example", nullptr, "host.example", 0, nullptr},
        {"my_pc", nullptr, "my_pc", 0, nullptr},
        {"xn--bro-hoa.local", nullptr, "xn--bro-hoa.local", 0, nullptr},
        {"b\xc3\xbcro.local", "holds \"\xc3\xbc\"", nullptr, 0, "holds \"\xc3\xbc\""},
        {"b\xe2\x82\xacr.example:23", "ends in a port", nullptr, 0, "holds \"\xe2\x82\xac\""},
        {"fe80::1%\xc3\xbc", "neither", nullptr, 0, "neither"},
        {"127.0.0.1", nullptr, "127.0.0.1", 0, nullptr},
        {"::1", nullptr, "::1", 0, nullptr},
        {"fe80::1%eth0", nullptr, "fe80::1%eth0", 0, nullptr},
        {"[::1]", "without them (\"::1\")", "::1", 0, nullptr},
        {"[fe80::1%eth0]:2323", "ends in a port (\":2323\")", "fe80::1%eth0", 2323, nullptr},
        {"[::1]:23", "ends in a port (\":23\")", "::1", 23, nullptr},
        {"127.0.0.1:23", "ends in a port (\":23\")", "127.0.0.1", 23, nullptr},
        {"host.example:65535", "ends in a port", "host.example", 65535, nullptr},
        {"host.example:0", "ends in a port", nullptr, 0, "a port is a number from 1 to 65535"},
        {"[::1]:65536", "ends in a port", nullptr, 0, "(\":65536\")"},
        {"[::1]:", "ends in a port", nullptr, 0, "no port after its colon"},
        {"[::1]:telnet", "ends in a port", nullptr, 0, "no port after its colon"},
        {"[::1", "no \"]\" closes", nullptr, 0, "no \"]\" closes"},
        {"[host.example]", "no IPv6 address in its brackets", nullptr, 0, "no IPv6 address"},
        {"[::1]x", "goes on after its brackets", nullptr, 0, "goes on after its brackets"},
        {"::g", "neither a host name nor an IPv6 address", nullptr, 0, "neither"},
        {"host:23:45", "neither a host name nor an IPv6 address", nullptr, 0, "neither"},
        {"fe80::1%", "neither", nullptr, 0, "neither"},
        {"-1", "begins with \"-\"", nullptr, 0, "begins with \"-\""},
        {"-oProxyCommand=x", "holds \"=\"", nullptr, 0, "holds \"=\""},
        {"-l", "begins with \"-\"", nullptr, 0, "begins with \"-\""},
        {"telnet://127.0.0.1:0", "is a URL", nullptr, 0, "is a URL"},
        {"host name", "holds \" \"", nullptr, 0, "holds \" \""},
        {"neptune;rm", "holds \";\"", nullptr, 0, "holds \";\""},
        {"alice@neptune", "holds \"@\"", nullptr, 0, "holds \"@\""},
        {".", "names no host", nullptr, 0, "names no host"},
        {"a..b", "has an empty part between its dots", nullptr, 0, "empty part"},
        {".example", "empty part", nullptr, 0, "empty part"},
        {"a..b:23", "ends in a port", nullptr, 0, "empty part"},
        {"1..2.3", "empty part", nullptr, 0, "empty part"},
        {"", nullptr, nullptr, 0, "No host name is given"},
        {std::string(64, 'a') + ".example:23", "ends in a port", nullptr, 0, "part of 64 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const CString refusal = HostNameRefusal(c.text);
        if (c.field) {
            EXPECT_NE(refusal.find(c.field), CString::npos) << refusal;
            EXPECT_NE(refusal.find("not used"), CString::npos) << refusal;
        } else {
            EXPECT_EQ(refusal, "");
        }
        CString host = "untouched";
        WORD port = 7;
        const CString urlRefusal = HostAndPortRefusal(c.text, host, port);
        if (c.host) {
            EXPECT_EQ(urlRefusal, "");
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_NE(urlRefusal.find(c.urlReason), CString::npos) << urlRefusal;
            EXPECT_NE(urlRefusal.find("not used"), CString::npos) << urlRefusal;
            EXPECT_EQ(host, "untouched");
            EXPECT_EQ(port, 7);
        }
    }
}

// A name of another script is a host name: it is refused only for its form, and the user learns the form
// to type; no list of characters says that its letters are no letters of a name. A symbol has no such
// form: it is a character no host name has.
TEST(HostNames, ANameBeyondAsciiIsAnsweredWithItsAsciiForm) {
    const struct {
        std::string host;
        const char* said;
    } cases[] = {
        {"b\303\274cher.example",
         "holds \"\xc3\xbc\", beyond ASCII: a name of another script is typed in its ASCII form, here "
         "\"xn--bcher-kva.example\". It was not used."},
        {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84",
         "here \"xn--e1afmkfd.xn--p1ai\""},
        {"cafe\xcc\x81.example", "here \"xn--caf-dma.example\""}, // an accent written as a mark
        {"b\xe2\x82\xacr", "holds \"\xe2\x82\xac\", which no host name has"},
        {"\xf0\x9f\x98\x80.example", "holds \"\xf0\x9f\x98\x80\", which no host name has"},
        {"b\303\274\xe2\x82\xac", "holds \"\xe2\x82\xac\", which no host name has"},
        {"b\303\274 x", "holds \" \", which no host name has"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const CString refusal = HostNameRefusal(c.host);
        EXPECT_NE(refusal.find(c.said), CString::npos) << refusal;
        const bool symbol = CString(c.said).find("no host name has") != CString::npos;
        EXPECT_EQ(refusal.find("xn--") == CString::npos, symbol) << refusal;
    }
}

// A name that ends in a port is told where the port goes in the program that took it: a session has its
// connection's settings, another program names its own place.
TEST(HostNames, APortIsSentWhereTheProgramTakesIt) {
    for (const char* host : {"host.example:23", "[::1]:23", "127.0.0.1:"}) {
        SCOPED_TRACE(host);
        EXPECT_NE(HostNameRefusal(host).find("(Configure)"), CString::npos);
        const CString refusal = HostNameRefusalFor(host, "choose the port elsewhere");
        EXPECT_NE(refusal.find("a host name holds none: choose the port elsewhere. It was not used."),
                  CString::npos)
            << refusal;
        EXPECT_EQ(refusal.find("Configure"), CString::npos) << refusal;
    }
    EXPECT_EQ(HostNameRefusalFor("host.example", "choose the port elsewhere"), "");
}

// A character no host name has is named whole, as the user typed it (a byte that begins no character in
// hex), and the message says which characters a name may hold, as every program that takes a host says it.
TEST(HostNames, ACharacterNoHostNameHasIsNamedWholeWithTheCharactersANameMayHold) {
    const struct {
        std::string host;
        const char* named;
    } cases[] = {
        {"cut\xe2\x82", "holds \"\\xE2\","},
        {"latin\xff", "holds \"\\xFF\","},
        {"print server", "holds \" \","},
        {"a/b", "holds \"/\","},
        {"\x1b]0;X\x07", "holds a control character,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        const CString refusal = HostNameRefusal(c.host);
        EXPECT_NE(refusal.find(c.named), CString::npos) << refusal;
        EXPECT_TRUE(refusal.ends_with(std::string("It was not used. ") + kHostNameCharacters)) << refusal;
    }
    // A long name is cut between its characters where the message stops repeating it.
    const CString refusal = HostNameRefusal(std::string(63, 'a') + "\xe2\x82\xac" + std::string(10, 'b'));
    EXPECT_NE(refusal.find("\"" + std::string(63, 'a') + "...\""), CString::npos) << refusal;
}

} // namespace
