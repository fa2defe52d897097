// Names no host can have, as they reach the suite typed, pasted, from a file edited by hand or from a
// client, each with a part of the reason it is refused for. Every path that takes a host is tested with
// the whole table, so that one judgement is seen to hold on each.
#pragma once

namespace qrt::test {

struct RefusedHostName {
    const char* name;
    const char* reason;
};

inline constexpr RefusedHostName kRefusedHostNames[] = {
    {"esc\x1b]0;X\x07", "control character"},             // a title-setting sequence
    {"tab\tbed.example", "control character"},            // pasted from a table
    {"b\xe2\x82\xacr.example", "holds \"\xe2\x82\xac\""}, // a euro sign
    {"b\xc3\xbcro.local", "holds \"\xc3\xbc\""},          // a letter beyond ASCII, typed for "xn--bro-hoa"
};

} // namespace qrt::test
