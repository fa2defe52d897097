// Host names as long as the name system allows are taken; longer ones, and names with a control character
// or a port after a colon, are refused with a reason that quotes only their beginning.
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

} // namespace
